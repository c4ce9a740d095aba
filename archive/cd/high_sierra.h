// High Sierra file systems, ISO 9660's forerunner on the CD-ROMs of 1986-1988: our own reader
// (iso9660.h reads its successor). The image's 2,048-byte sectors come from a user_data view,
// of an image of those sectors or of a raw dump's 2,352-byte ones.
#pragma once

#include <cstdint>
#include <span>

#include "archive/cd/folder_walk.h"

namespace archive::cd {

// A volume descriptor of High Sierra at `at`: its sector's number (8 bytes), its type, "CDROM"
// and version 1.
bool high_sierra_descriptor_at(std::span<const std::uint8_t> bytes, std::uint64_t at);

// Every folder and file of the file system to the output; damage to the report.
void read_high_sierra(const user_data& image, member_output& output, extraction_report& report);

}  // namespace archive::cd
