// The built machine's programs as tests run them: the extractor under one of its names "1".."8",
// a line through the interpreter "dos /C", each over a drive C: of the test's own; and where the
// build tree and the shared archive fixtures are.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "test_support/processes.h"

namespace test_support {

// Runs the built tool under one of its names "1".."8" with c_drive as drive C: (and its
// current folder) and a DOS machine directory of its own beside it ("<c_drive>.machine",
// removed with a temporary_folder); more_settings are set for it as well (an empty value
// removes one).
program_result run_tool(const std::string& tool_name, const std::vector<std::string>& arguments,
                        const std::filesystem::path& c_drive,
                        const std::vector<std::pair<std::string, std::string>>& more_settings = {});
// Runs one line through the machine's interpreter ("dos /C line"), as a program's command
// runner does, with the same drive C: and machine directory as run_tool.
program_result run_dos_line(const std::string& line, const std::filesystem::path& c_drive);

// The build tree the tests were built in, and its folder of the machine's tools.
std::filesystem::path build_directory();
std::filesystem::path tool_directory();
// The shared sample archives; tests that need them skip when the folder is absent.
std::filesystem::path fixture_directory();

}  // namespace test_support
