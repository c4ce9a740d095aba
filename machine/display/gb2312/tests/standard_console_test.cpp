// Lines read from standard input when it is a pipe: line ends stripped, nothing read past the
// line end, and the end of input.
#include "machine/display/gb2312/standard_console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string_view>

namespace {

// Puts a pipe holding bytes on file descriptor 0 for the lifetime of the object.
class piped_standard_input {
  public:
    explicit piped_standard_input(std::string_view bytes) {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(ends[1]);
        saved_ = dup(STDIN_FILENO);
        dup2(ends[0], STDIN_FILENO);
        close(ends[0]);
    }
    ~piped_standard_input() {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }

  private:
    int saved_ = -1;
};

}  // namespace

TEST(standard_console, reads_piped_lines_one_at_a_time) {
    piped_standard_input input("one\r\n\ntwo, 2\nlast without end");
    EXPECT_FALSE(machine::standard_input_is_terminal());
    EXPECT_EQ(machine::read_standard_input_line(), "one");
    EXPECT_EQ(machine::read_standard_input_line(), "");
    EXPECT_EQ(machine::read_standard_input_line(), "two, 2");
    EXPECT_EQ(machine::read_standard_input_line(), "last without end");
    EXPECT_EQ(machine::read_standard_input_line(), std::nullopt);
}

TEST(standard_console, leaves_what_follows_the_line_in_the_pipe) {
    piped_standard_input input("first\nrest");
    EXPECT_EQ(machine::read_standard_input_line(), "first");
    char left[8] = {};
    EXPECT_EQ(read(STDIN_FILENO, left, sizeof left), 4);
    EXPECT_EQ(std::string_view(left, 4), "rest");
}

TEST(standard_console, reads_piped_keys_then_reports_the_end) {
    piped_standard_input input("a\n");
    EXPECT_EQ(machine::read_standard_input_key(0).byte, 'a');
    EXPECT_EQ(machine::read_standard_input_key(0).byte, '\n');
    const machine::console_key last = machine::read_standard_input_key(1000);
    EXPECT_TRUE(last.ended);
    EXPECT_EQ(last.byte, std::nullopt);
}
