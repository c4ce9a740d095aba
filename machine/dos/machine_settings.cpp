// The machine's settings from the environment: the machine directory, the drives' host folders,
// the session to open or join, and the bound on an extractor run's output.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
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

// A drive's host folder is refused when its name holds a control character: such a name is
// nothing a user types, and what the machine hands on would carry it (the session file, a
// child's folder).
void refuse_control_characters(char drive, const fs::path& folder) {
    const std::string& name = folder.native();
    bool control = std::any_of(name.begin(), name.end(), [](char character) {
        auto byte = static_cast<unsigned char>(character);
        return byte < 0x20 || byte == 0x7F;
    });
    if (!control) return;
    std::string shown;
    for (char character : name) {
        auto byte = static_cast<unsigned char>(character);
        if (byte < 0x20 || byte == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", byte);
            shown += code;
        } else {
            shown += character;
        }
    }
    throw dos_error(error_kind::unusable_drive, std::string("drive ") + drive +
                                                    ": the host folder \"" + shown +
                                                    "\" holds a control character in its name");
}

}  // namespace

std::optional<std::uint64_t> size_setting_value(std::string_view text) {
    int shift = 0;
    if (!text.empty()) {
        switch (text.back()) {
            case 'K':
            case 'k':
                shift = 10;
                break;
            case 'M':
            case 'm':
                shift = 20;
                break;
            case 'G':
            case 'g':
                shift = 30;
                break;
            default:
                break;
        }
        if (shift != 0) text.remove_suffix(1);
    }
    std::uint64_t value = 0;
    const char* const last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    if (text.empty() || error != std::errc() || end != last) return std::nullopt;
    if (value > (UINT64_MAX >> shift)) return std::nullopt;
    return value << shift;
}

std::optional<std::uint64_t> max_output_from_environment(std::string& problem) {
    const std::string text = environment_value(max_output_variable);
    if (text.empty()) return std::nullopt;
    const auto bytes = size_setting_value(text);
    if (!bytes)
        problem = std::string(max_output_variable) + "=" + text +
                  " is no size (bytes, or a number with K, M or G; 0 for no limit): the default "
                  "limit holds";
    return bytes;
}

machine_settings settings_from_environment(session_sharing sharing) {
    machine_settings settings;
    settings.machine_directory = machine_directory_from_environment();
    std::error_code error;
    if (sharing == session_sharing::with_children) {
        settings.tries_machine_directory = true;
        fs::create_directories(settings.machine_directory / "sessions", error);
    }

    std::string c_drive = environment_value("DOSDRIVE_C");
    settings.mounts['C'] = c_drive.empty() ? fs::current_path(error) : fs::absolute(c_drive, error);
    for (char drive = 'D'; drive <= last_drive; ++drive) {
        std::string variable = std::string("DOSDRIVE_") + drive;
        std::string folder = environment_value(variable.c_str());
        if (!folder.empty() && fs::is_directory(folder, error)) {
            settings.mounts[drive] = fs::absolute(folder, error);
            refuse_control_characters(drive, settings.mounts[drive]);
        }
    }

    std::string session = environment_value("DOSSESSION");
    auto joined = session.empty() ? std::nullopt : joinable_session(session);
    const bool joining = joined.has_value();
    // A session joined names C: itself (the folder its opener took); only a new one takes it
    // here, and is refused before anything of it is made.
    if (!joining) refuse_control_characters('C', settings.mounts['C']);
    if (joining) {
        settings.session_file = session;
        settings.session_contents = std::move(joined);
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
