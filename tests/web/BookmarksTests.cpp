// The bookmarks file: what its reader makes of every kind of line, that a
// list survives a restart, and that a damaged, truncated or huge file is
// kept aside before anything may replace it.
#include "web/Bookmarks.h"

#include "platform/AddressCapacity.h"
#include "support/ScratchSpace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class BookmarksTest : public testing::Test {
protected:
    void SetUp() override { InitBookmarks(); }
    void TearDown() override { InitBookmarks(); }

    std::filesystem::path File() const { return GetBookmarksFile(); }
    std::filesystem::path Damaged() const { return File().string() + ".damaged"; }
    void WriteFile(std::string_view bytes)
    {
        std::filesystem::create_directories(File().parent_path());
        WriteBytes(File(), bytes);
    }

    ScratchFolder fHome;
    ScopedVariable fData{"XDG_DATA_HOME", (fHome / "data").string()};
};

std::vector<std::string> Titles()
{
    std::vector<std::string> titles;
    for (size_t index = 0; index < CountBookmarks(); ++index)
        titles.push_back(GetBookmarkTitle(index));
    return titles;
}

} // namespace

TEST(BookmarksText, EachLineIsOneEntryOrNone)
{
    const std::string longTitle(3000, 'x');
    struct Case {
        const char* what;
        std::string data;
        std::vector<Bookmark> entries;
        size_t damagedLines;
    };
    const Case cases[] = {
        {"LF ends", "A\thttp://a/\nB\thttp://b/\n", {{"A", "http://a/"}, {"B", "http://b/"}}, 0},
        {"CR ends read as LF", "A\thttp://a/\rB\thttp://b/\r", {{"A", "http://a/"}, {"B", "http://b/"}}, 0},
        {"CR LF ends", "A\thttp://a/\r\nB\thttp://b/\r\n", {{"A", "http://a/"}, {"B", "http://b/"}}, 0},
        {"no end on the last line", "A\thttp://a/", {{"A", "http://a/"}}, 0},
        {"empty lines between", "\n\nA\thttp://a/\n\n", {{"A", "http://a/"}}, 0},
        {"a line without TAB does not swallow the next", "lost line\nB\thttp://b/\n", {{"B", "http://b/"}}, 1},
        {"a line cut before its address", "A\thttp://a/\nB\t\n", {{"A", "http://a/"}}, 1},
        {"a title longer than a line once was stays one entry",
         longTitle + "\thttp://long/\nB\thttp://b/\n",
         {{std::string(kWebTitleLimit, 'x'), "http://long/"}, {"B", "http://b/"}},
         0},
        {"an address beyond the capacity",
         "A\thttp://" + std::string(kAddressCapacity, 'a') + "\nB\thttp://b/\n",
         {{"B", "http://b/"}},
         1},
        {"bytes that are not UTF-8", "A\xff\thttp://a/\nB\thttp://b/\n", {{"B", "http://b/"}}, 1},
        {"an empty title is kept", "\thttp://a/\n", {{"", "http://a/"}}, 0},
        {"a TAB inside the address", "A\thttp://a/\tx\n", {}, 1},
    };
    for (const Case& c : cases) {
        BookmarksText text = ReadBookmarksText(c.data);
        ASSERT_EQ(text.entries.size(), c.entries.size()) << c.what;
        for (size_t index = 0; index < c.entries.size(); ++index) {
            EXPECT_EQ(text.entries[index].title, c.entries[index].title) << c.what;
            EXPECT_EQ(text.entries[index].url, c.entries[index].url) << c.what;
        }
        EXPECT_EQ(text.damagedLines, c.damagedLines) << c.what;
    }
}

TEST_F(BookmarksTest, AddedEditedAndDeletedEntriesSurviveARestart)
{
    ASSERT_EQ(AddBookmark("First", "http://one.test/"), kNoErr);
    ASSERT_EQ(AddBookmark("Second", "http://two.test/"), kNoErr);
    ASSERT_EQ(AddBookmark("Third", "http://three.test/"), kNoErr);
    ASSERT_EQ(ChangeBookmark(1, "Second, renamed", "https://two.test/new"), kNoErr);
    ASSERT_EQ(DeleteBookmark(0), kNoErr);

    EXPECT_EQ(InitBookmarks(), BookmarksLoadResult::kLoaded);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Second, renamed", "Third"}));
    EXPECT_EQ(GetBookmarkURL(0), "https://two.test/new");
    EXPECT_EQ(ReadBytes(File()), "Second, renamed\thttps://two.test/new\nThird\thttp://three.test/\n");

    // Deleting the last entry only shortens the list.
    ASSERT_EQ(DeleteBookmark(1), kNoErr);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Second, renamed"}));
    EXPECT_EQ(DeleteBookmark(1), kParamErr);
    EXPECT_EQ(ChangeBookmark(5, "x", "http://x/"), kParamErr);
    EXPECT_EQ(GetBookmarkTitle(5), "");
}

TEST_F(BookmarksTest, TitlesLoseTheirTabsAndLineBreaks)
{
    ASSERT_EQ(AddBookmark("Tab\there\r\nand\nbreaks", "  http://a.test/\n"), kNoErr);
    EXPECT_EQ(AddBookmark("No address", "  \t "), kParamErr);
    InitBookmarks();
    ASSERT_EQ(CountBookmarks(), 1u);
    EXPECT_EQ(GetBookmarkTitle(0), "Tab here  and breaks");
    EXPECT_EQ(GetBookmarkURL(0), "http://a.test/");
}

TEST_F(BookmarksTest, LoadingNeverWritesTheFile)
{
    const std::string written = "A\thttp://a/\rB\thttp://b/";
    WriteFile(written);
    EXPECT_EQ(LoadBookmarks(), BookmarksLoadResult::kLoaded);
    EXPECT_EQ(CountBookmarks(), 2u);
    EXPECT_EQ(ReadBytes(File()), written);
    EXPECT_TRUE(BookmarksProblem().empty());
}

TEST_F(BookmarksTest, DamagedFilesAreKeptAsideBeforeTheNextSave)
{
    struct Case {
        const char* what;
        std::string bytes;
        BookmarksLoadResult result;
        size_t readable;
    };
    const Case cases[] = {
        {"a line of garbage", "A\thttp://a/\n\x01\x02garbage\nB\thttp://b/\n", BookmarksLoadResult::kDamaged, 2},
        {"cut in the middle of a line", "A\thttp://a/\nB-cut", BookmarksLoadResult::kDamaged, 1},
        {"cut inside a character", "A\thttp://a/\nB\xc3", BookmarksLoadResult::kDamaged, 1},
        {"huge", std::string(kBookmarksFileLimit + 1, 'x'), BookmarksLoadResult::kTooLarge, 0},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(Damaged());
        WriteFile(c.bytes);
        EXPECT_EQ(LoadBookmarks(), c.result) << c.what;
        EXPECT_EQ(CountBookmarks(), c.readable) << c.what;
        EXPECT_FALSE(BookmarksProblem().empty()) << c.what;
        EXPECT_NE(BookmarksProblem().find(".damaged"), std::string::npos) << c.what;
        EXPECT_EQ(ReadBytes(Damaged()), c.bytes) << c.what;
        // The file is untouched until the user changes the list.
        EXPECT_EQ(ReadBytes(File()), c.bytes) << c.what;
        ASSERT_EQ(AddBookmark("New", "http://new/"), kNoErr) << c.what;
        EXPECT_EQ(ReadBytes(Damaged()), c.bytes) << c.what;
        EXPECT_EQ(ReadBookmarksText(*ReadBytes(File())).entries.size(), c.readable + 1) << c.what;
    }
}

TEST_F(BookmarksTest, AFileThatCannotBeReadIsNeverReplaced)
{
    std::filesystem::create_directories(File());
    EXPECT_EQ(LoadBookmarks(), BookmarksLoadResult::kUnreadable);
    EXPECT_FALSE(BookmarksProblem().empty());
    EXPECT_NE(AddBookmark("New", "http://new/"), kNoErr);
    EXPECT_TRUE(std::filesystem::is_directory(File()));
}
