// The import rule and the OPML reader under it: where each outline of a
// list goes in our one level of groups, what is left out, and what the
// reader makes of the document's markup (element ends, references, periods,
// depth); a document that cannot be read changes nothing.
#include "ImportTree.h"

#include "feeds/OpmlReader.h"
#include "importexport/ImportMapping.h"
#include "importexport/OpmlImport.h"
#include "model/SubscriptionsFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Reads the file in binary mode so a refused import can be checked byte for byte against the
// subscriptions file as it was. A file that cannot be opened reads as an empty string.
std::string ReadWholeFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Wraps the head and body in a minimal OPML 2.0 document with an XML declaration. Each test then
// only writes the outlines it cares about.
std::string Opml(std::string_view head, std::string_view body)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<opml version=\"2.0\"><head>" + std::string(head) +
        "</head>\n<body>\n" + std::string(body) + "\n</body></opml>\n";
}

// Builds one self-closed RSS outline. The name and address are pasted in unescaped, so any markup
// a case needs in them must already be written as entities.
std::string Feed(std::string_view name, std::string_view url)
{
    return "<outline text=\"" + std::string(name) + "\" type=\"rss\" xmlUrl=\"" + std::string(url) + "\"/>";
}

/* ---- The rule ---- */

TEST(ImportRule, PutsEachTopLevelFolderInOneGroup)
{
    // Every case starts from an empty tree and is checked only by its picture after import.
    // PictureOfTree's output for an empty tree is the empty string.
    struct Case {
        const char* what;
        std::string head;
        std::string body;
        std::string before; // the tree before, built by the case's setup below
        std::string after;
    };
    const Case cases[] = {
        {"deeper folders are flattened into their top-level folder", "<title>T</title>",
         "<outline text=\"News\">" + Feed("a", "http://a.example/") +
             "<outline text=\"Deeper\"><outline text=\"Deepest\">" + Feed("b", "http://b.example/") +
             "</outline></outline></outline>",
         "", "News{a<http://a.example/> b<http://b.example/>}"},
        {"feeds outside every folder go under the title", "<title>My list</title>",
         Feed("a", "http://a.example/") + "<outline text=\"F\">" + Feed("b", "http://b.example/") + "</outline>" +
             Feed("c", "http://c.example/"),
         "", "My list{a<http://a.example/> c<http://c.example/>} F{b<http://b.example/>}"},
        {"a list without a title", "", Feed("a", "http://a.example/"), "", "[ OPML ]{a<http://a.example/>}"},
        {"a folder without a name counts as no folder", "<title>T</title>",
         "<outline text=\"\">" + Feed("a", "http://a.example/") + "</outline>", "", "T{a<http://a.example/>}"},
        {"a feed listed twice stays at its first place", "<title>T</title>",
         "<outline text=\"One\">" + Feed("a", "http://a.example/") + "</outline><outline text=\"Two\">" +
             Feed("again", "http://a.example/") + Feed("b", "http://b.example/") + "</outline>",
         "", "One{a<http://a.example/>} Two{b<http://b.example/>}"},
        {"two folders of one name are one group", "<title>T</title>",
         "<outline text=\"F\">" + Feed("a", "http://a.example/") + "</outline>" + Feed("x", "http://x.example/") +
             "<outline text=\"F\">" + Feed("b", "http://b.example/") + "</outline>",
         "", "F{a<http://a.example/> b<http://b.example/>} T{x<http://x.example/>}"},
        {"a feed without a name is named from its address", "<title>T</title>",
         "<outline type=\"rss\" xmlUrl=\"https://a.example/feeds/all/\"/>", "",
         "T{a.example/feeds/all<https://a.example/feeds/all/>}"},
        {"addresses are normalised; refused ones are left out", "<title>T</title>",
         Feed("a", "feed://a.example/rss") + Feed("b", "ftp://b.example/rss") + Feed("c", " c.example/rss "), "",
         "T{a<http://a.example/rss> c<https://c.example/rss>}"},
        {"a list of folders only adds nothing", "<title>T</title>", "<outline text=\"Empty\"/>", "", ""},
    };
    // SCOPED_TRACE labels any failure with the case's description. Each case imports into a fresh
    // tree, so no case sees another's groups.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportTree tree;
        ImportReport report = ImportOpmlText(Opml(c.head, c.body), tree.head);
        // The folders-only case must also report kNoErr, even though it adds nothing.
        EXPECT_EQ(report.status, kNoErr) << report.message;
        EXPECT_EQ(PictureOfTree(tree.head), c.after);
    }
}

TEST(ImportRule, MergesWithTopLevelGroupsAndSkipsWhatIsSubscribed)
{
    ImportTree tree;
    // ImportTree::Add gives each row the tree's highest order plus one. So News, known, Other,
    // Tech and top get orders 1 to 5 in that order.
    SubscriptionList* news = tree.Group("News");
    tree.Feed("known", "http://known.example/", news);
    SubscriptionList* other = tree.Group("Other");
    // A group of the same name below the top level is not the one merged with.
    tree.Group("Tech", other);
    tree.Feed("top", "http://top.example/");
    // The list's News merges into the existing top-level News. Its Tech is not matched to Other's
    // nested Tech, so it becomes a new top-level group. known.example and the loose top.example
    // are already subscribed, so no "T" group is made for loose feeds.
    const std::string list =
        Opml("<title>T</title>",
             "<outline text=\"News\">" + Feed("k", "http://known.example/") + Feed("n", "http://new.example/") +
                 "</outline><outline text=\"Tech\">" + Feed("t", "http://tech.example/") + "</outline>" +
                 Feed("again", "http://top.example/"));
    ImportReport report = ImportOpmlText(list, tree.head);
    ASSERT_EQ(report.status, kNoErr);
    // Existing rows keep their places. n is appended inside News after known, and the new Tech
    // group comes after top at the top level.
    EXPECT_EQ(PictureOfTree(tree.head),
              "News{known<http://known.example/> n<http://new.example/>} "
              "Other{Tech{}} top<http://top.example/> Tech{t<http://tech.example/>}");
    // Only n and t are new feeds, Tech is the one new group, and k and "again" are counted as
    // already subscribed.
    EXPECT_EQ(report.result.feedsAdded, 2u);
    EXPECT_EQ(report.result.groupsAdded, 1u);
    EXPECT_EQ(report.plan.alreadySubscribed, 2u);
    // The new rows come after every existing order, each with its group as parent.
    const SubscriptionList* added = FindSubscriptionByURL(tree.head, "http://new.example/");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->parent, news);
    // Orders 1 to 5 are already taken by the five rows built above, so a new row's order must be
    // above 5.
    EXPECT_GT(added->orderID, 5u);
    // An outline without a period attribute gets kCheckAtLaunch, as the period cases below also
    // show.
    EXPECT_EQ(added->checkType, kCheckAtLaunch);

    // The same list again adds nothing.
    ImportReport again = ImportOpmlText(list, tree.head);
    EXPECT_EQ(again.result.feedsAdded, 0u);
    EXPECT_TRUE(again.result.addedIDs.empty());
}

/* ---- The reader's markup ---- */

TEST(OpmlReader, ElementsEndWhereTheyEnd)
{
    // The folder's start tag has no "/>": its name must not reach its first member.
    const OpmlDocument document =
        ReadOpmlDocument(Opml("<title>A &amp; B</title>",
                              "<outline text=\"Folder\" title=\"Folder\">\n  <outline xmlUrl=\"http://a.example/\"/>\n"
                              "</outline>\n<outline title=\"Only a title\" url=\"http://b.example/\"></outline>"));
    // DescribeOpmlError turns a failed read into readable text for the failure message.
    ASSERT_EQ(document.error, OpmlReadError::kNone) << DescribeOpmlError(document);
    // The &amp; in the title is decoded to a single ampersand.
    EXPECT_EQ(document.title, "A & B");
    // Outlines come back as a flat list in document order, each carrying its nesting depth, so the
    // folder and its member are separate entries.
    ASSERT_EQ(document.outlines.size(), 3u);
    EXPECT_EQ(document.outlines[0].Name(), "Folder");
    EXPECT_EQ(document.outlines[0].xmlUrl, "");
    // The member has neither text nor title, so its Name() is empty. Its depth of 1 shows the
    // folder's start tag really stayed open.
    EXPECT_EQ(document.outlines[1].Name(), "");
    EXPECT_EQ(document.outlines[1].depth, 1u);
    // An outline with only title and url attributes takes its Name() from title and its xmlUrl
    // from url.
    EXPECT_EQ(document.outlines[2].Name(), "Only a title");
    EXPECT_EQ(document.outlines[2].xmlUrl, "http://b.example/");
    // The preceding </outline> closed the folder, so this outline is back at depth 0.
    EXPECT_EQ(document.outlines[2].depth, 0u);
}

TEST(OpmlReader, DecodesCharacterReferences)
{
    struct Case {
        const char* written;
        const char* read;
    };
    // Cases in order: the predefined named entities decode; decimal and hex numeric references
    // become their UTF-8 bytes; a zero, a surrogate and a value above the Unicode range each
    // become the same three-byte sequence. A bare ampersand, an entity XML does not predefine,
    // "&#;" with no digits, and "&amp" without a semicolon are all kept verbatim instead of
    // failing the read. Decoding is a single pass, so "&amp;amp;" yields "&amp;".
    const Case cases[] = {
        {"http://a.example/?x=1&amp;y=2", "http://a.example/?x=1&y=2"},
        {"&lt;&gt;&quot;&apos;", "<>\"'"},
        {"caf&#233; &#x263A;", "caf\xC3\xA9 \xE2\x98\xBA"},
        {"&#0; &#xD800; &#1114112;", "\xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD"},
        {"AT&T &nbsp; &#; &amp", "AT&T &nbsp; &#; &amp"}, // not references: kept as written
        {"&amp;amp;", "&amp;"},                           // decoded once
    };
    for (const Case& c : cases) {
        // The text attribute is single-quoted, so reading also covers apostrophe-delimited values.
        const OpmlDocument document =
            ReadOpmlDocument(Opml("", "<outline text='" + std::string(c.written) + "' xmlUrl=\"http://x/\"/>"));
        ASSERT_EQ(document.error, OpmlReadError::kNone) << c.written;
        ASSERT_EQ(document.outlines.size(), 1u);
        EXPECT_EQ(document.outlines[0].text, c.read) << c.written;
    }
}

TEST(OpmlReader, ClampsPeriodsToTheKnownCheckTypes)
{
    struct Case {
        const char* attribute;
        CheckType checkType;
    };
    // A missing attribute gives kCheckAtLaunch. Period 0 is manual and 4 is every hour. Period 5
    // and everything above it clamp to kCheckEvery3Hours, including a number too large for 32
    // bits. Negative and non-numeric values fall back to the same default as a missing attribute.
    const Case cases[] = {
        {"", kCheckAtLaunch},
        {" period=\"0\"", kCheckManual},
        {" period=\"4\"", kCheckEveryHour},
        {" period=\"5\"", kCheckEvery3Hours},
        {" period=\"6\"", kCheckEvery3Hours},
        {" period=\"99999999999999\"", kCheckEvery3Hours},
        {" period=\"-1\"", kCheckAtLaunch},
        {" period=\"hourly\"", kCheckAtLaunch},
    };
    for (const Case& c : cases) {
        ImportTree tree;
        // The import's status is not checked here; the feed being found is what is asserted.
        ImportOpmlText(Opml("", "<outline xmlUrl=\"http://x.example/\"" + std::string(c.attribute) + "/>"), tree.head);
        const SubscriptionList* feed = FindSubscriptionByURL(tree.head, "http://x.example/");
        ASSERT_NE(feed, nullptr) << c.attribute;
        EXPECT_EQ(feed->checkType, c.checkType) << c.attribute;
    }
}

TEST(OpmlReader, ReadsTenThousandLevelsOfFolders)
{
    // The body holds kLevels start tags, then one feed, then kLevels end tags. Every deeper folder
    // flattens into L0, so the picture shows one group holding the feed.
    constexpr int kLevels = 10000;
    std::string body;
    for (int level = 0; level < kLevels; ++level)
        body += "<outline text=\"L" + std::to_string(level) + "\">";
    body += Feed("deep", "http://deep.example/");
    for (int level = 0; level < kLevels; ++level)
        body += "</outline>";
    ImportTree tree;
    ImportReport report = ImportOpmlText(Opml("", body), tree.head);
    ASSERT_EQ(report.status, kNoErr) << report.message;
    EXPECT_EQ(PictureOfTree(tree.head), "L0{deep<http://deep.example/>}");
}

/* ---- Documents that are refused whole ---- */

TEST(OpmlReader, RefusesDamagedDocumentsAndChangesNothing)
{
    // The good list is F{a} plus a loose b. Cut points are found with find, so each cut lands at a
    // known place in the text.
    const std::string good =
        Opml("<title>T</title>",
             "<outline text=\"F\">" + Feed("a", "http://a.example/") + "</outline>" + Feed("b", "http://b.example/"));
    std::string binary = good;
    // The NUL replaces the first character of b's address inside an otherwise complete document.
    binary[good.find("http://b")] = '\0';
    std::string tooDeep;
    // The loop runs kMaxOpmlNesting + 1 times, one past the limit, and leaves every tag unclosed.
    for (size_t level = 0; level <= kMaxOpmlNesting; ++level)
        tooDeep += "<outline>";
    struct Case {
        const char* what;
        std::string document;
        OpmlReadError error;
    };
    // A document cut before </opml> is kTruncated, even when the cut is inside b's address after
    // "htt". A complete document whose structure is wrong is kDamaged, such as a folder left open
    // at </body>, a stray end tag or an unquoted attribute. An unknown declared encoding is
    // grouped with kBinary, and the empty string is kNotOpml.
    const Case cases[] = {
        {"cut in the middle of an element", good.substr(0, good.find("http://b") + 3), OpmlReadError::kTruncated},
        {"cut before its folder ends", good.substr(0, good.find("</outline>")), OpmlReadError::kTruncated},
        {"cut after the body", good.substr(0, good.find("</opml>")), OpmlReadError::kTruncated},
        {"a folder ended by the body's end", Opml("", "<outline text=\"F\">" + Feed("a", "http://a.example/")),
         OpmlReadError::kDamaged},
        {"an end tag of nothing open", Opml("", Feed("a", "http://a.example/") + "</outline>"),
         OpmlReadError::kDamaged},
        {"an attribute without quotes", Opml("", "<outline xmlUrl=http://a.example/ />"), OpmlReadError::kDamaged},
        {"a NUL byte", binary, OpmlReadError::kBinary},
        {"random bytes", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), OpmlReadError::kBinary},
        {"another root", "<?xml version=\"1.0\"?><rss><body>" + Feed("a", "http://a/") + "</body></rss>",
         OpmlReadError::kNotOpml},
        {"no body", "<?xml version=\"1.0\"?><opml><head/></opml>", OpmlReadError::kNotOpml},
        {"an unknown declared encoding",
         "<?xml version=\"1.0\" encoding=\"x-none\"?>" + good.substr(good.find("<opml")), OpmlReadError::kBinary},
        {"folders nested too deep", Opml("", tooDeep), OpmlReadError::kDamaged},
        {"empty", "", OpmlReadError::kNotOpml},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reader's verdict is checked first. Then the import built on it must fail with a
        // non-empty message.
        EXPECT_EQ(ReadOpmlDocument(c.document).error, c.error);
        ImportTree tree;
        // The one existing feed must survive unchanged, proving a refused document neither adds
        // nor removes anything.
        tree.Feed("mine", "http://mine.example/");
        ImportReport report = ImportOpmlText(c.document, tree.head);
        EXPECT_NE(report.status, kNoErr);
        EXPECT_FALSE(report.message.empty());
        EXPECT_EQ(PictureOfTree(tree.head), "mine<http://mine.example/>");
    }

    // A list served at a feed's address must begin with its declaration; a
    // file imported may open with a byte-order mark.
    const std::string marked = "\xEF\xBB\xBF" + good;
    // The bare reader refuses a leading byte-order mark as kNotOpml. ImportOpmlText accepts the
    // same bytes, so the import path handles the mark before the document is read.
    EXPECT_EQ(ReadOpmlDocument(marked).error, OpmlReadError::kNotOpml);
    ImportTree tree;
    EXPECT_EQ(ImportOpmlText(marked, tree.head).status, kNoErr);
}

TEST(OpmlImportFile, RefusesAHugeFileBeforeReadingIt)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "varnoke-huge-opml";
    std::filesystem::create_directories(folder);
    const std::filesystem::path huge = folder / "huge.opml";
    const std::filesystem::path site = folder / "Varnoke.site";
    {
        std::ofstream out(huge, std::ios::binary);
        out << Opml("", Feed("a", "http://a.example/"));
    }
    // 100 MB, sparse: the file's size alone must refuse it.
    std::filesystem::resize_file(huge, 100u * 1024 * 1024);
    ImportTree before;
    before.Feed("mine", "http://mine.example/");
    // The site file is saved with one feed and its bytes are kept, so the refusal can be proved to
    // leave it untouched.
    ASSERT_EQ(SaveSubscriptionsToFile(before.head, site), kNoErr);
    const std::string siteBytes = ReadWholeFile(site);

    ImportReport report = ImportOpmlIntoSubscriptionsFile(huge, site, {});
    EXPECT_NE(report.status, kNoErr);
    // The refusal must name the size in its message, not just fail.
    EXPECT_NE(report.message.find("too large"), std::string::npos) << report.message;
    EXPECT_EQ(ReadWholeFile(site), siteBytes);
    std::filesystem::remove_all(folder);
}

} // namespace
