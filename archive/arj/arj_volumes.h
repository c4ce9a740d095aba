// Where an ARJ reader finds its volumes: the first is the archive itself, the next ones are
// .A01, .A02 ... beside it, read through pread. Tests and fuzz targets give volumes from memory
// instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/decoding/archive_input.h"
#include "archive/extraction.h"

namespace archive::arj {

class volume_source {
  public:
    virtual ~volume_source() = default;
    // Volume index (0 = the archive named by the request), or null when that volume does not
    // exist. It stays open as long as the source.
    virtual const decoding::archive_input* open(int index) = 0;
    // The volume's name for messages.
    virtual std::string name(int index) const = 0;
};

// The name of volume index beside first: ARCHIVE.ARJ, ARCHIVE.A01, ... ARCHIVE.A99, ARCHIVE.100,
// in the letter case of the first volume's extension.
std::filesystem::path volume_path(const std::filesystem::path& first, int index);

// Volumes as host files; a next volume is also found when only the letter
// case of its name differs.
class file_volume_source final : public volume_source {
  public:
    explicit file_volume_source(std::filesystem::path first);
    ~file_volume_source() override;
    const decoding::archive_input* open(int index) override;
    std::string name(int index) const override;

  private:
    std::filesystem::path first_;
    std::vector<std::unique_ptr<decoding::file_input>> files_;  // by index; null when not opened
};

// Volumes held in memory.
class memory_volume_source final : public volume_source {
  public:
    explicit memory_volume_source(std::vector<std::vector<std::uint8_t>> volumes);
    const decoding::archive_input* open(int index) override;
    std::string name(int index) const override;

  private:
    std::vector<std::vector<std::uint8_t>> volumes_;
    std::vector<decoding::memory_input> inputs_;
};

// Walks the archive from volume 0 on.
void read_arj_archive(volume_source& volumes, const extraction_request& request,
                      member_output& output, extraction_report& report);

}  // namespace archive::arj
