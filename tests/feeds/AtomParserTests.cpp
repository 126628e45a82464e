// The Atom parser: the Atom 0.3 and 1.0 fixtures field by field, the feed
// results, links with and without a relation, the tagline and subtitle,
// content with and without attributes, and damaged entries.
#include "ParserTestSupport.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace {

struct ExpectedEntry {
    std::string headline; // UTF-8
    std::string link;
    std::string description;
    uint32_t dateTime;
    std::string enclosure = {};
};

struct AtomFixtureCase {
    std::string file;
    std::string name;
    std::string homeURL;
    std::string description;
    std::vector<ExpectedEntry> entries;
};

class AtomFixtureTest : public ::testing::TestWithParam<AtomFixtureCase> { };

TEST_P(AtomFixtureTest, ReadsFeedAndEntries)
{
    const AtomFixtureCase& expected = GetParam();
    ScopedTimeZone zone("UTC0");
    ParsedFeed feed;

    ASSERT_EQ(feed.Parse(Parser::kAtom, ReadFixture(expected.file)), int32_t(expected.entries.size()));
    EXPECT_TRUE(feed.named);
    EXPECT_EQ(feed.subscription.name.view(), expected.name);
    EXPECT_EQ(feed.subscription.homeURL.view(), expected.homeURL);
    EXPECT_EQ(feed.subscription.description.view(), expected.description);
    EXPECT_TRUE(feed.subscription.imageURL.empty());

    std::vector<const NewsList*> items = feed.Items();
    ASSERT_EQ(items.size(), expected.entries.size());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(items[i]->headlineRef.view(), expected.entries[i].headline);
        EXPECT_EQ(items[i]->linkURL.view(), expected.entries[i].link);
        EXPECT_EQ(items[i]->description.view(), expected.entries[i].description);
        EXPECT_EQ(items[i]->dateTime, expected.entries[i].dateTime);
        EXPECT_EQ(items[i]->dateFlags, 0u);
        EXPECT_EQ(items[i]->objectURL.view(), expected.entries[i].enclosure);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, AtomFixtureTest,
    ::testing::Values(
        // Atom 0.3: the tagline; content preferred to summary; a link of
        // another relation passed over for the alternate one.
        AtomFixtureCase{
            "atom03.xml",
            "Garden Diary",
            "http://garden.example.com/",
            "Seeds & weeds",
            {{"Tomatoes", "http://garden.example.com/2005/03/tomatoes", "<p>Planted the <i>tomatoes</i>.</p>",
              Wall(2005, 3, 4, 12, 30)},
             {"Compost", "http://garden.example.com/2005/03/compost", "Turned the compost.", Wall(2005, 3, 1, 8)}}},
        // Atom 1.0 after a byte-order mark: a CDATA title, the subtitle, links
        // without a relation, a title starting on the next line, content
        // without attributes, content by reference giving way to the
        // summary, and the first link of relation "enclosure" as the
        // entry's enclosure.
        AtomFixtureCase{"atom10.xml",
                        "Night & Day Observatory",
                        "http://sky.example.com/",
                        "Stars, comets & the odd satellite",
                        {{"Comet sighted", "http://sky.example.com/2005/03/comet", "A faint comet near <b>Vega</b>.",
                          Wall(2005, 3, 4, 20, 15)},
                         {"Moon — full", "http://sky.example.com/2005/03/moon?a=1&b=2", "The full moon rose at eight.",
                          Wall(2005, 2, 25, 20), "http://sky.example.com/moon.mp3"}}},
        // A feed without a title, named from its link, which is also the
        // base of relative addresses; an entry's own xml:base; the first
        // enclosure link of two; an entry dated only by its publication, and
        // one with neither title nor text, headed by its link.
        AtomFixtureCase{"atom10-untitled.xml",
                        "tide.example.net/log",
                        "https://tide.example.net/log/",
                        "",
                        {{"High water", "https://tide.example.net/log/2024/high-water", "", Wall(2024, 5, 2, 9),
                          "https://tide.example.net/charts/high.png"},
                         {"https://mirror.example.net/tides/low-water", "https://mirror.example.net/tides/low-water",
                          "", Wall(2024, 5, 1, 15)}}}),
    [](const ::testing::TestParamInfo<AtomFixtureCase>& info) {
        std::string name = info.param.file.substr(0, info.param.file.find('.'));
        std::erase(name, '-');
        return name;
    });

TEST(AtomParserTest, ReturnsTheFeedResult)
{
    const std::string entry = "<entry><title>e</title></entry>";
    struct Case {
        std::string label;
        std::string document;
        int32_t result;
        std::string name;
    } const cases[] = {
        {"no feed", "<?xml version=\"1.0\"?><rss><channel><title>x</title></channel></rss>", kFeedNotRecognizedErr, ""},
        {"no title: named from its link", AtomDocument("<link href=\"http://a.example/blog/\"/>" + entry), 1,
         "a.example/blog"},
        {"no title and no link: left for the caller to name", AtomDocument(entry), 1, ""},
        {"a title after the entries is not the feed's", AtomDocument(entry + "<title>Late</title>"), 1, ""},
        {"a title never closed", AtomDocument("<title>Open"), kFeedNotRecognizedErr, ""},
        {"no link at all is no failure", AtomDocument("<title>Linkless</title>" + entry), 1, "Linkless"},
        {"no entries: the feed is still read", AtomDocument("<title>Empty</title>"), kFeedNoItemsErr, "Empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ParsedFeed feed;
        EXPECT_EQ(feed.Parse(Parser::kAtom, c.document), c.result);
        EXPECT_EQ(feed.subscription.name.view(), c.name);
    }
}

TEST(AtomParserTest, ReadsTheFeedsLinkAndDescription)
{
    struct Case {
        std::string label;
        std::string head;
        std::string homeURL;
        std::string description;
    } const cases[] = {
        {"the alternate link among others",
         "<link rel=\"self\" href=\"http://a/self\"/>"
         "<link rel=\"alternate\" type=\"text/html\" href=\"http://a/\"/>",
         "http://a/", ""},
        {"a link without a relation", "<link href='http://b/'></link><link rel=\"alternate\" href=\"http://x/\"/>",
         "http://b/", ""},
        {"no alternate link", "<link rel=\"self\" href=\"http://a/self\"/>", "", ""},
        {"the tagline before the subtitle", "<subtitle>Sub</subtitle><tagline mode=\"escaped\">Tag</tagline>", "",
         "Tag"},
        {"the subtitle without a tagline", "<subtitle type=\"html\">Small &amp;amp; sharp</subtitle>", "",
         "Small &amp; sharp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ParsedFeed feed;
        ASSERT_EQ(feed.Parse(Parser::kAtom,
                             AtomDocument("<title>F</title>" + c.head +
                                          "<entry><title>e</title><link href=\"http://e/\"/></entry>")),
                  1);
        EXPECT_EQ(feed.subscription.homeURL.view(), c.homeURL);
        EXPECT_EQ(feed.subscription.description.view(), c.description);
    }
}

TEST(AtomParserTest, KeepsTheLanguageTheFeedDeclares)
{
    struct Case {
        std::string label;
        std::string feedAttributes;
        std::string language;
    } const cases[] = {
        {"xml:lang on the feed", " xml:lang=\"de-AT\"", "de-at"},
        {"no language", "", ""},
        {"not a language tag", " xml:lang=\"en;rm -rf\"", ""},
        {"an underscore", " xml:lang='pt_BR'", "pt-br"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ParsedFeed feed;
        feed.subscription.language = "fr"; // what an earlier parse found
        std::string document =
            AtomDocument("<title>F</title><entry><title>e</title><link href=\"http://e/\"/></entry>");
        document.insert(document.find("<feed") + 5, c.feedAttributes);
        ASSERT_EQ(feed.Parse(Parser::kAtom, document), 1);
        EXPECT_EQ(feed.subscription.language.view(), c.language);
    }
}

TEST(AtomParserTest, ReadsEntriesByTheirRules)
{
    struct Case {
        std::string label;
        std::string entries;
        int32_t result;
        std::vector<std::string> headlines;
        std::vector<std::string> links;
    } const cases[] = {
        {"a link whose tag does not end inside its entry skips that entry only",
         "<entry><title>A</title><link href=\"http://a/\"</entry>"
         "<entry><title>B</title><link href=\"http://b/\"/></entry>",
         1,
         {"B"},
         {"http://b/"}},
        {"an alternate link without href skips the entry",
         "<entry><title>A</title><link rel=\"alternate\"/></entry><entry><title>B</title></entry>",
         1,
         {"B"},
         {""}},
        {"an entry with only other links keeps an empty link",
         "<entry><title>A</title><link rel=\"edit\" href=\"http://a/edit\"/></entry>",
         1,
         {"A"},
         {""}},
        {"content without its end stops the reading",
         "<entry><title>A</title></entry><entry><title>B</title><content type=\"html\">x</entry>"
         "<entry><title>C</title></entry>",
         1,
         {"A"},
         {""}},
        {"a CDATA title gives its text",
         "<entry><title type=\"html\"><![CDATA[\n<b>Bold</b> news]]></title></entry>",
         1,
         {"Bold news"},
         {""}},
        {"an entry without title takes its headline from its summary",
         "<entry><summary>Rain, then sun. More later</summary></entry>",
         1,
         {"Rain, then sun"},
         {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ParsedFeed feed;
        EXPECT_EQ(feed.Parse(Parser::kAtom, AtomDocument("<title>F</title>" + c.entries)), c.result);
        EXPECT_EQ(feed.Headlines(), c.headlines);
        EXPECT_EQ(feed.Links(), c.links);
    }
}

TEST(AtomParserTest, ReadsSubjectsAndDatesOfEntries)
{
    ScopedTimeZone zone("UTC0");
    ParsedFeed feed;
    ASSERT_EQ(feed.Parse(Parser::kAtom,
                         AtomDocument("<title>F</title><entry><title>A</title>"
                                      "<category><![CDATA[Sky &amp; stars]]></category>"
                                      "<updated>Fri, 04 Mar 2005 12:30:00 GMT</updated></entry>")),
              1);
    const NewsList& item = *feed.Items()[0];
    EXPECT_EQ(item.subject.view(), "Sky & stars");
    EXPECT_EQ(item.dateTime, Wall(2005, 3, 4, 12, 30));
    EXPECT_EQ(item.dateFlags, 0u);
}

// Every category (by label, else term), author and enclosure link of an
// entry is kept; the first enclosure is the one to download.
TEST(AtomParserTest, KeepsEveryCategoryAuthorAndEnclosure)
{
    ParsedFeed feed;
    ASSERT_EQ(feed.Parse(Parser::kAtom,
                         AtomDocument("<title>F</title><entry><title>A</title>"
                                      "<link rel=\"alternate\" href=\"http://e.example/a\"/>"
                                      "<link rel=\"enclosure\" href=\"http://e.example/a.mp3\" type=\"audio/mpeg\" "
                                      "length=\"4096\"/><link rel=\"enclosure\" href=\"http://e.example/a.pdf\"/>"
                                      "<category term=\"sky\" label=\"Sky &amp; stars\"/><category term=\"moon\"/>"
                                      "<author><name>Ada</name></author><author><name>Bob</name><uri>x</uri></author>"
                                      "</entry>")),
              1);
    const NewsList& item = *feed.Items()[0];
    EXPECT_EQ(item.subject.view(), "Sky & stars\nmoon");
    EXPECT_EQ(item.author.view(), "Ada\nBob");
    EXPECT_EQ(item.objectURL.view(), "http://e.example/a.mp3");
    EXPECT_EQ(item.enclosures.view(), "http://e.example/a.mp3\taudio/mpeg\t4096\nhttp://e.example/a.pdf\t\t");
}

// Written without the Atom namespace, as some generators do, and with a
// prefix of its own for Dublin Core: known as Atom and read as one.
TEST(AtomParserTest, ReadsAFeedWithoutTheAtomNamespace)
{
    ScopedTimeZone zone("UTC0");
    const std::string document = ReadFixture("atom-no-namespace.xml");
    ASSERT_EQ(GetFeedKind(document, DocumentSource::kNetwork), FeedKind::kAtom);
    ParsedFeed feed;
    ASSERT_EQ(feed.Parse(Parser::kAtom, document), 1);
    EXPECT_EQ(feed.subscription.name.view(), "Signal Box");
    EXPECT_EQ(feed.subscription.homeURL.view(), "http://signal.example.com/");
    const NewsList& item = *feed.Items()[0];
    EXPECT_EQ(item.headline.view(), "Points renewed");
    EXPECT_EQ(item.linkURL.view(), "http://signal.example.com/points");
    EXPECT_EQ(item.description.view(), "New points at the junction.");
    EXPECT_EQ(item.subject.view(), "Works");
    EXPECT_EQ(item.dateTime, Wall(2014, 4, 20, 18, 19));
}

TEST(AtomParserTest, ReadsLooseMarkupAddressesAndDates)
{
    ScopedTimeZone zone("UTC0");
    struct Case {
        std::string label;
        std::string feed;
        std::string headline;
        std::string link;
        std::string enclosure;
        uint32_t dateTime; // 0: not checked
        std::string feedBase = {};
    } const cases[] = {
        {"end tags split across lines", "<title>F</title\n><entry><title>A</title\n ></entry\n>", "A", "", "", 0},
        {"a title mixed with CDATA", "<title>F</title><entry><title>Sun <![CDATA[& rain]]></title></entry>",
         "Sun & rain", "", "", 0},
        {"the feed's xml:base beats its link",
         "<title>F</title><link href=\"http://home.example/\"/><entry><title>A</title>"
         "<link href=\"a\" xml:base=\"sub/\"/></entry>",
         "A", "http://base.example/x/sub/a", "", 0, "http://base.example/x/"},
        {"an enclosure link before the alternate one, without href passed over",
         "<title>F</title><entry><title>A</title><link rel=\"enclosure\"/>"
         "<link rel=\"enclosure\" href=\"http://e/1.mp3\"/><link href=\"http://a/\"/></entry>",
         "A", "http://a/", "http://e/1.mp3", 0},
        {"updated wins over published",
         "<title>F</title><entry><title>A</title><published>2024-01-01T00:00:00Z</published>"
         "<updated>2024-02-01T00:00:00Z</updated></entry>",
         "A", "", "", Wall(2024, 2, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ParsedFeed feed;
        const std::string document = c.feedBase.empty()
            ? AtomDocument(c.feed)
            : "<?xml version=\"1.0\"?><feed xmlns=\"http://www.w3.org/2005/Atom\" xml:base=\"" + c.feedBase + "\">" +
                c.feed + "</feed>";
        ASSERT_EQ(feed.Parse(Parser::kAtom, document), 1);
        const NewsList& item = *feed.Items()[0];
        EXPECT_EQ(item.headlineRef.view(), c.headline);
        EXPECT_EQ(item.linkURL.view(), c.link);
        EXPECT_EQ(item.objectURL.view(), c.enclosure);
        if (c.dateTime != 0) {
            EXPECT_EQ(item.dateTime, c.dateTime);
        }
    }
}

TEST(AtomParserTest, KeepsLongAddressesWhole)
{
    const std::string address = "http://long.example/" + std::string(580, 'a');
    ParsedFeed feed;
    ASSERT_EQ(feed.Parse(Parser::kAtom,
                         AtomDocument("<title>T</title><link href=\"" + address +
                                      "\"/><entry><title>A</title>"
                                      "<link href=\"" +
                                      address + "\"/><link rel=\"enclosure\" href=\"" + address + "\"/></entry>")),
              1);
    const NewsList& item = *feed.Items()[0];
    EXPECT_EQ(item.linkURL.view(), address.substr(0, decltype(item.linkURL)::kMaxBytes));
    EXPECT_EQ(item.objectURL.view(), address.substr(0, decltype(item.objectURL)::kMaxBytes));
    EXPECT_EQ(feed.subscription.homeURL.view(), address.substr(0, decltype(feed.subscription.homeURL)::kMaxBytes));
}

TEST(AtomParserTest, StopsAtARestrictedHomePage)
{
    ScopedRestrictions restrictions("blocked.example\n");
    ParsedFeed feed;
    EXPECT_EQ(feed.Parse(Parser::kAtom,
                         AtomDocument("<title>F</title><link href=\"http://blocked.example/\"/>"
                                      "<entry><title>A</title></entry>")),
              kFeedRestrictedErr);
    EXPECT_TRUE(feed.Items().empty());
}

} // namespace
