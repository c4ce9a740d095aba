// The DOS machine: settings, drives, path resolution, the current drive and directories kept in
// the session file, and the substitution table kept in the machine directory.
#include "machine/dos/dos_machine.h"

#include <signal.h>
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

void sort_by_drive(std::vector<substitution>& table) {
    std::sort(table.begin(), table.end(), [](const substitution& left, const substitution& right) {
        return left.drive < right.drive;
    });
}

// The substitution table as it is stored: one "<letter> <canonical target>" line per drive.
std::string substitution_table_text(const std::vector<substitution>& table) {
    std::string contents;
    for (const auto& entry : table)
        contents += std::string(1, entry.drive) + " " + entry.target + "\n";
    return contents;
}

std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Session files of processes that ended without removing theirs.
void remove_stale_sessions(const fs::path& sessions) {
    std::error_code error;
    for (const auto& entry : folder_entries(sessions)) {
        std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        long process = std::strtol(name.c_str(), nullptr, 10);
        if (process > 0 && ::kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH) {
            fs::remove(entry.path(), error);
        }
    }
}

bool is_drive_letter(char drive) {
    return drive >= 'A' && drive <= last_drive;
}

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

machine_settings settings_from_environment() {
    machine_settings settings;
    std::string machine_directory = environment_value("DOSMACHINE");
    settings.machine_directory =
        machine_directory.empty() ? default_machine_directory() : fs::path(machine_directory);
    std::error_code error;
    fs::create_directories(settings.machine_directory / "sessions", error);
    settings.machine_directory = fs::absolute(settings.machine_directory, error);

    std::string c_drive = environment_value("DOSDRIVE_C");
    settings.mounts['C'] = c_drive.empty() ? fs::current_path(error) : fs::absolute(c_drive, error);
    for (char drive = 'D'; drive <= last_drive; ++drive) {
        std::string variable = std::string("DOSDRIVE_") + drive;
        std::string folder = environment_value(variable.c_str());
        if (!folder.empty() && fs::is_directory(folder, error)) {
            settings.mounts[drive] = fs::absolute(folder, error);
        }
    }

    std::string session = environment_value("DOSSESSION");
    if (!session.empty() && fs::exists(session, error)) {
        settings.session_file = session;
    } else {
        fs::path sessions = settings.machine_directory / "sessions";
        remove_stale_sessions(sessions);
        settings.session_file = sessions / std::to_string(::getpid());
        settings.owns_session = true;
        ::setenv("DOSSESSION", settings.session_file.c_str(), 1);
    }
    return settings;
}

std::unique_ptr<dos_machine> dos_machine::from_environment() {
    return std::make_unique<dos_machine>(settings_from_environment());
}

dos_machine::dos_machine(machine_settings settings) : settings_(std::move(settings)) {
    std::error_code error;
    fs::create_directories(dos_directory(), error);
    if (auto contents = read_state_file(settings_.session_file)) {
        load_session(*contents);
    } else {
        save_session();
    }
}

dos_machine::~dos_machine() {
    if (settings_.owns_session) {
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

fs::path dos_machine::substitution_file() const {
    return settings_.machine_directory / "substitutions";
}

fs::path dos_machine::substitution_lock() const {
    return settings_.machine_directory / "substitutions.lock";
}

// Session file: one setting a line, "c <host folder of C:>", "drive <letter>",
// "dir <letter> <path from the root, without the drive>".
void dos_machine::load_session(const std::string& contents) {
    std::istringstream lines(contents);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("c ", 0) == 0) {
            settings_.mounts['C'] = line.substr(2);
        } else if (line.rfind("drive ", 0) == 0 && line.size() == 7 && is_drive_letter(line[6])) {
            current_drive_ = line[6];
        } else if (line.rfind("dir ", 0) == 0 && line.size() >= 7 && is_drive_letter(line[4])) {
            std::vector<std::string> names;
            try {
                for (auto& name : parse_path(line.substr(6)).names) {
                    if (name != "." && name != "..") names.push_back(upper_case(name));
                }
            } catch (const dos_error&) {
                continue;
            }
            current_directories_[line[4]] = names;
        }
    }
}

void dos_machine::save_session() const {
    std::string contents = "c " + settings_.mounts.at('C').string() + "\n";
    contents += std::string("drive ") + current_drive_ + "\n";
    for (const auto& [drive, names] : current_directories_) {
        contents +=
            std::string("dir ") + drive + " " + join_dos_path(drive, names).substr(2) + "\n";
    }
    try {
        write_state_file(settings_.session_file, contents);
    } catch (const dos_error&) {
        // The session lives on in this process; children then start at C:\.
    }
}

void dos_machine::reload_session() {
    if (auto contents = read_state_file(settings_.session_file)) {
        current_directories_.clear();
        load_session(*contents);
    }
}

std::vector<substitution> dos_machine::substitutions() const {
    std::vector<substitution> table;
    auto contents = read_state_file(substitution_file());
    if (!contents) return table;
    std::istringstream lines(*contents);
    std::string line;
    while (std::getline(lines, line)) {
        // "<letter> <canonical target>"
        if (line.size() < 5 || !is_drive_letter(line[0]) || line[1] != ' ') continue;
        if (std::any_of(table.begin(), table.end(),
                        [&](const substitution& entry) { return entry.drive == line[0]; })) {
            continue;
        }
        table.push_back({line[0], line.substr(2)});
    }
    sort_by_drive(table);
    return table;
}

std::optional<std::string> dos_machine::substitution_of(char drive) const {
    for (const auto& entry : substitutions()) {
        if (entry.drive == drive) return entry.target;
    }
    return std::nullopt;
}

bool dos_machine::drive_exists(char drive) const {
    if (!is_drive_letter(drive)) return false;
    return settings_.mounts.contains(drive) || substitution_of(drive).has_value();
}

void dos_machine::set_current_drive(char drive) {
    drive = upper_case(std::string(1, drive))[0];
    if (!drive_exists(drive)) throw dos_error(error_kind::invalid_drive, "Invalid drive");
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
                expanded.push_back(upper_case(name));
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
    if (!drive_exists(drive)) throw dos_error(error_kind::invalid_drive, "Invalid drive");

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
    for (const auto& name : names) upper_names.push_back(upper_case(name));
    for (std::size_t index = 0; index + 1 < names.size(); ++index) {
        if (device_of_name(names[index]) != device_kind::none) {
            throw dos_error(error_kind::path_not_found, "Path not found");
        }
    }
    if (!names.empty() && device_of_name(names.back()) != device_kind::none) {
        result.device = device_of_name(names.back());
        result.dos_path = upper_case(names.back().substr(0, names.back().find('.')));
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
    if (root.drive == 'C' && !host_names.empty() && same_name(host_names[0], "DOS")) {
        host = dos_directory();
        first = 1;
    }
    const fs::path drive_folder = host;
    result.exists = true;
    std::error_code error;
    for (std::size_t index = first; index < host_names.size(); ++index) {
        bool last = index + 1 == host_names.size();
        auto host_name = find_host_entry(host, host_names[index]);
        if (!host_name) {
            if (!last) throw dos_error(error_kind::path_not_found, "Path not found");
            host /= host_names[index];
            result.exists = false;
            break;
        }
        host /= *host_name;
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
    std::error_code error;
    bool c_root = directory.true_path == "C:\\";
    for (const auto& entry : folder_entries(directory.host_path)) {
        std::string name = entry.path().filename().string();
        if (c_root && same_name(name, "DOS")) continue;
        directory_listing_entry listed{name, entry.is_directory(error), 0};
        if (!listed.is_directory) listed.size = entry.file_size(error);
        if (error) listed.size = 0;
        entries.push_back(listed);
    }
    if (c_root) entries.push_back({"DOS", true, 0});
    std::sort(entries.begin(), entries.end(),
              [](const auto& left, const auto& right) { return left.name < right.name; });
    return entries;
}

void dos_machine::substitute(char drive, std::string_view target) {
    drive = upper_case(std::string(1, drive))[0];
    const dos_error refused(error_kind::invalid_parameter, "Invalid parameter");
    if (!is_drive_letter(drive) || drive == current_drive_ || settings_.mounts.contains(drive)) {
        throw refused;
    }
    parsed_path parsed_target = parse_path(target);
    if (parsed_target.drive.value_or(current_drive_) == drive) throw refused;
    resolved_path resolved;
    try {
        resolved = resolve(target);
    } catch (const dos_error&) {
        throw dos_error(error_kind::path_not_found, "Path not found");
    }
    if (resolved.device != device_kind::none || !resolved.exists || !resolved.is_directory) {
        throw dos_error(error_kind::path_not_found, "Path not found");
    }
    {
        state_lock lock(substitution_lock(), true);
        auto table = substitutions();
        if (std::any_of(table.begin(), table.end(),
                        [&](const substitution& entry) { return entry.drive == drive; })) {
            throw refused;
        }
        table.push_back({drive, resolved.true_path});
        sort_by_drive(table);
        write_state_file(substitution_file(), substitution_table_text(table));
    }
    current_directories_.erase(drive);
    save_session();
}

void dos_machine::remove_substitution(char drive) {
    drive = upper_case(std::string(1, drive))[0];
    const dos_error refused(error_kind::invalid_parameter, "Invalid parameter");
    if (!is_drive_letter(drive) || drive == current_drive_) throw refused;
    {
        state_lock lock(substitution_lock(), true);
        auto table = substitutions();
        auto found = std::find_if(table.begin(), table.end(),
                                  [&](const substitution& entry) { return entry.drive == drive; });
        if (found == table.end()) throw refused;
        table.erase(found);
        write_state_file(substitution_file(), substitution_table_text(table));
    }
    current_directories_.erase(drive);
    save_session();
}

}  // namespace dos
