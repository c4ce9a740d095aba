// One archive or disk image unpacked (or listed, or tested) with the extractors' readers: what
// became of each member, the bytes written, and the shared limit on the bytes of the whole run.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/output/host_member_output.h"
#include "host_tools/dosunpack/format_detection.h"
#include "host_tools/dosunpack/member_hash.h"

namespace dosunpack {

// What a member's header stores, as its reader tells it (archive::member_header); what the
// format does not store stays empty.
struct stored_header {
    std::uint64_t size = archive::unknown_size;
    std::uint64_t packed_size = archive::unknown_size;
    std::string method;
    std::optional<std::uint32_t> crc;            // CRC-32, or CRC-16 (LZH, ARC, PAK)
    std::optional<std::uint32_t> dos_date_time;  // DOS date (high half) and time as stored
    std::optional<std::uint8_t> attributes;      // DOS attributes
    std::string comment;                         // UTF-8
};

struct member_result {
    std::string name;      // UTF-8, '/' between folders
    bool written = true;   // false: failed or skipped, with the message
    std::string message;   // why it failed or was skipped, or where it went under another name
    bool skipped = false;  // not written on purpose: a file of its name is kept
    stored_header header{};
    // The name's bytes as the archive stores them, as its reader tells them; raw_known false
    // when the reader's library hands the names out converted (the bytes are then not known).
    std::string raw;
    bool raw_known = true;
    std::string written_path;  // under the target, when written under another name
    std::string why;           // why it was
    std::string dos_name;      // as the DOS machine's DIR shows it (written, or as it would be)
    // Of the bytes handed out (written or tested), for a member that was: how many, their
    // checksum as the format computes it, and the hash asked for.
    std::optional<std::uint64_t> bytes;
    std::optional<std::uint32_t> checksum;
    std::string hash;
};

struct archive_result {
    std::filesystem::path source;  // the file on the host
    std::string shown_name;        // as the report and the listing name it
    detected_format format;
    int depth = 1;
    // Every member, or (keep_every_member off) those that were not written and the last one:
    // a run without a listing or a report keeps no more per member than its lines need.
    std::vector<member_result> members;
    bool keep_every_member = true;
    std::size_t member_count = 0;  // every member reported
    bool any_written = false;
    std::vector<std::string> problems;  // about the archive as a whole
    std::vector<std::string> notes;
    std::optional<std::string> comment;  // the archive's own, UTF-8, when the reader tells it
    std::string format_version;          // as the archive's headers state it, when they do
    // The damage the reader found: of the archive as a whole, and of members ("NAME: CRC
    // error"), in the order found.
    std::vector<std::string> damage;
    std::uint64_t bytes = 0;  // of the members that stay on the disk (or were tested)
    double seconds = 0;
    std::string target;       // the folder it was unpacked into, under the destination
    std::string moved;        // why that folder is not the one its path gives; empty when it is
    std::size_t renamed = 0;  // members written under another name than their own
    std::optional<std::uint64_t> size;  // the archive's own
    std::string hash;                   // of the archive, when asked
    std::string code_page;              // the names without an encoding flag were read in
    bool code_page_picked = false;      // chosen by the run (--codepage auto)
    // The archive could be read and every member was written (or skipped as told).
    bool clean() const;
};

using found_names = archive::output::host_member_output::found_names;

// How one archive is read.
struct archive_options {
    bool read_only = false;  // read and check every member, write nothing anywhere
    found_names existing = found_names::number;
    hash_kind hash = hash_kind::none;
    std::string code_page = "437";  // or "auto"
    bool checksums = false;         // compute each member's checksum again for the report
    bool keep_every_member = true;  // for a listing or a report
    // A member whose DOS attributes say read-only is written without write permission.
    bool attributes = false;
};

// The bytes every archive of a run may write in all; once they are used up, no member is
// written any more and each is reported as stopped.
struct size_budget {
    std::uint64_t limit = 0;
    std::atomic<std::uint64_t> used{0};
    std::atomic<bool> reached{false};
};

// Unpacks `source` of the format given into `target` (made when missing; removed again when it
// is left empty), a file found there under a member's name treated as `existing` says. Read
// only, the members are read and checked but nothing is written anywhere.
archive_result unpack_archive(const std::filesystem::path& source, detected_format format,
                              const std::filesystem::path& target, const archive_options& options,
                              size_budget& budget);

}  // namespace dosunpack
