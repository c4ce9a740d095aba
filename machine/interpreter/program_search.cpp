// The interpreter's program search over the machine's drives, its tool folder and the host PATH.
#include "machine/interpreter/program_search.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "archive/dos_names.h"
#include "machine/dos/host_lookup.h"

namespace dos {

namespace {

namespace fs = std::filesystem;

// A batch file is read, not executed: it needs no execute permission.
bool is_runnable(const fs::path& file) {
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return false;
    std::string extension = file.extension().string();
    return archive::upper_case(extension) == ".BAT" || ::access(file.c_str(), X_OK) == 0;
}

std::vector<std::string> candidate_names(std::string_view name) {
    std::vector<std::string> names{std::string(name)};
    std::string_view last = name.substr(
        name.find_last_of("\\:") == std::string_view::npos ? 0 : name.find_last_of("\\:") + 1);
    if (last.find('.') == std::string_view::npos) {
        for (const char* extension : {".COM", ".EXE", ".BAT"}) {
            names.push_back(std::string(name) + extension);
        }
    }
    return names;
}

std::optional<fs::path> on_machine(const dos_machine& machine, const std::string& name) {
    try {
        auto resolved = machine.resolve(name);
        if (resolved.exists && resolved.device == device_kind::none &&
            is_runnable(resolved.host_path)) {
            return resolved.host_path;
        }
    } catch (const dos_error&) {
    }
    return std::nullopt;
}

}  // namespace

std::string program_name(std::string_view written) {
    std::size_t last = written.find_last_of("\\:");
    std::string_view last_name = written.substr(last == std::string_view::npos ? 0 : last + 1);
    if (last_name.size() > 1 && last_name.find('.') == last_name.size() - 1) {
        written.remove_suffix(1);
    }
    return std::string(written);
}

std::optional<fs::path> find_program(const dos_machine& machine, std::string_view written,
                                     const fs::path& tools, std::string_view dos_path_setting) {
    const std::string name = program_name(written);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    const auto names = candidate_names(name);
    bool has_path = name.find_first_of("\\:") != std::string_view::npos;
    // The machine's own tools first: a file named "3" or "3.BAT" that an archive unpacked into
    // the current directory never takes the place of the extractor.
    for (const auto& candidate : names) {
        if (has_path || !is_legal_name(candidate)) continue;
        if (auto host_name = find_host_entry(tools, candidate)) {
            if (is_runnable(tools / *host_name)) return tools / *host_name;
        }
    }
    for (const auto& candidate : names) {
        if (auto found = on_machine(machine, candidate)) return found;
    }
    if (has_path) return std::nullopt;
    // The folders of the machine's PATH, as DOS searches them.
    std::string_view dos_search = dos_path_setting;
    while (!dos_search.empty()) {
        std::size_t end = dos_search.find(';');
        std::string folder(dos_search.substr(0, end));
        dos_search.remove_prefix(end == std::string_view::npos ? dos_search.size() : end + 1);
        if (folder.empty()) continue;
        if (folder.back() != '\\' && folder.back() != ':') folder += '\\';
        for (const auto& candidate : names) {
            if (auto found = on_machine(machine, folder + candidate)) return found;
        }
    }
    const char* path_setting = std::getenv("PATH");
    std::string_view search = path_setting ? path_setting : "";
    while (!search.empty()) {
        std::size_t end = search.find(':');
        fs::path folder(std::string(search.substr(0, end)));
        search.remove_prefix(end == std::string_view::npos ? search.size() : end + 1);
        if (folder.empty() || folder.is_relative()) continue;
        for (const auto& candidate : names) {
            for (const auto& spelling : {candidate, std::string(archive::upper_case(candidate))}) {
                if (is_runnable(folder / spelling)) return folder / spelling;
            }
            std::string lower = candidate;
            for (char& character : lower) character = static_cast<char>(std::tolower(character));
            if (is_runnable(folder / lower)) return folder / lower;
        }
    }
    return std::nullopt;
}

}  // namespace dos
