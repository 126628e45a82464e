// The link-tag reader of feed discovery: tags written every way pages write
// them, the types taken and refused, hrefs decoded and resolved, and pages
// broken or large enough to slow a careless reader down.
#include "feeds/FeedDiscovery.h"
#include "platform/AddressCapacity.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kPage = "http://site.example/news/index.html";

// The addresses FindFeedLinks finds in `html` read at kPage.
std::vector<std::string> LinkURLs(std::string_view html, std::string_view pageURL = kPage)
{
    // Only the url of each FeedLink is kept, in the order FindFeedLinks returns them, so tests can
    // compare against a plain list of strings.
    std::vector<std::string> urls;
    for (const FeedLink& link : FindFeedLinks(html, pageURL))
        urls.push_back(link.url);
    return urls;
}

using URLs = std::vector<std::string>;

} // namespace

/* ---- Case-free search and address tests ---- */

TEST(FeedDiscovery, CaselessSearch)
{
    // "<HEAD>" is 6 bytes, so "<Link" starts at 6 and "REL=" at 12. An empty needle matches at the
    // start. A needle longer than the text, or a null text, gives nullptr.
    const char* text = "<HEAD><Link REL=x>";
    EXPECT_EQ(stristr(text, "<link"), text + 6);
    EXPECT_EQ(stristr(text, "rel="), text + 12);
    EXPECT_EQ(stristr(text, ""), text);
    EXPECT_EQ(stristr(text, "<linkx"), nullptr);
    EXPECT_EQ(stristr("ab", "abc"), nullptr);
    EXPECT_EQ(stristr(nullptr, "a"), nullptr);

    // FindCaseless gives an index, and its third argument is where the search starts. Start 2
    // skips the 'X' at 1 and finds 'x' at 3, while start 4 finds none. An empty needle at offset
    // 3, the text's size, matches there. A non-empty needle at the end, or any start past the
    // size, gives npos.
    EXPECT_EQ(FindCaseless("aXbxc", "x"), 1u);
    EXPECT_EQ(FindCaseless("aXbxc", "x", 2), 3u);
    EXPECT_EQ(FindCaseless("aXbxc", "x", 4), std::string_view::npos);
    EXPECT_EQ(FindCaseless("abc", "c", 3), std::string_view::npos);
    EXPECT_EQ(FindCaseless("abc", "", 3), 3u);
    EXPECT_EQ(FindCaseless("abc", "a", 10), std::string_view::npos);
    // Only ASCII letters fold: bytes of other characters compare exactly.
    EXPECT_EQ(FindCaseless("\xC3\x89t\xC3\xA9", "\xC3\xA9"), 3u);
}

// Both checks are case-free prefix tests from the very first byte. A leading space fails both, and
// "htt" is too short. "Http:x" still counts as HTML with no slashes after the colon. "feed:"
// counts with or without slashes, and ftp is neither kind.
TEST(FeedDiscovery, AddressKinds)
{
    struct Case {
        const char* url;
        bool html;
        bool feed;
    };
    const Case cases[] = {
        {"http://a/", true, false},
        {"HTTPS://a/", true, false},
        {"Http:x", true, false},
        {"feed://a/rss", false, true},
        {"FEED:https://a/", false, true},
        {"ftp://a/", false, false},
        {"", false, false},
        {"htt", false, false},
        {" http://a/", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsHtmlURL(c.url), c.html) << c.url;
        EXPECT_EQ(IsFeedURL(c.url), c.feed) << c.url;
    }
}

// A plain path replaces the page's last segment, and a host-only page acts as "/". A leading "/"
// keeps only scheme and host, and "//" keeps only the scheme. A "?" link replaces the query, and
// "../" climbs one level from /news/a/ to /news/. The port is kept. A page that is no address
// gives nothing unless the link is already absolute.
TEST(FeedDiscovery, AbsoluteURLResolvesAsABrowser)
{
    struct Case {
        const char* page;
        const char* link;
        const char* expected; // null: no address
    };
    const Case cases[] = {
        {"http://site/news/index.html", "rss.xml", "http://site/news/rss.xml"},
        {"http://site", "rss.xml", "http://site/rss.xml"},
        {"http://site/news/", "/rss.xml", "http://site/rss.xml"},
        {"https://site/news/a", "//cdn.example/feed", "https://cdn.example/feed"},
        {"http://site/news/a?x=1", "?format=rss", "http://site/news/a?format=rss"},
        {"http://site/news/a", "https://other/feed", "https://other/feed"},
        {"http://site/news/a/b", "../rss", "http://site/news/rss"},
        {"http://site:8080/a", "rss", "http://site:8080/rss"},
        {"not an address", "rss.xml", nullptr},
        {"", "https://other/feed", "https://other/feed"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> resolved = AbsoluteURL(c.page, c.link);
        if (c.expected)
            EXPECT_EQ(resolved.value_or("(none)"), c.expected) << c.page << " + " << c.link;
        else
            EXPECT_FALSE(resolved) << c.page << " + " << c.link;
    }
}

/* ---- Reading tags ---- */

TEST(FeedDiscovery, TagsInAnyOrderQuotingAndCase)
{
    // Each tag alone must give exactly one address. An unquoted href keeps a trailing "/" as part
    // of its value, so "/c.xml/>" gives ".../c.xml/". A ">" or an apostrophe inside another
    // attribute's quoted value does not end the tag. When href is repeated, the first one wins.
    struct Case {
        const char* tag;
        const char* expected;
    };
    const Case cases[] = {
        {R"(<link rel="alternate" type="application/rss+xml" href="/rss.xml">)", "http://site.example/rss.xml"},
        {R"(<link href="/a.xml" type="application/rss+xml" rel="alternate">)", "http://site.example/a.xml"},
        {R"(<link type='application/atom+xml' rel='alternate' href='atom.xml'/>)", "http://site.example/news/atom.xml"},
        {"<link rel=alternate type=application/rss+xml href=/b.xml>", "http://site.example/b.xml"},
        {"<link rel=alternate type=application/rss+xml href=/c.xml/>", "http://site.example/c.xml/"},
        {R"(<LINK REL="Alternate" TYPE="Application/RSS+XML" HREF="/d.xml">)", "http://site.example/d.xml"},
        {"<link\n\trel = \"alternate\"\r\n  type=\"application/rss+xml\"\n  href=\"/e.xml\"\n>",
         "http://site.example/e.xml"},
        {R"(<link rel="alternate home" type="application/rss+xml" href="/f.xml">)", "http://site.example/f.xml"},
        {R"(<link rel=" ALTERNATE " type=" application/rss+xml; charset=utf-8 " href="/g.xml">)",
         "http://site.example/g.xml"},
        {R"(<link data-x="a>b" rel="alternate" type="application/rss+xml" href="/h.xml">)",
         "http://site.example/h.xml"},
        {R"(<link title="it's" rel="alternate" type="application/rss+xml" href="/i.xml">)",
         "http://site.example/i.xml"},
        {R"(<link rel="alternate" type="application/rss+xml" href="/j.xml" href="/second.xml">)",
         "http://site.example/j.xml"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkURLs(c.tag), URLs{c.expected}) << c.tag;
}

// Only the four feed types are taken, and only with rel "alternate" as a whole word, so
// "alternates" fails. Other XML and JSON types, text/xml and an empty type are refused.
TEST(FeedDiscovery, TypesAndRelationsTakenAndRefused)
{
    struct Case {
        const char* rel;
        const char* type;
        bool taken;
    };
    const Case cases[] = {
        {"alternate", "application/rss+xml", true},
        {"alternate", "application/atom+xml", true},
        {"alternate", "application/rdf+xml", true},
        {"alternate", "application/feed+json", true},
        {"alternate", "application/xhtml+xml", false},
        {"alternate", "text/html", false},
        {"alternate", "application/json", false},
        {"alternate", "application/json+oembed", false},
        {"alternate", "text/xml", false},
        {"alternate", "", false},
        {"stylesheet", "application/rss+xml", false},
        {"alternates", "application/rss+xml", false},
        {"", "application/rss+xml", false},
    };
    for (const Case& c : cases) {
        // The href is absolute, so resolving cannot drop the link, and only rel and type decide
        // the count.
        const std::string tag =
            std::string("<link rel=\"") + c.rel + "\" type=\"" + c.type + "\" href=\"http://a.example/f\">";
        EXPECT_EQ(LinkURLs(tag).size(), c.taken ? 1u : 0u) << tag;
    }
    // A tag without rel, without type or without href is no feed link.
    EXPECT_TRUE(LinkURLs(R"(<link type="application/rss+xml" href="/x">)").empty());
    EXPECT_TRUE(LinkURLs(R"(<link rel="alternate" href="/x">)").empty());
    EXPECT_TRUE(LinkURLs(R"(<link rel="alternate" type="application/rss+xml">)").empty());
    // The type of a link that is taken is given in its plain form.
    const std::vector<FeedLink> links =
        FindFeedLinks(R"(<link rel=alternate type="Application/Atom+XML; x=1" href=/a>)", kPage);
    // The type is lowercased and its parameters after ";" are dropped.
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].type, "application/atom+xml");
}

// Each string holds markup that only looks like a feed link. The link sits in a comment, a script,
// a style block or another attribute's quoted value, or the tag's name is not exactly "link", as
// with <link-card> and <a>.
TEST(FeedDiscovery, OnlyRealLinkTags)
{
    const char* notTags[] = {
        R"(<!-- <link rel="alternate" type="application/rss+xml" href="/old.xml"> -->)",
        R"(<script>var s = '<link rel="alternate" type="application/rss+xml" href="/js.xml">';</script>)",
        R"(<style>/* <link rel=alternate type=application/rss+xml href=/css.xml> */</style>)",
        R"(<link-card rel="alternate" type="application/rss+xml" href="/card.xml">)",
        R"(<meta content='<link rel="alternate" type="application/rss+xml" href="/meta.xml">'>)",
        R"(<a rel="alternate" type="application/rss+xml" href="/a.xml">)",
    };
    for (const char* html : notTags)
        EXPECT_TRUE(LinkURLs(html).empty()) << html;
    // After a closed comment or script, links count again; links in the body count too.
    const std::string page = std::string(notTags[0]) + notTags[1] +
        "<body><p>1 < 2</p><link rel=alternate type=application/rss+xml href=/body.xml></body>";
    // Only the body link is found. Reading resumes after "-->" and "</script>", and a bare "<" in
    // text does not swallow the tag after it.
    EXPECT_EQ(LinkURLs(page), URLs{"http://site.example/body.xml"});
}

/* ---- Hrefs ---- */

TEST(FeedDiscovery, HrefsDecodedTrimmedAndResolved)
{
    struct Case {
        const char* href;
        const char* expected; // null: passed over
    };
    const Case cases[] = {
        {"/rss?a=1&amp;b=2", "http://site.example/rss?a=1&b=2"},
        {"/rss?a=1&#38;b=2", "http://site.example/rss?a=1&b=2"},
        {"/rss?a=1&#x26;b=2", "http://site.example/rss?a=1&b=2"},
        {"/rss?a=1&amp;amp;b=2", "http://site.example/rss?a=1&amp;b=2"},
        {"/rss?a=1&copy=2", "http://site.example/rss?a=1&copy=2"},
        {"/rss?a=1&#0;b", "http://site.example/rss?a=1&#0;b"},
        {"  \n /spaced.xml \t ", "http://site.example/spaced.xml"},
        {"/bro\nken.xml", "http://site.example/broken.xml"},
        {"rss.xml", "http://site.example/news/rss.xml"},
        {"//cdn.example/rss", "http://cdn.example/rss"},
        {"?format=rss", "http://site.example/news/index.html?format=rss"},
        {"https://other.example/feed", "https://other.example/feed"},
        {"feed://other.example/rss", "http://other.example/rss"},
        {"", nullptr},
        {"   ", nullptr},
        {"mailto:someone@site.example", nullptr},
        {"javascript:void(0)", nullptr},
        {"ftp://site.example/rss", nullptr},
    };
    for (const Case& c : cases) {
        // The href is double-quoted, so its spaces and line breaks reach the decoder whole.
        const std::string tag = std::string("<link rel=alternate type=application/rss+xml href=\"") + c.href + "\">";
        EXPECT_EQ(LinkURLs(tag), c.expected ? URLs{c.expected} : URLs{}) << c.href;
    }
}

TEST(FeedDiscovery, HrefLengthAgainstTheAddressCapacity)
{
    const std::string prefix = "http://site.example/";
    // An address field holds kAddressCapacity bytes with the NUL.
    const std::string fits = prefix + std::string(kAddressCapacity - 1 - prefix.size(), 'a');
    const std::string tooLong = fits + "a";
    const auto tag = [](const std::string& href) {
        return "<link rel=alternate type=application/rss+xml href=\"" + href + "\">";
    };
    // The limit applies to the whole address: one that fits comes back unchanged, and one a byte
    // over is dropped rather than cut.
    EXPECT_EQ(LinkURLs(tag(fits)), URLs{fits});
    EXPECT_TRUE(LinkURLs(tag(tooLong)).empty());
    // A relative href that only resolving makes too long is passed over too.
    EXPECT_TRUE(LinkURLs(tag(std::string(kAddressCapacity - 10, 'b'))).empty());
    // An over-long link does not hide the next one.
    EXPECT_EQ(LinkURLs(tag(tooLong) + tag("/next.xml")), URLs{"http://site.example/next.xml"});
}

TEST(FeedDiscovery, DuplicatesDroppedAndPageOrderKept)
{
    // The third tag's absolute href equals the first tag's resolved "/b.xml".
    const std::string html = "<link rel=alternate type=application/rss+xml href=/b.xml title=B>"
                             "<link rel=alternate type=application/atom+xml href=/a.xml title=A>"
                             "<link rel=alternate type=application/rss+xml href=\"http://site.example/b.xml\">"
                             "<link rel=alternate type=application/feed+json href=/c.json title=\"C &amp; D\">";
    const std::vector<FeedLink> links = FindFeedLinks(html, kPage);
    // The repeated address is dropped, so three links remain, and the first occurrence keeps its
    // place and its title "B". The last title shows that references in titles are decoded.
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].url, "http://site.example/b.xml");
    EXPECT_EQ(links[0].title, "B");
    EXPECT_EQ(links[1].url, "http://site.example/a.xml");
    EXPECT_EQ(links[2].url, "http://site.example/c.json");
    EXPECT_EQ(links[2].title, "C & D");
    EXPECT_EQ(links[2].type, "application/feed+json");
}

TEST(FeedDiscovery, TitlesFoldedAndCutToUTF8)
{
    const auto title = [](const std::string& value) {
        const std::vector<FeedLink> links =
            FindFeedLinks("<link rel=alternate type=application/rss+xml href=/x title=\"" + value + "\">", kPage);
        // "(none)" stands for no link at all, so a missing link fails the comparison visibly
        // instead of indexing an empty vector.
        return links.empty() ? std::string("(none)") : links[0].title;
    };
    // References are decoded, runs of spaces, tabs and line breaks fold to one space, and the ends
    // are trimmed.
    EXPECT_EQ(title("  News\n\n  &amp;\tViews "), "News & Views");
    // Numeric and named references come out as UTF-8. The non-breaking space from "&nbsp;" is not
    // folded with the plain spaces.
    EXPECT_EQ(title("caf&#xE9; &#8212; &nbsp;x"), "caf\xC3\xA9 \xE2\x80\x94 \xC2\xA0x");
    // Each byte that is not valid UTF-8 becomes the three-byte replacement character.
    EXPECT_EQ(title("Latin \xE9t\xE9"), "Latin \xEF\xBF\xBDt\xEF\xBF\xBD");
    // Two-byte characters across the width: the cut falls between characters.
    std::string wide;
    // There are 200 two-byte characters. The cut title must fit kFeedLinkTitleWidth, have an even
    // length and be a prefix of the input, so no character is split.
    for (int i = 0; i < 200; ++i)
        wide += "\xC3\xA9";
    const std::string cut = title(wide);
    EXPECT_LE(cut.size(), kFeedLinkTitleWidth);
    EXPECT_EQ(cut.size() % 2, 0u);
    EXPECT_EQ(cut, wide.substr(0, cut.size()));
}

/* ---- DetectRSSURL ---- */

TEST(FeedDiscovery, DetectRSSURLGivesTheFirstHrefAsWritten)
{
    // url starts non-empty to show that a failed search leaves it as it was.
    std::string url = "unchanged";
    EXPECT_EQ(DetectRSSURL("<html><head><title>x</title></head></html>", url), kNoFeedLinkErr);
    EXPECT_EQ(url, "unchanged");
    // The first tag's type is refused and the second's href is empty, so both are passed over. The
    // third is taken with rel last, and the fourth is never reached. The href comes back trimmed
    // and decoded but not resolved: "rss.xml?a&b".
    EXPECT_EQ(DetectRSSURL(R"(<link rel="alternate" type="application/xhtml+xml" href="/m">)"
                           R"(<link rel="alternate" type="application/rss+xml" href="">)"
                           R"(<link type="application/atom+xml" href=" rss.xml?a&amp;b " rel="alternate">)"
                           R"(<link rel="alternate" type="application/rss+xml" href="/second.xml">)",
                           url),
              kNoErr);
    EXPECT_EQ(url, "rss.xml?a&b");
}

/* ---- Broken and large pages ---- */

TEST(FeedDiscovery, UnterminatedTagsEndTheSearch)
{
    // Each page ends inside a tag, a quoted value, a comment or a script. A tag with no closing
    // ">" is not read, even when its href looks complete, and nothing after such an opening is
    // searched.
    const char* pages[] = {
        "<link rel=alternate type=application/rss+xml href=/x.xml",
        "<link rel=alternate type=application/rss+xml href=\"/x.xml>",
        "<link rel=alternate type=application/rss+xml href=",
        "<link rel=alternate type=application/rss+xml href='/x.xml' title='open",
        "<link",
        "<",
        "<!-- <link rel=alternate type=application/rss+xml href=/x.xml>",
        "<script><link rel=alternate type=application/rss+xml href=/x.xml>",
    };
    for (const char* page : pages) {
        EXPECT_TRUE(LinkURLs(page).empty()) << page;
        std::string url;
        EXPECT_EQ(DetectRSSURL(page, url), kNoFeedLinkErr) << page;
    }
    // Links before the broken tag are still found.
    EXPECT_EQ(LinkURLs(std::string("<link rel=alternate type=application/rss+xml href=/a>") + pages[1]),
              URLs{"http://site.example/a"});
}

// The padding plus the tag is exactly kFeedDiscoveryScanLimit bytes, so the tag's ">" is the last
// byte searched and the link is found. One more space pushes the ">" past the limit, and the tag
// counts as unterminated.
TEST(FeedDiscovery, OnlyTheFirstMebibyteIsSearched)
{
    const std::string tag = "<link rel=alternate type=application/rss+xml href=/late.xml>";
    std::string page(kFeedDiscoveryScanLimit - tag.size(), ' ');
    EXPECT_EQ(LinkURLs(page + tag), URLs{"http://site.example/late.xml"});
    page += ' ';
    EXPECT_TRUE(LinkURLs(page + tag).empty());
}

TEST(FeedDiscovery, HugeAndHostileTagsStayFast)
{
    using Clock = std::chrono::steady_clock;
    const std::string hundredKB(100 * 1024, 'x');
    // Each page stresses one part of reading: long values, endless attributes, repeated tag
    // openings, "=", "&" or quotes, an unclosed script, or a flood of distinct links.
    const std::string pages[] = {
        // One link tag of 100 KB, with the feed link after it.
        "<link rel=alternate type=application/rss+xml title=\"" + hundredKB + "\" href=/big.xml>",
        // Attribute after attribute, then no end.
        "<link " +
            [] {
                std::string attributes;
                // The attributes repeat "a=b " to 100 KiB, and the tag never closes.
                while (attributes.size() < 100 * 1024)
                    attributes += "a=b ";
                return attributes;
            }(),
        // A megabyte of tag openings, of "=", of quotes and of references.
        [] {
            std::string many;
            // Whole repeats are appended until the size reaches the limit, so the page may run a
            // few bytes past it.
            while (many.size() < kFeedDiscoveryScanLimit)
                many += "<link <a ";
            return many;
        }(),
        std::string(kFeedDiscoveryScanLimit, '='),
        "<link rel=alternate type=application/rss+xml href=\"" + std::string(kFeedDiscoveryScanLimit, '&') + "\">",
        "<link " + std::string(kFeedDiscoveryScanLimit, '\''),
        "<script>" + std::string(kFeedDiscoveryScanLimit, '<'),
        // A megabyte of distinct feed links.
        [] {
            std::string links;
            // Every href is different, so no link is dropped as a duplicate. Each tag here is at
            // most 57 bytes.
            for (int i = 0; links.size() < kFeedDiscoveryScanLimit; ++i)
                links += "<link rel=alternate type=application/rss+xml href=/" + std::to_string(i) + ">";
            return links;
        }(),
    };
    for (const std::string& page : pages) {
        const Clock::time_point start = Clock::now();
        const std::vector<FeedLink> links = FindFeedLinks(page, kPage);
        std::string url;
        DetectRSSURL(page, url);
        // Both calls together must finish within two seconds of steady-clock time. Only the first
        // 60 bytes of the page go into a failure message.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << page.substr(0, 60);
        (void)links;
    }
    // The 100 KB title does not stop the href after it from being read. The flood page must yield
    // well over 10000 links, none lost to duplicate checks.
    EXPECT_EQ(LinkURLs(pages[0]), URLs{"http://site.example/big.xml"});
    EXPECT_GT(LinkURLs(pages[7]).size(), 10000u);
}
