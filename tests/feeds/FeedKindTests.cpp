// Telling documents apart (by their root element for Atom and OPML, by the
// top object's version for JSON Feed), the OPML title, UTF-16 and UTF-32
// documents, and the end of a start tag.
#include "ParserTestSupport.h"

#include "platform/Encodings.h"

#include <gtest/gtest.h>

namespace {

// The plain RSS baseline: one titled channel with one item, built by the support helper.
const std::string kRss = RssDocument("<title>R</title><item><title>a</title></item>");
// An Atom 1.0 root start tag in its namespace, used both as a root and as text quoted inside other
// documents.
const std::string kAtom10Head = "<feed xmlns=\"http://www.w3.org/2005/Atom\">";

TEST(FeedKindTest, TellsDocumentsApartByTheirRoot)
{
    // Only the root element decides. Atom counts with the 1.0 namespace, with no namespace, or as
    // 0.3 carrying its version, and OPML counts only from the network. Markup quoted in CDATA or
    // JSON strings changes nothing. JSON Feed needs its version on the top object and a complete
    // document. Empty input, HTML and an unclosed prolog give kUnknown.
    struct Case {
        std::string label;
        std::string document;
        DocumentSource source;
        FeedKind kind;
    } const cases[] = {
        {"RSS", kRss, DocumentSource::kNetwork, FeedKind::kRss},
        {"RSS 1.0", ReadFixture("rss10-rdf.xml"), DocumentSource::kNetwork, FeedKind::kRss},
        {"Atom 1.0 after a byte-order mark", ReadFixture("atom10.xml"), DocumentSource::kNetwork, FeedKind::kAtom},
        {"Atom 0.3", ReadFixture("atom03.xml"), DocumentSource::kCache, FeedKind::kAtom},
        {"Atom 0.3 without its version is no Atom",
         "<?xml version=\"1.0\"?><feed xmlns=\"http://purl.org/atom/ns#\"><title>x</title></feed>",
         DocumentSource::kNetwork, FeedKind::kRss},
        {"Atom in no namespace", "<?xml version=\"1.0\"?>\n<feed>\n<title>x</title></feed>", DocumentSource::kNetwork,
         FeedKind::kAtom},
        {"Atom in no namespace, declaring prefixes",
         "<?xml version=\"1.0\"?><feed xmlns=\"\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><title>x</title></feed>",
         DocumentSource::kNetwork, FeedKind::kAtom},
        {"a feed element of another namespace is no Atom",
         "<?xml version=\"1.0\"?><feed xmlns=\"http://example.com/products\"><title>x</title></feed>",
         DocumentSource::kNetwork, FeedKind::kRss},
        {"Atom without a declaration, after comments and a style sheet",
         "\n<!-- made by hand -->\n<?xml-stylesheet href=\"a.xsl\"?>\n" + kAtom10Head + "</feed>",
         DocumentSource::kNetwork, FeedKind::kAtom},
        {"an RSS item quoting an Atom feed stays RSS",
         RssDocument("<item><title>Atom</title><description><![CDATA[" + kAtom10Head + "]]></description></item>"),
         DocumentSource::kNetwork, FeedKind::kRss},
        {"an RSS item quoting an OPML list stays RSS",
         RssDocument("<item><title>OPML</title><description><![CDATA[<opml> lists]]></description></item>"),
         DocumentSource::kNetwork, FeedKind::kRss},
        {"OPML of any version, after white space", "  \r\n" + ReadFixture("opml.xml"), DocumentSource::kNetwork,
         FeedKind::kOpml},
        {"OPML from the cache is never a list", ReadFixture("opml.xml"), DocumentSource::kCache, FeedKind::kRss},
        {"an HTML page", "<!DOCTYPE html>\n<html><head><title>x</title></head></html>", DocumentSource::kNetwork,
         FeedKind::kUnknown},
        {"JSON Feed 1.1", JsonFeedDocument("", "{}"), DocumentSource::kNetwork, FeedKind::kJsonFeed},
        {"JSON Feed 1 over http from the cache, after white space",
         "\r\n {\"items\": [], \"version\": \"http://jsonfeed.org/version/1\"}", DocumentSource::kCache,
         FeedKind::kJsonFeed},
        {"a JSON Feed quoting an RSS document stays JSON",
         JsonFeedDocument("", R"({"content_html": "<?xml version=\"1.0\"?><rss><channel>"})"), DocumentSource::kNetwork,
         FeedKind::kJsonFeed},
        {"JSON of another kind", R"({"version": "1.1", "items": []})", DocumentSource::kNetwork, FeedKind::kUnknown},
        {"a JSON Feed's version below the top", R"({"feed": {"version": "https://jsonfeed.org/version/1.1"}})",
         DocumentSource::kNetwork, FeedKind::kUnknown},
        {"a JSON Feed cut short", JsonFeedDocument("", "{}").substr(0, 50), DocumentSource::kNetwork,
         FeedKind::kUnknown},
        {"nothing", "", DocumentSource::kNetwork, FeedKind::kUnknown},
        {"a prolog that never ends", "<?xml version=\"1.0\"", DocumentSource::kNetwork, FeedKind::kUnknown},
    };
    for (const Case& c : cases) {
        // The label is attached to any failure in this iteration, so a failing case is named.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(GetFeedKind(c.document, c.source), c.kind);
    }
}

TEST(FeedKindTest, ReadsTheOpmlTitle)
{
    // References are decoded and only the first line is kept. A missing or unclosed title gives
    // "". The cut falls at 63 bytes without splitting a character: 62 'x' plus a two-byte
    // character would be 64, so the character is dropped.
    struct Case {
        std::string label;
        std::string document;
        std::string title;
    } const cases[] = {
        {"Latin-1 with a reference", ReadFixture("opml.xml"), "Abonnements de René & Co"},
        {"the first line only",
         "<?xml version=\"1.0\"?><opml><head><title>Feeds &#8212; mine\nand more</title></head></opml>",
         "Feeds — mine"},
        {"no title", "<?xml version=\"1.0\"?><opml><head></head></opml>", ""},
        {"a title never closed", "<?xml version=\"1.0\"?><opml><head><title>Open", ""},
        {"no tag end at all", "<?xml version=\"1.0\"", ""},
        {"cut to 63 bytes on a character boundary", "<opml><title>" + std::string(62, 'x') + "é</title></opml>",
         std::string(62, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ParseOpmlTitle(c.document), c.title);
    }
}

TEST(FeedKindTest, ConvertsUnicodeDocumentsToUTF8)
{
    // Each case re-encodes the UTF-8 document, with or without a byte-order mark.
    // ConvertUnicodeDocument must restore the exact original bytes, even for big-endian UTF-16
    // with no mark.
    struct Case {
        std::string label;
        std::string to;
        std::string prefix;
    } const cases[] = {
        {"UTF-16 with a byte-order mark", "UTF-16LE", "\xFF\xFE"},
        {"UTF-16 big-endian without a mark", "UTF-16BE", ""},
        {"UTF-32 with a byte-order mark", "UTF-32BE", std::string("\x00\x00\xFE\xFF", 4)},
    };
    // The document declares UTF-16, so after conversion its bytes must still match this string
    // exactly.
    const std::string document = RssDocument("<title>Caf\xC3\xA9</title><item><title>a</title></item>", "UTF-16");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string data = c.prefix + ConvertEncoding(document, "UTF-8", c.to).value_or("");
        ASSERT_TRUE(ConvertUnicodeDocument(data));
        EXPECT_EQ(data, document);
        ParsedFeed feed;
        // The restored bytes must parse as RSS, with the channel title read back as UTF-8.
        EXPECT_EQ(feed.Parse(Parser::kRss, data), 1);
        EXPECT_EQ(feed.subscription.name.view(), "Café");
    }
    // A document already in UTF-8 gives false and is left byte for byte as it was.
    std::string plain = kRss;
    EXPECT_FALSE(ConvertUnicodeDocument(plain));
    EXPECT_EQ(plain, kRss);
}

TEST(FeedKindTest, SeeksTheEndOfATag)
{
    // The result is the index just past ">", or the text's size when no ">" follows the start.
    // "<title type=\"html\">" is 19 bytes, and a start past the end gives 3, the size of "<a>".
    EXPECT_EQ(SeekEndOfTag("<title type=\"html\">x", 0), 19u);
    EXPECT_EQ(SeekEndOfTag("<title", 0), 6u);
    EXPECT_EQ(SeekEndOfTag("<a><b>", 3), 6u);
    EXPECT_EQ(SeekEndOfTag("<a>", 9), 3u);
}

} // namespace
