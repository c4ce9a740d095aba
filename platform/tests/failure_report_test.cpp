// The failure report in a headless run: the lines written on screen and the run ended with the
// message and a non-zero exit code.
#include "platform/failure_report.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/headless.h"
#include "platform/text_screen.h"

namespace {

std::string text_at(int row, int column, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += static_cast<char>(read_cell(row, column + static_cast<int>(i)).code);
    }
    return text;
}

}  // namespace

TEST(failure_report, writes_message_where_and_prompt_on_a_new_line) {
    struct case_row {
        int row, column;
        int message_row;  // a report from column 1 starts on its own row
    };
    for (const auto& row : {case_row{5, 10, 6}, {5, 1, 5}}) {
        start_headless({});
        locate(row.row, row.column);
        try {
            stop_with_failure(file_not_found, "OPEN suba");
            FAIL() << "stop_with_failure returned";
        } catch (const program_ended& ended) {
            EXPECT_EQ(ended.failure_message, "File not found");
            EXPECT_NE(ended.exit_code, 0);
        }
        EXPECT_EQ(text_at(row.message_row, 1, 25), "File not found in OPEN su");
        EXPECT_EQ(text_at(row.message_row + 1, 1, 31), "Hit any key to return to system");
    }
}

TEST(failure_report, each_message_is_shown_in_the_system_words) {
    struct case_row {
        std::string_view message;
        const char* shown;  // the first row of the report, as the DOS system prints it
    };
    for (const auto& row : {case_row{illegal_function_call, "Illegal function call in X"},
                            {out_of_memory, "Out of memory in X"},
                            {file_not_found, "File not found in X"},
                            {path_not_found, "Path not found in X"},
                            {path_file_access_error, "Path/File access error in X"},
                            {input_past_end_of_file, "Input past end of file in X"},
                            {disk_full, "Disk full in X"}}) {
        start_headless({});
        try {
            stop_with_failure(row.message, "X");
        } catch (const program_ended&) {
        }
        EXPECT_EQ(text_at(1, 1, std::string_view(row.shown).size()), row.shown);
    }
}
