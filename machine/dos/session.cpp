// The session: the current drive and directories a program shares with everything it starts,
// kept in a file of the machine directory's sessions/ folder. A session is new for a program
// started from a host shell; it is handed down only through DOSSESSION, and a file is joined only
// when the process that opened it is this one or one of its ancestors, so a file left by a
// process that died is never taken up by a later one that happens to get the same process id.
#include "machine/dos/session.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string_view>

#include "machine/dos/dos_machine.h"
#include "machine/dos/host_lookup.h"
#include "machine/dos/machine_directory.h"
#include "machine/dos/state_file.h"

namespace dos {

namespace fs = std::filesystem;

namespace {

// The parent of a process, from /proc/<id>/stat ("id (name) state parent ..."); 0 when unknown.
long parent_of(long process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 1));
    std::string state;
    long parent = 0;
    fields >> state >> parent;
    return parent;
}

// The process id a session file names itself after ("<id>.<random>").
long process_of_file_name(const std::string& name) {
    std::size_t digits = 0;
    while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[digits]))) ++digits;
    if (digits == 0 || (digits < name.size() && name[digits] != '.')) return 0;
    return std::strtol(name.substr(0, digits).c_str(), nullptr, 10);
}

}  // namespace

bool is_self_or_ancestor(long process) {
    if (process <= 0) return false;
    if (process == ::getpid()) return true;
    // The parent without /proc: the common case, a program joining the session of the one that
    // started it, reads no process status at all.
    long current = ::getppid();
    for (int depth = 1; depth < 256 && current > 0; ++depth) {
        if (current == process) return true;
        current = parent_of(current);
    }
    return false;
}

std::optional<std::string> joinable_session(const fs::path& file) {
    auto contents = read_state_file(file);
    if (!contents || contents->rfind("owner ", 0) != 0) return std::nullopt;
    if (!is_self_or_ancestor(std::strtol(contents->c_str() + 6, nullptr, 10))) return std::nullopt;
    return contents;
}

void remove_stale_sessions(const fs::path& sessions) {
    std::error_code error;
    for (const auto& entry : folder_entries(sessions)) {
        long process = process_of_file_name(entry.path().filename().string());
        if (process > 0 && ::kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH) {
            fs::remove(entry.path(), error);
        }
    }
}

fs::path new_session_file(const fs::path& sessions) {
    std::random_device random;
    std::string stem = std::to_string(::getpid()) + ".";
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        fs::path file = sessions / (stem + suffix);
        int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor >= 0) {
            ::close(descriptor);
            return file;
        }
        if (errno != EEXIST) return file;  // an unwritable folder: the session stays in memory
    }
    return sessions / (stem + "0");
}

// Session file: one setting a line, "owner <process id>", "c <host folder of C:>",
// "drive <letter>", "dir <letter> <path from the root, without the drive>"; the folder and the
// paths are written with escaped_field, so that each field keeps to its own line.
void dos_machine::load_session(const std::string& contents) {
    std::istringstream lines(contents);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("owner ", 0) == 0) {
            session_owner_ = std::strtol(line.c_str() + 6, nullptr, 10);
        } else if (line.rfind("c ", 0) == 0) {
            settings_.mounts['C'] = unescaped_field(std::string_view(line).substr(2));
        } else if (line.rfind("drive ", 0) == 0 && line.size() == 7 && is_drive_letter(line[6])) {
            current_drive_ = line[6];
        } else if (line.rfind("dir ", 0) == 0 && line.size() >= 7 && is_drive_letter(line[4])) {
            std::vector<std::string> names;
            try {
                for (auto& name :
                     parse_path(unescaped_field(std::string_view(line).substr(6))).names) {
                    if (name != "." && name != "..") names.push_back(archive::upper_case(name));
                }
            } catch (const dos_error&) {
                continue;
            }
            current_directories_[line[4]] = names;
        }
    }
}

void dos_machine::save_session() const {
    if (settings_.session_file.empty()) return;  // kept in this process alone
    std::string contents = "owner " + std::to_string(session_owner_) + "\n";
    contents += "c " + escaped_field(settings_.mounts.at('C').string()) + "\n";
    contents += std::string("drive ") + current_drive_ + "\n";
    for (const auto& [drive, names] : current_directories_) {
        contents += std::string("dir ") + drive + " " +
                    escaped_field(join_dos_path(drive, names).substr(2)) + "\n";
    }
    try {
        write_state_file(settings_.session_file, contents, false);
    } catch (const dos_error& error) {
        // The session lives on in this process; children then start at C:\.
        change_unsaved_ = true;
        if (!session_problem_) {
            session_problem_ =
                unwritable_machine_directory_message(settings_.machine_directory, error.what());
        }
    }
}

void dos_machine::reload_session() {
    if (settings_.session_file.empty()) return;
    if (auto contents = read_state_file(settings_.session_file)) {
        current_directories_.clear();
        load_session(*contents);
    }
}

}  // namespace dos
