// The marks on items without a window: reading retains in a subscription
// that keeps read items, permanent and released items with their files, the
// cool list's one rule (it goes when nothing is permanent, but not while it
// is shown, and never frees an item still listed), and downloads.
#include "ScratchSpace.h"
#include "ViewerTestSupport.h"

#include "feeds/PermanentsFile.h"
#include "model/NewsList.h"
#include "viewer/NewsMarks.h"
#include "viewer/PseudoLists.h"
#include "viewer/SubscriptionPaneRules.h"
#include "viewer/ViewerOperations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Two feeds (one keeps read items) with an item each, in scratch folders
// so the kept-items files land there.
class NewsMarks : public testing::Test {
protected:
    NewsMarks()
    {
        fKeeping = AddFeed("Keeping", kOptionRetainRead);
        fPlain = AddFeed("Plain", 0);
        fKept = AddNews(fKeeping, "kept when read");
        fOrdinary = AddNews(fPlain, "ordinary");
    }
    ~NewsMarks() override
    {
        DisposeNewsList(fViewer.news);
        DisposeSubscriptionList(fViewer.subscriptions);
    }

    SubscriptionList* AddFeed(std::string_view name, uint32_t options)
    {
        SubscriptionList node;
        node.siteType = kSiteTypeRSS;
        node.name = name;
        node.orderID = ++fOrder;
        node.options = options;
        node.accessURL = "http://127.0.0.1:1/" + std::string(name) + ".rss";
        fViewer.subscriptions = AddSubscriptionList(fViewer.subscriptions, node);
        return FindSubscriptionByID(fViewer.subscriptions, node.sid);
    }

    NewsList* AddNews(SubscriptionList* parent, std::string_view headline, uint32_t flags = 0)
    {
        return AddViewerNews(fViewer, parent, flags, headline, "http://127.0.0.1:1/" + std::string(headline));
    }

    static bool Exists(const std::filesystem::path& file) { return std::filesystem::exists(file); }

    ScratchFolder fHome;
    ScopedVariable fCache{"XDG_CACHE_HOME", (fHome / "cache").string()};
    ScopedVariable fData{"XDG_DATA_HOME", (fHome / "data").string()};
    ViewerState fViewer;
    uint32_t fOrder = 0;
    SubscriptionList* fKeeping = nullptr;
    SubscriptionList* fPlain = nullptr;
    NewsList* fKept = nullptr;
    NewsList* fOrdinary = nullptr;
};

using Items = std::vector<NewsList*>;

} // namespace

/* ---- Reading ---- */

TEST_F(NewsMarks, ReadingRetainsOnlyWhereTheSubscriptionKeepsReadItems)
{
    NewsList* orphan = AddNews(nullptr, "no subscription");
    struct Case {
        const char* what;
        NewsList* item;
        uint32_t marked;
        uint32_t flags;
        bool retainsFile;
    } const cases[] = {
        {"an item of a plain feed is read only", fOrdinary, 1, kNewsFlagRead, false},
        {"an item without a subscription is read only", orphan, 1, kNewsFlagRead, false},
        {"an item of a keeping feed is retained, and saved", fKept, 1, kNewsFlagRead | kNewsFlagRetained, true},
        {"an item read already is left as it is", fKept, 0, kNewsFlagRead | kNewsFlagRetained, true},
    };
    for (const Case& c : cases) {
        const uint32_t saves = fViewer.markCount;
        EXPECT_EQ(ReadNews(fViewer, Items{c.item, nullptr}), c.marked) << c.what;
        EXPECT_EQ(c.item->flags, c.flags) << c.what;
        EXPECT_EQ(fViewer.markCount, saves + c.marked) << c.what;
        EXPECT_EQ(Exists(GetRetainRdfFile()), c.retainsFile) << c.what;
    }
}

TEST_F(NewsMarks, TheTickersReadKeySavesTheRetainedItemToo)
{
    // Read through the viewer's operation, as the ticker's keys do.
    ASSERT_TRUE(MarkNewsReadInViewer(&fViewer, fKept->nid));
    EXPECT_TRUE(fKept->flags & kNewsFlagRetained);
    ASSERT_TRUE(Exists(GetRetainRdfFile()));
    EXPECT_FALSE(MarkNewsReadInViewer(&fViewer, fKept->nid)); // read already
    EXPECT_FALSE(MarkNewsReadInViewer(&fViewer, 0));
}

/* ---- Permanent and released ---- */

TEST_F(NewsMarks, HoldingWritesThePermanentsAndAddsTheCoolListOnce)
{
    EXPECT_EQ(HoldNews(fViewer, Items{}), 0u);
    EXPECT_FALSE(Exists(GetPermanentRdfFile()));
    EXPECT_EQ(FindCoolSubscriptionID(fViewer.subscriptions), 0u);

    EXPECT_EQ(HoldNews(fViewer, Items{fOrdinary, fKept}), 2u);
    EXPECT_TRUE(fOrdinary->flags & kNewsFlagPermanent);
    EXPECT_TRUE(Exists(GetPermanentRdfFile()));
    const uint32_t cool = FindCoolSubscriptionID(fViewer.subscriptions);
    EXPECT_NE(cool, 0u);
    EXPECT_EQ(HoldNews(fViewer, Items{fOrdinary}), 0u); // permanent already
    EXPECT_EQ(FindCoolSubscriptionID(fViewer.subscriptions), cool);
    // Items keep their own subscription; the cool list lists them anyway.
    EXPECT_EQ(fOrdinary->parent, fPlain);
}

TEST_F(NewsMarks, ReleasingTheLastKeptItemsDeletesTheirFilesAndTheCoolList)
{
    ReadNews(fViewer, Items{fKept});
    HoldNews(fViewer, Items{fOrdinary, fKept});
    EXPECT_EQ(ReleaseNews(fViewer, Items{fOrdinary}), 1u);
    EXPECT_TRUE(Exists(GetPermanentRdfFile()));
    EXPECT_NE(FindCoolSubscriptionID(fViewer.subscriptions), 0u);
    EXPECT_EQ(ReleaseNews(fViewer, Items{fOrdinary}), 0u); // nothing kept any more

    // Released takes the retained mark too.
    EXPECT_EQ(ReleaseNews(fViewer, Items{fKept}), 1u);
    EXPECT_FALSE(IsKeptNews(*fKept));
    EXPECT_FALSE(Exists(GetPermanentRdfFile()));
    EXPECT_FALSE(Exists(GetRetainRdfFile()));
    EXPECT_EQ(FindCoolSubscriptionID(fViewer.subscriptions), 0u);
}

/* ---- The cool list's rule ---- */

TEST_F(NewsMarks, TheCoolListShownStaysUntilTheSelectionMovesOn)
{
    HoldNews(fViewer, Items{fOrdinary});
    const uint32_t cool = FindCoolSubscriptionID(fViewer.subscriptions);
    fViewer.subscriptionID = cool;
    ReleaseNews(fViewer, Items{fOrdinary});
    EXPECT_EQ(FindCoolSubscriptionID(fViewer.subscriptions), cool);
    EXPECT_EQ(DropEmptyCoolSubscription(fViewer), CoolListFate::kKeptWhileShown);

    // A new permanent item while it is shown: it stays for good.
    HoldNews(fViewer, Items{fKept});
    fViewer.subscriptionID = fPlain->sid;
    EXPECT_EQ(DropEmptyCoolSubscription(fViewer), CoolListFate::kKept);
    ReleaseNews(fViewer, Items{fKept});
    EXPECT_EQ(FindCoolSubscriptionID(fViewer.subscriptions), 0u);
    EXPECT_EQ(DropEmptyCoolSubscription(fViewer), CoolListFate::kNone);
}

TEST_F(NewsMarks, ItemsTheCoolListAdoptedOutliveItWithoutASubscription)
{
    // A permanent item whose feed is gone, as the permanents file gives it.
    NewsList* adopted = AddNews(nullptr, "from a gone feed", kNewsFlagPermanent | kNewsFlagRead);
    const uint32_t cool = AppendCoolSubscriptionIfNeeded(fViewer);
    ASSERT_NE(cool, 0u);
    EXPECT_EQ(adopted->parent, FindSubscriptionByID(fViewer.subscriptions, cool));
    EXPECT_EQ(fOrdinary->parent, fPlain); // only items without a subscription are adopted

    // Released while another list shows it: the item stays in the global
    // list, with no pointer to the freed cool list.
    fViewer.subscriptionID = kKeywordSubscriptionID;
    EXPECT_EQ(ReleaseNews(fViewer, Items{adopted}), 1u);
    EXPECT_EQ(FindCoolSubscriptionID(fViewer.subscriptions), 0u);
    EXPECT_EQ(CountNews(fViewer.news), 3u);
    EXPECT_EQ(FindNewsByID(fViewer.news, adopted->nid), adopted);
    EXPECT_EQ(adopted->parent, nullptr);

    // A later cool list adopts only permanent items.
    HoldNews(fViewer, Items{fOrdinary});
    EXPECT_EQ(adopted->parent, nullptr);
}

/* ---- Downloads ---- */

TEST_F(NewsMarks, ADownloadMarksTheItemOfItsEnclosure)
{
    fOrdinary->objectURL = "http://127.0.0.1:1/episode.mp3";
    EXPECT_EQ(MarkNewsDownloaded(fViewer, "http://127.0.0.1:1/other.mp3"), 0u);
    EXPECT_EQ(MarkNewsDownloaded(fViewer, "http://127.0.0.1:1/episode.mp3"), fOrdinary->nid);
    EXPECT_TRUE(fOrdinary->flags & kNewsFlagDownloaded);
}
