// The substitution table: kept in the machine directory, one line per substituted drive, read
// by every process and changed under a lock, so drives outlast the run that made them.
#include <algorithm>
#include <sstream>

#include "machine/dos/dos_machine.h"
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

}  // namespace

fs::path dos_machine::substitution_file() const {
    return settings_.machine_directory / "substitutions";
}

fs::path dos_machine::substitution_lock() const {
    return settings_.machine_directory / "substitutions.lock";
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

// Runs a change of the table under its lock; a machine directory that cannot take it is told
// as such, naming the folder.
template <typename change>
void change_table(const fs::path& machine_directory, const fs::path& lock_file, change&& run) {
    try {
        state_lock lock(lock_file, true);
        run();
    } catch (const dos_error& error) {
        if (error.kind() != error_kind::state_unwritable) throw;
        throw dos_error(error_kind::state_unwritable,
                        unwritable_machine_directory_message(machine_directory, error.what()));
    }
}

void dos_machine::substitute(char drive, std::string_view target) {
    drive = archive::upper_case(std::string(1, drive))[0];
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
    change_table(settings_.machine_directory, substitution_lock(), [&] {
        auto table = substitutions();
        if (std::any_of(table.begin(), table.end(),
                        [&](const substitution& entry) { return entry.drive == drive; })) {
            throw refused;
        }
        table.push_back({drive, resolved.true_path});
        sort_by_drive(table);
        write_state_file(substitution_file(), substitution_table_text(table));
    });
    current_directories_.erase(drive);
    save_session();
}

void dos_machine::remove_substitution(char drive) {
    drive = archive::upper_case(std::string(1, drive))[0];
    const dos_error refused(error_kind::invalid_parameter, "Invalid parameter");
    if (!is_drive_letter(drive) || drive == current_drive_) throw refused;
    change_table(settings_.machine_directory, substitution_lock(), [&] {
        auto table = substitutions();
        auto found = std::find_if(table.begin(), table.end(),
                                  [&](const substitution& entry) { return entry.drive == drive; });
        if (found == table.end()) throw refused;
        table.erase(found);
        write_state_file(substitution_file(), substitution_table_text(table));
    });
    current_directories_.erase(drive);
    save_session();
}

}  // namespace dos
