// Wildcard matching of DOS names and the lookup of the entries a pattern names.
#include "machine/interpreter/file_patterns.h"

namespace dos {

bool matches_pattern(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*") return true;
    if (pattern.empty()) return name.empty();
    if (pattern.front() == '*') {
        for (std::size_t skip = 0; skip <= name.size(); ++skip) {
            if (matches_pattern(pattern.substr(1), name.substr(skip))) return true;
        }
        return false;
    }
    if (name.empty()) return false;
    if (pattern.front() != '?' && !same_name(pattern.substr(0, 1), name.substr(0, 1))) return false;
    return matches_pattern(pattern.substr(1), name.substr(1));
}

std::optional<std::vector<matched_entry>> matching_entries(const dos_machine& machine,
                                                           std::string_view path) {
    std::size_t last_start = path.find_last_of("\\:");
    last_start = last_start == std::string_view::npos ? 0 : last_start + 1;
    std::string_view last = path.substr(last_start);
    std::vector<matched_entry> entries;
    try {
        if (last.find_first_of("*?") == std::string_view::npos) {
            auto resolved = machine.resolve(path);
            if (resolved.exists && resolved.device == device_kind::none) {
                entries.push_back({resolved.host_path.filename().string(), resolved.host_path,
                                   resolved.is_directory, 0});
            }
            return entries;
        }
        std::string folder(path.substr(0, last_start));
        if (folder.empty()) folder = ".";
        if (folder.size() == 2 && folder[1] == ':') folder += '.';
        auto directory = machine.resolve_existing(folder);
        if (!directory.is_directory) return std::nullopt;
        for (const auto& entry : machine.list_directory(directory)) {
            if (matches_pattern(last, entry.name)) {
                entries.push_back(
                    {entry.name, directory.host_path / entry.name, entry.is_directory, entry.size});
            }
        }
    } catch (const dos_error&) {
        return std::nullopt;
    }
    return entries;
}

}  // namespace dos
