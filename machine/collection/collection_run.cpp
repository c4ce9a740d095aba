// The run: the files gathered first (symbolic links are never followed, and the destination is
// left out when it lies inside a folder named), then unpacked by a pool of workers, each taking
// the next file and unpacking it and, with --recursive, what it holds, depth first.
#include "machine/collection/collection_run.h"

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
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "machine/collection/archive_run.h"
#include "machine/collection/format_detection.h"
#include "machine/collection/json_line.h"

namespace fs = std::filesystem;

namespace collection {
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
    fs::path relative;   // under the destination
    std::uint64_t size;  // when gathered; 0 when it could not be told
};

struct skipped_entry {
    std::string shown_name;
    std::string why;
};

// What one lstat tells of a file found in a folder: its type (a link is not followed) and, for a
// regular file, its size; type none when it cannot be looked at.
struct found_entry {
    fs::file_type type = fs::file_type::none;
    std::uint64_t size = 0;
};

found_entry look_at(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return {};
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
            items.push_back({path, path.filename(), named.size});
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
                    skipped.push_back({relative.string(), "a symbolic link, not followed"});
                } else if (facts.type == fs::file_type::regular) {
                    found.push_back({entry.path(), relative, facts.size});
                }
            }
            std::sort(found.begin(), found.end(), [](const work_item& a, const work_item& b) {
                return a.relative < b.relative;
            });
            items.insert(items.end(), found.begin(), found.end());
        } else {
            skipped.push_back({path.string(), named.type == fs::file_type::none
                                                  ? "cannot be read"
                                                  : "not a file or folder"});
        }
    }
}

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

// What the workers share: the results so far, the report file and the screen.
class run_state {
  public:
    run_state(const run_options& options, std::ostream& out) : options_(options), out_(out) {
        if (!options.report.empty()) report_.open(options.report, std::ios::trunc);
    }
    bool report_open() const { return options_.report.empty() || report_.is_open(); }

    size_budget budget;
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
        members_ += result.members.size();
        clear_progress();
        if (report_.is_open()) report_ << json_line(result, clean ? "unpacked" : "failed") << '\n';
        const std::string shown(result.shown_name);
        if (options_.listing) {
            for (const member_result& member : result.members) {
                out_ << shown << ": " << member.name;
                if (!member.written) out_ << " (failed: " << member.message << ")";
                out_ << '\n';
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
        if (report_.is_open()) report_ << json_line(shown, failure ? "failed" : "skipped") << '\n';
        out_ << (failure ? "failed: " : "skipped: ") << result.shown_name << " (" << why << ")\n";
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
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) width = size.ws_col;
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
        out_ << "dosunpack: " << unpacked_ << " unpacked, " << failed_ << " failed, " << skipped_
             << " skipped; " << with_thousands(members_) << " members, "
             << with_thousands(budget.used.load()) << " bytes" << (options_.listing ? " read" : "")
             << '\n';
        out_.flush();
        return failed_ == 0 ? 0 : 1;
    }

  private:
    const run_options& options_;
    std::ostream& out_;
    std::ofstream report_;
    std::mutex mutex_;
    std::map<int, std::string> current_;
    bool progress_shown_ = false;
    std::size_t unpacked_ = 0;
    std::size_t failed_ = 0;
    std::size_t skipped_ = 0;
    std::size_t members_ = 0;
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

// Unpacks one file into target and, with --recursive, what it holds.
void unpack_file(const run_options& options, run_state& state, read_buffer& buffer,
                 const fs::path& file, const std::string& shown_name, const fs::path& target,
                 int depth, std::vector<chain_link>& chain, bool top_level) {
    archive_result about;
    about.source = file;
    about.shown_name = shown_name;
    about.depth = depth;
    about.format = format_of_file(file, buffer);
    if (about.format == detected_format::none || about.format == detected_format::volume) {
        // Inside an archive, plain files are just members.
        if (top_level) {
            state.skip(about,
                       about.format == detected_format::none
                           ? "not an archive or disk image"
                           : "a later volume of a set, read with its first volume",
                       false);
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
    const bool listing_only = options.listing && !options.recursive;
    if (!listing_only) fs::create_directories(target.parent_path(), error);
    archive_result result = unpack_archive(file, about.format, target, listing_only, state.budget);
    result.shown_name = shown_name;
    result.depth = depth;
    state.record(result);
    if (!options.recursive || !fs::is_directory(target, error)) return;

    // What it holds: every file the archive gave, each looked at once.
    std::vector<fs::path> inner;
    for (fs::recursive_directory_iterator walk(target, error);
         !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (walk->is_regular_file(error) && !walk->is_symlink(error)) inner.push_back(walk->path());
    }
    std::sort(inner.begin(), inner.end());
    chain.push_back({file, shown_name});
    for (const fs::path& held : inner) {
        const std::string held_name = shown_name + "/" + held.lexically_relative(target).string();
        fs::path held_target = held;
        held_target += ".unpacked";
        unpack_file(options, state, buffer, held, held_name, held_target, depth + 1, chain, false);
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
            unpack_file(options, *state, buffer, item.file, item.relative.string(),
                        root / item.relative, 1, chain, true);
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
        state->skip(about, entry.why, false);
    }

    // In a listing that looks inside, what the archives hold goes to a folder of its own that is
    // removed at the end; the destination is never written.
    fs::path scratch;
    if (options.listing && options.recursive) {
        std::string pattern = (fs::temp_directory_path() / "dosunpack.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            out << "dosunpack: cannot make a temporary folder\n";
            return 1;
        }
        scratch = root = pattern;
    } else if (!options.listing) {
        std::error_code error;
        fs::create_directories(root, error);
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
    }
    return state->summary();
}

}  // namespace collection
