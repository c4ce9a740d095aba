// The machine's tools run over a test's own drive C: and machine directory.
#include "test_support/machine_tools.h"

#include "test_support/program_start.h"

namespace test_support {

namespace {

program_result run_on_drive(const std::string& program, const std::vector<std::string>& arguments,
                            const std::filesystem::path& c_drive,
                            const std::vector<std::pair<std::string, std::string>>& more = {}) {
    std::vector<std::pair<std::string, std::string>> settings = {
        {"DOSDRIVE_C", c_drive.string()},
        {"DOSMACHINE", c_drive.string() + ".machine"},
        {"DOSSESSION", ""},
        {"DOSMAXOUTPUT", ""}};
    settings.insert(settings.end(), more.begin(), more.end());
    return run_with_settings(program, arguments, c_drive, settings);
}

}  // namespace

program_result run_tool(const std::string& tool_name, const std::vector<std::string>& arguments,
                        const std::filesystem::path& c_drive,
                        const std::vector<std::pair<std::string, std::string>>& more_settings) {
    return run_on_drive((tool_directory() / tool_name).string(), arguments, c_drive, more_settings);
}

program_result run_dos_line(const std::string& line, const std::filesystem::path& c_drive) {
    return run_on_drive((build_directory() / "bin" / "dos").string(), {"/C", line}, c_drive);
}

std::filesystem::path build_directory() {
    return ZOKI_BUILD_DIRECTORY;
}

std::filesystem::path tool_directory() {
    return ZOKI_TOOL_DIRECTORY;
}

std::filesystem::path fixture_directory() {
    return ZOKI_FIXTURE_DIRECTORY;
}

}  // namespace test_support
