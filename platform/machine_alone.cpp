// A program that must be the only one of its kind on the machine takes the machine's hold for it
// first thing: a second one says who has it and ends before it touches anything.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "machine/dos/machine_directory.h"
#include "machine/dos/machine_hold.h"
#include "platform/program_lifecycle.h"

namespace {

// The machine directory as the DOS machine will take it, without setting anything up in it.
std::filesystem::path machine_directory_setting() {
    const char* setting = std::getenv("DOSMACHINE");
    std::error_code error;
    if (setting != nullptr && *setting != '\0') return std::filesystem::absolute(setting, error);
    return dos::default_machine_directory();
}

}  // namespace

void hold_machine_alone(std::string_view program_name) {
    const std::filesystem::path directory = machine_directory_setting();
    if (const auto problem = dos::machine_directory_problem(directory)) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return;  // the program goes on without the hold, as the machine goes on without it
    }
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
    std::fprintf(stderr, "%s\n",
                 dos::unwritable_machine_directory_message(directory, hold.error_number).c_str());
}
