// The machine directory's default place and its one "cannot be written" message.
#include "machine/dos/machine_directory.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace dos {

namespace fs = std::filesystem;

namespace {

fs::path absolute_setting(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value || !fs::path(value).is_absolute()) return {};
    return value;
}

fs::path home_folder() {
    fs::path home = absolute_setting("HOME");
    if (!home.empty()) return home;
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) {
        fs::path from_database = user->pw_dir;
        if (from_database.is_absolute() && from_database != "/nonexistent") return from_database;
    }
    return {};
}

}  // namespace

fs::path default_machine_directory() {
    fs::path state_home = absolute_setting("XDG_STATE_HOME");
    if (!state_home.empty()) return state_home / "zokisuite";
    fs::path home = home_folder();
    if (!home.empty()) return home / ".local" / "state" / "zokisuite";
    return fs::temp_directory_path() / ("zokisuite-" + std::to_string(::getuid()));
}

fs::path machine_directory_from_environment() {
    const char* named = std::getenv("DOSMACHINE");
    const fs::path directory = named && *named ? fs::path(named) : default_machine_directory();
    std::error_code error;
    return fs::absolute(directory, error);
}

std::string unwritable_machine_directory_message(const fs::path& directory, int error_number) {
    return unwritable_machine_directory_message(directory, std::strerror(error_number));
}

std::string unwritable_machine_directory_message(const fs::path& directory,
                                                 std::string_view reason) {
    return "Cannot write the machine directory " + directory.string() + ": " + std::string(reason);
}

std::optional<std::string> machine_directory_problem(const fs::path& directory) {
    std::error_code error;
    fs::create_directories(directory, error);
    if (error) return unwritable_machine_directory_message(directory, error.value());
    fs::path probe = directory / (".probe." + std::to_string(::getpid()));
    int descriptor = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        int reason = errno;
        if (reason != EEXIST) return unwritable_machine_directory_message(directory, reason);
    } else {
        ::close(descriptor);
    }
    ::unlink(probe.c_str());
    return std::nullopt;
}

}  // namespace dos
