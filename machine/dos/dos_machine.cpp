// The DOS machine's drives and paths: drives over host folders and C:\DOS, the current drive and
// directories, the resolution of DOS paths onto host paths and the listing of folders.
#include "machine/dos/dos_machine.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <system_error>

#include "machine/dos/host_lookup.h"
#include "machine/dos/machine_directory.h"
#include "machine/dos/state_file.h"

namespace dos {

namespace fs = std::filesystem;

namespace {

std::string drive_text(char drive) {
    return std::string(1, drive) + ":";
}

}  // namespace

std::string join_dos_path(char drive, const std::vector<std::string>& names) {
    std::string path = drive_text(drive) + "\\";
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (index > 0) path += '\\';
        path += names[index];
    }
    return path;
}

std::unique_ptr<dos_machine> dos_machine::from_environment(session_sharing sharing) {
    return std::make_unique<dos_machine>(settings_from_environment(sharing));
}

dos_machine::dos_machine(machine_settings settings) : settings_(std::move(settings)) {
    dos_directory();  // made when missing
    std::optional<std::string> contents;
    if (!settings_.owns_session) {
        contents = settings_.session_contents ? std::move(settings_.session_contents)
                                              : read_state_file(settings_.session_file);
        settings_.session_contents.reset();
    }
    if (contents) {
        load_session(*contents);
    } else {
        session_owner_ = ::getpid();
        save_session();
        change_unsaved_ = false;  // only later changes count
    }
}

dos_machine::~dos_machine() {
    if (settings_.owns_session && !settings_.session_file.empty()) {
        std::error_code error;
        fs::remove(settings_.session_file, error);
    }
}

fs::path dos_machine::dos_directory() const {
    fs::path folder = settings_.machine_directory / "DOS";
    std::error_code error;
    if (!fs::is_directory(folder, error)) fs::create_directories(folder, error);
    return folder;
}

std::optional<std::string> dos_machine::machine_directory_problem() const {
    // Tried when first asked: a run that never asks (a command line whose changes were all
    // written) makes and removes no probe file.
    if (settings_.tries_machine_directory && !machine_directory_tried_) {
        machine_directory_tried_ = true;
        tried_problem_ = dos::machine_directory_problem(settings_.machine_directory);
    }
    if (settings_.problem) return settings_.problem;
    return tried_problem_ ? tried_problem_ : session_problem_;
}

bool dos_machine::drive_exists(char drive) const {
    if (!is_drive_letter(drive)) return false;
    return settings_.mounts.contains(drive) || substitution_of(drive).has_value();
}

void dos_machine::set_current_drive(char drive) {
    drive = archive::upper_case(std::string(1, drive))[0];
    if (!drive_exists(drive))
        throw dos_error(error_kind::invalid_drive, std::string(unknown_drive_message));
    current_drive_ = drive;
    save_session();
}

std::vector<std::string> dos_machine::current_names(char drive) const {
    auto found = current_directories_.find(drive);
    return found == current_directories_.end() ? std::vector<std::string>() : found->second;
}

std::string dos_machine::current_directory(char drive) const {
    return join_dos_path(drive, current_names(drive));
}

void dos_machine::change_directory(std::string_view path) {
    resolved_path target = resolve(path);
    if (target.device != device_kind::none || !target.exists || !target.is_directory) {
        throw dos_error(error_kind::path_not_found, "Path not found");
    }
    parsed_path parsed = parse_path(target.dos_path);
    current_directories_[*parsed.drive] = parsed.names;
    save_session();
}

dos_machine::drive_root dos_machine::expand_substitutions(char drive,
                                                          std::vector<std::string> names) const {
    for (int depth = 0; depth < 26; ++depth) {
        if (settings_.mounts.contains(drive)) return {drive, names};
        auto target = substitution_of(drive);
        if (!target) break;
        parsed_path parsed;
        try {
            parsed = parse_path(*target);
        } catch (const dos_error&) {
            break;
        }
        if (!parsed.drive) break;
        std::vector<std::string> expanded;
        for (auto& name : parsed.names) {
            if (name == "..") {
                if (!expanded.empty()) expanded.pop_back();
            } else if (name != ".") {
                expanded.push_back(archive::upper_case(name));
            }
        }
        expanded.insert(expanded.end(), names.begin(), names.end());
        drive = *parsed.drive;
        names = std::move(expanded);
    }
    throw dos_error(error_kind::path_not_found, "Path not found");
}

resolved_path dos_machine::resolve(std::string_view path, bool follow_last_link) const {
    parsed_path parsed = parse_path(path);
    char drive = parsed.drive.value_or(current_drive_);
    if (!drive_exists(drive))
        throw dos_error(error_kind::invalid_drive, std::string(unknown_drive_message));

    std::vector<std::string> names =
        parsed.from_root ? std::vector<std::string>() : current_names(drive);
    for (const auto& name : parsed.names) {
        if (name == "..") {
            if (!names.empty()) names.pop_back();
        } else if (name != ".") {
            names.push_back(name);
        }
    }

    resolved_path result;
    std::vector<std::string> upper_names;
    for (const auto& name : names) upper_names.push_back(archive::upper_case(name));
    for (std::size_t index = 0; index + 1 < names.size(); ++index) {
        if (archive::device_of_name(names[index]) != device_kind::none) {
            throw dos_error(error_kind::path_not_found, "Path not found");
        }
    }
    if (!names.empty() && archive::device_of_name(names.back()) != device_kind::none) {
        result.device = archive::device_of_name(names.back());
        result.dos_path = archive::upper_case(names.back().substr(0, names.back().find('.')));
        result.true_path = result.dos_path;
        result.exists = true;
        return result;
    }
    result.dos_path = join_dos_path(drive, upper_names);

    // Onto the drive that holds the folders: the names written come after the target's names.
    drive_root root = expand_substitutions(drive, {});
    std::vector<std::string> host_names = root.names;
    host_names.insert(host_names.end(), names.begin(), names.end());
    std::vector<std::string> true_names = root.names;
    true_names.insert(true_names.end(), upper_names.begin(), upper_names.end());
    result.true_path = join_dos_path(root.drive, true_names);

    fs::path host = settings_.mounts.at(root.drive);
    std::size_t first = 0;
    if (root.drive == 'C' && !host_names.empty() && archive::same_name(host_names[0], "DOS")) {
        host = dos_directory();
        first = 1;
    }
    const fs::path drive_folder = host;
    result.location.root = drive_folder;
    result.exists = true;
    std::error_code error;
    for (std::size_t index = first; index < host_names.size(); ++index) {
        bool last = index + 1 == host_names.size();
        auto host_name = find_host_entry(host, host_names[index]);
        if (!host_name) {
            if (!last) throw dos_error(error_kind::path_not_found, "Path not found");
            host /= host_names[index];
            result.location.below /= host_names[index];
            result.exists = false;
            break;
        }
        host /= *host_name;
        result.location.below /= *host_name;
        if (fs::is_symlink(host, error) && !(last && !follow_last_link) &&
            !lies_inside(host, drive_folder)) {
            throw dos_error(error_kind::access_denied, "Access denied");
        }
        if (!last && !fs::is_directory(host, error)) {
            throw dos_error(error_kind::path_not_found, "Path not found");
        }
    }
    result.host_path = host;
    if (result.exists) {
        result.is_directory =
            follow_last_link ? fs::is_directory(host, error)
                             : fs::symlink_status(host, error).type() == fs::file_type::directory;
    }
    return result;
}

resolved_path dos_machine::resolve_existing(std::string_view path) const {
    resolved_path result = resolve(path);
    if (!result.exists) throw dos_error(error_kind::file_not_found, "File not found");
    return result;
}

std::vector<directory_listing_entry> dos_machine::list_directory(
    const resolved_path& directory) const {
    std::vector<directory_listing_entry> entries;
    bool c_root = directory.true_path == "C:\\";
    // The folder is opened from its drive's root as it is listed: a folder swapped for a link
    // leading out since it was resolved is never listed.
    for (const auto& [name, status, has_status] : list_folder_beneath(directory.location)) {
        if (c_root && archive::same_name(name, "DOS")) continue;
        directory_listing_entry listed{name, "", false, 0, 0, false};
        if (has_status) {
            listed.is_directory = S_ISDIR(status.st_mode);
            if (!listed.is_directory) listed.size = static_cast<std::uintmax_t>(status.st_size);
            listed.modified = status.st_mtime;
            listed.read_only = (status.st_mode & S_IWUSR) == 0;
        }
        entries.push_back(listed);
    }
    if (c_root) {
        directory_listing_entry own_dos{"DOS", "DOS", true, 0, 0, false};
        struct stat status {};
        if (::stat(dos_directory().c_str(), &status) == 0) own_dos.modified = status.st_mtime;
        entries.push_back(own_dos);
    }
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    std::vector<std::string> dos_names = archive::dos_names_of_folder(names);
    for (std::size_t k = 0; k < entries.size(); ++k) entries[k].dos_name = dos_names[k];
    std::sort(entries.begin(), entries.end(),
              [](const auto& left, const auto& right) { return left.dos_name < right.dos_name; });
    return entries;
}

}  // namespace dos
