// The prompt on a terminal: "dos" on a pseudo terminal of its own, keys sent as a terminal sends
// them, the lines they edit seen by what those lines print. Ctrl-C at the prompt and in a batch
// file too.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "machine/interpreter/tests/dos_session.h"
#include "test_support/wait_until.h"

namespace {

using test_support::write_file;

// "dos" with a pseudo terminal as its controlling terminal, everything it shows collected.
class terminal_prompt {
  public:
    explicit terminal_prompt(const dos_session& session) {
        child_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
        if (child_ == 0) {
            if (::chdir(session.c_drive.c_str()) != 0) ::_exit(126);
            ::execl(dos_program.c_str(), "dos", nullptr);
            ::_exit(127);
        }
    }
    ~terminal_prompt() {
        if (child_ > 0 && !ended_) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    terminal_prompt(const terminal_prompt&) = delete;
    terminal_prompt& operator=(const terminal_prompt&) = delete;

    bool started() const { return child_ > 0; }
    void send(const std::string& keys) const {
        ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    bool shown(const std::string& text) {
        return test_support::wait_until([&] {
            collect();
            return output().find(text) != std::string::npos;
        });
    }
    bool ended() {
        return test_support::wait_until([&] {
            collect();
            int status = 0;
            if (::waitpid(child_, &status, WNOHANG) == child_) ended_ = true;
            return ended_;
        });
    }
    // What was shown, with the terminal's CR before each line feed taken back out.
    std::string output() const {
        std::string text = output_;
        for (std::size_t at = text.find("\r\r\n"); at != std::string::npos;
             at = text.find("\r\r\n", at)) {
            text.erase(at, 1);
        }
        return text;
    }

  private:
    void collect() {
        char buffer[4096];
        pollfd request{master_, POLLIN, 0};
        while (::poll(&request, 1, 0) > 0 && (request.revents & POLLIN)) {
            ssize_t count = ::read(master_, buffer, sizeof buffer);
            if (count <= 0) break;
            output_.append(buffer, static_cast<std::size_t>(count));
        }
    }

    pid_t child_ = -1;
    int master_ = -1;
    bool ended_ = false;
    std::string output_;
};

struct step {
    std::string keys;
    std::string then_shown;  // waited for before the next step ("" for none)
};

struct case_row {
    const char* what;
    std::vector<step> steps;
    std::vector<std::string> printed;      // lines printed, in this order
    std::vector<std::string> not_printed;  // lines never printed
};

const std::string left = "\x1b[D", right = "\x1b[C", home = "\x1b[H", end = "\x1b[F",
                  insert = "\x1b[2~", delete_key = "\x1b[3~", up = "\x1b[A", down = "\x1b[B",
                  f1 = "\x1bOP", f3 = "\x1bOR", f7 = "\x1b[18~", backspace = "\x7f",
                  escape = "\x1b\x1b[H";  // Esc; Home after it settles it at once

std::string times(int count, const std::string& key) {
    std::string keys;
    for (int index = 0; index < count; ++index) keys += key;
    return keys;
}

void run_rows(const std::vector<case_row>& rows) {
    for (const auto& row : rows) {
        dos_session session;
        write_file(session.c_drive / "t.bat", "@echo off\r\npause\r\necho after\r\n");
        terminal_prompt prompt(session);
        ASSERT_TRUE(prompt.started());
        ASSERT_TRUE(prompt.shown("C:\\>")) << row.what;
        for (const auto& each : row.steps) {
            prompt.send(each.keys);
            if (!each.then_shown.empty()) {
                ASSERT_TRUE(prompt.shown(each.then_shown)) << row.what << ": " << prompt.output();
            }
        }
        prompt.send("exit\r");
        ASSERT_TRUE(prompt.ended()) << row.what << ": " << prompt.output();
        const std::string output = prompt.output();
        std::size_t from = 0;
        for (const auto& line : row.printed) {
            std::size_t at = output.find("\r\n" + line + "\r\n", from);
            EXPECT_NE(at, std::string::npos) << row.what << ": " << line << " in " << output;
            if (at != std::string::npos) from = at + line.size();
        }
        for (const auto& line : row.not_printed) {
            EXPECT_EQ(output.find("\r\n" + line + "\r\n"), std::string::npos)
                << row.what << ": " << line << " in " << output;
        }
    }
}

}  // namespace

TEST(line_editor, edits_the_line_as_doskey_does) {
    run_rows({
        {"typing overwrites by default",
         {{"echo abcd" + times(3, left) + "XY\r", ""}},
         {"aXYd"},
         {}},
        {"Insert inserts, for that line only",
         {{"echo abcd" + times(3, left) + insert + "XY\r", ""},
          {"echo 1234" + times(2, left) + "Z\r", ""}},
         {"aXYbcd", "12Z4"},
         {}},
        {"Home and End", {{"cho abc" + home + insert + "e" + end + "d\r", ""}}, {"abcd"}, {}},
        {"Backspace and Delete",
         {{"echo abXcd" + times(2, left) + backspace + home + times(5, right) + delete_key + "\r",
           ""}},
         {"bcd"},
         {}},
        {"Esc clears the line",
         {{"echo wrong" + escape + "echo right\r", ""}},
         {"right"},
         {"wrong"}},
        {"F1 takes one character of the last line, F3 the rest",
         {{"echo hello\r", ""}, {times(5, f1) + "j" + f3 + "\r", ""}},
         {"hello", "jello"},
         {}},
        {"Up and Down walk the lines entered",
         {{"echo one\recho two\r", ""}, {up + up + "\r", ""}, {up + up + up + down + "\r", ""}},
         {"one", "two", "one", "two"},
         {}},
        {"F7 lists them",
         {{"echo one\recho two\r", ""}, {f7 + "\r", ""}},
         {"1: echo one", "2: echo two"},
         {}},
        {"F7 shows the prompt again as it was shown",
         {{"prompt [$P]$_$G\r", ""},
          {"echo one\r", ""},
          {f7, "2: echo one\r\n[C:\\]\r\n>"},
          {"\r", ""}},
         {"one"},
         {}},
        {"keys it does not use are ignored",
         {{"echo a\t\x1b[5~\x1bOQ\x01\x1b[1;5Db\r", ""}},
         {"ab"},
         {}},
        {"Ctrl-C drops the line and shows a new prompt",
         {{"echo gone\x03", "^C\r\n"}, {"echo kept\r", ""}},
         {"kept"},
         {"gone"}},
    });
}

TEST(line_editor, ctrl_c_in_a_batch_file_asks_whether_to_end_it) {
    run_rows({
        {"No goes on",
         {{"t\r", "Press any key to continue . . ."}, {"\x03", "(Y/N)? "}, {"n", ""}},
         {"Press any key to continue . . .^C", "Terminate batch job (Y/N)? N", "after"},
         {}},
        {"Yes ends it",
         {{"t\r", "Press any key to continue . . ."}, {"\x03", "(Y/N)? "}, {"y", ""}},
         {"Terminate batch job (Y/N)? Y"},
         {"after"}},
    });
}
