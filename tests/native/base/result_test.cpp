/*
 * Shows how errors travel through Result and Status: small steps return a value or fail(), and TRY
 * either unwraps the value or returns the error from the enclosing function. The last test hands
 * such an error to log_failure, which reports it as one log line.
 */
#include "base/log.hpp"
#include "base/result.hpp"

#include <gtest/gtest.h>
#include <memory>

namespace qelt {
namespace {

Result<int> parse_digit(char c) {
    if (c < '0' || c > '9')
        return fail(std::string("not a digit: ") + c);
    return c - '0';
}

Status check_even(int n) {
    if (n % 2)
        return fail("odd: " + std::to_string(n));
    return {};
}

// Two steps, each passing its error up in one line.
Result<int> even_digit_plus_one(char c) {
    int n = TRY(parse_digit(c));
    TRY(check_even(n));
    return n + 1;
}

Result<std::unique_ptr<int>> boxed(bool ok) {
    if (!ok)
        return fail("no box");
    return std::make_unique<int>(7);
}

Result<int> unbox(bool ok) {
    // The temporary Result owns the pointer, so TRY has to move it out; a copy would not compile.
    auto box = TRY(boxed(ok)); // a move-only value comes out whole
    return *box;
}

TEST(Try, PassesTheFirstErrorUpAndTheValueOn) {
    struct Case {
        char input;
        Result<int> want;
    };
    // '4' parses to 4, is even and gives 5. 'x' stops at the first step, '3' parses but stops at
    // the second.
    const Case cases[] = {
        {'4', 5},
        {'x', fail("not a digit: x")},
        {'3', fail("odd: 3")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(even_digit_plus_one(c.input), c.want) << c.input;
    EXPECT_EQ(unbox(true), Result<int>(7));
    EXPECT_EQ(unbox(false), Result<int>(fail("no box")));
}

TEST(LogFailure, WritesOneLineWithTheCauseOnlyWhenAStepFailed) {
    MemoryLogSink log;
    EXPECT_TRUE(log_failure(log, "[x] step", Status{}));
    EXPECT_FALSE(log_failure(log, "[x] step", fail("disk full\nnext")));
    // The single entry also proves that the successful status wrote nothing.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[x] step: disk full\\nnext"});
}

} // namespace
} // namespace qelt
