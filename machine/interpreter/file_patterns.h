// Names with the wildcards * and ? in their last name, as DIR, DEL, COPY, DELTREE and REN take
// them, matched as MS-DOS matches them: against each entry's 8.3 DOS name, the name part and the
// extension apart, "*" standing for the rest of its part ("*" alone is "*.", names without an
// extension; "*.*" is every name), "?" for one character or none at the end of a part.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dos/dos_machine.h"

namespace dos {

struct matched_entry {
    std::string name;      // the host name
    std::string dos_name;  // the 8.3 name DOS shows
    std::filesystem::path host_path;
    bool is_directory = false;
    std::uintmax_t size = 0;
    std::time_t modified = 0;
    drive_location location;  // host_path, for reaching it at the moment of use
    bool read_only = false;   // no write permission for the host file's owner
};

bool has_wildcards(std::string_view path);  // in its last name

// DOS wildcard match of an 8.3 pattern against an 8.3 name, without regard to case.
bool matches_pattern(std::string_view pattern, std::string_view dos_name);

// True for a pattern that matches every name ("*.*", "????????.???").
bool matches_every_name(std::string_view pattern);

// REN's and COPY's target pattern applied to a name: "?" keeps the name's character there, "*"
// the rest of the name's part, any other character replaces it ("*.BAK" on "A.TXT" is "A.BAK").
std::string apply_target_pattern(std::string_view pattern, std::string_view name);

// The entries a path names: every entry matching a wildcard last name, or the one entry of a
// plain path (none when it does not exist). nullopt when the folder part cannot be resolved.
std::optional<std::vector<matched_entry>> matching_entries(const dos_machine& machine,
                                                           std::string_view path);

// The folder part of a path as a path of its own ("a:\x\*.txt" is "a:\x\", "*.txt" is ".").
std::string folder_part(std::string_view path);

}  // namespace dos
