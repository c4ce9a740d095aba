// The FAT12/FAT16 reader behind "1" and "2": every file and folder of a disk image is handed
// to the member_output under its long (VFAT) name when that checks out, else its 8.3 name;
// deleted entries are skipped, the volume label noted.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "archive/decoding/archive_input.h"
#include "archive/extraction.h"
#include "archive/fat/raw_disk.h"

namespace archive::fat {

struct fat_geometry {
    std::uint32_t bytes_per_sector = 512;
    std::uint32_t sectors_per_cluster = 1;
    std::uint32_t reserved_sectors = 1;
    std::uint32_t fat_count = 2;
    std::uint32_t root_entries = 224;
    std::uint32_t sectors_per_fat = 9;
    std::uint32_t total_sectors = 2880;
    std::uint8_t media = 0xF0;
};

// The geometry from the boot sector's BPB, or for a DOS 1 disk without one, from the media
// byte in FAT[0] and the image size. None when the image is no FAT disk.
std::optional<fat_geometry> fat_geometry_of(std::span<const std::uint8_t> image);
// The same from the image's first bytes (fat_head_size of them, or the whole image when
// shorter) and its size.
inline constexpr std::size_t fat_head_size = 4096;
std::optional<fat_geometry> fat_geometry_of(std::span<const std::uint8_t> head,
                                            std::uint64_t image_size);

// Unpacks the whole disk. Problems of the disk as a whole go to archive_failed, those of one
// file (a chain that loops, points off the disk, or runs into lost data) to member_failed.
// A disk in memory (unwrapped from DDI or HD-COPY, or a test's) hands its files' bytes on
// where they lie. `image` names the image the disk was unwrapped from ("TeleDisk 2.1"), for
// the format version the output is told ("FAT12, TeleDisk 2.1").
void extract_fat_image(const raw_disk& disk, member_output& output, extraction_report& report,
                       std::string_view image = {});
// A raw disk read through its input (a host file: the FAT once, folders and files cluster run
// by cluster run with pread), so that a disk of any size takes little memory. Bytes past the
// end of the input are lost.
void extract_fat_image(const decoding::archive_input& disk, member_output& output,
                       extraction_report& report);

}  // namespace archive::fat
