// The refresh cycle end to end without a window: the viewer core opened on a
// subscriptions file of feeds served by a local site, driven by the test
// clock through its idle tick, with the stories a user would notice: when
// feeds are fetched, how failures end, what becomes of lists and bad
// documents, and what survives a restart.
#include "ViewerTestSupport.h"

#include "feeds/FeedKind.h"
#include "model/HistoryFiles.h"
#include "net/HttpResponse.h"
#include "net/HttpURL.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/SecretStore.h"
#include "platform/Tasks.h"
#include "refresh/RefreshCycle.h"
#include "refresh/RefreshSchedule.h"
#include "refresh/RefreshURLService.h"
#include "viewer/ViewerIdle.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// One idle check period in ticks. Ten of them add up to the 600 s that the scheduling tests count
// off.
constexpr uint32_t kOneMinuteTicks = 60 * kTicksPerSecond;
constexpr uint32_t kPastTimeoutTicks = 21 * kTicksPerSecond; // one step past the client's 20 s limits

// Numbered headlines. For example, Items("/a.rss", 2) gives {"/a.rss 1", "/a.rss 2"}, the same
// form the site serves and the tests compare against.
std::vector<std::string> Items(std::string_view prefix, int count)
{
    std::vector<std::string> headlines;
    for (int number = 1; number <= count; ++number)
        headlines.push_back(std::string(prefix) + " " + std::to_string(number));
    return headlines;
}

using RefreshCycle = ViewerCoreTest;

/* ---- Scheduling ---- */

TEST_F(RefreshCycle, ManualFeedFromCacheTimedFeedsTogetherInFreeSlotsAndAgainAfterTenMinutes)
{
    // Each timed feed's document links to the site's root; the manual feed has no document on the
    // site at all.
    for (const char* path : {"/a.rss", "/b.rss", "/c.rss"})
        fSite.ServeDocument(path, RssDocument(path, Items(path, 2), fSite.URL("/")));
    WriteSubscriptions({{"A", fSite.URL("/a.rss")},
                        {"B", fSite.URL("/b.rss")},
                        {"Manual", fSite.URL("/manual.rss"), kCheckManual},
                        {"C", fSite.URL("/c.rss")}});
    // The manual feed's only source is this cache file, so its headlines after Open prove that it
    // was read from disk.
    WriteCache(fSite.URL("/manual.rss"), RssDocument("Manual", {"Cached one", "Cached two"}));

    // Opening reads the caches but must not fetch, as the request count of zero just below
    // confirms.
    Open();
    EXPECT_EQ(HeadlinesOf(Find("Manual")), (std::vector<std::string>{"Cached one", "Cached two"}));
    EXPECT_EQ(fSite.CountRequests("/manual.rss"), 0u);

    // The first idle tick starts every due feed at once: there are free
    // slots for all three.
    for (int step = 0; step < 4; ++step)
        TickAfter(step == 0 ? 0 : kRefreshStartedTicks);
    // Each timed feed must have been asked exactly once, and at kTestStartTicks, the tick of the
    // first check. The later ticks of kRefreshStartedTicks only let those downloads finish.
    std::vector<uint32_t> firstTicks;
    for (const char* path : {"/a.rss", "/b.rss", "/c.rss"}) {
        ASSERT_EQ(fSite.TicksFor(path).size(), 1u) << path;
        firstTicks.push_back(fSite.TicksFor(path)[0]);
    }
    EXPECT_EQ(firstTicks, (std::vector<uint32_t>{kTestStartTicks, kTestStartTicks, kTestStartTicks}));
    EXPECT_EQ(HeadlinesOf(Find("B")), Items("/b.rss", 2));
    EXPECT_EQ(fViewer->interval, kRefreshIdleTicks); // nothing due: checks every 60 s

    // Ten checks, 60 s apart: 600 s have passed, but not more.
    for (int minute = 0; minute < 10; ++minute)
        TickAfter(kOneMinuteTicks);
    // The tenth one-minute check still falls inside the ten-minute period, so no second request
    // has been made yet.
    EXPECT_EQ(fSite.CountRequests("/a.rss"), 1u);
    TickAfter(kOneMinuteTicks);
    // The eleventh check passes the period, and all three timed feeds are fetched again together.
    EXPECT_EQ(fSite.CountRequests("/a.rss"), 2u);
    EXPECT_EQ(fSite.CountRequests("/b.rss"), 2u);
    EXPECT_EQ(fSite.CountRequests("/c.rss"), 2u);
    // A manual feed is never fetched by the schedule, however much time passes.
    EXPECT_EQ(fSite.CountRequests("/manual.rss"), 0u);
    // The second fetch asks with the cache file's date and finds nothing new.
    EXPECT_NE(fSite.RequestsFor("/c.rss")[1].find("If-Modified-Since: "), std::string::npos);
    // A conditional request that finds nothing new leaves the headlines shown from the first
    // fetch.
    EXPECT_EQ(HeadlinesOf(Find("C")), Items("/c.rss", 2));
}

// With Shift held at open, due feeds show their caches; the timed one is fetched only after its
// full period, and the at-launch one only on command.
TEST_F(RefreshCycle, ShiftHeldShowsDueFeedsFromTheirCachesWithoutFetching)
{
    WriteSubscriptions({{"Timed", fSite.URL("/timed.rss")}, {"Launch", fSite.URL("/launch.rss"), kCheckAtLaunch}});
    WriteCache(fSite.URL("/timed.rss"), RssDocument("Timed", {"Timed cached"}));
    WriteCache(fSite.URL("/launch.rss"), RssDocument("Launch", {"Launch cached"}));
    fSite.ServeDocument("/timed.rss", RssDocument("Timed", {"Timed fresh"}));
    // The reader is called instead of the real keyboard, so the shift state is fixed for the whole
    // test.
    SetShiftKeyReader([] { return true; });

    Open();
    EXPECT_EQ(HeadlinesOf(Find("Timed")), (std::vector<std::string>{"Timed cached"}));
    EXPECT_EQ(HeadlinesOf(Find("Launch")), (std::vector<std::string>{"Launch cached"}));
    TickAfter(0);
    for (int minute = 0; minute < 10; ++minute)
        TickAfter(kOneMinuteTicks);
    EXPECT_EQ(fSite.CountRequests("/timed.rss"), 0u);
    TickAfter(kOneMinuteTicks);
    // The timed feed keeps its ten-minute schedule even though its first fetch was skipped.
    EXPECT_EQ(fSite.CountRequests("/timed.rss"), 1u);
    EXPECT_EQ(fSite.CountRequests("/launch.rss"), 0u); // at-launch feeds wait for a refresh command

    // RefreshSubscription acts on the selected subscription, so it must be chosen first.
    fViewer->subscriptionID = Find("Launch")->sid;
    RefreshSubscription(nullptr);
    // An interval of 0 makes the next idle tick come at once, so TickAfter(0) is enough to start
    // the fetch.
    EXPECT_EQ(fViewer->interval, 0u);
    TickAfter(0);
    EXPECT_EQ(fSite.CountRequests("/launch.rss"), 1u);
}

/* ---- How fetches end ---- */

TEST_F(RefreshCycle, FailuresEndInAccessErrorsAfterTheirAttempts)
{
    // Every request gets 503. The count of 15 below shows that the attempts are repeated before
    // the fetch ends in kHttpUnavailableErr.
    fSite.Serve("/busy.rss", [](TestExchange& e) {
        e.SendAndClose("HTTP/1.0 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n");
    });
    // The handler never answers, so each attempt can end only by the client's time limit. That is
    // why this fetch is given kPastTimeoutTicks, and why three requests are counted.
    fSite.Serve("/stall.rss", [](TestExchange&) {});
    // Builds /loop1 to /loop3, each moving to the next. Trace: loop1 to loop2, loop2 to loop3, and
    // loop3's move to loop4 is refused, so loop4 is never asked.
    for (int hop = 1; hop <= 3; ++hop) {
        std::string target = "/loop" + std::to_string(hop + 1) + ".rss";
        fSite.Serve("/loop" + std::to_string(hop) + ".rss", [target](TestExchange& e) {
            e.SendAndClose("HTTP/1.0 301 Moved\r\nLocation: " + target + "\r\nContent-Length: 0\r\n\r\n");
        });
    }
    // hop1 moves by an absolute path and hop2 by a relative one. "hop3.rss" read against /hop2.rss
    // gives /hop3.rss, so both forms must resolve.
    fSite.Serve("/hop1.rss", [](TestExchange& e) {
        e.SendAndClose("HTTP/1.0 302 Found\r\nLocation: /hop2.rss\r\nContent-Length: 0\r\n\r\n");
    });
    fSite.Serve("/hop2.rss", [](TestExchange& e) {
        e.SendAndClose("HTTP/1.0 302 Found\r\nLocation: hop3.rss\r\nContent-Length: 0\r\n\r\n");
    });
    fSite.ServeDocument("/hop3.rss", RssDocument("Hops", {"Arrived"}));
    // A move to another host ends the fetch with kRefreshRestrictedErr instead of following it.
    fSite.Serve("/closed.rss", [](TestExchange& e) {
        e.SendAndClose(
            "HTTP/1.0 302 Found\r\nLocation: http://elsewhere.example/status02.html\r\nContent-Length: 0\r\n\r\n");
    });
    // A move to a file: address is refused as a bad move after one request; it is never read as a
    // local file.
    fSite.Serve("/local.rss", [](TestExchange& e) {
        e.SendAndClose("HTTP/1.0 301 Moved\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n");
    });
    WriteSubscriptions({{"Busy", fSite.URL("/busy.rss"), kCheckManual},
                        {"Stall", fSite.URL("/stall.rss"), kCheckManual},
                        {"Loop", fSite.URL("/loop1.rss"), kCheckManual},
                        {"Hops", fSite.URL("/hop1.rss"), kCheckManual},
                        {"Closed", fSite.URL("/closed.rss"), kCheckManual},
                        {"Local", fSite.URL("/local.rss"), kCheckManual}});
    Open();
    // Selecting Busy makes its failure the current subscription's, which the idle tick at the end
    // must draw.
    fViewer->subscriptionID = Find("Busy")->sid;

    EXPECT_EQ(Fetch("Busy"), kHttpUnavailableErr);
    EXPECT_EQ(fSite.CountRequests("/busy.rss"), 15u);
    EXPECT_EQ(Fetch("Stall", kPastTimeoutTicks), kHttpTimeoutErr);
    EXPECT_EQ(fSite.CountRequests("/stall.rss"), 3u);
    EXPECT_EQ(Fetch("Loop"), kHttpMovedErr); // two redirects followed, the third refused
    EXPECT_EQ(fSite.CountRequests("/loop3.rss"), 1u);
    EXPECT_EQ(fSite.CountRequests("/loop4.rss"), 0u);
    EXPECT_EQ(Fetch("Hops"), kNoErr);
    EXPECT_EQ(HeadlinesOf(Find("Hops")), (std::vector<std::string>{"Arrived"}));
    EXPECT_EQ(Find("Hops")->accessURL.view(), fSite.URL("/hop1.rss")); // redirects never change the address
    EXPECT_EQ(Fetch("Hops"), kNoErr);
    EXPECT_EQ(fSite.CountRequests("/hop1.rss"), 2u); // the next fetch starts from the old address again
    EXPECT_EQ(Fetch("Closed"), kRefreshRestrictedErr);
    EXPECT_EQ(Fetch("Local"), kHttpMovedErr);
    EXPECT_EQ(fSite.CountRequests("/local.rss"), 1u);

    // Every failure still ends the access and releases the task, so none of these feeds stays
    // marked as busy.
    for (const char* name : {"Busy", "Stall", "Loop", "Closed"}) {
        EXPECT_EQ(Find(name)->accessState, kAccessStateDone) << name;
        EXPECT_EQ(Find(name)->thread, 0u) << name;
    }
    // Failures push nothing onto the status stack; the failure is shown only through the
    // description drawn on the next tick.
    EXPECT_TRUE(fViewer->statusStack.empty());
    IdleEventLoop(fViewer); // the failure of the current subscription is drawn on the next tick
    EXPECT_EQ(fDrawn.preDescriptions, (std::vector<uint32_t>{Find("Busy")->sid}));
}

TEST_F(RefreshCycle, BadDocumentsLeaveTheNewsAsTheyWere)
{
    // The handler captures answer by reference, so each case below changes what the next fetch
    // receives.
    std::string answer = OkResponse(RssDocument("Good", {"Kept one", "Kept two"}));
    fSite.Serve("/feed.rss", [&answer](TestExchange& e) { e.SendAndClose(answer); });
    // No Content-Length, then 50u << 20 = 52,428,800 bytes of stream. The body is too big to
    // accept, and no headlines may come of it.
    fSite.Serve("/huge.rss", [](TestExchange& e) {
        e.Send("HTTP/1.0 200 OK\r\n\r\n");
        e.Stream(50u << 20);
    });
    WriteSubscriptions(
        {{"Feed", fSite.URL("/feed.rss"), kCheckManual}, {"Huge", fSite.URL("/huge.rss"), kCheckManual}});
    Open();
    ASSERT_EQ(Fetch("Feed"), kNoErr);
    const std::vector<std::string> kept = {"Kept one", "Kept two"};
    ASSERT_EQ(HeadlinesOf(Find("Feed")), kept);

    struct Case {
        const char* what;
        std::string response;
    } const cases[] = {
        {"HTML", OkResponse("<!DOCTYPE html><html><head><title>Oops</title></head><body>gone</body></html>")},
        {"empty body", OkResponse("")},
        {"garbage", OkResponse(std::string("\x01\xFF", 2) + std::string(1, '\0') + "<<>>&&; not xml")},
        {"channel without items", OkResponse("<?xml version=\"1.0\"?><rss><channel><title>T</title></channel></rss>")},
    };
    // Each bad answer must fail the fetch, keep the two headlines from the good one and leave the
    // subscription's news pointer null.
    for (const Case& c : cases) {
        answer = c.response;
        EXPECT_LT(Fetch("Feed"), 0) << c.what;
        EXPECT_EQ(HeadlinesOf(Find("Feed")), kept) << c.what;
        EXPECT_EQ(Find("Feed")->news, nullptr) << c.what;
    }
    EXPECT_LT(Fetch("Huge"), 0);
    EXPECT_TRUE(HeadlinesOf(Find("Huge")).empty());
}

// An OPML answer replaces its subscription with a folder titled from the list's head. The folder
// holds its outlines in order, and each new feed is due at once.
TEST_F(RefreshCycle, OpmlListBecomesAFolderOfItsFeeds)
{
    const std::string list =
        "<?xml version=\"1.0\"?>\n<opml version=\"1.1\"><head><title>Friends</title></head><body>\n"
        "<outline text=\"One\" type=\"rss\" period=\"2\" xmlUrl=\"" +
        fSite.URL("/one.rss") +
        "\"/>\n"
        "<outline text=\"Two\" type=\"rss\" xmlUrl=\"" +
        fSite.URL("/two.rss") +
        "\"/>\n"
        "</body></opml>\n";
    fSite.ServeDocument("/list.opml", list);
    fSite.ServeDocument("/one.rss", RssDocument("One", {"From one"}));
    WriteSubscriptions({{"List", fSite.URL("/list.opml"), kCheckManual}});
    Open();
    uint32_t listID = Find("List")->sid;

    // The return value is not checked, because the list subscription is gone by the time the fetch
    // ends.
    Fetch("List");
    EXPECT_EQ(Find("List"), nullptr);
    EXPECT_NE(std::find(fDrawn.removed.begin(), fDrawn.removed.end(), listID), fDrawn.removed.end());
    SubscriptionList* folder = Find("Friends");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->siteType, kSiteTypeGroup);
    ASSERT_NE(folder->child, nullptr);
    EXPECT_EQ(folder->child->name.view(), "One");
    // period="2" on the first outline is read as kCheckEvery10Min.
    EXPECT_EQ(folder->child->checkType, kCheckEvery10Min);
    EXPECT_EQ(folder->child->parent, folder);
    EXPECT_EQ(folder->child->next->name.view(), "Two");
    // Each child's orderID comes after its folder's, which keeps the children below the folder.
    EXPECT_GT(folder->child->orderID, folder->orderID);
    std::filesystem::path cache;
    ASSERT_EQ(GetRdfCacheFile(fSite.URL("/list.opml"), cache), kNoErr);
    // The list is not kept as a cache file, because it became subscriptions rather than news.
    EXPECT_FALSE(IsExistFile(cache));

    // The new feeds are due at once.
    TickAfter(0);
    // Only /one.rss has a document; Two has none, and no check is made of it.
    EXPECT_EQ(HeadlinesOf(Find("One")), (std::vector<std::string>{"From one"}));
}

// The site icon is looked for and fetched into the image cache once; a
// reset does both again.
TEST_F(RefreshCycle, ResetDropsIfModifiedSinceAndLooksForTheIconAgain)
{
    // The Last-Modified date given here is the date the second request must send back as
    // If-Modified-Since.
    fSite.ServeDocument("/feed.rss", RssDocument("Dated", {"Item"}, fSite.URL("/")),
                        "Last-Modified: Mon, 15 Jan 2024 12:30:00 GMT\r\n");
    fSite.ServeDocument("/favicon.ico", "icon", "Content-Type: image/x-icon\r\n");
    WriteSubscriptions({{"Dated", fSite.URL("/feed.rss"), kCheckManual}});
    Open();
    ASSERT_EQ(Fetch("Dated"), kNoErr);
    EXPECT_EQ(Find("Dated")->iconURL.view(), fSite.URL("/favicon.ico"));
    std::optional<std::filesystem::path> icon = GetSiteIconFile(Find("Dated")->iconURL.view());
    ASSERT_TRUE(icon);
    EXPECT_EQ(GetDataFromFile(*icon), "icon");
    ASSERT_EQ(Fetch("Dated"), kNoErr);
    // The site icon is asked for twice in all: once by the look-up and once by the fetch into the
    // image cache. The second feed fetch asks for it no more.
    EXPECT_EQ(fSite.CountRequests("/favicon.ico"), 2u) << "looked for, then fetched, once";
    std::vector<std::string> requests = fSite.RequestsFor("/feed.rss");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].find("If-Modified-Since"), std::string::npos);
    EXPECT_NE(requests[1].find("If-Modified-Since: Mon, 15 Jan 2024 12:30:00 GMT"), std::string::npos);

    fViewer->subscriptionID = Find("Dated")->sid;
    // The reset removes the icon file, clears the check time and the icon address, and drops the
    // date, so the next fetch is unconditional.
    ResetOneSubscription(nullptr);
    EXPECT_FALSE(IsExistFile(*icon));
    EXPECT_EQ(Find("Dated")->prevCheckTime, 0u);
    EXPECT_TRUE(Find("Dated")->iconURL.empty());
    TickAfter(0);
    requests = fSite.RequestsFor("/feed.rss");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].find("If-Modified-Since"), std::string::npos);
    // Two more icon requests after the reset, from a new look-up and a new fetch.
    EXPECT_EQ(fSite.CountRequests("/favicon.ico"), 4u);
    EXPECT_EQ(GetDataFromFile(*icon), "icon");
    EXPECT_EQ(HeadlinesOf(Find("Dated")), (std::vector<std::string>{"Item"}));
}

// A site icon the server will not give is asked for once, not at every
// refresh.
TEST_F(RefreshCycle, AnIconThatCannotBeFetchedIsNotAskedForAgain)
{
    fSite.ServeDocument("/feed.rss", RssDocument("Iconless", {"Item"}, fSite.URL("/")));
    // The handler counts its calls: the first succeeds with an empty body, and any later one gets
    // 404.
    int asked = 0;
    fSite.Serve("/favicon.ico", [&asked](TestExchange& e) {
        // The look-up finds it; the fetch that follows does not.
        e.SendAndClose(++asked == 1 ? "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\nContent-Length: 0\r\n\r\n"
                                    : "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    });
    WriteSubscriptions({{"Iconless", fSite.URL("/feed.rss"), kCheckManual}});
    Open();
    ASSERT_EQ(Fetch("Iconless"), kNoErr);
    std::optional<std::filesystem::path> icon = GetSiteIconFile(Find("Iconless")->iconURL.view());
    ASSERT_TRUE(icon);
    EXPECT_TRUE(IsExistFile(*icon) && std::filesystem::file_size(*icon) == 0) << "an empty file records the failure";
    ASSERT_EQ(Fetch("Iconless"), kNoErr);
    ASSERT_EQ(Fetch("Iconless"), kNoErr);
    // Three feed fetches ask for the icon only twice, so the empty file recorded after the failed
    // fetch stops any further asking.
    EXPECT_EQ(asked, 2);
}

/* ---- State across runs ---- */

TEST_F(RefreshCycle, ReadAndPermanentMarksSurviveARestart)
{
    fSite.ServeDocument("/feed.rss", RssDocument("Marks", {"Read me", "Keep me", "Leave me"}));
    WriteSubscriptions({{"Marks", fSite.URL("/feed.rss"), kCheckManual}});
    Open();
    ASSERT_EQ(Fetch("Marks"), kNoErr);
    // The marks are set straight on the viewer's news items, so Close must save them for the next
    // Open.
    for (NewsList* item = fViewer->news; item; item = item->next) {
        if (item->headline == "Read me")
            item->flags |= kNewsFlagRead;
        if (item->headline == "Keep me")
            item->flags |= kNewsFlagPermanent;
    }
    Close();

    Open();
    ASSERT_EQ(Fetch("Marks"), kNoErr);
    std::vector<std::string> headlines = HeadlinesOf(Find("Marks"));
    std::sort(headlines.begin(), headlines.end());
    // Sorted because the order is not under test; three entries show that no item was duplicated
    // when saved items joined the fetched ones.
    EXPECT_EQ(headlines, (std::vector<std::string>{"Keep me", "Leave me", "Read me"})); // each once
    // Permanent items come back read, from their own file.
    for (const NewsList* item = fViewer->news; item; item = item->next) {
        EXPECT_EQ(bool(item->flags & kNewsFlagRead), item->headline != "Leave me") << item->headline.str();
        EXPECT_EQ(bool(item->flags & kNewsFlagPermanent), item->headline == "Keep me") << item->headline.str();
    }
}

// A first fetch that fails must not rewrite the history file. The file must come back byte for
// byte after Close.
TEST_F(RefreshCycle, AFeedThatFailsItsFirstFetchKeepsItsHistory)
{
    // An HTML page where a feed is expected, so the fetch fails to read any news.
    fSite.ServeDocument("/feed.rss", "<html><body>maintenance</body></html>");
    WriteSubscriptions({{"Down", fSite.URL("/feed.rss"), kCheckManual}});
    std::filesystem::path history = GetHistoryFile("Down");
    const std::string line = "1\t2\t-1094967296\tOld read item\thttp://127.0.0.1/item/0\n";
    ASSERT_EQ(PutDataToFile(history, line), kNoErr);
    Open();
    EXPECT_LT(Fetch("Down"), 0);
    Close();
    EXPECT_EQ(GetDataFromFile(history), line);
}

/* ---- Downloads and the model ---- */

TEST_F(RefreshCycle, NoDownloadTouchesASubscriptionThatIsGone)
{
    fSite.Serve("/stall.rss", [](TestExchange&) {});
    WriteSubscriptions({{"Stall", fSite.URL("/stall.rss"), kCheckManual}});
    Open();
    uint32_t sid = Find("Stall")->sid;
    ASSERT_EQ(GetNewsFromRssSite(*Find("Stall")), kNoErr);
    // A feed with a download already running is refused a second one.
    EXPECT_EQ(GetNewsFromRssSite(*Find("Stall")), kGenericErr); // one download per feed
    // Waits until the first request has reached the site, so the download is really pending when
    // removal is tried.
    ASSERT_TRUE(SpinUntil([this] { return fSite.CountRequests("/stall.rss") == 1; }, 5000));
    // Removing a subscription whose download is pending is refused, and the subscription stays.
    EXPECT_EQ(RemoveSubscriptionFromViewer(nullptr, sid), kGenericErr);
    EXPECT_NE(Find("Stall"), nullptr);

    // Quit while it waits: the task finds the viewer gone and ends quietly.
    Close();
    // The pending download must end on its own once the viewer is closed; afterwards no task may
    // still be counted.
    WaitForDownloads(kPastTimeoutTicks);
    EXPECT_EQ(CountRunningThreads(), 0u);
}

TEST_F(RefreshCycle, URLServicePathFetchesRssAndGivesUpAfterItsLimit)
{
    // Chooses the other download method, so the same fetches run through the URL service.
    ChooseRefreshDownloadMethod(RefreshDownloadMethod::kURLService);
    fSite.ServeDocument("/feed.rss", RssDocument("Service", {"Through the service"}));
    fSite.Serve("/stall.rss", [](TestExchange&) {});
    WriteSubscriptions(
        {{"Service", fSite.URL("/feed.rss"), kCheckManual}, {"Stall", fSite.URL("/stall.rss"), kCheckManual}});
    Open();
    EXPECT_EQ(Fetch("Service"), kNoErr);
    EXPECT_EQ(HeadlinesOf(Find("Service")), (std::vector<std::string>{"Through the service"}));
    // Advancing by only half of kURLServiceLimitTicks still ends the stalled fetch with
    // kURLDownloadAbortedErr. The site sees exactly kURLServiceAttempts requests.
    EXPECT_EQ(Fetch("Stall", kURLServiceLimitTicks / 2), kURLDownloadAbortedErr);
    EXPECT_EQ(fSite.CountRequests("/stall.rss"), kURLServiceAttempts);
}

} // namespace

/* ---- Cache files of their own ---- */

// 200 feeds of one server: each is fetched without another feed's
// If-Modified-Since and shows its own news, however its address hashes.
TEST_F(RefreshCycle, EveryFeedHasACacheFileOfItsOwn)
{
    // All 200 feeds carry a Last-Modified date. A feed that read another feed's cache file would
    // send that date on its first request, which the check on requests[0] would catch.
    std::vector<FeedEntry> feeds;
    for (int n = 0; n < 200; ++n) {
        std::string path = "/f" + std::to_string(n) + ".xml";
        fSite.ServeDocument(path, RssDocument("Feed " + std::to_string(n), {"Item of " + std::to_string(n)}),
                            "Last-Modified: Mon, 15 Jan 2024 12:30:00 GMT\r\n");
        feeds.push_back({"Feed " + std::to_string(n), fSite.URL(path), kCheckManual});
    }
    WriteSubscriptions(feeds);
    Open();
    for (int n = 0; n < 200; ++n) {
        std::string name = "Feed " + std::to_string(n);
        ASSERT_EQ(Fetch(name), kNoErr) << name;
        std::vector<std::string> requests = fSite.RequestsFor("/f" + std::to_string(n) + ".xml");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].find("If-Modified-Since"), std::string::npos) << name << " was never fetched";
        EXPECT_EQ(HeadlinesOf(Find(name)), (std::vector<std::string>{"Item of " + std::to_string(n)}));
    }
}

// Files of the old names: one a feed had alone moves to the new name with
// its date; one that several feeds shared is dropped.
TEST_F(RefreshCycle, OldCacheFilesMoveOnceOrGo)
{
    // Two addresses the old names mixed up, and one on its own.
    std::string shared1;
    std::string shared2;
    std::map<std::string, std::string> seen;
    // Looks for two addresses whose old cache names are the same: the map keeps the first address
    // for each name, and the loop stops at the first repeat.
    for (int n = 0; n < 200 && shared2.empty(); ++n) {
        std::string url = fSite.URL("/f" + std::to_string(n) + ".xml");
        auto [at, added] = seen.emplace(MakeOldRssCacheFileName(url), url);
        if (!added) {
            shared1 = at->second;
            shared2 = url;
        }
    }
    // At least one pair among the 200 addresses must share an old name, or the test cannot run.
    ASSERT_FALSE(shared2.empty());
    const std::string alone = fSite.URL("/alone.rss");
    WriteSubscriptions(
        {{"Alone", alone, kCheckManual}, {"One", shared1, kCheckManual}, {"Two", shared2, kCheckManual}});
    std::filesystem::path folder = GetUserCacheFolder();
    std::filesystem::create_directories(folder);
    // Alone's old file gets a date 100 before the test start, so the move can be seen to keep the
    // date.
    ASSERT_EQ(PutDataToFile(folder / MakeOldRssCacheFileName(alone), RssDocument("Alone", {"Kept"})), kNoErr);
    ASSERT_EQ(FSpSetFileDate(folder / MakeOldRssCacheFileName(alone), kTestStartDate - 100, kTestStartDate - 100),
              kNoErr);
    // One file under the name both shared addresses map to. It cannot be told which feed it
    // belongs to.
    ASSERT_EQ(PutDataToFile(folder / MakeOldRssCacheFileName(shared1), RssDocument("Whose", {"Unknown"})), kNoErr);

    Open();
    // After Open, the old files are gone. Neither shared address gets a new file, while Alone's
    // file is under its new name with its old date.
    EXPECT_FALSE(IsExistFile(folder / MakeOldRssCacheFileName(alone)));
    EXPECT_FALSE(IsExistFile(folder / MakeOldRssCacheFileName(shared1)));
    EXPECT_FALSE(IsExistFile(folder / MakeRssCacheFileName(shared1)));
    EXPECT_FALSE(IsExistFile(folder / MakeRssCacheFileName(shared2)));
    std::filesystem::path moved = folder / MakeRssCacheFileName(alone);
    EXPECT_EQ(FSpGetFileDate(moved)->modificationDate, kTestStartDate - 100);
    EXPECT_EQ(HeadlinesOf(Find("Alone")), (std::vector<std::string>{"Kept"})) << "read from its cache at open";
    EXPECT_TRUE(HeadlinesOf(Find("One")).empty());
    // A second migration finds no old files, so it moves nothing.
    EXPECT_EQ(MigrateOldCacheFiles(fViewer->subscriptions), 0u) << "once";
}

/* ---- What every server is asked with ---- */

namespace {

// `text` packed as gzip (window bits 31), zlib (15) or raw deflate (-15).
std::string Pack(std::string_view text, int windowBits)
{
    z_stream stream{};
    // Level Z_BEST_COMPRESSION and memory level 9. The window bits choose the wrapper, as the
    // comment above says.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    // deflateBound plus spare room, so a single deflate call with Z_FINISH has space for the whole
    // output.
    std::string packed(deflateBound(&stream, uLong(text.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = uInt(packed.size());
    deflate(&stream, Z_FINISH);
    // Cut to the bytes actually written.
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return packed;
}

// Builds a complete 200 answer whose length matches the body. For example, Answer("", "abc") gives
// "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc".
std::string Answer(std::string_view fields, std::string_view body)
{
    return "HTTP/1.0 200 OK\r\n" + std::string(fields) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
        std::string(body);
}

} // namespace

// The ETag the server gave is asked with next time (If-None-Match), kept
// through a 304, and forgotten by a reset; the charset is kept with it.
TEST_F(RefreshCycle, TheETagAndCharsetAreKeptBesideTheCache)
{
    fSite.Serve("/tagged.rss", [](TestExchange& e) {
        // The server answers 304 only to the exact If-None-Match "v1", so any other tag, or none,
        // gets the whole document.
        if (e.Request().find("If-None-Match: \"v1\"\r\n") != std::string::npos)
            e.SendAndClose("HTTP/1.0 304 Not Modified\r\n\r\n");
        else
            e.SendAndClose(Answer("ETag: \"v1\"\r\nContent-Type: application/rss+xml; charset=\"windows-1252\"\r\n",
                                  RssDocument("Tagged", {"Once"})));
    });
    WriteSubscriptions({{"Tagged", fSite.URL("/tagged.rss"), kCheckManual}});
    Open();
    ASSERT_EQ(Fetch("Tagged"), kNoErr);
    std::filesystem::path cache;
    ASSERT_EQ(GetRdfCacheFile(fSite.URL("/tagged.rss"), cache), kNoErr);
    CacheRecord record = ReadCacheRecord(cache);
    EXPECT_EQ(record.etag, "\"v1\"");
    // The header names the charset in quotes; the record keeps it without them.
    EXPECT_EQ(record.charset, "windows-1252");
    ASSERT_EQ(Fetch("Tagged"), kNoErr);
    ASSERT_EQ(Fetch("Tagged"), kNoErr);
    std::vector<std::string> requests = fSite.RequestsFor("/tagged.rss");
    // Three requests: the first without a tag, the second with it, and the third still with it
    // after a 304 answer.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].find("If-None-Match"), std::string::npos);
    EXPECT_NE(requests[2].find("If-None-Match: \"v1\""), std::string::npos) << "still known after a 304";
    EXPECT_EQ(HeadlinesOf(Find("Tagged")), (std::vector<std::string>{"Once"}));

    fViewer->subscriptionID = Find("Tagged")->sid;
    ResetOneSubscription(nullptr);
    // The reset clears the stored tag as well as the date, so the fetch after it asks without
    // If-None-Match.
    EXPECT_EQ(ReadCacheRecord(cache).etag, "");
    // The reset makes the feed due: the next tick fetches it.
    TickAfter(0);
    requests = fSite.RequestsFor("/tagged.rss");
    ASSERT_GE(requests.size(), 4u);
    EXPECT_EQ(requests[3].find("If-None-Match"), std::string::npos);
}

// Packed bodies are asked for and unpacked, in each of the three forms
// servers send; one that unpacks past the body limit, or stops short, is
// refused and the document the cache holds stays.
TEST_F(RefreshCycle, PackedBodiesAreUnpackedWithinTheBodyLimit)
{
    const std::string document = RssDocument("Packed", {"Unpacked whole"});
    fSite.Serve("/gzip.rss",
                [&](TestExchange& e) { e.SendAndClose(Answer("Content-Encoding: gzip\r\n", Pack(document, 31))); });
    fSite.Serve("/zlib.rss",
                [&](TestExchange& e) { e.SendAndClose(Answer("Content-Encoding: deflate\r\n", Pack(document, 15))); });
    fSite.Serve("/raw.rss",
                [&](TestExchange& e) { e.SendAndClose(Answer("Content-Encoding: deflate\r\n", Pack(document, -15))); });
    // 80 MB of spaces inside a document packs into well under a megabyte.
    const std::string bomb = Pack(RssDocument("Bomb", {"Never"}) + std::string(80u << 20, ' '), 31);
    bool bombed = false;
    // The first answer is a plain document, which fills the cache; every later one is the packed
    // bomb.
    fSite.Serve("/bomb.rss", [&](TestExchange& e) {
        e.SendAndClose(bombed ? Answer("Content-Encoding: gzip\r\n", bomb) : Answer("", RssDocument("Bomb", {"Kept"})));
        bombed = true;
    });
    const std::string whole = Pack(document, 31);
    // Only the first half of a whole gzip stream, so unpacking stops short of the stream's end.
    fSite.Serve("/short.rss", [&](TestExchange& e) {
        e.SendAndClose(Answer("Content-Encoding: gzip\r\n", whole.substr(0, whole.size() / 2)));
    });
    WriteSubscriptions({{"Gzip", fSite.URL("/gzip.rss"), kCheckManual},
                        {"Zlib", fSite.URL("/zlib.rss"), kCheckManual},
                        {"Raw", fSite.URL("/raw.rss"), kCheckManual},
                        {"Bomb", fSite.URL("/bomb.rss"), kCheckManual},
                        {"Short", fSite.URL("/short.rss"), kCheckManual}});
    Open();
    for (const char* name : {"Gzip", "Zlib", "Raw"}) {
        ASSERT_EQ(Fetch(name), kNoErr) << name;
        EXPECT_EQ(HeadlinesOf(Find(name)), (std::vector<std::string>{"Unpacked whole"})) << name;
    }
    EXPECT_NE(fSite.RequestsFor("/gzip.rss")[0].find("Accept-Encoding: gzip, deflate, br\r\n"), std::string::npos);

    ASSERT_EQ(Fetch("Bomb"), kNoErr);
    // The bomb is refused as too large, and the cached document from the first fetch stays as it
    // was.
    EXPECT_EQ(Fetch("Bomb"), kHttpTooLargeErr);
    std::filesystem::path cache;
    ASSERT_EQ(GetRdfCacheFile(fSite.URL("/bomb.rss"), cache), kNoErr);
    EXPECT_EQ(GetDataFromFile(cache), RssDocument("Bomb", {"Kept"}));
    EXPECT_NE(Fetch("Short"), kNoErr);
    ASSERT_EQ(GetRdfCacheFile(fSite.URL("/short.rss"), cache), kNoErr);
    // Short's only fetch failed, so no cache file was ever written for it.
    EXPECT_FALSE(IsExistFile(cache));
}

// A server that says when to come back is not asked again before then: the
// attempts end at once, and the feed is not due until that time has passed.
TEST_F(RefreshCycle, RetryAfterEndsTheAttemptsAndHoldsTheFeed)
{
    // While busy, the server answers 429 with a Retry-After of 600 s; when busy is false it serves
    // the document.
    bool busy = true;
    fSite.Serve("/busy.rss", [&](TestExchange& e) {
        e.SendAndClose(
            busy
                ? "HTTP/1.1 429 Too Many Requests\r\nRetry-After: 600\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                : Answer("", RssDocument("Busy", {"At last"})));
    });
    WriteSubscriptions({{"Busy", fSite.URL("/busy.rss"), kCheckEvery10Min}});
    Open();
    // A single 429 with Retry-After ends the fetch at once, with no further attempts.
    EXPECT_EQ(Fetch("Busy"), kHttpUnavailableErr);
    EXPECT_EQ(fSite.CountRequests("/busy.rss"), 1u) << "no attempt after the answer";
    busy = false;
    // Clearing the check time would make the feed due at once, if Retry-After did not hold it.
    Find("Busy")->prevCheckTime = 0; // even asked for now
    // 300 s after the answer, the feed is still held.
    TickAfter(300 * kTicksPerSecond);
    EXPECT_EQ(fSite.CountRequests("/busy.rss"), 1u);
    // 300 + 301 = 601 s, past the 600 s asked for, so the feed is fetched and now succeeds.
    TickAfter(301 * kTicksPerSecond);
    EXPECT_EQ(fSite.CountRequests("/busy.rss"), 2u);
    EXPECT_EQ(HeadlinesOf(Find("Busy")), (std::vector<std::string>{"At last"}));
}

// A feed that moved for good (301, 308) takes its new address, with its
// cache, once the new address served a feed; a temporary move, a move to a
// page that is not a feed, or to an address another subscription reads,
// leaves the address as it was.
TEST_F(RefreshCycle, AFeedThatMovedForGoodTakesItsNewAddress)
{
    // Builds a handler that answers every request with the given status and Location.
    auto moveTo = [](std::string status, std::string target) {
        return [status, target](TestExchange& e) {
            e.SendAndClose("HTTP/1.1 " + status + "\r\nLocation: " + target +
                           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        };
    };
    // /old.rss moves by 301 to /step.rss, which moves by 308 to /new.rss. The new address is taken
    // only because /new.rss serves a feed.
    fSite.Serve("/old.rss", moveTo("301 Moved Permanently", "/step.rss"));
    fSite.Serve("/step.rss", moveTo("308 Permanent Redirect", "/new.rss"));
    fSite.ServeDocument("/new.rss", RssDocument("Moved", {"Here now"}), "ETag: \"n1\"\r\n");
    fSite.Serve("/for-now.rss", moveTo("302 Found", "/new2.rss"));
    fSite.ServeDocument("/new2.rss", RssDocument("Away", {"Briefly"}));
    fSite.Serve("/to-page.rss", moveTo("301 Moved Permanently", "/page.html"));
    fSite.ServeDocument("/page.html", "<html><body>not a feed</body></html>", "Content-Type: text/html\r\n");
    fSite.Serve("/taken.rss", moveTo("301 Moved Permanently", "/new.rss"));
    WriteSubscriptions({{"Moved", fSite.URL("/old.rss"), kCheckManual},
                        {"Away", fSite.URL("/for-now.rss"), kCheckManual},
                        {"Page", fSite.URL("/to-page.rss"), kCheckManual},
                        {"Taken", fSite.URL("/taken.rss"), kCheckManual}});
    Open();
    ASSERT_EQ(Fetch("Moved"), kNoErr);
    // After two permanent moves, the address is the last one. The cache file moves with it, and
    // the ETag stays in its record.
    EXPECT_EQ(Find("Moved")->accessURL.view(), fSite.URL("/new.rss"));
    std::filesystem::path oldCache;
    std::filesystem::path newCache;
    ASSERT_EQ(GetRdfCacheFile(fSite.URL("/old.rss"), oldCache), kNoErr);
    ASSERT_EQ(GetRdfCacheFile(fSite.URL("/new.rss"), newCache), kNoErr);
    EXPECT_FALSE(IsExistFile(oldCache));
    EXPECT_TRUE(IsExistFile(newCache));
    EXPECT_EQ(ReadCacheRecord(newCache).etag, "\"n1\"");
    ASSERT_EQ(Fetch("Moved"), kNoErr);
    // Since the move, fetches go straight to /new.rss and send back the tag "n1".
    EXPECT_EQ(fSite.CountRequests("/old.rss"), 1u) << "asked at its new address since";
    EXPECT_NE(fSite.RequestsFor("/new.rss").back().find("If-None-Match: \"n1\""), std::string::npos);

    EXPECT_EQ(Fetch("Away"), kNoErr);
    // A 302 is a temporary move, so the address stays as it was.
    EXPECT_EQ(Find("Away")->accessURL.view(), fSite.URL("/for-now.rss"));
    // The move leads to an HTML page, so the fetch fails as not a feed and the address is kept.
    EXPECT_EQ(Fetch("Page"), kFeedNotRecognizedErr);
    EXPECT_EQ(Find("Page")->accessURL.view(), fSite.URL("/to-page.rss"));
    // /new.rss is already Moved's address, so Taken reads the feed but keeps its own address.
    EXPECT_EQ(Fetch("Taken"), kNoErr);
    EXPECT_EQ(Find("Taken")->accessURL.view(), fSite.URL("/taken.rss"));

    EXPECT_TRUE(IsAcceptableMove("http://a/feed", "https://a/feed"));
    EXPECT_FALSE(IsAcceptableMove("https://a/feed", "http://a/feed")) << "never to plain http";
    EXPECT_FALSE(IsAcceptableMove("http://a/feed", "ftp://a/feed"));
    // A target longer than 2100 characters is refused even within the same server.
    EXPECT_FALSE(IsAcceptableMove("http://a/feed", "http://a/" + std::string(2100, 'x')));
}

// A private feed moved for good within its server keeps its user name, signs
// in at the new address with the password it had, and the password moves to
// the new address's key.
TEST_F(RefreshCycle, APrivateFeedKeepsItsSignInWhenItMoves)
{
    const std::string authorization = "Authorization: Basic am9lOnJpZ2h0"; // joe:right
    fSite.Serve("/old.rss", [](TestExchange& e) {
        e.SendAndClose("HTTP/1.1 301 Moved Permanently\r\nLocation: /new.rss\r\nContent-Length: 0\r\n"
                       "Connection: close\r\n\r\n");
    });
    const std::string feed = RssDocument("Private", {"Members only"});
    // Without the expected Authorization field, the answer is 401. With it, the feed is served.
    fSite.Serve("/new.rss", [&](TestExchange& e) {
        if (e.Request().find(authorization) == std::string::npos) {
            e.SendAndClose("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"members\"\r\n"
                           "Content-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        }
        e.SendAndClose(OkResponse(feed, "Content-Type: application/rss+xml\r\n"));
    });
    auto withUser = [](std::string url) { return url.insert(std::string("http://").size(), "joe@"); };
    const std::string oldURL = withUser(fSite.URL("/old.rss"));
    const std::string newURL = withUser(fSite.URL("/new.rss"));
    // The password is stored only under the old address's account, so signing in at /new.rss needs
    // it to move.
    ASSERT_EQ(SaveSecret(kSecretServiceFeed, FeedSecretAccount(oldURL), "right"), kNoErr);
    WriteSubscriptions({{"Private", oldURL, kCheckManual}});
    Open();
    ASSERT_EQ(Fetch("Private"), kNoErr);
    EXPECT_EQ(Find("Private")->accessURL.view(), newURL);
    // After the move, the password is under the new address's account and gone from the old one.
    EXPECT_EQ(LoadSecret(kSecretServiceFeed, FeedSecretAccount(newURL)).value_or(""), "right");
    EXPECT_FALSE(LoadSecret(kSecretServiceFeed, FeedSecretAccount(oldURL)));
}

// The charset the server names is how the document is read, before its own
// declaration, and again when it is read from the cache at the next start.
TEST_F(RefreshCycle, TheServersCharsetReadsTheDocument)
{
    // "“Quoted” café" in windows-1252, in a document that says it is UTF-8.
    const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>"
                                 "<title>Legacy</title><link>http://127.0.0.1/</link>"
                                 "<item><title>\x93Quoted\x94 caf\xE9</title><link>http://127.0.0.1/1</link></item>"
                                 "</channel></rss>\n";
    // The header's windows-1252 overrides the document's own UTF-8 declaration.
    fSite.Serve("/legacy.rss", [&](TestExchange& e) {
        e.SendAndClose(Answer("Content-Type: application/rss+xml; charset=windows-1252\r\n", document));
    });
    WriteSubscriptions({{"Legacy", fSite.URL("/legacy.rss"), kCheckManual}});
    Open();
    ASSERT_EQ(Fetch("Legacy"), kNoErr);
    // The same headline in UTF-8, which is what the viewer must hold.
    const std::vector<std::string> expected{"\xE2\x80\x9CQuoted\xE2\x80\x9D caf\xC3\xA9"};
    // Finds the first news item whose parent is the Legacy subscription. It gives "(none)" when
    // there is no such item, so a missing headline fails the comparison instead of crashing the
    // test.
    auto headline = [this] {
        const NewsList* item = fViewer->news;
        while (item && item->parent != Find("Legacy"))
            item = item->next;
        return item ? std::string(item->headlineRef.view()) : std::string("(none)");
    };
    EXPECT_EQ(headline(), expected.front());

    // The next start reads the cached copy the same way.
    Close();
    // After the restart, the headline comes from the cache, read with the charset kept beside it,
    // since no fetch is made.
    Open();
    EXPECT_EQ(headline(), expected.front());
}
