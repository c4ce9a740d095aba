// REN / RENAME: renames files in their own folder, the source with wildcards as DIR takes them
// and the new name as a pattern ("ren *.txt *.bak"). A new name that is a device (NUL, CON,
// COM1.TXT ...) renames nothing.
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "machine/dos/drive_descriptors.h"
#include "machine/dos/host_lookup.h"
#include "machine/interpreter/builtin_commands.h"
#include "machine/interpreter/file_patterns.h"

namespace dos {

int rename_command(command_context& context, const std::vector<std::string>& all_arguments,
                   std::string_view) {
    std::vector<std::string> arguments;
    for (const auto& argument : all_arguments) {
        if (!is_switch(argument)) arguments.push_back(argument);
    }
    if (arguments.size() < 2) {
        context.write_error_line("Required parameter missing");
        return 1;
    }
    if (arguments.size() > 2) {
        context.write_error_line("Too many parameters - " + arguments[2]);
        return 1;
    }
    const std::string& new_name = arguments[1];
    if (new_name.find_first_of("\\:") != std::string::npos) {
        context.write_error_line("Invalid parameter - " + new_name);
        return 1;
    }
    auto matches =
        arguments[0].empty() ? std::nullopt : matching_entries(context.machine, arguments[0]);
    if (!matches) {
        context.write_error_line("Path not found");
        return 1;
    }
    bool pattern = has_wildcards(new_name);
    // Each file with its new name, a name DOS holds as it reads it ("FOO." is "FOO"); empty when
    // DOS refuses the name.
    std::vector<std::pair<const matched_entry*, std::string>> renames;
    for (const auto& match : *matches) {
        if (match.is_directory) continue;
        std::string name = pattern ? apply_target_pattern(new_name, match.dos_name) : new_name;
        std::string legal;
        try {
            if (name.find_first_not_of('.') != std::string::npos) {
                parsed_path parsed = parse_path(name);
                if (parsed.names.size() == 1) legal = parsed.names[0];
            }
        } catch (const dos_error&) {
        }
        // A device name would make a host file DOS can never reach again: nothing is renamed.
        if (!legal.empty() && device_of_name(legal) != device_kind::none) {
            context.write_error_line("Duplicate file name or file not found");
            return 1;
        }
        renames.emplace_back(&match, legal);
    }
    int renamed = 0;
    bool refused = false;
    for (const auto& [match, name] : renames) {
        std::filesystem::path folder = match->host_path.parent_path();
        auto existing = name.empty() ? std::nullopt : find_host_entry(folder, name);
        if (name.empty() ||
            (existing && *existing != match->name && !archive::same_name(*existing, match->name))) {
            refused = true;
            continue;
        }
        drive_location renamed_to{match->location.root, match->location.below.parent_path() / name};
        if (rename_beneath(match->location, renamed_to) != 0) {
            refused = true;
            continue;
        }
        ++renamed;
    }
    if (renamed == 0 || refused) {
        context.write_error_line("Duplicate file name or file not found");
        return 1;
    }
    return 0;
}

}  // namespace dos
