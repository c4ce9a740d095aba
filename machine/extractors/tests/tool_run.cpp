// Test helpers: fork/exec with a pipe, no shell between the test and the program.
#include "machine/extractors/tests/tool_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "machine/extractors/crc.h"

namespace extractors::testing {

namespace {

program_result run(const std::string& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& directory, bool dos_machine) {
    program_result result;
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return result;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipe_ends[1], 1);
        dup2(pipe_ends[1], 2);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        const int null_input = open("/dev/null", O_RDONLY);
        if (null_input >= 0) dup2(null_input, 0);
        if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
        if (dos_machine) {
            setenv("DOSDRIVE_C", directory.c_str(), 1);
            setenv("DOSMACHINE", (directory.string() + ".machine").c_str(), 1);
            unsetenv("DOSSESSION");
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(program.c_str(), argv.data());
        _exit(127);
    }
    close(pipe_ends[1]);
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
        if (got <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace

program_result run_program(const std::string& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& directory) {
    return run(program, arguments, directory, false);
}

program_result run_tool(const std::string& tool_name, const std::vector<std::string>& arguments,
                        const std::filesystem::path& c_drive) {
    return run(std::string(ZOKI_TOOL_DIRECTORY) + "/" + tool_name, arguments, c_drive, true);
}

program_result run_dos_line(const std::string& line, const std::filesystem::path& c_drive) {
    return run(std::string(ZOKI_BUILD_DIRECTORY) + "/bin/dos", {"/C", line}, c_drive, true);
}

bool have_program(const std::string& program) {
    return run_program("sh", {"-c", "command -v " + program + " >/dev/null"}).exit_code == 0;
}

std::map<std::string, std::string> read_tree(const std::filesystem::path& root) {
    std::map<std::string, std::string> tree;
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::string relative = std::filesystem::relative(it->path(), root).string();
        if (it->is_symlink())
            tree[relative + "@"] = std::filesystem::read_symlink(it->path()).string();
        else if (it->is_directory())
            tree[relative + "/"] = "";
        else
            tree[relative] = file_digest(read_file(it->path()));
    }
    return tree;
}

std::string file_digest(const std::string& contents) {
    if (contents.size() <= 64) return contents;
    const auto crc =
        crc32_update(0, {reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()});
    char text[64];
    std::snprintf(text, sizeof text, "<%zu bytes, CRC %08X>", contents.size(), crc);
    return text;
}

void write_file(const std::filesystem::path& path, const std::string& contents) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

temporary_folder::temporary_folder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "extractor-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
}

temporary_folder::~temporary_folder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    // The DOS machine directory run_tool gives the tools beside the folder.
    std::filesystem::remove_all(path_.string() + ".machine", error);
}

std::filesystem::path fixture_directory() {
    return ZOKI_FIXTURE_DIRECTORY;
}

long long modification_time(const std::filesystem::path& path) {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::file_clock::to_sys(std::filesystem::last_write_time(path))
                   .time_since_epoch())
        .count();
}

}  // namespace extractors::testing
