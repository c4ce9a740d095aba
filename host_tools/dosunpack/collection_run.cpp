// The run: the files gathered first (symbolic links are never followed, and the destination is
// left out when it lies inside a folder named), then unpacked by a pool of workers, each taking
// the next file and unpacking it and, with --recursive, what it holds, depth first.
#include "host_tools/dosunpack/collection_run.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <thread>
#include <vector>

#include "archive/output/member_names.h"
#include "host_tools/dosunpack/archive_run.h"
#include "host_tools/dosunpack/format_detection.h"
#include "host_tools/dosunpack/json_line.h"

namespace fs = std::filesystem;

namespace dosunpack {
namespace {

constexpr std::uint64_t largest_default_total = 4ull << 30;
// Below this the default limit never goes: an empty floppy image packs to a few kilobytes, and
// twenty times that would not hold the image itself.
constexpr std::uint64_t smallest_default_total = 16ull << 20;

// Files up to this size are read for the format checks into a buffer each worker keeps; only
// larger ones are mapped. Mapping takes the process's address-space lock, which every worker
// and every page fault shares: a few hundred small archives mapped and unmapped by many workers
// at once wait on it more than they read.
constexpr std::size_t largest_read_file = 4u << 20;

// The buffer a worker reads files into for the format checks, kept from one file to the next.
// It comes from the worker's heap: mapping pages of its own for it, and giving them back when
// the worker ends, was measured slower (every worker maps its buffer at the same moment at the
// start, and the pages freed at the end are freed no faster than by the process's exit).
class read_buffer {
  public:
    // Room for size bytes.
    std::uint8_t* room(std::size_t size) {
        if (bytes_.size() < size) bytes_.resize(size);
        return bytes_.data();
    }

  private:
    std::vector<std::uint8_t> bytes_;
};

// A file's bytes for the format checks: read into the worker's buffer, or mapped read-only.
class file_bytes {
  public:
    file_bytes(const fs::path& path, read_buffer& buffer) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return;
        struct stat status {};
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
            const auto size = static_cast<std::size_t>(status.st_size);
            if (size <= largest_read_file) {
                read_whole(fd, buffer.room(size), size);
            } else {
                void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
                if (data != MAP_FAILED) {
                    mapped_ = true;
                    data_ = static_cast<const std::uint8_t*>(data);
                    size_ = size;
                }
            }
        }
        ::close(fd);
    }
    ~file_bytes() {
        if (mapped_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
    }
    file_bytes(const file_bytes&) = delete;
    file_bytes& operator=(const file_bytes&) = delete;
    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

  private:
    // What was read up to the end or the first error (a file that shrank reads shorter).
    void read_whole(int fd, std::uint8_t* into, std::size_t size) {
        std::size_t got = 0;
        while (got < size) {
            const ssize_t step = ::pread(fd, into + got, size - got, static_cast<off_t>(got));
            if (step < 0 && errno == EINTR) continue;
            if (step <= 0) break;
            got += static_cast<std::size_t>(step);
        }
        data_ = into;
        size_ = got;
    }

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
};

detected_format format_of_file(const fs::path& path, read_buffer& buffer) {
    const file_bytes file(path, buffer);
    return detect_format(file.bytes());
}

struct work_item {
    fs::path file;
    fs::path relative;          // under the destination, as the file's path gives it
    std::uint64_t size;         // when gathered; 0 when it could not be told
    bool named = false;         // named itself, not found in a folder named
    fs::path target;            // under the destination, as the plan gives it out
    bool target_there = false;  // a folder of an earlier run
};

struct skipped_entry {
    std::string shown_name;
    std::string why;
    bool failure = false;  // a path named that cannot be unpacked
};

// What one lstat tells of a file found in a folder: its type (a link is not followed) and, for a
// regular file, its size; type none when it cannot be looked at (error says why).
struct found_entry {
    fs::file_type type = fs::file_type::none;
    std::uint64_t size = 0;
    int error = 0;
};

// How the lines and the report name a file of the collection: its path as named and found.
std::string shown_name_of(const fs::path& file) {
    return file.lexically_normal().string();
}

found_entry look_at(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return {fs::file_type::none, 0, errno};
    if (S_ISLNK(status.st_mode)) return {fs::file_type::symlink};
    if (S_ISDIR(status.st_mode)) return {fs::file_type::directory};
    if (S_ISREG(status.st_mode))
        return {fs::file_type::regular, static_cast<std::uint64_t>(status.st_size)};
    return {fs::file_type::unknown};
}

// The files under what was named, in a stable order, with their sizes.
void gather(const run_options& options, std::vector<work_item>& items,
            std::vector<skipped_entry>& skipped) {
    std::error_code error;
    const fs::path destination =
        options.destination.empty() ? fs::path() : fs::weakly_canonical(options.destination, error);
    for (const fs::path& path : options.paths) {
        const found_entry named = look_at(path);
        if (named.type == fs::file_type::symlink) {
            skipped.push_back({path.string(), "a symbolic link, not followed"});
        } else if (named.type == fs::file_type::regular) {
            items.push_back({path, path.filename(), named.size, true, {}});
        } else if (named.type == fs::file_type::directory) {
            std::vector<work_item> found;
            fs::recursive_directory_iterator walk(
                path, fs::directory_options::skip_permission_denied, error);
            for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
                const fs::directory_entry& entry = *walk;
                const found_entry facts = look_at(entry.path());
                if (facts.type == fs::file_type::directory) {
                    if (!destination.empty() &&
                        fs::weakly_canonical(entry.path(), error) == destination) {
                        walk.disable_recursion_pending();
                    }
                    continue;
                }
                const fs::path relative = entry.path().lexically_relative(path);
                if (facts.type == fs::file_type::symlink) {
                    skipped.push_back(
                        {shown_name_of(entry.path()), "a symbolic link, not followed"});
                } else if (facts.type == fs::file_type::regular) {
                    found.push_back({entry.path(), relative, facts.size, false, {}});
                }
            }
            std::sort(found.begin(), found.end(), [](const work_item& a, const work_item& b) {
                return a.relative < b.relative;
            });
            items.insert(items.end(), found.begin(), found.end());
        } else {
            skipped.push_back({path.string(),
                               named.type == fs::file_type::none ? std::strerror(named.error)
                                                                 : "not a file or folder",
                               true});
        }
    }
}

// What a path under the destination is on the disk before the run writes anything.
enum class on_disk { absent, folder, other };

// The folder under the destination each file is unpacked into: its path under what was named,
// unless a file or folder of that path is already given out this run (to another file, or as a
// folder on the way to one) or is on the disk and no folder. Then the first free numbered name
// (numbered_name: GAME.ZIP.2) is taken, for the file's own folder or for the first folder on
// the way that is another file's. Given out in the order the files were gathered, so the same
// collection gets the same folders whatever the jobs; the folders on the way are shared.
class target_plan {
  public:
    // Past this many numbered names the path's own is kept (and making it then fails).
    static constexpr unsigned most_numbers = 100000;

    explicit target_plan(fs::path destination) : destination_(std::move(destination)) {}

    fs::path target_of(const fs::path& relative) {
        fs::path at;
        std::vector<std::string> components;
        for (const fs::path& component : relative) components.push_back(component.string());
        for (std::size_t index = 0; index < components.size(); ++index) {
            const bool own = index + 1 == components.size();
            fs::path candidate = at / components[index];
            for (unsigned number = 2; !free_for(candidate, own) && number <= most_numbers; ++number)
                candidate = at / archive::output::numbered_name(components[index], number, true);
            at = free_for(candidate, own) ? candidate : at / components[index];
            if (!own) folders_.insert(at);
        }
        targets_.insert(at);
        return at;
    }

    // The folders on the way that were not on the disk before the run, deepest first: what may
    // be left empty.
    std::vector<fs::path> made_folders() {
        std::vector<fs::path> made;
        for (auto at = folders_.rbegin(); at != folders_.rend(); ++at) {
            if (state_of(*at) == on_disk::absent) made.push_back(destination_ / *at);
        }
        return made;
    }

    // Whether the path was a folder before the run.
    bool is_folder(const fs::path& relative) { return state_of(relative) == on_disk::folder; }

  private:
    bool free_for(const fs::path& candidate, bool own) {
        if (targets_.contains(candidate)) return false;
        if (own && folders_.contains(candidate)) return false;
        return state_of(candidate) != on_disk::other;
    }
    // Looked up once each, and only while the folder above it is there.
    on_disk state_of(const fs::path& relative) {
        if (const auto known = disk_.find(relative); known != disk_.end()) return known->second;
        // Below what is no folder nothing is there (a destination that is a file fails each
        // archive when its folder is made, whatever the name).
        on_disk state = on_disk::absent;
        if (relative.empty() || state_of(relative.parent_path()) == on_disk::folder) {
            const found_entry entry = look_at(destination_ / relative);
            // What cannot be looked at is taken for absent: making its folder then says why.
            state = entry.type == fs::file_type::directory ? on_disk::folder
                    : entry.type == fs::file_type::none    ? on_disk::absent
                                                           : on_disk::other;
        }
        disk_.emplace(relative, state);
        return state;
    }

    fs::path destination_;
    std::set<fs::path> targets_;
    std::set<fs::path> folders_;
    std::map<fs::path, on_disk> disk_;
};

// The order the workers take the files in: with one job the files' own; with several the
// largest first, so that the last files left to the workers are small ones and none of them
// still works on a large one long after the others have ended.
std::vector<std::size_t> order_of_work(const std::vector<work_item>& items, int jobs) {
    std::vector<std::size_t> order(items.size());
    for (std::size_t at = 0; at < order.size(); ++at) order[at] = at;
    if (jobs > 1) {
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return items[a].size > items[b].size;
        });
    }
    return order;
}

std::string with_thousands(std::uint64_t value) {
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
    return digits;
}

// A member's line in the listing: its size and packed size in bytes, its method, its stored
// CRC in 8 hex digits, its DOS date and time as stored, its attributes (R, H, S, V, D, A or "-"
// each) and its name, "-" for what its header does not store; after the name why it failed or
// was not written, and in the long form its comment and where it went under another name.
std::string listing_line(const std::string& archive, const member_result& member, bool long_form) {
    const stored_header& header = member.header;
    const auto number = [](std::uint64_t value) {
        return value == archive::unknown_size ? std::string("-") : std::to_string(value);
    };
    const std::string size = header.size != archive::unknown_size ? number(header.size)
                             : member.bytes                       ? number(*member.bytes)
                                                                  : "-";
    char crc[16] = "-";
    if (header.crc) std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(*header.crc));
    char stamp[40] = "-          -";
    if (header.dos_date_time) {
        const std::uint32_t value = *header.dos_date_time;
        std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (value >> 25),
                      (value >> 21) & 0x0F, (value >> 16) & 0x1F, (value >> 11) & 0x1F,
                      (value >> 5) & 0x3F, (value & 0x1F) * 2);
    }
    std::string attributes = "-";
    if (header.attributes) {
        attributes.clear();
        const char letters[] = "RHSVDA";
        for (int bit = 0; bit < 6; ++bit)
            attributes += (*header.attributes >> bit) & 1 ? letters[bit] : '-';
    }
    char columns[160];
    std::snprintf(columns, sizeof columns, "%10s %10s %-8s %-8s %-19s %-6s ", size.c_str(),
                  number(header.packed_size).c_str(),
                  header.method.empty() ? "-" : header.method.c_str(), crc, stamp,
                  attributes.c_str());
    std::string line = archive + ": " + columns + member.name;
    if (!member.written)
        line += (member.skipped ? " (" : " (failed: ") + member.message + ")";
    else if (long_form && !member.why.empty())
        line += " (written as " + member.written_path + ": " + member.why + ")";
    if (long_form && !header.comment.empty()) line += " [comment: " + header.comment + "]";
    return line;
}

// What the workers share: the results so far, the report file and the screen.
class run_state {
  public:
    run_state(const run_options& options, std::ostream& out) : options_(options), out_(out) {
        if (options.report == "-") {
            report_to_ = &std::cout;
        } else if (!options.report.empty()) {
            report_file_.open(options.report, std::ios::trunc);
            if (report_file_.is_open()) report_to_ = &report_file_;
        }
    }
    bool report_open() const { return options_.report.empty() || report_to_ != nullptr; }

    size_budget budget;
    fs::path root;  // where the files are unpacked: the destination, or a temporary folder
    std::atomic<std::size_t> files_done{0};
    std::size_t files_total = 0;

    void began(int worker, const std::string& name) {
        std::lock_guard lock(mutex_);
        current_[worker] = name;
    }
    void ended(int worker) {
        std::lock_guard lock(mutex_);
        current_.erase(worker);
    }

    void record(const archive_result& result) {
        std::lock_guard lock(mutex_);
        const bool clean = result.clean();
        clean ? ++unpacked_ : ++failed_;
        members_ += result.member_count;
        read_ += result.bytes;
        renamed_ += result.renamed;
        for (const member_result& member : result.members) skipped_members_ += member.skipped;
        clear_progress();
        if (report_to_) {
            *report_to_ << json_line(result, !clean ? "failed" : done_word(), options_.hash,
                                     member_word())
                        << '\n';
            report_to_->flush();
        }
        const std::string shown(result.shown_name);
        if (!result.moved.empty() && !options_.quiet) out_ << shown << ": " << result.moved << '\n';
        if (options_.listing) {
            for (const member_result& member : result.members)
                out_ << listing_line(shown, member, options_.long_listing) << '\n';
            if (options_.long_listing) {
                if (result.comment && !result.comment->empty())
                    out_ << shown << ": comment: " << *result.comment << '\n';
                for (const std::string& problem : result.problems)
                    out_ << shown << ": damage: " << problem << '\n';
                for (const std::string& note : result.notes)
                    out_ << shown << ": note: " << note << '\n';
            }
        }
        if (!clean) {
            out_ << "failed: " << shown << " (" << format_name(result.format) << ")";
            for (const std::string& problem : result.problems) out_ << ": " << problem;
            out_ << '\n';
            if (!options_.listing) {
                for (const member_result& member : result.members) {
                    if (!member.written)
                        out_ << "  " << member.name << ": " << member.message << '\n';
                }
            }
        }
        out_.flush();
    }

    // A file that is not unpacked: none of the formats, a later volume, too deep. `failure`
    // counts it against the run (an archive that holds itself).
    void skip(const archive_result& result, const std::string& why, bool failure) {
        std::lock_guard lock(mutex_);
        failure ? ++failed_ : ++skipped_;
        clear_progress();
        archive_result shown = result;
        shown.problems.push_back(why);
        if (report_to_) {
            *report_to_ << json_line(shown, failure ? "failed" : "skipped", options_.hash,
                                     member_word())
                        << '\n';
            report_to_->flush();
        }
        if (failure || !options_.quiet)
            out_ << (failure ? "failed: " : "skipped: ") << result.shown_name << " (" << why
                 << ")\n";
        out_.flush();
    }

    void show_progress() {
        std::lock_guard lock(mutex_);
        std::string line = "[" + std::to_string(files_done.load()) + "/" +
                           std::to_string(files_total) + " files, " +
                           with_thousands(budget.used.load()) + " bytes]";
        for (const auto& [worker, name] : current_) line += " " + name;
        winsize size{};
        std::size_t width = 80;
        const int screen = options_.report == "-" ? STDERR_FILENO : STDOUT_FILENO;
        if (::ioctl(screen, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) width = size.ws_col;
        if (line.size() >= width) line.resize(width - 1);
        out_ << "\r\x1b[K" << line << std::flush;
        progress_shown_ = true;
    }
    void clear_progress() {
        if (progress_shown_) out_ << "\r\x1b[K";
        progress_shown_ = false;
    }

    int summary() {
        std::lock_guard lock(mutex_);
        clear_progress();
        out_ << "dosunpack: " << unpacked_ << ' ' << done_word() << ", " << failed_ << " failed, "
             << skipped_ << " skipped; " << with_thousands(members_) << " members, "
             << with_thousands(options_.reads_only() ? read_ : budget.used.load()) << " bytes"
             << (options_.reads_only() ? " read" : "");
        if (renamed_ != 0) out_ << "; " << with_thousands(renamed_) << " under another name";
        if (skipped_members_ != 0)
            out_ << "; " << with_thousands(skipped_members_) << " not written (files kept)";
        out_ << '\n';
        out_.flush();
        return failed_ == 0 ? 0 : 1;
    }

  private:
    const run_options& options_;
    std::ostream& out_;
    std::ofstream report_file_;
    std::ostream* report_to_ = nullptr;
    std::mutex mutex_;
    std::map<int, std::string> current_;
    bool progress_shown_ = false;
    std::size_t unpacked_ = 0;
    std::size_t failed_ = 0;
    std::size_t skipped_ = 0;
    std::size_t members_ = 0;
    std::size_t renamed_ = 0;
    std::size_t skipped_members_ = 0;
    std::uint64_t read_ = 0;  // the members' bytes, when reading only

    // What was done to a member that came out good.
    const char* member_word() const { return options_.reads_only() ? done_word() : "written"; }
    // What was done to the archives that came out clean.
    const char* done_word() const {
        return options_.testing ? "tested" : options_.listing ? "listed" : "unpacked";
    }
};

// Worker threads started before their work is known: a thread of their own starts them, one
// after the other, while the caller gathers the files (starting a thread takes about as long as
// finding a few dozen files), and they wait until the work is handed out.
class early_workers {
  public:
    // At most `most` threads, which run work(1), work(2) ... once released.
    early_workers(int most, std::function<void(int)> work) : work_(std::move(work)), wanted_(most) {
        if (most > 0) starter_ = std::thread([this] { start_all(); });
    }
    early_workers(const early_workers&) = delete;
    early_workers& operator=(const early_workers&) = delete;
    ~early_workers() { join(); }

    // Lets the first `count` threads work (no more are started); the others end at once.
    void release(int count) {
        wanted_ = count;
        {
            std::lock_guard lock(mutex_);
            released_ = true;
            working_ = count;
        }
        go_.notify_all();
    }
    // Waits for every thread (releasing none of them when release was never called).
    void join() {
        if (!released_) release(0);
        if (starter_.joinable()) starter_.join();
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
    }

  private:
    void start_all() {
        for (int worker = 1; worker <= wanted_; ++worker) {
            threads_.emplace_back([this, worker] {
                {
                    std::unique_lock lock(mutex_);
                    go_.wait(lock, [this] { return released_; });
                    if (worker > working_) return;
                }
                work_(worker);
            });
        }
    }

    std::function<void(int)> work_;
    std::atomic<int> wanted_;
    std::thread starter_;
    std::vector<std::thread> threads_;  // the starter's until it is joined
    std::mutex mutex_;
    std::condition_variable go_;
    bool released_ = false;
    int working_ = 0;
};

// An archive along the current chain.
struct chain_link {
    fs::path file;
    std::string shown_name;
};

// The files and folders under a folder (symbolic links not followed) with their inodes.
std::map<fs::path, ino_t> tree_of(const fs::path& folder) {
    std::map<fs::path, ino_t> tree;
    std::error_code error;
    for (fs::recursive_directory_iterator walk(folder, error);
         !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        struct stat status {};
        if (::lstat(walk->path().c_str(), &status) == 0)
            tree.emplace(walk->path().lexically_relative(folder), status.st_ino);
    }
    return tree;
}

// What an archive put into its folder: the files it wrote (new, or put in place of one that was
// there), and the folders it made or wrote into.
struct written_tree {
    std::vector<fs::path> files;     // under the folder, sorted
    std::set<fs::path> folders;      // under the folder, with every folder on the way
    std::set<fs::path> kept;         // what else is there and no folder (from before, links)
    std::set<fs::path> old_folders;  // folders that were there before and hold nothing new

    // Whether the archive put anything at this path: a file, a folder it made, or a folder
    // that holds what it wrote. A folder that was there before and holds nothing it wrote
    // is not its.
    bool holds(const fs::path& relative) const {
        return folders.contains(relative) ||
               std::binary_search(files.begin(), files.end(), relative);
    }
};

written_tree written_into(const fs::path& folder, const std::map<fs::path, ino_t>& before) {
    written_tree written;
    std::error_code error;
    for (fs::recursive_directory_iterator walk(folder, error);
         !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::path relative = walk->path().lexically_relative(folder);
        // The type as the folder's listing gives it; an inode only for a name there before.
        std::error_code unknown;
        const fs::file_type type = walk->symlink_status(unknown).type();
        const auto found = before.find(relative);
        if (type == fs::file_type::regular) {
            struct stat status {};
            if (found != before.end() && ::lstat(walk->path().c_str(), &status) == 0 &&
                status.st_ino == found->second)
                continue;
            written.files.push_back(relative);
        } else if (type == fs::file_type::directory && found == before.end()) {
            written.folders.insert(relative);
        } else {
            (type == fs::file_type::directory ? written.old_folders : written.kept)
                .insert(relative);
            continue;
        }
        for (fs::path up = relative.parent_path(); !up.empty(); up = up.parent_path())
            written.folders.insert(up);
    }
    std::sort(written.files.begin(), written.files.end());
    for (const fs::path& folder : written.folders) written.old_folders.erase(folder);
    return written;
}

// Unpacks one file into target and, with --recursive, what it holds.
void unpack_file(const run_options& options, run_state& state, read_buffer& buffer,
                 const fs::path& file, const std::string& shown_name, const fs::path& target,
                 bool target_there, const std::string& moved, int depth,
                 std::vector<chain_link>& chain, bool top_level, bool named) {
    archive_result about;
    about.source = file;
    about.shown_name = shown_name;
    about.depth = depth;
    about.format = format_of_file(file, buffer);
    if (!about.format.to_be_read()) {
        // Inside an archive, plain files are just members; a file named itself is to be
        // unpacked.
        if (top_level) {
            const bool none = about.format.format == nullptr;
            state.skip(about,
                       none ? "not an archive or disk image"
                            : "a later volume of a set, read with its first volume",
                       named && none);
        }
        return;
    }
    if (depth > options.depth) {
        state.skip(about, "not unpacked: deeper than " + std::to_string(options.depth), false);
        return;
    }
    // Compared with each archive along the chain (sizes first: bytes are read only where an
    // archive is as large as one that holds it).
    for (const chain_link& link : chain) {
        const bool same = options.same_archive ? options.same_archive(file, link.file)
                                               : same_content(file, link.file);
        if (same) {
            state.skip(
                about,
                "not unpacked: it holds itself (the same content as " + link.shown_name + ")",
                true);
            return;
        }
    }
    std::error_code error;
    const bool listing_only = options.reads_only() && !options.recursive;
    // What the folder held before (from an earlier run) is told apart from what this archive
    // writes: only what it writes is looked into again, and holds names.
    std::map<fs::path, ino_t> before;
    if (!listing_only) {
        fs::create_directories(target.parent_path(), error);
        if (options.recursive && target_there) before = tree_of(target);
    }
    archive_options how;
    how.read_only = listing_only;
    how.existing = options.existing;
    how.hash = options.hash;
    how.code_page = options.code_page;
    how.checksums = !options.report.empty();
    how.keep_every_member = options.listing || !options.report.empty();
    how.attributes = options.attributes;
    archive_result result = unpack_archive(file, about.format, target, how, state.budget);
    result.shown_name = shown_name;
    result.depth = depth;
    if (!options.reads_only()) result.target = target.lexically_relative(state.root).string();
    result.moved = moved;
    if (!moved.empty()) result.notes.insert(result.notes.begin(), moved);
    state.record(result);
    if (!options.recursive || !fs::is_directory(fs::symlink_status(target, error))) return;

    // What it holds: every file the archive wrote, each looked at once. A file's folder is
    // NAME.unpacked beside it, or the first numbered name (NAME.unpacked.2) the archive did not
    // write.
    const written_tree written = written_into(target, before);
    chain.push_back({file, shown_name});
    for (const fs::path& held : written.files) {
        const std::string held_name = shown_name + "/" + held.generic_string();
        const std::string own = held.filename().string() + ".unpacked";
        fs::path held_target = held.parent_path() / own;
        const auto taken = [&](const fs::path& candidate) {
            return written.holds(candidate) || written.kept.contains(candidate);
        };
        for (unsigned number = 2; taken(held_target); ++number)
            held_target = held.parent_path() / archive::output::numbered_name(own, number, true);
        std::string held_moved;
        if (held_target.filename() != own)
            held_moved = "unpacked into " + held_target.filename().string() + ": " + own +
                         " is taken by what " + shown_name + " holds";
        unpack_file(options, state, buffer, target / held, held_name, target / held_target,
                    written.old_folders.contains(held_target), held_moved, depth + 1, chain, false,
                    false);
    }
    chain.pop_back();
}

}  // namespace

bool same_content(const fs::path& a, const fs::path& b) {
    std::error_code first_error;
    std::error_code second_error;
    const auto size = fs::file_size(a, first_error);
    const auto other_size = fs::file_size(b, second_error);
    if (first_error || second_error || size != other_size) return false;
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    if (!first || !second) return false;
    std::vector<char> one(1 << 16);
    std::vector<char> other(1 << 16);
    while (first && second) {
        first.read(one.data(), static_cast<std::streamsize>(one.size()));
        second.read(other.data(), static_cast<std::streamsize>(other.size()));
        if (first.gcount() != second.gcount() ||
            !std::equal(one.begin(), one.begin() + first.gcount(), other.begin()))
            return false;
    }
    return first.eof() && second.eof();
}

int run_collection(const run_options& options, std::ostream& out) {
    // What the workers share; they only look at it once they are released.
    std::vector<work_item> items;
    std::optional<run_state> state;
    std::vector<std::size_t> order;
    fs::path root = options.destination;
    std::atomic<std::size_t> next{0};
    const auto work = [&](int worker) {
        read_buffer buffer;
        for (std::size_t at = next++; at < items.size(); at = next++) {
            const work_item& item = items[order[at]];
            state->began(worker, item.relative.string());
            std::vector<chain_link> chain;
            std::string moved;
            if (item.target != item.relative && !options.reads_only()) {
                // The first folder of the path that was taken.
                fs::path taken;
                for (auto own = item.relative.begin(), given = item.target.begin();
                     own != item.relative.end(); ++own, ++given) {
                    taken /= *own;
                    if (*own != *given) break;
                }
                moved =
                    "unpacked into " + item.target.string() + ": " + taken.string() + " is taken";
            }
            unpack_file(options, *state, buffer, item.file, shown_name_of(item.file),
                        root / item.target, item.target_there, moved, 1, chain, true, item.named);
            state->ended(worker);
            ++state->files_done;
        }
    };
    early_workers workers(options.jobs - 1, work);

    std::vector<skipped_entry> skipped;
    gather(options, items, skipped);
    state.emplace(options, out);
    if (!state->report_open()) {
        out << "dosunpack: cannot write the report " << options.report.string() << '\n';
        return 2;
    }
    std::uint64_t input_size = 0;
    for (const work_item& item : items) input_size += item.size;
    state->budget.limit =
        options.max_total != 0
            ? options.max_total
            : std::max(smallest_default_total, std::min(largest_default_total, 20 * input_size));
    state->files_total = items.size();
    for (const skipped_entry& entry : skipped) {
        archive_result about;
        about.shown_name = entry.shown_name;
        state->skip(about, entry.why, entry.failure);
    }

    // In a listing that looks inside, what the archives hold goes to a folder of its own that is
    // removed at the end; the destination is never written. Otherwise the destination and the
    // folders in it are made as the files are unpacked, and those left empty are removed.
    fs::path scratch;
    if (options.reads_only() && options.recursive) {
        std::string pattern = (fs::temp_directory_path() / "dosunpack.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            out << "dosunpack: cannot make a temporary folder\n";
            return 1;
        }
        scratch = root = pattern;
    }
    state->root = root;
    const bool listing_only = options.reads_only() && !options.recursive;
    // The destination and the folders above it that are not there yet: removed at the end
    // when nothing was written into them.
    std::vector<fs::path> made_above;
    if (!options.reads_only()) {
        for (fs::path up = fs::absolute(root).lexically_normal();
             up.has_relative_path() && look_at(up).error == ENOENT; up = up.parent_path()) {
            if (up.filename().empty()) continue;  // "out/": the same folder without the slash
            made_above.push_back(up);
        }
    }
    target_plan plan(root);
    for (work_item& item : items) {
        item.target = listing_only ? item.relative : plan.target_of(item.relative);
        item.target_there = !listing_only && plan.is_folder(item.target);
    }

    const int jobs = std::max(1, std::min<int>(options.jobs, static_cast<int>(items.size())));
    order = order_of_work(items, jobs);
    workers.release(jobs - 1);

    std::mutex ticker_mutex;
    std::condition_variable ticker_wake;
    bool finished = false;
    std::thread ticker;
    if (options.show_progress) {
        ticker = std::thread([&] {
            std::unique_lock lock(ticker_mutex);
            while (!ticker_wake.wait_for(lock, std::chrono::milliseconds(200),
                                         [&] { return finished; })) {
                state->show_progress();
            }
        });
    }
    work(0);
    workers.join();
    if (ticker.joinable()) {
        {
            std::lock_guard lock(ticker_mutex);
            finished = true;
        }
        ticker_wake.notify_all();
        ticker.join();
    }
    if (!scratch.empty()) {
        std::error_code error;
        fs::remove_all(scratch, error);
    } else if (!options.reads_only()) {
        // rmdir removes a folder only when it is empty, and never a file.
        for (const fs::path& folder : plan.made_folders()) ::rmdir(folder.c_str());
        for (const fs::path& folder : made_above) ::rmdir(folder.c_str());
    }
    return state->summary();
}

}  // namespace dosunpack
