// Libraries loaded on demand: a library that is there gives its functions and no problem; one
// that is missing gives none and says why, naming it; a missing function is null.
#include "machine/extractors/library_on_demand.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

namespace extractors {
namespace {

TEST(library_on_demand, a_library_that_is_there_gives_its_functions) {
    library_on_demand zlib("libz.so.1");
    const auto version = reinterpret_cast<decltype(&zlibVersion)>(zlib.function("zlibVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::strncmp(version(), "1.", 2), 0);
    EXPECT_EQ(zlib.function("no_such_function_in_zlib"), nullptr);
    EXPECT_EQ(zlib.problem(), "");
}

TEST(library_on_demand, a_missing_library_gives_no_functions_and_says_why) {
    library_on_demand missing("libzokisuite_missing.so.7");
    EXPECT_EQ(missing.function("anything"), nullptr);
    EXPECT_EQ(missing.function("anything_else"), nullptr);
    EXPECT_EQ(missing.problem().rfind("libzokisuite_missing.so.7 cannot be loaded: ", 0), 0u)
        << missing.problem();
}

TEST(library_on_demand, the_problem_is_known_before_any_function_is_asked_for) {
    library_on_demand missing("libzokisuite_missing.so.7");
    EXPECT_NE(missing.problem(), "");
}

}  // namespace
}  // namespace extractors
