// The viewer's operations on its model: subscribing by address, removing a
// subscription with its items, hot news announced and listed, and the
// coalesced auto-save, the direct save, the hide and the refresh's drawing
// deferred to the idle tick, the tick's report of a stalled loop, and
// Refresh All.
#include "ViewerTestSupport.h"

#include "filters/Filters.h"
#include "model/SubscriptionsFile.h"
#include "platform/Files.h"
#include "refresh/RefreshCycle.h"
#include "refresh/RefreshSchedule.h"
#include "viewer/ViewerIdle.h"
#include "viewer/ViewerOperations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using ViewerOperations = ViewerCoreTest;

TEST_F(ViewerOperations, SubscribingByAddressAddsAnHourlyFeedNamedByItsChannel)
{
    fSite.ServeDocument("/x.rss", RssDocument("Channel X", {"First"}));
    WriteSubscriptions({{"Existing", fSite.URL("/old.rss"), kCheckManual}});
    Open();
    fViewer->interval = kRefreshIdleTicks;

    std::string address = fSite.URL("/x.rss");
    std::string feedForm = "feed:" + address.substr(address.find("//"));
    uint32_t sid = SubscribeURLInViewer(nullptr, feedForm);
    ASSERT_NE(sid, 0u);
    SubscriptionList* feed = FindSubscriptionByID(fViewer->subscriptions, sid);
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->accessURL.view(), address);
    EXPECT_EQ(feed->name.view(), address);
    EXPECT_EQ(feed->checkType, kCheckEveryHour);
    EXPECT_EQ(feed->parent, nullptr);
    EXPECT_EQ(feed->orderID, 2u);
    EXPECT_EQ(fViewer->subscriptionID, sid);
    EXPECT_EQ(fViewer->interval, 0u);

    // The same address in another form selects it; other schemes are refused.
    EXPECT_EQ(SubscribeURLInViewer(nullptr, address), sid);
    EXPECT_EQ(SubscribeURLInViewer(nullptr, "feed:" + address), sid);
    EXPECT_EQ(SubscribeURLInViewer(nullptr, "ftp://127.0.0.1/x.rss"), 0u);
    EXPECT_EQ(SubscribeURLInViewer(nullptr, "feed:file:///etc/passwd"), 0u);
    uint32_t secure = SubscribeURLInViewer(nullptr, "feed:https://127.0.0.1:1/y.rss");
    ASSERT_NE(secure, 0u);
    EXPECT_EQ(FindSubscriptionByID(fViewer->subscriptions, secure)->accessURL.view(), "https://127.0.0.1:1/y.rss");
    RemoveSubscriptionFromViewer(nullptr, secure);

    // It is fetched at the next tick and takes its channel's name, saved at once.
    TickAfter(0);
    EXPECT_EQ(fSite.CountRequests("/x.rss"), 1u);
    EXPECT_EQ(feed->name.view(), "Channel X");
    EXPECT_EQ(HeadlinesOf(feed), (std::vector<std::string>{"First"}));
    SubscriptionList* saved = LoadSubscriptionsFromFile(GetSubscriptionsFile(), {});
    EXPECT_NE(FindSubscriptionByName(saved, "Channel X"), nullptr);
    DisposeSubscriptionList(saved);
}

// Quick subscribing: the page's first feed no subscription reads is offered
// and added, checked at each start; a page whose feeds are all read offers
// none, and a feed subscribed meanwhile is not added twice.
TEST_F(ViewerOperations, APagesFeedIsSubscribedOnceFromThePageShown)
{
    WriteSubscriptions({{"Existing", "http://harbour.example/old.rss", kCheckManual}});
    Open();
    const std::string page = "http://harbour.example/news/index.html";
    const std::string html = "<head><link rel=alternate type=application/rss+xml href=../old.rss>"
                             "<link rel='alternate feed' type='application/atom+xml' href='today.atom'></head>";
    EXPECT_EQ(GetCurrentFeed(nullptr, html, page), "http://harbour.example/news/today.atom");
    fViewer->interval = kRefreshIdleTicks;
    uint32_t sid = QuickSubscribeInViewer(nullptr);
    ASSERT_NE(sid, 0u);
    const SubscriptionList* feed = FindSubscriptionByID(fViewer->subscriptions, sid);
    EXPECT_EQ(feed->accessURL.view(), "http://harbour.example/news/today.atom");
    EXPECT_EQ(feed->checkType, kCheckAtLaunch);
    EXPECT_EQ(feed->parent, nullptr);
    EXPECT_EQ(fViewer->subscriptionID, sid);
    EXPECT_EQ(fViewer->interval, 0u);

    EXPECT_EQ(QuickSubscribeInViewer(nullptr), 0u) << "offered once";
    EXPECT_EQ(GetCurrentFeed(nullptr, html, page), "") << "every feed of the page is read";
    EXPECT_EQ(GetCurrentFeed(nullptr, "<p>no feed here</p>", page), "");
    const std::string other = "<link rel=alternate type=application/rss+xml href=/sport.rss>";
    EXPECT_EQ(GetCurrentFeed(nullptr, other, page), "http://harbour.example/sport.rss");
    SubscribeURLInViewer(nullptr, "http://harbour.example/sport.rss");
    const uint32_t count = CountSubscriptions(fViewer->subscriptions);
    EXPECT_EQ(QuickSubscribeInViewer(nullptr), 0u) << "subscribed meanwhile";
    EXPECT_EQ(CountSubscriptions(fViewer->subscriptions), count);
}

int gRefreshAllDutyRuns = 0;

// Refresh All makes every feed due, the check come at the next tick, and
// runs the duties installed for it (the accounts' synchronisation).
TEST_F(ViewerOperations, RefreshAllMakesEveryFeedDueAndRunsItsDuties)
{
    WriteSubscriptions(
        {{"Manual", fSite.URL("/manual.rss"), kCheckManual}, {"Hourly", fSite.URL("/hourly.rss"), kCheckEveryHour}});
    fSite.ServeDocument("/manual.rss", RssDocument("Manual", {"By hand"}));
    fSite.ServeDocument("/hourly.rss", RssDocument("Hourly", {"On time"}));
    Open();
    InstallRefreshAllDuty([](ViewerState*) { ++gRefreshAllDutyRuns; });
    TickAfter(0);
    TickAfter(kTicksPerSecond); // what was due at the start is fetched by now
    const size_t manualBefore = fSite.CountRequests("/manual.rss");
    const size_t hourlyBefore = fSite.CountRequests("/hourly.rss");
    fViewer->interval = kRefreshIdleTicks;
    const int runs = gRefreshAllDutyRuns;

    RefreshAllInViewer(nullptr);
    EXPECT_EQ(fViewer->interval, 0u);
    EXPECT_EQ(gRefreshAllDutyRuns, runs + 1);
    TickAfter(0);
    EXPECT_EQ(fSite.CountRequests("/manual.rss"), manualBefore + 1);
    EXPECT_EQ(fSite.CountRequests("/hourly.rss"), hourlyBefore + 1);

    // With no viewer open there is nothing to refresh.
    Close();
    RefreshAllInViewer(nullptr);
    EXPECT_EQ(gRefreshAllDutyRuns, runs + 1);
}

TEST_F(ViewerOperations, RemovingASubscriptionTakesItsItemsAndCacheWithIt)
{
    fSite.ServeDocument("/a.rss", RssDocument("A", {"A item"}));
    fSite.ServeDocument("/b.rss", RssDocument("B", {"B item"}));
    WriteSubscriptions({{"A", fSite.URL("/a.rss"), kCheckManual}, {"B", fSite.URL("/b.rss"), kCheckManual}});
    Open();
    ASSERT_EQ(Fetch("A"), kNoErr);
    ASSERT_EQ(Fetch("B"), kNoErr);
    uint32_t sid = Find("A")->sid;
    std::filesystem::path cache;
    ASSERT_EQ(GetRdfCacheFile(fSite.URL("/a.rss"), cache), kNoErr);
    ASSERT_TRUE(IsExistFile(cache));

    EXPECT_EQ(RemoveSubscriptionFromViewer(nullptr, sid), kNoErr);
    EXPECT_EQ(Find("A"), nullptr);
    EXPECT_FALSE(IsExistFile(cache));
    EXPECT_EQ(CountNews(fViewer->news), 1u);
    EXPECT_EQ(RemoveSubscriptionFromViewer(nullptr, sid), kFileNotFoundErr);
    // The merge's index followed the removal: B's item is still found, not added twice.
    ASSERT_EQ(Fetch("B"), kNoErr);
    EXPECT_EQ(HeadlinesOf(Find("B")), (std::vector<std::string>{"B item"}));
}

TEST_F(ViewerOperations, HotNewsGoesToTheTickerAndMakesTheHotList)
{
    SetNewsFilterList(ReadFilterList("Breaking\tNone\tFlash\nQuiet\tPing\tNone\n"));
    fSite.ServeDocument("/feed.rss", RssDocument("Hot", {"Breaking news", "Quiet news", "Plain news"}));
    WriteSubscriptions({{"Hot", fSite.URL("/feed.rss"), kCheckManual}});
    Open();
    ASSERT_EQ(Fetch("Hot"), kNoErr);
    EXPECT_EQ(fDrawn.tickerHeadlines, (std::vector<std::string>{"Breaking news"}));
    int hotLists = 0;
    for (const SubscriptionList* node = fViewer->subscriptions; node; node = node->next)
        hotLists += node->siteType == kSiteTypeHotList && node->name == kHotNewsListName;
    EXPECT_EQ(hotLists, 1);
    EXPECT_EQ(CountHotNews(fViewer->news), 2u);

    // Unread hot items are announced again at every parse; the list stays one.
    ASSERT_EQ(Fetch("Hot"), kNoErr);
    EXPECT_EQ(fDrawn.tickerHeadlines.size(), 2u);
    hotLists = 0;
    for (const SubscriptionList* node = fViewer->subscriptions; node; node = node->next)
        hotLists += node->siteType == kSiteTypeHotList;
    EXPECT_EQ(hotLists, 1);
}

TEST_F(ViewerOperations, AutoSaveCoalescesChanges)
{
    WriteSubscriptions({{"Feed", "http://127.0.0.1:1/feed.rss", kCheckManual}});
    Open();
    struct Case {
        uint32_t changes;
        uint32_t quietSeconds;
        bool saves;
    } const cases[] = {
        {19, 10, false}, {20, 2, false}, {20, 3, true},   {4, 299, false},
        {5, 14, false},  {5, 15, true},  {1, 299, false}, {1, 300, true},
    };
    for (const Case& c : cases) {
        fViewer->markCount = c.changes;
        fViewer->markTime = GetDateTime();
        AdvanceTestClock(c.quietSeconds * kTicksPerSecond);
        EXPECT_EQ(ExecAutoSave(fViewer), c.saves) << c.changes << " changes, " << c.quietSeconds << " s";
        EXPECT_EQ(fViewer->markCount, c.saves ? 0u : c.changes);
    }
    fViewer->markCount = 0;
    EXPECT_FALSE(ExecAutoSave(fViewer));

    // A check that finds nothing due runs it: a change made 300 s ago is saved.
    std::filesystem::remove(GetSubscriptionsFile());
    MarkAutoSave(fViewer);
    TickAfter(300 * kTicksPerSecond);
    EXPECT_EQ(fViewer->markCount, 0u);
    EXPECT_TRUE(IsExistFile(GetSubscriptionsFile()));
}

// After an automatic distribution or download the files are saved at
// once, unless a fetch runs; a window hide asked for by a task waits for the
// next idle tick and happens once.
TEST_F(ViewerOperations, DirectSaveWaitsForNoTaskAndHidesWaitForTheTick)
{
    WriteSubscriptions({{"Feed", "http://127.0.0.1:1/feed.rss", kCheckManual}});
    fSite.Serve("/stall.rss", [](TestExchange&) {});
    Open();
    std::filesystem::remove(GetSubscriptionsFile());
    fViewer->markCount = 3;
    SubscriptionList* feed = Find("Feed");
    feed->accessURL = fSite.URL("/stall.rss");
    ASSERT_EQ(GetNewsFromRssSite(*feed), kNoErr);
    EXPECT_FALSE(ForceDirectSave(fViewer)) << "a fetch runs";
    EXPECT_FALSE(IsExistFile(GetSubscriptionsFile()));
    WaitForDownloads(21 * kTicksPerSecond);
    EXPECT_TRUE(ForceDirectSave(fViewer));
    EXPECT_EQ(fViewer->markCount, 0u);
    EXPECT_TRUE(IsExistFile(GetSubscriptionsFile()));

    int hidden = 0;
    RegisterDeferredHideWindow([&hidden] { ++hidden; });
    EXPECT_EQ(hidden, 0);
    IdleEventLoop(fViewer);
    IdleEventLoop(fViewer);
    EXPECT_EQ(hidden, 1);
}

// The feeds a round finishes between two ticks are drawn at the tick, each
// once with its items summed; one removed meanwhile is not drawn at all.
TEST_F(ViewerOperations, RefreshedFeedsAreDrawnTogetherAtTheNextTick)
{
    fSite.ServeDocument("/a.rss", RssDocument("A", {"A one", "A two", "A three"}));
    fSite.ServeDocument("/b.rss", RssDocument("B", {"B one", "B two"}));
    fSite.ServeDocument("/c.rss", RssDocument("C", {"C one"}));
    WriteSubscriptions({{"A", fSite.URL("/a.rss"), kCheckManual},
                        {"B", fSite.URL("/b.rss"), kCheckManual},
                        {"C", fSite.URL("/c.rss"), kCheckManual}});
    Open();
    StopViewerIdleTick();
    for (const char* name : {"A", "B", "C"})
        ASSERT_EQ(GetNewsFromRssSite(*Find(name)), kNoErr);
    WaitForDownloads();
    fSite.ServeDocument("/a.rss", RssDocument("A", {"A one", "A two", "A three", "A four"}));
    ASSERT_EQ(Fetch("A"), kNoErr);
    const uint32_t a = Find("A")->sid;
    const uint32_t b = Find("B")->sid;
    ASSERT_EQ(RemoveSubscriptionFromViewer(nullptr, Find("C")->sid), kNoErr);
    EXPECT_TRUE(fDrawn.newHeadlines.empty()) << "nothing is drawn before the tick";

    IdleEventLoop(fViewer);
    EXPECT_EQ(fDrawn.newHeadlines, (std::map<uint32_t, uint32_t>{{a, 4}, {b, 2}}));
    EXPECT_FALSE(FlushViewerDrawing()) << "the tick took everything";
}

// A tick that comes late, because the event loop was held, says for how long.
TEST_F(ViewerOperations, ATimerTickThatComesLateReportsThePause)
{
    WriteSubscriptions({{"Feed", "http://127.0.0.1:1/feed.rss", kCheckManual}});
    Open();
    testing::internal::CaptureStdout();
    SpinFor(120);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    SpinFor(120);
    const std::string output = testing::internal::GetCapturedStdout();
    std::smatch match;
    ASSERT_TRUE(std::regex_search(output, match, std::regex("The window paused for ([0-9]+) ms"))) << output;
    EXPECT_GE(std::stoul(match[1].str()), 250u);
    EXPECT_LT(std::stoul(match[1].str()), 10'000u);
}

} // namespace
