// Site restrictions: the three files of the administrator's folder, their
// line rules (CR LF files included), the scrambled list, the unrestricted
// users and the log lines that name the entry that restricted a URL.
#include "FeedsTestSupport.h"

#include "feeds/Restrictions.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Each test writes its files into a fresh scratch folder and loads them from there; TearDown calls
// ClearRestrictions so a list loaded by one test cannot restrict URLs in the next.
class RestrictionsTest : public ::testing::Test {
protected:
    void TearDown() override { ClearRestrictions(); }

    // The stream is opened in binary mode so CR and CR LF bytes reach the file exactly as written,
    // which the line-rule cases depend on.
    void Write(const std::string& name, std::string bytes) { std::ofstream(folder / name, std::ios::binary) << bytes; }
    // UnscrambleData is its own inverse (see ScramblingIsItsOwnInverse...), so running it over
    // plain text yields the scrambled form that loading turns back into plain text.
    void WriteScrambled(std::string plain)
    {
        UnscrambleData(plain.data(), plain.size());
        Write(kSysRestrictionsFileName, plain);
    }
    // Appending "" gives the folder path a trailing separator; MissingFilesRestrictNothing checks
    // that restriction files are then looked up as that path plus the file name.
    void Load(const std::string& user = "alice") { ASSERT_EQ(LoadRestrictions(folder / "", user), kNoErr); }

    // Whether `url` is restricted, and what was logged while testing it.
    std::pair<bool, std::string> Test(std::string_view url)
    {
        // Capturing stdout around the one call means the returned string holds only what
        // IsRestrictedURL logged for this URL.
        testing::internal::CaptureStdout();
        bool restricted = IsRestrictedURL(url);
        return {restricted, testing::internal::GetCapturedStdout()};
    }

    ScratchFolder folder;
};

} // namespace

TEST_F(RestrictionsTest, PlainListRestrictsEveryURLHoldingAFragmentAndSaysWhich)
{
    Write(kUsrRestrictionsFileName, "example.com/ads\nbad.example\n");
    Load();
    EXPECT_EQ(Test("http://example.com/ads/feed.xml"),
              std::make_pair(true, std::string("# Varnoke : Restricted by <example.com/ads>\n")));
    EXPECT_EQ(Test("https://www.bad.example/item?id=1"),
              std::make_pair(true, std::string("# Varnoke : Restricted by <bad.example>\n")));
    EXPECT_EQ(Test("http://example.com/news"), std::make_pair(false, std::string()));
    EXPECT_EQ(Test("http://EXAMPLE.com/ads"), std::make_pair(false, std::string())); // case-sensitive
}

TEST_F(RestrictionsTest, LineRules)
{
    struct Case {
        const char* file;
        const char* url;
        bool restricted;
    };
    // An empty line stops the list, so in "\none\n" nothing is loaded at all, and an empty file
    // restricts nothing.
    const Case cases[] = {
        {"one\r\ntwo\r\n", "http://two/", true}, // CR LF files keep every line
        {"one\rtwo\r", "http://two/", true},     // CR alone ends a line too
        {"one\n\ntwo\n", "http://two/", false},  // an empty line ends the list
        {"one\ntwo", "http://two/", true},       // the last line needs no line end
        {"\none\n", "http://one/", false},       {"", "http://one/", false},
    };
    // Every case overwrites the same file and loads again, so each case checks only its own list;
    // a list from an earlier case must not linger.
    for (const Case& c : cases) {
        Write(kUsrRestrictionsFileName, c.file);
        Load();
        // On failure the file's bytes are printed with their escapes, showing which case broke.
        EXPECT_EQ(Test(c.url).first, c.restricted) << testing::PrintToString(std::string(c.file));
    }
}

TEST_F(RestrictionsTest, ScrambledSystemListIsUnscrambledAndLoggedQuietly)
{
    // Two entries separated by CR LF, with no line end after the last, as scrambled data never
    // has.
    WriteScrambled("tracker.example\r\nspam.example");
    testing::internal::CaptureStdout();
    Load();
    // Loading the system list logs only a count; with no user list present, nothing else is
    // printed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  Varnoke loaded 2 restrictions.\n");
    // Without the plain-text file the system list keeps its entries to itself.
    EXPECT_EQ(Test("http://spam.example/rss"), std::make_pair(true, std::string()));
    EXPECT_FALSE(Test("http://ok.example/rss").first);

    // Once a plain-text user file exists, even an empty one, a match from the system list is
    // logged too, its entry in single quotes rather than the angle brackets used for user entries.
    Write(kUsrRestrictionsFileName, "");
    Load();
    EXPECT_EQ(Test("http://tracker.example/"),
              std::make_pair(true, std::string("# Varnoke : Restricted by 'tracker.example'\n")));
}

TEST_F(RestrictionsTest, SystemListEndingWithALineEndIsPlainText)
{
    // The system file ends with a line end, so it is read as plain text and its entry still
    // restricts.
    Write(kSysRestrictionsFileName, "plain.example\n");
    Load();
    EXPECT_TRUE(Test("http://plain.example/").first);

    // Applying the scrambler to text that ends with a line end leaves it unchanged, which is how
    // plain and scrambled system files are told apart.
    std::string scrambled = "plain.example\n";
    UnscrambleData(scrambled.data(), scrambled.size());
    EXPECT_EQ(scrambled, "plain.example\n");
}

TEST_F(RestrictionsTest, ScramblingIsItsOwnInverseAndNeverEndsInALineEnd)
{
    std::string text = "ads.example\nmore.example/path?q=1\nx";
    std::string scrambled = text;
    UnscrambleData(scrambled.data(), scrambled.size());
    // The scrambled text must differ from the input and must end in neither LF nor CR, so it can
    // never pass for a plain-text file.
    EXPECT_NE(scrambled, text);
    EXPECT_NE(scrambled.back(), '\n');
    EXPECT_NE(scrambled.back(), '\r');
    UnscrambleData(scrambled.data(), scrambled.size());
    EXPECT_EQ(scrambled, text);
}

TEST_F(RestrictionsTest, UnrestrictedUserIsNeverRestricted)
{
    // The unrestricted file lists one user name per line, here with CR LF endings.
    Write(kUnrestrictionsFileName, "root\r\nalice\r\n");
    Write(kUsrRestrictionsFileName, "example.com\n");
    WriteScrambled("example.com");

    // Both restriction lists hold "example.com", yet a listed user is unrestricted: loading logs
    // the name and no URL is restricted.
    testing::internal::CaptureStdout();
    Load("alice");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "# Varnoke : Unrestricted user : alice\n");
    EXPECT_TRUE(IsUnrestrictedUser("alice"));
    // LoginUserName returns the name that was passed to LoadRestrictions.
    EXPECT_EQ(LoginUserName(), "alice");
    EXPECT_EQ(Test("http://example.com/"), std::make_pair(false, std::string()));

    // Names compare exactly.
    Load("Alice");
    EXPECT_FALSE(IsUnrestrictedUser("Alice"));
    EXPECT_TRUE(Test("http://example.com/").first);
}

TEST_F(RestrictionsTest, MissingFilesRestrictNothing)
{
    // None of the three files exist, so loading still succeeds and nothing is restricted.
    Load();
    EXPECT_FALSE(Test("http://anything/").first);
    EXPECT_EQ(GetRestrictionFile(kUsrRestrictionsFileName), folder / "" / kUsrRestrictionsFileName);
    // The name of the actual login user is never empty and fits within kMaxLoginUserBytes.
    EXPECT_FALSE(GetLoginUsername().empty());
    EXPECT_LE(GetLoginUsername().size(), kMaxLoginUserBytes);
}
