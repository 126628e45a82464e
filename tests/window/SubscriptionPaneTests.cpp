// The subscription pane's widgets on the offscreen platform: selection into
// the current subscription, one row redrawn per row change, removal refused
// during a fetch, a dropped feed address, the icons, and a picture of the
// pane (saved into $SHOTS when set, for the screenshot script).
#include "support/ScratchSpace.h"

#include "model/NewsList.h"
#include "viewer/SubscriptionPaneModel.h"
#include "window/Icons.h"
#include "window/SubscriptionPane.h"

#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTreeView>
#include <QUrl>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using Sids = std::vector<uint32_t>;

// Fixture that builds a ViewerState by hand, with no fetching. Add and AddNews fill the lists
// directly, and the pane is made on the first Pane() call, so a test can fill the lists before the
// model first reads them.
class SubscriptionPaneTest : public testing::Test {
protected:
    ~SubscriptionPaneTest() override
    {
        // The pane is destroyed before the lists it was built on are disposed.
        fPane.reset();
        DisposeSubscriptionList(fViewer.subscriptions);
        DisposeNewsList(fViewer.news);
    }

    // Adds a row at the top level, or inside folder when one is given, and returns the node looked
    // up by its sid in the viewer's list rather than the local node.
    SubscriptionList* Add(SiteType type, std::string_view name, SubscriptionList* folder = nullptr)
    {
        SubscriptionList node;
        node.siteType = type;
        node.name = name;
        node.orderID = type == kSiteTypeHotList || type == kSiteTypeCoolList ? 0 : ++fOrder;
        node.parent = folder;
        node.accessState = kAccessStateDone;
        if (type == kSiteTypeRSS)
            node.accessURL = "http://127.0.0.1:1/" + std::to_string(fOrder) + ".rss";
        // Groups start with the expanded flag, which the folder tests set up their inner rows
        // under.
        if (type == kSiteTypeGroup)
            node.flags = kSubscriptionFlagExpanded;
        // A child goes on its folder's child list, never on the top list.
        if (folder)
            folder->child = AddSubscriptionList(folder->child, node);
        else
            fViewer.subscriptions = AddSubscriptionList(fViewer.subscriptions, node);
        return FindSubscriptionByID(fViewer.subscriptions, node.sid);
    }

    // Adds count feed items under parent with the given flags, headlines numbered from 0. A null
    // parent leaves the items without a subscription.
    void AddNews(SubscriptionList* parent, uint32_t count, uint32_t flags = 0)
    {
        for (uint32_t n = 0; n < count; ++n) {
            NewsList item;
            item.type = kNewsTypeFeed;
            item.parent = parent;
            item.flags = flags;
            item.headline = "Comet news " + std::to_string(n);
            item.headlineRef = item.headline.view();
            fViewer.news = AddNewsList(fViewer.news, item);
        }
    }

    SubscriptionPane& Pane()
    {
        // Built once, at 260 by 460 and shown. Every sid the pane reports as current is appended
        // to fCurrent in order.
        if (!fPane) {
            fPane = std::make_unique<SubscriptionPane>(&fViewer);
            fPane->resize(260, 460);
            QObject::connect(fPane.get(), &SubscriptionPane::currentSubscriptionChanged,
                             [this](uint32_t sid) { fCurrent.push_back(sid); });
            fPane->show();
        }
        return *fPane;
    }

    // Collects all the rows first and replaces the selection in one call, so the pane sees a
    // single selection change for the whole set.
    void Select(const Sids& sids)
    {
        QItemSelectionModel* selection = Pane().View()->selectionModel();
        QItemSelection rows;
        for (uint32_t sid : sids) {
            QModelIndex index = Pane().Model()->IndexOf(sid);
            rows.select(index, index);
        }
        selection->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    ScratchFolder fHome;
    // The cache and data folders point into the scratch folder, which is declared first and so
    // exists before these are set.
    ScopedVariable fCache{"XDG_CACHE_HOME", (fHome / "cache").string()};
    ScopedVariable fData{"XDG_DATA_HOME", (fHome / "data").string()};
    ViewerState fViewer;
    uint32_t fOrder = 0;
    std::unique_ptr<SubscriptionPane> fPane;
    Sids fCurrent;
};

// Selecting one feed makes it current. Several selected feeds make up a selection, and a keyword
// row or nothing selected give their own ids.
TEST_F(SubscriptionPaneTest, SelectionBecomesTheCurrentSubscription)
{
    SubscriptionList* hot = Add(kSiteTypeHotList, "! Hot NEWS !");
    SubscriptionList* first = Add(kSiteTypeRSS, "First");
    SubscriptionList* second = Add(kSiteTypeRSS, "Second");
    SubscriptionList* keyword = Add(kSiteTypePseudo, "comet");

    Pane().SelectSubscription(second->sid);
    EXPECT_EQ(fViewer.subscriptionID, second->sid);
    EXPECT_EQ(fCurrent, Sids{second->sid});

    // The hot list selected with two feeds drops out; the feeds stay.
    Select({hot->sid, first->sid, second->sid});
    EXPECT_EQ(Pane().SelectedSubscriptions(), (Sids{first->sid, second->sid}));
    // With two feeds left after the hot list drops out, the current id is the selection id and the
    // feeds go into fViewer.selections.
    EXPECT_EQ(fViewer.subscriptionID, kSelectionSubscriptionID);
    EXPECT_EQ(fViewer.selections, (Sids{first->sid, second->sid}));

    Pane().SelectSubscription(keyword->sid);
    EXPECT_EQ(fViewer.subscriptionID, kKeywordSubscriptionID);
    EXPECT_EQ(Pane().SelectedSubscriptions(), Sids{keyword->sid});
    // Zero clears the selection, and the pane reports 0 as current.
    Pane().SelectSubscription(0);
    EXPECT_EQ(fViewer.subscriptionID, 0u);
    EXPECT_EQ(fCurrent.back(), 0u);
}

// A search feed whose check failed (accessErrors below zero) stays while it is selected and goes
// only once another row is chosen.
TEST_F(SubscriptionPaneTest, AFailedSearchFeedGoesWhenItIsDeselected)
{
    SubscriptionList* search = Add(kSiteTypeRSS, "Search: comet");
    search->flags |= kSubscriptionFlagSearch;
    search->accessErrors = -3;
    const uint32_t searchSid = search->sid;
    SubscriptionList* feed = Add(kSiteTypeRSS, "Feed");

    Pane().SelectSubscription(searchSid);
    // Events are processed after each change so that any removal queued by the pane has run before
    // the list is checked.
    QCoreApplication::processEvents();
    EXPECT_NE(FindSubscriptionByID(fViewer.subscriptions, searchSid), nullptr);
    Pane().SelectSubscription(feed->sid);
    QCoreApplication::processEvents();
    EXPECT_EQ(FindSubscriptionByID(fViewer.subscriptions, searchSid), nullptr);
    EXPECT_EQ(Pane().Model()->rowCount(), 1);
    EXPECT_EQ(Pane().SelectedSubscriptions(), Sids{feed->sid});
}

// The thirty other rows make a redraw of the whole model show up as extra sids in the redrawn set.
TEST_F(SubscriptionPaneTest, ARowChangeRedrawsThatRowAndItsFolderOnly)
{
    SubscriptionList* folder = Add(kSiteTypeGroup, "Folder");
    SubscriptionList* inner = Add(kSiteTypeRSS, "Inner", folder);
    for (int n = 0; n < 30; ++n)
        Add(kSiteTypeRSS, "Other " + std::to_string(n));
    Pane();
    std::set<uint32_t> redrawn;
    QObject::connect(Pane().Model(), &QAbstractItemModel::dataChanged,
                     [&redrawn, this](const QModelIndex& top, const QModelIndex& bottom) {
                         for (int row = top.row(); row <= bottom.row(); ++row)
                             redrawn.insert(Pane().Model()->SidOf(top.siblingAtRow(row)));
                     });
    AddNews(inner, 3);
    Pane().DrawRow(*inner, RowReveal::kRedrawOnly);
    // Only the row and the folder above it change. The folder shows the sum of its children's
    // unread news: 3 here.
    EXPECT_EQ(redrawn, (std::set<uint32_t>{inner->sid, folder->sid}));
    EXPECT_EQ(Pane().Model()->IndexOf(inner->sid).data().toString(), QStringLiteral("Inner (3)"));
    EXPECT_EQ(Pane().Model()->IndexOf(folder->sid).data().toString(), QStringLiteral("Folder (3)"));
}

// A nonzero thread marks the feed as fetching. One busy feed in the selection refuses the whole
// removal.
TEST_F(SubscriptionPaneTest, RemovalIsRefusedWhileAFetchRuns)
{
    SubscriptionList* busy = Add(kSiteTypeRSS, "Busy");
    SubscriptionList* idle = Add(kSiteTypeRSS, "Idle");
    const uint32_t idleSid = idle->sid;
    busy->thread = 1;
    AddNews(idle, 2);

    Select({busy->sid, idleSid});
    EXPECT_FALSE(Pane().RemoveSelectedSubscriptions(SubscriptionPane::RemovalAsk::kAlreadyConfirmed));
    EXPECT_EQ(Pane().Model()->rowCount(), 2);

    Pane().SelectSubscription(idleSid);
    // With the idle feed alone selected, the removal goes through and takes its 2 news items with
    // it. The current id falls back to 0.
    EXPECT_TRUE(Pane().RemoveSelectedSubscriptions(SubscriptionPane::RemovalAsk::kAlreadyConfirmed));
    EXPECT_EQ(Pane().Model()->rowCount(), 1);
    EXPECT_EQ(CountNews(fViewer.news), 0u);
    EXPECT_EQ(fViewer.subscriptionID, 0u);
    EXPECT_EQ(Pane().SubscriptionInfoText(), QStringLiteral("1 subscription"));
    // Cleared before the fixture disposes the lists.
    busy->thread = 0;
}

// Drags a feed address from another program onto the pane's empty part.
static bool DropURL(QTreeView* view, const QString& url)
{
    QMimeData data;
    data.setUrls({QUrl(url)});
    // Five pixels above the viewport's bottom lies below the last row, in the pane's empty part.
    const QPoint below(20, view->viewport()->height() - 5);
    QDragEnterEvent enter(below, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QDragMoveEvent move(below, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    // A refused move means no drop event is sent, and the drop counts as failed.
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(below), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    return drop.isAccepted();
}

TEST_F(SubscriptionPaneTest, ADroppedFeedAddressIsSubscribedOnce)
{
    Add(kSiteTypeRSS, "Existing");
    QTreeView* view = Pane().View();
    EXPECT_TRUE(DropURL(view, QStringLiteral("feed://127.0.0.1:1/dropped.rss")));
    ASSERT_EQ(Pane().Model()->rowCount(), 2);
    const Sids selected = Pane().SelectedSubscriptions();
    ASSERT_EQ(selected.size(), 1u);
    const SubscriptionList* added = FindSubscriptionByID(fViewer.subscriptions, selected.front());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->accessURL.view(), "http://127.0.0.1:1/dropped.rss");
    EXPECT_EQ(Pane().Model()->index(1, 0).data(SubscriptionPaneModel::kSidRole).toUInt(), added->sid);

    // Again: already subscribed, nothing added.
    DropURL(view, QStringLiteral("http://127.0.0.1:1/dropped.rss"));
    EXPECT_EQ(Pane().Model()->rowCount(), 2);
}

// What holds no feed is refused (with a beep), and adds nothing: another
// scheme's address, plain text, a dragged subscription cut short.
TEST_F(SubscriptionPaneTest, DropsWithoutAFeedAreRefused)
{
    QTreeView* view = Pane().View();
    // Unlike DropURL, this always sends the drop, even after a refused move, so the drop itself
    // must refuse the text.
    auto dropText = [view](const QString& text) {
        QMimeData data;
        data.setText(text);
        const QPoint below(20, view->viewport()->height() - 5);
        QDragEnterEvent enter(below, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(below, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        QDropEvent drop(QPointF(below), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
        return drop.isAccepted();
    };
    EXPECT_FALSE(DropURL(view, QStringLiteral("mailto:someone@example.org")));
    EXPECT_FALSE(DropURL(view, QStringLiteral("javascript:alert(1)")));
    EXPECT_FALSE(dropText(QStringLiteral("just some words")));
    EXPECT_FALSE(dropText(QStringLiteral("ftp://127.0.0.1/feed.rss")));
    // A carriage-return-separated channel record whose fields stop early.
    EXPECT_FALSE(dropText(QStringLiteral("<rss-channel>\rCut short\rno more")));
    EXPECT_EQ(Pane().Model()->rowCount(), 0);
    // A whole one is taken.
    EXPECT_TRUE(dropText(QStringLiteral("<rss-channel>\rWhole\rA feed\rhttp://127.0.0.1:1/\r"
                                        "http://127.0.0.1:1/whole.rss\r4\r</rss-channel>")));
    EXPECT_EQ(Pane().Model()->rowCount(), 1);
}

// Renders each icon except kSiteIcon at 16 and 32 pixels and hashes the pixels. Any two images
// alike would shrink the set below the expected count.
TEST_F(SubscriptionPaneTest, EveryRowStateHasItsOwnLegibleIcon)
{
    std::set<qint64> images;
    for (int icon = int(SubscriptionIcon::kRss); icon < kSubscriptionIconCount; ++icon) {
        if (SubscriptionIcon(icon) == SubscriptionIcon::kSiteIcon)
            continue;
        const QIcon image = GetSubscriptionIcon(SubscriptionIcon(icon));
        ASSERT_FALSE(image.isNull()) << "icon " << icon;
        for (int size : {16, 32}) {
            const QImage pixels = image.pixmap(QSize(size, size), 1.0).toImage();
            ASSERT_EQ(pixels.width(), size) << "icon " << icon;
            images.insert(qint64(qHashBits(pixels.constBits(), size_t(pixels.sizeInBytes()))));
        }
    }
    // No two states look alike.
    EXPECT_EQ(images.size(), size_t(2 * (kSubscriptionIconCount - 2)));
}

// The pane as a user sees it: two folders, a dozen feeds in every state,
// the pseudo lists, a keyword row and a mail account.
TEST_F(SubscriptionPaneTest, PictureOfThePane)
{
    Add(kSiteTypeHotList, "! Hot NEWS !");
    Add(kSiteTypeCoolList, "! Cool NEWS !");
    SubscriptionList* world = Add(kSiteTypeGroup, "World");
    AddNews(Add(kSiteTypeRSS, "Daily Planet", world), 12);
    SubscriptionList* wire = Add(kSiteTypeRSS, "Evening Wire", world);
    wire->accessState = kAccessStateAccessing;
    AddNews(wire, 3);
    AddNews(Add(kSiteTypeRSS, "Harbour Gazette", world), 4, kNewsFlagRead);
    Add(kSiteTypeRSS, "Mountain Post", world)->accessErrors = -3;
    SubscriptionList* tech = Add(kSiteTypeGroup, "Technology");
    AddNews(Add(kSiteTypeRSS, "Circuit Notes", tech), 7, kNewsFlagHot);
    AddNews(Add(kSiteTypeRSS, "Kernel Weekly", tech), 2);
    Add(kSiteTypeRSS, "Fresh Feed", tech)->accessState = kAccessStateNever;
    AddNews(Add(kSiteTypeRSS, "Open Source Digest 2", tech), 1, kNewsFlagRead);
    AddNews(Add(kSiteTypeRSS, "Open Source Digest 10", tech), 25);
    // A feed with an empty name that was never checked.
    Add(kSiteTypeRSS, "")->accessState = kAccessStateNever;
    AddNews(Add(kSiteTypeRSS, "Comet Watch"), 5);
    SubscriptionList* search = Add(kSiteTypeRSS, "Search: eclipse");
    search->flags |= kSubscriptionFlagSearch;
    AddNews(search, 2);
    AddNews(Add(kSiteTypeRSS, "Weather Service"), 1);
    Add(kSiteTypePseudo, "comet eclipse");
    AddNews(Add(kSiteTypePOP, "Mail Account"), 3);
    // Read, permanent items with no subscription.
    AddNews(nullptr, 2, kNewsFlagPermanent | kNewsFlagRead);

    // Picks the fourth row in display order, so the picture shows a selected row.
    Pane().SelectSubscription(Pane().Model()->RowsInOrder()[3]);
    const QImage picture = Pane().grab().toImage();
    ASSERT_FALSE(picture.isNull());
    // The picture is saved only when SHOTS names a folder.
    if (const char* shots = std::getenv("SHOTS")) {
        EXPECT_TRUE(picture.save(QString::fromUtf8(shots) + QStringLiteral("/subscription-pane.png")));
    }
    // The cool list adopted the items without a subscription.
    EXPECT_EQ(Pane().Model()->index(0, 0).data().toString(), QStringLiteral("! Cool NEWS !"));
    // The count covers the thirteen RSS rows and the mail account. The hot and cool lists, the two
    // folders and the keyword row are not counted.
    EXPECT_EQ(Pane().SubscriptionInfoText(), QStringLiteral("14 subscriptions"));
}

} // namespace
