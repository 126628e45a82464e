// The subscription pane's rules without widgets: row texts, counts and icons
// per state, the user's order, the selection's meaning, drag moves, drops,
// removal refusals and the pseudo lists, on small trees built in memory.
#include "NetTestSupport.h"
#include "ViewerTestSupport.h"

#include "model/NewsList.h"
#include "viewer/SubscriptionPaneModel.h"
#include "viewer/ViewerOperations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Sids = std::vector<uint32_t>;

// A viewer state with a tree and news built by the test; the cache folder
// points into scratch space since removal deletes cache files.
class PaneTree : public testing::Test {
protected:
    // Every test builds its own tree and news in fViewer, so both are freed here.
    ~PaneTree() override
    {
        DisposeSubscriptionList(fViewer.subscriptions);
        DisposeNewsList(fViewer.news);
    }

    // A member goes into its folder's child list and a top-level row into the root list. The row
    // is looked up again from the root, so FindSubscriptionByID must find members inside folders
    // too. Only feeds get an access URL, made from the name.
    SubscriptionList* Add(SiteType type, std::string_view name, uint32_t order, SubscriptionList* folder = nullptr)
    {
        SubscriptionList node;
        node.siteType = type;
        node.name = name;
        node.orderID = order;
        node.parent = folder;
        if (type == kSiteTypeRSS)
            node.accessURL = "http://127.0.0.1:1/" + std::string(name) + ".rss";
        if (folder)
            folder->child = AddSubscriptionList(folder->child, node);
        else
            fViewer.subscriptions = AddSubscriptionList(fViewer.subscriptions, node);
        return FindSubscriptionByID(fViewer.subscriptions, node.sid);
    }

    // A row of every kind: a folder with a feed in it, a feed, a mail
    // account, a keyword list and the hot list.
    struct EveryKind {
        SubscriptionList* folder;
        SubscriptionList* inner;
        SubscriptionList* outer;
        SubscriptionList* mail;
        SubscriptionList* keyword;
        SubscriptionList* hot;
    };
    // Gives the hot list order 0, which sorts it above every other row, as
    // RowsFollowTheUsersOrderThenTheirNames shows.
    EveryKind AddEveryKind()
    {
        EveryKind rows{};
        rows.folder = Add(kSiteTypeGroup, "Folder", 1);
        rows.inner = Add(kSiteTypeRSS, "Inner", 2, rows.folder);
        rows.outer = Add(kSiteTypeRSS, "Outer", 3);
        rows.mail = Add(kSiteTypePOP, "Mail", 4);
        rows.keyword = Add(kSiteTypePseudo, "comet", 5);
        rows.hot = Add(kSiteTypeHotList, "! Hot NEWS !", 0);
        return rows;
    }

    NewsList* AddNews(SubscriptionList* parent, uint32_t flags, std::string_view headline = "Item")
    {
        return AddViewerNews(fViewer, parent, flags, headline);
    }

    // The rows' names in display order, members after their folder.
    std::vector<std::string> Rows()
    {
        // A fresh model is built for each call, so the names follow the tree as it is now, not as
        // an older model saw it.
        SubscriptionPaneModel model(&fViewer);
        std::vector<std::string> names;
        for (uint32_t sid : model.RowsInOrder())
            names.emplace_back(FindSubscriptionByID(fViewer.subscriptions, sid)->name.view());
        return names;
    }

    std::string Text(SubscriptionPaneModel& model, const SubscriptionList* node)
    {
        // The row's display text, including any "(n)" count.
        return model.IndexOf(node->sid).data().toString().toStdString();
    }

    SubscriptionIcon Icon(SubscriptionPaneModel& model, const SubscriptionList* node)
    {
        // The icon is stored as an int under kIconRole and turned back into the enum here.
        return SubscriptionIcon(model.IndexOf(node->sid).data(SubscriptionPaneModel::kIconRole).toInt());
    }

    ScratchFolder fHome;
    ScopedVariable fCache{"XDG_CACHE_HOME", (fHome / "cache").string()};
    ScopedVariable fData{"XDG_DATA_HOME", (fHome / "data").string()};
    ViewerState fViewer;
};

/* ---- Row content ---- */

TEST(SubscriptionPaneRows, FeedIconFollowsTheFirstRuleThatHolds)
{
    // Only its address is used, as a non-null iconRef that stands for a feed with its own icon.
    static int siteIcon = 0;
    struct Case {
        const char* what;
        int32_t accessErrors;
        const void* iconRef;
        AccessState state;
        uint32_t flags;
        uint32_t unread;
        SubscriptionIcon icon;
    };
    // The rows run in priority order. A negative accessErrors wins even while fetching with unread
    // items. Next comes an own icon, even on a feed never fetched. Then never fetched, then
    // accessing. A finished feed shows all-read for 0 unread and the plain icon otherwise. The
    // search flag picks the search forms, but an error still wins.
    const Case cases[] = {
        {"failure beats everything", -3, &siteIcon, kAccessStateAccessing, 0, 4, SubscriptionIcon::kRssError},
        {"own icon beats never fetched", 0, &siteIcon, kAccessStateNever, 0, 0, SubscriptionIcon::kSiteIcon},
        {"never fetched", 0, nullptr, kAccessStateNever, 0, 7, SubscriptionIcon::kRssInit},
        {"accessing", 0, nullptr, kAccessStateAccessing, 0, 0, SubscriptionIcon::kRssAccessing},
        {"done, all read", 0, nullptr, kAccessStateDone, 0, 0, SubscriptionIcon::kRssAllRead},
        {"done, unread", 0, nullptr, kAccessStateDone, 0, 2, SubscriptionIcon::kRss},
        {"search accessing", 0, nullptr, kAccessStateAccessing, kSubscriptionFlagSearch, 0,
         SubscriptionIcon::kRssSearchAccessing},
        {"search all read", 0, nullptr, kAccessStateDone, kSubscriptionFlagSearch, 0,
         SubscriptionIcon::kRssSearchAllRead},
        {"search unread", 0, nullptr, kAccessStateDone, kSubscriptionFlagSearch, 1, SubscriptionIcon::kRssSearch},
        {"search failed", -1, nullptr, kAccessStateDone, kSubscriptionFlagSearch, 1, SubscriptionIcon::kRssError},
    };
    for (const Case& c : cases) {
        SubscriptionList feed;
        feed.siteType = kSiteTypeRSS;
        feed.accessErrors = c.accessErrors;
        feed.iconRef = c.iconRef;
        feed.accessState = c.state;
        feed.flags = c.flags;
        EXPECT_EQ(ChooseFeedIcon(feed, c.unread), c.icon) << c.what;
    }
}

TEST(SubscriptionPaneRows, TextAndIconPerKind)
{
    struct Case {
        SiteType type;
        const char* name;
        uint32_t count;
        CountDisplay display;
        const char* text;
        SubscriptionIcon icon;
    };
    // A zero count or hidden counts drop the "(n)", and an empty name shows "Untitled". The cool
    // list never shows its count. A keyword row is quoted with spaces, and with nothing unread it
    // takes the all-read icon instead of its own.
    const Case cases[] = {
        {kSiteTypeRSS, "News", 3, CountDisplay::kShown, "News (3)", SubscriptionIcon::kRssInit},
        {kSiteTypeRSS, "News", 3, CountDisplay::kHidden, "News", SubscriptionIcon::kRssInit},
        {kSiteTypeRSS, "News", 0, CountDisplay::kShown, "News", SubscriptionIcon::kRssInit},
        {kSiteTypeRSS, "", 5, CountDisplay::kShown, "Untitled", SubscriptionIcon::kRssInit},
        {kSiteTypePOP, "Mail", 9, CountDisplay::kShown, "Mail (9)", SubscriptionIcon::kMail},
        {kSiteTypeHotList, "! Hot NEWS !", 2, CountDisplay::kShown, "! Hot NEWS ! (2)", SubscriptionIcon::kRssHot},
        {kSiteTypeCoolList, "! Cool NEWS !", 6, CountDisplay::kShown, "! Cool NEWS !", SubscriptionIcon::kRssCool},
        {kSiteTypeGroup, "Folder", 4, CountDisplay::kShown, "Folder (4)", SubscriptionIcon::kFolder},
        {kSiteTypePseudo, "mars moon", 2, CountDisplay::kShown, "\" mars moon \" (2)",
         SubscriptionIcon::kPseudoFeedIcon},
        {kSiteTypePseudo, "mars moon", 0, CountDisplay::kShown, "\" mars moon \"", SubscriptionIcon::kRssAllRead},
    };
    for (const Case& c : cases) {
        SubscriptionList node;
        node.siteType = c.type;
        node.name = c.name;
        EXPECT_EQ(MakeRowText(node, c.count, c.display), c.text) << c.name;
        EXPECT_EQ(ChooseRowIcon(node, c.count), c.icon) << c.name;
    }
}

TEST(SubscriptionPaneRows, NamesCompareCaselessWithNumbersByValue)
{
    EXPECT_LT(CompareNamesNaturally("Feed 9", "Feed 10"), 0);
    EXPECT_LT(CompareNamesNaturally("feed 2", "Feed 10"), 0);
    EXPECT_EQ(CompareNamesNaturally("NEWS", "news"), 0);
    // Compared by numeric value, so leading zeros are ignored and 7 sorts before 8.
    EXPECT_LT(CompareNamesNaturally("a007", "a8"), 0);
    EXPECT_GT(CompareNamesNaturally("b", "A"), 0);
    // A name that is a prefix of the other sorts first.
    EXPECT_LT(CompareNamesNaturally("Feed", "Feed 1"), 0);
    // Both runs of digits exceed the 64-bit range, so the comparison cannot rest on parsing them
    // into an integer. The longer number sorts later.
    EXPECT_LT(CompareNamesNaturally("x99999999999999999999", "x100000000000000000000"), 0);
}

TEST_F(PaneTree, RowsFollowTheUsersOrderThenTheirNames)
{
    SubscriptionList* folder = Add(kSiteTypeGroup, "Folder", 2);
    Add(kSiteTypeRSS, "Late", 9);
    Add(kSiteTypeRSS, "Feed 10", 3);
    Add(kSiteTypeRSS, "feed 9", 3);
    Add(kSiteTypeRSS, "Inner b", 6, folder);
    Add(kSiteTypeRSS, "Inner a", 5, folder);
    Add(kSiteTypeHotList, "! Hot NEWS !", 0);
    // Order comes first: hot (0), then Folder (2) with its members by their own orders, 5 then 6,
    // even though "Inner b" was added first. "feed 9" and "Feed 10" share order 3, so their names
    // decide, compared by number and ignoring case.
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{"! Hot NEWS !", "Folder", "Inner a", "Inner b", "feed 9", "Feed 10", "Late"}));
}

/* ---- Counts ---- */

TEST_F(PaneTree, CountsOfEveryKindComeFromTheNewsList)
{
    auto [folder, inner, outer, mail, keyword, hot] = AddEveryKind();
    // The keyword "comet" matches "Comet seen", which is unread, but not "Comet gone", which is
    // read, so the keyword row counts 1.
    AddNews(inner, 0, "Comet seen");
    AddNews(inner, kNewsFlagRead, "Comet gone");
    AddNews(outer, kNewsFlagHot, "Hot one");
    AddNews(outer, kNewsFlagHot | kNewsFlagRead, "Hot, read");
    // The mail row still shows 2 with one item read, so mail counts differently from feeds.
    AddNews(mail, kNewsFlagRead);
    AddNews(mail, 0);
    // A finished fetch is what lets the icon turn to all-read once the feed has nothing unread.
    outer->accessState = kAccessStateDone;

    SubscriptionPaneModel model(&fViewer);
    EXPECT_EQ(Text(model, folder), "Folder (1)");
    EXPECT_EQ(Text(model, inner), "Inner (1)");
    EXPECT_EQ(Text(model, outer), "Outer (1)");
    EXPECT_EQ(Text(model, mail), "Mail (2)");
    EXPECT_EQ(Text(model, keyword), "\" comet \" (1)");
    EXPECT_EQ(Text(model, hot), "! Hot NEWS ! (1)");
    EXPECT_EQ(Icon(model, keyword), SubscriptionIcon::kPseudoFeedIcon);

    // Reading the last unread items: one row's redraw recounts it, its folder
    // and the hot list.
    MarkAllNews(fViewer.news, kNewsFlagRead);
    // A change to one row recounts that row and the hot list, since the hot items lived in outer.
    model.RowChanged(outer->sid);
    EXPECT_EQ(Text(model, outer), "Outer");
    EXPECT_EQ(Icon(model, outer), SubscriptionIcon::kRssAllRead);
    EXPECT_EQ(Text(model, hot), "! Hot NEWS !");
    // Recounting a member also refreshes its folder's total.
    model.RowChanged(inner->sid);
    EXPECT_EQ(Text(model, folder), "Folder");

    // With counts off a keyword row never counts, so it shows all read.
    AddNews(inner, 0, "Comet again");
    model.SetCountDisplay(CountDisplay::kHidden);
    EXPECT_EQ(Text(model, keyword), "\" comet \"");
    EXPECT_EQ(Icon(model, keyword), SubscriptionIcon::kRssAllRead);
    EXPECT_EQ(Text(model, inner), "Inner");
    model.SetCountDisplay(CountDisplay::kShown);
    EXPECT_EQ(Text(model, keyword), "\" comet \" (1)");
}

// The rows of one tick recounted together read as a fresh count reads them,
// for every kind of row asked for and either count display, in one walk.
TEST_F(PaneTree, RowsRecountedTogetherMatchAFreshCountInOneWalk)
{
    auto [folder, inner, outer, mail, keyword, hot] = AddEveryKind();
    struct Case {
        const char* what;
        std::vector<SubscriptionList*> rows;
        bool newItems;
        CountDisplay display;
    } const cases[] = {
        {"feeds of a folder and the top level", {inner, outer}, true, CountDisplay::kShown},
        {"a feed asked twice, the mail account", {outer, mail, outer}, true, CountDisplay::kShown},
        {"the folder, the keyword and hot rows", {folder, keyword, hot}, false, CountDisplay::kShown},
        {"counts hidden", {inner, keyword}, true, CountDisplay::kHidden},
    };
    for (const Case& c : cases) {
        // A new model per case, over news that keeps growing, since every case adds three items to
        // each feed in the shared fViewer.
        SubscriptionPaneModel model(&fViewer);
        model.SetCountDisplay(c.display);
        // What a round brings: new comets, hot and read items in every feed.
        for (SubscriptionList* feed : {inner, outer, mail}) {
            AddNews(feed, 0, "Comet over " + std::string(feed->name.view()));
            AddNews(feed, kNewsFlagHot, "Hot news");
            AddNews(feed, kNewsFlagRead, "Old comet");
        }
        std::vector<uint32_t> sids;
        for (const SubscriptionList* row : c.rows)
            sids.push_back(row->sid);
        // CountWalks counts passes over the news list. RowsChanged must add exactly one, however
        // many rows are named, repeats included.
        const uint32_t walks = model.CountWalks();
        EXPECT_TRUE(model.RowsChanged(sids, {}, c.newItems));
        EXPECT_EQ(model.CountWalks(), walks + 1) << c.what;
        // The running unread total must equal a full recount of the list.
        EXPECT_EQ(model.UnreadNewsTotal(), CountUnreadNews(fViewer.news)) << c.what;
        SubscriptionPaneModel fresh(&fViewer);
        fresh.SetCountDisplay(c.display);
        std::vector<const SubscriptionList*> checked(c.rows.begin(), c.rows.end());
        // The hot row is always compared, since its count moves with any feed. The keyword row is
        // compared only when new items came in.
        checked.push_back(hot);
        if (c.newItems)
            checked.push_back(keyword);
        for (const SubscriptionList* row : checked)
            EXPECT_EQ(Text(model, row), Text(fresh, row)) << c.what << ": " << row->name.view();
    }
}

TEST_F(PaneTree, FiveHundredSubscriptionsAndAHundredThousandItemsLoadQuickly)
{
    std::vector<SubscriptionList*> feeds;
    for (uint32_t n = 0; n < 500; ++n)
        feeds.push_back(Add(kSiteTypeRSS, "Feed " + std::to_string(n), n + 1));
    // Built as one chain and linked once: AddNewsList walks to the tail.
    NewsList* chain = nullptr;
    // Items are linked here by hand, so building 100,000 of them does not walk the list for each
    // one.
    NewsList* tail = nullptr;
    for (uint32_t n = 0; n < 100'000; ++n) {
        auto* item = new NewsList;
        item->type = kNewsTypeFeed;
        item->parent = feeds[n % feeds.size()];
        // Every third item (n = 0, 3, 6, ...) is read.
        item->flags = (n % 3 == 0) ? kNewsFlagRead : 0;
        (tail ? tail->next : chain) = item;
        tail = item;
    }
    // The viewer now owns the chain, and the fixture's destructor frees it.
    fViewer.news = chain;

    const auto start = std::chrono::steady_clock::now();
    SubscriptionPaneModel model(&fViewer);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    std::printf("  500 rows over 100000 items counted in %lld ms\n", static_cast<long long>(ms));
    EXPECT_LT(ms, 500);
    EXPECT_EQ(model.rowCount(), 500);
    // Feed 0 holds the items with n = 500k for k = 0..199, which is 200 of them. 500k is divisible
    // by 3 exactly when k is, which happens for 67 values of k, so 200 - 67 = 133 are unread.
    EXPECT_EQ(Text(model, feeds[0]), "Feed 0 (133)");
}

/* ---- Selection ---- */

TEST_F(PaneTree, SelectionBecomesTheCurrentSubscription)
{
    SubscriptionList* folder = Add(kSiteTypeGroup, "Folder", 1);
    SubscriptionList* inner = Add(kSiteTypeRSS, "Inner", 2, folder);
    SubscriptionList* keywordInFolder = Add(kSiteTypePseudo, "moon", 3, folder);
    SubscriptionList* mail = Add(kSiteTypePOP, "Mail", 4, folder);
    SubscriptionList* feed = Add(kSiteTypeRSS, "Feed", 5);
    SubscriptionList* keyword = Add(kSiteTypePseudo, "mars", 6);
    SubscriptionList* hot = Add(kSiteTypeHotList, "! Hot NEWS !", 0);
    SubscriptionList* tree = fViewer.subscriptions;

    // An empty selection resolves to no subscription, 0.
    EXPECT_EQ(ResolveCurrentSubscription(tree, Sids{}), 0u);
    EXPECT_EQ(ResolveCurrentSubscription(tree, Sids{feed->sid}), feed->sid);
    EXPECT_EQ(ResolveCurrentSubscription(tree, Sids{folder->sid}), folder->sid);
    // A keyword row resolves to the shared keyword ID, not to its own sid.
    EXPECT_EQ(ResolveCurrentSubscription(tree, Sids{keyword->sid}), kKeywordSubscriptionID);
    // Any selection of more than one row resolves to the selection ID.
    EXPECT_EQ(ResolveCurrentSubscription(tree, Sids{feed->sid, inner->sid}), kSelectionSubscriptionID);

    // A folder stands for its feeds and mail accounts; nothing twice.
    EXPECT_EQ(CreateSelectionArray(tree, Sids{folder->sid, inner->sid, feed->sid, keyword->sid}),
              (Sids{inner->sid, mail->sid, feed->sid}));
    (void)keywordInFolder;

    // The hot, cool and keyword rows stand alone.
    EXPECT_EQ(FindLoneRowsInSelection(tree, Sids{hot->sid, feed->sid, inner->sid}), Sids{hot->sid});
    // The hot row alone is not reported; it is listed only when other rows are selected with it.
    EXPECT_EQ(FindLoneRowsInSelection(tree, Sids{hot->sid}), Sids{});

    // For a multiple selection the last selected row is taken.
    EXPECT_EQ(GetLastCurrentSubscriptionID(Sids{feed->sid, inner->sid}, kSelectionSubscriptionID), inner->sid);
    // The keyword ID maps back to the keyword row actually selected.
    EXPECT_EQ(GetOneCurrentSubscriptionID(Sids{keyword->sid}, kKeywordSubscriptionID), keyword->sid);
    EXPECT_EQ(GetOneCurrentSubscriptionID(Sids{feed->sid}, feed->sid), feed->sid);
}

/* ---- Drag moves ---- */

class PaneMoves : public PaneTree {
protected:
    // Top-level order is First 1, Second 2, Third 3, Target 4, Folder 5 (Inner 6 inside it), Last
    // 7, Other 8, with the hot list at 0 first.
    PaneMoves()
    {
        first = Add(kSiteTypeRSS, "First", 1);
        second = Add(kSiteTypeRSS, "Second", 2);
        third = Add(kSiteTypeRSS, "Third", 3);
        target = Add(kSiteTypeRSS, "Target", 4);
        folder = Add(kSiteTypeGroup, "Folder", 5);
        inner = Add(kSiteTypeRSS, "Inner", 6, folder);
        last = Add(kSiteTypeRSS, "Last", 7);
        other = Add(kSiteTypeGroup, "Other", 8);
        hot = Add(kSiteTypeHotList, "! Hot NEWS !", 0);
    }
    // Given out of order on purpose: the moved rows end up in their tree order, First, Second,
    // Third, not in this order.
    std::vector<uint32_t> Three() const { return {third->sid, first->sid, second->sid}; }

    SubscriptionList *first, *second, *third, *target, *folder, *inner, *last, *other, *hot;
};

TEST_F(PaneMoves, RowsDroppedOnARowFollowItInTheirOrder)
{
    // Dropped on Last, the three rows follow it. The change also counts as a mark, so markCount
    // grows.
    EXPECT_EQ(DragMoveSubscriptionList(fViewer, Three(), DropPlace::kOnRow, last->sid), DragMoveResult::kMoved);
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{"! Hot NEWS !", "Target", "Folder", "Inner", "Last", "First", "Second", "Third",
                                        "Other"}));
    EXPECT_GT(fViewer.markCount, 0u);
}

TEST_F(PaneMoves, RowsDroppedInTheGapGoJustBeforeTheRow)
{
    // Dropped in the gap above Last, the rows go just before it.
    EXPECT_EQ(DragMoveSubscriptionList(fViewer, Three(), DropPlace::kBeforeRow, last->sid), DragMoveResult::kMoved);
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{"! Hot NEWS !", "Target", "Folder", "Inner", "First", "Second", "Third", "Last",
                                        "Other"}));
    // Dropped outside any row, with 0 as the target, the member leaves its folder and goes to the
    // very end at the top level.
    EXPECT_EQ(DragMoveSubscriptionList(fViewer, Sids{inner->sid}, DropPlace::kOutside, 0), DragMoveResult::kMoved);
    EXPECT_EQ(inner->parent, nullptr);
    EXPECT_EQ(Rows().back(), "Inner");
}

TEST_F(PaneMoves, RowsDroppedOnAMemberJoinItsFolderButFoldersOnlyReorder)
{
    // The feed dropped on a member joins that member's folder after it. The folder Other cannot
    // nest, so it stays top-level and is placed after Folder.
    EXPECT_EQ(DragMoveSubscriptionList(fViewer, Sids{target->sid, other->sid}, DropPlace::kOnRow, inner->sid),
              DragMoveResult::kMoved);
    EXPECT_EQ(target->parent, folder);
    EXPECT_EQ(other->parent, nullptr);
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{"! Hot NEWS !", "First", "Second", "Third", "Folder", "Inner", "Target",
                                        "Other", "Last"}));
}

TEST_F(PaneMoves, RefusedMovesChangeNothing)
{
    // A refused move must leave both the rows and markCount untouched.
    const std::vector<std::string> before = Rows();
    CapturedLog log;
    // A gap before a folder's member is refused, and the refusal is logged.
    EXPECT_EQ(DragMoveSubscriptionList(fViewer, Three(), DropPlace::kBeforeRow, inner->sid),
              DragMoveResult::kCannotDropInGroup);
    EXPECT_NE(log.Text().find("Cannot drop in group"), std::string::npos);
    // Dropping the rows onto one of themselves is refused.
    EXPECT_EQ(DragMoveSubscriptionList(fViewer, Three(), DropPlace::kOnRow, second->sid),
              DragMoveResult::kDroppedOnThemselves);
    // The hot list cannot be moved at all.
    EXPECT_EQ(DragMoveSubscriptionList(fViewer, Sids{hot->sid}, DropPlace::kOnRow, last->sid),
              DragMoveResult::kNothingMoved);
    EXPECT_FALSE(AcceptsSubscriptionMove(fViewer.subscriptions, hot->sid));
    EXPECT_TRUE(AcceptsSubscriptionMove(fViewer.subscriptions, inner->sid));
    EXPECT_EQ(Rows(), before);
    EXPECT_EQ(fViewer.markCount, 0u);
}

/* ---- Removal ---- */

TEST_F(PaneTree, RemovalIsRefusedDuringAFetchAndForThePseudoLists)
{
    SubscriptionList* folder = Add(kSiteTypeGroup, "Folder", 1);
    SubscriptionList* busy = Add(kSiteTypeRSS, "Busy", 2, folder);
    SubscriptionList* idle = Add(kSiteTypeRSS, "Idle", 3);
    SubscriptionList* hot = Add(kSiteTypeHotList, "! Hot NEWS !", 0);
    SubscriptionList* cool = Add(kSiteTypeCoolList, "! Cool NEWS !", 0);
    // A non-zero thread marks a fetch in progress for this row.
    busy->thread = 7;
    SubscriptionList* tree = fViewer.subscriptions;

    EXPECT_EQ(CheckRemovableSelection(tree, Sids{}), RemovalCheck::kNothingSelected);
    EXPECT_EQ(CheckRemovableSelection(tree, Sids{idle->sid}), RemovalCheck::kRemovable);
    EXPECT_EQ(CheckRemovableSelection(tree, Sids{idle->sid, busy->sid}), RemovalCheck::kUnremovable);
    // A folder is refused because it holds the busy feed.
    EXPECT_EQ(CheckRemovableSelection(tree, Sids{folder->sid}), RemovalCheck::kUnremovable);
    EXPECT_EQ(CheckRemovableSelection(tree, Sids{hot->sid}), RemovalCheck::kUnremovable);
    EXPECT_EQ(CheckRemovableSelection(tree, Sids{cool->sid}), RemovalCheck::kUnremovable);

    // Removal itself still skips the busy row if asked.
    EXPECT_EQ(RemoveSubscriptions(fViewer, Sids{busy->sid, idle->sid}), 1u);
    EXPECT_NE(FindSubscriptionByID(fViewer.subscriptions, busy->sid), nullptr);
    busy->thread = 0;
}

TEST_F(PaneTree, RemovingTheLastHotOrPermanentNewsTakesThePseudoListAlong)
{
    SubscriptionList* hotFeed = Add(kSiteTypeRSS, "Hot feed", 1);
    SubscriptionList* keeper = Add(kSiteTypeRSS, "Keeper", 2);
    AddNews(hotFeed, kNewsFlagHot);
    AddNews(keeper, 0);
    // A permanent item with no subscription, of the kind the cool list adopts.
    AddNews(nullptr, kNewsFlagPermanent | kNewsFlagRead, "Kept from a gone feed");
    Add(kSiteTypeHotList, "! Hot NEWS !", 0);
    const uint32_t cool = AppendCoolSubscription(fViewer);
    // A second call finds the existing cool list rather than adding another one.
    EXPECT_EQ(AppendCoolSubscription(fViewer), cool);
    // The one item counted is the adopted item without a subscription.
    EXPECT_EQ(CountNewsBySubscription(fViewer.news, FindSubscriptionByID(fViewer.subscriptions, cool)), 1u);
    fViewer.subscriptionID = hotFeed->sid;
    fViewer.newsID = fViewer.news->nid;

    // Removing the feed removes its item. With no hot item left, the hot list goes too, and the
    // current subscription and item, which pointed at it, are reset to 0. The cool list stays,
    // since a permanent item remains.
    EXPECT_EQ(RemoveSubscriptions(fViewer, std::vector<uint32_t>{hotFeed->sid}), 1u);
    EXPECT_EQ(FindHotSubscriptionID(fViewer.subscriptions), 0u);
    EXPECT_EQ(FindCoolSubscriptionID(fViewer.subscriptions), cool);
    EXPECT_EQ(CountNews(fViewer.news), 2u);
    EXPECT_EQ(fViewer.subscriptionID, 0u);
    EXPECT_EQ(fViewer.newsID, 0u);

    // The cool list goes once nothing is permanent; the item it adopted stays
    // listed, without a subscription, so no list shows a freed item.
    for (NewsList* item = fViewer.news; item; item = item->next)
        item->flags &= ~kNewsFlagPermanent;
    // Even with nothing to remove, the call checks the pseudo lists again and drops the cool list,
    // now that nothing is permanent.
    EXPECT_EQ(RemoveSubscriptions(fViewer, std::vector<uint32_t>{}), 0u);
    EXPECT_EQ(FindCoolSubscriptionID(fViewer.subscriptions), 0u);
    EXPECT_EQ(CountNews(fViewer.news), 2u);
    EXPECT_EQ(CountNewsBySubscription(fViewer.news, keeper), 1u);
    for (const NewsList* item = fViewer.news; item; item = item->next)
        EXPECT_TRUE(item->parent == keeper || item->parent == nullptr);
}

/* ---- Drops and drags out ---- */

TEST_F(PaneTree, DroppedAddressesSubscribeOnceAfterTheRowDroppedOn)
{
    SubscriptionList* folder = Add(kSiteTypeGroup, "Folder", 1);
    SubscriptionList* inner = Add(kSiteTypeRSS, "Inner", 2, folder);
    Add(kSiteTypeRSS, "After", 3);

    DropResult dropped = SubscribeDroppedURL(fViewer, "feed://127.0.0.1:1/new.rss", inner->sid);
    ASSERT_EQ(dropped.outcome, DropOutcome::kAdded);
    SubscriptionList* added = FindSubscriptionByID(fViewer.subscriptions, dropped.sid);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->accessURL.view(), "http://127.0.0.1:1/new.rss");
    EXPECT_EQ(added->parent, folder);
    EXPECT_EQ(fViewer.interval, 0u);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Folder", "Inner", "http://127.0.0.1:1/new.rss", "After"}));

    // The same address is refused as already subscribed, and addresses with schemes other than
    // http or https give no feed.
    EXPECT_EQ(SubscribeDroppedURL(fViewer, "http://127.0.0.1:1/new.rss", 0).outcome, DropOutcome::kAlreadySubscribed);
    EXPECT_EQ(SubscribeDroppedURL(fViewer, "ftp://127.0.0.1/x.rss", 0).outcome, DropOutcome::kNoFeed);
    EXPECT_EQ(SubscribeDroppedURL(fViewer, "javascript:alert(1)", 0).outcome, DropOutcome::kNoFeed);

    FeedCandidate named;
    named.name = "Inner";
    named.feedURL = "http://127.0.0.1:1/other.rss";
    // A name already in the tree counts as already subscribed even with a different URL.
    EXPECT_EQ(AddDroppedFeed(fViewer, named, 0).outcome, DropOutcome::kAlreadySubscribed);
    named.name = "Fresh";
    DropResult fresh = AddDroppedFeed(fViewer, named, 0);
    ASSERT_EQ(fresh.outcome, DropOutcome::kAdded);
    EXPECT_EQ(Rows().back(), "Fresh");
}

TEST_F(PaneTree, DraggedTextAndFilesCarryTheFeed)
{
    SubscriptionList* feed = Add(kSiteTypeRSS, "News/Daily", 1);
    // The carriage return comes back as a space in the parsed description.
    feed->description = "Line one\rline two";
    feed->homeURL = "http://127.0.0.1:1/";
    feed->checkType = kCheckEvery30Min;

    std::optional<FeedCandidate> back = ParseFeedCandidateText(MakeRssChannelText(*feed));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "News/Daily");
    EXPECT_EQ(back->description, "Line one line two");
    EXPECT_EQ(back->homeURL, "http://127.0.0.1:1/");
    EXPECT_EQ(back->feedURL, feed->accessURL.view());
    EXPECT_EQ(back->checkType, kCheckEvery30Min);

    // Channel text without a feed address is refused.
    EXPECT_FALSE(ParseFeedCandidateText("<rss-channel>\rname\r</rss-channel>"));
    EXPECT_FALSE(ParseFeedCandidateText("just some words"));
    EXPECT_FALSE(ParseFeedCandidateText(""));
    // A CRLF list with a "#" comment line still yields the feed, and the "feed:" prefix is
    // removed.
    ASSERT_TRUE(ParseFeedCandidateText("# list\r\nfeed:https://127.0.0.1:1/a.xml\r\n"));
    EXPECT_EQ(ParseFeedCandidateText("feed:https://127.0.0.1:1/a.xml")->feedURL, "https://127.0.0.1:1/a.xml");

    auto write = [this](const std::string& name, const std::string& text) {
        std::ofstream(fHome / name) << text;
        return fHome / name;
    };
    // Desktop link files, which earlier versions wrote, still read.
    std::optional<FeedCandidate> fromLink = ReadFeedCandidateFromFile(write(
        "News|Daily.desktop", "[Desktop Entry]\nType=Link\nName=News/Daily\nURL=" + feed->accessURL.str() + "\n"));
    ASSERT_TRUE(fromLink);
    EXPECT_EQ(fromLink->name, "News/Daily");
    EXPECT_EQ(fromLink->feedURL, feed->accessURL.view());

    std::optional<FeedCandidate> webloc = ReadFeedCandidateFromFile(
        write("Site.webloc", "<plist><dict><key>URL</key><string>http://127.0.0.1:1/w.rss</string></dict></plist>"));
    ASSERT_TRUE(webloc);
    EXPECT_EQ(webloc->feedURL, "http://127.0.0.1:1/w.rss");
    // A webloc has no title, so the feed is named after the file's stem.
    EXPECT_EQ(webloc->name, "Site");
    EXPECT_TRUE(ReadFeedCandidateFromFile(write("address.txt", "http://127.0.0.1:1/t.rss\n")));
    EXPECT_FALSE(ReadFeedCandidateFromFile(write("notes.txt", "nothing here")));
    // A file: URL is refused, a missing file is refused, and so is a directory.
    EXPECT_FALSE(ReadFeedCandidateFromFile(write("bad.desktop", "[Desktop Entry]\nURL=file:///etc/passwd\n")));
    EXPECT_FALSE(ReadFeedCandidateFromFile(fHome / "missing.webloc"));
    EXPECT_FALSE(ReadFeedCandidateFromFile(fHome.Path()));
}

/* ---- The item model ---- */

TEST_F(PaneTree, RowsAddedAndRemovedKeepTheModelInStep)
{
    SubscriptionList* folder = Add(kSiteTypeGroup, "Folder", 2);
    SubscriptionList* inner = Add(kSiteTypeRSS, "Inner", 3, folder);
    Add(kSiteTypeRSS, "Last", 9);
    SubscriptionPaneModel model(&fViewer);
    // Only the two top-level rows count; Inner sits under Folder.
    ASSERT_EQ(model.rowCount(), 2);

    SubscriptionList* early = Add(kSiteTypeRSS, "Early", 1);
    model.RowAdded(*early);
    // Announcing the same row twice adds it once.
    model.RowAdded(*early);
    EXPECT_EQ(model.rowCount(), 3);
    // Early's order 1 puts it above Folder's order 2.
    EXPECT_EQ(model.IndexOf(early->sid).row(), 0);
    EXPECT_EQ(model.IndexOf(folder->sid).row(), 1);
    EXPECT_EQ(model.parent(model.IndexOf(inner->sid)), model.IndexOf(folder->sid));

    // A folder's members go with it; the model forgets them before any view asks.
    const uint32_t innerSid = inner->sid;
    const uint32_t folderSid = folder->sid;
    // The tree changes first and the model is told afterwards. The folder's members go with it, so
    // Inner's index must be invalid too.
    ASSERT_EQ(RemoveSubscriptionFromViewer(&fViewer, folderSid), kNoErr);
    model.RowRemoved(folderSid);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_FALSE(model.IndexOf(innerSid).isValid());
    EXPECT_EQ(model.IndexOf(early->sid).row(), 0);

    // Moves regroup the rows in place.
    QPersistentModelIndex kept(model.IndexOf(early->sid));
    early->orderID = 20;
    model.Restructure();
    EXPECT_EQ(kept.row(), 1);
}

} // namespace
