// The stand-in DOS machine: drives A: to Z: over host folders, C:\DOS in the machine directory,
// the persistent substitution table, and the current drive and directories that a program shares
// with everything it starts through the interpreter. Every DOS path is resolved here.
//
// Settings, all read from the environment when a program starts:
//   DOSMACHINE    the machine directory (default $XDG_STATE_HOME/zokisuite, or
//                 ~/.local/state/zokisuite); holds DOS/ (seen as C:\DOS), the substitution table
//                 and the sessions.
//   DOSDRIVE_C    host folder of C: (default: the folder the program was started in).
//   DOSDRIVE_D .. DOSDRIVE_Z   further drives mounted onto host folders.
//   DOSSESSION    set by the machine for the programs it starts: the file holding the current
//                 drive and directories of the session. A program started without it (from a
//                 host shell) opens a new session: C: current, every directory at its root.
//   DOSMAXOUTPUT  the most bytes one run of an extractor ("1" to "8") writes in all: bytes, or
//                 a number with K, M or G after it; 0 for no limit (default: 1 GB or 200 times
//                 the archive's size, whichever is larger).
// Tests point the machine at temporary folders by setting DOSMACHINE and DOSDRIVE_C and
// unsetting DOSSESSION before the machine is loaded.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dos/dos_error.h"
#include "machine/dos/dos_path.h"
#include "machine/dos/drive_descriptors.h"

namespace dos {

inline constexpr char last_drive = 'Z';

inline bool is_drive_letter(char drive) {
    return drive >= 'A' && drive <= last_drive;
}

struct machine_settings {
    std::filesystem::path machine_directory;
    std::map<char, std::filesystem::path> mounts;  // at least C:
    // Empty for a new session kept in this process alone: nothing is written for it.
    std::filesystem::path session_file;
    bool owns_session = false;  // a new session: never read, removed when the machine is closed
    // A joined session's file as it was read to see who owns it (else it is read when the
    // machine is set up).
    std::optional<std::string> session_contents;
    // Why the machine directory cannot take the machine's state (unwritable_machine_directory_
    // message), when it cannot.
    std::optional<std::string> problem;
    // Whether the machine directory is tried for problem above: a program that starts others
    // tries it, the first time the machine is asked for its problem (not at every start).
    bool tries_machine_directory = false;
};

// Whether the program starts others that share its session (the interpreter, ZOKI), or starts
// none (the extractor tools).
enum class session_sharing { with_children, none };

// Reads the settings above. DOSSESSION is joined only when the process that opened that session
// is this one or an ancestor; otherwise a new session file is made in the machine directory and
// DOSSESSION is set in this process's environment so that children join it. A program that
// starts none keeps a new session in memory instead, and leaves the machine directory untried
// (problem stays empty): it writes none of the machine's state.
machine_settings settings_from_environment(
    session_sharing sharing = session_sharing::with_children);

// The setting that bounds what one run of an extractor writes.
inline constexpr const char* max_output_variable = "DOSMAXOUTPUT";

// A size as a setting gives it: a number of bytes, or one followed by K, M or G (1024, 1024^2,
// 1024^3; either case). None when the text is no such size or the size has no 64-bit value.
std::optional<std::uint64_t> size_setting_value(std::string_view text);

// DOSMAXOUTPUT's bytes (0: no limit); none when it is unset or empty, or when it is no size,
// and then problem says so.
std::optional<std::uint64_t> max_output_from_environment(std::string& problem);

struct resolved_path {
    std::string dos_path;   // canonical, on the drive as written: "A:\FOO.TXT"
    std::string true_path;  // canonical with substitutions undone: "C:\DOS\KVT$$$.$$$\FOO.TXT"
    std::filesystem::path host_path;  // empty for a device
    // The same as the drive's root and the names below it, for reaching the entry at the moment
    // of use (drive_descriptors.h); empty for a device.
    drive_location location;
    device_kind device = device_kind::none;
    bool exists = false;
    bool is_directory = false;
};

struct substitution {
    char drive = 'A';
    std::string target;  // canonical DOS path on a drive of its own: "C:\DOS\KVT$$$.$$$"
};

struct directory_listing_entry {
    std::string name;      // the host name
    std::string dos_name;  // the 8.3 name DOS shows: the name upper-cased, or its alias
    bool is_directory = false;
    std::uintmax_t size = 0;
    std::time_t modified = 0;  // last change, host time
    bool read_only = false;    // no write permission for the host file's owner
};

class dos_machine {
  public:
    // Starts the session in settings.session_file when owns_session, else joins the one there
    // (starting it when the file is missing).
    explicit dos_machine(machine_settings settings);
    ~dos_machine();
    dos_machine(const dos_machine&) = delete;
    dos_machine& operator=(const dos_machine&) = delete;

    static std::unique_ptr<dos_machine> from_environment(
        session_sharing sharing = session_sharing::with_children);

    const std::filesystem::path& machine_directory() const { return settings_.machine_directory; }
    // The host folder seen as C:\DOS; made again whenever it is missing.
    std::filesystem::path dos_directory() const;
    const std::filesystem::path& session_file() const { return settings_.session_file; }
    // The one message naming the machine directory when it cannot take the machine's state
    // (substitutions, the session); what needs no state goes on running.
    std::optional<std::string> machine_directory_problem() const;
    // True when a change of the current drive or a directory since the machine was loaded could
    // not be written for the programs of the session to see.
    bool change_unsaved() const { return change_unsaved_; }

    bool drive_exists(char drive) const;
    char current_drive() const { return current_drive_; }
    void set_current_drive(char drive);  // dos_error(invalid_drive)
    // Canonical current directory of a drive: "C:\DOS\KVT$$$.$$$".
    std::string current_directory(char drive) const;
    // Makes an existing directory the current directory of its own drive only.
    void change_directory(std::string_view path);

    // Resolves a DOS path whose last name may be missing (for creating). Throws
    // dos_error(invalid_drive) for an unknown drive, (path_not_found) for a missing folder on the
    // way or an illegal name, (access_denied) for a host symlink leading outside its drive.
    // With follow_last_link false a symlink as the last name is the link itself (for removing it).
    resolved_path resolve(std::string_view path, bool follow_last_link = true) const;
    // As resolve, and the path must exist: (file_not_found) when only the last name is missing.
    resolved_path resolve_existing(std::string_view path) const;

    // The entries of an existing directory (C:\ shows DOS), sorted by DOS name.
    std::vector<directory_listing_entry> list_directory(const resolved_path& directory) const;

    std::vector<substitution> substitutions() const;  // in drive-letter order
    // Throws dos_error(invalid_parameter) when DOS refuses the drive, (path_not_found) when the
    // target is not an existing directory, (state_unwritable, the message naming the machine
    // directory) when the table cannot be written; the same for removal.
    void substitute(char drive, std::string_view target);
    void remove_substitution(char drive);  // dos_error(invalid_parameter)

    // Picks up the current drive and directories a child process left in the session.
    void reload_session();

  private:
    struct drive_root {
        char drive;
        std::vector<std::string> names;  // upper case, from the drive's root
    };
    std::optional<std::string> substitution_of(char drive) const;
    drive_root expand_substitutions(char drive, std::vector<std::string> names) const;
    std::vector<std::string> current_names(char drive) const;
    void save_session() const;
    void load_session(const std::string& contents);
    std::filesystem::path substitution_file() const;
    std::filesystem::path substitution_lock() const;

    machine_settings settings_;
    char current_drive_ = 'C';
    long session_owner_ = 0;
    mutable std::optional<std::string> session_problem_;
    mutable bool machine_directory_tried_ = false;
    mutable std::optional<std::string> tried_problem_;
    mutable bool change_unsaved_ = false;
    std::map<char, std::vector<std::string>> current_directories_;
};

std::string join_dos_path(char drive, const std::vector<std::string>& names);

}  // namespace dos
