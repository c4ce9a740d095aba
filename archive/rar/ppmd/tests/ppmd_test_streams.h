// Test helpers for the PPMd decoder: a byte source over memory, and the members of a RAR 2.9
// archive whose data is coded in PPM blocks from their first byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/rar/ppmd/ppmd_h_model.h"

namespace archive::rar::testing {

class memory_source : public ppmd_byte_source {
  public:
    explicit memory_source(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    int next_byte() override { return at_ < bytes_.size() ? bytes_[at_++] : -1; }
    std::size_t position() const { return at_; }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

struct rar_member {
    std::string name;
    std::uint32_t crc = 0;
    std::uint64_t unpacked_size = 0;
    std::uint8_t version = 0;
    std::uint16_t flags = 0;
    std::vector<std::uint8_t> data;
};

// The file members of a RAR 1.5-4.x archive, their packed data whole (single volume only).
std::vector<rar_member> read_rar_members(const std::filesystem::path& archive);

// Unpacks a member whose data is PPM blocks only (escapes for literal escape bytes, matches
// and the end of the file, no switch to LZ and no filters): nullopt where it meets anything
// else or damage.
std::optional<std::vector<std::uint8_t>> unpack_ppm_only(std::span<const std::uint8_t> data,
                                                         std::size_t unpacked_size);

}  // namespace archive::rar::testing
