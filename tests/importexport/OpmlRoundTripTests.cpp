// The OPML writer: what it leaves out, that every text is escaped so that
// the file stays well-formed (checked by xmllint, a validator of its own),
// and that what it writes reads back the same.
#include "ImportTree.h"

#include "feeds/OpmlReader.h"
#include "importexport/OpmlExport.h"
#include "importexport/OpmlImport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// Gives each test its own empty folder, named after the test and removed before and after it, plus
// an xmllint check.
class OpmlFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::path(::testing::TempDir()) /
            ("varnoke-opml-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Removing first clears anything a previous run of the same test left behind.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path File(const std::string& name) const { return m_folder / name; }

    // xmllint's verdict on the file: true when it is well-formed XML.
    static bool IsWellFormed(const fs::path& file)
    {
        // xmllint --noout prints only diagnostics. std::system returns 0 only on a zero exit, so a
        // missing xmllint also counts as not well-formed.
        const std::string command = "xmllint --noout '" + file.string() + "' 2>&1";
        return std::system(command.c_str()) == 0;
    }

    fs::path m_folder;
};

TEST_F(OpmlFiles, EscapesEveryTextAndReadsBackTheSame)
{
    ImportTree tree;
    // The group name holds all five characters XML reserves, in both quoting styles.
    SubscriptionList* group = tree.Group("AT&T <News> \"quoted\" 'single'");
    SubscriptionList* feed = tree.Feed("Caf\xC3\xA9 & <b>bold</b>", "http://a.example/?x=1&y=<2>", group);
    // homeURL and checkType are set directly so the round trip checks htmlUrl and period too.
    feed->homeURL = "http://a.example/?p=\"q\"&r='s'";
    feed->checkType = kCheckEvery30Min;
    // Control characters XML cannot hold, and a broken UTF-8 byte.
    tree.Feed("bell\x07 tab\tline\nend \xFF", "http://b.example/");
    const fs::path file = File("escaped.opml");
    // The writer prefixes the given title, which reads back as "Varnoke : Me & <you>".
    ASSERT_EQ(SaveSubscriptionsAsOpml(file, tree.head, "Me & <you>"), kNoErr);
    EXPECT_TRUE(IsWellFormed(file));

    std::ifstream in(file, std::ios::binary);
    const std::string written(std::istreambuf_iterator<char>(in), {});
    // The writer declares OPML 1.1, while the Opml helper in the mapping tests writes 2.0; the
    // reader accepts both.
    EXPECT_TRUE(written.starts_with("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<opml version=\"1.1\">\n"));
    const OpmlDocument document = ReadOpmlDocument(written);
    ASSERT_EQ(document.error, OpmlReadError::kNone) << DescribeOpmlError(document);
    EXPECT_EQ(document.title, "Varnoke : Me & <you>");
    ASSERT_EQ(document.outlines.size(), 3u);
    EXPECT_EQ(document.outlines[0].text, "AT&T <News> \"quoted\" 'single'");
    EXPECT_EQ(document.outlines[0].depth, 0u);
    EXPECT_EQ(document.outlines[1].text, "Caf\xC3\xA9 & <b>bold</b>");
    // The writer puts the same name in both text and title.
    EXPECT_EQ(document.outlines[1].title, document.outlines[1].text);
    EXPECT_EQ(document.outlines[1].xmlUrl, "http://a.example/?x=1&y=<2>");
    EXPECT_EQ(document.outlines[1].htmlUrl, "http://a.example/?p=\"q\"&r='s'");
    // period carries the check type's numeric value, so the feed imports back with
    // kCheckEvery30Min.
    EXPECT_EQ(document.outlines[1].period, uint32_t(kCheckEvery30Min));
    EXPECT_EQ(document.outlines[1].depth, 1u);
    // The bell is dropped, tab and newline become spaces, and the 0xFF byte becomes the same
    // three-byte sequence the reference cases produce.
    EXPECT_EQ(document.outlines[2].text, "bell tab line end \xEF\xBF\xBD");

    // Imported into an empty tree, the groups and feeds come back; loose feeds under the title.
    ImportTree back;
    ImportReport report = ImportOpmlFile(file, back.head);
    ASSERT_EQ(report.status, kNoErr) << report.message;
    // The loose feed goes into a group named from the written title. That group comes after the
    // first group because the group's outline is first in the file.
    EXPECT_EQ(PictureOfTree(back.head),
              "AT&T <News> \"quoted\" 'single'{Caf\xC3\xA9 & <b>bold</b><http://a.example/?x=1&y=<2>>} "
              "Varnoke : Me & <you>{bell tab line end \xEF\xBF\xBD<http://b.example/>}");
    const SubscriptionList* again = FindSubscriptionByURL(back.head, "http://a.example/?x=1&y=<2>");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->homeURL.view(), feed->homeURL.view());
    EXPECT_EQ(again->checkType, kCheckEvery30Min);
}

TEST_F(OpmlFiles, WritesOnlyFeedsAndGroupsThatHoldFeeds)
{
    ImportTree tree;
    SubscriptionList* group = tree.Group("Two");
    tree.Feed("one", "http://one.example/", group);
    tree.Feed("two", "http://two.example/", group);
    tree.Group("Empty");
    SubscriptionList* mailOnly = tree.Group("Mail only");
    tree.Add(kSiteTypePOP, "mail", "pop.example", mailOnly);
    tree.Feed("top", "http://top.example/");
    tree.Add(kSiteTypePseudo, "keyword words");
    tree.Add(kSiteTypeHotList, "hot");
    SubscriptionList* search = tree.Feed("search", "http://search.example/?q=x");
    search->flags |= kSubscriptionFlagSearch;
    tree.Feed("", "http://unnamed.example/");

    // The four exported feeds are one, two, top and the unnamed feed. The empty group, the
    // POP-only group, the pseudo row, the hot list and the search-flagged feed are all left out.
    EXPECT_EQ(CountExportedFeeds(tree.head), 4u);
    const fs::path file = File("tree.opml");
    ASSERT_EQ(SaveSubscriptionsAsOpml(file, tree.head, kExportTreeTitle), kNoErr);
    EXPECT_TRUE(IsWellFormed(file));
    ImportTree back;
    ASSERT_EQ(ImportOpmlFile(file, back.head).status, kNoErr);
    EXPECT_EQ(PictureOfTree(back.head),
              "Two{one<http://one.example/> two<http://two.example/>} "
              "Varnoke : Subscriptions{top<http://top.example/> "
              "http://unnamed.example/<http://unnamed.example/>}");

    // A group alone: its members under its name.
    const fs::path groupFile = File("group.opml");
    // Passing a group's child list exports only its members, with the group's name as the title.
    // They all come back as loose feeds under "Varnoke : Two".
    ASSERT_EQ(SaveSubscriptionsAsOpml(groupFile, group->child, group->name.view()), kNoErr);
    EXPECT_TRUE(IsWellFormed(groupFile));
    ImportTree groupBack;
    ASSERT_EQ(ImportOpmlFile(groupFile, groupBack.head).status, kNoErr);
    EXPECT_EQ(PictureOfTree(groupBack.head), "Varnoke : Two{one<http://one.example/> two<http://two.example/>}");
}

TEST_F(OpmlFiles, AnEmptyTreeIsAValidEmptyList)
{
    const fs::path file = File("empty.opml");
    // A null tree still writes a well-formed list. Importing it succeeds and leaves the head null,
    // unlike a document with no body at all, which is refused.
    ASSERT_EQ(SaveSubscriptionsAsOpml(file, nullptr, kExportTreeTitle), kNoErr);
    EXPECT_TRUE(IsWellFormed(file));
    ImportTree back;
    ImportReport report = ImportOpmlFile(file, back.head);
    EXPECT_EQ(report.status, kNoErr);
    EXPECT_EQ(back.head, nullptr);
}

TEST_F(OpmlFiles, AFileThatCannotBeWrittenIsAnError)
{
    ImportTree tree;
    tree.Feed("a", "http://a.example/");
    // Writing into a folder that does not exist must fail, and so must importing a file that does
    // not exist.
    EXPECT_NE(SaveSubscriptionsAsOpml(File("missing-folder") / "list.opml", tree.head, kExportTreeTitle), kNoErr);
    ImportTree back;
    EXPECT_NE(ImportOpmlFile(File("no-such.opml"), back.head).status, kNoErr);
}

} // namespace
