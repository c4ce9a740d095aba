// ATTRIB: read-only as the host's write permission, hidden, system and archive as the machine
// keeps them, and DIR /A and DIR's default listing seeing them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "machine/interpreter/tests/dos_session.h"

namespace {

using test_support::write_file;

bool writable(const fs::path& file) {
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 && (status.st_mode & S_IWUSR) != 0;
}

}  // namespace

TEST(attrib, shows_and_changes_attributes_that_dir_and_the_host_see) {
    dos_session session;
    fs::create_directories(session.c_drive / "t" / "sub");
    write_file(session.c_drive / "t" / "a.txt", "a");
    write_file(session.c_drive / "t" / "b.txt", "b");
    write_file(session.c_drive / "t" / "sub" / "c.txt", "c");
    struct step {
        const char* line;
        std::string output;
    };
    const std::vector<step> steps = {
        {"attrib t\\*.*", "A          C:\\T\\A.TXT\r\nA          C:\\T\\B.TXT\r\n"},
        {"attrib +h +r t\\a.txt", ""},
        {"attrib t", "A   HR     C:\\T\\A.TXT\r\nA          C:\\T\\B.TXT\r\n"},
        {"dir /b t", "B.TXT\r\nSUB\r\n"},
        {"dir /b /ah t", "A.TXT\r\n"},
        {"dir /b /a:r t", "A.TXT\r\n"},
        {"dir /b /a-a t", "SUB\r\n"},
        {"attrib -a -r -h t\\a.txt", ""},
        {"attrib t\\a.txt", "           C:\\T\\A.TXT\r\n"},
        {"dir /b /a-a-d t", "A.TXT\r\n"},
        {"attrib +a t\\a.txt", ""},
        {"attrib +s /s t\\*.txt", ""},
        {"attrib t\\*.txt /s",
         "A  S       C:\\T\\A.TXT\r\nA  S       C:\\T\\B.TXT\r\nA  S       C:\\T\\SUB\\C.TXT\r\n"},
        {"dir /b /s t", "C:\\T\\SUB\r\n"},
        {"attrib x.zip", "File not found - X.ZIP\r\n"},
        {"attrib +q t\\a.txt", "Invalid parameter - +q\r\n"},
        {"attrib /x", "Invalid switch - /X\r\n"},
    };
    for (const auto& step : steps) {
        auto run = session.run(step.line);
        EXPECT_EQ(run.output, step.output) << step.line;
        if (std::string(step.line) == "attrib +h +r t\\a.txt") {
            EXPECT_FALSE(writable(session.c_drive / "t" / "a.txt"));
        }
        if (std::string(step.line) == "attrib -a -r -h t\\a.txt") {
            EXPECT_TRUE(writable(session.c_drive / "t" / "a.txt"));
        }
    }
    // Back to the defaults, a file leaves the machine's table.
    session.run("attrib -s t\\*.txt /s");
    EXPECT_EQ(test_support::read_file(session.machine_directory / "attributes"), "");
}
