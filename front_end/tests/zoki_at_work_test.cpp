// ZOKI at work in a real terminal (tmux), over the real interpreter and extractor: what the user
// sees while an extraction runs (each report line as it is made, the progress of a long member),
// the extraction ending with ZOKI, "scanning sub-directories..." seen during the start-up, and one
// ZOKI per machine.
//
// The extractor is held at a chosen point by stopping it (SIGSTOP) from the test: it is let run
// in short steps until /proc shows it at that point (a member put in place and the next one being
// written), then kept stopped while the screen is looked at. Time limits only bound a hang.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support/files.h"
#include "test_support/machine_tools.h"
#include "test_support/processes.h"
#include "test_support/temporary_folder.h"
#include "test_support/tmux_server.h"
#include "test_support/wait_until.h"

namespace {

namespace fs = std::filesystem;

using test_support::command_output;
using test_support::shell_quoted;

const fs::path zoki_program = test_support::build_directory() / "bin" / "zoki";
const fs::path extractor_program = test_support::tool_directory() / "3";
const fs::path interpreter_program = test_support::build_directory() / "bin" / "dos";

std::optional<std::string> missing_tools() {
    for (const char* tool : {"tmux", "zip"}) {
        if (!test_support::have_program(tool)) return std::string(tool) + " is not installed";
    }
    for (const auto& program : {zoki_program, extractor_program, interpreter_program}) {
        if (!fs::exists(program)) return program.string() + " is not built";
    }
    return std::nullopt;
}

bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds interval = std::chrono::milliseconds(20)) {
    return test_support::wait_until(condition, test_support::hang_limit, interval);
}

std::string link_of(const fs::path& path) {
    std::error_code error;
    auto target = fs::read_symlink(path, error);
    return error ? std::string() : target.string();
}

// The processes running the program whose current folder lies under the folder.
std::vector<pid_t> processes_of(const fs::path& program, const fs::path& under) {
    std::vector<pid_t> found;
    const std::string real_program = fs::weakly_canonical(program).string();
    const std::string folder = fs::weakly_canonical(under).string();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (link_of(entry.path() / "exe") != real_program) continue;
        if (!link_of(entry.path() / "cwd").starts_with(folder)) continue;
        found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

ino_t inode_of(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Whether the process has a file open in the folder other than the files already there.
bool writing_a_new_file_in(pid_t process, const fs::path& folder, const std::set<ino_t>& done) {
    const fs::path descriptors = "/proc/" + std::to_string(process) + "/fd";
    const std::string prefix = fs::weakly_canonical(folder).string() + "/";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(descriptors, error)) {
        if (!link_of(entry.path()).starts_with(prefix)) continue;
        const ino_t inode = inode_of(entry.path());
        if (inode != 0 && !done.contains(inode)) return true;
    }
    return false;
}

// A private tmux server with one 80x25 pane, a C: folder and a machine directory.
class zoki_machine {
  public:
    zoki_machine() {
        c_drive = root / "c";
        machine_directory = root / "machine";
        fs::create_directories(c_drive);
        fs::create_directories(machine_directory);
        std::ofstream(root / "tmux.conf") << "set -g status off\n";
        server = std::make_unique<test_support::tmux_server>(
            "zoki_work_" + std::to_string(::getpid()) + "_" + root.filename().string(),
            "-f " + shell_quoted((root / "tmux.conf").string()));
    }
    ~zoki_machine() {
        // Whatever a failed test left stopped or running is ended first.
        for (const auto& program : {extractor_program, interpreter_program, zoki_program}) {
            for (pid_t process : processes_of(program, root)) {
                ::kill(process, SIGKILL);
            }
        }
        server->stop();
    }

    std::string environment() const {
        return "env -u DOSSESSION -u DOSDRIVE_C -u COMSPEC DOSMACHINE=" +
               shell_quoted(machine_directory.string()) + " TERM=tmux-256color";
    }
    std::string tmux(const std::string& arguments) const {
        return command_output(server->command() + " " + arguments + " 2>&1");
    }

    // The pane runs zoki on C: and then notes its exit code.
    void start_zoki() {
        start_in_pane(shell_quoted(zoki_program.string()) + "; echo ZOKI-EXIT=$?");
    }
    // The pane runs the shell command on C: with the machine's settings.
    void start_in_pane(const std::string& command) {
        const std::string script = "cd " + shell_quoted(c_drive.string()) + " && " + environment() +
                                   " sh -c " + shell_quoted(command) + "; exec sleep 600";
        tmux("new-session -d -s zoki -x 80 -y 25 " + shell_quoted("sh -c " + shell_quoted(script)));
        tmux("set -s exit-empty off");
    }
    std::string screen() const { return tmux("capture-pane -p -t zoki"); }
    // Waits until the pane shows everything written to its terminal so far: a title of its own
    // is written after it, and the pane has read up to there once it has that title.
    bool shows_all_written() const {
        static int count = 0;
        const std::string title = "zoki-work-" + std::to_string(++count);
        std::string terminal = tmux("display -p -t zoki '#{pane_tty}'");
        while (!terminal.empty() && terminal.back() == '\n') terminal.pop_back();
        std::ofstream(terminal) << "\x1b]2;" << title << "\x1b\\";
        return wait_until(
            [&] { return tmux("display -p -t zoki '#{pane_title}'") == title + "\n"; });
    }
    void keys(const std::string& names) const { tmux("send-keys -t zoki " + names); }
    void type(const std::string& text) const { tmux("send-keys -t zoki -l " + shell_quoted(text)); }
    bool wait_for(const std::string& text) const {
        return wait_until([&] { return screen().find(text) != std::string::npos; });
    }

    std::optional<pid_t> zoki_process() const {
        std::optional<pid_t> found;
        wait_until([&] {
            auto processes = processes_of(zoki_program, c_drive);
            if (processes.size() == 1) found = processes.front();
            return found.has_value();
        });
        return found;
    }

    test_support::temporary_folder folder{"zoki_work"};
    fs::path root = folder.path();
    fs::path c_drive;
    fs::path machine_directory;
    std::unique_ptr<test_support::tmux_server> server;
};

// C:\BIG.ZIP: a short first member, then two members long enough to be held in the middle of.
void make_archive(const zoki_machine& machine) {
    const fs::path staging = machine.root / "staging";
    fs::create_directories(staging);
    std::ofstream(staging / "A.TXT") << "the first member\n";
    for (const char* name : {"BIG.DAT", "C.DAT"}) {
        std::ofstream big(staging / name, std::ios::binary);
        const std::string block(1 << 20, '\0');
        for (int i = 0; i < 48; ++i) big << block;
    }
    command_output("cd " + shell_quoted(staging.string()) +
                   " && zip -q ../c/big.zip A.TXT BIG.DAT C.DAT");
}

// From the splash of a started ZOKI to the extractor of "3 -d -$ -e big.zip out".
void request_zip_extraction(zoki_machine& machine) {
    ASSERT_TRUE(machine.wait_for("Press Any Key Continue !")) << machine.screen();
    machine.type("x");
    ASSERT_TRUE(machine.wait_for("Quit ZOKI")) << machine.screen();
    machine.keys("Down Down Enter");
    ASSERT_TRUE(machine.wait_for("Virtual Disk System (HD) ...")) << machine.screen();
    machine.keys("Enter");
    ASSERT_TRUE(machine.wait_for("Source Path:")) << machine.screen();
    machine.type("big.zip");
    machine.keys("Enter");
    ASSERT_TRUE(machine.wait_for("Target Path:")) << machine.screen();
    machine.type("out");
    machine.keys("Enter");
}

void start_zip_extraction(zoki_machine& machine) {
    machine.start_zoki();
    ASSERT_NO_FATAL_FAILURE(request_zip_extraction(machine));
}

// The extractor of the machine, held stopped between the test's steps.
class held_extractor {
  public:
    explicit held_extractor(const zoki_machine& machine) : machine_(machine) {
        // The extractor runs a few tenths of a second and a step of it a few milliseconds: while
        // it is held the test runs ahead of the machine's other work (where it may), and it is
        // looked for at once and often, so that a loaded machine does not let the whole run, or
        // much more than a step, pass between two looks.
        errno = 0;
        priority_ = ::getpriority(PRIO_PROCESS, 0);
        raised_ = errno == 0 && ::setpriority(PRIO_PROCESS, 0, priority_ - 10) == 0;
        wait_until(
            [&] {
                auto processes = processes_of(extractor_program, machine.root);
                if (processes.size() == 1) {
                    pid_ = processes.front();
                    ::kill(pid_, SIGSTOP);
                }
                return pid_ > 0;
            },
            std::chrono::milliseconds(1));
    }
    ~held_extractor() {
        release();
        if (raised_) ::setpriority(PRIO_PROCESS, 0, priority_);
    }
    bool found() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Lets it run in short steps until it has put the member in place and is writing the next.
    bool hold_after(const std::string& member) {
        const fs::path out = machine_.c_drive / "out";
        return step_until([&] {
            if (!fs::exists(out / member)) return false;
            std::set<ino_t> done;
            for (const auto& entry : fs::directory_iterator(out)) {
                done.insert(inode_of(entry.path()));
            }
            return writing_a_new_file_in(pid_, out, done);
        });
    }
    // Lets it run in short steps until the condition holds, one step right after the other: on
    // a loaded machine a step may give it little of a core.
    bool step_until(const std::function<bool()>& condition) {
        return wait_until(
            [&] {
                if (condition()) return true;
                ::kill(pid_, SIGCONT);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                ::kill(pid_, SIGSTOP);
                // A step may be long on a loaded machine: what it wrote is looked at before
                // the next, so that no state it showed is missed.
                machine_.shows_all_written();
                return condition();
            },
            std::chrono::milliseconds(0));
    }
    void release() {
        if (pid_ > 0) ::kill(pid_, SIGCONT);
    }

  private:
    const zoki_machine& machine_;
    pid_t pid_ = -1;
    int priority_ = 0;
    bool raised_ = false;
};

std::vector<std::string> rows_of(const std::string& screen) {
    std::vector<std::string> rows;
    std::istringstream lines(screen);
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    return rows;
}

TEST(zoki_at_work, each_report_line_is_on_screen_while_the_extractor_runs) {
    if (auto why = missing_tools()) GTEST_SKIP() << *why;
    zoki_machine machine;
    make_archive(machine);
    start_zip_extraction(machine);
    held_extractor extractor(machine);
    ASSERT_TRUE(extractor.found()) << machine.screen();
    ASSERT_TRUE(extractor.hold_after("A.TXT")) << machine.screen();
    // Stopped in the middle of BIG.DAT: the line of A.TXT is on screen already.
    EXPECT_TRUE(machine.wait_for("Extracting: A.TXT")) << machine.screen();
    EXPECT_EQ(machine.screen().find("BIG.DAT"), std::string::npos) << machine.screen();
    extractor.release();
    ASSERT_TRUE(machine.wait_for("Quit ZOKI")) << machine.screen();
    machine.keys("Escape");
    EXPECT_TRUE(machine.wait_for("ZOKI-EXIT=0")) << machine.screen();
}

TEST(zoki_at_work, a_long_member_shows_how_far_it_has_got_on_its_own_line) {
    if (auto why = missing_tools()) GTEST_SKIP() << *why;
    zoki_machine machine;
    make_archive(machine);
    start_zip_extraction(machine);
    held_extractor extractor(machine);
    ASSERT_TRUE(extractor.found()) << machine.screen();
    ASSERT_TRUE(extractor.hold_after("A.TXT")) << machine.screen();
    // BIG.DAT has taken more than a second once this pause is over.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const std::regex progress(R"(Extracting: BIG\.DAT  ([0-9]+)%\s*)");
    std::vector<std::string> rows;
    std::size_t progress_row = 0;
    ASSERT_TRUE(extractor.step_until([&] {
        rows = rows_of(machine.screen());
        for (std::size_t row = 0; row < rows.size(); ++row) {
            if (std::regex_match(rows[row], progress)) {
                progress_row = row;
                return true;
            }
        }
        return false;
    })) << machine.screen();
    // Right below the line of the member before it, and nowhere else.
    ASSERT_GT(progress_row, 0u);
    EXPECT_EQ(rows[progress_row - 1], "Extracting: A.TXT");
    // When the member is done, its line is the plain "Extracting:" line, in the same place.
    ASSERT_TRUE(extractor.hold_after("BIG.DAT")) << machine.screen();
    ASSERT_TRUE(wait_until([&] {
        rows = rows_of(machine.screen());
        return rows.size() > progress_row && rows[progress_row] == "Extracting: BIG.DAT";
    })) << machine.screen();
    EXPECT_EQ(machine.screen().find('%'), std::string::npos) << machine.screen();
    extractor.release();
    ASSERT_TRUE(machine.wait_for("Quit ZOKI")) << machine.screen();
}

TEST(zoki_at_work, on_a_terminal_the_tool_shows_progress_and_into_a_file_it_writes_only_lines) {
    if (auto why = missing_tools()) GTEST_SKIP() << *why;
    struct case_ {
        std::string name;
        std::string redirection;  // of the tool's output in the pane's shell
        bool progress;            // whether the held member's progress is to be seen
    };
    const std::vector<case_> cases = {
        {"a terminal", "", true},
        {"a file", " > report.txt", false},
        {"another program's pipe", " | cat > report.txt", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        zoki_machine machine;
        make_archive(machine);
        machine.start_in_pane(shell_quoted(extractor_program.string()) + " -d -$ -e big.zip out" +
                              test.redirection + "; echo TOOL-EXIT=$?");
        held_extractor extractor(machine);
        ASSERT_TRUE(extractor.found()) << machine.screen();
        ASSERT_TRUE(extractor.hold_after("A.TXT")) << machine.screen();
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        if (test.progress) {
            EXPECT_TRUE(extractor.step_until([&] {
                return machine.screen().find("Extracting: BIG.DAT  ") != std::string::npos &&
                       machine.screen().find('%') != std::string::npos;
            })) << machine.screen();
        }
        // BIG.DAT goes on after more than a second: into a file or a pipe only its line goes.
        extractor.release();
        ASSERT_TRUE(machine.wait_for("TOOL-EXIT=0")) << machine.screen();
        if (!test.progress) {
            EXPECT_EQ(test_support::read_file(machine.c_drive / "report.txt"),
                      "Extracting: A.TXT\r\nExtracting: BIG.DAT\r\nExtracting: C.DAT\r\n3 file(s) "
                      "extracted\r\n");
        }
    }
}

TEST(zoki_at_work, ending_zoki_ends_the_extraction_it_started) {
    if (auto why = missing_tools()) GTEST_SKIP() << *why;
    for (const int ending : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(ending);
        zoki_machine machine;
        make_archive(machine);
        start_zip_extraction(machine);
        const auto zoki = machine.zoki_process();
        ASSERT_TRUE(zoki);
        held_extractor extractor(machine);
        ASSERT_TRUE(extractor.found()) << machine.screen();
        ASSERT_TRUE(extractor.hold_after("A.TXT")) << machine.screen();
        ASSERT_EQ(::kill(*zoki, ending), 0);
        EXPECT_TRUE(machine.wait_for("ZOKI-EXIT=" + std::to_string(128 + ending)))
            << machine.screen();
        // Neither the interpreter nor the extractor is left running, and the extraction stopped.
        EXPECT_TRUE(wait_until([&] {
            return processes_of(extractor_program, machine.root).empty() &&
                   processes_of(interpreter_program, machine.root).empty();
        })) << "still running: "
            << processes_of(extractor_program, machine.root).size() << " extractor(s), "
            << processes_of(interpreter_program, machine.root).size() << " interpreter(s)";
        EXPECT_FALSE(fs::exists(machine.c_drive / "out" / "C.DAT"));
    }
}

// The state letter of /proc/PID/stat: 'T' stopped, 'S' sleeping, 'R' running ...
char state_of(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end = line.rfind(')');
    return end == std::string::npos || end + 2 >= line.size() ? '?' : line[end + 2];
}

TEST(zoki_at_work, ctrl_z_suspends_the_extraction_with_zoki_and_fg_goes_on_with_both) {
    if (auto why = missing_tools()) GTEST_SKIP() << *why;
    if (!test_support::have_program("bash")) GTEST_SKIP() << "bash is not installed";
    zoki_machine machine;
    make_archive(machine);
    // An interactive shell with job control, where Ctrl-Z and fg work as a user has them.
    machine.tmux("new-session -d -s zoki -x 80 -y 25 " +
                 shell_quoted("cd " + shell_quoted(machine.c_drive.string()) + " && " +
                              machine.environment() + " PS1='$ ' bash --norc --noprofile -i"));
    machine.tmux("set -s exit-empty off");
    machine.type(shell_quoted(zoki_program.string()));
    machine.keys("Enter");
    ASSERT_NO_FATAL_FAILURE(request_zip_extraction(machine));
    held_extractor extractor(machine);
    ASSERT_TRUE(extractor.found()) << machine.screen();
    ASSERT_TRUE(extractor.hold_after("A.TXT")) << machine.screen();
    const auto interpreters = processes_of(interpreter_program, machine.root);
    ASSERT_EQ(interpreters.size(), 1u);
    const pid_t interpreter = interpreters.front();

    machine.keys("C-z");
    ASSERT_TRUE(machine.wait_for("Stopped")) << machine.screen();
    // The interpreter, which the test never stopped, is stopped with ZOKI.
    EXPECT_TRUE(wait_until([&] { return state_of(interpreter) == 'T'; })) << state_of(interpreter);
    machine.type("fg");
    machine.keys("Enter");
    EXPECT_TRUE(wait_until([&] { return state_of(interpreter) != 'T'; }));
    // ZOKI and what it started go on to the end of the extraction.
    extractor.release();
    ASSERT_TRUE(machine.wait_for("Quit ZOKI")) << machine.screen();
    EXPECT_TRUE(fs::exists(machine.c_drive / "out" / "C.DAT"));
    machine.keys("Escape");
    ASSERT_TRUE(wait_until([&] { return processes_of(zoki_program, machine.root).empty(); }));
    machine.type("echo ZOKI-EXIT=$?");
    machine.keys("Enter");
    EXPECT_TRUE(machine.wait_for("ZOKI-EXIT=0")) << machine.screen();
}

// Where a signal comes: at the splash, at the menu, or during an extraction (the extractor held
// in the middle of its second member).
enum class zoki_place { splash, menu, extraction };
struct place_row {
    const char* name;
    zoki_place place;
};
constexpr place_row zoki_places[] = {{"at the splash", zoki_place::splash},
                                     {"at the menu", zoki_place::menu},
                                     {"during an extraction", zoki_place::extraction}};

void go_to(zoki_machine& machine, zoki_place place, std::optional<held_extractor>& extractor) {
    if (place == zoki_place::extraction) {
        ASSERT_NO_FATAL_FAILURE(request_zip_extraction(machine));
        extractor.emplace(machine);
        ASSERT_TRUE(extractor->found()) << machine.screen();
        ASSERT_TRUE(extractor->hold_after("A.TXT")) << machine.screen();
        return;
    }
    ASSERT_TRUE(machine.wait_for("Press Any Key Continue !")) << machine.screen();
    if (place == zoki_place::menu) {
        machine.type("x");
        ASSERT_TRUE(machine.wait_for("Quit ZOKI")) << machine.screen();
    }
}

// The modes of the pane's terminal that ZOKI sets while it has the terminal.
std::string terminal_modes(const zoki_machine& machine) {
    return machine.tmux(
        "display -p -t zoki 'alternate screen #{alternate_on}, cursor shown #{cursor_flag}, "
        "any-motion mouse #{mouse_any_flag}, autowrap #{wrap_flag}'");
}
const std::string modes_given_back =
    "alternate screen 0, cursor shown 1, any-motion mouse 0, autowrap 1\n";

bool terminal_taken(const zoki_machine& machine) {
    const std::string modes = terminal_modes(machine);
    return modes.find("alternate screen 1") != std::string::npos &&
           modes.find("any-motion mouse 1") != std::string::npos;
}

// The signals the process catches (SigCgt of /proc/PID/status).
std::set<int> caught_signals(pid_t process) {
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    std::set<int> caught;
    for (std::string line; std::getline(status, line);) {
        if (!line.starts_with("SigCgt:")) continue;
        const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        for (int signal_number = 1; signal_number <= 64; ++signal_number) {
            if (mask & (1ULL << (signal_number - 1))) caught.insert(signal_number);
        }
    }
    return caught;
}

// ZOKI catches every signal it gives the terminal back on.
void expect_terminal_signals_caught(pid_t zoki) {
    const std::set<int> caught = caught_signals(zoki);
    for (const int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGTSTP}) {
        EXPECT_TRUE(caught.contains(signal_number)) << "signal " << signal_number;
    }
}

const std::map<int, std::string> signal_names = {
    {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};

TEST(zoki_at_work, an_end_by_signal_gives_the_terminal_back_wherever_it_comes) {
    if (auto why = missing_tools()) GTEST_SKIP() << *why;
    for (const int ending : {SIGTERM, SIGHUP, SIGINT}) {
        for (const auto& where : zoki_places) {
            SCOPED_TRACE(std::string("signal ") + std::to_string(ending) + " " + where.name);
            zoki_machine machine;
            if (where.place == zoki_place::extraction) make_archive(machine);
            const std::string before = (machine.root / "stty_before").string();
            const std::string after = (machine.root / "stty_after").string();
            machine.start_in_pane("stty -a > " + shell_quoted(before) + "; " +
                                  shell_quoted(zoki_program.string()) +
                                  "; echo ZOKI-EXIT=$?; stty -a > " + shell_quoted(after) +
                                  "; echo SHELL-AFTER-ZOKI");
            std::optional<held_extractor> extractor;
            ASSERT_NO_FATAL_FAILURE(go_to(machine, where.place, extractor));
            const auto zoki = machine.zoki_process();
            ASSERT_TRUE(zoki);
            ASSERT_TRUE(wait_until([&] { return terminal_taken(machine); }))
                << terminal_modes(machine);
            expect_terminal_signals_caught(*zoki);

            ASSERT_EQ(::kill(*zoki, ending), 0);
            ASSERT_TRUE(machine.wait_for("ZOKI-EXIT=" + std::to_string(128 + ending)))
                << machine.screen();
            ASSERT_TRUE(machine.wait_for("SHELL-AFTER-ZOKI")) << machine.screen();
            EXPECT_EQ(terminal_modes(machine), modes_given_back);
            EXPECT_EQ(test_support::read_file(after), test_support::read_file(before));
            if (where.place == zoki_place::extraction) {
                // The extraction it cut short is in the machine's log, with how it ended.
                const std::string log =
                    test_support::read_file(machine.machine_directory / "extractions.log");
                EXPECT_TRUE(log.ends_with("  Extracting: A.TXT\n  ended by " +
                                          signal_names.at(ending) + "\n"))
                    << log;
            }
        }
    }
}

TEST(zoki_at_work, ctrl_z_gives_the_terminal_back_and_fg_takes_it_again_wherever_it_comes) {
    if (auto why = missing_tools()) GTEST_SKIP() << *why;
    if (!test_support::have_program("bash")) GTEST_SKIP() << "bash is not installed";
    for (const auto& where : zoki_places) {
        SCOPED_TRACE(where.name);
        zoki_machine machine;
        if (where.place == zoki_place::extraction) make_archive(machine);
        const std::string before = (machine.root / "stty_before").string();
        const std::string after = (machine.root / "stty_after").string();
        // An interactive shell with job control, where Ctrl-Z and fg work as a user has them.
        machine.tmux("new-session -d -s zoki -x 80 -y 25 " +
                     shell_quoted("cd " + shell_quoted(machine.c_drive.string()) + " && " +
                                  machine.environment() + " PS1='$ ' bash --norc --noprofile -i"));
        machine.tmux("set -s exit-empty off");
        // The words the test waits for are printed by the shell, never typed as they are.
        machine.type("stty -a > " + shell_quoted(before) + "; " +
                     shell_quoted(zoki_program.string()));
        machine.keys("Enter");
        std::optional<held_extractor> extractor;
        ASSERT_NO_FATAL_FAILURE(go_to(machine, where.place, extractor));
        const auto zoki = machine.zoki_process();
        ASSERT_TRUE(zoki);
        ASSERT_TRUE(wait_until([&] { return terminal_taken(machine); })) << terminal_modes(machine);
        expect_terminal_signals_caught(*zoki);

        machine.keys("C-z");
        ASSERT_TRUE(machine.wait_for("Stopped")) << machine.screen();
        EXPECT_EQ(terminal_modes(machine), modes_given_back);
        machine.type("stty -a > " + shell_quoted(after) + "; echo STTY-\"\"NOTED");
        machine.keys("Enter");
        ASSERT_TRUE(machine.wait_for("STTY-NOTED")) << machine.screen();
        EXPECT_EQ(test_support::read_file(after), test_support::read_file(before));

        machine.type("fg");
        machine.keys("Enter");
        EXPECT_TRUE(wait_until([&] { return terminal_taken(machine); })) << terminal_modes(machine);
        if (where.place == zoki_place::extraction) extractor->release();
        if (where.place == zoki_place::splash) machine.type("x");
        ASSERT_TRUE(machine.wait_for("Quit ZOKI")) << machine.screen();
        machine.keys("Escape");
        ASSERT_TRUE(wait_until([&] { return processes_of(zoki_program, machine.root).empty(); }));
        machine.type("echo ZOKI-EXIT=$?");
        machine.keys("Enter");
        EXPECT_TRUE(machine.wait_for("ZOKI-EXIT=0")) << machine.screen();
        EXPECT_EQ(terminal_modes(machine), modes_given_back);
    }
}

TEST(zoki_at_work, scanning_sub_directories_is_seen_while_the_start_up_runs) {
    if (auto why = missing_tools()) GTEST_SKIP() << *why;
    zoki_machine machine;
    // The start-up's "subst e: c:\" waits while the test holds the substitution table's lock.
    const fs::path lock = machine.machine_directory / "substitutions.lock";
    const int held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    machine.start_zoki();
    const bool seen = machine.wait_for("scanning sub-directories...");
    const std::string screen = machine.screen();
    ::close(held);
    EXPECT_TRUE(seen) << screen;
    const auto rows = rows_of(screen);
    if (seen && rows.size() >= 10) {
        EXPECT_EQ(rows[9], std::string(29, ' ') + "scanning sub-directories...");
    }
    ASSERT_TRUE(machine.wait_for("Press Any Key Continue !")) << machine.screen();
    machine.type("x");
    ASSERT_TRUE(machine.wait_for("Quit ZOKI")) << machine.screen();
    machine.keys("Escape");
    EXPECT_TRUE(machine.wait_for("ZOKI-EXIT=0")) << machine.screen();
}

// Runs a program on the machine's C: without a terminal; its output and exit code.
std::string run_beside(const zoki_machine& machine, const fs::path& program,
                       const std::string& arguments = "") {
    return command_output("cd " + shell_quoted(machine.c_drive.string()) + " && " +
                          machine.environment() + " timeout -s KILL 120 " +
                          shell_quoted(program.string()) + " " + arguments +
                          " </dev/null 2>&1; echo EXIT=$?");
}

TEST(zoki_at_work, a_second_zoki_on_the_machine_says_so_and_touches_nothing) {
    if (auto why = missing_tools()) GTEST_SKIP() << *why;
    zoki_machine machine;
    machine.start_zoki();
    ASSERT_TRUE(machine.wait_for("Press Any Key Continue !")) << machine.screen();
    const auto first = machine.zoki_process();
    ASSERT_TRUE(first);
    std::ofstream(machine.c_drive / "suba") << "the user's own file\n";
    const auto before = fs::last_write_time(machine.c_drive / "suba");

    EXPECT_EQ(run_beside(machine, zoki_program),
              "ZOKI is already running on this machine (process " + std::to_string(*first) +
                  ")\nEXIT=1\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(machine.c_drive)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"suba"});
    EXPECT_EQ(fs::last_write_time(machine.c_drive / "suba"), before);
    // The interpreter takes no such hold.
    EXPECT_NE(run_beside(machine, interpreter_program, "/C echo free").find("free\r\nEXIT=0"),
              std::string::npos);

    // The hold goes with its process, however it ends.
    ::kill(*first, SIGKILL);
    ASSERT_TRUE(machine.wait_for("ZOKI-EXIT=137")) << machine.screen();
    machine.tmux("kill-session -t zoki");
    machine.start_zoki();
    ASSERT_TRUE(machine.wait_for("Press Any Key Continue !")) << machine.screen();
    machine.type("x");
    ASSERT_TRUE(machine.wait_for("Quit ZOKI")) << machine.screen();
    machine.keys("Escape");
    EXPECT_TRUE(machine.wait_for("ZOKI-EXIT=0")) << machine.screen();
}

TEST(zoki_at_work, without_a_terminal_zoki_says_so_and_touches_nothing) {
    if (auto why = missing_tools()) GTEST_SKIP() << *why;
    struct case_row {
        const char* name;
        bool input_from_the_terminal;  // in the pane, with only the output redirected
    };
    for (const auto& row : {case_row{"neither input nor output a terminal", false},
                            {"the output into a file", true}}) {
        SCOPED_TRACE(row.name);
        zoki_machine machine;
        // What an earlier Virtual Disk run left: A: mapped onto the work directory, and a file
        // unpacked into it.
        for (const char* line : {"md c:\\dos\\kvt$$$.$$$", "subst a: c:\\dos\\kvt$$$.$$$"}) {
            const std::string done =
                run_beside(machine, interpreter_program, "/C " + shell_quoted(line));
            ASSERT_NE(done.find("EXIT=0"), std::string::npos) << line << ": " << done;
        }
        const auto unpacked_folder =
            test_support::find_in_any_case(machine.machine_directory / "DOS", "kvt$$$.$$$");
        ASSERT_TRUE(unpacked_folder);
        std::ofstream(*unpacked_folder / "UNPACKED.TXT") << "unpacked last time\n";

        std::string output;
        if (row.input_from_the_terminal) {
            const fs::path report = machine.root / "report";
            machine.start_in_pane(shell_quoted(zoki_program.string()) + " > " +
                                  shell_quoted(report.string()) + " 2>&1; echo ZOKI-EXIT=$?");
            ASSERT_TRUE(machine.wait_for("ZOKI-EXIT=")) << machine.screen();
            const auto rows = rows_of(machine.screen());
            output = test_support::read_file(report) +
                     "EXIT=" + rows.front().substr(std::string("ZOKI-EXIT=").size()) + "\n";
        } else {
            output = run_beside(machine, zoki_program);
        }
        EXPECT_EQ(output,
                  "zoki: not started from a terminal, so the text screen cannot be shown\n"
                  "EXIT=1\n");
        EXPECT_TRUE(fs::exists(*unpacked_folder / "UNPACKED.TXT"));
        const std::string listing = run_beside(machine, interpreter_program, "/C subst");
        EXPECT_NE(listing.find("A: => C:\\DOS\\KVT$$$.$$$"), std::string::npos) << listing;
        EXPECT_TRUE(fs::is_empty(machine.c_drive));
    }
}

TEST(zoki_at_work, an_unwritable_machine_directory_is_said_and_zoki_runs_without_the_hold) {
    if (auto why = missing_tools()) GTEST_SKIP() << *why;
    zoki_machine machine;
    // A file where the machine directory should be: nobody can make it, not even root.
    fs::remove_all(machine.machine_directory);
    std::ofstream(machine.machine_directory) << "not a folder\n";
    const std::string output = run_beside(machine, zoki_program);
    EXPECT_NE(
        output.find("Cannot write the machine directory " + machine.machine_directory.string()),
        std::string::npos)
        << output;
    EXPECT_EQ(output.find("already running"), std::string::npos) << output;
}

}  // namespace
