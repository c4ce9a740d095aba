// The built-ins that look at the machine rather than at files: CLS, VER, VOL, DATE, TIME,
// PAUSE.
// DATE and TIME show the host's clock and refuse to set it; they are built in, so a host
// program of those names is never run in their place.
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "machine/dos/dos_error.h"
#include "machine/interpreter/builtin_commands.h"
#include "machine/interpreter/drive_volume.h"
#include "machine/interpreter/terminal_line_reader.h"

namespace dos {

namespace {

std::tm local_now(int& hundredths) {
    std::timespec now{};
    std::timespec_get(&now, TIME_UTC);
    std::tm local{};
    ::localtime_r(&now.tv_sec, &local);
    hundredths = static_cast<int>(now.tv_nsec / 10000000);
    return local;
}

// Asks for a new value the way MS-DOS does; an answer other than an empty line is refused,
// since the machine keeps the host's clock.
int refuse_setting(command_context& context, const std::vector<std::string>& arguments,
                   std::string_view question, std::string_view what) {
    std::string answer;
    if (arguments.empty()) {
        context.write(question);
        if (!context.read_line(answer)) context.write_line("");
        if (answer.find_first_not_of(" \t") == std::string::npos) return 0;
    }
    context.write_line("The " + std::string(what) + " is the host's and cannot be set here");
    return 1;
}

}  // namespace

int clear_screen_command(command_context& context, const std::vector<std::string>&,
                         std::string_view) {
    if (::isatty(context.output)) context.write("\x1b[H\x1b[2J");
    return 0;
}

int version_command(command_context& context, const std::vector<std::string>&, std::string_view) {
    context.write_line("");
    context.write_line("MS-DOS Version 6.22 (the zokisuite DOS machine)");
    context.write_line("");
    return 0;
}

int volume_command(command_context& context, const std::vector<std::string>& arguments,
                   std::string_view) {
    char drive = context.machine.current_drive();
    if (!arguments.empty()) {
        const std::string& named = arguments[0];
        if (named.size() != 2 || named[1] != ':') {
            context.write_error_line(dos::unknown_drive_message);
            return 1;
        }
        drive = archive::upper_case(named.substr(0, 1))[0];
    }
    auto lines = volume_lines(context.machine, drive);
    if (!lines) {
        context.write_error_line(dos::unknown_drive_message);
        return 1;
    }
    context.write_line("");
    for (const auto& line : *lines) context.write_line(line);
    return 0;
}

// "Current date is Fri 12-25-2026", as MS-DOS 6.22 writes it for the United States.
int date_command(command_context& context, const std::vector<std::string>& arguments,
                 std::string_view) {
    int hundredths = 0;
    std::tm now = local_now(hundredths);
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    char text[64];
    std::snprintf(text, sizeof text, "Current date is %s %02d-%02d-%04d", days[now.tm_wday % 7],
                  now.tm_mon + 1, now.tm_mday, now.tm_year + 1900);
    if (arguments.empty()) context.write_line(text);
    return refuse_setting(context, arguments, "Enter new date (mm-dd-yy): ", "date");
}

// "Current time is  3:07:05.12p": the hour without a leading zero, a or p for the half day.
int time_command(command_context& context, const std::vector<std::string>& arguments,
                 std::string_view) {
    int hundredths = 0;
    std::tm now = local_now(hundredths);
    int hour = now.tm_hour % 12 == 0 ? 12 : now.tm_hour % 12;
    char text[64];
    std::snprintf(text, sizeof text, "Current time is %2d:%02d:%02d.%02d%c", hour, now.tm_min,
                  now.tm_sec, hundredths, now.tm_hour < 12 ? 'a' : 'p');
    if (arguments.empty()) context.write_line(text);
    return refuse_setting(context, arguments, "Enter new time: ", "time");
}

// Waits for one key. Ctrl-C ends the wait (a batch file then asks whether to go on); "^C" is
// shown here when the terminal's echo was off for the wait.
int pause_command(command_context& context, const std::vector<std::string>&, std::string_view) {
    context.write("Press any key to continue . . .");
    char key = 0;
    if (read_key(context, key) == terminal_read::interrupted) {
        if (::isatty(context.input)) context.write("^C");
        return 0;
    }
    context.write_line("");
    return 0;
}

}  // namespace dos
