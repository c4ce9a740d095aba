// The answer rules of QUELTA's two questions: what each line gives, and which lines are refused
// (nullopt: "Redo from start" and the question again).
#include "title_maker/answers.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(answers, title_text) {
    struct case_row {
        std::string answer;
        std::optional<std::string> title;
    };
    const std::string chinese = "\xCF\xD4\xCA\xBE\xBA\xBA\xD7\xD6";
    for (const auto& row : {
             case_row{"", ""},
             {"hello", "hello"},
             {" \t\n  hello world  ", "hello world"},  // leading skipped, trailing blanks cut
             {"hello\t", "hello\t"},                   // a tab is kept; it is not a blank
             {chinese, chinese},
             {"\"a, b\"", "a, b"},                    // a comma inside quotes is kept
             {"  \"  padded  \"  \t", "  padded  "},  // quoted blanks are kept
             {"\"open to the end", "open to the end"},
             {"\"\"", ""},
             {"a\"b", "a\"b"},  // a quote inside an unquoted item is an ordinary byte
             {"a, b", std::nullopt},
             {"abc,", std::nullopt},
             {",", std::nullopt},
             {"\"done\" more", std::nullopt},
             {"\"done\",", std::nullopt},
             {std::string("a\0b", 3), std::nullopt},  // a character GB2312 could not hold
             {std::string(79, 'x'), std::string(79, 'x')},
             {std::string(80, 'x'), std::nullopt},
             {"\"" + std::string(80, 'x') + "\"", std::nullopt},
         }) {
        EXPECT_EQ(title_text_of_answer(row.answer), row.title) << '[' << row.answer << ']';
    }
}

TEST(answers, title_colour) {
    struct case_row {
        std::string answer;
        std::optional<real> colour;
    };
    for (const auto& row : {
             case_row{"", 0.0F},
             {" \t\n", 0.0F},
             {"7", 7.0F},
             {"  12  \t", 12.0F},
             {"7.5", 7.5F},
             {"-3", -3.0F},
             {"+4", 4.0F},
             {".5", 0.5F},
             {"5.", 5.0F},
             {"1e1", 10.0F},
             {"15D-1", 1.5F},
             {"&HF", 15.0F},
             {"&hc", 12.0F},
             {"&O17", 15.0F},
             {"&o7", 7.0F},
             {"&12", 10.0F},
             {"1e-60", 0.0F},
             {"abc", std::nullopt},
             {"7 8", std::nullopt},
             {"7,8", std::nullopt},
             {"7x", std::nullopt},
             {"\"7\"", std::nullopt},
             {".", std::nullopt},
             {"-", std::nullopt},
             {"1e", std::nullopt},
             {"&", std::nullopt},
             {"&H", std::nullopt},
             {"&HG", std::nullopt},
             {"&8", std::nullopt},
             {"&O9", std::nullopt},
             {std::string("7\0", 2), std::nullopt},
         }) {
        EXPECT_EQ(number_of_answer(row.answer), row.colour) << '[' << row.answer << ']';
    }
}

TEST(answers, numbers_too_large_for_a_real_stay_finite_or_infinite_without_failing) {
    EXPECT_TRUE(std::isinf(*number_of_answer("1e60")));
    EXPECT_GT(*number_of_answer("&H" + std::string(300, 'F')), 15.0F);
    EXPECT_GT(*number_of_answer(std::string(400, '9')), 15.0F);
}
