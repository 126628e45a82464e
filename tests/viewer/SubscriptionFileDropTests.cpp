// A subscription dragged out of the pane becomes a podcast file when its
// items carry enclosures, else a web location file; such files dropped on
// the pane subscribe to the same feed with the same settings, and files of
// other programs' kinds are read or refused as they should be.
#include "ViewerTestSupport.h"

#include "feeds/SubscriptionFiles.h"
#include "model/NewsList.h"
#include "viewer/SubscriptionPaneRules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Feeds are built and written out from m_source and dropped into m_target. Because the two states
// are separate, the dropped feed is not already in the target, and so it is added rather than
// matched to an existing subscription.
class SubscriptionFileDrop : public testing::Test {
protected:
    // Each test leaves both states with trees and news lists, so both are freed here.
    ~SubscriptionFileDrop() override
    {
        for (ViewerState* viewer : {&m_source, &m_target}) {
            DisposeSubscriptionList(viewer->subscriptions);
            DisposeNewsList(viewer->news);
        }
    }

    // Adds a top-level RSS feed to m_source under the given name and URL. The order is one past
    // the largest in use, so each new feed sorts last. The tree's node is found again by node.sid,
    // and that node, not the local one, is returned.
    SubscriptionList* AddFeed(std::string_view name, std::string_view url)
    {
        SubscriptionList node;
        node.siteType = kSiteTypeRSS;
        node.name = name;
        node.accessURL = url;
        node.orderID = MaximumSubscriptionsOrder(m_source.subscriptions) + 1;
        m_source.subscriptions = AddSubscriptionList(m_source.subscriptions, node);
        return FindSubscriptionByID(m_source.subscriptions, node.sid);
    }

    // Adds one feed item under feed. An empty enclosure gives an item without an objectURL, which
    // HasEnclosureNews does not count.
    void AddItem(SubscriptionList* feed, std::string_view enclosure)
    {
        NewsList item;
        item.type = kNewsTypeFeed;
        item.parent = feed;
        item.headline = "Episode";
        item.objectURL = enclosure;
        m_source.news = AddNewsList(m_source.news, item);
    }

    // The ofstream is a temporary, so it is destroyed and the file closed at the end of the
    // statement. The text is therefore on disk before the path is returned and read.
    fs::path Write(const std::string& name, const std::string& text)
    {
        std::ofstream(m_home / name) << text;
        return m_home / name;
    }

    // The file dropped on the other viewer; the feed it added, or null.
    const SubscriptionList* Drop(const fs::path& file)
    {
        // An empty result means the file was unreadable or its kind was refused; the caller sees
        // null for that.
        std::optional<FeedCandidate> candidate = ReadFeedCandidateFromFile(file);
        if (!candidate)
            return nullptr;
        // Passing 0 names no row to drop after; in the pane tests such a feed lands last.
        DropResult result = AddDroppedFeed(m_target, *candidate, 0);
        // Any outcome other than kAdded, such as kAlreadySubscribed, counts as no feed added.
        return result.outcome == DropOutcome::kAdded ? FindSubscriptionByID(m_target.subscriptions, result.sid)
                                                     : nullptr;
    }

    // Declared before the variables below, which read its path when they are built.
    ScratchFolder m_home;
    // Points XDG_CACHE_HOME and XDG_DATA_HOME into the scratch folder for the fixture's lifetime,
    // so files the code writes there land in scratch space.
    ScopedVariable m_cache{"XDG_CACHE_HOME", (m_home / "cache").string()};
    ScopedVariable m_data{"XDG_DATA_HOME", (m_home / "data").string()};
    ViewerState m_source;
    ViewerState m_target;
};

TEST_F(SubscriptionFileDrop, DraggedOutFeedDropsBackWithItsSettings)
{
    SubscriptionList* feed = AddFeed("News: Daily", "https://127.0.0.1:1/news.rss");
    feed->homeURL = "https://127.0.0.1:1/";
    // A check interval and two options that must survive the trip through the file.
    feed->checkType = kCheckEveryHour;
    feed->options = kOptionRetainRead | kOptionShowCategory;
    // An item with no enclosure, so the feed is written as a web location file.
    AddItem(feed, "");
    EXPECT_FALSE(HasEnclosureNews(m_source, *feed));

    std::optional<fs::path> file = WriteSubscriptionFile(m_source, *feed, m_home.Path());
    ASSERT_TRUE(file);
    // The colon in "News: Daily" becomes a hyphen in the file name only; the name read back from
    // the file keeps the colon.
    EXPECT_EQ(file->filename(), "News- Daily.webloc");
    const SubscriptionList* dropped = Drop(*file);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->name.view(), "News: Daily");
    EXPECT_EQ(dropped->accessURL.view(), "https://127.0.0.1:1/news.rss");
    EXPECT_EQ(dropped->homeURL.view(), "https://127.0.0.1:1/");
    EXPECT_EQ(dropped->checkType, kCheckEveryHour);
    EXPECT_EQ(dropped->options, kOptionRetainRead | kOptionShowCategory);

    // A second drag out of the same feed leaves the first file alone.
    std::optional<fs::path> again = WriteSubscriptionFile(m_source, *feed, m_home.Path());
    ASSERT_TRUE(again);
    // The name is taken, so a " 2" suffix is added and the earlier file is left as it was.
    EXPECT_EQ(again->filename(), "News- Daily 2.webloc");
    EXPECT_TRUE(fs::exists(*file));
}

TEST_F(SubscriptionFileDrop, FeedWithEnclosuresBecomesAPodcastFile)
{
    SubscriptionList* feed = AddFeed("Talk", "http://127.0.0.1:1/talk.rss");
    // The ampersand and angle brackets must be escaped when written and restored when read.
    feed->description = "Weekly & <loud>";
    AddItem(feed, "");
    AddItem(feed, "http://127.0.0.1:1/episode.mp3");
    // Another feed's enclosure does not count.
    SubscriptionList* other = AddFeed("Quiet", "http://127.0.0.1:1/quiet.rss");
    AddItem(feed, "");
    // One enclosure among the feed's three items is enough to make a podcast file.
    EXPECT_TRUE(HasEnclosureNews(m_source, *feed));
    EXPECT_FALSE(HasEnclosureNews(m_source, *other));

    std::optional<fs::path> file = WriteSubscriptionFile(m_source, *feed, m_home.Path());
    ASSERT_TRUE(file);
    // The enclosure switches the kind to .pcast, as against .webloc for a feed without one.
    EXPECT_EQ(file->filename(), "Talk.pcast");
    const SubscriptionList* dropped = Drop(*file);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->name.view(), "Talk");
    EXPECT_EQ(dropped->accessURL.view(), "http://127.0.0.1:1/talk.rss");
    EXPECT_EQ(dropped->description.view(), "Weekly & <loud>");
}

TEST_F(SubscriptionFileDrop, OtherProgramsFilesAreReadOrRefused)
{
    struct DropCase {
        const char* file;
        std::string text;
        const char* feedURL; // null: refused
        const char* name;
    };
    // The common head of a property list file whose URL key holds the address; each case adds its
    // own URL and closing tags.
    const std::string plist = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>URL</key><string>";
    const DropCase cases[] = {
        {"Secure.webloc", plist + "https://127.0.0.1:1/s.rss</string></dict></plist>", "https://127.0.0.1:1/s.rss",
         "Secure"},
        {"Scheme.inetloc", plist + "feeds://127.0.0.1:1/i.rss</string></dict></plist>", "https://127.0.0.1:1/i.rss",
         "Scheme"},
        {"Page.webloc", plist + "file:///etc/passwd</string></dict></plist>", nullptr, nullptr},
        {"Broken.webloc", "URL=http://127.0.0.1:1/b.rss", nullptr, nullptr},
        {"Show.pcast",
         "<pcast version=\"1.0\"><channel><link href=\"feed://127.0.0.1:1/p.rss\"/><title>The Show</title>"
         "</channel></pcast>",
         "http://127.0.0.1:1/p.rss", "The Show"},
        {"Untitled.pcast", "<pcast version=\"1.0\"><link href=\"http://127.0.0.1:1/u.rss\"/></pcast>",
         "http://127.0.0.1:1/u.rss", "Untitled"},
        {"NoMarker.pcast", "<rss><link href=\"http://127.0.0.1:1/n.rss\"/></rss>", nullptr, nullptr},
        {"NoLink.pcast", "<pcast version=\"1.0\"><title>Nothing</title></pcast>", nullptr, nullptr},
    };
    for (const DropCase& c : cases) {
        const SubscriptionList* dropped = Drop(Write(c.file, c.text));
        // A case that should be refused but adds a feed, or the reverse, stops the test here,
        // before the fields are compared.
        ASSERT_EQ(dropped != nullptr, c.feedURL != nullptr) << c.file;
        if (!dropped)
            continue;
        EXPECT_EQ(dropped->accessURL.view(), c.feedURL) << c.file;
        EXPECT_EQ(dropped->name.view(), c.name) << c.file;
    }
}

} // namespace
