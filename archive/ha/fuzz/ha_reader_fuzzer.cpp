// libFuzzer target: whole HA archives through the reader (headers, CPY, ASC, HSC), with an output
// that aborts on any write past a member's declared size and refuses members over 1 MB (so a
// run stays short however much a few bytes of arithmetic code unpack to).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/fuzz/silent_report.h"
#include "archive/ha/ha_reader.h"

namespace {

class checking_output : public archive::member_output {
  public:
    void make_directory(std::string_view) override {}
    bool open_member(std::string_view, std::uint64_t declared) override {
        declared_ = declared;
        written_ = 0;
        return declared <= (1u << 20);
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

std::string archive_path() {
    static std::string path = "/tmp/fuzz_ha_reader." + std::to_string(getpid()) + ".ha";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(archive_path().c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    archive::extraction_request request;
    request.source = archive_path();
    checking_output output;
    archive::silent_report report;
    archive::ha::extract_ha(request, output, report);
    std::remove(archive_path().c_str());
    return 0;
}
