// The viewer's listeners: every listener hears every change of marks once,
// with the items changed and the rows that list them (a feed's folder, the
// hot, cool and keyword lists); a listener whose handle is gone hears
// nothing more, also when it goes in the middle of a change; and the
// subscription edits reach the same listeners.
#include "ScratchSpace.h"
#include "ViewerTestSupport.h"

#include "model/NewsList.h"
#include "viewer/NewsMarks.h"
#include "viewer/PseudoLists.h"
#include "viewer/ViewerListeners.h"
#include "viewer/ViewerOperations.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// What one listener heard, as the tests compare it.
struct Heard {
    NewsMarkKind kind;
    std::vector<uint32_t> items; // nids
    std::vector<uint32_t> rows;
    bool operator==(const Heard&) const = default;
};

class RecordingListener final : public ViewerListener {
public:
    void NewsMarked(const NewsMarkChange& change) override
    {
        // Rows are copied in the order the change gives them and items become their nids, so the
        // defaulted == in Heard compares both element by element, and order counts.
        Heard heard{change.kind, {}, {change.rows.begin(), change.rows.end()}};
        for (const NewsList* item : change.items)
            heard.items.push_back(item->nid);
        // The mark is recorded before onMark runs, so a callback that marks again or stops a
        // listener acts after this notification is already counted.
        marks.push_back(heard);
        if (onMark)
            onMark();
    }
    // Only the kind and the row's sid are kept, which is all the edit test compares.
    void SubscriptionChanged(SubscriptionChangeKind kind, const SubscriptionList& node) override
    {
        edits.push_back({kind, node.sid});
    }

    std::vector<Heard> marks;
    std::vector<std::pair<SubscriptionChangeKind, uint32_t>> edits;
    std::function<void()> onMark; // run after each mark is recorded
};

// A folder "Harbour" holding the feed "Boats", a top-level feed "Plain", a
// keyword list "tide" and the hot list, in scratch folders so that the
// kept-items files land there.
class ViewerListeners : public testing::Test {
protected:
    // Order IDs run from 1 in the order the rows are added. fFerry carries kNewsFlagHot, so the
    // hot list gathers it. The headline "Tide tables" is the one the "tide" keyword list is
    // expected to gather. fMarket is the only item of the top-level feed.
    ViewerListeners()
    {
        fHarbour = AddRow(nullptr, kSiteTypeGroup, "Harbour");
        fBoats = AddRow(fHarbour, kSiteTypeRSS, "Boats");
        fPlain = AddRow(nullptr, kSiteTypeRSS, "Plain");
        fTide = AddRow(nullptr, kSiteTypePseudo, "tide");
        fHot = AddRow(nullptr, kSiteTypeHotList, std::string(kHotNewsListName));
        fTables = AddViewerNews(fViewer, fBoats, 0, "Tide tables");
        fFerry = AddViewerNews(fViewer, fBoats, kNewsFlagHot, "Ferry late");
        fMarket = AddViewerNews(fViewer, fPlain, 0, "Market day");
    }
    // The rows and items were all put into fViewer's lists by AddRow and AddViewerNews, so
    // disposing those two lists releases everything the fixture made.
    ~ViewerListeners() override
    {
        DisposeNewsList(fViewer.news);
        DisposeSubscriptionList(fViewer.subscriptions);
    }

    // The node is filled locally and handed to AddSubscriptionList. The row is then found again by
    // sid across the whole tree, so the pointer returned is the stored row, not the local copy.
    // Only feed rows get an access address.
    SubscriptionList* AddRow(SubscriptionList* group, SiteType type, const std::string& name)
    {
        SubscriptionList node;
        node.siteType = type;
        node.name = name;
        node.orderID = ++fOrder;
        node.parent = group;
        if (type == kSiteTypeRSS)
            node.accessURL = "http://127.0.0.1:1/" + name + ".rss";
        // A row with a group goes at the end of the group's child list. A row without one goes at
        // the end of the viewer's top-level list.
        if (group)
            group->child = AddSubscriptionList(group->child, node);
        else
            fViewer.subscriptions = AddSubscriptionList(fViewer.subscriptions, node);
        return FindSubscriptionByID(fViewer.subscriptions, node.sid);
    }

    // Keeps the order given, so an expectation lists items in the order the change is expected to
    // report them.
    static std::vector<uint32_t> Nids(std::initializer_list<const NewsList*> items)
    {
        std::vector<uint32_t> nids;
        for (const NewsList* item : items)
            nids.push_back(item->nid);
        return nids;
    }

    // Members are built in declaration order, so the scratch folder exists before the two
    // environment variables point into it. They are restored before it is removed.
    ScratchFolder fHome;
    ScopedVariable fCache{"XDG_CACHE_HOME", (fHome / "cache").string()};
    ScopedVariable fData{"XDG_DATA_HOME", (fHome / "data").string()};
    ViewerState fViewer;
    uint32_t fOrder = 0;
    SubscriptionList* fHarbour = nullptr;
    SubscriptionList* fBoats = nullptr;
    SubscriptionList* fPlain = nullptr;
    SubscriptionList* fTide = nullptr;
    SubscriptionList* fHot = nullptr;
    NewsList* fTables = nullptr;
    NewsList* fFerry = nullptr;
    NewsList* fMarket = nullptr;
};

using Items = std::vector<NewsList*>;

} // namespace

TEST_F(ViewerListeners, TwoListenersEachHearEachChangeOnceWithItsItemsAndRows)
{
    RecordingListener first;
    RecordingListener second;
    const ViewerListening firstListening = ListenToViewer(first);
    const ViewerListening secondListening = ListenToViewer(second);
    // Gives fTables an enclosure so MarkEnclosureDownloaded can find it by this address later.
    fTables->objectURL = "http://127.0.0.1:1/tables.mp3";

    // Rows in the order first met: the item's feed and folder, then the
    // lists that gather it. The cool list is made by the first hold.
    auto cool = [this] { return FindCoolSubscriptionID(fViewer.subscriptions); };
    // The cases share the fixture and run in order, each building on the marks left by the ones
    // before. For example, the third finds fTables read by the first, so it marks 0 and nothing is
    // heard.
    struct Case {
        const char* what;
        std::function<uint32_t()> mark; // the number the call answers
        uint32_t marked;
        std::function<std::vector<Heard>()> expected; // empty: nothing heard
    } const cases[] = {
        {"reading an item matching a keyword list", [&] { return ReadNews(fViewer, Items{fTables}); }, 1,
         [&] {
             return std::vector<Heard>{
                 {NewsMarkKind::kRead, Nids({fTables}), {fBoats->sid, fHarbour->sid, fTide->sid}}};
         }},
        {"reading a hot item and an item of a top-level feed, one read already and a null",
         [&] {
             // fTables is read already and the null is skipped, so 2 are marked. The rows are
             // Boats and Harbour for fFerry, then Hot because fFerry is hot, then Plain for
             // fMarket.
             return ReadNews(fViewer, Items{fTables, fFerry, nullptr, fMarket});
         },
         2,
         [&] {
             return std::vector<Heard>{
                 {NewsMarkKind::kRead, Nids({fFerry, fMarket}), {fBoats->sid, fHarbour->sid, fHot->sid, fPlain->sid}}};
         }},
        {"reading what is read already", [&] { return ReadNews(fViewer, Items{fTables}); }, 0,
         [] { return std::vector<Heard>{}; }},
        {"holding adds the cool list, which lists them",
         [&] {
             return HoldNews(fViewer, Items{fMarket, fFerry});
         },
         2,
         [&] {
             // fMarket comes first, so Plain and the newly made cool list lead. fFerry then adds
             // Boats, Harbour and Hot. The cool list is not repeated, since each row appears once.
             return std::vector<Heard>{{NewsMarkKind::kHeld,
                                        Nids({fMarket, fFerry}),
                                        {fPlain->sid, cool(), fBoats->sid, fHarbour->sid, fHot->sid}}};
         }},
        {"releasing one of two: the cool list stays and lost an item",
         [&] { return ReleaseNews(fViewer, Items{fMarket}); }, 1,
         [&] {
             return std::vector<Heard>{{NewsMarkKind::kReleased, Nids({fMarket}), {fPlain->sid, cool()}}};
         }},
        {"the download of an enclosure",
         [&] { return uint32_t(MarkEnclosureDownloaded(fViewer, "http://127.0.0.1:1/tables.mp3").size()); }, 1,
         [&] {
             // The call answers the number of items with this enclosure. The next case shows it
             // still answers 1 when they are downloaded already and nothing is heard.
             return std::vector<Heard>{
                 {NewsMarkKind::kDownloaded, Nids({fTables}), {fBoats->sid, fHarbour->sid, fTide->sid}}};
         }},
        {"the same download again changes nothing",
         [&] { return uint32_t(MarkEnclosureDownloaded(fViewer, "http://127.0.0.1:1/tables.mp3").size()); }, 1,
         [] { return std::vector<Heard>{}; }},
        {"releasing the last: the cool list goes, and is not among the rows",
         [&] { return ReleaseNews(fViewer, Items{fFerry}); }, 1,
         [&] {
             return std::vector<Heard>{
                 {NewsMarkKind::kReleased, Nids({fFerry}), {fBoats->sid, fHarbour->sid, fHot->sid}}};
         }},
    };
    // Both records are cleared before each case, so each expectation covers only that case's
    // notifications.
    for (const Case& c : cases) {
        first.marks.clear();
        second.marks.clear();
        // mark runs before expected, so cool() inside an expectation looks up the cool list as the
        // call left it.
        EXPECT_EQ(c.mark(), c.marked) << c.what;
        const std::vector<Heard> expected = c.expected();
        EXPECT_EQ(first.marks, expected) << c.what;
        EXPECT_EQ(second.marks, expected) << c.what;
    }
    // After the last release no cool list remains, and the lookup answers 0.
    EXPECT_EQ(cool(), 0u);
}

TEST_F(ViewerListeners, AListenerWhoseHandleIsGoneHearsNothingMore)
{
    RecordingListener kept;
    RecordingListener stopped;
    RecordingListener dropped;
    RecordingListener twice;
    ViewerListening keptListening = ListenToViewer(kept);
    ViewerListening stoppedListening = ListenToViewer(stopped);
    // Held in an optional so the handle can be destroyed on its own with reset.
    std::optional<ViewerListening> droppedListening = ListenToViewer(dropped);
    ViewerListening twiceFirst = ListenToViewer(twice);
    // The same listener gets two handles, yet the first read tells it once.
    ViewerListening twiceSecond = ListenToViewer(twice);

    ReadNews(fViewer, Items{fTables});
    for (const RecordingListener* listener : {&kept, &stopped, &dropped, &twice})
        EXPECT_EQ(listener->marks.size(), 1u) << "added twice, told once";

    stoppedListening.Stop();
    EXPECT_FALSE(stoppedListening.IsListening());
    droppedListening.reset();
    // Stopping one of its handles leaves the listener hearing, as the count of 2 after the next
    // read shows.
    twiceFirst.Stop(); // still held by its other handle
    // A moved handle keeps the place; the one moved from holds nothing.
    ViewerListening moved = std::move(keptListening);
    EXPECT_FALSE(keptListening.IsListening());
    EXPECT_TRUE(moved.IsListening());

    ReadNews(fViewer, Items{fFerry});
    EXPECT_EQ(kept.marks.size(), 2u);
    EXPECT_EQ(stopped.marks.size(), 1u);
    EXPECT_EQ(dropped.marks.size(), 1u);
    EXPECT_EQ(twice.marks.size(), 2u);

    twiceSecond.Stop();
    moved.Stop();
    ReadNews(fViewer, Items{fMarket});
    EXPECT_EQ(kept.marks.size(), 2u);
    EXPECT_EQ(twice.marks.size(), 2u);
    // Every handle is stopped, reset or moved from by now, so none remains registered.
    EXPECT_FALSE(HasViewerListeners());
}

// The window may close, or the mirror stop, while a change is being told.
TEST_F(ViewerListeners, ListenersRemovedOrAddedWhileAChangeIsToldMissOnlyWhatTheyShould)
{
    RecordingListener first;
    RecordingListener second;
    RecordingListener late;
    ViewerListening firstListening = ListenToViewer(first);
    ViewerListening secondListening = ListenToViewer(second);
    // A default-constructed handle listens to nothing until it is assigned.
    ViewerListening lateListening;
    // The callback runs during each of first's notifications. It stops second before second's turn
    // and adds late only once, since the guard sees late listening on the second read.
    first.onMark = [&] {
        secondListening.Stop();
        if (!lateListening.IsListening())
            lateListening = ListenToViewer(late);
    };
    ReadNews(fViewer, Items{fTables});
    EXPECT_EQ(first.marks.size(), 1u);
    EXPECT_EQ(second.marks.size(), 0u) << "removed before its turn came";
    EXPECT_EQ(late.marks.size(), 0u) << "added after the change began";

    // On the next change late has been registered since the first read, so it hears this one, and
    // second stays silent.
    ReadNews(fViewer, Items{fFerry});
    EXPECT_EQ(first.marks.size(), 2u);
    EXPECT_EQ(late.marks.size(), 1u);
}

// A listener that marks again as it hears: its change is told on its own,
// to everyone, once.
TEST_F(ViewerListeners, AChangeMadeWhileListeningIsToldAsAChangeOfItsOwn)
{
    RecordingListener marking;
    RecordingListener other;
    const ViewerListening markingListening = ListenToViewer(marking);
    const ViewerListening otherListening = ListenToViewer(other);
    // Holding inside the read notification starts an inner change. When marking hears that inner
    // hold, its callback holds fTables again, and the count of 2 shows that repeat tells nothing.
    marking.onMark = [&] { HoldNews(fViewer, Items{fTables}); };
    ReadNews(fViewer, Items{fTables});
    // ASSERT stops the test before the two indexed reads if the count is wrong.
    ASSERT_EQ(other.marks.size(), 2u);
    EXPECT_EQ(other.marks[0].kind, NewsMarkKind::kHeld) << "the inner change is told first";
    EXPECT_EQ(other.marks[1].kind, NewsMarkKind::kRead);
    EXPECT_EQ(marking.marks.size(), 2u);
}

TEST_F(ViewerListeners, EditsOfSubscriptionsReachTheSameListeners)
{
    RecordingListener first;
    RecordingListener second;
    const ViewerListening firstListening = ListenToViewer(first);
    const ViewerListening secondListening = ListenToViewer(second);
    // The sid is taken before the removal so the expectation never reads the removed row.
    const uint32_t plain = fPlain->sid;
    ASSERT_EQ(RemoveSubscriptionFromViewer(&fViewer, plain), kNoErr);
    const std::vector<std::pair<SubscriptionChangeKind, uint32_t>> expected = {
        {SubscriptionChangeKind::kRemoving, plain}};
    EXPECT_EQ(first.edits, expected);
    EXPECT_EQ(second.edits, expected);
    // The removal reaches the listeners only through SubscriptionChanged, leaving the mark record
    // empty.
    EXPECT_TRUE(first.marks.empty()) << "an edit is no mark";
}
