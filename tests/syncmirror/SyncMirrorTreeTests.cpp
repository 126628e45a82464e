// The account's subscriptions in the tree: the one level of groups with
// the "(account)" rule on a clash, feeds that leave, move and are renamed,
// the mark that survives a save and reload, and the refresh cycle leaving
// mirrored feeds alone.
#include "SyncMirrorTestSupport.h"

#include "model/SubscriptionsFile.h"
#include "refresh/RefreshCycle.h"
#include "refresh/RefreshSchedule.h"

#include <gtest/gtest.h>

namespace {

using SyncMirrorTree = SyncMirrorTest;

TEST_F(SyncMirrorTree, CategoriesBecomeGroupsAndAClashTakesTheAccountName)
{
    WriteSubscriptions({{"Local", fSite.URL("/local.rss"), kCheckManual}});
    Open();
    ASSERT_NE(AddFolderToViewer(nullptr, "Tech"), 0u);

    SyncSnapshot snapshot;
    snapshot.categories = {{"user/-/label/Tech", "Tech"}, {"user/-/label/Art", "Art"}};
    snapshot.feeds = {TestFeed("a", "Alpha", {"user/-/label/Tech"}),
                      TestFeed("b", "Beta", {"user/-/label/Art"}),
                      TestFeed("c", "Gamma"),
                      // A category the list does not name is read from its id.
                      TestFeed("d", "Delta", {"user/-/label/Unlisted"}),
                      // Subscribed here already: it stays the user's own.
                      {"feed/" + fSite.URL("/local.rss"), "Local there", fSite.URL("/local.rss"), "", "", {}}};
    const SyncMirrorResult result = ApplySyncSnapshot(nullptr, fAccount, snapshot);
    EXPECT_EQ(result.feedsAdded, 4u);
    EXPECT_EQ(result.groupsAdded, 4u);
    EXPECT_EQ(result.feedsLocal, 1u);

    struct Case {
        const char* group;
        std::vector<std::string> members;
    } const cases[] = {
        {"Tech", {}}, // the user's own group stays untouched
        {"Tech (Home)", {"Alpha"}},
        {"Art", {"Beta"}},
        {"Home", {"Gamma"}},
        {"Unlisted", {"Delta"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        EXPECT_EQ(MembersOf(c.group), c.members);
    }
    EXPECT_FALSE(IsMirroredBy(*FindTopLevelGroupByName(fViewer->subscriptions, "Tech"), fAccount));
    EXPECT_TRUE(IsMirroredBy(*FindTopLevelGroupByName(fViewer->subscriptions, "Tech (Home)"), fAccount));
    EXPECT_TRUE(IsMirroredBy(*Find("Alpha"), fAccount));
    EXPECT_FALSE(IsSynchronisedSubscription(*Find("Local")));

    // The same snapshot again changes nothing.
    const SyncMirrorResult again = ApplySyncSnapshot(nullptr, fAccount, snapshot);
    EXPECT_EQ(again.feedsAdded + again.groupsAdded + again.feedsMoved + again.feedsRemoved + again.feedsRenamed, 0u);
    EXPECT_EQ(MembersOf("Tech (Home)"), std::vector<std::string>{"Alpha"});

    // Another account's groups clash with this one's like any local group.
    SyncAccount other{"http://127.0.0.1:2/api", "bob", "Work", false};
    EXPECT_EQ(MirrorGroupName(fViewer->subscriptions, other, "Art"), "Art (Work)");
    EXPECT_EQ(MirrorGroupName(fViewer->subscriptions, fAccount, "Art"), "Art");
    EXPECT_EQ(MirrorGroupName(fViewer->subscriptions, fAccount, std::string(100, 'x')).size(), 63u);
}

TEST_F(SyncMirrorTree, FeedsLeaveMoveAndAreRenamedAsTheServerSays)
{
    WriteSubscriptions({{"Local", fSite.URL("/local.rss"), kCheckManual}});
    Open();
    SyncSnapshot first;
    first.categories = {{"user/-/label/Tech", "Tech"}, {"user/-/label/Art", "Art"}};
    first.feeds = {TestFeed("a", "Alpha", {"user/-/label/Tech"}), TestFeed("b", "Beta", {"user/-/label/Tech"}),
                   TestFeed("c", "Gamma", {"user/-/label/Art"})};
    ApplySyncSnapshot(nullptr, fAccount, first);
    ASSERT_EQ(MembersOf("Tech"), (std::vector<std::string>{"Alpha", "Beta"}));

    SyncSnapshot second = first;
    second.feeds = {TestFeed("a", "Alpha renamed", {"user/-/label/Art"}), TestFeed("b", "Beta")};
    const SyncMirrorResult result = ApplySyncSnapshot(nullptr, fAccount, second);
    EXPECT_EQ(result.feedsRemoved, 1u);
    EXPECT_EQ(result.feedsRenamed, 1u);
    EXPECT_EQ(result.feedsMoved, 2u);
    EXPECT_EQ(MembersOf("Art"), std::vector<std::string>{"Alpha renamed"});
    EXPECT_EQ(MembersOf("Home"), std::vector<std::string>{"Beta"});
    // Its last feed gone, the account's group goes too; the user's feed stays.
    EXPECT_EQ(MembersOf("Tech"), std::vector<std::string>{"missing"});
    EXPECT_EQ(Find("Gamma"), nullptr);
    EXPECT_NE(Find("Local"), nullptr);
}

TEST_F(SyncMirrorTree, TheMarkSurvivesASaveAndReloadAndAnOlderFileStillLoads)
{
    WriteSubscriptions({{"Local", fSite.URL("/local.rss"), kCheckManual}});
    Open();
    SyncSnapshot snapshot;
    snapshot.feeds = {TestFeed("a", "Alpha")};
    ApplySyncSnapshot(nullptr, fAccount, snapshot);
    Reopen();
    ASSERT_NE(Find("Alpha"), nullptr);
    EXPECT_TRUE(IsMirroredBy(*Find("Alpha"), fAccount));
    EXPECT_TRUE(IsMirroredBy(*FindTopLevelGroupByName(fViewer->subscriptions, "Home"), fAccount));
    EXPECT_FALSE(IsSynchronisedSubscription(*Find("Local")));
    // A later snapshot finds them as its own: nothing is added twice.
    EXPECT_EQ(ApplySyncSnapshot(nullptr, fAccount, snapshot).feedsAdded, 0u);

    // The bytes a run before the mirror wrote (no mark) read as they did.
    const std::string bytes = ::WriteSubscriptions(fViewer->subscriptions);
    SubscriptionsReading reading = ReadSubscriptions(bytes);
    EXPECT_TRUE(reading.isIntact);
    const SubscriptionList* alpha = FindSubscriptionByName(reading.tree, "Alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->account.view(), SyncAccountTag(fAccount));
    DisposeSubscriptionList(reading.tree);
}

TEST_F(SyncMirrorTree, TheRefreshCycleNeverFetchesAMirroredFeed)
{
    fSite.ServeDocument("/a.xml", RssDocument("Alpha direct", {"Fetched directly"}));
    fSite.ServeDocument("/local.rss", RssDocument("Local", {"Local item"}));
    WriteSubscriptions({{"Local", fSite.URL("/local.rss"), kCheckEvery10Min}});
    Open();
    SyncSnapshot snapshot;
    SyncFeed feed = TestFeed("a", "Alpha");
    feed.url = fSite.URL("/a.xml");
    feed.id = "feed/" + feed.url;
    snapshot.feeds = {feed};
    ApplySyncSnapshot(nullptr, fAccount, snapshot);
    SubscriptionList* alpha = Find("Alpha");
    ASSERT_NE(alpha, nullptr);
    // Never due, though it was never fetched (its only sibling is itself).
    ASSERT_EQ(alpha->next, nullptr);
    EXPECT_EQ(CountTimeUpSubscriptions(alpha, GetDateTime()), 0u);

    TickAfter(0);
    RefreshSubscription(nullptr); // Refresh All
    TickAfter(kTicksPerSecond);
    EXPECT_EQ(GetNewsFromRssSite(*alpha), kParamErr);
    WaitForDownloads();
    EXPECT_GE(fSite.CountRequests("/local.rss"), 1u);
    EXPECT_EQ(fSite.CountRequests("/a.xml"), 0u);
}

} // namespace
