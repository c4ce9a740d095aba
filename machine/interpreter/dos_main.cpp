// The program "dos": "dos /C line" runs one command line and ends with its exit code; "dos"
// alone is the interactive prompt; "--help", "--version" and "/?" are answered first, and any
// other argument is a usage error (exit code 2). Whatever fails is said on one line (exit code 1).
#include <cstdio>
#include <exception>
#include <string>

#include "machine/dos/dos_machine.h"
#include "machine/interpreter/dos_options.h"
#include "machine/interpreter/interpreter.h"
#include "machine/interpreter/tool_locations.h"

int main(int argc, char** argv) {
    try {
        if (auto answer = dos::answer_dos_options({argv + 1, argv + argc})) {
            std::fputs(answer->text.c_str(), answer->on_standard_error ? stderr : stdout);
            return answer->exit_code;
        }
        std::string tail;
        for (int index = 1; index < argc; ++index) {
            if (index > 1) tail += ' ';
            tail += argv[index];
        }
        auto machine = dos::dos_machine::from_environment();
        dos::interpreter shell(*machine, dos::tool_directory());
        if (!tail.empty()) {
            std::string line = tail.substr(2);
            if (!line.empty() && line.front() == ' ') line.erase(0, 1);
            int status = shell.run_line(line);
            // A drive or directory change the caller will not see is told, once, on stderr.
            if (machine->change_unsaved()) {
                std::fprintf(stderr, "%s\r\n", machine->machine_directory_problem()->c_str());
            }
            return status;
        }
        return shell.run_interactive();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "dos: %s\r\n", error.what());
        return 1;
    }
}
