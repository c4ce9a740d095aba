// The ACE reader (dosunpack's): the headers of every volume walked first, then every member
// decoded in order, checked against its CRC-32 and handed to the member_output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_formats.h"
#include "archive/decoding/archive_input.h"
#include "archive/extraction.h"

namespace archive::ace {

// Where the volumes of a set come from: on the host, NAME.ACE then NAME.C00, NAME.C01 ... in
// the same folder (any case); in memory for tests and fuzz targets.
class volume_source {
  public:
    virtual ~volume_source() = default;
    // Volume index (0: the first); null when there is none. It stays open with the source.
    virtual const archive::decoding::archive_input* open(std::size_t index) = 0;
    virtual std::string name(std::size_t index) const = 0;
};

class memory_volumes final : public volume_source {
  public:
    explicit memory_volumes(std::vector<std::span<const std::uint8_t>> volumes);
    const archive::decoding::archive_input* open(std::size_t index) override;
    std::string name(std::size_t index) const override;

  private:
    std::vector<std::unique_ptr<archive::decoding::memory_input>> volumes_;
};

// The name of the volume after the one named (NAME.ACE -> NAME.C00, NAME.C07 -> NAME.C08).
std::string next_volume_name(const std::string& name);

void extract_ace_volumes(volume_source& volumes, archive::member_output& output,
                         archive::extraction_report& report);

// The format table's entries.
void extract_ace(const archive::extraction_request&, archive::member_output&,
                 archive::extraction_report&);
archive::detection detect_ace(std::span<const std::uint8_t> head, std::uint64_t size);
archive::detection detect_ace_behind_program(std::span<const std::uint8_t> head,
                                             std::uint64_t size);

}  // namespace archive::ace
