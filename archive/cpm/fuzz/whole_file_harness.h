// What the CP/M readers' fuzz targets share: the input written as a file, read by the reader
// into an output that aborts on any write past a member's declared size.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/extraction.h"
#include "archive/fuzz/silent_report.h"

namespace archive::cpm::fuzzing {

class checking_output : public archive::decoding::member_output {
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
        // A member of no declared size is bounded by the run's output limit; here by 64 MB.
        return written_ < (std::uint64_t{64} << 20);
    }
    void close_member(bool) override {}

  private:
    std::uint64_t declared_ = 0, written_ = 0;
};

inline int read_as_file(const std::uint8_t* data, std::size_t size,
                        void (*reader)(const archive::extraction_request&,
                                       archive::decoding::member_output&,
                                       archive::decoding::extraction_report&)) {
    static const std::string path = "/tmp/fuzz_cpm." + std::to_string(getpid());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    archive::extraction_request request;
    request.source = path;
    checking_output output;
    archive::silent_report report;
    reader(request, output, report);
    std::remove(path.c_str());
    return 0;
}

}  // namespace archive::cpm::fuzzing
