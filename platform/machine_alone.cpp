// A program that must be the only one of its kind on the machine takes the machine's hold for it
// first thing: a second one says who has it and ends before it touches anything.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "machine/dos/machine_hold.h"
#include "platform/program_lifecycle.h"

namespace {

// The machine directory as the DOS machine will take it, without setting anything up in it.
std::filesystem::path machine_directory_setting() {
    const char* setting = std::getenv("DOSMACHINE");
    if (setting != nullptr && *setting != '\0') return std::filesystem::absolute(setting);
    const char* state_home = std::getenv("XDG_STATE_HOME");
    if (state_home != nullptr && std::filesystem::path(state_home).is_absolute())
        return std::filesystem::path(state_home) / "zokisuite";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "") / ".local" / "state" / "zokisuite";
}

}  // namespace

void hold_machine_alone(std::string_view program_name) {
    const std::filesystem::path directory = machine_directory_setting();
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    std::string name(program_name);
    for (char& letter : name)
        letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    const dos::machine_hold hold = dos::hold_machine(directory / (name + ".lock"));
    if (hold.held) return;
    if (hold.holder > 0) {
        std::fprintf(stderr, "%.*s is already running on this machine (process %ld)\n",
                     static_cast<int>(program_name.size()), program_name.data(),
                     static_cast<long>(hold.holder));
        std::exit(1);
    }
    std::fprintf(stderr, "Cannot write the machine directory %s: %s\n", directory.c_str(),
                 hold.problem.c_str());
}
