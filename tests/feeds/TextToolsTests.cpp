// The in-place transforms: CDATA, markup, line ends, the substitute headline
// and null repair, each a table of inputs and results run in a guarded buffer.
#include "FeedsTestSupport.h"

#include "feeds/References.h"
#include "feeds/TextTools.h"

#include <gtest/gtest.h>

struct TransformCase {
    const char* input;
    const char* expected;
};

// Runs each row through Transformed with the same transform. The input goes into the failure
// message because every row shares this one EXPECT line.
static void ExpectTransform(void (*transform)(TextBuffer&), std::initializer_list<TransformCase> cases)
{
    for (const TransformCase& c : cases)
        EXPECT_EQ(Transformed(c.input, transform), c.expected) << "input: " << c.input;
}

// StripCDATA only unwraps a section that opens the text after leading spaces. A tab counts as
// text, so the tab row comes back unchanged. A section with no "]]>" keeps the rest of the text,
// and anything after the end marker is dropped. A bare "<![CDATA" without its bracket is left as
// it is.
TEST(CDATA, StripCDATAUnwrapsALeadingSection)
{
    ExpectTransform(StripCDATA,
                    {
                        {"  <![CDATA[Hello <b>you</b>]]> dropped", "  Hello <b>you</b>"},
                        {"<![CDATA[no end marker", "no end marker"},
                        {"<![CDATA[]]>", ""},
                        {"text <![CDATA[inside]]>", "text <![CDATA[inside]]>"},
                        {"\t<![CDATA[tab is not a space]]>", "\t<![CDATA[tab is not a space]]>"},
                        {"<![CDATA", "<![CDATA"},
                    });
}

// Worked example: in "<![CDATA[a]]]>" the first "]]>" starts at the second bracket. So the
// section's content is "a]" and only the final "]]>" is taken as the end marker.
TEST(CDATA, StripCDATAMoreKeepsOnlyTheSections)
{
    // The changed field is the bool the transform returns, checked apart from the text it leaves
    // behind.
    struct Case {
        const char* input;
        const char* expected;
        bool changed;
    };
    const Case cases[] = {
        {"a<![CDATA[b]]>c<![CDATA[d]]>e", "bd", true},
        {"x<![CDATA[one]]>y<![CDATA[open to the end", "oneopen to the end", true},
        {"<![CDATA[a]]]>", "a]", true},
        {"no section at all", "no section at all", false},
    };
    for (const Case& c : cases) {
        // The lambda captures changed by reference, so StripCDATAMore's result outlives the call
        // made inside Transformed.
        bool changed = false;
        EXPECT_EQ(Transformed(c.input, [&](TextBuffer& text) { changed = StripCDATAMore(text); }), c.expected);
        EXPECT_EQ(changed, c.changed) << c.input;
    }
}

// Unlike StripCDATAMore, JoinCDATA keeps the text between and before the sections, as "Link: "
// shows. A lone section has the line ends and spaces around it dropped.
TEST(CDATA, JoinCDATAKeepsTheTextBetweenAndAroundTheSections)
{
    struct Case {
        const char* input;
        const char* expected;
        bool changed;
    };
    const Case cases[] = {
        {"a<![CDATA[b]]>c<![CDATA[d]]>e", "abcde", true},     {"Link: <![CDATA[http://x/]]>", "Link: http://x/", true},
        {"<![CDATA[one]]> <![CDATA[two]]>", "one two", true}, {"x<![CDATA[open to the end", "xopen to the end", true},
        {"\n  <![CDATA[alone]]>\n", "alone", true},           {"no section at all", "no section at all", false},
    };
    for (const Case& c : cases) {
        bool changed = false;
        EXPECT_EQ(Transformed(c.input, [&](TextBuffer& text) { changed = JoinCDATA(text); }), c.expected);
        EXPECT_EQ(changed, c.changed) << c.input;
    }
}

// In the first table, <br> in any case with or without " />" becomes one CR, and so does </li>. A
// closing </p> becomes two CRs, while an opening <p> and <br/> written without a space stay. The
// second table turns only a bare <li> into CR and "- ".
TEST(Markup, TagsBecomeLineBreaks)
{
    ExpectTransform(ReplaceHTMLTagToCR,
                    {
                        {"a<br>b<BR />c<Br>d", "a\rb\rc\rd"},
                        {"one</li>two</LI>", "one\rtwo\r"},
                        {"<p>para</p>next</P>", "<p>para\r\rnext\r\r"},
                        {"kept: <br/> <br  /> <bR/ >", "kept: <br/> <br  /> <bR/ >"},
                        {"trailing <", "trailing <"},
                    });
    ExpectTransform(ReplaceHTMLTagToCRHyphen,
                    {
                        {"<ul><li>one<LI>two</ul>", "<ul>\r- one\r- two</ul>"},
                        {"<li class=x>kept", "<li class=x>kept"},
                    });
}

// The one-pass rewrite gives what the two rewrites give in turn, for tags
// next to, inside and around each other.
TEST(Markup, ListAndLineTagsInOnePassAsInTwo)
{
    // These inputs put tags next to or inside each other, as in "<<li>br>". Here the first
    // rewrite's output lands beside text the second rewrite looks for.
    const char* const inputs[] = {
        "<ul><li>one<LI>two</li></ul><p>x</p>",
        "<<li>br><li</li><li><br><br />",
        "<li><li>></li>/p><</p>",
        "<Li>a<bR />b</P><lI>",
        "trailing <li",
        "<br/><li class=x><li >",
        "",
    };
    for (const char* input : inputs) {
        // The hyphen rewrite runs first and the line rewrite second. That order defines the result
        // the one-pass rewrite must equal.
        const std::string inTurn = Transformed(Transformed(input, ReplaceHTMLTagToCRHyphen), ReplaceHTMLTagToCR);
        EXPECT_EQ(Transformed(input, ReplaceHTMLTagToCRHyphenAndCR), inTurn) << input;
    }
    // Trace: each <li> gives CR and "- ", </li> and <br> give one CR each, and </p> gives two.
    // That makes "\r- a\r\r- b\rc\r\r".
    EXPECT_EQ(Transformed("<li>a</li><li>b<br>c</p>", ReplaceHTMLTagToCRHyphenAndCR), "\r- a\r\r- b\rc\r\r");
}

TEST(Markup, StripHTMLTagStringCountsDepth)
{
    // The rows show a character is kept while the depth count is zero or below. In "<<nested>>x"
    // the count climbs to 2 and falls back to 0 before "x". In the unclosed row, everything after
    // "<" sits at depth 1 and is dropped.
    ExpectTransform(StripHTMLTagString,
                    {
                        {"<p>Hello <b>world</b></p>", "Hello world"},
                        {"<a href=\"x\"><img src=\"y\"></a>caption", "caption"},
                        {"<<nested>>x", "x"},
                        // A stray ">" leaves the count at -1: the next tag's inside is kept.
                        {"a > b <i>c</i>", "a  b ic/i"},
                        {"unclosed <tag and more", "unclosed "},
                    });
}

// The plain-text pass gives what the three transforms give in turn: tags
// rewritten inside other tags, stray ">", CRs of the text and of rewrites,
// and spaces after them, in a table and in texts made from those pieces.
TEST(Markup, LinesInOnePassAsInThree)
{
    // This is the three-step reference: rewrite list and line tags, strip the remaining tags, then
    // take the space after each CR. StripHTMLToLines must match it byte for byte.
    const auto inTurn = [](const std::string& input) {
        return Transformed(Transformed(Transformed(input, ReplaceHTMLTagToCRHyphenAndCR), StripHTMLTagString),
                           StripSpaceAfterCR);
    };
    const char* const inputs[] = {
        "<p>one</p> <p>two</p>",
        "<ul> <li> a</li> <li>b<br> c<BR /> d</ul>",
        "<a title=\"<br>\"> x</a>",
        "a > b</p> c<i>d</i>",
        "\r x\r\r  y<b>\r</b> z",
        "</p><b> x",
        "<li><li>></li>/p><</p> ",
        "trailing <li",
        "</p>",
        "",
    };
    for (const char* input : inputs)
        EXPECT_EQ(Transformed(input, StripHTMLToLines), inTurn(input)) << input;

    // These fragments make or break tags when glued together: a bare "<" or ">", partial tags like
    // "li>", "/p>" and "<p", CRs and spaces, and the "- " the list rewrite itself writes.
    const char* const pieces[] = {"<",      ">",    "\r",  " ",    "  ",  "x",   "<li>", "</LI>", "<br>",
                                  "<br />", "</p>", "<b>", "</b>", "li>", "/p>", "<p",   "- "};
    // A fixed seed builds the same 5000 inputs on every run, so a failing input comes back on the
    // next run.
    uint32_t seed = 12345;
    // This is a linear congruential step on uint32_t, so the multiply and add wrap modulo 2^32 by
    // the rules of unsigned arithmetic.
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 5000; ++round) {
        std::string input;
        // Each input has from 0 to 23 pieces, and a count of 0 gives the empty string. The piece
        // index skips the low eight bits, since the low bits of a power-of-two-modulus generator
        // repeat with short periods.
        for (uint32_t count = next() % 24; count > 0; --count)
            input += pieces[(next() >> 8) % std::size(pieces)];
        // ASSERT ends the test at the first mismatch, so one bad case does not report thousands of
        // failures.
        ASSERT_EQ(Transformed(input, StripHTMLToLines), inTurn(input)) << input;
    }
}

TEST(LineEnds, StripCRLFSpaceMakesOneLine)
{
    // The rows show that line ends and tabs turn into spaces, while a run of three typed spaces
    // shrinks to one. So how many spaces come out depends on which characters made up the run.
    ExpectTransform(StripCRLFSpace,
                    {
                        {"a\r\n  b\t\tc   d", "a   b  c d"},
                        {"  lead and trail  ", " lead and trail "},
                        {"\n \n", "   "},
                        {"no change", "no change"},
                    });
}

TEST(LineEnds, StripCRLFSpacePreKeepsPreformattedBlocks)
{
    // The pre tag matches in any case and with attributes. Text outside a block is flattened,
    // while a block with no closing tag is kept to the end of the text.
    ExpectTransform(StripCRLFSpacePre,
                    {
                        {"a  b<pre>x  \n y</PRE>c\nd", "a b<pre>x  \n y</PRE>c d"},
                        {"<PRE>  open\n to the end", "<PRE>  open\n to the end"},
                        {"<pre class=x>  \n", "<pre class=x>  "},
                        {"a\n<pre></pre>\n<Pre> \n</pRe>", "a <pre></pre> <Pre> \n</pRe>"},
                    });
}

TEST(LineEnds, StripSpaceAfterCRTakesOneSpace)
{
    // Only one space after each CR is taken, so "\r  b" keeps one space. In " \r\n x" the space
    // follows an LF, not a CR, so it stays.
    ExpectTransform(StripSpaceAfterCR,
                    {
                        {"a\r  b\r c\r", "a\r b\rc\r"},
                        {" \r\n x", " \r\n x"},
                    });
}

TEST(Headlines, SubstituteHeadlineCutsAtTheFirstFittingBreak)
{
    const std::string seventy(70, 'x');
    const std::string sixtySix(66, 'y');
    std::string e300;
    for (int i = 0; i < 200; ++i)
        e300 += "\xC3\xA9"; // é: 255 bytes would split the 128th
    struct Case {
        std::string description;
        std::string expected;
    };
    // Short texts pass whole. The 300 'a' row is cut to 255 bytes, and the é row to 254 so that no
    // two-byte character is split.
    const Case cases[] = {
        {"Hello, world. Long text", "Hello, world"},
        {"\n\r  Short", "Short"},
        {"Hi. There", "Hi. There"},
        {seventy + " tail", seventy},
        {seventy + ": colon", seventy},
        {sixtySix + "! rest", sixtySix + "!"},
        {"short!question? ok", "short!question? ok"},
        {std::string(300, 'a'), std::string(255, 'a')},
        {e300, e300.substr(0, 254)},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The buffer starts as "stale", so a row passes only if SubstituteHeadline writes over the
        // old text. That includes the empty description, which must leave "".
        EXPECT_EQ(Transformed("stale", [&](TextBuffer& headline) { SubstituteHeadline(headline, c.description); }),
                  c.expected)
            << c.description;
    }
    // A small headline buffer bounds the copy too.
    EXPECT_EQ(Transformed(
                  "", [](TextBuffer& headline) { SubstituteHeadline(headline, "abcdefghij"); }, 4),
              "abcd");
}

TEST(Documents, RepairNullCharsMakesSpaces)
{
    // The length argument is needed because a literal with embedded NULs would otherwise end at
    // the first one. The seven bytes give the six "a b  c": inner NULs become spaces and the
    // trailing one goes.
    std::string data("a\0b\0\0c\0", 7);
    RepairNullChars(data);
    EXPECT_EQ(data, "a b  c");
    std::string clean = "clean";
    RepairNullChars(clean);
    EXPECT_EQ(clean, "clean");
}

TEST(Markup, EncodedTagPrefixes)
{
    // The text must begin with "&lt;" at once. An uppercase tag name, a raw ">" in place of
    // "&gt;", or "&lt;" with nothing after it is refused.
    EXPECT_TRUE(IsBeginningWithEncodedTAG("&lt;p&gt;Text"));
    EXPECT_TRUE(IsBeginningWithEncodedTAG("&lt;div class=x&gt;"));
    EXPECT_TRUE(IsBeginningWithEncodedTAG("&lt;a href=\"x\""));
    EXPECT_TRUE(IsBeginningWithEncodedTAG("&lt;center&gt;"));
    EXPECT_TRUE(IsBeginningWithEncodedTAG("&lt;font size=2"));
    EXPECT_FALSE(IsBeginningWithEncodedTAG("&lt;P&gt;"));
    EXPECT_FALSE(IsBeginningWithEncodedTAG(" &lt;p&gt;"));
    EXPECT_FALSE(IsBeginningWithEncodedTAG("&lt;div>"));
    EXPECT_FALSE(IsBeginningWithEncodedTAG("&lt;"));
    EXPECT_FALSE(IsBeginningWithEncodedTAG("&lt"));
    EXPECT_FALSE(IsBeginningWithEncodedTAG(""));
}

// Hostile texts of the widest field through every transform: nothing is
// written past the buffer, whatever the input.
TEST(BadInput, EveryTransformStaysInsideItsBuffer)
{
    // Each string fills the widest field with whole references, "&uml;" at five bytes and "&mu;"
    // at four, stopping before the next one would pass kMaxTextBytes.
    std::string references;
    while (references.size() + 5 <= kMaxTextBytes)
        references += "&uml;";
    std::string greek;
    while (greek.size() + 4 <= kMaxTextBytes)
        greek += "&mu;";
    const std::string inputs[] = {
        references,
        greek,
        std::string(kMaxTextBytes, '&'),
        std::string(kMaxTextBytes, '<'),
        "<![CDATA[" + std::string(kMaxTextBytes, ']'),
        std::string("\xFF\xFE\xC3<pre>\r\n\t  &#x110000;&#;&#99999999999999;", 38),
        std::string(kMaxTextBytes, '\r'),
    };
    // std::function lets plain functions and lambdas share one array. The lambdas drop the bool
    // that StripCDATAMore and JoinCDATA return.
    const std::function<void(TextBuffer&)> transforms[] = {
        StripCDATA,
        [](TextBuffer& text) { StripCDATAMore(text); },
        [](TextBuffer& text) { JoinCDATA(text); },
        HTMLDecode,
        HTMLDecodeForUTF8,
        HTMLMultiAmpDecode,
        HTMLMinimumDecode,
        ReplaceHTMLTagToCR,
        ReplaceHTMLTagToCRHyphen,
        ReplaceHTMLTagToCRHyphenAndCR,
        FixAllHTMLUnicode,
        StripSpaceAfterCR,
        StripCRLFSpace,
        StripCRLFSpacePre,
        StripHTMLTagString,
    };
    for (const std::string& input : inputs) {
        for (const auto& transform : transforms) {
            Transformed(input, transform);
            // The second run uses capacity 17, far below most inputs' length, so every transform
            // also meets a buffer much smaller than its text.
            Transformed(input, transform, 17);
        }
    }
}
