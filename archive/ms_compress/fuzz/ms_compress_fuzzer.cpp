// libFuzzer target: any bytes as an SZDD and as a KWAJ file (headers, LZSS, LZ+Huffman, MSZIP),
// from memory, with an output that aborts on any write past the member's declared size.
#include <cstdlib>

#include "archive/fuzz/silent_report.h"
#include "archive/ms_compress/ms_compress_reader.h"

namespace {

class checking_output : public archive::member_output {
  public:
    void make_directory(std::string_view) override {}
    bool open_member(std::string_view, std::uint64_t declared) override {
        declared_ = declared;
        written_ = 0;
        return declared <= (std::uint64_t{64} << 20) || declared == archive::unknown_size;
    }
    bool write_member(std::span<const std::uint8_t> bytes) override {
        written_ += bytes.size();
        if (written_ > declared_) std::abort();
        // A member of no stated size is bounded by the run's output limit in the tools.
        return written_ <= (std::uint64_t{64} << 20);
    }
    void close_member(bool) override {}

  private:
    std::uint64_t declared_ = 0, written_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const archive::decoding::memory_input file(std::span(data, size));
    checking_output output;
    archive::silent_report report;
    archive::ms_compress::read_szdd(file, "FUZZ.TX_", output, report);
    archive::ms_compress::read_kwaj(file, "FUZZ.EX_", output, report);
    return 0;
}
