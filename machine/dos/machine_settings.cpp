// The machine's settings from the environment: the machine directory, the drives' host folders
// and the session to open or join.
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "machine/dos/dos_machine.h"
#include "machine/dos/machine_directory.h"
#include "machine/dos/session.h"

namespace dos {

namespace fs = std::filesystem;

namespace {

std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace

machine_settings settings_from_environment(session_sharing sharing) {
    machine_settings settings;
    settings.machine_directory = machine_directory_from_environment();
    std::error_code error;
    if (sharing == session_sharing::with_children) {
        settings.problem = machine_directory_problem(settings.machine_directory);
        fs::create_directories(settings.machine_directory / "sessions", error);
    }

    std::string c_drive = environment_value("DOSDRIVE_C");
    settings.mounts['C'] = c_drive.empty() ? fs::current_path(error) : fs::absolute(c_drive, error);
    for (char drive = 'D'; drive <= last_drive; ++drive) {
        std::string variable = std::string("DOSDRIVE_") + drive;
        std::string folder = environment_value(variable.c_str());
        if (!folder.empty() && fs::is_directory(folder, error)) {
            settings.mounts[drive] = fs::absolute(folder, error);
        }
    }

    std::string session = environment_value("DOSSESSION");
    if (!session.empty() && may_join_session(session)) {
        settings.session_file = session;
    } else if (sharing == session_sharing::none) {
        settings.owns_session = true;  // in memory: no file, no DOSSESSION for children
    } else {
        fs::path sessions = settings.machine_directory / "sessions";
        remove_stale_sessions(sessions);
        settings.session_file = new_session_file(sessions);
        settings.owns_session = true;
        ::setenv("DOSSESSION", settings.session_file.c_str(), 1);
    }
    return settings;
}

}  // namespace dos
