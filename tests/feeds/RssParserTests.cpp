// The RSS parser: the three RSS fixtures (0.91 in Latin-1, 2.0 with
// enclosures, RSS 1.0) field by field, the document results, channel texts
// in several encodings, links and guids, damaged items, restrictions and
// long documents.
#include "ParserTestSupport.h"

#include "feeds/TextEncoding.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace {

// The fixed clock time for these tests; an item without a date is stamped with it.
constexpr uint32_t kNow = 3'900'000'000u;

// What one item should look like after parsing; the text fields are compared as UTF-8.
struct ExpectedItem {
    std::string headline; // as UTF-8 (headlineRef)
    std::string link;
    std::string text; // plain text as UTF-8 (descriptionRef)
    std::string enclosure;
    uint32_t dateTime; // 0: undated, the time of reading
    // kDateFlagNoDate for an undated item, kDateFlagDateOnly for a date without a time of day, 0
    // otherwise.
    uint32_t dateFlags;
    std::string subject = {};
    std::string publisher = {};
};

// result is what Parse returns: on success the number of items kept, as ReturnsTheDocumentResult
// confirms.
struct FixtureCase {
    std::string file;
    int32_t result;
    std::string name;
    std::string homeURL;
    std::string description;
    std::string imageURL;
    // The encoding name every item must carry, compared exactly, so its spelling counts: the RSS
    // 1.0 fixture expects "utf-8" in lower case.
    std::string encodingName;
    std::vector<ExpectedItem> items;
};

class RssFixtureTest : public ::testing::TestWithParam<FixtureCase> { };

TEST_P(RssFixtureTest, ReadsChannelAndItems)
{
    const FixtureCase& expected = GetParam();
    // A UTC zone makes Wall() values and the parsed dates agree on any host, and the clock guard
    // fixes "now" at kNow for undated items.
    ScopedTimeZone zone("UTC0");
    TestClockGuard clock(0, kNow);
    ParsedFeed feed;

    // ASSERT stops the test here if the parse fails, so the item comparisons below never run
    // against a feed that was not read.
    ASSERT_EQ(feed.Parse(Parser::kRss, ReadFixture(expected.file)), expected.result);
    // The subscription starts with no name, so the parser names it from the channel and sets
    // named; WritesOnlyEmptyChannelFields shows the opposite case.
    EXPECT_TRUE(feed.named);
    EXPECT_EQ(feed.subscription.name.view(), expected.name);
    EXPECT_EQ(feed.subscription.homeURL.view(), expected.homeURL);
    EXPECT_EQ(feed.subscription.description.view(), expected.description);
    EXPECT_EQ(feed.subscription.imageURL.view(), expected.imageURL);

    std::vector<const NewsList*> items = feed.Items();
    ASSERT_EQ(items.size(), expected.items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        const NewsList& item = *items[i];
        const ExpectedItem& want = expected.items[i];
        EXPECT_EQ(item.headlineRef.view(), want.headline);
        EXPECT_EQ(item.linkURL.view(), want.link);
        EXPECT_EQ(item.descriptionRef.view(), want.text);
        EXPECT_EQ(item.objectURL.view(), want.enclosure);
        // An expected dateTime of 0 stands for the time of reading, which the clock guard pins at
        // kNow.
        EXPECT_EQ(item.dateTime, want.dateTime ? want.dateTime : kNow);
        EXPECT_EQ(item.dateFlags, want.dateFlags);
        EXPECT_EQ(item.subject.view(), want.subject);
        EXPECT_EQ(item.publisher.view(), want.publisher);
        EXPECT_EQ(item.encodingName.view(), expected.encodingName);
        EXPECT_EQ(item.type, kNewsTypeFeed);
        // Every item points back to the subscription it was parsed into.
        EXPECT_EQ(item.parent, &feed.subscription);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RssFixtureTest,
    ::testing::Values(
        // An RSS 0.91 channel whose image block comes before its title: the
        // image's title and link name the channel. Latin-1 text with
        // references beyond Latin-1, read as windows-1252.
        FixtureCase{"rss091-latin1.xml",
                    2,
                    "Kiosque Café",
                    "http://kiosque.example.fr/",
                    "Nouvelles du café & du quartier",
                    "http://kiosque.example.fr/logo.gif",
                    "windows-1252",
                    {{"Crème brûlée & café crème", "http://kiosque.example.fr/journal/1.html",
                      "La carte dété — lété arrive.", "", 0, kDateFlagNoDate},
                     {"Marché du samedi", "http://kiosque.example.fr/journal/2.html", "Fruits & légumes.", "", 0,
                      kDateFlagNoDate}}},
        // RSS 2.0: content:encoded before description, an image enclosure
        // giving way to the audio one, two image enclosures keeping the
        // first, a permalink guid as the link, a W3C dc:date after an RFC 822
        // pubDate, a headline made from the description.
        FixtureCase{"rss20-enclosures.xml",
                    3,
                    "Harbour Radio – Podcasts",
                    "http://radio.example.org/",
                    "Weekly shows from the harbour — café talk",
                    "http://radio.example.org/cover.png",
                    "UTF-8",
                    {{"Episode 12: Tides & Times", "http://radio.example.org/shows/12",
                      "We talk about tides.And about café life.\r\r",
                      "http://radio.example.org/audio/12.mp3?src=rss&v=2", Wall(2005, 3, 4, 3, 30), 0},
                     {"Episode 11: Fog", "http://radio.example.org/shows/11", "Fog & foghorns\r\r",
                      "http://radio.example.org/art/11a.jpg", Wall(2005, 2, 25, 8), 0, "Weather"},
                     {"A show without a title", "",
                      "A show without a title, about the lighthouse keepers and their long nights on the rocks.", "",
                      Wall(2005, 2, 18, 8), 0}}},
        // Markup as loose as XML allows: end tags with white space before
        // their ">", text mixed with CDATA, a dc:date declaring its own
        // namespace, an enclosure that is not an empty element, and relative
        // addresses read against the xml:base of the rss element, the item
        // and the enclosure itself.
        FixtureCase{"rss20-loose-markup.xml",
                    2,
                    "Ferry Notices",
                    "http://ferry.example.org/",
                    "Sailings and delays",
                    "",
                    "UTF-8",
                    {{"Morning sailing (late)", "http://ferry.example.org/news/2024/05/morning.html",
                      "Wind: gale from the west.", "http://ferry.example.org/news/audio/morning.mp3",
                      Wall(2024, 5, 3, 6, 30), 0},
                     {"Evening sailing", "http://archive.example.org/notices/evening.html?day=3&ship=2", "",
                      "http://archive.example.org/media/evening.ogg", 0, kDateFlagNoDate}}},
        // RSS 1.0: the items list inside the channel is no item; the items
        // follow the channel.
        FixtureCase{"rss10-rdf.xml",
                    2,
                    "Lab Notes",
                    "http://lab.example.net/",
                    "Notes from the lab",
                    "http://lab.example.net/lab.png",
                    "utf-8",
                    {{"日本の天気", "http://lab.example.net/2005/03/04/a", "晴れ & 雨", "", Wall(2005, 3, 4, 3, 30), 0,
                      "<Weather>", "Lab Press"},
                     {"Calibration", "http://lab.example.net/2005/03/01/b", "Calibrated the scales.", "",
                      Wall(2005, 3, 1), kDateFlagDateOnly}}}),
    [](const ::testing::TestParamInfo<FixtureCase>& info) {
        // Test names may hold only letters, digits and underscores, so the file name is cut at its
        // first dot and its hyphens are removed: "rss091-latin1.xml" becomes "rss091latin1".
        std::string name = info.param.file.substr(0, info.param.file.find('.'));
        std::erase(name, '-');
        return name;
    });

/* ---- Document results ---- */

struct ResultCase {
    std::string label;
    std::string document;
    std::string presetName;
    int32_t result;
    // Either the name preset before parsing, if there was one, or the name the channel gave it.
    std::string name; // the subscription's name afterwards
};

TEST(RssParserTest, ReturnsTheDocumentResult)
{
    // Every document that succeeds holds exactly this one item, so success returns 1.
    const std::string item = "<item><title>a</title></item>";
    // Unreadable or unclosed documents are not recognised; a missing declaration or a leading
    // byte-order mark and blank lines still parse; a channel without items is still named; the
    // protected title restricts the feed whether it comes from the document or is already the
    // subscription's name.
    const ResultCase cases[] = {
        {"not a feed", "<html><body>news</body></html>", "", kFeedNotRecognizedErr, ""},
        {"no closing >", "<?xml version=\"1.0\"", "", kFeedNotRecognizedErr, ""},
        {"no channel", "<?xml version=\"1.0\"?><rss version=\"2.0\"></rss>", "", kFeedNotRecognizedErr, ""},
        {"channel not closed", "<?xml version=\"1.0\"?><rss><channel><title>Open</title>" + item, "",
         kFeedNotRecognizedErr, ""},
        {"rss element without declaration", "<rss><channel><title>Bare</title>" + item + "</channel></rss>", "", 1,
         "Bare"},
        {"byte-order mark and blank lines before the declaration",
         "\xEF\xBB\xBF\r\n  " + RssDocument("<title>Marked</title>" + item), "", 1, "Marked"},
        {"no items: the channel is still read", RssDocument("<title>Quiet</title>"), "", kFeedNoItemsErr, "Quiet"},
        {"protected by its title", RssDocument("<title>--- Site Protected ---</title>" + item), "", kFeedRestrictedErr,
         "--- Site Protected ---"},
        {"protected by the user's name", RssDocument("<title>Other</title>" + item), "--- Site Protected ---",
         kFeedRestrictedErr, "--- Site Protected ---"},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.label);
        ParsedFeed feed;
        // The preset name stays unless it is empty, in which case the channel's title fills it.
        feed.subscription.name = c.presetName;
        EXPECT_EQ(feed.Parse(Parser::kRss, c.document), c.result);
        EXPECT_EQ(feed.subscription.name.view(), c.name);
        // An error result keeps no items; a positive result is the count of items.
        EXPECT_EQ(feed.Items().size(), c.result > 0 ? size_t(c.result) : 0u);
    }
}

// A parse fills only the channel fields that are still empty: here the preset name and home
// address stay and only the description is taken.
TEST(RssParserTest, WritesOnlyEmptyChannelFields)
{
    ParsedFeed feed;
    feed.subscription.name = "My name";
    feed.subscription.homeURL = "http://mine.example/";
    ASSERT_EQ(feed.Parse(Parser::kRss,
                         RssDocument("<title>Theirs</title><link>http://theirs.example/</link>"
                                     "<description>About</description><item><title>a</title></item>")),
              1);
    // named stays false because the name was already set and the parser did not write it.
    EXPECT_FALSE(feed.named);
    EXPECT_EQ(feed.subscription.name.view(), "My name");
    EXPECT_EQ(feed.subscription.homeURL.view(), "http://mine.example/");
    EXPECT_EQ(feed.subscription.description.view(), "About");
}

/* ---- Channel texts ---- */

struct ChannelTextCase {
    std::string label;
    std::string encoding;
    std::string title; // bytes in that encoding
    std::string name;  // UTF-8
};

// Each title is sent in the named encoding and must come out as UTF-8, every kind of reference
// resolved.
TEST(RssParserTest, StoresChannelNamesAsUTF8WithEveryReferenceResolved)
{
    const ChannelTextCase cases[] = {
        {"UTF-8 with decimal, hexadecimal and named references", "UTF-8",
         "Caf&#233; &#8216;Q&#8217; &eacute;t&eacute; &#x2019; &mdash;", "Café ‘Q’ été ’ —"},
        {"Latin-1 bytes and references beyond Latin-1", "ISO-8859-1", "Caf\xE9 &#8212; &eacute;", "Café — é"},
        {"Shift_JIS bytes and references", "Shift_JIS", "\x93\xFA\x96\x7B &#8216;x&#8217; &copy;", "日本 ‘x’ ©"},
        {"a reference escaped twice is resolved once", "UTF-8", "A &amp;#233; B", "A &#233; B"},
        {"CDATA gives its text", "UTF-8", "<![CDATA[\n  Night &amp; Day\n]]>", "Night & Day"},
        {"line breaks are dropped, markup ends the name", "UTF-8", "Two\nlines <b>bold</b>", "Twolines "},
        {"a UTF-8 name is cut on a character boundary", "UTF-8", std::string(62, 'x') + "é", std::string(62, 'x')},
        {"damaged UTF-8 is replaced, not stored", "UTF-8", "Bad \xFF byte", "Bad \xEF\xBF\xBD byte"},
    };
    for (const ChannelTextCase& c : cases) {
        SCOPED_TRACE(c.label);
        ParsedFeed feed;
        // RssDocument receives the case's encoding along with the channel body; the one item makes
        // the parse succeed.
        feed.Parse(Parser::kRss,
                   RssDocument("<title>" + c.title + "</title><item><title>a</title></item>", c.encoding));
        EXPECT_TRUE(feed.named);
        EXPECT_EQ(feed.subscription.name.view(), c.name);
    }
}

// The description's CDATA holds escaped markup: its references are resolved once, giving literal
// "<b>" tags, and its line break becomes a space.
TEST(RssParserTest, StoresTheChannelDescriptionOnOneLine)
{
    ParsedFeed feed;
    feed.Parse(Parser::kRss,
               RssDocument("<description><![CDATA[&lt;b&gt;Local&lt;/b&gt;\nnews &#8212; caf&#233;]]>"
                           "</description><item><title>a</title></item>"));
    EXPECT_EQ(feed.subscription.description.view(), "<b>Local</b> news — café");
}

// Which encoding wins: the subscription's own, then a byte-order mark, then
// the server's charset, then the declaration; a Latin-1 label on bytes that
// are plainly UTF-8 gives way to UTF-8, and Latin-1 is read as windows-1252.
TEST(RssParserTest, ResolvesTheEncodingAsABrowserDoes)
{
    struct Case {
        std::string label;
        std::string override; // the subscription's encoding
        std::string bom;
        std::string httpCharset;
        std::string declared;
        std::string title; // bytes
        std::string name;  // UTF-8
        std::string encodingName;
    } const cases[] = {
        {"the declaration alone", "", "", "", "UTF-8", "Caf\xC3\xA9", "Café", "UTF-8"},
        {"the server's charset beats the declaration", "", "", "windows-1252", "UTF-8", "\x93Q\x94", "“Q”",
         "windows-1252"},
        {"an unknown server charset is passed over", "", "", "x-no-such", "Shift_JIS", "\x93\xFA", "日", "Shift_JIS"},
        {"a byte-order mark beats the server's charset", "", "\xEF\xBB\xBF", "ISO-8859-2", "ISO-8859-1", "Caf\xC3\xA9",
         "Café", "UTF-8"},
        {"the subscription's encoding beats everything", "windows-1252", "", "UTF-8", "UTF-8", "\x93x\x94", "“x”",
         "windows-1252"},
        {"Latin-1 is read as windows-1252", "", "", "", "ISO-8859-1",
         "\x93"
         "Caf\xE9\x94",
         "“Café”", "windows-1252"},
        {"Latin-1 said of valid UTF-8 is UTF-8", "", "", "", "ISO-8859-1", "Caf\xC3\xA9", "Café", "UTF-8"},
        {"windows-1252 said by the server of valid UTF-8 is UTF-8", "", "", "windows-1252", "",
         "\xE2\x80\x9CQ\xE2\x80\x9D", "“Q”", "UTF-8"},
        {"Latin-1 on plain ASCII stays", "", "", "", "iso-8859-1", "Plain", "Plain", "windows-1252"},
        {"bytes that are not UTF-8 keep their Latin-1 label", "", "", "", "ISO-8859-1", "Caf\xC3\xA9 \xE9", "CafÃ© é",
         "windows-1252"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // With no declared encoding the declaration carries no encoding attribute at all.
        const std::string declaration =
            c.declared.empty() ? "<?xml version=\"1.0\"?>" : "<?xml version=\"1.0\" encoding=\"" + c.declared + "\"?>";
        ParsedFeed feed;
        // The subscription's own encoding is carried in its password field, which is where the
        // parser reads it from.
        feed.subscription.password = c.override;
        bool named = false;
        // ParseRSSNews is called directly so the server's charset can be passed as its last
        // argument; the title also serves as the item's headline, so both must decode alike.
        ASSERT_EQ(ParseRSSNews(feed.subscription,
                               c.bom + declaration + "<rss><channel><title>" + c.title + "</title><item><title>" +
                                   c.title + "</title></item></channel></rss>",
                               named, c.httpCharset),
                  1);
        EXPECT_EQ(feed.subscription.name.view(), c.name);
        // TakeSubscriptionNews hands over the parsed item list; the test then owns it and frees it
        // with DisposeNewsList below.
        NewsList* items = TakeSubscriptionNews(&feed.subscription);
        ASSERT_NE(items, nullptr);
        EXPECT_EQ(items->headlineRef.view(), c.name);
        EXPECT_EQ(items->encodingName.view(), c.encodingName);
        DisposeNewsList(items);
    }
}

// The declaration names no encoding, so the subscription's ISO-8859-1 decides, and it is reported
// as windows-1252 like every Latin-1 label.
TEST(RssParserTest, UsesTheSubscriptionsEncodingWhenTheDocumentDeclaresNone)
{
    ParsedFeed feed;
    feed.subscription.password = "ISO-8859-1";
    feed.Parse(Parser::kRss,
               "<?xml version=\"1.0\"?><rss><channel><title>Caf\xE9</title>"
               "<item><title>Cr\xE8me</title></item></channel></rss>");
    EXPECT_EQ(feed.subscription.name.view(), "Café");
    ASSERT_EQ(feed.Items().size(), 1u);
    EXPECT_EQ(feed.Items()[0]->encodingName.view(), "windows-1252");
    EXPECT_EQ(feed.Items()[0]->headlineRef.view(), "Crème");
}

/* ---- Items ---- */

struct ItemsCase {
    std::string label;
    std::string items;
    int32_t result;
    // The headline expected for each kept item, in order; links holds "" where an item has none.
    std::vector<std::string> headlines;
    std::vector<std::string> links;
};

// Each case lists the items of one channel titled "T" and says how many survive and with which
// headlines and links.
TEST(RssParserTest, ReadsItemsByTheirRules)
{
    const ItemsCase cases[] = {
        {"links: a link element with attributes is none; guids serve unless not permalinks; white space is trimmed",
         "<item><title>A</title><link rel=\"x\">http://a/</link></item>"
         "<item><title>B</title><guid>http://b/</guid></item>"
         "<item><title>C</title><guid isPermaLink=\"true\">http://c/</guid></item>"
         "<item><title>D</title><guid isPermaLink=\"false\">d-1</guid></item>"
         "<item><title>E</title><link>\n   http://e/?a=1&amp;b=2\n</link></item>"
         "<item><title>F</title><link></link><guid>http://f/</guid></item>",
         6,
         {"A", "B", "C", "D", "E", "F"},
         {"", "http://b/", "http://c/", "", "http://e/?a=1&b=2", "http://f/"}},
        {"an item without headline and text is headed by its link, or dropped without one; one with text gets a "
         "headline from it",
         "<item><link>http://x/</link></item>"
         "<item><guid isPermaLink=\"false\">g</guid></item>"
         "<item><description>Hello, world. Long text</description></item>",
         2,
         {"http://x/", "Hello, world"},
         {"http://x/", ""}},
        {"a title's leading breaks are skipped; its first line is the headline",
         "<item><title>\n  First line\nsecond line</title></item>",
         1,
         {"First line"},
         {""}},
        {"an element whose end tag is outside its item ends the reading",
         "<item><title>One</title></item><item><title>Two</item><item><title>Three</title></item>",
         1,
         {"One"},
         {""}},
        {"a broken guid ends the reading only when it is read",
         "<item><title>One</title><link>http://1/</link><guid>x</item>"
         "<item><title>Two</title><guid>http://2/</item><item><title>Three</title></item>",
         1,
         {"One"},
         {"http://1/"}},
        {"an item without its end ends the loop",
         "<item><title>One</title></item><item><title>Two</title>",
         1,
         {"One"},
         {""}},
        {"an end tag is the first after the start tag's own text: not one before the start tag, nor one inside "
         "its attributes",
         "<item></title></guid><title>One</title><guid isPermaLink=\"true\" x=\"</guid>\">http://1/</guid></item>"
         "<item><title>Two<title>inner</title></title><guid a='</guid>'/><link>http://2/</link></item>",
         2,
         {"One", "Twoinner"},
         {"http://1/", "http://2/"}},
    };
    for (const ItemsCase& c : cases) {
        SCOPED_TRACE(c.label);
        ParsedFeed feed;
        // Every document opens with the channel title "T", so the counts cover items only.
        EXPECT_EQ(feed.Parse(Parser::kRss, RssDocument("<title>T</title>" + c.items)), c.result);
        EXPECT_EQ(feed.Headlines(), c.headlines);
        EXPECT_EQ(feed.Links(), c.links);
    }
}

// The channel title mixes plain text and CDATA and must join into "Night & Day" in every case.
TEST(RssParserTest, ReadsLooseEndTagsAndMixedCDATA)
{
    const ItemsCase cases[] = {
        {"end tags split across lines, the channel's last among them",
         "<item><title>A</title\n></item\n><item><title>B</title \r\n\t></item></channel\n>",
         2,
         {"A", "B"},
         {"", ""}},
        {"a longer name is not the end tag", "<item><title>A</titles></title></item>", 1, {"A"}, {""}},
        {"an item whose every field comes before its split end tag, and a longer name before that",
         "<item><title>A</title><link>http://a/</link><guid>g</guid><content:encoded>c</content:encoded>"
         "<description>d</description><dc:date>2005-03-04</dc:date><pubDate>Fri, 04 Mar 2005 12:30:00 GMT</pubDate>"
         "<dc:publisher>p</dc:publisher><ag:source>s</ag:source><dc:subject>x</dc:subject>"
         "<enclosure url=\"http://a/e.mp3\"/></items></item\n><item><title>B</title></item>",
         2,
         {"A", "B"},
         {"http://a/", ""}},
        {"a link partly in CDATA",
         "<item><title>A</title><link>http://x/<![CDATA[a?b=1]]></link></item>",
         1,
         {"A"},
         {"http://x/a?b=1"}},
        {"a title of several sections",
         "<item><title><![CDATA[One]]><![CDATA[ two]]></title></item>",
         1,
         {"One two"},
         {""}},
        {"a guid partly in CDATA",
         "<item><title>A</title><guid><![CDATA[http://g/]]>1</guid></item>",
         1,
         {"A"},
         {"http://g/1"}},
    };
    for (const ItemsCase& c : cases) {
        SCOPED_TRACE(c.label);
        ParsedFeed feed;
        EXPECT_EQ(feed.Parse(Parser::kRss, RssDocument("<title>Night <![CDATA[& Day]]></title>" + c.items)), c.result);
        EXPECT_EQ(feed.subscription.name.view(), "Night & Day");
        EXPECT_EQ(feed.Headlines(), c.headlines);
        EXPECT_EQ(feed.Links(), c.links);
    }
}

// Addresses are cut only at the capacity of the field that stores them.
TEST(RssParserTest, KeepsLongAddressesWhole)
{
    // 20 bytes of scheme and host plus 580 letters give a 600-byte address, well beyond any short
    // fixed buffer.
    const std::string address = "http://long.example/" + std::string(580, 'a');
    ASSERT_EQ(address.size(), 600u);
    ParsedFeed feed;
    ASSERT_EQ(feed.Parse(Parser::kRss,
                         RssDocument("<title>T</title><link>" + address + "</link><item><title>A</title><link>" +
                                     address + "</link><enclosure url=\"" + address + ".mp3\"/></item>")),
              1);
    const NewsList& item = *feed.Items()[0];
    // The expected value is the address cut at the field's own capacity, so it stays whole if
    // kMaxBytes is at least 600.
    EXPECT_EQ(item.linkURL.view(), address.substr(0, decltype(item.linkURL)::kMaxBytes));
    EXPECT_EQ(item.objectURL.view(), (address + ".mp3").substr(0, decltype(item.objectURL)::kMaxBytes));
    EXPECT_EQ(feed.subscription.homeURL.view(), address.substr(0, decltype(feed.subscription.homeURL)::kMaxBytes));
}

TEST(RssParserTest, ResolvesRelativeAddressesAgainstTheDocumentsAddress)
{
    ParsedFeed feed;
    // The feed's own address is the base that relative links are resolved against.
    feed.subscription.accessURL = "https://site.example/feeds/news.xml";
    ASSERT_EQ(feed.Parse(Parser::kRss,
                         RssDocument("<title>T</title><link>/</link><item><title>A</title><link>a.html</link>"
                                     "<enclosure url=\"//cdn.example/a.mp3\"/></item>"
                                     "<item><title>B</title><link>mailto:b@site.example</link></item>")),
              2);
    // "/" becomes the site root, "a.html" sits beside news.xml in /feeds/, the scheme-relative
    // enclosure takes https, and a mailto address is already absolute and stays as written.
    EXPECT_EQ(feed.subscription.homeURL.view(), "https://site.example/");
    EXPECT_EQ(feed.Links(), (std::vector<std::string>{"https://site.example/feeds/a.html", "mailto:b@site.example"}));
    EXPECT_EQ(feed.Items()[0]->objectURL.view(), "https://cdn.example/a.mp3");
}

// Each field comes from the first of its start tags in the item, wherever
// it lies: after text of any length, among tags that begin alike
// ("<dc:date>", "<dc:subject>", "<description>"), end tags and markup, or
// repeated later inside a section.
TEST(RssParserTest, EachFieldComesFromTheFirstOfItsTags)
{
    // Padding lengths from 0 to 34 shift every tag to a different offset, so a field found only at
    // certain positions would show up as a failure.
    for (size_t pad = 0; pad <= 34; ++pad) {
        const std::string text(pad, 'x');
        // The description's CDATA holds its own title and dc:subject, and a lone "<" comes just
        // before "</item>".
        const std::string item = "<item>" + text + "<dc:creator>c</dc:creator>" + text + "<title>T" + text +
            "</title><description><![CDATA[<p>a<b>" + text + "</b></p><title>Inner</title>" +
            "<dc:subject>Inner</dc:subject>]]></description>" + text +
            "<dc:subject>S</dc:subject><dc:date>2005-03-04</dc:date>" + "<link>http://l/</link><</item>";
        SCOPED_TRACE(pad);
        ParsedFeed feed;
        ASSERT_EQ(feed.Parse(Parser::kRss, RssDocument("<title>F</title>" + item)), 1);
        const NewsList& read = *feed.Items()[0];
        // The inner title inside the description is not the headline; the first title tag is.
        EXPECT_EQ(read.headline.view(), "T" + text);
        EXPECT_EQ(read.subject.view(), "Inner\nS") << "every subject, the first inside the description";
        EXPECT_EQ(read.date.view(), "2005-03-04");
        EXPECT_EQ(read.linkURL.view(), "http://l/");
    }
}

// Named and numeric references in the raw fields must be stored as valid UTF-8: decoding each
// field as UTF-8 has to give back the same bytes.
TEST(RssParserTest, KeepsUTF8ItemTextsFreeOfStrayBytes)
{
    ParsedFeed feed;
    feed.Parse(Parser::kRss,
               RssDocument("<item><title>Caf&#233; &copy;</title>"
                           "<description>&lt;p&gt;Caf&#233; &copy; &#8217;&lt;/p&gt;</description>"
                           "<dc:subject>Th&#233;</dc:subject></item>"));
    ASSERT_EQ(feed.Items().size(), 1u);
    const NewsList& item = *feed.Items()[0];
    for (std::string_view text : {item.headline.view(), item.description.view(), item.subject.view()})
        EXPECT_EQ(DecodeTextBytes(text, kEncodingUTF8), std::string(text)) << text;
    EXPECT_EQ(item.headlineRef.view(), "Café ©");
    // The plain-text description has its tags removed and ends with the two CRs also seen in the
    // fixtures.
    EXPECT_EQ(item.descriptionRef.view(), "Café © ’\r\r");
}

TEST(RssParserTest, LeavesOutRestrictedSites)
{
    // ScopedRestrictions keeps this list loaded for the rest of the test.
    ScopedRestrictions restrictions("example.com/ads\n");
    {
        ParsedFeed feed;
        // The channel's own link is restricted, so the whole feed is refused and no items are
        // kept.
        EXPECT_EQ(feed.Parse(Parser::kRss,
                             RssDocument("<title>Ads</title><link>http://example.com/ads/</link>"
                                         "<item><title>a</title></item>")),
                  kFeedRestrictedErr);
        EXPECT_TRUE(feed.Items().empty());
    }
    ParsedFeed feed;
    // Here only the first item's link is restricted, so that item is left out and the other is
    // kept, giving a count of 1.
    EXPECT_EQ(feed.Parse(Parser::kRss,
                         RssDocument("<title>News</title><link>http://example.com/</link>"
                                     "<item><title>Ad</title><link>http://example.com/ads/1</link></item>"
                                     "<item><title>Story</title><link>http://example.com/1</link></item>")),
              1);
    EXPECT_EQ(feed.Headlines(), std::vector<std::string>{"Story"});
}

// Every category, author and enclosure of an item is kept, each once, the
// enclosures with their types and lengths and made absolute; the first
// enclosure that is not a picture is still the one to download.
TEST(RssParserTest, KeepsEveryCategoryAuthorAndEnclosure)
{
    ParsedFeed feed;
    feed.subscription.accessURL = "https://site.example/feed.xml";
    ASSERT_EQ(feed.Parse(Parser::kRss,
                         RssDocument("<title>F</title><item><title>A</title><link>/a</link>"
                                     "<category domain=\"x\">World</category><category>Politics</category>"
                                     "<dc:subject>World</dc:subject><category> &amp; more </category>"
                                     "<dc:creator>Ada</dc:creator><author>bob@example.org (Bob)</author>"
                                     "<enclosure url=\"/cover.jpg\" type=\"image/jpeg\" length=\"1200\"/>"
                                     "<enclosure url=\"/show.mp3\" type=\"audio/mpeg\" length=\"12345678\"/>"
                                     "<enclosure url=\"/show.ogg\" length=\"x\"/></item>")),
              1);
    const NewsList& item = *feed.Items()[0];
    // "World" appears as a category and as dc:subject but is kept once; " &amp; more " is trimmed
    // and resolved; each entry sits on a line of its own.
    EXPECT_EQ(item.subject.view(), "World\nPolitics\n& more");
    EXPECT_EQ(item.author.view(), "Ada\nbob@example.org (Bob)");
    EXPECT_EQ(item.objectURL.view(), "https://site.example/show.mp3");
    // One line per enclosure, holding the address, type and length separated by tabs; the invalid
    // length "x" becomes an empty field, and no line end follows the last line.
    EXPECT_EQ(item.enclosures.view(),
              "https://site.example/cover.jpg\timage/jpeg\t1200\n"
              "https://site.example/show.mp3\taudio/mpeg\t12345678\n"
              "https://site.example/show.ogg\t\t");
}

// Hostile sizes: a text of 100 MB is kept up to the item's limit, cut on a
// character, beside the whole items around it; invalid UTF-8 is kept as
// bytes; a feed of 100,000 items is read whole.
TEST(RssParserTest, HugeTextsAndHugeFeedsAreReadWithinTheItemLimit)
{
    std::string huge = "<p>";
    // Reserving the full 100 MiB up front spares the loop from growing the string again and again.
    huge.reserve(size_t(100) << 20);
    while (huge.size() < (size_t(100) << 20))
        huge += "caf\xC3\xA9 au lait ";
    ParsedFeed feed;
    ASSERT_EQ(feed.Parse(Parser::kRss,
                         RssDocument("<title>F</title><item><title>Huge</title><description>" + huge +
                                     "</description></item><item><title>After</title>"
                                     "<description>caf\xE9 \xFF broken</description></item>")),
              2);
    // clear followed by shrink_to_fit releases the buffer before the checks, so the test does not
    // hold the large text any longer than it needs to.
    huge.clear();
    huge.shrink_to_fit();
    const NewsList& big = *feed.Items()[0];
    EXPECT_LE(big.description.size(), kMaxItemTextBytes);
    // A cut on a character boundary loses only a few bytes, so the stored text lies within 8 bytes
    // of the limit.
    EXPECT_GT(big.description.size(), kMaxItemTextBytes - 8);
    // The only non-ASCII character here is the two-byte "é", so a cut through it would leave its
    // lead byte, which has both top bits set, as the last byte.
    EXPECT_NE(static_cast<unsigned char>(big.description.view().back()) & 0xC0, 0xC0) << "cut inside a character";
    // The second item's invalid bytes are stored as they are, not replaced.
    EXPECT_EQ(feed.Items()[1]->description.view(), "caf\xE9 \xFF broken");

    std::string items;
    for (int i = 0; i < 100'000; ++i)
        items +=
            "<item><title>Item " + std::to_string(i) + "</title><link>http://l/" + std::to_string(i) + "</link></item>";
    ParsedFeed many;
    // Every one of the 100,000 items is kept and counted.
    EXPECT_EQ(many.Parse(Parser::kRss, RssDocument("<title>M</title>" + items)), 100'000);
}

/* ---- Modules ---- */

// An RSS 1.0 feed that gives RDF, content, Dublin Core and aggregation
// prefixes of its own, some on the root and some on the channel.
TEST(RssParserTest, ReadsModulesUnderThePrefixesTheDocumentDeclares)
{
    // Same zone and clock set-up as the fixture tests, so the dates compare against Wall() values.
    ScopedTimeZone zone("UTC0");
    TestClockGuard clock(0, kNow);
    ParsedFeed feed;
    ASSERT_EQ(feed.Parse(Parser::kRss, ReadFixture("rss10-prefixes.xml")), 2);
    EXPECT_EQ(feed.subscription.imageURL.view(), "http://quay.example.org/crest.png");
    EXPECT_EQ(feed.subscription.language.view(), "en-gb");

    const std::vector<const NewsList*> items = feed.Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->description.view(), "<p>The whole story of the <b>dredging</b>.</p>");
    EXPECT_EQ(items[0]->dateTime, Wall(2014, 4, 20, 18, 19));
    // Item 0 has a full date and time, so no flag; item 1 has only a date, so it carries
    // kDateFlagDateOnly.
    EXPECT_EQ(items[0]->dateFlags, 0u);
    EXPECT_EQ(items[0]->subject.view(), "Works");
    EXPECT_EQ(items[0]->publisher.view(), "Harbour Board");
    EXPECT_EQ(items[1]->description.view(), "The ferry was late.");
    EXPECT_EQ(items[1]->dateTime, Wall(2014, 4, 20));
    EXPECT_EQ(items[1]->dateFlags, kDateFlagDateOnly);
    EXPECT_EQ(items[1]->publisher.view(), "Ferry Office");
}

// Which prefix names a module: the one bound to its namespace on the root
// or the channel, unless bound again further in; the usual one when it is
// bound too, or when nothing is.
TEST(RssParserTest, FindsAModulesPrefixByItsDeclarations)
{
    // The namespace is kept with its quotes so each case can splice it straight after "=".
    const std::string dublinCore = "\"http://purl.org/dc/elements/1.1/\"";
    struct Case {
        std::string label;
        std::string rootAttributes;
        std::string channelAttributes;
        std::string item;
        // The date text is compared raw, so "D" proves that the right tag was read and "other" or
        // "undeclared" that it was not.
        std::string date; // the text read as the date
    } const cases[] = {
        {"the usual prefix, undeclared", "", "", "<dc:date>D</dc:date>", "D"},
        {"another prefix on the root", " xmlns:d=" + dublinCore, "", "<dc:date>undeclared</dc:date><d:date>D</d:date>",
         "D"},
        {"another prefix on the channel", "", " xmlns:d=" + dublinCore, "<d:date>D</d:date>", "D"},
        {"the usual prefix bound to another namespace", " xmlns:dc=\"http://example.com/x\" xmlns:x=" + dublinCore, "",
         "<dc:date>other</dc:date><x:date>D</x:date>", "D"},
        {"the usual prefix among others", " xmlns:d=" + dublinCore + " xmlns:dc=" + dublinCore, "",
         "<d:date>other</d:date><dc:date>D</dc:date>", "D"},
        {"a prefix bound again on the channel", " xmlns:d=" + dublinCore, " xmlns:d=\"http://example.com/x\"",
         "<d:date>other</d:date><dc:date>D</dc:date>", "D"},
        {"the name copied by hand: other case, no last slash, single quotes, blanks around =",
         " xmlns:d = 'HTTP://purl.org/DC/elements/1.1'", "", "<d:date>D</d:date>", "D"},
        {"a declaration without quotes is none", " xmlns:d=http://purl.org/dc/elements/1.1/", "",
         "<d:date>other</d:date><dc:date>D</dc:date>", "D"},
        {"a declaration inside another attribute's value is none", " title=' xmlns:d=" + dublinCore + "'", "",
         "<d:date>other</d:date><dc:date>D</dc:date>", "D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ParsedFeed feed;
        // The prefixes under test are declared only on the rss root and channel elements.
        ASSERT_EQ(feed.Parse(Parser::kRss,
                             "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"" + c.rootAttributes + ">\n<channel" +
                                 c.channelAttributes + "><title>T</title><item>" + "<title>A</title>" + c.item +
                                 "</item></channel></rss>"),
                  1);
        EXPECT_EQ(feed.Items()[0]->date.view(), c.date);
    }
}

TEST(RssParserTest, CountsMoreNewItemsThanASixteenBitCount)
{
    // 33,000 is above 32,767, the largest signed 16-bit value, so the count must be held in a
    // wider type to come out right.
    constexpr int kItems = 33'000;
    std::string items;
    for (int i = 0; i < kItems; ++i)
        items += "<item><title>" + std::to_string(i) + "</title></item>\n";
    ParsedFeed feed;
    EXPECT_EQ(feed.Parse(Parser::kRss, RssDocument("<title>Many</title>" + items)), kItems);
}

} // namespace

// The channel's language is stored in lower case with its white space trimmed; markup or an
// overlong value counts as none.
TEST(RssParserTest, KeepsTheLanguageTheChannelDeclares)
{
    const std::string item = "<item><title>t</title><link>http://e/</link></item>";
    struct Case {
        std::string label;
        std::string channelHead;
        std::string language;
    } const cases[] = {
        {"RSS 2.0", "<language>en-US</language>", "en-us"},
        {"RSS 1.0's Dublin Core", "<dc:language> ja </dc:language>", "ja"},
        {"none", "", ""},
        {"markup is not a language", "<language><![CDATA[<b>en</b>]]></language>", ""},
        {"too long", "<language>english-as-spoken-here</language>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ParsedFeed feed;
        feed.subscription.language = "fr"; // what an earlier parse found
        // Every case, including "none", has to overwrite the earlier "fr", so a parse that finds
        // no language leaves it empty.
        ASSERT_EQ(feed.Parse(Parser::kRss, RssDocument("<title>T</title>" + c.channelHead + item)), 1);
        EXPECT_EQ(feed.subscription.language.view(), c.language);
    }
}
