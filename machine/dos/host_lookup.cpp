// Case-insensitive lookup of host names and the containment check for symlinks.
#include "machine/dos/host_lookup.h"

#include <algorithm>
#include <system_error>

#include "machine/dos/dos_path.h"

namespace dos {

std::optional<std::string> find_host_entry(const std::filesystem::path& folder,
                                           std::string_view name) {
    std::error_code error;
    if (std::filesystem::symlink_status(folder / std::string(name), error).type() !=
            std::filesystem::file_type::not_found &&
        !error) {
        return std::string(name);
    }
    std::optional<std::string> found;
    std::vector<std::string> names;
    for (const auto& entry : folder_entries(folder)) {
        std::string host_name = entry.path().filename().string();
        if (archive::same_name(host_name, name) && (!found || host_name < *found))
            found = host_name;
        names.push_back(std::move(host_name));
    }
    if (found || !archive::is_short_name(name)) return found;
    // Not a name of the folder: perhaps the alias of one.
    std::vector<std::string> dos_names = archive::dos_names_of_folder(names);
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (archive::same_name(dos_names[k], name)) return names[k];
    }
    return std::nullopt;
}

std::vector<std::filesystem::directory_entry> folder_entries(const std::filesystem::path& folder) {
    std::vector<std::filesystem::directory_entry> entries;
    std::error_code error;
    std::filesystem::directory_iterator iterator(folder, error);
    for (; !error && iterator != std::filesystem::directory_iterator(); iterator.increment(error)) {
        entries.push_back(*iterator);
    }
    return entries;
}

bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& root) {
    std::error_code error;
    auto real_path = std::filesystem::canonical(path, error);
    if (error) return false;
    auto real_root = std::filesystem::canonical(root, error);
    if (error) return false;
    auto [root_end, path_end] =
        std::mismatch(real_root.begin(), real_root.end(), real_path.begin(), real_path.end());
    return root_end == real_root.end();
}

}  // namespace dos
