// One archive or disk image unpacked (or listed) with the extractors' readers: what became of
// each member, the bytes written, and the shared limit on the bytes of the whole run.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/collection/format_detection.h"
#include "machine/extractors/host_member_output.h"

namespace collection {

struct member_result {
    std::string name;      // UTF-8, '/' between folders
    bool written = true;   // false: failed or skipped, with the message
    std::string message;   // why it failed or was skipped, or where it went under another name
    bool skipped = false;  // not written on purpose: a file of its name is kept
};

struct archive_result {
    std::filesystem::path source;  // the file on the host
    std::string shown_name;        // as the report and the listing name it
    detected_format format;
    int depth = 1;
    std::vector<member_result> members;
    std::vector<std::string> problems;  // about the archive as a whole
    std::vector<std::string> notes;
    std::uint64_t bytes = 0;  // of the members that stay on the disk
    double seconds = 0;
    std::string target;       // the folder it was unpacked into, under the destination
    std::string moved;        // why that folder is not the one its path gives; empty when it is
    std::size_t renamed = 0;  // members written under another name than their own
    // The archive could be read and every member was written (or skipped as told).
    bool clean() const;
};

// The bytes every archive of a run may write in all; once they are used up, no member is
// written any more and each is reported as stopped.
struct size_budget {
    std::uint64_t limit = 0;
    std::atomic<std::uint64_t> used{0};
    std::atomic<bool> reached{false};
};

using found_names = extractors::host_member_output::found_names;

// Unpacks `source` of the format given into `target` (made when missing; removed again when it
// is left empty), a file found there under a member's name treated as `existing` says. With
// `listing`, the members are read and checked but nothing is written anywhere.
archive_result unpack_archive(const std::filesystem::path& source, detected_format format,
                              const std::filesystem::path& target, bool listing,
                              size_budget& budget, found_names existing = found_names::number);

}  // namespace collection
