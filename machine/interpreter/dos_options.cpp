// "dos --help", "dos --version", "dos /?" and the usage error. Only the first argument is looked
// at: in "dos /C dir /?" the "/?" belongs to the line that is run.
#include "machine/interpreter/dos_options.h"

#include <string>

namespace dos {

namespace {

// As COMMAND.COM's own "/?": what it is, the syntax, one line per switch (CR LF, the DOS
// screen's line end).
constexpr const char* prompt_help =
    "Starts the machine's command interpreter.\r\n"
    "\r\n"
    "DOS [/C command]\r\n"
    "\r\n"
    "  /C command      Carries out the specified command and stops.\r\n"
    "\r\n"
    "Without /C, DOS shows its prompt; EXIT ends it.\r\n";

constexpr const char* usage_lines =
    "Usage: dos [/C LINE]\n"
    "       dos --help | --version | /?\n";

const std::string host_help =
    std::string(usage_lines) +
    "The command interpreter of the DOS machine of ZOKI, KRIL and QUELTA.\n"
    "\n"
    "  /C LINE     run one command line and end with its exit code\n"
    "  (nothing)   show a C:\\> prompt; EXIT ends it\n"
    "  --help      show this help and end\n"
    "  --version   show the version and end\n"
    "\n"
    "C: is the folder dos is started in (or DOSDRIVE_C); DOSDRIVE_D .. DOSDRIVE_Z mount further\n"
    "drives; the machine directory is DOSMACHINE, by default ~/.local/state/zokisuite.\n"
    "See dos(1).\n";

}  // namespace

std::optional<option_answer> answer_dos_options(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return std::nullopt;
    const std::string& first = arguments.front();
    if (first == "--help") return option_answer{host_help, 0};
    if (first == "--version") return option_answer{"dos (zokisuite) " ZOKI_VERSION "\n", 0};
    if (first == "/?") return option_answer{prompt_help, 0};
    // "/C LINE", or the line right after it as COMMAND.COM takes it: "/Cver".
    if (first.size() >= 2 && first[0] == '/' && (first[1] == 'C' || first[1] == 'c')) {
        return std::nullopt;
    }
    const std::string problem =
        first.starts_with('-') || first.starts_with('/')
            ? "unknown option " + first
            : "unexpected argument " + first + " (a line to run goes after /C)";
    return option_answer{"dos: " + problem + "\n" + usage_lines, 2, true};
}

}  // namespace dos
