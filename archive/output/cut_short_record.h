// The record of a run that a signal cuts short. Every run of the tool leaves its record in
// extractions.log; one ended by Ctrl-C, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE (the screen it wrote
// to went away) gets it from the signal's handler: the date and time, the command line, where its
// paths were taken from, the report lines made so far and "ended by SIGINT" (the signal's name),
// appended under the log's lock before the signal takes its default action. The handler uses
// only async-signal-safe calls and what was made ready beforehand; it does not trim the log (the
// next run's record does).
#pragma once

#include <filesystem>
#include <string_view>

namespace archive::output {

// From now on the signals named above (those not ignored when the tool started) write the
// record into the log before they end the tool.
void arm_cut_short_record(const std::filesystem::path& log, std::string_view command_line);
// Where the paths were taken from: the record's line after its first (UTF-8).
void set_cut_short_place(std::string_view place);
// One report line (code page 437) for the record, as it is made. Nothing while not armed.
void note_cut_short_line(std::string_view line);
// The run writes its own record from here on: the signals take their default action again.
void disarm_cut_short_record();

}  // namespace archive::output
