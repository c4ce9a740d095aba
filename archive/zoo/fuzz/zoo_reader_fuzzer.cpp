// libFuzzer target: whole ZOO archives through the reader (header, the chain of entries, every
// method), from memory, with an output that aborts on any write past a member's declared size.
#include <cstdlib>

#include "archive/fuzz/silent_report.h"
#include "archive/zoo/zoo_reader.h"

namespace {

class checking_output : public archive::member_output {
  public:
    void make_directory(std::string_view) override {}
    bool open_member(std::string_view, std::uint64_t declared) override {
        declared_ = declared;
        written_ = 0;
        return declared <= (std::uint64_t{64} << 20);
    }
    bool write_member(std::span<const std::uint8_t> bytes) override {
        written_ += bytes.size();
        if (written_ > declared_) std::abort();
        return true;
    }
    void close_member(bool) override {}

  private:
    std::uint64_t declared_ = 0, written_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const archive::decoding::memory_input archive(std::span(data, size));
    checking_output output;
    archive::silent_report report;
    archive::zoo::read_zoo(archive, true, output, report);
    return 0;
}
