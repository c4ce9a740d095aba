// Files and folders of a drive reached at the moment of use through descriptors from the drive's
// own root, so that another process swapping a folder of the drive for a link between the
// machine's check of a path and its use never leads an open, a removal or a rename outside the
// drive. Each folder on the way is opened from the one before it (openat2 RESOLVE_BENEATH where
// the kernel has it, else one openat O_NOFOLLOW at a time); a link met on the way is read and
// followed by the machine itself while its target stays inside the drive, and refused (EXDEV)
// when it leads out. The last name is then used relative to its folder's descriptor (openat,
// mkdirat, unlinkat, renameat), never through a link swapped in after the walk.
//
// Every call returns -1 (or false, or nullopt) with errno set on failure, as the host calls do:
// EXDEV for a link leading out of the drive, ENOENT or ENOTDIR for a folder on the way that is
// missing or no folder, ELOOP for too many links.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dos {

// Where an entry lies on its drive: the drive's host folder (C:\DOS: the machine's DOS folder)
// and the host names below it, as the machine resolved them. Empty below: the root itself.
struct drive_location {
    std::filesystem::path root;
    std::filesystem::path below;
};

// One host descriptor, closed with its owner.
class host_descriptor {
  public:
    host_descriptor() = default;
    explicit host_descriptor(int descriptor) : descriptor_(descriptor) {}
    host_descriptor(host_descriptor&& other) noexcept : descriptor_(other.release()) {}
    host_descriptor& operator=(host_descriptor&& other) noexcept;
    host_descriptor(const host_descriptor&) = delete;
    host_descriptor& operator=(const host_descriptor&) = delete;
    ~host_descriptor();

    int get() const { return descriptor_; }
    bool valid() const { return descriptor_ >= 0; }
    int release();

  private:
    int descriptor_ = -1;
};

// The folder an entry lies in, opened (O_PATH) from the drive's root, and the entry's name in
// it; an empty name is the folder itself (the drive's root). With follow_last a last name that
// is a link staying inside the drive is followed to the entry it names.
struct entry_in_folder {
    host_descriptor folder;
    std::string name;
};
std::optional<entry_in_folder> open_entry_folder(const drive_location& where, bool follow_last);

// Opens the entry with open(2)'s flags (O_CLOEXEC added), following a last link only while it
// stays inside the drive; a descriptor, or -1. A new file is made with mode (less the umask).
int open_beneath(const drive_location& where, int flags, mode_t mode = 0666);

// The entries of a folder but "." and "..", each with its status as stat(2) gives it (a link
// followed); none when the folder cannot be opened.
struct listed_entry {
    std::string name;
    struct stat status {};
    bool has_status = false;
};
std::vector<listed_entry> list_folder_beneath(const drive_location& where);

// mkdir, rmdir, unlink (the entry itself: a link is removed, never what it names) and rename
// (either side a link: the link itself) of entries of drives; 0, or -1.
int make_directory_beneath(const drive_location& where, mode_t mode = 0777);
int remove_directory_beneath(const drive_location& where);
int unlink_beneath(const drive_location& where);
int rename_beneath(const drive_location& from, const drive_location& to);
// Removes the entry and, for a folder, everything in it, every folder entered by descriptor and
// no link followed (of a root, such as C:\DOS's, only what it holds); 0, or -1 with errno of
// the first failure (the rest is still tried).
int remove_tree_beneath(const drive_location& where);

}  // namespace dos
