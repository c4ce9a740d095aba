// DOS paths to host paths through the machine's drive model. A path holding '/' cannot be a
// DOS path (DOS has '/' for switches): it is taken as a host path, for use from a host shell.
#include "machine/extractors/dos_paths.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "archive/cp437.h"
#include "machine/dos/dos_error.h"
#include "machine/dos/dos_machine.h"
#include "machine/dos/error_words.h"
#include "machine/dos/machine_directory.h"
#include "machine/interpreter/file_patterns.h"

namespace extractors {

using namespace archive;
namespace {

// Made at the first DOS path: a run given host paths alone never sets up the machine.
std::unique_ptr<dos::dos_machine>& shared_machine() {
    static std::unique_ptr<dos::dos_machine> shared;
    return shared;
}

dos::dos_machine& machine() {
    auto& shared = shared_machine();
    // The tool starts no programs: a session it opens stays in memory.
    if (!shared) shared = dos::dos_machine::from_environment(dos::session_sharing::none);
    return *shared;
}

bool host_path_text(const std::string& path) {
    return path.find('/') != std::string::npos;
}

std::string dos_message(const dos::dos_error& error, const std::string& path) {
    return path + ": " + dos::extractor_words(error);
}

bool has_extension(const std::string& path) {
    const std::size_t name = path.find_last_of("\\/:");
    return path.find('.', name == std::string::npos ? 0 : name + 1) != std::string::npos;
}

}  // namespace

std::filesystem::path host_source_of(const std::string& path, const std::string& default_extension,
                                     std::string& problem) {
    std::error_code error;
    if (host_path_text(path)) {
        if (std::filesystem::is_regular_file(path, error)) return path;
        const std::filesystem::path with = path + "." + default_extension;
        if (!has_extension(path) && std::filesystem::is_regular_file(with, error)) return with;
        problem = path + ": File not found";
        return {};
    }
    try {
        try {
            const dos::resolved_path found = machine().resolve_existing(path);
            if (!found.is_directory && !found.host_path.empty()) return found.host_path;
        } catch (const dos::dos_error& missing) {
            if (missing.kind() != dos::error_kind::file_not_found || has_extension(path)) throw;
        }
        if (!has_extension(path)) {
            const dos::resolved_path found =
                machine().resolve_existing(path + "." + default_extension);
            if (!found.is_directory && !found.host_path.empty()) return found.host_path;
        }
        problem = path + ": File not found";
    } catch (const dos::dos_error& failure) {
        problem = dos_message(failure, path);
    }
    return {};
}

std::vector<source_archive> host_sources_of(const std::string& path,
                                            const std::string& default_extension, bool& wildcard,
                                            std::string& problem) {
    wildcard = !host_path_text(path) && dos::has_wildcards(path);
    if (!wildcard) {
        std::filesystem::path found = host_source_of(path, default_extension, problem);
        if (found.empty()) return {};
        return {{path, found}};
    }
    const std::string pattern = has_extension(path) ? path : path + "." + default_extension;
    const std::size_t last = path.find_last_of("\\:");
    const std::string typed_folder = last == std::string::npos ? "" : path.substr(0, last + 1);
    std::vector<source_archive> archives;
    try {
        machine().resolve_existing(dos::folder_part(pattern));
        for (const auto& entry : dos::matching_entries(machine(), pattern)
                                     .value_or(std::vector<dos::matched_entry>{})) {
            if (!entry.is_directory)
                archives.push_back({typed_folder + entry.dos_name, entry.host_path});
        }
    } catch (const dos::dos_error& failure) {
        problem = dos_message(failure, path);
        return {};
    }
    if (archives.empty()) problem = path + ": File not found";
    return archives;
}

// Makes the missing folders on the way to the target's last name, as DOS unpackers make the
// whole target path ("C:\\GAMES\\NEW\\DISK1").
static void make_folders_on_the_way(const std::string& path) {
    for (std::size_t at = path.find('\\', 0); at != std::string::npos;
         at = path.find('\\', at + 1)) {
        const std::string prefix = path.substr(0, at);
        if (prefix.empty() || prefix.back() == ':') continue;
        const dos::resolved_path folder = machine().resolve(prefix);
        if (folder.exists || folder.host_path.empty() ||
            folder.device != archive::device_kind::none)
            continue;
        dos::make_directory_beneath(folder.location);
    }
}

std::filesystem::path host_target_of(const std::string& path, std::string& problem) {
    if (host_path_text(path)) return path;
    try {
        make_folders_on_the_way(path);
        const dos::resolved_path found = machine().resolve(path);
        if (found.device != archive::device_kind::none || found.host_path.empty()) {
            problem = path + ": not a folder";
            return {};
        }
        if (found.exists && !found.is_directory) {
            problem = path + ": a file of that name exists";
            return {};
        }
        return found.host_path;
    } catch (const dos::dos_error& failure) {
        problem = dos_message(failure, path);
    }
    return {};
}

dos::host_descriptor open_target_folder(const std::string& path,
                                        const std::filesystem::path& host_target,
                                        std::string& problem) {
    const auto failed = [&](const char* doing) {
        problem = std::string("cannot ") + doing + " the target folder " + host_target.string() +
                  ": " + std::strerror(errno);
        return dos::host_descriptor{};
    };
    if (host_path_text(path)) {
        std::error_code error;
        std::filesystem::create_directories(host_target, error);
        if (error) {
            problem =
                "cannot make the target folder " + host_target.string() + ": " + error.message();
            return {};
        }
        dos::host_descriptor folder(
            ::open(host_target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return folder.valid() ? std::move(folder) : failed("open");
    }
    try {
        const dos::resolved_path found = machine().resolve(path);
        if (dos::make_directory_beneath(found.location) != 0 && errno != EEXIST)
            return failed("make");
        dos::host_descriptor folder(dos::open_beneath(found.location, O_RDONLY | O_DIRECTORY));
        return folder.valid() ? std::move(folder) : failed("open");
    } catch (const dos::dos_error& failure) {
        problem = dos_message(failure, path);
    }
    return {};
}

void remove_empty_target_folder(const std::string& path, const std::filesystem::path& host_target) {
    if (host_path_text(path)) {
        std::error_code error;
        std::filesystem::remove(host_target, error);
        return;
    }
    try {
        dos::remove_directory_beneath(machine().resolve(path).location);
    } catch (const dos::dos_error&) {
    }
}

std::string current_place() {
    const auto& shared = shared_machine();
    if (!shared) {
        std::error_code error;
        return "current host folder " + std::filesystem::current_path(error).string();
    }
    const std::string directory = shared->current_directory(shared->current_drive());
    std::string host;
    try {
        host = shared->resolve(directory).host_path.string();
    } catch (const dos::dos_error&) {
    }
    return "current directory " + archive::utf8_from_cp437(directory) + " (host folder " + host +
           ")";
}

std::filesystem::path machine_directory() {
    const auto& shared = shared_machine();
    return shared ? shared->machine_directory() : dos::machine_directory_from_environment();
}

}  // namespace extractors
