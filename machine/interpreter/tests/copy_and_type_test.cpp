// COPY joining files and reading the keyboard, and TYPE, on files that hold a Ctrl-Z (0x1A):
// text up to it, binary whole, as MS-DOS 6.22 copies them.
#include <gtest/gtest.h>

#include "machine/interpreter/tests/dos_session.h"

namespace {

using test_support::read_file;
using test_support::write_file;

const std::string binary("bin\x1A\0tail", 9);

}  // namespace

TEST(copy_and_type, copy_joins_as_text_copies_one_file_binary_and_reads_the_keyboard) {
    struct case_row {
        const char* line;
        const char* input;
        const char* made;  // the file the line writes
        std::string content;
        std::string output;
    };
    const std::string copied = "        1 File(s) copied\r\n";
    const std::vector<case_row> rows = {
        {"copy a.txt+b.txt c.txt", "", "c.txt", "aaa\r\nbbb\r\n\x1A",
         "A.TXT\r\nB.TXT\r\n" + copied},
        {"copy a.txt + b.txt c.txt", "", "c.txt", "aaa\r\nbbb\r\n\x1A",
         "A.TXT\r\nB.TXT\r\n" + copied},
        {"copy a.txt+bin.dat c.txt", "", "c.txt", "aaa\r\nbin\x1A",
         "A.TXT\r\nBIN.DAT\r\n" + copied},
        {"copy /b a.txt+bin.dat c.txt", "", "c.txt", "aaa\r\n" + binary,
         "A.TXT\r\nBIN.DAT\r\n" + copied},
        {"copy a.txt+bin.dat c.txt /b", "", "c.txt", "aaa\r\n" + binary,
         "A.TXT\r\nBIN.DAT\r\n" + copied},
        {"copy a.txt+b.txt", "", "a.txt", "aaa\r\nbbb\r\n\x1A", "A.TXT\r\nB.TXT\r\n" + copied},
        {"copy *.txt all.dat", "", "all.dat", "aaa\r\nbbb\r\n\x1A", "A.TXT\r\nB.TXT\r\n" + copied},
        {"copy bin.dat out.dat", "", "out.dat", binary, copied},
        {"copy bin.dat b.txt", "", "b.txt", binary, copied},
        {"copy /a bin.dat out.dat", "", "out.dat", "bin\x1A", copied},
        {"copy con new.txt", "hello\r\nworld\r\n\x1A\r\nafter\r\n", "new.txt",
         "hello\r\nworld\r\n\x1A", copied},
        {"copy con new.txt", "no end\r\n", "new.txt", "no end\r\n\x1A", copied},
        {"copy /b con new.txt", "raw\r\n", "new.txt", "raw\r\n", copied},
        {"copy a.txt con", "", "a.txt", "aaa\r\n", "aaa\r\n" + copied},
        {"copy bin.dat con", "", "bin.dat", binary, binary + copied},
        {"copy /a bin.dat con", "", "bin.dat", binary, "bin" + copied},
    };
    for (const auto& row : rows) {
        dos_session session;
        write_file(session.c_drive / "a.txt", "aaa\r\n");
        write_file(session.c_drive / "b.txt", "bbb\r\n");
        write_file(session.c_drive / "bin.dat", binary);
        auto run = session.run(row.line, row.input);
        EXPECT_EQ(run.output, row.output) << row.line;
        EXPECT_EQ(run.status, 0) << row.line;
        EXPECT_EQ(read_file(session.c_drive / row.made), row.content) << row.line;
    }
}

TEST(copy_and_type, type_stops_at_ctrl_z) {
    dos_session session;
    write_file(session.c_drive / "bin.dat", binary);
    write_file(session.c_drive / "big.txt", std::string(100000, 'x') + "\x1A" + "hidden");
    EXPECT_EQ(session.run("type bin.dat").output, "bin");
    EXPECT_EQ(session.run("type big.txt").output, std::string(100000, 'x'));
}
