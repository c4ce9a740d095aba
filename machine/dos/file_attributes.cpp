// The attribute table. Its text, one file a line:
//
//   line  = flags " " path LF     ; flags: "-" or the letters of H, S, A set, in that order
//   path  = the host path, with '%', the control characters and DEL written %HH
//
// Lines that are not of this form are passed over. A file with the defaults has no line.
#include "machine/dos/file_attributes.h"

#include <cstdio>

#include "machine/dos/dos_error.h"
#include "machine/dos/machine_directory.h"
#include "machine/dos/state_file.h"

namespace dos {

namespace {

namespace fs = std::filesystem;

std::string flags_of(const kept_attributes& attributes) {
    std::string flags;
    if (attributes.hidden) flags += 'H';
    if (attributes.system) flags += 'S';
    if (attributes.archive) flags += 'A';
    return flags.empty() ? "-" : flags;
}

fs::path table_file(const fs::path& machine_directory) {
    return machine_directory / "attributes";
}

}  // namespace

attribute_table attribute_table::read(const fs::path& machine_directory) {
    attribute_table table;
    std::optional<std::string> text;
    try {
        text = read_state_file(table_file(machine_directory));
    } catch (const dos_error&) {
    }
    std::string_view rest = text ? std::string_view(*text) : std::string_view();
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos || blank == 0 || blank + 1 == line.size()) continue;
        std::string_view flags = line.substr(0, blank);
        if (flags != "-" && flags.find_first_not_of("HSA") != std::string_view::npos) continue;
        table.flags_[unescaped_field(line.substr(blank + 1))] = std::string(flags);
    }
    return table;
}

kept_attributes attribute_table::of(const fs::path& host_path, bool is_directory) const {
    auto found = flags_.find(host_path.lexically_normal().string());
    if (found == flags_.end()) return {false, false, !is_directory};
    const std::string& flags = found->second;
    return {flags.find('H') != std::string::npos, flags.find('S') != std::string::npos,
            flags.find('A') != std::string::npos};
}

void change_attributes(const fs::path& machine_directory, const fs::path& host_path,
                       const kept_attributes& attributes) {
    try {
        state_lock lock(machine_directory / "attributes.lock", true);
        attribute_table table = attribute_table::read(machine_directory);
        const std::string key = host_path.lexically_normal().string();
        kept_attributes defaults{};
        if (!attributes.hidden && !attributes.system && attributes.archive == defaults.archive) {
            table.flags_.erase(key);
        } else {
            table.flags_[key] = flags_of(attributes);
        }
        std::string text;
        for (const auto& [path, flags] : table.flags_)
            text += flags + " " + escaped_field(path) + "\n";
        write_state_file(table_file(machine_directory), text);
    } catch (const dos_error& error) {
        if (error.kind() != error_kind::state_unwritable) throw;
        throw dos_error(error_kind::state_unwritable,
                        unwritable_machine_directory_message(machine_directory, error.what()));
    }
}

}  // namespace dos
