// A source file held in memory for the readers that parse it by hand: read into a buffer when
// small, mapped read-only when large.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "archive/decoding/result.h"
#include "archive/extraction.h"

namespace archive {

class mapped_file {
  public:
    // The file read or mapped; an io problem when it cannot be opened, read or mapped. An empty
    // file maps to no bytes.
    static decoding::result<std::unique_ptr<mapped_file>> open(const std::filesystem::path& path);
    ~mapped_file();
    mapped_file(const mapped_file&) = delete;
    mapped_file& operator=(const mapped_file&) = delete;
    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
    // True when the bytes were read into memory (a small file), false when mapped or empty.
    bool read_whole() const { return read_ != nullptr; }

  private:
    mapped_file() = default;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::unique_ptr<std::uint8_t[]> read_;  // the bytes of a small file; empty when mapped
};

// The archive a reader was asked for, mapped; when it cannot be, the archive is reported as
// failed and the result is empty.
std::unique_ptr<mapped_file> map_archive(const std::filesystem::path& source,
                                         extraction_report& report);

}  // namespace archive
