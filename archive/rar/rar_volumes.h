// The volumes of a RAR archive: NAME.rar, NAME.r00, NAME.r01, ... (then .s00 ...), or with the
// newer naming NAME.part1.rar, NAME.part2.rar, ... (as many digits as the first has). The
// reader opens them one at a time as the archive says it goes on.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/decoding/archive_input.h"

namespace archive::rar {

class volume_set {
  public:
    virtual ~volume_set() = default;
    // The volume at index (0 is the first); nothing, with problem set, when it cannot be
    // opened. It stays open as long as the set. new_naming: the first volume's main header
    // asks for the .partN.rar naming.
    virtual const decoding::archive_input* open(std::size_t index, bool new_naming,
                                                std::string& problem) = 0;
    // The volume's name as messages show it.
    virtual std::string name(std::size_t index, bool new_naming) const = 0;
};

// The name of the volume at index after first (index 0 is first itself): the one namer of RAR
// volumes.
std::filesystem::path volume_path(const std::filesystem::path& first, std::size_t index,
                                  bool new_naming);

// True when the volume's name numbers it as RAR's newer naming does: NAME.partN.rar, or
// NAME.partN.exe for a self-extracting first volume.
bool part_naming(const std::string& file);

// The volume after the one on the host named volume, by its name alone (NAME.rar -> NAME.r00,
// NAME.r99 -> NAME.s00, NAME.part07.rar -> NAME.part08.rar, NAME.part1.exe -> NAME.part2.rar).
std::filesystem::path next_rar_volume(const std::filesystem::path& volume);

// Volumes on the host, named after the first.
class host_volume_set final : public volume_set {
  public:
    explicit host_volume_set(std::filesystem::path first) : first_(std::move(first)) {}
    const decoding::archive_input* open(std::size_t index, bool new_naming,
                                        std::string& problem) override;
    std::string name(std::size_t index, bool new_naming) const override;

  private:
    std::filesystem::path first_;
    std::vector<std::unique_ptr<decoding::archive_input>> opened_;
};

// Volumes in memory (tests, fuzz targets).
class memory_volume_set final : public volume_set {
  public:
    explicit memory_volume_set(std::vector<std::span<const std::uint8_t>> volumes);
    const decoding::archive_input* open(std::size_t index, bool new_naming,
                                        std::string& problem) override;
    std::string name(std::size_t index, bool new_naming) const override;

  private:
    std::vector<std::unique_ptr<decoding::memory_input>> volumes_;
};

}  // namespace archive::rar
