// The machine directory's own rules: where it lies by default, and the one message shown when
// it cannot be written (read-only, disk full, not ours), naming the folder and the host's reason.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dos {

// $XDG_STATE_HOME/zokisuite when that is an absolute path, else ~/.local/state/zokisuite with
// the home folder from HOME (when absolute) or the user database; never a relative folder, so
// the machine's state never lands inside C:. Without any home: /tmp/zokisuite-<uid>.
std::filesystem::path default_machine_directory();

// The machine directory the environment names: DOSMACHINE when set, else the default, made
// absolute. Neither made nor tried.
std::filesystem::path machine_directory_from_environment();

// "Cannot write the machine directory /x/zokisuite: Permission denied" for errno error_number.
std::string unwritable_machine_directory_message(const std::filesystem::path& directory,
                                                 int error_number);
// The same with the host's reason in words ("Read-only file system").
std::string unwritable_machine_directory_message(const std::filesystem::path& directory,
                                                 std::string_view reason);

// Makes the directory when missing and tries a file in it; the message above when it cannot
// take one, nullopt when it can.
std::optional<std::string> machine_directory_problem(const std::filesystem::path& directory);

}  // namespace dos
