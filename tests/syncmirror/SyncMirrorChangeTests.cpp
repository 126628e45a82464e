// The user's actions on the account's feeds become changes for its server:
// marks (mark all read included), renaming, removing and moving feeds in
// and out of its groups; the mirror's own changes and the user's own feeds
// give none.
#include "SyncMirrorTestSupport.h"

#include "model/NewsList.h"
#include "viewer/NewsMarks.h"
#include "viewer/SubscriptionPaneRules.h"
#include "viewer/SubscriptionSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A change as the tests compare it: "kind target [value]".
std::string Describe(const SyncChange& change)
{
    static const char* const kNames[] = {"", "read", "unread", "star", "unstar", "subscribe", "rename", "unsubscribe"};
    std::string text = std::string(kNames[uint32_t(change.kind)]) + " " + change.target;
    if (!change.value.empty())
        text += " [" + change.value + "]";
    return text;
}

class SyncMirrorChanges : public SyncMirrorTest {
protected:
    void SetUp() override
    {
        WriteSubscriptions({{"Local", "http://127.0.0.1:1/local.rss", kCheckManual}});
        Open();
        StartSyncMirror({fAccount}, [this](const SyncAccount& account, std::vector<SyncChange> changes) {
            EXPECT_EQ(account.user, fAccount.user);
            for (const SyncChange& change : changes)
                fSent.push_back(Describe(change));
        });
        fAlpha = TestFeed("a", "Alpha", {"user/-/label/Tech"});
        fBeta = TestFeed("b", "Beta");
        fItems = {TestItem(fAlpha, 1, "One"), TestItem(fAlpha, 2, "Two"), TestItem(fBeta, 3, "Three")};
        SyncSnapshot snapshot;
        snapshot.categories = {{"user/-/label/Tech", "Tech"}};
        snapshot.feeds = {fAlpha, fBeta};
        snapshot.items = fItems;
        snapshot.starredIds = {fItems[2].id};
        ApplySyncSnapshot(nullptr, fAccount, snapshot);
        fLocalItem = AddViewerNews(*fViewer, Find("Local"), 0, "Mine", "http://127.0.0.1:1/mine");
    }

    std::vector<NewsList*> Items(std::initializer_list<std::string_view> headlines) const
    {
        std::vector<NewsList*> items;
        for (std::string_view headline : headlines)
            items.push_back(FindNews(headline));
        return items;
    }

    std::vector<std::string> Take() { return std::exchange(fSent, {}); }

    SyncFeed fAlpha;
    SyncFeed fBeta;
    std::vector<SyncItem> fItems;
    NewsList* fLocalItem = nullptr;
    std::vector<std::string> fSent;
};

TEST_F(SyncMirrorChanges, MarksBecomeItemChanges)
{
    // Applying the snapshot (a star from the server) sent nothing back.
    EXPECT_EQ(Take(), std::vector<std::string>{});

    // Mark all read covers every listed item; the user's own item sends nothing.
    std::vector<NewsList*> all = Items({"One", "Two", "Three"});
    all.push_back(fLocalItem);
    ReadNews(*fViewer, all);
    std::vector<std::string> sent = Take();
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"read " + fItems[0].id, "read " + fItems[1].id, "read " + fItems[2].id}));
    // Read already: nothing again.
    ReadNews(*fViewer, all);
    EXPECT_EQ(Take(), std::vector<std::string>{});

    HoldNews(*fViewer, Items({"One", "Three"}));
    EXPECT_EQ(Take(), std::vector<std::string>{"star " + fItems[0].id});
    ReleaseNews(*fViewer, Items({"One", "Two"}));
    EXPECT_EQ(Take(), std::vector<std::string>{"unstar " + fItems[0].id});

    StopSyncMirror();
    HoldNews(*fViewer, Items({"Two"}));
    EXPECT_EQ(Take(), std::vector<std::string>{});
}

TEST_F(SyncMirrorChanges, FeedEditsBecomeSubscriptionChanges)
{
    const std::string alphaID = "feed/" + fAlpha.url;
    const std::string betaID = "feed/" + fBeta.url;

    SubscriptionSettings settings = ReadSubscriptionSettings(*Find("Alpha"));
    settings.name = "Alpha here";
    settings.accessURL = "http://127.0.0.1:1/elsewhere.xml"; // not the sheet's to change
    ASSERT_EQ(ApplyFeedSettings(nullptr, Find("Alpha")->sid, settings), SettingsVerdict::kApplied);
    EXPECT_EQ(Take(), std::vector<std::string>{"rename " + alphaID + " [Alpha here]"});
    EXPECT_TRUE(IsSynchronisedSubscription(*Find("Alpha here"))) << "the settings keep the mark";
    EXPECT_EQ(Find("Alpha here")->accessURL.view(), fAlpha.url);

    // Into the account's group: subscribed there with its category; out of
    // it: unsubscribed, and fetched here as any feed from then on.
    const uint32_t local = Find("Local")->sid;
    const uint32_t alpha = Find("Alpha here")->sid;
    ASSERT_EQ(DragMoveSubscriptionList(*fViewer, std::span(&local, 1), DropPlace::kOnRow, alpha),
              DragMoveResult::kMoved);
    EXPECT_EQ(Take(), std::vector<std::string>{"subscribe feed/http://127.0.0.1:1/local.rss [Tech]"});
    EXPECT_TRUE(IsMirroredBy(*Find("Local"), fAccount));
    const uint32_t beta = Find("Beta")->sid;
    ASSERT_EQ(DragMoveSubscriptionList(*fViewer, std::span(&beta, 1), DropPlace::kOutside, 0), DragMoveResult::kMoved);
    EXPECT_EQ(Take(), std::vector<std::string>{"unsubscribe " + betaID});
    EXPECT_FALSE(IsSynchronisedSubscription(*Find("Beta")));
    EXPECT_FALSE(IsKnownSyncItem(fAccount, fItems[2].id));

    // Removing a group removes each of its feeds there.
    ASSERT_EQ(RemoveSubscriptionFromViewer(nullptr, FindTopLevelGroupByName(fViewer->subscriptions, "Tech")->sid),
              kNoErr);
    std::vector<std::string> sent = Take();
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent,
              (std::vector<std::string>{"unsubscribe " + alphaID, "unsubscribe feed/http://127.0.0.1:1/local.rss"}));
}

} // namespace
