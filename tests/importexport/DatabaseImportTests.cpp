// The QuiteRSS and RSS Guard database readers on databases built from the
// real programs' tables and rows of our own: nesting, order and names as
// the import rule needs them, damaged trees, damaged and foreign files, and
// files another connection is writing. The reader must never change the
// file it reads.
#include "DatabaseFixture.h"
#include "support/ScratchSpace.h"

#include "importexport/DatabaseImport.h"
#include "importexport/ImportMapping.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Reader = std::function<bool(const fs::path&, std::vector<ImportOutline>&, std::string&)>;

// Where each loose feed goes and what each group holds, as the rule decides.
std::string PictureOfPlan(const std::vector<ImportOutline>& outlines)
{
    const ImportPlan plan = MapImportedOutlines(outlines, "Loose", nullptr);
    std::string picture;
    for (const ImportedGroup& group : plan.groups) {
        picture += (picture.empty() ? "" : " ") + group.name + "{";
        for (size_t index = 0; index < group.feeds.size(); ++index)
            picture += (index ? "," : "") + group.feeds[index].name;
        picture += "}";
    }
    return picture;
}

class DatabaseImport : public ::testing::Test {
protected:
    ScratchFolder m_scratch;
};

/* ---- QuiteRSS ---- */

// The rows QuiteRSS 0.19.4 wrote for a small nested list of our own,
// inserted out of order: the reader follows rowToParent, not the row number.
constexpr std::string_view kQuiteRssNested = R"(
INSERT INTO feeds(id, text, title, xmlUrl, htmlUrl, parentId, rowToParent) VALUES
  (6, 'Outer feed', NULL, 'http://127.0.0.1:9/outer.xml', NULL, 3, 1),
  (5, 'Deep feed', NULL, 'http://127.0.0.1:9/deep.xml', 'http://127.0.0.1:9/deep', 4, 0),
  (4, 'Inner', 'Inner', '', NULL, 3, 0),
  (3, 'Outer', 'Outer', '', NULL, 0, 2),
  (2, 'Top', NULL, 'http://127.0.0.1:9/top.xml', 'http://127.0.0.1:9/top', 0, 1),
  (1, 'QuiteRSS', 'QuiteRSS', 'http://127.0.0.1:9/first.xml', 'http://127.0.0.1:9/', 0, 0);
)";

TEST_F(DatabaseImport, QuiteRssFoldersComeBeforeTheirMembersInTheirOrder)
{
    const fs::path db = m_scratch / "feeds.db";
    MakeDatabase(db, kQuiteRssSchema, kQuiteRssNested);
    std::vector<ImportOutline> outlines;
    std::string error;
    ASSERT_TRUE(ReadQuiteRssDatabase(db, outlines, error)) << error;
    EXPECT_EQ(PictureOfOutlines(outlines),
              "QuiteRSS<http://127.0.0.1:9/first.xml>~http://127.0.0.1:9/@0 "
              "Top<http://127.0.0.1:9/top.xml>~http://127.0.0.1:9/top@0 Outer@0 Inner@1 "
              "Deep feed<http://127.0.0.1:9/deep.xml>~http://127.0.0.1:9/deep@2 "
              "Outer feed<http://127.0.0.1:9/outer.xml>@1");
    EXPECT_EQ(PictureOfPlan(outlines), "Loose{QuiteRSS,Top} Outer{Deep feed,Outer feed}");
}

TEST_F(DatabaseImport, QuiteRssNamesFallBackToTheFeedTitleThenToTheAddress)
{
    const fs::path db = m_scratch / "feeds.db";
    MakeDatabase(db, kQuiteRssSchema, R"(
INSERT INTO feeds(id, text, title, xmlUrl, parentId, rowToParent) VALUES
  (1, 'Given', 'Own', 'http://a.example/rss', 0, 0),
  (2, '', 'Own title', 'http://b.example/rss', 0, 1),
  (3, NULL, NULL, 'http://c.example/rss/', 0, 2),
  (4, '', '', 'http://d.example/atom', 0, 3);
)");
    std::vector<ImportOutline> outlines;
    std::string error;
    ASSERT_TRUE(ReadQuiteRssDatabase(db, outlines, error)) << error;
    EXPECT_EQ(PictureOfOutlines(outlines),
              "Given<http://a.example/rss>@0 Own title<http://b.example/rss>@0 "
              "<http://c.example/rss/>@0 <http://d.example/atom>@0");
    EXPECT_EQ(PictureOfPlan(outlines), "Loose{Given,Own title,c.example/rss,d.example/atom}");
}

// Damaged trees: every feed is kept and the walk ends.
TEST_F(DatabaseImport, QuiteRssDamagedParentsKeepEveryFeed)
{
    struct Case {
        const char* what;
        const char* rows;
        const char* picture;
    };
    const Case cases[] = {
        {"a parent that does not exist puts the feed at the top",
         "(1, 'Lost', 'http://a.example/', 99, 0), (2, 'Kept', 'http://b.example/', 0, 1)",
         "Lost<http://a.example/>@0 Kept<http://b.example/>@0"},
        {"a feed as a parent is no folder",
         "(1, 'Feed', 'http://a.example/', 0, 0), (2, 'Under', 'http://b.example/', 1, 0)",
         "Feed<http://a.example/>@0 Under<http://b.example/>@0"},
        {"a folder its own parent goes to the top", "(1, 'Self', '', 1, 0), (2, 'In', 'http://a.example/', 1, 0)",
         "Self@0 In<http://a.example/>@1"},
        {"two folders each other's parent: the loop is broken at one of them",
         "(1, 'Plain', 'http://p.example/', 0, 0), (10, 'A', '', 11, 0), (11, 'B', '', 10, 0), "
         "(12, 'In A', 'http://a.example/', 10, 1), (13, 'In B', 'http://b.example/', 11, 1)",
         "Plain<http://p.example/>@0 A@0 B@1 In B<http://b.example/>@2 In A<http://a.example/>@1"},
        {"a folder hanging from a loop stays under the loop",
         "(10, 'A', '', 11, 0), (11, 'B', '', 10, 0), (5, 'Below', '', 11, 1), (6, 'Deep', 'http://d.example/', 5, 0)",
         "A@0 B@1 Below@2 Deep<http://d.example/>@3"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const fs::path db = m_scratch / "feeds.db";
        fs::remove(db);
        MakeDatabase(db, kQuiteRssSchema,
                     std::string("INSERT INTO feeds(id, text, xmlUrl, parentId, rowToParent) VALUES ") + test.rows +
                         ";");
        std::vector<ImportOutline> outlines;
        std::string error;
        ASSERT_TRUE(ReadQuiteRssDatabase(db, outlines, error)) << error;
        EXPECT_EQ(PictureOfOutlines(outlines), test.picture);
    }
}

TEST_F(DatabaseImport, QuiteRssDeepChainIsCappedAndTheFeedKept)
{
    constexpr int kFolders = 5000;
    std::string rows = "INSERT INTO feeds(id, text, xmlUrl, parentId, rowToParent) VALUES ";
    for (int id = 1; id <= kFolders; ++id)
        rows += "(" + std::to_string(id) + ", 'F" + std::to_string(id) + "', '', " + std::to_string(id - 1) + ", 0), ";
    rows += "(" + std::to_string(kFolders + 1) + ", 'Bottom', 'http://bottom.example/', " + std::to_string(kFolders) +
        ", 0);";
    const fs::path db = m_scratch / "feeds.db";
    MakeDatabase(db, kQuiteRssSchema, rows);
    std::vector<ImportOutline> outlines;
    std::string error;
    ASSERT_TRUE(ReadQuiteRssDatabase(db, outlines, error)) << error;
    ASSERT_EQ(outlines.size(), size_t(kFolders + 1));
    EXPECT_EQ(outlines.front().depth, 0u);
    EXPECT_EQ(outlines.back().name, "Bottom");
    EXPECT_EQ(outlines.back().depth, kMaxImportFolderDepth);
    EXPECT_EQ(PictureOfPlan(outlines), "F1{Bottom}");
}

TEST_F(DatabaseImport, HugeTitlesAndAddressesAreReadAndLeftToTheRule)
{
    const std::string title(100 * 1024, 't');
    const std::string address = "http://long.example/" + std::string(100 * 1024, 'a');
    const fs::path db = m_scratch / "feeds.db";
    MakeDatabase(db, kQuiteRssSchema,
                 "INSERT INTO feeds(id, text, xmlUrl, htmlUrl, parentId, rowToParent) VALUES "
                 "(1, '" +
                     title + "', 'http://a.example/', '" + address +
                     "', 0, 0), "
                     "(2, 'Long address', '" +
                     address + "', NULL, 0, 1);");
    std::vector<ImportOutline> outlines;
    std::string error;
    ASSERT_TRUE(ReadQuiteRssDatabase(db, outlines, error)) << error;
    ASSERT_EQ(outlines.size(), 2u);
    EXPECT_EQ(outlines[0].name, title);
    EXPECT_EQ(outlines[1].url, address);
    const ImportPlan plan = MapImportedOutlines(outlines, "Loose", nullptr);
    EXPECT_EQ(plan.refused, 1u);
    ASSERT_EQ(plan.CountFeeds(), 1u);
    EXPECT_LT(plan.groups[0].feeds[0].name.size(), 100u);
}

/* ---- RSS Guard ---- */

// Rows as RSS Guard 4.0.4 writes them for a standard account, plus a
// nested category and a mail account's feed without an address.
constexpr std::string_view kRssGuardNested = R"(
INSERT INTO Accounts(id, type) VALUES (1, 'std-rss'), (2, 'gmail');
INSERT INTO Categories(id, parent_id, title, account_id) VALUES
  (1, -1, 'Technology', 1), (2, -1, 'News', 1), (3, 1, 'Linux', 1);
INSERT INTO Feeds(id, title, category, source, update_type, account_id, custom_id) VALUES
  (1, 'BBC', 2, 'http://bbc.example/rss.xml', 1, 1, '1'),
  (2, 'Loose one', -1, 'http://loose.example/', 1, 1, '2'),
  (3, 'Kernel', 3, 'http://kernel.example/feed', 1, 1, '3'),
  (4, 'Crunch', 1, 'http://crunch.example/', 1, 1, '4'),
  (5, 'Inbox', -1, NULL, 1, 2, 'INBOX'),
  (6, 'CNN', 2, 'http://cnn.example/world.rss', 1, 1, '6');
)";

TEST_F(DatabaseImport, RssGuardCategoriesNestAndComeBeforeFeeds)
{
    const fs::path db = m_scratch / "database.db";
    MakeDatabase(db, kRssGuardSchema, kRssGuardNested);
    std::vector<ImportOutline> outlines;
    std::string error;
    ASSERT_TRUE(ReadRssGuardDatabase(db, outlines, error)) << error;
    EXPECT_EQ(PictureOfOutlines(outlines),
              "Technology@0 Linux@1 Kernel<http://kernel.example/feed>@2 "
              "Crunch<http://crunch.example/>@1 News@0 BBC<http://bbc.example/rss.xml>@1 "
              "CNN<http://cnn.example/world.rss>@1 Loose one<http://loose.example/>@0");
    EXPECT_EQ(PictureOfPlan(outlines), "Technology{Kernel,Crunch} News{BBC,CNN} Loose{Loose one}");
}

TEST_F(DatabaseImport, RssGuardFollowsTheUsersOrderWhenTheDatabaseHasOne)
{
    const fs::path db = m_scratch / "database.db";
    MakeDatabase(db, kRssGuardSchema, std::string(kRssGuardNested) + R"(
ALTER TABLE Categories ADD COLUMN ordr INTEGER;
ALTER TABLE Feeds ADD COLUMN ordr INTEGER;
UPDATE Categories SET ordr = 1 - id WHERE parent_id = -1;
UPDATE Feeds SET ordr = -id;
)");
    std::vector<ImportOutline> outlines;
    std::string error;
    ASSERT_TRUE(ReadRssGuardDatabase(db, outlines, error)) << error;
    EXPECT_EQ(PictureOfPlan(outlines), "News{CNN,BBC} Technology{Kernel,Crunch} Loose{Loose one}");
}

TEST_F(DatabaseImport, RssGuardCategoryLoopKeepsItsFeeds)
{
    const fs::path db = m_scratch / "database.db";
    MakeDatabase(db, kRssGuardSchema, R"(
INSERT INTO Accounts(id, type) VALUES (1, 'std-rss');
INSERT INTO Categories(id, parent_id, title, account_id) VALUES (1, 2, 'One', 1), (2, 1, 'Two', 1);
INSERT INTO Feeds(id, title, category, source, update_type, account_id, custom_id) VALUES
  (1, 'In one', 1, 'http://one.example/', 1, 1, '1'), (2, 'In two', 2, 'http://two.example/', 1, 1, '2');
)");
    std::vector<ImportOutline> outlines;
    std::string error;
    ASSERT_TRUE(ReadRssGuardDatabase(db, outlines, error)) << error;
    EXPECT_EQ(PictureOfOutlines(outlines), "One@0 Two@1 In two<http://two.example/>@2 In one<http://one.example/>@1");
}

/* ---- Files that are not such a database ---- */

TEST_F(DatabaseImport, BadFilesGiveAClearErrorAndNoOutlines)
{
    const fs::path good = m_scratch / "good.db";
    MakeDatabase(good, kQuiteRssSchema, kQuiteRssNested);
    const std::string goodBytes = *ReadBytes(good);
    const fs::path guard = m_scratch / "guard.db";
    MakeDatabase(guard, kRssGuardSchema, kRssGuardNested);

    struct Case {
        const char* what;
        std::function<fs::path()> make;
        const char* quiteRssError; // a piece of the message
        const char* rssGuardError;
    };
    const Case cases[] = {
        {"a missing file", [&] { return m_scratch / "missing.db"; }, "does not exist", "does not exist"},
        {"a folder", [&] { return m_scratch.Path(); }, "is not a file", "is not a file"},
        {"an empty file",
         [&] {
             WriteBytes(m_scratch / "empty.db", "");
             return m_scratch / "empty.db";
         },
         "is empty", "is empty"},
        {"random bytes",
         [&] {
             std::string bytes(8192, '\0');
             for (size_t i = 0; i < bytes.size(); ++i)
                 bytes[i] = char((i * 2654435761u) >> 13);
             WriteBytes(m_scratch / "random.db", bytes);
             return m_scratch / "random.db";
         },
         "not a SQLite database", "not a SQLite database"},
        {"a truncated database",
         [&] {
             WriteBytes(m_scratch / "cut.db", goodBytes.substr(0, 4096 + 100));
             return m_scratch / "cut.db";
         },
         "malformed", "malformed"},
        {"a damaged page",
         [&] {
             std::string bytes = goodBytes;
             for (size_t i = 4096; i < bytes.size(); ++i)
                 bytes[i] = char(0xA5);
             WriteBytes(m_scratch / "damaged.db", bytes);
             return m_scratch / "damaged.db";
         },
         "malformed", "malformed"},
        {"the other program's database", [&] { return guard; }, "has no column text", ""},
        {"the other program's database", [&] { return good; }, "", "no table Categories"},
        {"a table without a column the reader needs",
         [&] {
             TestConnection(m_scratch / "columns.db")
                 .Run("CREATE TABLE feeds(id integer primary key, text varchar, title varchar, htmlUrl varchar, "
                      "parentId integer, rowToParent integer);"
                      "CREATE TABLE Categories(id INTEGER PRIMARY KEY, parent_id INTEGER, title TEXT);");
             return m_scratch / "columns.db";
         },
         "no column xmlUrl", "no column account_id"},
    };
    const std::pair<Reader, const char * Case::*> readers[] = {{ReadQuiteRssDatabase, &Case::quiteRssError},
                                                               {ReadRssGuardDatabase, &Case::rssGuardError}};
    for (const Case& test : cases) {
        for (const auto& [read, expected] : readers) {
            if (*(test.*expected) == '\0')
                continue;
            SCOPED_TRACE(std::string(test.what) + ": " + (test.*expected));
            const fs::path file = test.make();
            std::vector<ImportOutline> outlines{ImportOutline{"stale", "http://stale.example/", {}, {}, 0}};
            std::string error;
            EXPECT_FALSE(read(file, outlines, error));
            EXPECT_NE(error.find(test.*expected), std::string::npos) << error;
            EXPECT_NE(error.find(file.string()), std::string::npos) << error;
            EXPECT_TRUE(outlines.empty());
        }
    }
}

/* ---- Files another program holds ---- */

// What reading leaves beside the file: nothing but what was there.
std::vector<std::string> NamesBeside(const ScratchFolder& folder)
{
    std::vector<std::string> names = folder.Names();
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(DatabaseImport, ReadingChangesNothingAndLeavesNoFileBeside)
{
    const fs::path db = m_scratch / "feeds.db";
    MakeDatabase(db, kQuiteRssSchema, kQuiteRssNested);
    const std::string before = *ReadBytes(db);
    const auto stamp = fs::last_write_time(db);
    std::vector<ImportOutline> outlines;
    std::string error;
    ASSERT_TRUE(ReadQuiteRssDatabase(db, outlines, error)) << error;
    EXPECT_EQ(*ReadBytes(db), before);
    EXPECT_EQ(fs::last_write_time(db), stamp);
    EXPECT_EQ(NamesBeside(m_scratch), std::vector<std::string>{"feeds.db"});
}

TEST_F(DatabaseImport, AWriteTransactionInProgressNeitherBlocksNorShows)
{
    const fs::path db = m_scratch / "database.db";
    MakeDatabase(db, kRssGuardSchema, kRssGuardNested);
    TestConnection writer(db);
    // A tiny cache and a large row written last make the writer spill its
    // changed pages into the file before the commit, with the old pages in
    // its journal.
    const std::string before = *ReadBytes(db);
    ASSERT_EQ(writer.Run("PRAGMA cache_size = 1; BEGIN EXCLUSIVE;"
                         "INSERT INTO Feeds(title, category, source, update_type, account_id, custom_id) "
                         "VALUES ('Uncommitted', -1, 'http://uncommitted.example/', 1, 1, 'u');"
                         "DELETE FROM Feeds WHERE title = 'BBC';"
                         "INSERT INTO Messages(feed, title, date_created, account_id, contents) "
                         "VALUES ('u', 'filler', 0, 1, hex(randomblob(400000)));"),
              "");
    ASSERT_NE(*ReadBytes(db), before);
    std::vector<ImportOutline> outlines;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(ReadRssGuardDatabase(db, outlines, error)) << error;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(PictureOfPlan(outlines), "Technology{Kernel,Crunch} News{BBC,CNN} Loose{Loose one}");
    // The writer was not disturbed: its commit still goes through.
    EXPECT_EQ(writer.Run("COMMIT;"), "");
    ASSERT_TRUE(ReadRssGuardDatabase(db, outlines, error)) << error;
    EXPECT_EQ(PictureOfPlan(outlines), "Technology{Kernel,Crunch} News{CNN} Loose{Loose one,Uncommitted}");
}

TEST_F(DatabaseImport, CommitsStillInTheWriteAheadLogAreRead)
{
    const fs::path db = m_scratch / "feeds.db";
    MakeDatabase(db, kQuiteRssSchema, "PRAGMA journal_mode = WAL;");
    // The writer stays open and never checkpoints, so its rows live only in feeds.db-wal.
    TestConnection writer(db);
    ASSERT_EQ(writer.Run("PRAGMA wal_autocheckpoint = 0;" + std::string(kQuiteRssNested)), "");
    ASSERT_TRUE(fs::exists(m_scratch / "feeds.db-wal"));
    const std::string before = *ReadBytes(db);
    std::vector<ImportOutline> outlines;
    std::string error;
    ASSERT_TRUE(ReadQuiteRssDatabase(db, outlines, error)) << error;
    EXPECT_EQ(PictureOfPlan(outlines), "Loose{QuiteRSS,Top} Outer{Deep feed,Outer feed}");
    EXPECT_EQ(*ReadBytes(db), before);
}

/* ---- Places ---- */

TEST_F(DatabaseImport, PlacesFollowTheXdgFolders)
{
    ScopedVariable home("HOME", (m_scratch / "home").string());
    {
        ScopedVariable data("XDG_DATA_HOME", std::nullopt);
        ScopedVariable config("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(QuiteRssDatabasePlaces().front(), m_scratch / "home/.local/share/QuiteRss/QuiteRss/feeds.db");
        EXPECT_EQ(RssGuardDatabasePlaces().front(), m_scratch / "home/.config/RSS Guard 4/database/database.db");
    }
    ScopedVariable data("XDG_DATA_HOME", (m_scratch / "data").string());
    ScopedVariable config("XDG_CONFIG_HOME", (m_scratch / "config").string());
    EXPECT_EQ(QuiteRssDatabasePlaces().front(), m_scratch / "data/QuiteRss/QuiteRss/feeds.db");
    EXPECT_EQ(RssGuardDatabasePlaces().front(), m_scratch / "config/RSS Guard 4/database/database.db");
}

} // namespace
