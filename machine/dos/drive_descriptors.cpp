// The walk from a drive's root by descriptors, the links it follows itself, and the *at calls
// on the entry it ends at.
#include "machine/dos/drive_descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <system_error>
#include <vector>

namespace dos {

namespace fs = std::filesystem;

host_descriptor& host_descriptor::operator=(host_descriptor&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = other.release();
    }
    return *this;
}

host_descriptor::~host_descriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

int host_descriptor::release() {
    int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
}

namespace {

// As many as the host follows in one path.
constexpr int link_limit = 40;

std::vector<std::string> names_of(const fs::path& path) {
    std::vector<std::string> names;
    for (const auto& part : path.relative_path()) {
        if (!part.empty()) names.push_back(part.string());
    }
    return names;
}

// The names below the root an absolute link target stands for: the rest after the root as the
// machine names it or as the host resolves it; nullopt when the target lies elsewhere.
std::optional<std::vector<std::string>> names_below_root(const fs::path& target,
                                                         const fs::path& root) {
    std::error_code error;
    const fs::path roots[] = {root.lexically_normal(), fs::canonical(root, error)};
    std::vector<std::string> names = names_of(target);
    for (const auto& candidate : roots) {
        std::vector<std::string> prefix = names_of(candidate);
        if (candidate.empty() || prefix.size() > names.size()) continue;
        if (std::equal(prefix.begin(), prefix.end(), names.begin())) {
            return std::vector<std::string>(names.begin() + static_cast<long>(prefix.size()),
                                            names.end());
        }
    }
    return std::nullopt;
}

// The target of the link name in folder; false with errno (EINVAL: not a link).
bool read_link(int folder, const std::string& name, std::string& target) {
    std::vector<char> buffer(256);
    while (true) {
        ssize_t length = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
        if (length < 0) return false;
        if (static_cast<std::size_t>(length) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool is_link(int folder, const std::string& name) {
    struct stat status {};
    return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISLNK(status.st_mode);
}

// The walk itself: each folder opened from the one before it without following a link; a link
// is read and its target walked in its place ("..", relative to the folders walked so far,
// never above the root; an absolute target only when it lies inside the root).
std::optional<entry_in_folder> walk_from_root(const drive_location& where, bool follow_last) {
    std::vector<host_descriptor> folders;
    folders.emplace_back(::open(where.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folders.back().valid()) return std::nullopt;
    std::vector<std::string> below = names_of(where.below);
    std::deque<std::string> pending(below.begin(), below.end());
    int links = 0;
    while (!pending.empty()) {
        std::string name = std::move(pending.front());
        pending.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            if (folders.size() == 1) {
                errno = EXDEV;
                return std::nullopt;
            }
            folders.pop_back();
            continue;
        }
        const int folder = folders.back().get();
        if (pending.empty()) {
            if (!follow_last || !is_link(folder, name)) {
                return entry_in_folder{std::move(folders.back()), name};
            }
        } else {
            int next =
                ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next >= 0) {
                folders.emplace_back(next);
                continue;
            }
            if (errno != ENOTDIR && errno != ELOOP) return std::nullopt;
        }
        std::string target;
        if (!read_link(folder, name, target)) {
            if (errno != EINVAL) return std::nullopt;
            // No link (any more): a folder swapped back is walked again, anything else is no
            // folder on the way.
            struct stat status {};
            bool folder_again =
                ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(status.st_mode);
            if (!folder_again && !pending.empty()) {
                errno = ENOTDIR;
                return std::nullopt;
            }
            if (!folder_again) return entry_in_folder{std::move(folders.back()), name};
            target = name;
        }
        if (++links > link_limit) {
            errno = ELOOP;
            return std::nullopt;
        }
        if (target.empty()) {
            errno = ENOENT;
            return std::nullopt;
        }
        std::vector<std::string> names;
        if (target.front() == '/') {
            auto inside = names_below_root(target, where.root);
            if (!inside) {
                errno = EXDEV;
                return std::nullopt;
            }
            folders.resize(1);
            names = std::move(*inside);
        } else {
            names = names_of(target);
        }
        pending.insert(pending.begin(), names.begin(), names.end());
    }
    // The path ends at a folder ("." or ".." last, or the root): the entry is that folder.
    return entry_in_folder{std::move(folders.back()), std::string()};
}

// The kernel's own confined walk to the folder of the last name, when it has one: any link it
// will not take (an absolute one, one leading out) or any other trouble leaves it to the walk.
std::optional<entry_in_folder> folder_by_kernel(const drive_location& where, bool follow_last) {
#ifdef SYS_openat2
    std::vector<std::string> names = names_of(where.below);
    if (names.empty()) return std::nullopt;
    fs::path folder_names;
    for (std::size_t index = 0; index + 1 < names.size(); ++index) {
        if (names[index] == "." || names[index] == "..") return std::nullopt;
        folder_names /= names[index];
    }
    if (names.back() == "." || names.back() == "..") return std::nullopt;
    host_descriptor root(::open(where.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) return std::nullopt;
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const std::string relative = folder_names.empty() ? "." : folder_names.string();
    long descriptor = ::syscall(SYS_openat2, root.get(), relative.c_str(), &how, sizeof how);
    if (descriptor < 0) return std::nullopt;
    entry_in_folder entry{host_descriptor(static_cast<int>(descriptor)), names.back()};
    if (follow_last && is_link(entry.folder.get(), entry.name)) return std::nullopt;
    return entry;
#else
    (void)where;
    (void)follow_last;
    return std::nullopt;
#endif
}

// The entry, which must be one of a folder (not a drive's root), or nullopt with errno.
std::optional<entry_in_folder> named_entry(const drive_location& where) {
    auto entry = open_entry_folder(where, false);
    if (entry && entry->name.empty()) {
        errno = EBUSY;
        return std::nullopt;
    }
    return entry;
}

// Removes name from folder: a file or a link at once, a folder after everything in it.
int remove_entry(int folder, const std::string& name) {
    if (::unlinkat(folder, name.c_str(), 0) == 0) return 0;
    if (errno != EISDIR) return -1;
    int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0) return -1;
    DIR* listing = ::fdopendir(inner);
    if (!listing) {
        int reason = errno;
        ::close(inner);
        errno = reason;
        return -1;
    }
    int first_error = 0;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(listing)) {
        std::string child = entry->d_name;
        if (child != "." && child != "..") names.push_back(std::move(child));
    }
    for (const auto& child : names) {
        if (remove_entry(::dirfd(listing), child) != 0 && first_error == 0) first_error = errno;
    }
    ::closedir(listing);
    if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && first_error == 0) {
        first_error = errno;
    }
    errno = first_error;
    return first_error == 0 ? 0 : -1;
}

}  // namespace

std::optional<entry_in_folder> open_entry_folder(const drive_location& where, bool follow_last) {
    if (auto entry = folder_by_kernel(where, follow_last)) return entry;
    return walk_from_root(where, follow_last);
}

int open_beneath(const drive_location& where, int flags, mode_t mode) {
    for (int attempt = 0; attempt < link_limit; ++attempt) {
        auto entry = open_entry_folder(where, true);
        if (!entry) return -1;
        const char* name = entry->name.empty() ? "." : entry->name.c_str();
        int descriptor = ::openat(entry->folder.get(), name, flags | O_NOFOLLOW | O_CLOEXEC, mode);
        if (descriptor >= 0 || errno != ELOOP) return descriptor;
        // A link swapped in after the walk: walked again, and followed only while it stays in.
    }
    errno = ELOOP;
    return -1;
}

std::vector<listed_entry> list_folder_beneath(const drive_location& where) {
    std::vector<listed_entry> entries;
    int folder = open_beneath(where, O_RDONLY | O_DIRECTORY);
    if (folder < 0) return entries;
    DIR* listing = ::fdopendir(folder);
    if (!listing) {
        ::close(folder);
        return entries;
    }
    while (dirent* entry = ::readdir(listing)) {
        listed_entry listed{entry->d_name};
        if (listed.name == "." || listed.name == "..") continue;
        listed.has_status = ::fstatat(::dirfd(listing), entry->d_name, &listed.status, 0) == 0;
        entries.push_back(std::move(listed));
    }
    ::closedir(listing);
    return entries;
}

int make_directory_beneath(const drive_location& where, mode_t mode) {
    auto entry = named_entry(where);
    if (!entry) return -1;
    return ::mkdirat(entry->folder.get(), entry->name.c_str(), mode);
}

int remove_directory_beneath(const drive_location& where) {
    auto entry = named_entry(where);
    if (!entry) return -1;
    return ::unlinkat(entry->folder.get(), entry->name.c_str(), AT_REMOVEDIR);
}

int unlink_beneath(const drive_location& where) {
    auto entry = named_entry(where);
    if (!entry) return -1;
    return ::unlinkat(entry->folder.get(), entry->name.c_str(), 0);
}

int rename_beneath(const drive_location& from, const drive_location& to) {
    auto source = named_entry(from);
    if (!source) return -1;
    auto target = named_entry(to);
    if (!target) return -1;
    return ::renameat(source->folder.get(), source->name.c_str(), target->folder.get(),
                      target->name.c_str());
}

int remove_tree_beneath(const drive_location& where) {
    auto entry = open_entry_folder(where, false);
    if (!entry) return -1;
    if (!entry->name.empty()) return remove_entry(entry->folder.get(), entry->name);
    // The root of its own location (C:\DOS): what it holds goes, the folder stays.
    int first_error = 0;
    for (const auto& listed : list_folder_beneath(where)) {
        if (remove_entry(entry->folder.get(), listed.name) != 0 && first_error == 0) {
            first_error = errno;
        }
    }
    errno = first_error;
    return first_error == 0 ? 0 : -1;
}

}  // namespace dos
