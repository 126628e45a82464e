// Results with a reason: a value or a failure, the failure's status never
// kNoErr, a failure passed on unchanged, and values that can only be moved.
#include "platform/Result.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// Returns the digit's value for '0' to '9'; any other character gives a kParamErr failure whose
// reason quotes that character.
Result<int> ParseDigitForResultTest(char c)
{
    if (c < '0' || c > '9')
        return Failure{std::string("'") + c + "' is not a digit", kParamErr};
    // The int converts straight into a successful Result<int>: for '7', '7' - '0' gives 7.
    return c - '0';
}

// Passes a failure of another result type on as its own.
Result<void> CheckDigitForResultTest(char c)
{
    Result<int> digit = ParseDigitForResultTest(c);
    // The Failure taken from the Result<int> becomes this Result<void>'s failure, and the first
    // test expects its reason and status to come through unchanged.
    if (!digit)
        return digit.GetFailure();
    // An empty brace list builds the successful Result<void>.
    return {};
}

} // namespace

TEST(Result, HoldsAValueOrAFailureWithItsReasonAndStatus)
{
    struct Case {
        char given;
        bool ok;
        int value;
        std::string reason;
        OSStatus status;
    } const cases[] = {
        {'7', true, 7, "", kNoErr},
        {'0', true, 0, "", kNoErr},
        {'x', false, 0, "'x' is not a digit", kParamErr},
        {' ', false, 0, "' ' is not a digit", kParamErr},
    };
    // Each case is checked twice: once on the parsed Result<int>, then on the Result<void> that
    // passed its failure on, which must give the same reason and status.
    for (const Case& c : cases) {
        const Result<int> digit = ParseDigitForResultTest(c.given);
        EXPECT_EQ(digit.IsOk(), c.ok) << c.given;
        EXPECT_EQ(bool(digit), c.ok) << c.given;
        EXPECT_EQ(digit.Reason(), c.reason) << c.given;
        EXPECT_EQ(digit.Status(), c.status) << c.given;
        if (c.ok) {
            EXPECT_EQ(*digit, c.value) << c.given;
        } else {
            // Value() on a failure is expected to throw std::bad_variant_access; operator* is used
            // only on the success path.
            EXPECT_THROW((void)digit.Value(), std::bad_variant_access) << c.given;
        }

        const Result<void> check = CheckDigitForResultTest(c.given);
        EXPECT_EQ(check.IsOk(), c.ok) << c.given;
        EXPECT_EQ(check.Reason(), c.reason) << c.given;
        EXPECT_EQ(check.Status(), c.status) << c.given;
    }
}

TEST(Result, AFailureNeverReadsAsSuccess)
{
    struct Case {
        Failure given;
        OSStatus status;
    } const cases[] = {
        {Failure{"plain"}, kGenericErr},
        {Failure{"given as success", kNoErr}, kGenericErr},
        {Failure{"", kIOErr}, kIOErr},
        {Failure{"refused", kMessageParamErr}, kMessageParamErr},
    };
    // The second column is the status expected back: a Failure given no status, or given kNoErr,
    // reads as kGenericErr, so a failure never reports success.
    for (const Case& c : cases) {
        const Result<std::string> text = c.given;
        EXPECT_FALSE(text) << c.given.reason;
        EXPECT_EQ(text.Status(), c.status) << c.given.reason;
        EXPECT_EQ(text.Reason(), c.given.reason);
        const Result<void> done = c.given;
        EXPECT_FALSE(done) << c.given.reason;
        EXPECT_EQ(done.Status(), c.status) << c.given.reason;
        EXPECT_EQ(done.GetFailure().reason, c.given.reason);
    }
    const Result<void> success;
    EXPECT_TRUE(success);
    EXPECT_EQ(success.Status(), kNoErr);
    EXPECT_TRUE(success.Reason().empty());
    // A successful Result<void> holds no failure, so asking for one is expected to throw
    // std::bad_optional_access.
    EXPECT_THROW((void)success.GetFailure(), std::bad_optional_access);
}

TEST(Result, AValueThatCanOnlyBeMovedIsHandedOut)
{
    Result<std::unique_ptr<std::string>> held = std::make_unique<std::string>("news");
    ASSERT_TRUE(held);
    EXPECT_EQ(held->get()->size(), 4u);
    // Value() hands out a reference that the unique_ptr is moved out of, so the held value never
    // has to be copied.
    std::unique_ptr<std::string> taken = std::move(held.Value());
    EXPECT_EQ(*taken, "news");

    // A text value is never mistaken for the reason of a failure.
    const Result<std::string> text = "the reason is not this";
    EXPECT_TRUE(text);
    EXPECT_TRUE(text.Reason().empty());
    EXPECT_EQ(*text, "the reason is not this");

    // A lambda becomes the function the result holds.
    Result<std::function<int()>> answer = [] { return 42; };
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)(), 42);
}
