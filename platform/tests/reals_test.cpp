// Rounding halves to the even neighbour, as every integer use of a real does.
#include "platform/reals.h"

#include <gtest/gtest.h>

TEST(reals, rounds_to_nearest_with_halves_to_even) {
    struct case_row {
        real value;
        int expected;
    };
    for (const auto& row : {case_row{7.5F, 8},
                            {6.5F, 6},
                            {15.5F, 16},
                            {0.5F, 0},
                            {-0.5F, 0},
                            {-1.5F, -2},
                            {2.4999F, 2},
                            {2.5001F, 3},
                            {5.0F, 5}}) {
        EXPECT_EQ(round_to_integer(row.value), row.expected) << row.value;
    }
}
