// UC2's damage protection: the recovery records a protected archive ends with, the check of
// every 512-byte sector they hold, and the rebuilding of a damaged sector from them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/decoding/archive_input.h"
#include "archive/decoding/result.h"

namespace archive::uc2 {

inline constexpr std::size_t sector_size = 512;

// What usable records (found, their own check holding) say of the archive's sectors.
struct protection_check {
    std::vector<std::uint64_t> damaged;  // sectors whose check fails, numbered from 0
    std::vector<std::uint64_t> lost;     // of those, the ones the records cannot rebuild
    std::map<std::uint64_t, std::array<std::uint8_t, sector_size>> rebuilt;
};

// Checks every sector of the protected archive whose data ends at component_end (the file
// header's length and 13) against its records, and rebuilds each damaged sector that is the
// only damaged one of its parity class; the problem says why the records are not usable.
archive::decoding::result<protection_check> check_protection(
    const archive::decoding::archive_input& input, std::uint64_t component_end);

// The archive with its rebuilt sectors in place of the damaged ones.
class repaired_input final : public archive::decoding::archive_input {
  public:
    repaired_input(const archive_input& inner,
                   const std::map<std::uint64_t, std::array<std::uint8_t, sector_size>>& rebuilt)
        : inner_(inner), rebuilt_(rebuilt) {}
    std::uint64_t size() const override { return inner_.size(); }
    std::optional<std::size_t> read_at(std::uint64_t offset,
                                       std::span<std::uint8_t> out) const override;

  private:
    const archive_input& inner_;
    const std::map<std::uint64_t, std::array<std::uint8_t, sector_size>>& rebuilt_;
};

}  // namespace archive::uc2
