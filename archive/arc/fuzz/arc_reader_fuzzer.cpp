// libFuzzer target: whole ARC/PAK archives through the reader (headers, extended records, every
// method), with an output that aborts on any write past a member's declared size.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/extraction.h"
#include "archive/fuzz/silent_report.h"

namespace {

class checking_output : public archive::member_output {
  public:
    void make_directory(std::string_view) override {}
    bool open_member(std::string_view, std::uint64_t declared) override {
        declared_ = declared;
        written_ = 0;
        return true;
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

using archive::silent_report;

std::string archive_path() {
    static std::string path = "/tmp/fuzz_arc_reader." + std::to_string(getpid()) + ".pak";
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
    silent_report report;
    archive::arc::extract_pak(request, output, report);
    std::remove(archive_path().c_str());
    return 0;
}
