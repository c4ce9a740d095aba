// Wildcard matching of DOS names and the lookup of the entries a pattern names.
#include "machine/interpreter/file_patterns.h"

namespace dos {

namespace {

// The characters of a UTF-8 text, each as its bytes.
std::vector<std::string> characters_of(std::string_view text) {
    std::vector<std::string> characters;
    for (char byte : text) {
        bool continuation = (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
        if (continuation && !characters.empty()) {
            characters.back() += byte;
        } else {
            characters.emplace_back(1, byte);
        }
    }
    return characters;
}

struct name_parts {
    std::vector<std::string> base;
    std::vector<std::string> extension;
};

name_parts split_name(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {characters_of(name), {}};
    return {characters_of(name.substr(0, dot)), characters_of(name.substr(dot + 1))};
}

// One part of a pattern as the part's fixed slots: "*" fills the rest with "?", characters
// beyond the width are dropped, and the slots after a shorter pattern are empty.
std::vector<std::string> pattern_slots(const std::vector<std::string>& pattern, std::size_t width) {
    std::vector<std::string> slots(width);
    for (std::size_t k = 0; k < width && k < pattern.size(); ++k) {
        if (pattern[k] == "*") {
            for (std::size_t rest = k; rest < width; ++rest) slots[rest] = "?";
            break;
        }
        slots[k] = pattern[k];
    }
    return slots;
}

// "?" takes any character or none; every other slot must hold the name's character there.
bool part_matches(const std::vector<std::string>& pattern, const std::vector<std::string>& name,
                  std::size_t width) {
    if (name.size() > width) return false;
    std::vector<std::string> slots = pattern_slots(pattern, width);
    for (std::size_t k = 0; k < width; ++k) {
        if (slots[k] == "?") continue;
        if (!archive::same_name(slots[k], k < name.size() ? name[k] : std::string())) return false;
    }
    return true;
}

std::string apply_part(const std::vector<std::string>& pattern,
                       const std::vector<std::string>& name) {
    std::string result;
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        if (pattern[k] == "*") {
            for (std::size_t rest = k; rest < name.size(); ++rest) result += name[rest];
            return result;
        }
        if (pattern[k] == "?") {
            if (k < name.size()) result += name[k];
        } else {
            result += pattern[k];
        }
    }
    return result;
}

}  // namespace

bool has_wildcards(std::string_view path) {
    std::size_t last_start = path.find_last_of("\\:");
    last_start = last_start == std::string_view::npos ? 0 : last_start + 1;
    return path.substr(last_start).find_first_of("*?") != std::string_view::npos;
}

bool matches_pattern(std::string_view pattern, std::string_view dos_name) {
    if (pattern == "*.*") return true;
    name_parts wanted = split_name(pattern);
    name_parts name = split_name(dos_name);
    return part_matches(wanted.base, name.base, 8) &&
           part_matches(wanted.extension, name.extension, 3);
}

bool matches_every_name(std::string_view pattern) {
    name_parts wanted = split_name(pattern);
    for (const auto& slot : pattern_slots(wanted.base, 8)) {
        if (slot != "?") return false;
    }
    for (const auto& slot : pattern_slots(wanted.extension, 3)) {
        if (slot != "?") return false;
    }
    return true;
}

std::string apply_target_pattern(std::string_view pattern, std::string_view name) {
    name_parts wanted = split_name(pattern);
    name_parts source = split_name(name);
    std::string base = apply_part(wanted.base, source.base);
    std::string extension = apply_part(wanted.extension, source.extension);
    return extension.empty() ? base : base + "." + extension;
}

std::string folder_part(std::string_view path) {
    std::size_t last_start = path.find_last_of("\\:");
    last_start = last_start == std::string_view::npos ? 0 : last_start + 1;
    std::string folder(path.substr(0, last_start));
    if (folder.empty()) folder = ".";
    if (folder.size() == 2 && folder[1] == ':') folder += '.';
    return folder;
}

std::optional<std::vector<matched_entry>> matching_entries(const dos_machine& machine,
                                                           std::string_view path) {
    std::size_t last_start = path.find_last_of("\\:");
    last_start = last_start == std::string_view::npos ? 0 : last_start + 1;
    std::string_view last = path.substr(last_start);
    std::vector<matched_entry> entries;
    try {
        if (!has_wildcards(path)) {
            auto resolved = machine.resolve(path);
            if (resolved.exists && resolved.device == device_kind::none) {
                // The entry as its folder lists it: its alias, size and time.
                try {
                    auto folder = machine.resolve_existing(folder_part(path));
                    std::string host_name = resolved.host_path.filename().string();
                    for (const auto& entry : machine.list_directory(folder)) {
                        if (folder.host_path / entry.name == resolved.host_path) {
                            entries.push_back({entry.name, entry.dos_name, resolved.host_path,
                                               entry.is_directory, entry.size, entry.modified,
                                               resolved.location, entry.read_only});
                            return entries;
                        }
                    }
                } catch (const dos_error&) {
                }
                std::error_code error;
                std::uintmax_t size = resolved.is_directory
                                          ? 0
                                          : std::filesystem::file_size(resolved.host_path, error);
                std::string name = resolved.host_path.filename().string();
                entries.push_back({name, archive::upper_case(name), resolved.host_path,
                                   resolved.is_directory, error ? 0 : size, 0, resolved.location});
            }
            return entries;
        }
        auto directory = machine.resolve_existing(folder_part(path));
        if (!directory.is_directory) return std::nullopt;
        for (const auto& entry : machine.list_directory(directory)) {
            if (matches_pattern(last, entry.dos_name)) {
                drive_location location{directory.location.root,
                                        directory.location.below / entry.name};
                entries.push_back({entry.name, entry.dos_name, directory.host_path / entry.name,
                                   entry.is_directory, entry.size, entry.modified, location,
                                   entry.read_only});
            }
        }
    } catch (const dos_error&) {
        return std::nullopt;
    }
    return entries;
}

}  // namespace dos
