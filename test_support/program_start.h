// Inside the test-support library: a program run with settings of the environment changed for
// it alone (an empty value removes the setting), for run_program and the machine's tools.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "test_support/processes.h"

namespace test_support {

program_result run_with_settings(const std::string& program,
                                 const std::vector<std::string>& arguments,
                                 const std::filesystem::path& directory,
                                 const std::vector<std::pair<std::string, std::string>>& settings);

}  // namespace test_support
