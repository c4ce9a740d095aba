// Writing members safely: every folder is opened with O_NOFOLLOW relative to its parent's
// descriptor, so symlinks in the target are never followed, and a member stands under its own
// name only once it is whole and its reader said it is good:
// - A member is kept in a 256 KB buffer while it fits there; nothing touches the disk before
//   it is closed, so one found bad (a CRC, damage, a size it passes) leaves nothing anywhere.
// - Closed good while still whole in the buffer, under a name no file held before (the
//   folder's listing and the names this output wrote say so), it is created under that name
//   with O_EXCL, written in one write, given its time and closed, with every signal the
//   process could be stopped by blocked meanwhile; any failure (a short or failed write, a
//   failed close) removes it before the signals are let through. Only SIGKILL or the machine
//   stopping in that short window can leave it partly written, and another process looking at
//   the folder then may see it growing. The tool allows this way (it has one thread); the
//   default, and dosunpack's, is the next.
// - A member that outgrows the buffer, or replaces a file that was there, is written into a
//   file without a name (O_TMPFILE; where the file system has none, a fresh temporary name,
//   O_EXCL) that is linked in place when good, or replaces the old file in one rename.
// - Where files found in the target are kept (the tools), nothing is ever put in place over a
//   name: the link fails on a taken name and the rename is RENAME_NOREPLACE (or a link where
//   the file system cannot), and a name found taken sends the member to a free 8.3 alias.
#include "archive/output/host_member_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "archive/cp437.h"
#include "archive/dos_names.h"
#include "archive/output/member_names.h"

namespace archive::output {
namespace {

constexpr std::size_t buffer_size = 256 * 1024;
constexpr std::size_t folder_cache_limit = 512;
// The names the folders left keep stay in memory up to this many bytes between them.
constexpr std::size_t left_names_kept_in_memory = 64 * 1024;

// DOS names are case-insensitive: a folder that exists in another case is used, not doubled.
std::string existing_spelling(int parent_fd, const std::string& name) {
    const int listing_fd = openat(parent_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0) return name;
    DIR* listing = fdopendir(listing_fd);
    if (!listing) {
        close(listing_fd);
        return name;
    }
    std::string found = name;
    while (dirent* entry = readdir(listing)) {
        if (archive::same_name(entry->d_name, name)) {
            found = entry->d_name;
            break;
        }
    }
    closedir(listing);
    return found;
}

std::string joined(const std::vector<std::string>& components, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) path += '/';
        path += components[i];
    }
    return path;
}

}  // namespace

std::unique_ptr<host_member_output> host_member_output::open(const std::filesystem::path& target,
                                                             extraction_report& report,
                                                             bool keep_folders,
                                                             std::string& problem) {
    std::error_code error;
    std::filesystem::create_directories(target, error);
    if (error) {
        problem = "cannot make the target folder " + target.string() + ": " + error.message();
        return nullptr;
    }
    const int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        problem = "cannot open the target folder " + target.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    return open_in(fd, report, keep_folders);
}

std::unique_ptr<host_member_output> host_member_output::open_in(int target_fd,
                                                                extraction_report& report,
                                                                bool keep_folders) {
    return std::unique_ptr<host_member_output>(
        new host_member_output(target_fd, report, keep_folders));
}

host_member_output::host_member_output(int target_fd, extraction_report& report, bool keep_folders)
    : target_fd_(target_fd),
      report_(report),
      keep_folders_(keep_folders),
      process_id_(std::to_string(getpid())),
      // Files without a name are linked in place through /proc; without /proc they are not used.
      anonymous_files_(access("/proc/self/fd", X_OK) == 0) {
    report_.set_name_encoding(encoding_);
    buffer_.reserve(buffer_size);
}

host_member_output::~host_member_output() {
    if (member_open_) close_member(false);
    forget_folders();
    if (left_names_fd_ >= 0) close(left_names_fd_);
    close(target_fd_);
}

void host_member_output::forget_folders() {
    for (auto& [path, fd] : folders_) {
        // The folder of the member being written stays open until the member is closed.
        if (member_open_ && fd == member_folder_)
            member_folder_owned_ = true;
        else
            close(fd);
    }
    folders_.clear();
    last_folder_fd_ = -1;
}

int host_member_output::folder_descriptor(const std::vector<std::string>& components,
                                          std::size_t count, std::string& problem) {
    if (count == 0) return target_fd_;
    const std::string path = joined(components, count);
    if (auto found = folders_.find(path); found != folders_.end()) return found->second;
    const int parent = folder_descriptor(components, count - 1, problem);
    if (parent < 0) return -1;
    std::string name = components[count - 1];
    int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        name = existing_spelling(parent, name);
        if (mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) {
            problem = "cannot make folder " + path + ": " + std::strerror(errno);
            return -1;
        }
        fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        problem = (errno == ELOOP || errno == ENOTDIR)
                      ? "path passes through a symbolic link or a file: refused"
                      : "cannot open folder " + path + ": " + std::strerror(errno);
        return -1;
    }
    if (folders_.size() >= folder_cache_limit) {
        // Keep the parent chain valid: the caller holds no descriptors across this call.
        forget_folders();
    }
    folders_.emplace(path, fd);
    return fd;
}

namespace {

constexpr const char* refused_characters_why = "characters DOS refuses written as _";
constexpr const char* same_name_why = "a member of the same DOS name was extracted before";
constexpr const char* found_before_why = "a file of that name was in the target before";
constexpr const char* found_kept_why = "a file of that name is in the target";
constexpr const char* no_alias_left_why = "no free 8.3 name is left in its folder: not extracted";
constexpr int name_attempts = 100;

// Each character DOS refuses in a name (the DOS machine's own list, a trailing dot or blank
// too) written as "_", so that DOS can reach what is written; true when any was.
bool replace_refused_characters(member_path& path) {
    bool replaced = false;
    for (auto& component : path.components) {
        std::string allowed = archive::with_refused_characters_replaced(component);
        if (allowed != component) {
            component = std::move(allowed);
            replaced = true;
        }
    }
    return replaced;
}

}  // namespace

void host_member_output::make_directory(std::string_view archive_name) {
    if (!keep_folders_) return;
    const std::string name = encoding_ == name_encoding::cp437 ? utf8_from_cp437(archive_name)
                                                               : std::string(archive_name);
    member_path path = safe_member_path(name);
    if (!path.refusal.empty()) {
        report_.member_failed(archive_name, path.refusal);
        return;
    }
    if (replace_refused_characters(path))
        report_.note("Folder " + std::string(archive_name) + " written as " +
                     joined(path.components, path.components.size()) + ": " +
                     refused_characters_why);
    std::string problem;
    if (folder_descriptor(path.components, path.components.size(), problem) < 0)
        report_.member_failed(archive_name, problem);
}

bool host_member_output::open_member(std::string_view archive_name, std::uint64_t declared_size) {
    if (member_open_) close_member(false);
    const std::string name = encoding_ == name_encoding::cp437 ? utf8_from_cp437(archive_name)
                                                               : std::string(archive_name);
    member_path path = safe_member_path(name);
    if (!path.refusal.empty()) {
        report_.member_failed(archive_name, path.refusal);
        return false;
    }
    if (!keep_folders_) path.components.erase(path.components.begin(), path.components.end() - 1);
    renamed_why_ = replace_refused_characters(path) ? refused_characters_why : "";
    if (declared_size != unknown_size && declared_size > bound_) {
        report_.member_failed(archive_name, "larger than the output limit: not extracted");
        return false;
    }
    // Members of one folder mostly come one after another: its descriptor and listing are
    // those of the member before.
    const std::size_t depth = path.components.size() - 1;
    if (last_folder_fd_ < 0 || last_folder_.size() != depth ||
        !std::equal(last_folder_.begin(), last_folder_.end(), path.components.begin())) {
        std::string problem;
        const int folder = folder_descriptor(path.components, depth, problem);
        if (folder < 0) {
            report_.member_failed(archive_name, problem);
            return false;
        }
        last_folder_.assign(path.components.begin(), path.components.begin() + depth);
        folder_listing& listing =
            listing_of(archive::upper_case(joined(path.components, depth)), folder);
        // Members of one folder mostly come together, so the folder left keeps only what a
        // member coming back would need: memory stays flat however many members there are.
        if (last_listing_ && last_listing_ != &listing && !last_listing_->came_back)
            leave(*last_listing_);
        last_listing_ = &listing;
        last_folder_fd_ = folder;
    }
    member_open_ = true;
    member_name_ = archive_name;
    member_folder_ = last_folder_fd_;
    member_folder_owned_ = false;
    member_fd_ = -1;
    temporary_name_.clear();
    member_own_name_ = path.components.back();
    member_folder_path_ = joined(path.components, depth);
    final_name_ = member_own_name_;
    member_upper_ = archive::upper_case(final_name_);
    replaces_existing_ = false;
    written_path_.clear();
    if (const auto existing = last_listing_->names.find(member_upper_);
        existing != last_listing_->names.end()) {
        if (existing->second.written) {
            // An earlier member of this archive holds the name (in this case or another): this
            // one goes under a free 8.3 alias, as the DOS machine names host files.
            if (!take_alias(same_name_why)) {
                member_open_ = false;
                report_.member_failed(archive_name, no_alias_left_why);
                return false;
            }
        } else if (found_rule_ != found_names::replace) {
            // A file found here that is kept.
            if (!keep_found_name()) {
                member_open_ = false;
                return false;
            }
        } else {
            // A file that exists in another case is replaced, as DOS would replace it.
            final_name_ = existing->second.host_name;
            replaces_existing_ = true;
        }
    }
    if (!renamed_why_.empty() && written_path_.empty()) {
        written_path_ =
            member_folder_path_.empty() ? final_name_ : member_folder_path_ + "/" + final_name_;
    }
    declared_size_ = declared_size;
    has_member_time_ = false;
    written_ = 0;
    buffer_.clear();
    return true;
}

namespace {

// The names a folder left keeps, sorted: each as the number of bytes it shares with the name
// before it, the number of bytes after those, and those bytes (a host name is at most 255
// bytes long).
std::string left_folder_names(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    std::string packed;
    const std::string* before = nullptr;
    for (const std::string& name : names) {
        std::size_t shared = 0;
        if (before) {
            const std::size_t most = std::min({before->size(), name.size(), std::size_t{255}});
            while (shared < most && (*before)[shared] == name[shared]) ++shared;
        }
        const std::size_t rest = std::min(name.size() - shared, std::size_t{255});
        packed += static_cast<char>(shared);
        packed += static_cast<char>(rest);
        packed.append(name, shared, rest);
        before = &name;
    }
    return packed;
}

template <typename visitor>
void for_each_left_folder_name(const std::string& packed, visitor&& visit) {
    std::string name;
    for (std::size_t at = 0; at + 2 <= packed.size();) {
        const auto shared = static_cast<std::uint8_t>(packed[at]);
        const auto rest = static_cast<std::uint8_t>(packed[at + 1]);
        name.resize(shared);
        name.append(packed, at + 2, rest);
        visit(name);
        at += 2 + rest;
    }
}

}  // namespace

void host_member_output::leave(folder_listing& listing) {
    if (listing.left) return;
    std::vector<std::string> written;
    for (const auto& [upper, name] : listing.names)
        if (name.written) written.push_back(name.host_name);
    listing.left_written = left_folder_names(std::move(written));
    left_names_in_memory_ += listing.left_written.size();
    if (left_names_in_memory_ > left_names_kept_in_memory && !left_names_file_failed_) {
        // Every folder left moves its names into the file from here on.
        for (auto& [key, other] : listings_) {
            if (other.left && !other.left_in_file && !move_left_names(other)) break;
        }
        if (!move_left_names(listing)) left_names_file_failed_ = true;
    }
    decltype(listing.names)().swap(listing.names);
    decltype(listing.twins)().swap(listing.twins);
    decltype(listing.shown)().swap(listing.shown);
    listing.shown_current = false;
    listing.left = true;
}

bool host_member_output::move_left_names(folder_listing& listing) {
    if (left_names_file_failed_) return false;
    if (left_names_fd_ < 0) {
        const char* folder = std::getenv("TMPDIR");
        left_names_fd_ =
            ::open(folder && *folder ? folder : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (left_names_fd_ < 0) {
            left_names_file_failed_ = true;
            return false;
        }
    }
    const std::string& names = listing.left_written;
    for (std::size_t done = 0; done < names.size();) {
        const ssize_t count = ::pwrite(left_names_fd_, names.data() + done, names.size() - done,
                                       static_cast<off_t>(left_names_in_file_ + done));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            left_names_file_failed_ = true;  // the names stay in memory
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    listing.left_in_file = true;
    listing.left_at = left_names_in_file_;
    listing.left_size = names.size();
    left_names_in_file_ += names.size();
    left_names_in_memory_ -= names.size();
    std::string().swap(listing.left_written);
    return true;
}

std::string host_member_output::left_names_of(folder_listing& listing) {
    if (!listing.left_in_file) return std::move(listing.left_written);
    std::string names(listing.left_size, '\0');
    for (std::size_t done = 0; done < names.size();) {
        const ssize_t count = ::pread(left_names_fd_, names.data() + done, names.size() - done,
                                      static_cast<off_t>(listing.left_at + done));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            // Cannot be read back: the folder's names as the folder shows them, those written
            // there by this output taken for names found.
            names.resize(done);
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    listing.left_in_file = false;
    return names;
}

host_member_output::folder_listing& host_member_output::listing_of(const std::string& key,
                                                                   int folder_fd) {
    const auto found = listings_.find(key);
    if (found != listings_.end() && !found->second.left) return found->second;
    folder_listing& listing = found != listings_.end() ? found->second : listings_[key];
    const int listing_fd = openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = listing_fd >= 0 ? fdopendir(listing_fd) : nullptr;
    if (folder) {
        while (dirent* entry = readdir(folder)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (!listing.names.emplace(archive::upper_case(name), listed_name{entry->d_name, false})
                     .second)
                listing.twins.emplace_back(name);
        }
        closedir(folder);
    } else if (listing_fd >= 0) {
        close(listing_fd);
    }
    if (listing.left) {
        // Come back to: what this output wrote there is its own again, and the whole listing
        // is kept from now on.
        if (!listing.left_in_file) left_names_in_memory_ -= listing.left_written.size();
        for_each_left_folder_name(left_names_of(listing), [&](const std::string& name) {
            listing.names[archive::upper_case(name)] = listed_name{name, true};
        });
        std::string().swap(listing.left_written);
        listing.left = false;
        listing.came_back = true;
    }
    return listing;
}

bool host_member_output::take_alias(const char* why) {
    folder_listing& listing = *last_listing_;
    if (!listing.shown_current) {
        std::vector<std::string> names;
        names.reserve(listing.names.size());
        for (const auto& [upper, name] : listing.names) names.push_back(name.host_name);
        names.insert(names.end(), listing.twins.begin(), listing.twins.end());
        listing.shown.clear();
        for (std::string& shown : archive::dos_names_of_folder(names)) {
            if (!shown.empty()) listing.shown.insert(std::move(shown));
        }
        listing.shown_current = true;
    }
    std::string alias = archive::free_alias(member_own_name_, [&](const std::string& candidate) {
        return listing.shown.contains(candidate) || listing.names.contains(candidate);
    });
    if (alias.empty()) return false;
    final_name_ = alias;
    member_upper_ = std::move(alias);
    replaces_existing_ = false;
    renamed_why_ = renamed_why_.empty()                          ? std::string(why)
                   : renamed_why_.find(why) != std::string::npos ? renamed_why_
                                                                 : renamed_why_ + "; " + why;
    written_path_ =
        member_folder_path_.empty() ? final_name_ : member_folder_path_ + "/" + final_name_;
    return true;
}

// A short name shows as itself (moving on the entry that showed it as its alias, if one did:
// the DOS names are then made again when next needed). A long one takes the first of its
// aliases not shown yet: exactly the set of DOS names the folder shows now, unless it moved a
// name that clashes with it from its six-letter form to its hashed one, whose alias then is
// another of that form, as unlikely to be asked for as any hashed alias of another name.
void host_member_output::show_new_entry(folder_listing& listing, const std::string& host_name,
                                        const std::string& upper) {
    if (!listing.shown_current) return;
    if (archive::is_short_name(host_name)) {
        if (!listing.shown.insert(upper).second) listing.shown_current = false;
        return;
    }
    std::string alias = archive::free_alias(host_name, [&](const std::string& candidate) {
        return listing.shown.contains(candidate) || listing.names.contains(candidate);
    });
    if (alias.empty())
        listing.shown_current = false;
    else
        listing.shown.insert(std::move(alias));
}

bool host_member_output::keep_found_name() {
    if (found_rule_ == found_names::skip) {
        report_.member_skipped(member_name_, found_kept_why);
        return false;
    }
    if (found_rule_ == found_names::number) {
        for (unsigned number = 2;; ++number) {
            std::string name = numbered_name(member_own_name_, number, false);
            std::string upper = archive::upper_case(name);
            if (last_listing_->names.contains(upper)) continue;
            final_name_ = std::move(name);
            member_upper_ = std::move(upper);
            break;
        }
        replaces_existing_ = false;
        if (renamed_why_.find(found_before_why) == std::string::npos)
            renamed_why_ =
                renamed_why_.empty() ? found_before_why : renamed_why_ + "; " + found_before_why;
        written_path_ =
            member_folder_path_.empty() ? final_name_ : member_folder_path_ + "/" + final_name_;
        return true;
    }
    if (take_alias(found_before_why)) return true;
    report_.member_failed(member_name_, no_alias_left_why);
    return false;
}

bool host_member_output::name_found_meanwhile() {
    folder_listing& listing = *last_listing_;
    if (listing.names.emplace(member_upper_, listed_name{final_name_, false}).second)
        show_new_entry(listing, final_name_, member_upper_);
    return keep_found_name();
}

bool host_member_output::flush() {
    if (!write_all(buffer_)) return false;
    buffer_.clear();
    return true;
}

namespace {

// Writes all of bytes to fd, through interrupted and short writes: 0, or the error that
// stopped it (EIO when the file takes no more).
int write_fully(int fd, std::span<const std::uint8_t> bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n == 0)
            return EIO;
        else if (errno != EINTR)
            return errno;
    }
    return 0;
}

}  // namespace

bool host_member_output::write_all(std::span<const std::uint8_t> bytes) {
    const int problem = write_fully(member_fd_, bytes);
    if (problem == 0) return true;
    abandon(std::string("cannot be written: ") + std::strerror(problem));
    return false;
}

void host_member_output::apply_member_time(int fd) const {
    if (!has_member_time_ || member_time_ < 0) return;
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(member_time_), 0}};
    futimens(fd, times);
}

bool host_member_output::write_member(std::span<const std::uint8_t> bytes) {
    if (!member_open_) return false;
    const std::uint64_t after = written_ + bytes.size();
    if (declared_size_ != unknown_size && after > declared_size_) {
        abandon("larger than its header declares: stopped");
        return false;
    }
    if (after > bound_) {
        abandon("larger than the output limit: stopped");
        return false;
    }
    written_ = after;
    report_.member_progress(member_name_, written_, declared_size_);
    if (buffer_.size() + bytes.size() <= buffer_size) {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return true;
    }
    // The member outgrows the buffer: from here on it is written into a file without a name.
    if (member_fd_ < 0 && !create_unnamed_file()) return false;
    if (!flush()) return false;
    // A large piece goes to the file from where it lies, without a copy into the buffer.
    if (bytes.size() >= buffer_size) return write_all(bytes);
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return true;
}

bool host_member_output::create_unnamed_file() {
    // A file without a name until it is linked in place when good (O_TMPFILE); where the
    // file system has none, a fresh temporary name renamed when good.
    int fd = -1;
    std::string temporary;
    if (anonymous_files_) {
        fd = openat(member_folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
            anonymous_files_ = false;
    }
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporary_name();
        fd = openat(member_folder_, temporary.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        abandon(std::string("cannot create: ") + std::strerror(errno));
        return false;
    }
    member_fd_ = fd;
    temporary_name_ = temporary;
    return true;
}

namespace {

// Every signal that can be blocked and is not raised by a fault of the thread itself: none of
// them is taken while a member stands half-written under its own name.
class signals_held {
  public:
    signals_held() {
        sigset_t all;
        sigfillset(&all);
        for (const int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS})
            sigdelset(&all, fault);
        pthread_sigmask(SIG_BLOCK, &all, &before_);
    }
    ~signals_held() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;

  private:
    sigset_t before_;
};

}  // namespace

host_member_output::in_place host_member_output::write_in_place() {
    const signals_held held;
    const int fd = openat(member_folder_, final_name_.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST) return in_place::name_taken;
        report_.member_failed(member_name_, std::string("cannot create: ") + std::strerror(errno));
        return in_place::failed;
    }
    int problem = write_fully(fd, buffer_);
    if (problem == 0) apply_member_time(fd);
    if (close(fd) != 0 && problem == 0) problem = errno;
    if (problem == 0) return in_place::written;
    unlinkat(member_folder_, final_name_.c_str(), 0);
    report_.member_failed(member_name_,
                          std::string("cannot be written: ") + std::strerror(problem));
    return in_place::failed;
}

void host_member_output::abandon(const std::string& problem) {
    report_.member_failed(member_name_, problem);
    close_member(false);
}

std::string host_member_output::temporary_name() {
    return ".~" + process_id_ + "-" + std::to_string(++temporary_counter_) + ".tmp";
}

bool host_member_output::link_in_place(const std::string& self, const std::string& name) {
    // Linking the descriptor itself (AT_EMPTY_PATH) spares the kernel the walk through /proc;
    // it needs a privilege the process may lack, and then the /proc name is linked.
    if (empty_path_links_) {
        if (linkat(member_fd_, "", member_folder_, name.c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno != ENOENT && errno != EPERM && errno != EINVAL) return false;
        empty_path_links_ = false;
    }
    return linkat(AT_FDCWD, self.c_str(), member_folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool host_member_output::put_in_place() {
    auto fail = [&](int problem) {
        report_.member_failed(member_name_,
                              std::string("cannot be put in place: ") + std::strerror(problem));
        return false;
    };
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        int problem = 0;
        if (temporary_name_.empty()) {
            const std::string self = "/proc/self/fd/" + std::to_string(member_fd_);
            if (link_in_place(self, final_name_)) return true;
            if (errno != EEXIST) return fail(errno);
            if (found_rule_ == found_names::replace) {
                // The name is taken: the file gets a temporary name and replaces it in one
                // rename.
                for (int named = 0; temporary_name_.empty(); ++named) {
                    temporary_name_ = temporary_name();
                    if (link_in_place(self, temporary_name_)) break;
                    temporary_name_.clear();
                    if (errno != EEXIST || named == name_attempts - 1) return fail(errno);
                }
                problem = rename_in_place();
            } else {
                problem = EEXIST;
            }
        } else {
            problem = rename_in_place();
        }
        if (problem == 0) return true;
        if (problem != EEXIST || found_rule_ == found_names::replace) return fail(problem);
        if (!name_found_meanwhile()) return false;
    }
    return fail(EEXIST);
}

int host_member_output::rename_in_place() {
    const char* from = temporary_name_.c_str();
    const char* to = final_name_.c_str();
    if (found_rule_ == found_names::replace) {
        if (renameat(member_folder_, from, member_folder_, to) != 0) return errno;
    } else if (renameat2(member_folder_, from, member_folder_, to, RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return errno;
        // A file system that cannot rename without replacing: a link, which never does.
        if (linkat(member_folder_, from, member_folder_, to, 0) != 0) return errno;
        unlinkat(member_folder_, from, 0);
    }
    temporary_name_.clear();
    return 0;
}

bool host_member_output::size_as_declared() {
    if (declared_size_ == unknown_size || written_ == declared_size_) return true;
    report_.member_failed(member_name_, "shorter than its header declares");
    return false;
}

void host_member_output::close_member(bool good) {
    if (!member_open_) return;
    if (good && member_fd_ < 0) {
        // The whole member is in the buffer: nothing of it is on the disk yet.
        good = size_as_declared();
        if (good && in_place_ && !replaces_existing_) {
            for (int attempt = 0; attempt < name_attempts; ++attempt) {
                const in_place result = write_in_place();
                if (result != in_place::name_taken) {
                    finish_member(result == in_place::written);
                    return;
                }
                // Another process took the name meanwhile: replaced in one rename below, as a
                // file that was there before would be, unless files found are kept.
                if (found_rule_ == found_names::replace) break;
                if (!name_found_meanwhile()) {
                    finish_member(false);
                    return;
                }
            }
        }
        if (good && !create_unnamed_file()) return;  // abandoned and reported
    }
    if (good && !flush()) return;  // flush abandoned the member and reported why
    if (good) good = size_as_declared();
    if (good) apply_member_time(member_fd_);
    if (good) good = put_in_place();
    if (member_fd_ >= 0 && close(member_fd_) != 0 && good) {
        report_.member_failed(member_name_,
                              std::string("cannot be written: ") + std::strerror(errno));
        unlinkat(member_folder_, final_name_.c_str(), 0);
        good = false;
    }
    finish_member(good);
}

void host_member_output::finish_member(bool good) {
    if (good) {
        folder_listing& listing = *last_listing_;
        listing.names[member_upper_] = listed_name{final_name_, true};
        if (!replaces_existing_) show_new_entry(listing, final_name_, member_upper_);
    }
    if (!good && !temporary_name_.empty()) unlinkat(member_folder_, temporary_name_.c_str(), 0);
    temporary_name_.clear();
    if (member_folder_owned_) close(member_folder_);
    member_folder_owned_ = false;
    member_open_ = false;
    member_fd_ = -1;
    member_folder_ = -1;
    buffer_.clear();
    if (good && renamed_why_.empty()) report_.member_extracted(member_name_);
    if (good && !renamed_why_.empty())
        report_.member_extracted_as(member_name_, written_path_, renamed_why_);
}

}  // namespace archive::output
