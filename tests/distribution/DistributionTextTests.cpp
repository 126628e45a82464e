// The text steps of distribution: the clean-up tables, escaping and the
// short-text rule, the dash-list line breaks, which links may be published,
// and the page's choice of encoding.
#include "distribution/DistributionText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One case: the input, the text expected after the step, and a name printed when the check fails.
struct TextCase {
    const char* name;
    std::string input;
    std::string expected;
};

} // namespace

// Each case runs CleanUpDistributionText in place. Markup is left alone because escaping is a
// separate step, and empty input stays empty.
TEST(DistributionText, CleanUpReplacesWhatPhonesAndJapaneseMailLack)
{
    const TextCase cases[] = {
        {"fullwidth tilde",
         "10\xEF\xBD\x9E"
         "20",
         "10\xE3\x80\x9C"
         "20"},
        {"horizontal bar",
         "a\xE2\x80\x95"
         "b",
         "a\xE2\x88\x92"
         "b"},
        {"em and en dash",
         "a\xE2\x80\x94"
         "b\xE2\x80\x93"
         "c",
         "a-b-c"},
        {"bullet", "\xE2\x80\xA2 item", "\xC2\xB7 item"},
        {"curly quotes", "\xE2\x80\x98q\xE2\x80\x99 \xE2\x80\x9CQ\xE2\x80\x9D", "'q' \"Q\""},
        {"ellipsis next to itself", "\xE2\x80\xA6\xE2\x80\xA6", "......"},
        {"untouched markup", "AT&T <b>", "AT&T <b>"},
        {"empty", "", ""},
    };
    for (const TextCase& test : cases) {
        std::string text = test.input;
        CleanUpDistributionText(text);
        EXPECT_EQ(text, test.expected) << test.name;
    }
}

// GenerateForXMLSpecials gives nothing for text under two UTF-16 units. Otherwise it escapes &, <
// and >.
TEST(DistributionText, EscapingKeepsTextOfTwoUnitsOrMore)
{
    EXPECT_FALSE(GenerateForXMLSpecials(""));
    EXPECT_FALSE(GenerateForXMLSpecials("a"));
    // One character of three UTF-8 bytes is still one unit; one beyond the
    // BMP is two.
    EXPECT_FALSE(GenerateForXMLSpecials("\xE6\x96\xB0"));
    EXPECT_EQ(GenerateForXMLSpecials("\xF0\x9F\x93\xB0").value_or(""), "\xF0\x9F\x93\xB0");
    // An existing entity is escaped again: the & of &amp; becomes &amp;amp;.
    EXPECT_EQ(GenerateForXMLSpecials("AT&T <i>&amp;</i>").value_or(""), "AT&amp;T &lt;i&gt;&amp;amp;&lt;/i&gt;");
}

// ReplaceCRHyphenToBR turns a line break followed by "- " into <br> and a newline, for CR, CR LF
// and LF alike. A hyphen with no space after it, a break at the very end, and a dash not after a
// break are all left alone.
TEST(DistributionText, DashListsBecomeLines)
{
    const TextCase cases[] = {
        {"CR", "Items:\r- one\r- two", "Items:<br>\n- one<br>\n- two"},
        {"CR LF", "Items:\r\n- one", "Items:<br>\n- one"},
        {"LF", "Items:\n- one", "Items:<br>\n- one"},
        {"hyphen without space", "a\r-b", "a\r-b"},
        {"break at the end", "a\r", "a\r"},
        {"dash not after a break", "a - b", "a - b"},
    };
    for (const TextCase& test : cases) {
        std::string text = test.input;
        ReplaceCRHyphenToBR(text);
        EXPECT_EQ(text, test.expected) << test.name;
    }
}

// Only http, https and ftp links are kept, with the scheme in any case. Leading spaces are trimmed
// and & and quotes are escaped. A link with nothing after the scheme, a relative path and an empty
// string are dropped.
TEST(DistributionText, OnlyWebAndFtpLinksArePublished)
{
    const struct {
        const char* link;
        const char* published; // null: left out
    } cases[] = {
        {"http://example.org/a?b=1&c=2", "http://example.org/a?b=1&amp;c=2"},
        {"HTTPS://example.org/\"x\"", "HTTPS://example.org/&quot;x&quot;"},
        {" ftp://example.org/f", "ftp://example.org/f"},
        {"javascript:alert(1)", nullptr},
        {"JavaScript:alert(1)", nullptr},
        {"data:text/html,<script>", nullptr},
        {"file:///etc/passwd", nullptr},
        {"/relative/page", nullptr},
        {"http://", nullptr},
        {"", nullptr},
    };
    for (const auto& test : cases) {
        std::optional<std::string> link = PublishableLink(test.link);
        if (test.published)
            EXPECT_EQ(link.value_or("(none)"), test.published) << test.link;
        else
            EXPECT_FALSE(link) << test.link;
    }
}

// The first encoding that holds the page is chosen, trying ISO-8859-1, then Shift_JIS, then UTF-8.
// Bytes that are not valid UTF-8 give no encoding at all.
TEST(DistributionText, PageTakesTheFirstEncodingThatHoldsIt)
{
    const struct {
        const char* name;
        std::string page;
        const char* charset; // null: no encoding fits
    } cases[] = {
        {"ASCII", "<p>news</p>", "ISO-8859-1"},
        {"Latin", "<p>caf\xC3\xA9</p>", "ISO-8859-1"},
        {"Japanese", "<p>\xE6\x96\xB0\xE8\x81\x9E</p>", "Shift_JIS"},
        // The fullwidth tilde has no Shift_JIS form until the clean-up makes
        // it a wave dash.
        {"wave dash",
         "<p>1\xE3\x80\x9C"
         "2</p>",
         "Shift_JIS"},
        {"Japanese and Cyrillic", "<p>\xE6\x96\xB0 \xD0\x96\xD0\xB8\xD0\xB7\xD0\xBD\xD1\x8C \xC3\xA9</p>", "UTF-8"},
        {"Japanese and emoji", "<p>\xE6\x96\xB0\xF0\x9F\x93\xB0</p>", "UTF-8"},
        {"not UTF-8", "<p>\xFF\xFE</p>", nullptr},
    };
    for (const auto& test : cases) {
        // The marker appears twice, in the meta tag and at the end, to check that both occurrences
        // are replaced.
        std::string page = "<meta charset=\"$_Encoding_$\">" + test.page + "$_Encoding_$";
        std::optional<HtmlEncoding> encoding = AdjustHtmlEncoding(page);
        if (!test.charset) {
            EXPECT_FALSE(encoding) << test.name;
            continue;
        }
        ASSERT_TRUE(encoding) << test.name;
        EXPECT_EQ(encoding->charsetName, test.charset) << test.name;
        // Apart from the markers, the page has to come back byte for byte as it went in.
        EXPECT_EQ(page, "<meta charset=\"" + std::string(test.charset) + "\">" + test.page + test.charset) << test.name;
    }
}
