// The JSON Feed parser: feeds of both versions field by field, the document
// results, items with missing members or members of the wrong type, the
// text rules shared with the other parsers, field limits, restrictions and
// the read marks a second parse keeps.
#include "ParserTestSupport.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace {

// The clock value the tests hand to TestClockGuard; ExpectFeed expects it as the date of every
// item whose expected dateTime is 0.
constexpr uint32_t kNow = 3'900'000'000u;

// The fields one parsed item must show. The defaulted members at the end let a case leave out
// author, subject and enclosures when it expects them empty.
struct ExpectedItem {
    std::string headline; // UTF-8 (headlineRef)
    std::string link;
    std::string text;        // plain text, UTF-8 (descriptionRef)
    std::string description; // the HTML kept
    uint32_t dateTime;       // 0: undated, the time of reading
    std::string author = {};
    std::string subject = {};
    std::string enclosure = {};
    std::string enclosures = {}; // every one, as the record keeps them; empty: just `enclosure`
};

// One parse and what it must give: the document, the value Parse returns, the channel fields, and
// the items in the order Items() lists them.
struct FeedCase {
    std::string label;
    std::string document;
    int32_t result;
    std::string name;
    std::string homeURL;
    std::string description;
    std::string imageURL;
    std::vector<ExpectedItem> items;
};

// ASSERT_EQ in this void helper returns only from the helper. A wrong result or item count ends
// the checks of that case, and the caller's loop still runs the remaining cases.
void ExpectFeed(const FeedCase& c)
{
    SCOPED_TRACE(c.label);
    ParsedFeed feed;
    ASSERT_EQ(feed.Parse(Parser::kJson, c.document), c.result);
    // named must be true exactly when a channel name is expected, so a feed that names nothing
    // also leaves named false.
    EXPECT_EQ(feed.named, !c.name.empty());
    EXPECT_EQ(feed.subscription.name.view(), c.name);
    EXPECT_EQ(feed.subscription.homeURL.view(), c.homeURL);
    EXPECT_EQ(feed.subscription.description.view(), c.description);
    EXPECT_EQ(feed.subscription.imageURL.view(), c.imageURL);
    std::vector<const NewsList*> items = feed.Items();
    // Checked before the loop so that c.items[i] stays in range.
    ASSERT_EQ(items.size(), c.items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        const NewsList& item = *items[i];
        const ExpectedItem& want = c.items[i];
        EXPECT_EQ(item.headlineRef.view(), want.headline);
        EXPECT_EQ(item.linkURL.view(), want.link);
        EXPECT_EQ(item.descriptionRef.view(), want.text);
        EXPECT_EQ(item.description.view(), want.description);
        // An expected dateTime of 0 means undated, and such an item must carry the reading time
        // kNow set by the test's TestClockGuard.
        EXPECT_EQ(item.dateTime, want.dateTime ? want.dateTime : kNow);
        EXPECT_EQ(item.author.view(), want.author);
        EXPECT_EQ(item.subject.view(), want.subject);
        EXPECT_EQ(item.objectURL.view(), want.enclosure);
        const std::string enclosures = !want.enclosures.empty() ? want.enclosures
            : want.enclosure.empty()                            ? ""
                                                                : want.enclosure + "\t\t";
        EXPECT_EQ(item.enclosures.view(), enclosures);
        // Every JSON item is recorded as UTF-8, has the feed type, and points back to the parsed
        // subscription.
        EXPECT_EQ(item.encodingName.view(), "UTF-8");
        EXPECT_EQ(item.type, kNewsTypeFeed);
        EXPECT_EQ(item.parent, &feed.subscription);
    }
}

TEST(JsonFeedParserTest, ReadsBothVersionsFieldByField)
{
    // With the zone at UTC the Wall dates need no offset. For example, "2024-03-05T10:20:30+02:00"
    // is expected as Wall(2024, 3, 5, 8, 20, 30), two hours earlier.
    ScopedTimeZone zone("UTC0");
    TestClockGuard clock(0, kNow);
    // Choices traced in the first case: content_html wins over content_text and summary. An item
    // without url takes external_url. An item without date_published takes date_modified. The
    // nameless first author is passed over for "Ada", and an item with no authors takes the feed's
    // "Harbour Staff". A newline in the feed description becomes a space, and one in content_text
    // becomes "\r" in the text and "<br>" in the HTML. In the version 1 case the favicon fills
    // imageURL and a summary serves as the text.
    const FeedCase cases[] = {
        {"version 1.1 with every member, escaped slashes in its version",
         R"({"version": "https:\/\/jsonfeed.org\/version\/1.1", "title": "Harbour \u2013 Notes",
             "home_page_url": "https://harbour.example/", "feed_url": "https://harbour.example/feed.json",
             "description": "Tides\nand caf\u00e9s", "icon": "https://harbour.example/icon.png",
             "favicon": "https://harbour.example/favicon.ico", "language": "en",
             "authors": [{"name": "Harbour Staff", "url": "https://harbour.example/staff"}],
             "items": [
               {"id": "12", "url": "https://harbour.example/12?a=1&b=2", "external_url": "https://else.example/",
                "title": "Tides & times", "content_html": "<p>High water at <b>six</b> &amp; low at noon.</p>",
                "content_text": "not this", "summary": "nor this",
                "date_published": "2024-03-05T10:20:30+02:00", "date_modified": "2024-04-01T00:00:00Z",
                "authors": [{"url": "https://nameless.example/"}, {"name": "Ada"}],
                "tags": ["Weather", "Sea"],
                "attachments": [{"url": "https://harbour.example/12.mp3", "mime_type": "audio/mpeg",
                                 "size_in_bytes": 123456, "duration_in_seconds": 60}]},
               {"id": "11", "external_url": "https://else.example/11", "content_text": "Fog\nand foghorns",
                "date_modified": "2024-02-25"}
             ]})",
         2,
         "Harbour – Notes",
         "https://harbour.example/",
         "Tides and cafés",
         "https://harbour.example/icon.png",
         {{"Tides & times", "https://harbour.example/12?a=1&b=2", "High water at six & low at noon.\r\r",
           "<p>High water at <b>six</b> &amp; low at noon.</p>", Wall(2024, 3, 5, 8, 20, 30), "Ada", "Weather\nSea",
           "https://harbour.example/12.mp3", "https://harbour.example/12.mp3\taudio/mpeg\t123456"},
          {"Fog\rand foghorns", "https://else.example/11", "Fog\rand foghorns", "Fog<br>and foghorns",
           Wall(2024, 2, 25), "Harbour Staff"}}},
        {"version 1 over http: one author object, a favicon for the image, a summary for text",
         R"({"version": "http://jsonfeed.org/version/1", "title": "Lab", "favicon": "http://lab.example/f.ico",
             "author": {"name": "Lab Press"},
             "items": [{"id": "a", "title": "Notes", "summary": "Short & plain", "url": "http://lab.example/a",
                        "author": {"name": "Bo"}, "date_published": "2017-05-17T08:02:12Z"},
                       {"id": "b", "title": "Unsigned", "url": "http://lab.example/b"}]})",
         2,
         "Lab",
         "",
         "",
         "http://lab.example/f.ico",
         {{"Notes", "http://lab.example/a", "Short & plain", "Short &amp; plain", Wall(2017, 5, 17, 8, 2, 12), "Bo"},
          {"Unsigned", "http://lab.example/b", "", "", 0, "Lab Press"}}},
        {"non-ASCII text raw and escaped, surrogate pairs",
         JsonFeedDocument(R"("title": "Caf\u00e9 日本",)",
                          R"({"title": "Th\u00e9 \ud83c\udf75 ☕", "content_text": "Cr\u00e8me \"br\u00fbl\u00e9e\""})"),
         1,
         "Café 日本",
         "",
         "",
         "",
         {{"Thé 🍵 ☕", "", "Crème \"brûlée\"", "Crème \"brûlée\"", 0}}},
    };
    // Each case runs under its own trace label, so a failure names the case.
    for (const FeedCase& c : cases)
        ExpectFeed(c);
}

TEST(JsonFeedParserTest, ReturnsTheDocumentResult)
{
    const std::string item = R"({"title": "a"})";
    // presetName is put in the subscription before parsing, so a case can test a name the user
    // already gave; items is how many Items() must hold afterwards.
    struct Case {
        std::string label;
        std::string document;
        std::string presetName;
        int32_t result;
        std::string name;
        size_t items;
    } const cases[] = {
        {"not JSON", "<rss><channel><title>x</title></channel></rss>", "", kFeedNotRecognizedErr, "", 0},
        {"JSON cut short", JsonFeedDocument("\"title\": \"Cut\",", item).substr(0, 60), "", kFeedNotRecognizedErr, "",
         0},
        {"JSON that is no feed", R"({"title": "Mine", "items": [{"title": "a"}]})", "", kFeedNotRecognizedErr, "", 0},
        {"an array at the top", "[" + item + "]", "", kFeedNotRecognizedErr, "", 0},
        {"an unknown version", R"({"version": "https://jsonfeed.org/version/2", "title": "T", "items": [{}]})", "",
         kFeedNotRecognizedErr, "", 0},
        {"a version that is a number", R"({"version": 1.1, "title": "T", "items": [{"title": "a"}]})", "",
         kFeedNotRecognizedErr, "", 0},
        {"nested past the limit",
         JsonFeedDocument("\"title\": \"Deep\", \"x\": " + std::string(100, '[') + std::string(100, ']') + ",", item),
         "", kFeedNotRecognizedErr, "", 0},
        {"a byte-order mark and white space first", "\xEF\xBB\xBF\r\n " + JsonFeedDocument("\"title\": \"M\",", item),
         "", 1, "M", 1},
        {"no items member: the feed is still read", R"({"version": "https://jsonfeed.org/version/1", "title": "Q"})",
         "", kFeedNoItemsErr, "Q", 0},
        {"an empty items array", JsonFeedDocument("\"title\": \"Quiet\",", ""), "", kFeedNoItemsErr, "Quiet", 0},
        {"items that are an object", R"({"version": "https://jsonfeed.org/version/1.1", "title": "O",
                                         "items": {"title": "a"}})",
         "", kFeedNoItemsErr, "O", 0},
        {"items of which none is an object", JsonFeedDocument("\"title\": \"N\",", "1, \"two\", [], null"), "", 0, "N",
         0},
        {"a title of the wrong type names nothing", JsonFeedDocument("\"title\": [\"T\"],", item), "", 1, "", 1},
        {"protected by its title", JsonFeedDocument("\"title\": \"--- Site Protected ---\",", item), "",
         kFeedRestrictedErr, "--- Site Protected ---", 0},
        {"protected by the user's name", JsonFeedDocument("\"title\": \"Other\",", item), "--- Site Protected ---",
         kFeedRestrictedErr, "--- Site Protected ---", 0},
    };
    // Read from the cases: anything not recognised as a JSON Feed returns kFeedNotRecognizedErr
    // and names nothing. A missing, empty or non-array items member gives kFeedNoItemsErr with the
    // title still read. Items of which none is an object give 0. A protected name, whether from
    // the feed or preset, gives kFeedRestrictedErr and keeps no items.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ParsedFeed feed;
        feed.subscription.name = c.presetName;
        EXPECT_EQ(feed.Parse(Parser::kJson, c.document), c.result);
        EXPECT_EQ(feed.subscription.name.view(), c.name);
        EXPECT_EQ(feed.Items().size(), c.items);
    }
}

// Channel fields that already hold text keep it. Only the empty description takes the feed's
// value, and named stays false because the title was not written.
TEST(JsonFeedParserTest, WritesOnlyEmptyChannelFields)
{
    ParsedFeed feed;
    feed.subscription.name = "My name";
    feed.subscription.homeURL = "http://mine.example/";
    feed.subscription.imageURL = "http://mine.example/me.png";
    ASSERT_EQ(feed.Parse(Parser::kJson,
                         JsonFeedDocument(R"("title": "Theirs", "home_page_url": "http://theirs/",
                                                            "icon": "http://theirs/i.png", "description": "About",)",
                                          R"({"title": "a"})")),
              1);
    EXPECT_FALSE(feed.named);
    EXPECT_EQ(feed.subscription.name.view(), "My name");
    EXPECT_EQ(feed.subscription.homeURL.view(), "http://mine.example/");
    EXPECT_EQ(feed.subscription.imageURL.view(), "http://mine.example/me.png");
    EXPECT_EQ(feed.subscription.description.view(), "About");
}

/* ---- Items ---- */

TEST(JsonFeedParserTest, ReadsItemsWithMissingOrMistypedMembers)
{
    ScopedTimeZone zone("UTC0");
    TestClockGuard clock(0, kNow);
    // The channel members passed to JsonFeedDocument end in a comma, as in every call in this
    // file.
    const std::string feed = "\"title\": \"F\",";
    // Read from the cases: the value Parse returns is the number of items kept, so 0 when every
    // item is dropped. A headline falls back to the url, then to the first phrase of the text
    // ("Hello, world"). Members of the wrong type count as absent, and items that are not objects
    // are skipped, including an array holding one. Tags that are not strings or are blank are
    // dropped. Attachments without a url are dropped and the urls trimmed, and the first one kept
    // becomes objectURL.
    const FeedCase cases[] = {
        {"an item with only a url takes it as its headline",
         JsonFeedDocument(feed, R"({"url": "https://only.example/1"})"),
         1,
         "F",
         "",
         "",
         "",
         {{"https://only.example/1", "https://only.example/1", "", "", 0}}},
        {"an item with neither headline, text nor link is dropped; an empty one too",
         JsonFeedDocument(feed, R"({"id": "x", "title": "  ", "content_html": "<img src=\"a.png\">"}, {})"),
         0,
         "F",
         "",
         "",
         "",
         {}},
        {"an item with text but no title gets a headline from its text",
         JsonFeedDocument(feed, R"({"content_text": "Hello, world. More", "url": "http://h/"})"),
         1,
         "F",
         "",
         "",
         "",
         {{"Hello, world", "http://h/", "Hello, world. More", "Hello, world. More", 0}}},
        {"members of the wrong type are absent: the next choice serves",
         JsonFeedDocument(feed, R"({"title": 5, "url": 7, "external_url": "http://ext/", "content_html": ["x"],
                                   "content_text": "Text", "date_published": 20240101,
                                   "date_modified": "2024-01-02T03:04:05Z", "tags": "Solo",
                                   "authors": {"name": "N"}, "attachments": {"url": "http://a/"}})"),
         1,
         "F",
         "",
         "",
         "",
         {{"Text", "http://ext/", "Text", "Text", Wall(2024, 1, 2, 3, 4, 5)}}},
        {"an item that is not an object is skipped, the rest read",
         JsonFeedDocument(feed, R"("stray", {"title": "Kept"}, 42, [{"title": "Nested"}])"),
         1,
         "F",
         "",
         "",
         "",
         {{"Kept", "", "", "", 0}}},
        {"every tag and attachment that give something; the first attachment is the one to download",
         JsonFeedDocument(feed, R"({"title": "A", "tags": [3, " ", "Rain", "Sun"],
                                   "attachments": [7, {"mime_type": "audio/mpeg"}, {"url": " http://a/1.ogg "},
                                                   {"url": "http://a/2.ogg"}]})"),
         1,
         "F",
         "",
         "",
         "",
         {{"A", "", "", "", 0, "", "Rain\nSun", "http://a/1.ogg", "http://a/1.ogg\t\t\nhttp://a/2.ogg\t\t"}}},
        {"a title's first line; markup and references as in any feed's title",
         JsonFeedDocument(feed, R"({"title": "\n First &amp; <i>best</i>\nsecond"})"),
         1,
         "F",
         "",
         "",
         "",
         {{"First & best", "", "", "", 0}}},
    };
    // Items compare in order under the case's label.
    for (const FeedCase& c : cases)
        ExpectFeed(c);
}

TEST(JsonFeedParserTest, KeepsTheFeedsHTMLAndEscapesItsText)
{
    // description is the HTML the item keeps. text, when given, is the plain text made from it,
    // where a paragraph ends in "\r\r".
    struct Case {
        std::string label;
        std::string item;
        std::string description;         // the HTML kept
        std::optional<std::string> text; // the plain text, when checked
    } const cases[] = {
        {"HTML as the feed gave it: escaped markup stays escaped",
         R"({"title": "t", "content_html": "<p>x &lt;script&gt; &amp;amp; y</p>"})",
         "<p>x &lt;script&gt; &amp;amp; y</p>", "x  &amp; y\r\r"},
        {"HTML line breaks become spaces outside preformatted blocks",
         R"({"title": "t", "content_html": "<p>a\nb</p><PRE>c\nd</PRE>"})", "<p>a b</p><PRE>c\nd</PRE>", "a b\r\rc d"},
        {"text is escaped and its lines kept", R"({"title": "t", "content_text": "2 & 3\r\nnext\rlast"})",
         "2 &amp; 3<br>next<br>last", "2 & 3\rnext\rlast"},
        // The plain text made from the HTML takes "&lt;b&gt;" for markup
        // (a rule of the shared steps), so only the HTML is checked.
        {"markup characters in text stay text in the HTML", R"({"title": "t", "content_text": "a <b> c > d"})",
         "a &lt;b&gt; c &gt; d", std::nullopt},
        {"HTML that comes escaped once more is read as markup",
         R"({"title": "t", "content_html": "&lt;p&gt;Hi&lt;/p&gt;"})", "<p>Hi</p>", "Hi\r\r"},
        {"references in HTML are kept in it and resolved in the text",
         R"({"title": "t", "content_html": "caf&#233; &copy; \u2019"})", "caf&#233; &copy; ’", "café © ’"},
    };
    // The first example shows that escaped markup in the HTML is still taken as markup by the
    // plain text: "&lt;script&gt;" vanishes from the text and leaves two spaces.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ParsedFeed feed;
        // No channel members are given, and every case has exactly one item.
        ASSERT_EQ(feed.Parse(Parser::kJson, JsonFeedDocument("", c.item)), 1);
        EXPECT_EQ(feed.Items()[0]->description.view(), c.description);
        if (c.text) {
            EXPECT_EQ(feed.Items()[0]->descriptionRef.view(), *c.text);
        }
    }
}

TEST(JsonFeedParserTest, KeepsTheFieldWidthsOfTheOtherParsers)
{
    // Longer than any field, so each field's own limit shows in the sizes below.
    const std::string longText(10'000, 'x');
    // A 255-byte address full of "&": nothing that grows it may cut it.
    std::string address = "http://w.example/?";
    while (address.size() < 253)
        address += "a&";
    address += "z";
    address.resize(255, 'z');
    // 64 bytes. The expected name of 62 'n' shows the two-byte é is dropped whole rather than cut
    // in half.
    const std::string name = std::string(62, 'n') + "é";
    ParsedFeed feed;
    ASSERT_EQ(feed.Parse(Parser::kJson,
                         JsonFeedDocument("\"title\": \"" + name + "\", \"description\": \"" + longText +
                                              "\", \"home_page_url\": \"" + address + "\",",
                                          "{\"title\": \"" + longText + "\", \"content_html\": \"" + longText +
                                              "\", \"url\": \"" + address + "\", \"tags\": [\"" + longText +
                                              "\"], \"authors\": [{\"name\": \"" + longText +
                                              "\"}], \"attachments\": [{\"url\": \"" + address + "y\"}]}")),
              1);
    EXPECT_EQ(feed.subscription.name.view(), std::string(62, 'n'));
    // The channel description is cut to 2047 bytes, while the 255-byte home address is kept whole.
    EXPECT_EQ(feed.subscription.description.size(), 2047u);
    EXPECT_EQ(feed.subscription.homeURL.view(), address);
    const NewsList& item = *feed.Items()[0];
    // Item limits seen here: the headline is cut to 255 bytes, the subject to 1023 and the author
    // to 511. The HTML description and the addresses are kept whole, including the 256-byte
    // attachment address.
    EXPECT_EQ(item.headline.size(), 255u);
    EXPECT_EQ(item.description.size(), longText.size()) << "an item keeps its whole text";
    EXPECT_EQ(item.linkURL.view(), address);
    EXPECT_EQ(item.objectURL.view(), address + "y") << "addresses are not cut to a person's widths";
    EXPECT_EQ(item.subject.size(), 1023u);
    EXPECT_EQ(item.author.size(), 511u);
}

TEST(JsonFeedParserTest, LeavesOutRestrictedSites)
{
    // Addresses under example.com/ads are restricted for the scope of this object.
    ScopedRestrictions restrictions("example.com/ads\n");
    {
        ParsedFeed feed;
        // A home page under the restricted address refuses the whole feed, with no items kept.
        EXPECT_EQ(feed.Parse(Parser::kJson,
                             JsonFeedDocument(R"("title": "Ads",
                                                                "home_page_url": "http://example.com/ads/",)",
                                              R"({"title": "a"})")),
                  kFeedRestrictedErr);
        EXPECT_TRUE(feed.Items().empty());
    }
    ParsedFeed feed;
    // Here only items whose url is restricted are dropped, titled or not, so only "Story" remains
    // and the result is 1.
    EXPECT_EQ(feed.Parse(Parser::kJson,
                         JsonFeedDocument(R"("title": "News", "home_page_url": "http://example.com/",)",
                                          R"({"title": "Ad", "url": "http://example.com/ads/1"},
                                             {"url": "http://example.com/ads/2"},
                                             {"title": "Story", "url": "http://example.com/1"})")),
              1);
    EXPECT_EQ(feed.Headlines(), std::vector<std::string>{"Story"});
}

/* ---- The merge ---- */

const std::string kTwoStories = JsonFeedDocument("\"title\": \"Merge\",",
                                                 R"({"id": "1", "title": "First", "url": "http://m/1"},
                                                    {"id": "2", "title": "Second", "url": "http://m/2",
                                                     "date_published": "2024-01-01T00:00:00Z"})");

TEST(JsonFeedParserTest, ASecondParseInTheRunFindsTheItemsKnown)
{
    // Within one run: after the refresh cycle's steps below, the second parse matches both items
    // to the existing records and adds none (result 0). The read mark set on the first record is
    // still there.
    ParsedFeed feed;
    ASSERT_EQ(feed.Parse(Parser::kJson, kTwoStories), 2);
    NewsList* first = feed.List();
    first->flags |= kNewsFlagRead;
    // What the refresh cycle does once a feed was parsed: later parses
    // compare with the list that holds its items.
    feed.subscription.flags |= kSubscriptionFlagFetched;
    feed.subscription.history = first;
    EXPECT_EQ(feed.Parse(Parser::kJson, kTwoStories), 0);
    // The history is cleared once the second parse is done.
    feed.subscription.history = nullptr;
    ASSERT_EQ(feed.Items().size(), 2u);
    EXPECT_EQ(feed.Items()[0]->flags & kNewsFlagRead, kNewsFlagRead);
    EXPECT_EQ(feed.Items()[1]->flags & kNewsFlagRead, 0u);
}

TEST(JsonFeedParserTest, ReadMarksCarryOverFromTheHistory)
{
    // The first ParsedFeed stands for an earlier run, read at kNow.
    TestClockGuard clock(0, kNow);
    ParsedFeed earlier;
    ASSERT_EQ(earlier.Parse(Parser::kJson, kTwoStories), 2);
    earlier.List()->flags |= kNewsFlagRead;

    // The next run: the earlier items are the launch-time history.
    TestClockGuard later(0, kNow + 3600);
    ParsedFeed feed;
    // The subscription is not marked fetched here. Unlike the test above, history items are not
    // found as existing: both count as added (result 2) and take their flags from the history.
    feed.subscription.history = earlier.List();
    EXPECT_EQ(feed.Parse(Parser::kJson, kTwoStories), 2);
    feed.subscription.history = nullptr;
    ASSERT_EQ(feed.Items().size(), 2u);
    // The read mark carries over and both items are marked old. The undated first item keeps kNow
    // rather than the later clock's kNow + 3600.
    EXPECT_EQ(feed.Items()[0]->flags, kNewsFlagRead | kNewsFlagOld);
    EXPECT_EQ(feed.Items()[0]->dateTime, kNow) << "undated: keeps when it was first seen";
    EXPECT_EQ(feed.Items()[1]->flags, kNewsFlagOld);
}

} // namespace
