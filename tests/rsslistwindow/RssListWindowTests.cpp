// The preset feed list window driven offscreen beside a real viewer window:
// groups listed in their order, Subscribe enabled only for a feed not yet
// subscribed and adding it to the viewer's tree, the marks following the
// tree when a feed is removed, a dragged feed accepted by the subscription
// pane, the bounds kept across a close, 'sRLW' opening the shipped
// catalogue, and a folder exported as a feed list.
#include "ViewerTestSupport.h"
#include "dialogs/SheetTestSupport.h"

#include "importexport/RssList.h"
#include "rsslistwindow/RssListModel.h"
#include "rsslistwindow/RssListWindow.h"
#include "settings/CurrentSettings.h"
#include "settings/PreferencesFile.h"
#include "shell/ShellTargets.h"
#include "viewer/SubscriptionPaneModel.h"
#include "viewer/SubscriptionPaneRules.h"
#include "viewer/ViewerCommandTable.h"
#include "window/Icons.h"
#include "window/SubscriptionPane.h"
#include "window/ViewerWindow.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <fstream>

namespace {

// Before each test the fixture builds a two-group catalogue in the test home, subscribes one of
// its feeds under another name, and opens a shown viewer window. The list window itself is opened
// inside each test through Open().
class RssListWindowTest : public ViewerCoreTest {
protected:
    void SetUp() override
    {
        LoadSettings();
        m_catalogue = fHome / "rsslist";
        std::filesystem::create_directories(m_catalogue);
        // The leading numbers of the file names set the group order. 2 must come before 10, which
        // a plain text sort of "10 Weather" and "2 Harbour" would reverse.
        WriteGroup("2 Harbour",
                   {{"Quay", "Ships in and out", "/quay.rss"},
                    {"Tides", "High and low water", "/tides.rss"},
                    {"Lighthouse", "The keeper's log", "/light.rss"}});
        WriteGroup("10 Weather", {{"Wind", "Gusts and gales", "/wind.rss"}});
        // This subscription shares /tides.rss with the catalogue's Tides entry but not its name,
        // so the list has to match feeds by address.
        WriteSubscriptions({{"Tide tables", fSite.URL("/tides.rss"), kCheckManual}});
        m_shell = OpenViewerWindow();
        fViewer = GetViewerState();
        m_viewer = GetViewerWindow();
        ASSERT_NE(m_viewer, nullptr);
        m_viewer->show();
    }
    void TearDown() override
    {
        // The list window is closed first, then the shell, and then fViewer is cleared, so no
        // window or viewer state is left for the base teardown.
        CloseRssListWindow();
        if (m_shell)
            m_shell->Close();
        m_shell.reset();
        fViewer = nullptr;
        ViewerCoreTest::TearDown();
    }

    struct Entry {
        const char* name;
        const char* description;
        const char* path;
    };
    // Each record is five lines and a blank one: name, description, a fixed site line, the feed
    // address on the local test site, and a number line.
    void WriteGroup(const std::string& file, const std::vector<Entry>& entries)
    {
        std::ofstream out(m_catalogue / file, std::ios::binary);
        // CR LF line ends, as a file edited elsewhere may have.
        for (const Entry& e : entries)
            out << e.name << "\r\n"
                << e.description << "\r\nhttp://127.0.0.1/\r\n"
                << fSite.URL(e.path) << "\r\n4\r\n\r\n";
    }

    RssListWindow* Open()
    {
        RssListWindow* window = OpenRssListWindow(m_catalogue);
        window->show();
        return window;
    }
    // Rows are found by the model's numeric ids. In these tests 1000 is the Harbour group, 1001 to
    // 1003 are its feeds in file order, and 2001 is the Weather group's one feed.
    QModelIndex Row(RssListWindow* window, uint32_t id) const { return window->Model()->IndexOf(id); }
    // Replaces the whole selection with the rows of the given ids. An empty list leaves nothing
    // selected.
    static void Select(RssListWindow* window, std::vector<uint32_t> ids)
    {
        QItemSelectionModel* selection = window->View()->selectionModel();
        selection->clear();
        for (uint32_t id : ids)
            selection->select(window->Model()->IndexOf(id), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Icons are compared by cache key, so a check passes only when the model returns the very icon
    // the shared getters hand out.
    static qint64 IconKey(const QModelIndex& index) { return index.data(Qt::DecorationRole).value<QIcon>().cacheKey(); }

    std::filesystem::path m_catalogue;
    std::unique_ptr<ShellViewer> m_shell;
    ViewerWindow* m_viewer = nullptr;
};

} // namespace

// Walks the Subscribe action through its cases. It is enabled only when the selection holds at
// least one feed that is not yet subscribed.
TEST_F(RssListWindowTest, SubscribeAddsTheSelectedFeedsAndTheirMarksFollowTheTree)
{
    RssListWindow* window = Open();
    RssListModel* model = window->Model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(0, 0).data().toString(), "Harbour") << "numbered files in their numbers' order";
    EXPECT_EQ(model->index(1, 0).data().toString(), "Weather");
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 3) << "CR LF line ends read as one line end";
    EXPECT_EQ(IconKey(Row(window, 1000)), GetFolderIcon().cacheKey());
    EXPECT_TRUE(Row(window, 1001).data(Qt::ToolTipRole).toString().contains("Ships in and out"));

    // "Tides" is subscribed by its address under another name.
    EXPECT_EQ(IconKey(Row(window, 1002)), GetRssAccessIcon().cacheKey());
    // Quay is not subscribed, so it shows the plain feed icon. Tides shows the access icon because
    // of the subscription made in SetUp.
    EXPECT_EQ(IconKey(Row(window, 1001)), GetRssIcon().cacheKey());
    Select(window, {});
    EXPECT_FALSE(window->SubscribeAction()->isEnabled()) << "nothing selected";
    Select(window, {1000});
    EXPECT_FALSE(window->SubscribeAction()->isEnabled()) << "a group alone";
    Select(window, {1002});
    EXPECT_FALSE(window->SubscribeAction()->isEnabled()) << "already subscribed";
    // A subscribed feed also cannot be dragged out of the list.
    EXPECT_FALSE(model->flags(Row(window, 1002)) & Qt::ItemIsDragEnabled);

    // A mixed selection of one subscribed feed and two new ones enables the action. Triggering it
    // adds only Quay and Wind.
    Select(window, {1001, 1002, 2001});
    ASSERT_TRUE(window->SubscribeAction()->isEnabled());
    window->SubscribeAction()->trigger();
    for (const char* path : {"/quay.rss", "/wind.rss"}) {
        SCOPED_TRACE(path);
        const SubscriptionList* added = FindSubscriptionByURL(fViewer->subscriptions, fSite.URL(path));
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->checkType, kCheckEveryHour);
        EXPECT_TRUE(m_viewer->Pane()->Model()->IndexOf(added->sid).isValid()) << "drawn in the pane";
    }
    // The three are Tide tables from SetUp plus Quay and Wind. Tides is skipped because its
    // address is already subscribed.
    EXPECT_EQ(CountSubscriptions(fViewer->subscriptions), 3u) << "the subscribed one is not added twice";
    EXPECT_EQ(FindSubscriptionByName(fViewer->subscriptions, "Quay")->description.view(), "Ships in and out");
    EXPECT_EQ(IconKey(Row(window, 1001)), GetRssAccessIcon().cacheKey());
    // Every selected feed is now subscribed, so the action turns off again.
    EXPECT_FALSE(window->SubscribeAction()->isEnabled());

    // Removed in the viewer, the feed can be subscribed again.
    const uint32_t quay = FindSubscriptionByURL(fViewer->subscriptions, fSite.URL("/quay.rss"))->sid;
    // The removal goes through the viewer, not the list window. The icon and action changes below
    // show the list tracking the viewer's tree.
    ASSERT_EQ(RemoveSubscriptionFromViewer(nullptr, quay), kNoErr);
    EXPECT_EQ(IconKey(Row(window, 1001)), GetRssIcon().cacheKey());
    EXPECT_TRUE(window->SubscribeAction()->isEnabled()) << "the selection holds it again";
}

// Lighthouse (1003) is dragged as text that the pane's own parser must understand. It is then
// dropped on the pane through synthetic drag events.
TEST_F(RssListWindowTest, ADraggedFeedIsAcceptedByTheSubscriptionPane)
{
    RssListWindow* window = Open();
    std::unique_ptr<QMimeData> data(window->Model()->mimeData({Row(window, 1003)}));
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasText());
    std::optional<FeedCandidate> candidate = ParseFeedCandidateText(data->text().toStdString());
    ASSERT_TRUE(candidate) << "the pane's own reading of the text";
    EXPECT_EQ(candidate->name, "Lighthouse");
    EXPECT_EQ(candidate->description, "The keeper's log");
    EXPECT_EQ(candidate->feedURL, fSite.URL("/light.rss"));
    EXPECT_EQ(candidate->checkType, kCheckEveryHour);
    EXPECT_EQ(window->Model()->mimeData({Row(window, 1002)}), nullptr) << "a subscribed feed is not dragged";

    QTreeView* pane = m_viewer->Pane()->View();
    // The drop point is five pixels above the viewport's bottom edge, below the pane's few rows.
    const QPoint below(20, pane->viewport()->height() - 5);
    // Enter, move and drop are sent in that order, as in a real drag, and the move must be
    // accepted before the drop is sent.
    QDragEnterEvent enter(below, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane->viewport(), &enter);
    QDragMoveEvent move(below, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane->viewport(), &move);
    ASSERT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(below), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_NE(FindSubscriptionByURL(fViewer->subscriptions, fSite.URL("/light.rss")), nullptr);
    EXPECT_EQ(IconKey(Row(window, 1003)), GetRssAccessIcon().cacheKey()) << "the list follows the drop";
}

// The first check shows that no bounds are stored under kPresetListWindowID before the window has
// been closed once.
TEST_F(RssListWindowTest, TheBoundsAreKeptAcrossAClose)
{
    EXPECT_FALSE(LoadWindowBounds(kPresetListWindowID));
    RssListWindow* window = Open();
    window->setGeometry(QRect(130, 140, 520, 410));
    ASSERT_TRUE(window->close());
    EXPECT_EQ(GetRssListWindow(), nullptr) << "closing frees the window and its catalogue";
    // Runs pending deferred deletions so the closed window is really destroyed before the bounds
    // are read and before Open makes a new one.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::optional<Rect> saved = LoadWindowBounds(kPresetListWindowID);
    ASSERT_TRUE(saved);
    // Only width and height are checked from the stored rectangle: 520 by 410, from the geometry
    // set above.
    EXPECT_EQ(saved->right - saved->left, 520);
    EXPECT_EQ(saved->bottom - saved->top, 410);

    // The reopened window takes both its size and its position back from the stored bounds.
    window = Open();
    EXPECT_EQ(window->size(), QSize(520, 410));
    EXPECT_EQ(window->geometry().topLeft(), QPoint(130, 140));
}

// The shell's list openers and command handler are wired only for this test. kCommandShowList then
// goes through ProcessShellCommand to ShowRssListWindowCommand, which shows the shipped catalogue
// rather than the fixture's.
TEST_F(RssListWindowTest, TheFeedListCommandShowsTheShippedCatalogue)
{
    ShellOpeners openers;
    openers.openPresetList = ShowRssListWindowCommand;
    openers.closePresetList = CloseRssListWindow;
    SetShellOpeners(openers);
    SetShellCommandHandler(ProcessShellCommand);
    QAction* command = m_viewer->CommandAction(kCommandShowList);
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isEnabled());
    command->trigger();
    // Both hooks are cleared right after the trigger so that nothing later runs through them.
    SetShellCommandHandler(nullptr);
    SetShellOpeners({});

    ASSERT_NE(GetRssListWindow(), nullptr);
    EXPECT_TRUE(IsRssListWindowVisible());
    const RssList shipped = LoadRssList();
    // At least ten groups sets the shipped list apart from the two-group fixture catalogue.
    ASSERT_GE(shipped.groups.size(), 10u);
    EXPECT_EQ(GetRssListWindow()->Model()->rowCount(), int(shipped.groups.size()));
    EXPECT_EQ(GetRssListWindow()->Model()->index(0, 0).data().toString().toStdString(),
              shipped.groups.front().groupName);
    HideRssListWindow();
    EXPECT_FALSE(IsRssListWindowVisible());
}

// Exports a folder whose name holds path parts, then checks both the file name proposed and the
// feed list written.
TEST_F(RssListWindowTest, AFolderIsExportedAsAFeedListUnderASafeName)
{
    SubscriptionList first;
    first.siteType = kSiteTypeRSS;
    first.name = "Buoys";
    first.description = "Where\nthey float";
    first.accessURL = fSite.URL("/buoys.rss");
    first.checkType = kCheckEvery30Min;
    // Copying first keeps siteType and checkType for Ferries; only its name, description and
    // address change.
    SubscriptionList second = first;
    second.name = "Ferries";
    second.description = "";
    second.accessURL = fSite.URL("/ferries.rss");
    SubscriptionList* chain = AddSubscriptionList(nullptr, first);
    chain = AddSubscriptionList(chain, second);
    // The folder name holds '..' and slashes. The test treats a returned id of 0 as failure.
    const uint32_t folder = SubscribeFeedsInViewer(nullptr, "../Sea/Lanes", chain);
    ASSERT_NE(folder, 0u);
    QAction* command = m_viewer->CommandAction(kCommandExportFolder);
    ASSERT_NE(command, nullptr);

    // Export is expected for a folder only. UpdateCommandStates follows each selection change so
    // the action reflects it.
    m_viewer->Pane()->SelectSubscription(FindSubscriptionByName(fViewer->subscriptions, "Tide tables")->sid);
    m_viewer->UpdateCommandStates();
    EXPECT_FALSE(command->isEnabled()) << "a feed is no folder";
    m_viewer->Pane()->SelectSubscription(folder);
    m_viewer->UpdateCommandStates();
    ASSERT_TRUE(command->isEnabled());

    const std::filesystem::path file = fHome / "lanes.txt";
    QString proposed;
    // The script answers the file dialog that the command opens. It records the proposed file,
    // points the chooser at lanes.txt in the test home, and accepts.
    ModalScript script({[&](QDialog* dialog) {
        auto* chooser = static_cast<QFileDialog*>(dialog);
        proposed = chooser->selectedFiles().value(0);
        chooser->selectFile(QString::fromStdString(file.string()));
        dialog->accept();
    }});
    command->trigger();
    // '../Sea/Lanes' must be proposed as 'Sea-Lanes.txt': the leading '../' is gone and the inner
    // slash has become a dash.
    EXPECT_TRUE(proposed.endsWith("/Sea-Lanes.txt")) << proposed.toStdString();
    // The written file is read back as one catalogue group. The line break in the Buoys
    // description comes back as a space.
    std::optional<RssGroup> group = GetRssGroupData(file);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->records.size(), 2u);
    EXPECT_EQ(group->records[0].name, "Buoys");
    EXPECT_EQ(group->records[0].desc, "Where they float");
    EXPECT_EQ(group->records[0].checkType, kCheckEvery30Min);
    EXPECT_EQ(group->records[1].rssURL, fSite.URL("/ferries.rss"));
}
