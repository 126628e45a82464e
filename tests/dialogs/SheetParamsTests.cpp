// The sheets' decisions without their widgets: the query encoding, the
// keyword and credential limits, the remembered choices in the preferences
// file (a damaged block selects real items), and the music player's
// message table.
#include "SheetTestSupport.h"

#include "dialogs/Alerts.h"
#include "platform/ResourceStore.h"
#include "settings/PreferencesFile.h"

// Spaces become '+'; letters, digits and - * . @ _ are kept; every other byte becomes % with two
// lowercase hex digits; encoding stops at the first control byte or NUL.
TEST(SheetParams, URLEncodeKeepsOnlyTheSafeBytes)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"ferry timetable", "ferry+timetable"},
        {"fish & chips", "fish+%26+chips"},
        {"a-b*c.d@e_f", "a-b*c.d@e_f"},
        {"100%/?=#+", "100%25%2f%3f%3d%23%2b"},
        {"\xe6\xb8\xaf", "%e6%b8%af"}, // one Japanese character, lowercase digits
        {"tide\ntable", "tide"},       // ends at a control byte
        {std::string("ab\0cd", 5), "ab"},
        {"", ""},
        {"~!", "%7e%21"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(URLEncode(c.in), c.out) << c.in;
}

TEST(SheetParams, KeywordsFitIn58BytesOfUTF8)
{
    // Nineteen three-byte characters make 57 bytes and pass; twenty make 60 and exceed the 58-byte
    // limit, which the ASCII cases confirm at 58 and 59.
    const std::string minato = "\xe6\xb8\xaf"; // three bytes
    std::string nineteen, twenty;
    for (int i = 0; i < 19; ++i)
        nineteen += minato;
    twenty = nineteen + minato;
    EXPECT_EQ(CheckSearchKeywords(nineteen), KeywordCheck::kAccepted);
    EXPECT_EQ(CheckSearchKeywords(twenty), KeywordCheck::kTooLong);
    EXPECT_EQ(CheckSearchKeywords(std::string(58, 'a')), KeywordCheck::kAccepted);
    EXPECT_EQ(CheckSearchKeywords(std::string(59, 'a')), KeywordCheck::kTooLong);
    EXPECT_EQ(CheckSearchKeywords(""), KeywordCheck::kEmpty);
}

TEST(SheetParams, ProxyCredentialsAreShortASCII)
{
    // Accepted text is 1 to 63 ASCII bytes; an empty string, 64 bytes or any non-ASCII byte is
    // refused.
    EXPECT_TRUE(IsProxyCredentialText("ines"));
    EXPECT_TRUE(IsProxyCredentialText(std::string(63, 'p')));
    EXPECT_FALSE(IsProxyCredentialText(std::string(64, 'p')));
    EXPECT_FALSE(IsProxyCredentialText(""));
    EXPECT_FALSE(IsProxyCredentialText("in\xc3\xa9s"));
}

TEST(SheetParams, SearchTemplateNamesTheKeywordsAndTheEngine)
{
    SubscriptionList result;
    result.password = "left over";
    // Engine index 1 selects the engine whose name and query prefix the result takes; the keywords
    // are URL-encoded only in the address.
    FillSearchTemplate(result, 1, "fish & chips");
    EXPECT_EQ(result.siteType, kSiteTypeRSS);
    EXPECT_EQ(result.name.view(), "( fish & chips )");
    EXPECT_EQ(result.description.view(), "fish & chips");
    EXPECT_EQ(result.account.view(), SearchEngines()[1].name);
    EXPECT_EQ(result.accessURL.view(), std::string(SearchEngines()[1].queryPrefix) + "fish+%26+chips");
    EXPECT_EQ(result.checkType, kCheckManual);
    EXPECT_TRUE(result.flags & kSubscriptionFlagSearch);
    EXPECT_TRUE(result.password.empty()); // cleared first
}

using RememberedChoices = SheetTest;

TEST_F(RememberedChoices, DefaultsWhenNothingIsStoredAndTheBlockIsSixBigEndianBytes)
{
    // With nothing stored the defaults are interval 1, second choice 1 and engine 1.
    EXPECT_EQ(GetSheetChoices(), (SheetChoices{1, 1, 1}));
    GetSheetChoices() = SheetChoices{kCheckEvery3Hours, kCheckManual, 2};
    ASSERT_EQ(SaveSheetChoices(), kNoErr);
    // The block holds three 16-bit big-endian values, so kCheckEvery3Hours is written as \0\5,
    // kCheckManual as \0\0 and engine 2 as \0\2.
    EXPECT_EQ(GetResourceFile(GetUserPreferencesFile(), kWindowParamsType, kNewSubscriptionSheetID),
              std::string("\0\5\0\0\0\2", 6));
    // Forgetting the cached choices makes the next GetSheetChoices read the preferences file
    // again, as after a restart.
    ForgetSheetChoices(); // a restart
    EXPECT_EQ(GetSheetChoices(), (SheetChoices{kCheckEvery3Hours, kCheckManual, 2}));
}

TEST_F(RememberedChoices, StoredValuesOutOfRangeSelectValidItems)
{
    struct Case {
        std::string block;
        SheetChoices read;
    };
    const Case cases[] = {
        {std::string("\0\6\0\3\0\1", 6), {1, 3, 1}},     // interval past the menu
        {std::string("\xff\xff\0\2\0\0", 6), {1, 2, 1}}, // engine 0 is no item
        {std::string("\0\2\0\2\0\x09", 6), {2, 2, 1}},   // engine past the menu
        {std::string("\0\3", 2), {3, 0, 1}},             // cut short: padded with zeros
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.block));
        ASSERT_EQ(PutResourceFile(c.block, kWindowParamsType, kNewSubscriptionSheetID, GetUserPreferencesFile(),
                                  FileMode::kPrivate),
                  kNoErr);
        ForgetSheetChoices();
        EXPECT_EQ(GetSheetChoices(), c.read);
        // Saving writes back the corrected values, so a damaged block is repaired on the next
        // save.
        ASSERT_EQ(SaveSheetChoices(), kNoErr);
        EXPECT_EQ(GetResourceFile(GetUserPreferencesFile(), kWindowParamsType, kNewSubscriptionSheetID),
                  EncodeSheetChoices(c.read));
    }
}

TEST(Alerts, MusicPlayerMessagesFollowTheResultAndTheMode)
{
    struct Case {
        long result;
        int mode;
        std::optional<std::string> message;
    };
    // Positive results are counts, and the mode chooses subscriptions, headlines or removal;
    // negative codes name conditions, and codes with no message give nullopt.
    const Case cases[] = {
        {12, 0, "Completed to transmit 12 subscriptions."},
        {3, 1, "Completed to transmit 3 news to News Stack."},
        {5, 2, "Completed to delete news in iPod."},
        {0, 0, "No news to transmit."},
        {-1, 1, "iPod not connected."},
        {-2, 0, "iPod Notes not supported."},
        {-3, 1, "Allready news transmitted."},
        {-4, 1, "No description in news."},
        {-100, 2, "Complete to delete news in iPod."},
        {-101, 2, "No news to delete in iPod."},
        {-102, 2, "Failed to delete news in iPod."},
        {-5, 0, std::nullopt},
        {-99, 2, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IPodAlertMessage(c.result, c.mode), c.message) << c.result << " " << c.mode;
}
