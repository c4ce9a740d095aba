// Host files as the ZOKI tests over the real interpreter read them back: a whole file, and a
// file found under a folder by its relative name in any case (DOS makes new names as typed).
#pragma once

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

inline std::string contents(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// The host file under a folder whose path matches the relative name in any case.
inline std::optional<std::filesystem::path> find_in_any_case(const std::filesystem::path& folder,
                                                             const std::string& relative) {
    const auto upper = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    const std::string wanted = upper(relative);
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        if (upper(std::filesystem::relative(entry.path(), folder).generic_string()) == wanted) {
            return entry.path();
        }
    }
    return std::nullopt;
}
