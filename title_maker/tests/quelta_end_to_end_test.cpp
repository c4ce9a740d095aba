// The built quelta run as a user runs it: answers piped in as UTF-8, and typed into a real
// terminal in a private tmux server. Each run gets its own drive C: and machine directory, and no
// window display, so the graphics screen is drawn without one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "title_file.h"

namespace {

namespace fs = std::filesystem;

const std::string quelta_program = ZOKI_BUILD_DIRECTORY "/bin/quelta";

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string shell_quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

int exit_code_of(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class quelta_end_to_end : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quelta_e2e_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        drive_c = root / "c";
        fs::create_directories(drive_c);
        fs::create_directories(root / "machine");
    }
    void TearDown() override { fs::remove_all(root); }

    // Shell words that start quelta in drive C: with this test's machine and no display.
    std::string quelta_command(const std::string& runner = "") const {
        return "cd " + shell_quoted(drive_c) + " && " + runner +
               "env -u DISPLAY -u WAYLAND_DISPLAY -u COMSPEC -u DOSSESSION -u DOSDRIVE_C "
               "DOSMACHINE=" +
               shell_quoted(root / "machine") + " " + shell_quoted(quelta_program);
    }

    // Runs quelta with the answers on its standard input; gives its exit code, keeps its output.
    // A run that waits too long (for a key no pipe can give) is ended after a while.
    int run_piped(const std::string& answers) {
        write_file(root / "answers", answers);
        const std::string command = quelta_command("timeout 15 ") + " < " +
                                    shell_quoted(root / "answers") + " > " +
                                    shell_quoted(root / "output") + " 2>&1";
        const int status = std::system(command.c_str());
        output = file_bytes((root / "output").string());
        return exit_code_of(status);
    }

    std::string title_usr() const { return file_bytes((drive_c / "title.usr").string()); }

    fs::path root;
    fs::path drive_c;
    std::string output;
};

}  // namespace

TEST_F(quelta_end_to_end, piped_answers_make_the_title_and_keep_the_old_one) {
    ASSERT_EQ(run_piped("显示汉字\n12\n"), 0) << output;
    EXPECT_NE(output.find("显示汉字? "), std::string::npos) << output;
    EXPECT_NE(output.find("色彩"), std::string::npos) << output;
    const std::string first = title_usr();
    ASSERT_EQ(first.size(), 2471U);
    EXPECT_EQ(word_at(first, 5), 2464);
    expect_title_drawn(first, 4, 12);
    EXPECT_FALSE(fs::exists(drive_c / "title.old"));

    ASSERT_EQ(run_piped("\"汉字\"\n&H9\n"), 0) << output;
    EXPECT_EQ(file_bytes((drive_c / "title.old").string()), first);
    expect_title_drawn(title_usr(), 2, 9);
}

TEST_F(quelta_end_to_end, piped_answers_that_are_refused_are_asked_again) {
    // A comma, a character GB2312 cannot hold, then a good title; a word, then a colour.
    ASSERT_EQ(run_piped("汉,字\n汉€\n汉字\nred\n7.5\n"), 0) << output;
    std::size_t redo = 0;
    for (std::size_t at = output.find("Redo from start"); at != std::string::npos;
         at = output.find("Redo from start", at + 1)) {
        ++redo;
    }
    EXPECT_EQ(redo, 3U) << output;
    expect_title_drawn(title_usr(), 2, 8);
}

TEST_F(quelta_end_to_end, answers_that_end_too_soon_stop_without_a_title) {
    // The failure report ("Input past end of file") goes to the machine's screen; from outside
    // the run shows as a failed end after the second prompt, with no title written.
    EXPECT_NE(run_piped("汉字\n"), 0);
    EXPECT_NE(output.find("显示汉字? 汉字\n色彩"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(drive_c / "title.usr"));
}

TEST_F(quelta_end_to_end, typed_in_a_real_terminal) {
    const std::string socket = "quelta_e2e_" + std::to_string(getpid());
    const std::string tmux = "tmux -u -f /dev/null -L " + socket + " ";
    const auto run = [](const std::string& command) { return std::system(command.c_str()); };
    const auto pane = [&] {
        run(tmux + "capture-pane -p -t quelta > " + shell_quoted(root / "pane"));
        return file_bytes((root / "pane").string());
    };
    const auto wait_for = [&](const auto& done) {
        for (int tries = 0; tries < 200 && !done(); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return done();
    };
    const std::string session_command =
        quelta_command() + "; echo \\$? > " + shell_quoted(root / "rc") + "; sleep 60";
    struct server_stopper {
        std::string command;
        ~server_stopper() { std::system(command.c_str()); }
    } stopper{tmux + "kill-server 2>/dev/null"};
    ASSERT_EQ(run(tmux + "new-session -d -s quelta -x 80 -y 25 \"" + session_command + "\""), 0);
    EXPECT_TRUE(wait_for([&] { return pane().find("显示汉字?") != std::string::npos; })) << pane();
    run(tmux + "send-keys -t quelta -l '显示汉字' && " + tmux + "send-keys -t quelta Enter");
    EXPECT_TRUE(wait_for([&] { return pane().find("色彩") != std::string::npos; })) << pane();
    run(tmux + "send-keys -t quelta -l '14' && " + tmux + "send-keys -t quelta Enter");
    EXPECT_TRUE(wait_for([&] { return fs::exists(root / "rc"); })) << pane();
    const std::string screen = pane();
    EXPECT_EQ(file_bytes((root / "rc").string()), "0\n") << screen;
    EXPECT_NE(screen.find("显示汉字? 显示汉字"), std::string::npos) << screen;  // echoed in place
    const std::string title = title_usr();
    ASSERT_EQ(title.size(), 2471U) << screen;
    expect_title_drawn(title, 4, 14);
}
