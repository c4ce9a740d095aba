// Helpers for tests that run the real tool and the peers on this machine: temporary folders,
// running a program with its output captured, and reading a tree of files back.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace extractors::testing {

struct program_result {
    int exit_code = -1;
    std::string output;  // standard output and standard error together
};

// Runs a program (found on PATH when the name has no '/') with these arguments.
program_result run_program(const std::string& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& directory = {});
// Runs the built tool under one of its names "1".."8" with c_drive as drive C: (and its
// current folder) and a DOS machine directory of its own beside it.
program_result run_tool(const std::string& tool_name, const std::vector<std::string>& arguments,
                        const std::filesystem::path& c_drive);
// Runs one line through the machine's interpreter ("dos /C line"), as a program's command
// runner does, with the same drive C: and machine directory as run_tool.
program_result run_dos_line(const std::string& line, const std::filesystem::path& c_drive);
bool have_program(const std::string& program);

// Every entry under root: "dir/" for folders, "name" -> contents for files (file_digest of
// them), "name@" -> the link's target for symlinks.
std::map<std::string, std::string> read_tree(const std::filesystem::path& root);
// Short contents as they are, longer ones as their size and CRC-32 (so that a failed
// comparison prints a readable difference).
std::string file_digest(const std::string& contents);
void write_file(const std::filesystem::path& path, const std::string& contents);
std::string read_file(const std::filesystem::path& path);

class temporary_folder {
  public:
    temporary_folder();
    ~temporary_folder();
    temporary_folder(const temporary_folder&) = delete;
    temporary_folder& operator=(const temporary_folder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

std::filesystem::path fixture_directory();
// A file's modification time in seconds since 1970.
long long modification_time(const std::filesystem::path& path);

}  // namespace extractors::testing
