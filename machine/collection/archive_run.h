// One archive or disk image unpacked (or listed) with the extractors' readers: what became of
// each member, the bytes written, and the shared limit on the bytes of the whole run.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/collection/format_detection.h"

namespace collection {

struct member_result {
    std::string name;     // UTF-8, '/' between folders
    bool written = true;  // false: failed, with the message
    std::string message;
};

struct archive_result {
    std::filesystem::path source;  // the file on the host
    std::string shown_name;        // as the report and the listing name it
    detected_format format = detected_format::none;
    int depth = 1;
    std::vector<member_result> members;
    std::vector<std::string> problems;  // about the archive as a whole
    std::vector<std::string> notes;
    std::uint64_t bytes = 0;
    double seconds = 0;
    // The archive could be read and every member was written.
    bool clean() const;
};

// The bytes every archive of a run may write in all; once they are used up, no member is
// written any more and each is reported as stopped.
struct size_budget {
    std::uint64_t limit = 0;
    std::atomic<std::uint64_t> used{0};
    std::atomic<bool> reached{false};
};

// Unpacks `source` of the format given into `target` (made when missing). With `listing`, the
// members are read and checked but nothing is written anywhere.
archive_result unpack_archive(const std::filesystem::path& source, detected_format format,
                              const std::filesystem::path& target, bool listing,
                              size_budget& budget);

}  // namespace collection
