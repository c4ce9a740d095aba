// Libraries loaded on demand: a library that is there gives the functions of its table and no
// problem; one that is missing, or lacks one function of the table, gives none and says why,
// naming it.
#include "archive/library_on_demand.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

namespace archive {
namespace {

TEST(library_on_demand, a_library_that_is_there_gives_its_functions) {
    constexpr const char* names[] = {"zlibVersion", "crc32"};
    library_on_demand zlib("libz.so.1", names);
    const auto version = reinterpret_cast<decltype(&zlibVersion)>(zlib.function(0));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::strncmp(version(), "1.", 2), 0);
    EXPECT_NE(zlib.function(1), nullptr);
    EXPECT_EQ(zlib.problem(), "");
}

TEST(library_on_demand, a_library_that_cannot_be_used_gives_no_functions_and_says_why) {
    constexpr const char* zlib_names[] = {"zlibVersion", "no_such_function_in_zlib", "crc32"};
    constexpr const char* any_names[] = {"anything", "anything_else"};
    struct unusable_case {
        const char* soname;
        std::span<const char* const> names;
        const char* problem_begins;
    };
    const unusable_case cases[] = {
        {"libzokisuite_missing.so.7", any_names, "libzokisuite_missing.so.7 cannot be loaded: "},
        {"libz.so.1", zlib_names, "libz.so.1 lacks no_such_function_in_zlib"},
    };
    for (const auto& c : cases) {
        library_on_demand library(c.soname, c.names);
        for (std::size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(library.function(i), nullptr) << c.soname << " " << c.names[i];
        EXPECT_EQ(library.problem().rfind(c.problem_begins, 0), 0u) << library.problem();
    }
}

TEST(library_on_demand, the_problem_is_known_before_any_function_is_asked_for) {
    constexpr const char* names[] = {"anything"};
    library_on_demand missing("libzokisuite_missing.so.7", names);
    EXPECT_NE(missing.problem(), "");
}

}  // namespace
}  // namespace archive
