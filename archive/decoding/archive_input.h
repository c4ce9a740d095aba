// Random access to the bytes of an archive: a host file read with pread, or bytes already in
// memory (tests, fuzz targets). Readers parse headers through read_at and decode members
// through a byte_source over a range, so no archive is ever held in memory whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/decoding/member_sink.h"
#include "archive/decoding/result.h"

namespace archive::decoding {

class archive_input {
  public:
    virtual ~archive_input() = default;
    virtual std::uint64_t size() const = 0;
    // Reads up to out.size() bytes at offset; returns how many were read (fewer only at the end
    // of the input), or nothing when the host failed to read.
    virtual std::optional<std::size_t> read_at(std::uint64_t offset,
                                               std::span<std::uint8_t> out) const = 0;
    // The whole input when it is already in memory; empty for a file.
    virtual std::span<const std::uint8_t> in_memory() const { return {}; }
};

// Bytes in memory; they must outlive the input.
class memory_input final : public archive_input {
  public:
    explicit memory_input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::optional<std::size_t> read_at(std::uint64_t offset,
                                       std::span<std::uint8_t> out) const override;
    std::span<const std::uint8_t> in_memory() const override { return bytes_; }

  private:
    std::span<const std::uint8_t> bytes_;
};

// Parts of other inputs one after the other, read as one input (a member's packed bytes spread
// over the volumes of a set); the inputs must outlive it.
class joined_input final : public archive_input {
  public:
    // Appends `size` bytes of `input` from `offset` on.
    void append(const archive_input& input, std::uint64_t offset, std::uint64_t size) {
        pieces_.push_back({&input, offset, size, size_});
        size_ += size;
    }
    std::uint64_t size() const override { return size_; }
    std::optional<std::size_t> read_at(std::uint64_t offset,
                                       std::span<std::uint8_t> out) const override;

  private:
    struct piece {
        const archive_input* input;
        std::uint64_t offset;
        std::uint64_t size;
        std::uint64_t start;  // in the joined input
    };
    std::vector<piece> pieces_;
    std::uint64_t size_ = 0;
};

// A regular host file opened read-only; its size is taken when it is opened.
class file_input final : public archive_input {
  public:
    // The open file; an io problem ("cannot open NAME: why") when it cannot be opened or is not a
    // regular file.
    static result<std::unique_ptr<file_input>> open(const std::filesystem::path& path);
    ~file_input() override;
    file_input(const file_input&) = delete;
    file_input& operator=(const file_input&) = delete;
    std::uint64_t size() const override { return size_; }
    std::optional<std::size_t> read_at(std::uint64_t offset,
                                       std::span<std::uint8_t> out) const override;

  private:
    file_input(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}
    int descriptor_;
    std::uint64_t size_;
};

// The archive a reader was asked for, opened; when it cannot be, the archive is reported as
// failed ("cannot open NAME: why", as the other readers say it) and the result is empty.
std::unique_ptr<file_input> open_archive(const std::filesystem::path& source,
                                         extraction_report& report);

}  // namespace archive::decoding
