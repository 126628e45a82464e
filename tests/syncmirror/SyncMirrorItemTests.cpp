// The account's items here: through the ordinary parse and merge (the
// keyword filters make them hot and the ticker shows them), read and
// starred states applied both ways from the server's lists (and told to the
// viewer's listeners, who repaint them), the item map surviving a reload,
// and a damaged map costing no news.
#include "SyncMirrorTestSupport.h"

#include "filters/Filters.h"
#include "model/NewsList.h"
#include "platform/Files.h"
#include "platform/Tasks.h"
#include "syncmirror/SyncItemMap.h"
#include "viewer/NewsMarks.h"
#include "viewer/PseudoLists.h"
#include "viewer/ViewerListeners.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

class SyncMirrorItems : public SyncMirrorTest {
protected:
    // An account of two feeds, one with three items, the user's own feed
    // beside it, applied to an open viewer.
    void SetUp() override
    {
        WriteSubscriptions({{"Local", fSite.URL("/local.rss"), kCheckManual}});
        fAlpha = TestFeed("a", "Alpha");
        fBeta = TestFeed("b", "Beta");
        fItems = {TestItem(fAlpha, 1, "Breaking news"), TestItem(fAlpha, 2, "Quiet news"),
                  TestItem(fAlpha, 3, "Plain news")};
        fFirst.feeds = {fAlpha, fBeta};
        fFirst.items = fItems;
    }

    SyncSnapshot States(std::vector<std::string> read, std::vector<std::string> starred) const
    {
        SyncSnapshot snapshot;
        snapshot.feeds = {fAlpha, fBeta};
        snapshot.readIds = std::move(read);
        snapshot.starredIds = std::move(starred);
        return snapshot;
    }

    uint32_t Flags(std::string_view headline) const
    {
        const NewsList* item = FindNews(headline);
        return item ? item->flags : 0xFFFFFFFF;
    }

    SyncFeed fAlpha;
    SyncFeed fBeta;
    std::vector<SyncItem> fItems;
    SyncSnapshot fFirst;
};

TEST_F(SyncMirrorItems, ItemsGoThroughTheMergeFiltersAndTicker)
{
    SetNewsFilterList(ReadFilterList("Breaking\tNone\tFlash\n"));
    Open();
    const SyncMirrorResult result = ApplySyncSnapshot(nullptr, fAccount, fFirst);
    EXPECT_EQ(result.itemsMapped, 3u);
    EXPECT_EQ(HeadlinesOf(Find("Alpha")), (std::vector<std::string>{"Breaking news", "Quiet news", "Plain news"}));
    EXPECT_EQ(fDrawn.tickerHeadlines, std::vector<std::string>{"Breaking news"});
    EXPECT_TRUE(Flags("Breaking news") & kNewsFlagHot);
    EXPECT_FALSE(Flags("Plain news") & kNewsFlagHot);
    for (const SyncItem& item : fItems)
        EXPECT_TRUE(IsKnownSyncItem(fAccount, item.id)) << item.id;
    EXPECT_FALSE(IsKnownSyncItem(fAccount, "tag:google.com,2005:reader/item/0000000000000bad"));

    // The next harvest brings one new item; the earlier ones stay, once each.
    SyncSnapshot next = States({}, {});
    next.items = {TestItem(fAlpha, 4, "Later news")};
    ApplySyncSnapshot(nullptr, fAccount, next);
    EXPECT_EQ(HeadlinesOf(Find("Alpha")).size(), 4u);
    EXPECT_NE(FindNews("Later news"), nullptr);

    // An item of a feed the account does not list is skipped, not misfiled.
    SyncSnapshot stray = States({}, {});
    SyncItem orphan = TestItem(fAlpha, 5, "Orphan");
    orphan.feedId = "feed/http://127.0.0.1:1/gone.xml";
    stray.items = {orphan};
    EXPECT_EQ(ApplySyncSnapshot(nullptr, fAccount, stray).itemsSkipped, 1u);
    EXPECT_EQ(FindNews("Orphan"), nullptr);

    // A later run lists them from the cache before any synchronisation.
    Reopen();
    EXPECT_EQ(HeadlinesOf(Find("Alpha")).size(), 4u);
}

TEST_F(SyncMirrorItems, ReadAndStarredStatesAreAppliedAndReleased)
{
    Open();
    ApplySyncSnapshot(nullptr, fAccount, fFirst);
    NewsList* localKept = AddViewerNews(*fViewer, Find("Local"), kNewsFlagPermanent, "Mine", "http://127.0.0.1:1/m");

    SyncMirrorResult result = ApplySyncSnapshot(nullptr, fAccount, States({fItems[0].id}, {fItems[1].id}));
    EXPECT_EQ(result.markedRead, 1u);
    EXPECT_EQ(result.held, 1u);
    EXPECT_TRUE(Flags("Breaking news") & kNewsFlagRead);
    EXPECT_TRUE(Flags("Quiet news") & kNewsFlagPermanent);
    EXPECT_FALSE(Flags("Plain news") & (kNewsFlagRead | kNewsFlagPermanent));

    // No longer starred there: released here. The user's own permanent
    // item, and an item the account never gave, are not the account's.
    result = ApplySyncSnapshot(nullptr, fAccount, States({}, {}));
    EXPECT_EQ(result.released, 1u);
    EXPECT_FALSE(Flags("Quiet news") & kNewsFlagPermanent);
    EXPECT_TRUE(localKept->flags & kNewsFlagPermanent);
    // Read stays read: the read list covers only a recent window.
    EXPECT_TRUE(Flags("Breaking news") & kNewsFlagRead);
}

// The states the server gives are marks like the user's: every listener of
// the viewer (the window, which repaints their rows) hears them, while the
// mirror sends none of them back.
TEST_F(SyncMirrorItems, TheServersStatesReachTheViewersListeners)
{
    struct Heard {
        NewsMarkKind kind;
        std::vector<std::string> headlines;
        std::vector<uint32_t> rows;
        bool operator==(const Heard&) const = default;
    };
    class Listener final : public ViewerListener {
    public:
        void NewsMarked(const NewsMarkChange& change) override
        {
            Heard heard{change.kind, {}, {change.rows.begin(), change.rows.end()}};
            for (const NewsList* item : change.items)
                heard.headlines.push_back(item->headline.str());
            marks.push_back(heard);
        }
        std::vector<Heard> marks;
    };

    Open();
    ApplySyncSnapshot(nullptr, fAccount, fFirst);
    std::vector<SyncChange> sent;
    StartSyncMirror({fAccount}, [&sent](const SyncAccount&, std::vector<SyncChange> changes) {
        sent.insert(sent.end(), changes.begin(), changes.end());
    });
    Listener window;
    const ViewerListening listening = ListenToViewer(window);
    const SubscriptionList* alpha = Find("Alpha");
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(alpha->parent, nullptr);
    const uint32_t feedRows[] = {alpha->sid, alpha->parent->sid};

    ApplySyncSnapshot(nullptr, fAccount, States({fItems[0].id, fItems[2].id}, {fItems[1].id}));
    const uint32_t cool = FindCoolSubscriptionID(fViewer->subscriptions);
    ASSERT_NE(cool, 0u);
    EXPECT_EQ(window.marks,
              (std::vector<Heard>{{NewsMarkKind::kRead, {"Breaking news", "Plain news"}, {feedRows[0], feedRows[1]}},
                                  {NewsMarkKind::kHeld, {"Quiet news"}, {feedRows[0], feedRows[1], cool}}}));

    window.marks.clear();
    ApplySyncSnapshot(nullptr, fAccount, States({}, {}));
    EXPECT_EQ(FindCoolSubscriptionID(fViewer->subscriptions), 0u) << "nothing permanent is left";
    EXPECT_EQ(window.marks,
              (std::vector<Heard>{{NewsMarkKind::kReleased, {"Quiet news"}, {feedRows[0], feedRows[1]}}}));
    EXPECT_TRUE(sent.empty()) << "the server's own states go nowhere";
}

TEST_F(SyncMirrorItems, AFeedThatLeftTheAccountStaysWhileItHoldsPermanentNews)
{
    Open();
    ApplySyncSnapshot(nullptr, fAccount, fFirst);
    ApplySyncSnapshot(nullptr, fAccount, States({}, {fItems[1].id}));
    ASSERT_TRUE(Flags("Quiet news") & kNewsFlagPermanent);

    // A list that came back without the feeds (an unsubscription elsewhere,
    // or a server's bad day) takes the feed without permanent news only,
    // and no later starred list releases what stays.
    SyncSnapshot empty;
    SyncMirrorResult result = ApplySyncSnapshot(nullptr, fAccount, empty);
    EXPECT_EQ(result.feedsRemoved, 1u);
    EXPECT_EQ(result.feedsKept, 1u);
    EXPECT_EQ(Find("Beta"), nullptr);
    ASSERT_NE(Find("Alpha"), nullptr);
    result = ApplySyncSnapshot(nullptr, fAccount, empty);
    EXPECT_EQ(result.released, 0u);
    EXPECT_TRUE(Flags("Quiet news") & kNewsFlagPermanent);

    // Released by the user, it goes with the next synchronisation.
    FindNews("Quiet news")->flags &= ~kNewsFlagPermanent;
    EXPECT_EQ(ApplySyncSnapshot(nullptr, fAccount, empty).feedsRemoved, 1u);
    EXPECT_EQ(Find("Alpha"), nullptr);
}

WorkerTask ApplyInSteps(SyncAccount account, SyncSnapshot snapshot, SyncMirrorResult* result, OSStatus* status)
{
    *status = co_await ApplySyncSnapshotInSteps(nullptr, std::move(account), std::move(snapshot), result);
}

TEST_F(SyncMirrorItems, InStepsTheEventLoopTurnsBetweenFeedsAndTheOutcomeIsTheSame)
{
    Open();
    SyncSnapshot snapshot = fFirst;
    snapshot.items.push_back(TestItem(fBeta, 4, "Other news"));
    snapshot.starredIds = {fItems[1].id};
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
    ticker.start(0);
    SyncMirrorResult result;
    OSStatus status = 1;
    StartWorkerTask(ApplyInSteps(fAccount, snapshot, &result, &status));
    ASSERT_TRUE(SpinUntil([&] { return status != 1; }, 10000));
    EXPECT_EQ(status, kNoErr);
    // The tree, two feeds, the states and the save: four turns at least.
    EXPECT_GE(turns, 4);
    EXPECT_EQ(result.feedsAdded, 2u);
    EXPECT_EQ(result.itemsMapped, 4u);
    EXPECT_EQ(result.held, 1u);
    EXPECT_TRUE(Flags("Quiet news") & kNewsFlagPermanent);
    ForgetSyncMirrorState();
    EXPECT_TRUE(IsKnownSyncItem(fAccount, snapshot.items.back().id)) << "the map was saved";
}

TEST_F(SyncMirrorItems, TheItemMapSurvivesAReload)
{
    Open();
    ApplySyncSnapshot(nullptr, fAccount, fFirst);
    Reopen();
    EXPECT_TRUE(IsKnownSyncItem(fAccount, fItems[2].id));
    ApplySyncSnapshot(nullptr, fAccount, States({fItems[2].id}, {fItems[2].id}));
    EXPECT_TRUE(Flags("Plain news") & kNewsFlagRead);
    EXPECT_TRUE(Flags("Plain news") & kNewsFlagPermanent);
}

TEST_F(SyncMirrorItems, ADamagedMapIsReportedKeptAsideAndCostsNoNews)
{
    Open();
    ApplySyncSnapshot(nullptr, fAccount, fFirst);
    Close();
    ForgetSyncMirrorState();
    const std::filesystem::path file = GetSyncItemMapFile(SyncAccountTag(fAccount).substr(5));
    std::optional<std::string> data = GetDataFromFile(file);
    ASSERT_TRUE(data);
    // The first item line broken, a stray escape, and the tail cut short.
    const size_t firstLine = data->find('\n') + 1;
    data->replace(firstLine, data->find('\t', firstLine) - firstLine + 1, "\\q");
    data->resize(data->size() - 10);
    ASSERT_EQ(PutDataToFile(file, *data), kNoErr);

    Open();
    testing::internal::CaptureStdout();
    const bool knownAfter = IsKnownSyncItem(fAccount, fItems[0].id) + IsKnownSyncItem(fAccount, fItems[1].id) +
        IsKnownSyncItem(fAccount, fItems[2].id);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("damaged"), std::string::npos) << log;
    EXPECT_TRUE(knownAfter);
    EXPECT_TRUE(IsExistFile(file.string() + ".damaged"));

    // The items the map lost come again: the merge knows them, none doubles.
    const SyncMirrorResult result = ApplySyncSnapshot(nullptr, fAccount, fFirst);
    EXPECT_EQ(result.itemsMapped, 3u);
    EXPECT_EQ(HeadlinesOf(Find("Alpha")).size(), 3u);
    for (const SyncItem& item : fItems)
        EXPECT_TRUE(IsKnownSyncItem(fAccount, item.id));
}

} // namespace
