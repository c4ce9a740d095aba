// A whole collection unpacked: the files and folders named, each file's format found from its
// content, every archive and disk image unpacked into DEST/<its path under what was named>/
// (several at once), and with --recursive what they hold unpacked again, beside it in
// NAME.unpacked/, to a bounded depth, never an archive into itself, within a size limit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "host_tools/dosunpack/archive_run.h"

namespace dosunpack {

struct run_options {
    std::vector<std::filesystem::path> paths;
    std::filesystem::path destination;
    bool recursive = false;
    int depth = 8;  // archives inside archives, the outermost counting 1
    // Bytes written in all; 0: 20 times the input, at most 4 GB and at least 16 MB.
    std::uint64_t max_total = 0;
    int jobs = 1;
    // A file found in the destination under a member's name: kept, the member under a
    // numbered name (number), kept with the member skipped (skip), or replaced.
    found_names existing = found_names::number;
    bool listing = false;              // list the members, write nothing into the destination
    bool long_listing = false;         // the listing with each member's notes too
    bool testing = false;              // read and check every member, write nothing
    bool quiet = false;                // only what failed, and the summary
    hash_kind hash = hash_kind::none;  // each member's and archive's, into the report
    std::string code_page = "437";     // of names without an encoding flag; or "auto"
    bool attributes = false;           // a read-only member written without write permission
    std::filesystem::path report;      // JSON lines, one per archive, when set
    bool show_progress = false;        // a progress line on the terminal
    // Whether two archives hold the same bytes (same_content unless a test puts in its own).
    std::function<bool(const std::filesystem::path&, const std::filesystem::path&)> same_archive;

    // Nothing is written into the destination: a listing or a test.
    bool reads_only() const { return listing || testing; }
};

// Runs the whole collection; writes the listing, the lines about failed and skipped files and
// the summary on `out`. The exit code: 0 when every archive and image unpacked cleanly, 1 when
// one could not be opened or a member failed.
int run_collection(const run_options& options, std::ostream& out);

// Whether two files hold the same bytes (sizes compared first, then the bytes side by side);
// false when either cannot be read. The guard against an archive that holds itself asks it.
bool same_content(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace dosunpack
