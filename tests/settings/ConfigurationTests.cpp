// The configuration text: the shipped file and what it names, files that
// stop early or hold odd values, and the font family table behind its font
// numbers.
#include "SettingsTestSupport.h"

#include "platform/Folders.h"
#include "settings/Configuration.h"
#include "settings/FontFamilies.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

TEST(Configuration, ShippedFileNamesThingsThatExist)
{
    LoadConfiguration();
    const VarnokeConfiguration& configuration = GetConfiguration();
    EXPECT_FALSE(ConfiguredHelpFile().empty());
    EXPECT_EQ(ConfiguredHomeURL().substr(0, 8), "https://");
    EXPECT_EQ(ConfiguredSubmitURL().substr(0, 8), "https://");
    EXPECT_EQ(GetFontFamilyName(configuration.romanFont), "DejaVu Sans");
    EXPECT_TRUE(GetFontFamilyName(configuration.japanFont));
    EXPECT_TRUE(UsesFeedCache());
    EXPECT_EQ(DefaultWebEncoding(), "UTF-8");
    EXPECT_EQ(DefaultFeedEncoding(), "UTF-8");
    ASSERT_FALSE(configuration.defaultCSS.empty());
    // MakeResourcePath must give a value that tests true for the css file built from defaultCSS.
    EXPECT_TRUE(MakeResourcePath("css/" + configuration.defaultCSS + ".css")) << "the default style sheet is shipped";
}

// Lines are read in a fixed order: help name, two URLs, two font numbers, ticker colour, cache
// flag, two encodings and style sheet. Blank lines are skipped. The first missing or malformed
// value ends the reading, and it and every later value keep their defaults.
TEST(Configuration, ValuesAreReadInOrderUntilOneIsMissingOrMalformed)
{
    struct Case {
        const char* what;
        std::string text;
        std::string helpName;
        int16_t japanFont;
        RGBColor tickerColor;
        int32_t useCache;
        std::string defaultCSS;
    };
    // White is the ticker colour left in place when reading stops before the colour line.
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    // Colour numbers wrap to 16 bits: 65537 is 1, -1 is 0xFFFF, and 70000 is 70000 - 65536 = 4464.
    // A font number of 70000 ends the reading instead. A 100-byte help name is kept as its first
    // 63 bytes.
    const Case cases[] = {
        {"complete, CR LF and blank lines",
         "help.html\r\n\r\nhttps://a/\r\nhttps://b/\r\n1\r\n20\r\n"
         "1, 2 ,3\r\n1\r\nUTF-8\r\nISO-8859-1\r\nPlain\r\n",
         "help.html",
         20,
         {1, 2, 3},
         1,
         "Plain"},
        {"colour numbers keep their low 16 bits",
         "h\nhttps://a/\nhttps://b/\n1\n+21\n65537,-1,70000\n0\n"
         "UTF-8\nUTF-8\nPlain\n",
         "h",
         21,
         {1, 0xFFFF, 4464},
         0,
         "Plain"},
        {"stops after the Japanese font", "h\nhttps://a/\nhttps://b/\n1\n20\n", "h", 20, white, 0, ""},
        {"colour of two numbers", "h\nhttps://a/\nhttps://b/\n1\n20\n255,255\n1\nUTF-8\nUTF-8\nPlain\n", "h", 20, white,
         0, ""},
        {"font number beyond 16 bits", "h\nhttps://a/\nhttps://b/\n1\n70000\n1,2,3\n1\nUTF-8\nUTF-8\nPlain\n", "h", 0,
         white, 0, ""},
        {"a value of two words",
         "h\nhttps://a/\nhttps://b/\n1\n20\n1,2,3\n1\nUTF-8\nUTF-8\nMy Style\n",
         "h",
         20,
         {1, 2, 3},
         1,
         ""},
        {"overlong help file name", std::string(100, 'x') + "\n", std::string(63, 'x'), 0, white, 0, ""},
        {"style sheet outside the css folder",
         "h\nhttps://a/\nhttps://b/\n1\n20\n1,2,3\n1\nUTF-8\nUTF-8\n../secret\n",
         "h",
         20,
         {1, 2, 3},
         1,
         ""},
        {"empty", "", "", 0, white, 0, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        VarnokeConfiguration configuration = ParseConfiguration(test.text);
        EXPECT_EQ(configuration.helpName, test.helpName);
        EXPECT_EQ(configuration.japanFont, test.japanFont);
        EXPECT_EQ(configuration.tickerColor, test.tickerColor);
        EXPECT_EQ(configuration.useCache, test.useCache);
        EXPECT_EQ(configuration.defaultCSS, test.defaultCSS);
    }
}

// An unknown encoding name is left empty but does not stop the reading, unlike a malformed value.
// Shift_JIS and the style sheet after it are still taken.
TEST(Configuration, UnknownEncodingsAreLeftEmpty)
{
    VarnokeConfiguration configuration =
        ParseConfiguration("h\nhttps://a/\nhttps://b/\n1\n20\n1,2,3\n1\nklingon-8\nShift_JIS\nPlain\n");
    EXPECT_EQ(configuration.defaultWebEncoding, "");
    EXPECT_EQ(configuration.defaultRssEncoding, "Shift_JIS");
    EXPECT_EQ(configuration.defaultCSS, "Plain") << "later values are still read";
}

// Each listed family must have a unique name that maps to its id and back. An unknown id or name
// gives nullopt, and the OrDefault form falls back to the default family.
TEST(FontFamilies, NumbersAndNamesMapBothWays)
{
    std::set<std::string_view> names;
    for (const FontFamily& family : GetFontFamilies()) {
        EXPECT_TRUE(names.insert(family.name).second) << family.name << " is listed twice";
        EXPECT_EQ(GetFontFamilyID(family.name), family.id);
        EXPECT_EQ(GetFontFamilyName(family.id), family.name);
    }
    EXPECT_EQ(GetFontFamilyName(kDefaultFontFamilyID), "DejaVu Sans");
    EXPECT_EQ(GetFontFamilyName(-5), std::nullopt);
    EXPECT_EQ(GetFontFamilyNameOrDefault(-5), "DejaVu Sans") << "a stale number still draws text";
    EXPECT_EQ(GetFontFamilyID("Comic Sans"), std::nullopt);
}

// Asks fontconfig's fc-list whether the default family is installed. The test is skipped when
// fc-list cannot be started, or when it exits non-zero with no output.
TEST(FontFamilies, DefaultFamilyIsInstalled)
{
    FILE* list = ::popen("fc-list 'DejaVu Sans' family 2>/dev/null", "r");
    if (list == nullptr)
        GTEST_SKIP() << "no fc-list";
    std::string output;
    char buffer[256];
    // fgets reads at most 255 bytes per call, so long output lines are gathered over several
    // calls.
    while (std::fgets(buffer, sizeof buffer, list) != nullptr)
        output += buffer;
    if (::pclose(list) != 0 && output.empty())
        GTEST_SKIP() << "fc-list did not run";
    EXPECT_NE(output.find("DejaVu Sans"), std::string::npos) << "fonts-dejavu-core provides the default family";
}
