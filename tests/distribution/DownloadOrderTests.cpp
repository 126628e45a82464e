// Enclosure downloads without an agent: the orders as the download agent
// reads them back, the items an automatic pass chooses, the subscriptions
// the Undownload menu lists, the report of a finished file and the pass's
// timing.
#include "agents/common/AgentOrders.h"
#include "viewer/NewsMarks.h"
#include "viewerdistribution/EnclosureDownloads.h"

#include "support/ViewerTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Fixture opening a viewer on two subscriptions that are checked by hand, of which only the first
// gets kOptionDownloadEnclosures. Every test therefore has one downloading subscription and one
// that does not download, and no download agent takes part.
class DownloadCore : public ViewerCoreTest {
protected:
    void SetUp() override
    {
        // The first name holds &, < and > so that the order's site field shows whether a name
        // comes back unaltered through building and parsing.
        WriteSubscriptions({{"Pods & <Casts>", fSite.URL("/pods.rss")}, {"Plain", fSite.URL("/plain.rss")}});
        ASSERT_NE(Open(), nullptr);
        fPods = Find("Pods & <Casts>");
        fPlain = Find("Plain");
        ASSERT_TRUE(fPods && fPlain);
        fPods->options |= kOptionDownloadEnclosures;
    }

    // Adds an item under parent with the given flags and sets its enclosure address. An item made
    // with AddViewerNews alone has no objectURL, and the tests use such items as the ones a pass
    // must skip.
    NewsList* Enclosed(SubscriptionList* parent, uint32_t flags, std::string_view headline, std::string_view url)
    {
        NewsList* item = AddViewerNews(*fViewer, parent, flags, headline);
        item->objectURL = url;
        return item;
    }

    SubscriptionList* fPods = nullptr;
    SubscriptionList* fPlain = nullptr;
};

} // namespace

TEST_F(DownloadCore, OrdersReadBackWithAddressTitleAndSite)
{
    NewsList* first = Enclosed(fPods, 0, "Episode <1> & \"more\"", "http://127.0.0.1/a.mp3?x=1&y=2");
    NewsList* bare = AddViewerNews(*fViewer, fPods, 0, "no enclosure");
    NewsList* plainHeadline = Enclosed(fPlain, 0, "", "http://127.0.0.1/b.ogg");
    // With the headline reference dropped, the title must come from the plain headline field, as
    // the second entry of the parsed order shows.
    plainHeadline->headlineRef.reset();
    plainHeadline->headline = "kept in the plain field";
    // A null entry and an item without an enclosure are mixed in. The parsed order keeps only the
    // two items with addresses, in input order.
    std::vector<NewsList*> items{first, nullptr, bare, plainHeadline};

    // The built text is read back by the agent's own parser, so the escaping of &, <, > and quotes
    // in url, title and site is checked as the agent will see it.
    Result<DownloadOrder> order = ParseDownloadOrder(BuildEnclosurePlist(items));
    ASSERT_TRUE(order) << order.Reason();
    ASSERT_EQ(order->size(), 2u);
    EXPECT_EQ((*order)[0].url, "http://127.0.0.1/a.mp3?x=1&y=2");
    EXPECT_EQ((*order)[0].title, "Episode <1> & \"more\"");
    EXPECT_EQ((*order)[0].site, "Pods & <Casts>");
    EXPECT_EQ((*order)[1].url, "http://127.0.0.1/b.ogg");
    EXPECT_EQ((*order)[1].title, "kept in the plain field");
    EXPECT_EQ((*order)[1].site, "Plain");

    std::vector<NewsList*> none{bare};
    // A list with nothing to download builds an empty text, so the caller can tell that there is
    // no order to send.
    EXPECT_TRUE(BuildEnclosurePlist(none).empty());

    order = ParseDownloadOrder(BuildURLPlist("https://127.0.0.1/get?a=1&b=<2>"));
    ASSERT_TRUE(order) << order.Reason();
    ASSERT_EQ(order->size(), 1u);
    EXPECT_EQ((*order)[0].url, "https://127.0.0.1/get?a=1&b=<2>");
    // A bare address gets the fixed web title and site constants in place of an item's values. An
    // empty address gives no text at all.
    EXPECT_EQ((*order)[0].title, kWebDownloadTitle);
    EXPECT_EQ((*order)[0].site, kWebViewSite);
    EXPECT_TRUE(BuildURLPlist("").empty());
}

TEST_F(DownloadCore, APassTakesOnlyNewEnclosuresOfSubscriptionsThatDownload)
{
    NewsList* fresh = Enclosed(fPods, 0, "fresh", "http://127.0.0.1/1.mp3");
    NewsList* read = Enclosed(fPods, kNewsFlagRead, "read but new", "http://127.0.0.1/2.mp3");
    Enclosed(fPods, kNewsFlagOld, "old", "http://127.0.0.1/3.mp3");
    Enclosed(fPods, kNewsFlagDownloadQueued, "queued", "http://127.0.0.1/4.mp3");
    Enclosed(fPods, kNewsFlagDownloaded, "downloaded", "http://127.0.0.1/5.mp3");
    AddViewerNews(*fViewer, fPods, 0, "no enclosure");
    Enclosed(fPlain, 0, "of a subscription that does not download", "http://127.0.0.1/6.mp3");
    Enclosed(nullptr, 0, "of no subscription", "http://127.0.0.1/7.mp3");
    // Read but new items count. Old, queued, already downloaded and enclosure-less items are left
    // out, as are items of a non-downloading subscription and items with no parent. Collection
    // order follows insertion order.
    EXPECT_EQ(CollectNewsForDownload(fViewer), (std::vector<NewsList*>{fresh, read}));

    // The null in the list is skipped. Marking sets kNewsFlagDownloadQueued, which alone takes the
    // item out of the next collection.
    MarkNewsForDownload(fViewer, std::vector<NewsList*>{fresh, nullptr});
    EXPECT_TRUE(fresh->flags & kNewsFlagDownloadQueued);
    EXPECT_EQ(CollectNewsForDownload(fViewer), (std::vector<NewsList*>{read}));
}

TEST_F(DownloadCore, UndownloadListsTheDownloadingSubscriptionsAndStopsOne)
{
    // A group on the stack holding one RSS member with a chosen sid. It is linked after fPlain
    // only for the listing call and unlinked right away, so the viewer's list no longer points at
    // these locals when they go out of scope.
    SubscriptionList folder;
    folder.siteType = kSiteTypeGroup;
    folder.name = "Folder";
    SubscriptionList member;
    member.siteType = kSiteTypeRSS;
    member.name = "Member";
    member.sid = 987654;
    member.options = kOptionDownloadEnclosures;
    folder.child = &member;
    fPlain->next = &folder;
    // The listing descends into the group. The top-level downloading subscription comes first,
    // then the member found inside the folder, identified by its sid.
    std::vector<DownloadSubscription> listed = ListDownloadSubscriptions(fViewer->subscriptions);
    fPlain->next = nullptr;
    folder.child = nullptr;
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "Pods & <Casts>");
    EXPECT_EQ(listed[1].sid, 987654u);

    // Returns true only when it cleared the option. A second call on the same sid, or a sid that
    // matches nothing, returns false. Afterwards the listing is empty.
    EXPECT_TRUE(UndownloadSubscription(fViewer, fPods->sid));
    EXPECT_FALSE(fPods->options & kOptionDownloadEnclosures);
    EXPECT_FALSE(UndownloadSubscription(fViewer, fPods->sid)) << "already stopped";
    EXPECT_FALSE(UndownloadSubscription(fViewer, 1)) << "no such subscription";
    EXPECT_TRUE(ListDownloadSubscriptions(fViewer->subscriptions).empty());
}

TEST_F(DownloadCore, AReportMarksEveryItemOfThatWholeAddress)
{
    NewsList* pods = Enclosed(fPods, 0, "in one feed", "http://127.0.0.1/ep.mp3");
    NewsList* plain = Enclosed(fPlain, 0, "the same file in another", "http://127.0.0.1/ep.mp3");
    NewsList* longer = Enclosed(fPods, 0, "a longer address", "http://127.0.0.1/ep.mp3x");
    NewsList* shorter = Enclosed(fPods, 0, "a shorter one", "http://127.0.0.1/ep.mp");
    // Matching is on the whole address. The same address in two subscriptions marks both and
    // returns their nids in list order, while an address one character longer or shorter does not
    // match.
    EXPECT_EQ(MarkEnclosureDownloaded(*fViewer, "http://127.0.0.1/ep.mp3"),
              (std::vector<uint32_t>{pods->nid, plain->nid}));
    for (NewsList* untouched : {longer, shorter})
        EXPECT_FALSE(untouched->flags & kNewsFlagDownloaded) << untouched->headline.view();
    EXPECT_TRUE(MarkEnclosureDownloaded(*fViewer, "http://127.0.0.1/none.mp3").empty());
    EXPECT_TRUE(MarkEnclosureDownloaded(*fViewer, "").empty()) << "items without an enclosure are not matched";
}

TEST_F(DownloadCore, RefreshesCloseTogetherShareOnePassAfterTheQuietTime)
{
    // The last pass is set to now with a check pending. Three minutes later the check still waits.
    // After another request and three more minutes it runs once, clearing the pending flag and
    // stamping prevDownloadCheck with the current clock.
    fViewer->prevDownloadCheck = GetDateTime();
    fViewer->needDownloadCheck = true;
    AdvanceTestClock(3 * 60);
    CheckAutoDownload(fViewer);
    EXPECT_TRUE(fViewer->needDownloadCheck) << "within the quiet time nothing runs";
    RequestDownloadCheck(fViewer); // a second refresh meanwhile
    AdvanceTestClock(3 * 60);
    CheckAutoDownload(fViewer);
    EXPECT_FALSE(fViewer->needDownloadCheck);
    EXPECT_EQ(fViewer->prevDownloadCheck, GetDateTime());
    // An hour later, with no request pending, nothing runs and the stamp stays. Passes are driven
    // by requests, not by elapsed time alone.
    AdvanceTestClock(60 * 60);
    const uint32_t before = fViewer->prevDownloadCheck;
    CheckAutoDownload(fViewer);
    EXPECT_EQ(fViewer->prevDownloadCheck, before) << "no refresh asked for another pass";
}

TEST(DownloadStatus, TheLineCountsEnclosures)
{
    // Zero and negative counts both give an empty line. A count of one takes the singular noun,
    // and any other positive count takes the plural.
    EXPECT_EQ(DownloadingStatusText(0), "");
    EXPECT_EQ(DownloadingStatusText(-3), "");
    EXPECT_EQ(DownloadingStatusText(1), "Downloading 1 enclosure");
    EXPECT_EQ(DownloadingStatusText(3), "Downloading 3 enclosures");
}
