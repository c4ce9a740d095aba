// The result every open and parse returns: a value, a problem of each kind, the void case, and
// values that can only be moved.
#include "archive/decoding/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "archive/decoding/decode_result.h"

namespace archive::decoding {
namespace {

TEST(result, holds_a_value_or_a_problem_of_each_kind) {
    const result<int> value = 7;
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(value.value(), 7);
    EXPECT_EQ(value.message(), "");
    struct problem_case {
        problem met;
        problem_kind kind;
        const char* message;
    };
    const problem_case cases[] = {
        {cut_short("the archive ends inside a header"), problem_kind::cut_short,
         "the archive ends inside a header"},
        {damaged("bad header checksum"), problem_kind::damaged, "bad header checksum"},
        {refused(), problem_kind::refused, ""},
        {unsupported("method 9"), problem_kind::unsupported, "method 9"},
        {io_problem("cannot read"), problem_kind::io, "cannot read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const result<std::string> text = c.met;
        const result<void> done = c.met;
        EXPECT_FALSE(text.ok());
        EXPECT_EQ(text.kind(), c.kind);
        EXPECT_EQ(text.message(), c.message);
        EXPECT_TRUE(text.is(c.kind));
        EXPECT_FALSE(done.ok());
        EXPECT_EQ(done.kind(), c.kind);
        EXPECT_EQ(done.message(), c.message);
        EXPECT_TRUE(done.is(c.kind));
        EXPECT_FALSE(
            done.is(c.kind == problem_kind::io ? problem_kind::damaged : problem_kind::io));
    }
}

TEST(result, void_and_the_decoders_result_are_one) {
    const decode_result finished = complete();
    EXPECT_TRUE(finished.ok());
    EXPECT_EQ(finished.message(), "");
    EXPECT_FALSE(finished.is(problem_kind::damaged));
    const decode_result stopped = refused();
    EXPECT_TRUE(stopped.is(problem_kind::refused));
}

TEST(result, moves_values_that_cannot_be_copied) {
    result<std::unique_ptr<int>> owned = std::make_unique<int>(5);
    ASSERT_TRUE(owned.ok());
    EXPECT_EQ(**owned, 5);
    const std::unique_ptr<int> taken = std::move(owned).value();
    EXPECT_EQ(*taken, 5);

    result<std::vector<int>> many = std::vector<int>{1, 2, 3};
    many->push_back(4);
    const std::vector<int> moved = std::move(many).value();
    EXPECT_EQ(moved, (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace archive::decoding
