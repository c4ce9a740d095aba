// Shared by the ARJ fuzz targets: a sink and an output that accept and discard bytes up to the
// declared size, and the fuzz targets' report that ignores its lines.
#pragma once

#include <cstdint>
#include <span>

#include "machine/extractors/arj/decoding.h"
#include "machine/extractors/extraction.h"
#include "machine/extractors/fuzz/silent_report.h"

namespace extractors::arj {

class discarding_sink final : public byte_sink {
  public:
    std::uint64_t taken = 0;
    bool take(std::span<const std::uint8_t> bytes) override {
        taken += bytes.size();
        return true;
    }
};

class discarding_output final : public member_output {
  public:
    void make_directory(std::string_view) override {}
    bool open_member(std::string_view, std::uint64_t declared_size) override {
        left_ = declared_size;
        return declared_size <= (std::uint64_t{1} << 24);
    }
    bool write_member(std::span<const std::uint8_t> bytes) override {
        if (bytes.size() > left_) __builtin_trap();  // the reader must stop at the declared size
        left_ -= bytes.size();
        return true;
    }
    void close_member(bool) override {}

  private:
    std::uint64_t left_ = 0;
};

using extractors::silent_report;

// The fuzz input of a decoder target: a 32-bit little-endian original size (at most 1 MiB is
// used), then the compressed bytes.
inline std::uint64_t fuzz_original_size(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint32_t value =
        data[0] | data[1] << 8 | data[2] << 16 | std::uint32_t{data[3]} << 24;
    return value & 0xFFFFF;
}

// The compressed bytes after that size (none when the input is shorter than the size).
inline std::span<const std::uint8_t> fuzz_compressed_bytes(const std::uint8_t* data,
                                                           std::size_t size) {
    if (size < 4) return {};
    return {data + 4, size - 4};
}

}  // namespace extractors::arj
