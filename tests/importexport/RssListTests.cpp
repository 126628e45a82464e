// The feed-list files: lines ended any way, records cut short or longer than
// five lines, widths cut on character boundaries, the catalogue folder's
// files and their order, the item identifiers, the text of a dragged feed,
// a group's export read back as it was written, and the shipped catalogue.
#include "ImportTree.h"

#include "feeds/URLs.h"
#include "importexport/RssList.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Collects the group's record names in order, so a test can check which records were kept with one
// vector comparison.
std::vector<std::string> Names(const RssGroup& group)
{
    std::vector<std::string> names;
    for (const RssRecord& record : group.records)
        names.push_back(record.name);
    return names;
}

// Splits text with GetLine, which takes one line off the front of the view on each call. The loop
// stops once the view is empty, so a last line with no end still counts.
std::vector<std::string> Lines(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty())
        lines.emplace_back(GetLine(text));
    return lines;
}

// Gives each test its own empty folder under the test temporary directory, named after the test,
// and deletes it afterwards.
class RssListFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::path(::testing::TempDir()) /
            ("varnoke-rsslist-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears anything left by an earlier run of the same test, so a listing sees only what
        // this test writes.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path Write(const std::string& name, const std::string& text) const
    {
        // Binary mode writes the bytes as given, so the line ends under test reach the file
        // unchanged. The temporary stream is closed at the end of the statement, before the path
        // is returned.
        std::ofstream(m_folder / name, std::ios::binary) << text;
        return m_folder / name;
    }
    static std::string Record(const std::string& name)
    {
        // A full six-line record: name, description, home page, a feed address ending in the name,
        // check type 1, then the empty line that ends it.
        return name + "\nAbout " + name + "\nhttps://example.org/\nhttps://example.org/" + name + ".xml\n1\n\n";
    }

    fs::path m_folder;
};

} // namespace

/* ---- Lines and records ---- */

TEST(RssListLines, EveryLineEndEndsOneLine)
{
    // Longer than a line may be. The reader keeps 2047 bytes and skips the rest up to the line
    // end, so the next line still reads as "next".
    const std::string longLine(3000, 'x');
    // "é" is two bytes; placed so that byte 2047 would split it.
    const std::string splitCharacter = std::string(2046, 'a') + "\xC3\xA9" + "tail";
    // Each case has a label, an input and the lines GetLine must give in order. CR LF counts as
    // one end, while LF followed by CR counts as two.
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"LF", "a\nb\n\nc", {"a", "b", "", "c"}},
        {"CR", "a\rb\r\rc", {"a", "b", "", "c"}},
        {"CR LF", "a\r\nb\r\n\r\nc", {"a", "b", "", "c"}},
        {"mixed", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
        {"no end at the end", "only", {"only"}},
        {"long line cut, rest skipped", longLine + "\nnext", {std::string(2047, 'x'), "next"}},
        {"cut before a split character", splitCharacter + "\nnext", {std::string(2046, 'a'), "next"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Lines(c.text), c.lines);
    }
}

// A blank line ends a record early. The second record has only four lines before its blank line,
// so it is dropped and reading goes on with the third, whose last line needs no end.
TEST(RssListRecords, IncompleteRecordsAreDroppedAndTheRestRead)
{
    // The second record lacks its check-type line.
    const std::string text = "One\nFirst\nhttps://one.example/\nhttps://one.example/feed\n4\n\n"
                             "Two\nSecond\nhttps://two.example/\nhttps://two.example/feed\n\n"
                             "Three\nThird\nhttps://three.example/\nhttps://three.example/feed\n5\n";
    RssGroup group = GetRssGroupData("Group", text);
    EXPECT_EQ(Names(group), (std::vector<std::string>{"One", "Three"}));
    // A check-type line of 4 reads as hourly, and 5 reads as every three hours.
    EXPECT_EQ(group.records[0].checkType, kCheckEveryHour);
    EXPECT_EQ(group.records[1].checkType, kCheckEvery3Hours);
    EXPECT_EQ(group.records[1].rssURL, "https://three.example/feed");
}

TEST(RssListRecords, TheSixthLineIsTheIconAndLaterLinesAreSkipped)
{
    std::string_view text = "Seven\nLines\nhttps://s.example/\nhttps://s.example/rss\n2\n"
                            "https://s.example/icon.png\nignored line\n\nNext\nd\nh\nhttps://n.example/\n1\n";
    // GetRssRecord reads one record from the front of the view and advances the view. The sixth
    // line becomes the icon, and any lines after it are skipped up to the empty line.
    std::optional<RssRecord> record = GetRssRecord(text);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->iconURL, "https://s.example/icon.png");
    // A check-type line of 2 is the ten-minute check.
    EXPECT_EQ(record->checkType, kCheckEvery10Min);
    EXPECT_TRUE(text.starts_with("Next\n")) << "the text moves past the empty line";
}

// A file written with CR LF (or CR) line ends reads as the same records as
// one written with LF, instead of a record broken at every line.
TEST(RssListRecords, FilesReadAlikeWhateverTheirLineEnds)
{
    const std::string lf = "Alpha\nFirst feed\nhttps://a.example/\nhttps://a.example/rss\n4\n\n"
                           "Beta\nSecond feed\nhttps://b.example/\nhttps://b.example/rss\n1\nhttps://b.example/i.png\n";
    const RssGroup expected = GetRssGroupData("lf", lf);
    ASSERT_EQ(expected.records.size(), 2u);
    // Rebuilds the same text with every LF turned into CR LF, then into CR alone. Each version
    // must give exactly the records of the LF text.
    for (const char* end : {"\r\n", "\r"}) {
        // end[1] is nonzero only for the two-character end.
        SCOPED_TRACE(end[1] ? "CR LF" : "CR");
        std::string other;
        for (char c : lf)
            other += c == '\n' ? std::string(end) : std::string(1, c);
        EXPECT_EQ(GetRssGroupData("other", other).records, expected.records);
    }
}

TEST(RssListRecords, FieldsAreCleanedAndCutToTheirWidths)
{
    const std::string longName = std::string(62, 'n') + "\xE2\x82\xAC"; // "€" would end at byte 65
    // Spaces and tabs around fields are dropped, and the 300-byte description is cut to
    // kRssDescriptionBytes. The second record has an invalid byte and the unknown check type 99,
    // and the third has a blank feed line.
    const std::string text = "  " + longName + "  \n" + std::string(300, 'd') +
        "\n \nhttps://x.example/rss\t\n"
        " 3 \n\n"
        "Bad \xFF byte\n \n \nhttps://y.example/rss\n99\n\n"
        "No feed\nd\nh\n \n1\n";
    RssGroup group = GetRssGroupData("g", text);
    ASSERT_EQ(group.records.size(), 2u) << "a record whose feed line is blank is left out";
    const RssRecord& first = group.records[0];
    EXPECT_EQ(first.name, std::string(62, 'n')) << "cut before the character that does not fit";
    EXPECT_EQ(first.desc.size(), kRssDescriptionBytes);
    EXPECT_EQ(first.homeURL, "") << "a line holding a space is an empty field, not the record's end";
    EXPECT_EQ(first.rssURL, "https://x.example/rss");
    // " 3 " is read with its spaces dropped, giving the thirty-minute check.
    EXPECT_EQ(first.checkType, kCheckEvery30Min);
    const RssRecord& second = group.records[1];
    EXPECT_EQ(second.name, "Bad \xEF\xBF\xBD byte") << "a broken byte becomes U+FFFD";
    EXPECT_EQ(second.checkType, kCheckAtLaunch) << "an unknown schedule falls back to each start";
}

TEST(RssListRecords, ExtraEmptyLinesAndAnEmptyTextGiveNoRecords)
{
    EXPECT_TRUE(GetRssGroupData("g", "").records.empty());
    // Line ends alone, in any of the three forms, make no record.
    EXPECT_TRUE(GetRssGroupData("g", "\n\r\n\r").records.empty());
    // Blank lines before and between records are skipped rather than ending the group.
    RssGroup group = GetRssGroupData("g", "\n\nA\nd\nh\nhttps://a.example/\n1\n\n\n\nB\nd\nh\nhttps://b.example/\n1");
    EXPECT_EQ(Names(group), (std::vector<std::string>{"A", "B"}));
}

TEST(RssListRecords, AGroupShowsAtMost999Records)
{
    std::string text;
    // Builds 1001 records, F0 to F1000. Only the first kRssRecordsPerGroup are kept, so the last
    // one kept is F998 and the rest are dropped.
    for (int i = 0; i < 1001; ++i)
        text += "F" + std::to_string(i) + "\nd\nh\nhttps://f.example/" + std::to_string(i) + "\n1\n\n";
    RssGroup group = GetRssGroupData("big", text);
    ASSERT_EQ(group.records.size(), kRssRecordsPerGroup);
    EXPECT_EQ(group.records.back().name, "F998");
}

/* ---- The dragged text ---- */

TEST(RssListText, TheDraggedFormIsReadWithAnyLineEnds)
{
    // Each case has a label, the dragged text and whether it must give a record. The marker must
    // open the text, and lines may end in CR, LF or CR LF. The closing tag is optional, but a
    // missing check type or an empty feed address refuses the text.
    struct Case {
        const char* what;
        std::string text;
        bool valid;
    } cases[] = {
        {"the pane's own form",
         "<rss-channel>\rName\rDesc\rhttps://h.example/\rhttps://h.example/rss\r4\r</rss-channel>", true},
        {"LF", "<rss-channel>\nName\nDesc\nhttps://h.example/\nhttps://h.example/rss\n4", true},
        {"CR LF", "<rss-channel>\r\nName\r\nDesc\r\nhttps://h.example/\r\nhttps://h.example/rss\r\n4\r\n", true},
        {"no line end after the tag", "<rss-channel>Name\rDesc\rhttps://h.example/\rhttps://h.example/rss\r4", true},
        {"check type missing", "<rss-channel>\rName\rDesc\rhttps://h.example/\rhttps://h.example/rss", false},
        {"feed address empty", "<rss-channel>\rName\rDesc\rhttps://h.example/\r\r4", false},
        {"no marker", "Name\rDesc\rhttps://h.example/\rhttps://h.example/rss\r4", false},
        {"marker not at the start", " <rss-channel>\rName\rDesc\rhttps://h.example/\rhttps://h.example/rss\r4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<RssRecord> record = GetRssRecordFromText(c.text);
        ASSERT_EQ(record.has_value(), c.valid);
        if (!record)
            continue;
        EXPECT_EQ(record->name, "Name");
        EXPECT_EQ(record->desc, "Desc");
        EXPECT_EQ(record->homeURL, "https://h.example/");
        EXPECT_EQ(record->rssURL, "https://h.example/rss");
        // A check type of 4 in the text reads as the hourly check.
        EXPECT_EQ(record->checkType, kCheckEveryHour);
    }
}

TEST(RssListText, ARecordsDragTextReadsBackTheSame)
{
    RssRecord record{"Two\nlines", "", "https://h.example/", "https://h.example/rss", "", kCheckEvery30Min};
    // MakeRssRecordText builds the dragged form, ending with the closing tag. Reading it back must
    // give the record again, except for the line break in the name.
    const std::string text = MakeRssRecordText(record);
    EXPECT_TRUE(text.ends_with("</rss-channel>"));
    std::optional<RssRecord> back = GetRssRecordFromText(text);
    ASSERT_TRUE(back);
    record.name = "Two lines"; // the line break inside becomes a space
    EXPECT_EQ(*back, record);
}

/* ---- Identifiers ---- */

TEST(RssListIdentifiers, GroupsAndRecordsAreNamedByTheirPlaces)
{
    // Three groups hold 1, 3 and 0 records. A group's identifier is its place times 1000, and a
    // record adds its place counted from 1, so 2003 is D, the third record of the second group.
    RssList list;
    list.groups.push_back(GetRssGroupData("First", "A\nd\nh\nhttps://a.example/\n1\n"));
    list.groups.push_back(GetRssGroupData(
        "Second",
        "B\nd\nh\nhttps://b.example/\n1\n\nC\nd\nh\nhttps://c.example/\n1\n\nD\nd\nh\nhttps://d.example/\n1\n"));
    list.groups.push_back(GetRssGroupData("Third", ""));

    ASSERT_NE(GetRecordFromRssList(list, 2003), nullptr);
    EXPECT_EQ(GetRecordFromRssList(list, 2003)->name, "D");
    EXPECT_EQ(GetRecordFromRssList(list, 3000), nullptr) << "a group is not a record";
    EXPECT_EQ(GetGroupFromRssList(list, 3000)->groupName, "Third");
    // Each case gives an identifier, whether it has group form, its group's record count if that
    // group exists, the next group's identifier (0 when none follows), and whether it names a
    // record. 0 and 999 come before the first group. 1002 and 2004 are past their group's last
    // record. 4000 has group form but there is no fourth group. 3000 is the last group.
    struct Case {
        uint32_t id;
        bool isGroup;
        std::optional<uint32_t> count;
        uint32_t nextGroup;
        bool namesRecord;
    } cases[] = {
        {0, false, std::nullopt, 1000, false},
        {999, false, std::nullopt, 1000, false},
        {1000, true, 1, 2000, false},
        {1001, false, 1, 2000, true},
        {1002, false, 1, 2000, false},
        {2000, true, 3, 3000, false},
        {2003, false, 3, 3000, true},
        {2004, false, 3, 3000, false},
        {3000, true, 0, 0, false},
        {4000, true, std::nullopt, 0, false},
        {4294967295u, false, std::nullopt, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(IsGroupItem(c.id), c.isGroup);
        EXPECT_EQ(GetRssCountInGroup(list, c.id), c.count);
        EXPECT_EQ(GetNextGroupID(list, c.id), c.nextGroup);
        EXPECT_EQ(GetRecordFromRssList(list, c.id) != nullptr, c.namesRecord);
    }
    // With only one group, 2000 and 2001 point past the list and give null.
    RssList one;
    one.groups.push_back(list.groups[0]);
    EXPECT_EQ(GetGroupFromRssList(one, 2000), nullptr) << "2000 with one group names nothing";
    EXPECT_EQ(GetRecordFromRssList(one, 2001), nullptr);
}

/* ---- The catalogue folder ---- */

TEST_F(RssListFolder, FilesAreGroupsInTheirNumberedOrder)
{
    // Files named with a leading number come first, in number order (2 before 10), and the number
    // is dropped from the group name. A name that is only a number stays whole. Unnumbered names
    // follow in alphabetical order with .txt dropped. The hidden file, the folder and the link to
    // a folder give no group. The link to a file does, and the empty file gives a group with no
    // records.
    Write("10 Later", Record("later"));
    Write("2 Early", Record("early"));
    Write("Zulu", Record("zulu"));
    Write("Alpha.txt", Record("alpha"));
    Write("007", Record("number-only"));
    Write(".hidden", Record("hidden"));
    Write("Empty", "");
    fs::create_directories(m_folder / "Folder");
    fs::create_symlink(m_folder / "Zulu", m_folder / "Linked");
    fs::create_symlink(m_folder / "Folder", m_folder / "LinkedFolder");

    RssList list = LoadRssList(m_folder);
    std::vector<std::string> groups;
    for (const RssGroup& group : list.groups)
        groups.push_back(group.groupName + ":" + std::to_string(group.records.size()));
    EXPECT_EQ(groups,
              (std::vector<std::string>{"Early:1", "Later:1", "007:1", "Alpha:1", "Empty:0", "Linked:1", "Zulu:1"}));
}

TEST_F(RssListFolder, AMissingFolderGivesAnEmptyList)
{
    // A path that does not exist and a path to a plain file both give no groups rather than
    // failing.
    EXPECT_TRUE(LoadRssList(m_folder / "absent").groups.empty());
    EXPECT_TRUE(LoadRssList(Write("plain", Record("x"))).groups.empty()) << "a file is no folder";
}

TEST_F(RssListFolder, HugeFilesAreRefusedAndBinaryFilesReadWithoutHarm)
{
    // One byte over kRssListFileLimit, so this file is left out entirely.
    Write("Huge", std::string(kRssListFileLimit + 1, 'a'));
    std::string binary;
    // Since 37 is odd, every byte value, including NUL, CR and LF, appears 16 times in the 4096
    // bytes.
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 37) % 256);
    // Two line ends after the garbage close any record it started, so the record written after it
    // must still come through as the last.
    Write("Binary", binary + "\n\n" + Record("after"));
    RssList list = LoadRssList(m_folder);
    ASSERT_EQ(list.groups.size(), 1u) << "only the binary file is a group";
    EXPECT_EQ(list.groups[0].groupName, "Binary");
    // Whatever records the garbage yields must keep their names within kRssNameBytes and free of
    // CR, LF and NUL.
    for (const RssRecord& record : list.groups[0].records) {
        EXPECT_LE(record.name.size(), kRssNameBytes);
        EXPECT_EQ(record.name.find_first_of(std::string("\r\n\0", 3)), std::string::npos);
    }
    EXPECT_EQ(list.groups[0].records.back().name, "after");
}

/* ---- Export ---- */

TEST(RssListExport, OnlyTheChainsFeedsAreWrittenFiveLinesEach)
{
    // The chain holds a top-level feed, a POP site, a group with a feed inside it, a pseudo site,
    // a feed flagged as a search, and a second top-level feed. Only the two plain top-level feeds
    // are counted and written.
    ImportTree tree;
    tree.Feed("Harbour", "https://harbour.example/rss");
    tree.Add(kSiteTypePOP, "Post", "pop.example");
    SubscriptionList* group = tree.Group("Nested");
    tree.Feed("Inside", "https://inside.example/rss", group);
    tree.Add(kSiteTypePseudo, "harbour tide");
    SubscriptionList* search = tree.Feed("Search", "https://search.example/?q=x");
    search->flags |= kSubscriptionFlagSearch;
    SubscriptionList* quay = tree.Feed("Quay", "https://quay.example/rss");
    quay->description = "Arrivals";
    quay->homeURL = "https://quay.example/";
    quay->checkType = kCheckEvery3Hours;

    EXPECT_EQ(CountRssListFeeds(tree.head), 2u);
    // An empty description or home page is written as a single space, so it does not read back as
    // the empty line that ends a record. Harbour's check type is written as 0 and Quay's
    // three-hour check as 5.
    EXPECT_EQ(WriteSubscriptionsAsRssList(tree.head),
              "Harbour\n \n \nhttps://harbour.example/rss\n0\n\n"
              "Quay\nArrivals\nhttps://quay.example/\nhttps://quay.example/rss\n5\n\n");
}

TEST_F(RssListFolder, AnExportedGroupReadsBackAsTheSameRecords)
{
    ImportTree tree;
    // The CR and the LF in the name each become a space, giving two spaces, and the LF and tab in
    // the description become spaces. The 400-byte description comes back cut to
    // kRssDescriptionBytes. The empty name is kept because the feed address is present.
    SubscriptionList* one = tree.Feed("Line\r\nbreak title", "https://one.example/rss");
    one->description = "Says\nmore\tthan one line";
    one->homeURL = "https://one.example/";
    one->checkType = kCheckEveryHour;
    SubscriptionList* two = tree.Feed("", "https://two.example/rss");
    two->description = std::string(400, 'w');
    two->checkType = kCheckAtLaunch;

    const fs::path file = m_folder / "Group.txt";
    ASSERT_EQ(SaveSubscriptionsAsRssList(file, tree.head), kNoErr);
    // Given a path, GetRssGroupData reads the file and names the group after the file name without
    // .txt.
    std::optional<RssGroup> group = GetRssGroupData(file);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->groupName, "Group");
    const std::vector<RssRecord> expected = {
        {"Line  break title", "Says more than one line", "https://one.example/", "https://one.example/rss", "",
         kCheckEveryHour},
        {"", std::string(kRssDescriptionBytes, 'w'), "", "https://two.example/rss", "", kCheckAtLaunch},
    };
    EXPECT_EQ(group->records, expected);
    // Saving into a folder that does not exist gives an error instead of kNoErr.
    EXPECT_NE(SaveSubscriptionsAsRssList(m_folder / "absent" / "x.txt", tree.head), kNoErr);
}

TEST(RssListExport, GroupNamesBecomeSafeFileNames)
{
    // Each case has a group name, a width and the expected file name. Slashes and tabs become '-',
    // and leading dots and '..' parts are dropped. Names left empty or blank become Feeds, and
    // invalid bytes become U+FFFD. At most width minus one bytes are kept and a character is never
    // split, so width 4 keeps "Caf".
    struct Case {
        std::string name;
        size_t width;
        std::string fileName;
    } cases[] = {
        {"News", 25, "News"},
        {"Left/Right", 25, "Left-Right"},
        {"..", 25, "Feeds"},
        {".hidden", 25, "hidden"},
        {"../up/and", 25, "up-and"},
        {"", 25, "Feeds"},
        {"  ", 25, "Feeds"},
        {"Tab\there", 25, "Tab-here"},
        {"Caf\xC3\xA9", 4, "Caf"},
        {"Bad\xFF", 25, "Bad\xEF\xBF\xBD"},
        {"Trailing cut ", 13, "Trailing cut"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MakeSafeFileName(c.name, c.width, kRssListDefaultFileName), c.fileName);
    }
}

/* ---- The shipped catalogue ---- */

TEST(RssListCatalogue, EveryShippedRecordIsCompleteAndEveryAddressDistinct)
{
    // RSSLIST_SOURCE_FOLDER is the catalogue folder in the source tree. Only its regular files are
    // counted, for comparison with the number of groups loaded.
    const fs::path folder = RSSLIST_SOURCE_FOLDER;
    size_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        files += entry.is_regular_file() ? 1 : 0;
    RssList list = LoadRssList(folder);
    ASSERT_EQ(list.groups.size(), files) << "every file parses as a group";
    EXPECT_GE(list.groups.size(), 10u);

    // Every feed address goes into one set, so a failed insert means the address repeats anywhere
    // in the catalogue, not only within a group.
    std::set<std::string> feeds;
    size_t records = 0;
    for (const RssGroup& group : list.groups) {
        SCOPED_TRACE(group.groupName);
        EXPECT_GE(group.records.size(), 8u) << "each group has records";
        for (const RssRecord& record : group.records) {
            SCOPED_TRACE(record.name);
            ++records;
            EXPECT_FALSE(record.name.empty());
            EXPECT_FALSE(record.desc.empty());
            // Shipped schedules stay at or below the three-hour check and are never manual. Both
            // addresses must be https and unchanged by NormaliseFeedAddress.
            EXPECT_LE(record.checkType, kCheckEvery3Hours);
            EXPECT_NE(record.checkType, kCheckManual);
            for (const std::string* address : {&record.homeURL, &record.rssURL}) {
                EXPECT_TRUE(address->starts_with("https://")) << *address;
                EXPECT_EQ(NormaliseFeedAddress(*address), *address) << "well-formed as it stands";
            }
            EXPECT_TRUE(feeds.insert(record.rssURL).second) << "repeated: " << record.rssURL;
        }
    }
    EXPECT_GE(records, 140u);
    EXPECT_LE(records, 170u);
    // What the program reads beside its executable is the same catalogue.
    RssList built = LoadRssList();
    ASSERT_EQ(built.groups.size(), list.groups.size());
    // Groups are compared by position, so both loads must order the files alike.
    for (size_t i = 0; i < list.groups.size(); ++i)
        EXPECT_EQ(built.groups[i].records, list.groups[i].records);
}

TEST(RssListCatalogue, EveryShippedFileEndsItsLinesAlike)
{
    // Each file must also read the same with its line ends turned to CR LF,
    // which is how a copy edited elsewhere may come back.
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(RSSLIST_SOURCE_FOLDER))) {
        SCOPED_TRACE(entry.path().filename().string());
        // GetDataFromFile reads the whole file. The shipped text must contain no CR at all, and
        // its CR LF copy must give the same records as the original.
        std::optional<std::string> text = GetDataFromFile(entry.path());
        ASSERT_TRUE(text);
        EXPECT_EQ(text->find('\r'), std::string::npos);
        std::string crlf;
        for (char c : *text)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        EXPECT_EQ(GetRssGroupData("x", crlf).records, GetRssGroupData("x", *text).records);
    }
}
