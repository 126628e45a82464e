// The core's text helpers: trimming and escaping for markup, where one
// mistake lets feed text open a tag or break an attribute.
#include "platform/UnicodeText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UnicodeText, TrimWhiteSpaceTakesASCIIWhiteSpaceOffBothEnds)
{
    EXPECT_EQ(TrimWhiteSpace(" \t\r\n\f\vUTF-8 \r\n"), "UTF-8");
    EXPECT_EQ(TrimWhiteSpace("a b"), "a b");
    EXPECT_EQ(TrimWhiteSpace(" \t "), "");
    EXPECT_EQ(TrimWhiteSpace(""), "");
}

TEST(UnicodeText, EscapeMarkupTextWritesQuotesOnlyWhenAsked)
{
    struct Case {
        const char* text;
        MarkupQuotes quotes;
        const char* escaped;
    };
    const Case cases[] = {
        {"Fish & <b>chips</b>", MarkupQuotes::kKept, "Fish &amp; &lt;b&gt;chips&lt;/b&gt;"},
        {"say \"hi\" it's", MarkupQuotes::kKept, "say \"hi\" it's"},
        {"say \"hi\" it's", MarkupQuotes::kEscaped, "say &quot;hi&quot; it&#39;s"},
        {"x\" onclick=\"y", MarkupQuotes::kEscaped, "x&quot; onclick=&quot;y"},
        {"caf\xC3\xA9 &amp;", MarkupQuotes::kEscaped, "caf\xC3\xA9 &amp;amp;"},
        {"", MarkupQuotes::kEscaped, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapeMarkupText(c.text, c.quotes), c.escaped) << c.text;
}

} // namespace
