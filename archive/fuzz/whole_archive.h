// What the fuzz targets that run a reader over a whole archive share: the input written to a file
// of the run's own (the readers open their archive by name), and an output that aborts on any
// write past a member's declared size and refuses members over a bound (so that a run stays
// short however much a few bytes unpack to).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/extraction.h"
#include "archive/fuzz/silent_report.h"

namespace archive {

class bounded_checking_output final : public member_output {
  public:
    explicit bounded_checking_output(std::uint64_t largest) : largest_(largest) {}
    void make_directory(std::string_view) override {}
    bool open_member(std::string_view, std::uint64_t declared) override {
        declared_ = declared;
        written_ = 0;
        return declared <= largest_;
    }
    bool write_member(std::span<const std::uint8_t> bytes) override {
        written_ += bytes.size();
        if (written_ > declared_) std::abort();
        return true;
    }
    void close_member(bool) override {}

  private:
    std::uint64_t largest_, declared_ = 0, written_ = 0;
};

// Runs read(request, output, report) on the bytes as an archive named NAME.EXTENSION in /tmp,
// members refused above `largest` bytes.
template <class Reader>
void fuzz_whole_archive(const std::uint8_t* data, std::size_t size, const char* name,
                        const char* extension, std::uint64_t largest, Reader read) {
    const std::string path =
        std::string("/tmp/fuzz_") + name + "." + std::to_string(getpid()) + "." + extension;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    extraction_request request;
    request.source = path;
    bounded_checking_output output(largest);
    silent_report report;
    read(request, output, report);
    std::remove(path.c_str());
}

}  // namespace archive
