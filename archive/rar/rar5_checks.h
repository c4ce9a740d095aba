// Our own reading of the headers of a RAR 5 archive or volume set: each file's fields, its
// stored CRC-32 or BLAKE2sp hash and where its packed data lies in each volume, the archive's
// comment, and which volume of a set is missing; the RAR 5 reader (rar5_archive.*) decodes
// from it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/decoding/archive_input.h"
#include "archive/member_check.h"

namespace archive::rar {

// Where a piece of a file's packed data lies: the volume (its index in the set), the offset
// and the size there.
struct rar5_part {
    std::size_t volume = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    // A part that goes on in the next volume: the CRC-32 its header stores, of these packed
    // bytes alone.
    std::optional<std::uint32_t> crc;
};

struct rar5_file {
    std::string name;  // UTF-8, '/' between folders, as stored
    bool directory = false;
    bool encrypted = false;
    std::optional<std::uint32_t> crc;                      // of the unpacked data
    std::optional<std::array<std::uint8_t, 32>> blake2sp;  // of the unpacked data
    // What else the file header stores: the unpacked size (none when it says it is unknown),
    // the data areas' sizes over all its parts, the compression field (bits 0-5 the
    // algorithm's version, 6 solid, 7-9 the method: 0 stored ... 5 best), the host (0 Windows,
    // 1 Unix), the attributes (Windows' for host 0, a Unix mode for host 1) and the
    // modification time in Unix seconds.
    std::optional<std::uint64_t> size;
    std::uint64_t packed_size = 0;
    std::uint64_t compression = 0;
    std::uint64_t host = 0;
    std::uint64_t attributes = 0;
    std::optional<std::uint32_t> mtime;
    // The redirection record's type: 0 none, 1 Unix symbolic link, 2 Windows symbolic link,
    // 3 junction, 4 hard link, 5 a copy of an earlier file.
    std::uint64_t redirection = 0;
    std::vector<rar5_part> parts;  // of its packed data, in order
    bool starts_before = false;    // its first part is in a volume before those given
};

class rar5_checks {
  public:
    // Reads the headers of the volumes in order (the first alone when not a set).
    static rar5_checks read(const std::vector<std::filesystem::path>& volumes);
    // The same from volumes already open (`volumes` names them); only header bytes are read
    // from them, so the memory taken does not grow with the members' data.
    static rar5_checks read(const std::vector<const decoding::archive_input*>& inputs,
                            const std::vector<std::filesystem::path>& volumes);

    // False when the first volume is not a RAR 5 archive: nothing here applies.
    bool is_rar5() const { return rar5_; }
    // The file name of the volume after the last one given, when that one says the set goes on
    // (a file continues past it, or its end header says it is not the last); empty otherwise.
    const std::string& missing_volume() const { return missing_volume_; }
    // The file whose data goes on into that missing volume; empty when none does.
    const std::string& cut_member() const { return cut_member_; }
    const std::vector<rar5_file>& files() const { return files_; }
    // True when the headers after some point are encrypted (nothing more is known of them).
    bool headers_encrypted() const { return headers_encrypted_; }
    // The first volume whose headers end otherwise than with the end header (cut between
    // headers, inside one or inside a member's data, or damaged), said as a problem; empty when
    // every volume ends with one or its headers are encrypted.
    const std::string& ending_problem() const { return ending_problem_; }

    // The check for the next member of this name libarchive hands out: its CRC-32 or BLAKE2sp;
    // null when its header stores neither (or it is a folder or encrypted); a check that fails
    // when no header of ours names it.
    std::unique_ptr<member_check> check_for(const std::string& utf8_name);
    // The header of the member of this name libarchive hands out next (before check_for takes
    // it); null when no header of ours names it.
    const rar5_file* next_named(const std::string& utf8_name) const;
    // The archive's comment (its stored "CMT" service header), when it has one.
    const std::optional<std::string>& comment() const { return comment_; }

  private:
    bool rar5_ = false;
    bool headers_encrypted_ = false;
    std::string missing_volume_;
    std::string cut_member_;
    std::string ending_problem_;
    std::vector<rar5_file> files_;
    std::optional<std::string> comment_;
    std::unordered_map<std::string, std::deque<std::size_t>> by_name_;
};

// The archive flags of the RAR 5 main header `header` starts with (the bytes after the
// signature): 1 a volume, 2 a volume number follows (not the first volume). None when the
// header is not whole, fails its CRC or is of another type.
std::optional<std::uint64_t> rar5_archive_flags(std::span<const std::uint8_t> header);

}  // namespace archive::rar
