// The other readers as sources: found at their usual places in a scratch
// home, imported from their files into the tree (one group on a second
// import, nothing half-way from a bad file), newsboat's own reading of a
// urls file compared with ours, and the lists Liferea ships.
#include "DatabaseFixture.h"
#include "ImportTree.h"
#include "NewsboatRun.h"

#include "importexport/ReaderImport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// A home of its own for each test and process, with HOME and the XDG
// variables pointed into it for the test's length.
class ScratchHome : public ::testing::Test {
protected:
    // The folder name carries the test's name and the process id, so tests run side by side or in
    // parallel processes get separate homes. remove_all first clears anything left by an earlier
    // crashed run.
    void SetUp() override
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_home = fs::path(::testing::TempDir()) /
            ("varnoke-readers-" + std::string(test->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(m_home);
        fs::create_directories(m_home);
        // Saves each variable before any is changed. An unset one is stored as nullopt, so
        // TearDown can unset it again instead of setting it to an empty string.
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            m_saved.emplace(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("HOME", m_home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_DATA_HOME");
    }
    // Puts every saved variable back, even ones a test changed along the way, then deletes the
    // scratch home.
    void TearDown() override
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        fs::remove_all(m_home);
    }

    // Creates the missing folders and writes in binary mode, so the bytes land exactly as given,
    // with no line-end translation. Returns the full path under the scratch home.
    fs::path Write(const fs::path& relative, std::string_view text) const
    {
        const fs::path file = m_home / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

    // Reads the whole file as raw bytes. Used to show that a refused import left the file
    // untouched.
    static std::string Slurp(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The variables SetUp saves and TearDown restores; any variable a test changes must be listed
    // here.
    static constexpr const char* kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    fs::path m_home;
    std::map<std::string, std::optional<std::string>> m_saved;
};

// Looks a source up by key. When no source has that key, a failure naming the key is recorded.
const ReaderSource& Source(std::string_view key)
{
    const ReaderSource* source = FindReaderSource(key);
    EXPECT_NE(source, nullptr) << key;
    return *source;
}

// Joins "key=path" for each installed source, separated by spaces, in the order
// FindInstalledReaderSources returns them. Gives "" when none is found.
std::string FoundSources()
{
    std::string found;
    for (const InstalledReaderSource& installed : FindInstalledReaderSources())
        found += std::string(found.empty() ? "" : " ") + installed.source->key + "=" + installed.file.string();
    return found;
}

// A one-feed OPML list: feed "L" with no folder, shared by the finding and importing tests.
constexpr std::string_view kSmallOpml = "<?xml version=\"1.0\"?>\n<opml version=\"1.0\"><head/><body>"
                                        "<outline text=\"L\" xmlUrl=\"http://l.example/rss\"/></body></opml>\n";

/* ---- Finding the sources ---- */

TEST_F(ScratchHome, FindsOnlyTheReadersWhoseFilesAreThere)
{
    // A fresh scratch home holds no reader files, so nothing is found.
    EXPECT_EQ(FoundSources(), "");

    const fs::path newsboat = Write(".config/newsboat/urls", "http://a.example/rss\n");
    EXPECT_EQ(FoundSources(), "newsboat=" + newsboat.string());
    // newsboat keeps to its old dot folder while there is one.
    const fs::path dotNewsboat = Write(".newsboat/urls", "http://b.example/rss\n");
    EXPECT_EQ(FoundSources(), "newsboat=" + dotNewsboat.string());

    const fs::path liferea = Write(".config/liferea/feedlist.opml", kSmallOpml);
    const fs::path akregator = Write(".local/share/akregator/data/feeds.opml", kSmallOpml);
    // The sources appear in the lookup's fixed order (newsboat, liferea, akregator), not in the
    // order the files were written.
    EXPECT_EQ(FoundSources(),
              "newsboat=" + dotNewsboat.string() + " liferea=" + liferea.string() + " akregator=" + akregator.string());

    // A folder where the file should be is not a file.
    fs::remove(liferea);
    // Only a regular file counts: Liferea drops out, while the other two stay as they were.
    fs::create_directories(liferea);
    EXPECT_EQ(FoundSources(), "newsboat=" + dotNewsboat.string() + " akregator=" + akregator.string());
}

TEST_F(ScratchHome, FollowsTheXdgFoldersWhenTheyAreAbsolute)
{
    // Both base folders are absolute paths inside the scratch home. Newsboat's urls under the data
    // folder is chosen even though one also exists under HOME's .config.
    const fs::path config = m_home / "elsewhere" / "config";
    const fs::path data = m_home / "elsewhere" / "data";
    const fs::path liferea = Write("elsewhere/config/liferea/feedlist.opml", kSmallOpml);
    const fs::path newsboat = Write("elsewhere/data/newsboat/urls", "http://a.example/rss\n");
    Write(".config/newsboat/urls", "http://b.example/rss\n");
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    EXPECT_EQ(FoundSources(), "newsboat=" + newsboat.string() + " liferea=" + liferea.string());

    // A relative value is not a base folder: the defaults under HOME count.
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    ::setenv("XDG_DATA_HOME", "", 1);
    // Liferea's file lives only under the absolute config folder, so once the defaults apply it is
    // no longer found, and newsboat falls back to HOME's .config.
    EXPECT_EQ(FoundSources(), "newsboat=" + (m_home / ".config/newsboat/urls").string());
}

/* ---- Importing from a source ---- */

TEST_F(ScratchHome, ImportingFromFirefoxTwiceAddsOnlyNewFeedsToOneGroup)
{
    // Each call rewrites the same bookmarks.html, so the second import reads new contents from the
    // same path.
    auto bookmarks = [this](std::string_view links) {
        return Write("bookmarks.html",
                     "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<H1>Bookmarks</H1>\n<DL><p>\n" + std::string(links) +
                         "</DL><p>\n");
    };
    ImportTree tree;
    SubscriptionList* old = tree.Group("Old");
    // A group of that name below the top is not where imports go.
    tree.Group("[ Firefox ]", old);
    // A top-level feed whose address the first file also lists as a plain link.
    tree.Feed("known", "http://known.example/rss");

    const fs::path file = bookmarks("<DT><A HREF=\"http://a.example/\" FEEDURL=\"http://a.example/rss\">A</A>\n"
                                    "<DT><A HREF=\"http://known.example/rss\">K</A>\n");
    // A is taken through its FEEDURL. K's link matches the known feed, so it is counted as already
    // subscribed and not added again.
    ImportReport first = ImportReaderFile(Source("firefox"), file, tree.head);
    ASSERT_EQ(first.status, kNoErr) << first.message;
    EXPECT_EQ(first.result.feedsAdded, 1u);
    EXPECT_EQ(first.plan.alreadySubscribed, 1u);

    bookmarks("<DT><A HREF=\"http://a.example/\" FEEDURL=\"http://a.example/rss\">A</A>\n"
              "<DT><A HREF=\"https://b.example/feed\">B</A>\n");
    // A is now a known feed, so only B is new. groupsAdded is 0 because the top-level "[ Firefox
    // ]" group made by the first import is reused, while the one nested under Old is passed over.
    ImportReport second = ImportReaderFile(Source("firefox"), file, tree.head);
    ASSERT_EQ(second.status, kNoErr) << second.message;
    EXPECT_EQ(second.result.feedsAdded, 1u);
    EXPECT_EQ(second.result.groupsAdded, 0u);
    EXPECT_EQ(PictureOfTree(tree.head),
              "Old{[ Firefox ]{}} known<http://known.example/rss> "
              "[ Firefox ]{A<http://a.example/rss> B<https://b.example/feed>}");
    // The live bookmark's HREF becomes the feed's home page.
    EXPECT_EQ(FindSubscriptionByURL(tree.head, "http://a.example/rss")->homeURL.view(), "http://a.example/");
}

TEST_F(ScratchHome, EachSourceHasItsOwnLooseGroupUnlessTheFileNamesOne)
{
    struct Case {
        const char* key;
        const char* file;
        std::string text;
        const char* tree;
    } const cases[] = {
        {"netnewswire", "nnw.plist",
         "<plist version=\"1.0\"><array><dict>\n<key>home</key>\n<string>http://n.example/</string>\n<key>name</key>\n"
         "<string>N</string>\n<key>rss</key>\n<string>http://n.example/rss</string>\n</dict></array></plist>\n",
         "[ NetNewsWire ]{N<http://n.example/rss>}"},
        {"safari", "Bookmarks.plist",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Children</key><array><dict>"
         "<key>URIDictionary</key><dict><key></key><string>feed://s.example/</string></dict></dict></array>"
         "</dict></plist>",
         "[ Safari ]{s.example<http://s.example/>}"},
        {"newsboat", "urls", "http://b.example/rss ~B\nhttp://c.example/rss tech\n",
         "[ newsboat ]{B<http://b.example/rss>} tech{c.example/rss<http://c.example/rss>}"},
        {"liferea", "feedlist.opml", std::string(kSmallOpml), "[ Liferea ]{L<http://l.example/rss>}"},
        {"liferea", "feedlist.opml", "\xEF\xBB\xBF" + std::string(kSmallOpml), "[ Liferea ]{L<http://l.example/rss>}"},
        {"akregator", "feeds.opml",
         "<?xml version=\"1.0\"?><opml version=\"1.0\"><head><title>Mine</title></head><body>"
         "<outline text=\"K\" xmlUrl=\"http://k.example/rss\"/></body></opml>",
         "Mine{K<http://k.example/rss>}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ImportTree tree;
        // Each case starts from an empty tree, so the picture shows only what that file brought
        // in.
        ImportReport report = ImportReaderFile(Source(c.key), Write(c.file, c.text), tree.head);
        ASSERT_EQ(report.status, kNoErr) << report.message;
        EXPECT_EQ(PictureOfTree(tree.head), c.tree);
    }
}

TEST_F(ScratchHome, ImportFromAnInstalledSourceReadsTheFileFoundForIt)
{
    Write(".config/liferea/feedlist.opml", kSmallOpml);
    std::vector<InstalledReaderSource> installed = FindInstalledReaderSources();
    ASSERT_EQ(installed.size(), 1u);
    ImportTree tree;
    // The import reads the file the lookup found, so the test passes no path of its own.
    ImportReport report = ImportFromSource(installed.front(), tree.head);
    ASSERT_EQ(report.status, kNoErr) << report.message;
    EXPECT_EQ(PictureOfTree(tree.head), "[ Liferea ]{L<http://l.example/rss>}");
}

// The two readers that keep a database are found and read through the same
// table as the file readers.
TEST_F(ScratchHome, DatabaseReadersAreFoundAndImportedLikeTheOthers)
{
    const fs::path quiteRss = m_home / ".local/share/QuiteRss/QuiteRss/feeds.db";
    const fs::path rssGuard = m_home / ".config/RSS Guard 4/database/database.db";
    fs::create_directories(quiteRss.parent_path());
    fs::create_directories(rssGuard.parent_path());
    // In QuiteRss, row 1 has no address and row 2 names it as parent, so the import shows Tech
    // holding Q. RSS Guard's feed has category -1 and lands in the loose "[ RSS Guard ]" group.
    // Both databases are found by their usual paths under the scratch home.
    MakeDatabase(quiteRss, kQuiteRssSchema,
                 "INSERT INTO feeds(id, text, xmlUrl, parentId, rowToParent) VALUES"
                 " (1, 'Tech', '', 0, 0), (2, 'Q', 'http://q.example/rss', 1, 0);");
    MakeDatabase(rssGuard, kRssGuardSchema,
                 "INSERT INTO Accounts(id, type) VALUES (1, 'std-rss');"
                 "INSERT INTO Feeds(id, title, category, source, update_type, account_id, custom_id) VALUES"
                 " (1, 'G', -1, 'http://g.example/rss', 1, 1, '1');");
    EXPECT_EQ(FoundSources(), "quiterss=" + quiteRss.string() + " rssguard=" + rssGuard.string());

    ImportTree tree;
    // Every source found is imported into the same tree, one after another.
    for (const InstalledReaderSource& installed : FindInstalledReaderSources()) {
        ImportReport report = ImportFromSource(installed, tree.head);
        ASSERT_EQ(report.status, kNoErr) << report.message;
    }
    EXPECT_EQ(PictureOfTree(tree.head), "Tech{Q<http://q.example/rss>} [ RSS Guard ]{G<http://g.example/rss>}");
}

/* ---- Bad files ---- */

TEST_F(ScratchHome, ABadFileImportsNothingAndChangesNoFile)
{
    const std::string longAddress = "http://long.example/" + std::string(100 * 1024, 'a') + ".rss";
    struct Case {
        const char* what;
        const char* key;
        std::string text;
    } const cases[] = {
        {"a truncated Firefox export", "firefox",
         "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><H3>A</H3>\n<DL><p>\n"
         "<DT><A HREF=\"http://a.example/rss\">A</A>\n"},
        {"a binary Safari file", "safari", std::string("bplist00\0\0\x01", 11)},
        {"a damaged Liferea list", "liferea", "<?xml version=\"1.0\"?><opml><body><outline xmlUrl=\"http://x/\">"},
        {"an image for newsboat", "newsboat", std::string("\x89PNG\r\n\x1A\n\0\0", 10)},
    };
    // For each bad file: the import fails, the message names the file's path, and no IDs are
    // recorded. The tree keeps only its own feed, and the file's bytes are unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportTree tree;
        tree.Feed("mine", "http://mine.example/rss");
        const fs::path file = Write("bad", c.text);
        ImportReport report = ImportReaderFile(Source(c.key), file, tree.head);
        EXPECT_NE(report.status, kNoErr);
        EXPECT_NE(report.message.find(file.string()), std::string::npos) << report.message;
        EXPECT_TRUE(report.result.addedIDs.empty());
        EXPECT_EQ(PictureOfTree(tree.head), "mine<http://mine.example/rss>");
        EXPECT_EQ(Slurp(file), c.text);
    }

    // An address of 100 KB is refused on its own; the file's other feed comes in.
    ImportTree tree;
    // The address is over 100 KB. That one line is refused and counted in plan.refused, while the
    // import as a whole succeeds and the short feed lands in newsboat's loose group.
    const fs::path urls = Write("urls", longAddress + " ~Long\nhttp://short.example/rss\n");
    ImportReport report = ImportReaderFile(Source("newsboat"), urls, tree.head);
    ASSERT_EQ(report.status, kNoErr) << report.message;
    EXPECT_EQ(report.plan.refused, 1u);
    EXPECT_NE(report.message.find("refused"), std::string::npos) << report.message;
    EXPECT_EQ(PictureOfTree(tree.head), "[ newsboat ]{short.example/rss<http://short.example/rss>}");
}

TEST_F(ScratchHome, AHugeFileIsRefusedBeforeItIsRead)
{
    const fs::path file = m_home / "huge.html";
    // The file is created empty, then resize_file grows it to 100 MB.
    std::ofstream(file).close();
    // 100 MB of nothing: a sparse file costs no disk, and reading it would cost time.
    fs::resize_file(file, 100u * 1024 * 1024);
    ImportTree tree;
    // Three different readers each refuse the same file with kParamErr and a "too large" message,
    // without reading it.
    for (const char* key : {"firefox", "newsboat", "liferea"}) {
        ImportReport report = ImportReaderFile(Source(key), file, tree.head);
        EXPECT_EQ(report.status, kParamErr) << key;
        EXPECT_NE(report.message.find("too large"), std::string::npos) << report.message;
    }
    ImportReport missing = ImportReaderFile(Source("firefox"), m_home / "none.html", tree.head);
    EXPECT_EQ(missing.status, kFileNotFoundErr);
    // None of the four calls added anything, so the tree is still empty.
    EXPECT_EQ(tree.head, nullptr);
}

/* ---- Real peers and shipped lists ---- */

// Runs newsboat on `urls` in the scratch home; its OPML export.
std::string NewsboatExport(const fs::path& home, const fs::path& urls, int& status)
{
    // -u names the urls file and -e exports the subscriptions as OPML. The path is wrapped in
    // single quotes for the command line. The exit status comes back through status.
    return RunNewsboatIn(home, "-u '" + urls.string() + "' -e", status);
}

// Walks siblings and children to any depth and maps each RSS node's address to its name. Folders
// and order are not compared. On a repeated address, map::merge keeps the entry already present.
std::map<std::string, std::string> FeedsByAddress(const SubscriptionList* list)
{
    std::map<std::string, std::string> feeds;
    for (const SubscriptionList* node = list; node; node = node->next) {
        if (node->siteType == kSiteTypeRSS)
            feeds.emplace(node->accessURL.str(), node->name.str());
        feeds.merge(FeedsByAddress(node->child));
    }
    return feeds;
}

TEST_F(ScratchHome, AUrlsFileGivesTheFeedsNewsboatItselfReadsFromIt)
{
    // The test needs newsboat on the PATH; otherwise it fails with that message rather than being
    // skipped.
    ASSERT_EQ(std::system("command -v newsboat >/dev/null"), 0) << "newsboat is not installed";
    const fs::path urls = Write("urls",
                                "# feeds of mine\n"
                                "http://127.0.0.1:9/a.xml news \"two words\" ~Alpha\n"
                                "\"http://127.0.0.1:9/b?x=1&y=2\" !hidden \"~Beta Title\" tech\n"
                                "http://127.0.0.1:9/c.atom   # trailing words\n"
                                "\"query:Unread:unread = \\\"yes\\\"\"\n"
                                "\"exec:~/bin/feed\" news\n"
                                "\"filter:~/bin/filter:http://127.0.0.1:9/d\" news\n"
                                "\n"
                                "   http://127.0.0.1:9/e/#part tag#1 \"~E \\\"quoted\\\"\"\n"
                                "http://127.0.0.1:9/f \"unclosed tag\n");
    int status = 0;
    const std::string exported = NewsboatExport(m_home, urls, status);
    ASSERT_EQ(status, 0);
    ImportTree theirs;
    // newsboat's export is read by the OPML importer, and our import reads the urls file directly.
    // Both trees are then compared by address and name only.
    ImportReport fromExport = ImportOpmlText(exported, theirs.head);
    ASSERT_EQ(fromExport.status, kNoErr) << fromExport.message;
    ImportTree ours;
    ImportReport fromUrls = ImportReaderFile(Source("newsboat"), urls, ours.head);
    ASSERT_EQ(fromUrls.status, kNoErr) << fromUrls.message;

    EXPECT_EQ(FeedsByAddress(ours.head), FeedsByAddress(theirs.head));
    // Five feeds: a, b, c, e and f. The query:, exec: and filter: lines add none.
    EXPECT_EQ(fromUrls.result.feedsAdded, 5u);
}

TEST(LifereaLists, TheShippedListsImportByTheRuleWithTheirNames)
{
    const fs::path folder = "/usr/share/liferea/opml";
    ASSERT_TRUE(fs::is_directory(folder)) << "liferea-data is not installed";
    // Counts the distinct xmlUrl values in the raw text with a regex, independently of the
    // importer. The set folds a repeated address into one.
    const std::regex address("xmlUrl=\"([^\"]+)\"");
    size_t lists = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".opml")
            continue;
        SCOPED_TRACE(entry.path().string());
        ++lists;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        std::set<std::string> addresses;
        for (auto match = std::sregex_iterator(text.begin(), text.end(), address); match != std::sregex_iterator();
             ++match)
            addresses.insert((*match)[1]);

        ImportTree tree;
        ImportReport report = ImportReaderFile(Source("liferea"), entry.path(), tree.head);
        ASSERT_EQ(report.status, kNoErr) << report.message;
        // One shipped list misspells a scheme ("hhttps://"): refused, not imported.
        EXPECT_EQ(report.result.feedsAdded + report.plan.refused, addresses.size());
        EXPECT_LE(report.plan.refused, 1u);
        // Two levels of folders become one: every feed sits in a top-level group.
        for (const SubscriptionList* node = tree.head; node; node = node->next) {
            EXPECT_EQ(node->siteType, kSiteTypeGroup) << node->name.str();
            for (const SubscriptionList* member = node->child; member; member = member->next) {
                EXPECT_EQ(member->siteType, kSiteTypeRSS);
                EXPECT_FALSE(member->name.view().empty());
            }
        }
    }
    // At least two .opml lists must have been checked, so an empty or missing folder cannot pass.
    EXPECT_GT(lists, 1u);

    ImportTree tree;
    // feedlist_en.opml is checked by name: the Ars Technica feed keeps its title and sits in the
    // "Example Feeds" group.
    ASSERT_EQ(ImportReaderFile(Source("liferea"), folder / "feedlist_en.opml", tree.head).status, kNoErr);
    const SubscriptionList* ars = FindSubscriptionByURL(tree.head, "https://feeds.arstechnica.com/arstechnica/index");
    ASSERT_NE(ars, nullptr);
    EXPECT_EQ(ars->name.view(), "Ars Technica");
    ASSERT_NE(ars->parent, nullptr);
    EXPECT_EQ(ars->parent->name.view(), "Example Feeds");
}

} // namespace
