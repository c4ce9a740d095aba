// Where the DOS paths of a tool's command line are on the host: through the DOS machine's
// drives, substitutions and current directories.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "machine/dos/drive_descriptors.h"

namespace extractors {

// The host file of the source. A source typed without an extension is looked for with the
// format's own (default_extension, e.g. "ZIP"), as DOS unpackers do. Empty with problem set
// when there is no such file.
std::filesystem::path host_source_of(const std::string& path, const std::string& default_extension,
                                     std::string& problem);
// An archive a source names: as the DOS screen names it, and its host file.
struct source_archive {
    std::string name;
    std::filesystem::path host_path;
};
// The archives of a source: the one file host_source_of finds, or every file a wildcard in
// the last name matches, as the interpreter matches it ("z*.zip"; a pattern without an
// extension takes the format's own), in the order DIR lists them. wildcard tells which.
// Empty with problem set when there is none.
std::vector<source_archive> host_sources_of(const std::string& path,
                                            const std::string& default_extension, bool& wildcard,
                                            std::string& problem);
// The host folder of the target, which need not exist yet; the folders on the way are made, from
// the drive's root (drive_descriptors.h). Empty with problem set when the path leads nowhere (a
// missing folder on the way, a file, a device).
std::filesystem::path host_target_of(const std::string& path, std::string& problem);
// The target folder (path as typed, host_target as host_target_of gave it), made when missing and
// opened as a folder descriptor: a DOS path is reached from its drive's root at this moment, so a
// folder on the way swapped for a link leading out of the drive is never followed. Invalid with
// problem set when it cannot be made or opened.
dos::host_descriptor open_target_folder(const std::string& path,
                                        const std::filesystem::path& host_target,
                                        std::string& problem);
// Removes the target folder when it is empty, reached as open_target_folder reaches it.
void remove_empty_target_folder(const std::string& path, const std::filesystem::path& host_target);
// The machine directory (DOSMACHINE), where the tool keeps its log. Named by the environment
// alone when no DOS path needed the machine: a run given host paths never sets it up.
std::filesystem::path machine_directory();
// Where relative paths were taken from, for the run's record (UTF-8): "current directory
// C:\GAMES (host folder /home/me/c/games)" once a DOS path set the machine up, else "current
// host folder /home/me".
std::string current_place();

}  // namespace extractors
