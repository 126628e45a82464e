// A round of the refresh cycle as a user meets it: a start shows what was
// read before at once, online or not; the due feeds fill every free worker
// slot; a document parsed already in this run is not parsed again; a site's
// icon is asked for once however many of its feeds there are.
#include "NetTestSupport.h"
#include "ViewerTestSupport.h"
#include "filters/Filters.h"
#include "refresh/RefreshCycle.h"
#include "refresh/RefreshSchedule.h"
#include "viewer/ViewerIdle.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RefreshRounds : public ViewerCoreTest {
protected:
    void TearDown() override
    {
        SetNewsFilterList(nullptr);
        ViewerCoreTest::TearDown();
    }
};

std::vector<std::string> Names(int count)
{
    std::vector<std::string> names;
    for (int number = 0; number < count; ++number)
        names.push_back("F" + std::to_string(number));
    return names;
}

} // namespace

TEST_F(RefreshRounds, DueFeedsFillEveryFreeSlotInTreeOrderSixAtMost)
{
    std::vector<FeedEntry> feeds;
    for (const std::string& name : Names(8)) {
        fSite.ServeDocument("/" + name, RssDocument(name, {name + " item"}));
        feeds.push_back({name, fSite.URL("/" + name)});
    }
    WriteSubscriptions(feeds);
    Open();
    IdleEventLoop(fViewer);
    EXPECT_EQ(GetRefreshRound().total, 8u);
    EXPECT_EQ(CountRunningRssThreads(), 6u) << "six at most at once";
    // The other two take the slots the first downloads free, without
    // waiting for another tick: the call that starts them is posted as the
    // first ones end.
    WaitForDownloads();
    QCoreApplication::processEvents();
    WaitForDownloads();
    EXPECT_EQ(GetRefreshRound().done, 8u);
    TickAfter(kRefreshStartedTicks);
    EXPECT_EQ(GetRefreshRound().total, 0u) << "nothing due, nothing running: the round is over";
    for (const std::string& name : Names(8)) {
        const std::vector<uint32_t> ticks = fSite.TicksFor("/" + name);
        ASSERT_EQ(ticks.size(), 1u) << name;
        EXPECT_EQ(ticks[0], kTestStartTicks) << name;
        EXPECT_EQ(HeadlinesOf(Find(name)), (std::vector<std::string>{name + " item"}));
    }
}

// Every feed read before is shown from its cache file when the viewer
// opens, before any fetch, and stays due; with the network gone the news
// stay as they were.
TEST_F(RefreshRounds, AStartShowsEveryCachedFeedOnlineOrNot)
{
    struct Case {
        const char* what;
        bool online;
        std::vector<std::string> afterFetch;
    } const cases[] = {
        {"online", true, {"Cached", "Fresh"}},
        {"connections refused", false, {"Cached"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string url = c.online ? fSite.URL("/timed.rss") : "http://127.0.0.1:1/timed.rss";
        fSite.ServeDocument("/timed.rss", RssDocument("Timed", {"Cached", "Fresh"}));
        WriteSubscriptions({{"Timed", url}, {"Uncached", fSite.URL("/none.rss")}});
        WriteCache(url, RssDocument("Timed", {"Cached"}));
        CapturedLog log;
        Open();
        EXPECT_EQ(HeadlinesOf(Find("Timed")), (std::vector<std::string>{"Cached"}));
        EXPECT_EQ(Find("Timed")->prevCheckTime, 0u) << "still due";
        TickAfter(0);
        EXPECT_NE(log.Text().find("All cached feeds are shown: 1 feeds, 1 items, drawn"), std::string::npos)
            << log.Text();
        EXPECT_EQ(HeadlinesOf(Find("Timed")), c.afterFetch);
        EXPECT_EQ(c.online, Find("Timed")->accessErrors == kNoErr);
        Close();
    }
}

TEST_F(RefreshRounds, ADocumentParsedInThisRunIsNotParsedAgain)
{
    std::string document = RssDocument("Steady", {"Calm one", "Storm two"});
    bool notModified = false;
    fSite.Serve("/steady.rss", [&](TestExchange& e) {
        e.SendAndClose(notModified ? "HTTP/1.1 304 Not Modified\r\nConnection: close\r\n\r\n" : OkResponse(document));
    });
    WriteSubscriptions({{"Steady", fSite.URL("/steady.rss"), kCheckManual}});
    Open();
    struct Step {
        const char* what;
        std::function<void()> before;
        bool parsed;
        std::vector<std::string> headlines;
    } const steps[] = {
        {"first fetch", [] {}, true, {"Calm one", "Storm two"}},
        {"the same bytes again", [] {}, false, {"Calm one", "Storm two"}},
        {"a keyword filter added",
         [] { SetNewsFilterList(ReadFilterList("storm\tNone\tBlink\n")); },
         true,
         {"Calm one", "Storm two"}},
        {"filters unchanged", [] {}, false, {"Calm one", "Storm two"}},
        {"a new item",
         [&document] {
             document = RssDocument("Steady", {"Calm one", "Storm two", "Calm three"});
         },
         true,
         {"Calm one", "Storm two", "Calm three"}},
        {"after a restart, the cache read at start",
         [this] { Close(), Open(); },
         false,
         {"Calm one", "Storm two", "Calm three"}},
        {"not modified", [&notModified] { notModified = true; }, false, {"Calm one", "Storm two", "Calm three"}},
        {"not modified, the cache file changed meanwhile",
         [this] {
             WriteCache(fSite.URL("/steady.rss"), RssDocument("Steady", {"Calm one", "Storm four"}));
         },
         true,
         {"Calm one", "Storm two", "Calm three", "Storm four"}},
        {"not modified, the filters changed meanwhile",
         [] { SetNewsFilterList(ReadFilterList("calm\tNone\tBlink\n")); },
         true,
         {"Calm one", "Storm two", "Calm three", "Storm four"}},
        {"not modified again", [] {}, false, {"Calm one", "Storm two", "Calm three", "Storm four"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.before();
        CapturedLog log;
        ASSERT_EQ(Fetch("Steady"), kNoErr);
        EXPECT_EQ(log.Text().find("Unchanged, not parsed again") == std::string::npos, step.parsed) << log.Text();
        EXPECT_EQ(HeadlinesOf(Find("Steady")), step.headlines);
    }
    // An unread hot item is announced at every reading, parsed or not: three
    // fetches after the filter came, the start's reading of the cache and the
    // fetch after it, and the first 304.
    size_t announced = 0;
    for (const std::string& headline : fDrawn.tickerHeadlines)
        announced += headline == "Storm two" ? 1 : 0;
    EXPECT_EQ(announced, 6u);
}

TEST_F(RefreshRounds, ASitesIconIsAskedForOnceForAllItsFeeds)
{
    std::vector<FeedEntry> feeds;
    for (const std::string& name : Names(3)) {
        fSite.ServeDocument("/" + name, RssDocument(name, {name + " item"}, fSite.URL("/")));
        feeds.push_back({name, fSite.URL("/" + name), kCheckManual});
    }
    fSite.ServeDocument("/favicon.ico", "icon", "Content-Type: image/x-icon\r\n");
    WriteSubscriptions(feeds);
    Open();
    for (const std::string& name : Names(3)) {
        ASSERT_EQ(Fetch(name), kNoErr);
        EXPECT_EQ(Find(name)->iconURL.view(), fSite.URL("/favicon.ico")) << name;
    }
    EXPECT_EQ(fSite.CountRequests("/favicon.ico"), 2u) << "looked for, then fetched";
}

// Stop cancels the running fetches and holds every feed still due until its
// interval; every feed keeps the news and state it had.
TEST_F(RefreshRounds, StopEndsTheRoundAndLeavesTheNewsAsTheyWere)
{
    std::vector<FeedEntry> feeds;
    for (const std::string& name : Names(8)) {
        // The server takes the request and answers a byte a second, forever.
        fSite.Serve("/" + name, [](TestExchange& e) { e.Trickle("HTTP/1.0 200 OK\r\n", 1000, 0, true); });
        feeds.push_back({name, fSite.URL("/" + name)});
    }
    WriteSubscriptions(feeds);
    for (const FeedEntry& feed : feeds)
        WriteCache(feed.url, RssDocument(feed.name, {feed.name + " cached"}));
    Open();
    IdleEventLoop(fViewer);
    ASSERT_TRUE(SpinUntil(
        [this] {
            size_t asked = 0;
            for (const std::string& name : Names(8))
                asked += fSite.CountRequests("/" + name);
            return asked == 6;
        },
        5000));
    EXPECT_EQ(CountRunningRssThreads(), 6u);
    EXPECT_EQ(GetRefreshRound().total, 8u);
    EXPECT_EQ(GetRefreshRound().done, 0u);
    EXPECT_EQ(RefreshRoundStatus(), "Checking 6 of 8 feeds");

    CapturedLog log;
    StopRefreshRound(nullptr);
    WaitForDownloads();
    EXPECT_NE(log.Text().find("Refresh stopped: 6 feeds running, 2 not started"), std::string::npos) << log.Text();
    EXPECT_EQ(GetRefreshRound().total, 0u);
    EXPECT_EQ(RefreshRoundStatus(), "");
    for (const std::string& name : Names(8)) {
        EXPECT_EQ(HeadlinesOf(Find(name)), (std::vector<std::string>{name + " cached"})) << name;
        EXPECT_EQ(Find(name)->accessErrors, kNoErr) << name;
        EXPECT_EQ(Find(name)->accessState, kAccessStateNever) << name;
        EXPECT_NE(Find(name)->prevCheckTime, 0u) << name << " is held until its interval";
    }
    TickAfter(kRefreshStartedTicks);
    for (const std::string& name : Names(8))
        EXPECT_EQ(fSite.CountRequests("/" + name), name < "F6" ? 1u : 0u) << name;
}
