// Shared by the ARJ fuzz targets: an output that discards bytes up to the declared size, the
// decoder run, and the fuzz targets' report that ignores its lines.
#pragma once

#include <cstdint>
#include <span>

#include "archive/decoding/test_outputs.h"
#include "archive/extraction.h"
#include "archive/fuzz/silent_report.h"

namespace archive::arj {

// The kit's discarding output, for members up to 16 MiB; passing a member's declared size is a
// fault of the reader.
class fuzz_output final : public member_output {
  public:
    fuzz_output() { output_.largest_member = std::uint64_t{1} << 24; }
    void make_directory(std::string_view name) override { output_.make_directory(name); }
    bool open_member(std::string_view name, std::uint64_t declared_size) override {
        return output_.open_member(name, declared_size);
    }
    bool write_member(std::span<const std::uint8_t> bytes) override {
        const bool taken = output_.write_member(bytes);
        if (output_.overran_declared_size) __builtin_trap();
        return taken;
    }
    void close_member(bool good) override { output_.close_member(good); }

  private:
    decoding::discarding_output output_;
};

using archive::silent_report;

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

// Runs one decoder on the compressed bytes of a fuzz input; it must end cleanly within the
// declared size.
template <class Decoder>
void fuzz_decoder(Decoder decode, std::size_t history, const std::uint8_t* data, std::size_t size) {
    const auto member = decoding::decode_in_memory(decode, fuzz_compressed_bytes(data, size),
                                                   fuzz_original_size(data, size), history);
    if (member.overran_declared_size) __builtin_trap();
}

}  // namespace archive::arj
