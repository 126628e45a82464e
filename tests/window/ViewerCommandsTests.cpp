// The viewer window's commands as a user meets them, on the offscreen
// platform: the menu bar built from the table and its enabling kept current
// without opening a menu, the standard keys, the find field over the
// selected subscriptions, the find words across a quit, removal that asks
// only when permanent news would go, Reset and Refresh, and the summary of
// a subscription following its list, and marks made outside the window's
// commands repainted in it.
#include "window/DescriptionPane.h"
#include "window/HeadlinePane.h"
#include "window/ViewerWindow.h"

#include "ViewerTestSupport.h"
#include "platform/Files.h"
#include "refresh/RefreshCycle.h"
#include "refresh/RefreshSchedule.h"
#include "settings/CurrentSettings.h"
#include "shell/ShellTargets.h"
#include "viewer/HeadlineModel.h"
#include "viewer/NewsMarks.h"
#include "viewer/PseudoLists.h"
#include "viewer/SubscriptionPaneModel.h"
#include "viewer/ViewerCommandTable.h"
#include "viewer/ViewerIdle.h"
#include "viewer/ViewerOperations.h"
#include "web/Bookmarks.h"
#include "window/ControlIDs.h"
#include "window/DescriptionView.h"
#include "window/SubscriptionPane.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

class ViewerCommandsWindow : public ViewerCoreTest {
protected:
    void SetUp() override
    {
        WriteSubscriptions({{"First", fSite.URL("/first.rss"), kCheckManual},
                            {"Second", fSite.URL("/second.rss"), kCheckManual},
                            {"Third", fSite.URL("/third.rss"), kCheckManual},
                            {"Later", fSite.URL("/later.rss"), kCheckManual}});
        fSite.ServeDocument("/first.rss", RssDocument("First", {"Harbour opens", "Tide tables"}));
        fSite.ServeDocument("/second.rss", RssDocument("Second", {"Harbour closes"}));
        fSite.ServeDocument("/third.rss", RssDocument("Third", {"Harbour quiet"}));
        fSite.ServeDocument("/later.rss", RssDocument("Later", {"Late news"}));
        LoadSettings();
        fShell = OpenViewerWindow();
        fViewer = GetViewerState();
        fWindow = GetViewerWindow();
        for (const char* name : {"First", "Second", "Third"})
            ASSERT_EQ(Fetch(name), 0);
        fWindow->show();
        fWindow->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(fWindow));
    }
    void TearDown() override
    {
        if (fShell)
            fShell->Close();
        fShell.reset();
        fViewer = nullptr;
        ViewerCoreTest::TearDown();
    }

    QLineEdit* FindField() const { return GetControlByID<QLineEdit>(fWindow, ftextControlID); }
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> headlines;
        for (int row = 0; row < fWindow->Headlines()->Model()->rowCount(); ++row)
            headlines.push_back(fWindow->Headlines()->Model()->NewsAt(row)->headline.str());
        std::sort(headlines.begin(), headlines.end());
        return headlines;
    }
    void SelectRows(std::vector<const char*> names)
    {
        QTreeView* view = fWindow->Pane()->View();
        view->selectionModel()->clear();
        for (const char* name : names)
            view->selectionModel()->select(fWindow->Pane()->Model()->IndexOf(Find(name)->sid),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QString DescriptionText() const { return fWindow->findChild<QTextBrowser*>()->toPlainText(); }

    std::unique_ptr<ShellViewer> fShell;
    ViewerWindow* fWindow = nullptr;
};

// Answers the next modal question with `button`, and tells what it asked.
class QuestionAnswer {
public:
    explicit QuestionAnswer(QMessageBox::StandardButton button)
    {
        QTimer::singleShot(0, &m_context, [this, button] { Answer(button); });
    }
    bool asked = false;
    QString text;

private:
    void Answer(QMessageBox::StandardButton button)
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, &m_context, [this, button] { Answer(button); });
            return;
        }
        asked = true;
        text = box->text();
        box->button(button)->click();
    }

    QObject m_context; // the retries end with the answer
};

} // namespace

TEST_F(ViewerCommandsWindow, TheMenuBarHoldsTheTableAndItsEnablingFollowsTheSelection)
{
    std::set<QAction*> inMenus;
    std::vector<QMenu*> menus;
    for (QAction* menu : fWindow->menuBar()->actions())
        menus.push_back(menu->menu());
    // Submenus (File > Import) hold table commands too.
    while (!menus.empty()) {
        QMenu* menu = menus.back();
        menus.pop_back();
        for (QAction* item : menu->actions()) {
            inMenus.insert(item);
            if (item->menu())
                menus.push_back(item->menu());
        }
    }
    for (const ViewerCommand& command : ViewerCommands()) {
        SCOPED_TRACE(FourCharCodeToString(command.id));
        QAction* action = fWindow->CommandAction(command.id);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(inMenus.contains(action), command.menu != CommandMenu::kNone);
        if (command.route == CommandRoute::kLater) {
            EXPECT_FALSE(action->isEnabled());
        }
    }
    EXPECT_EQ(fWindow->CommandAction(kCommandQuit)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));

    // No menu is opened: the toolbar shows the same actions, so their state
    // follows the selection on its own.
    QAction* mark = fWindow->CommandAction(kCommandMarkRead);
    fWindow->Pane()->SelectSubscription(Find("First")->sid);
    fWindow->Headlines()->List()->setCurrentIndex(fWindow->Headlines()->Model()->index(0, 0));
    ASSERT_TRUE(SpinUntil([&] { return mark->isEnabled(); }, 1000));
    fWindow->Headlines()->List()->clearSelection();
    EXPECT_TRUE(SpinUntil([&] { return !mark->isEnabled(); }, 1000));
}

// The History and Bookmarks menus follow the Web menu; Add Bookmark keeps
// the web page shown, and the Bookmarks menu lists it when it opens.
TEST_F(ViewerCommandsWindow, AddBookmarkKeepsTheShownPageForTheBookmarksMenu)
{
    QStringList titles;
    QMenu* bookmarks = nullptr;
    for (QAction* menu : fWindow->menuBar()->actions()) {
        titles.append(menu->text().remove(QLatin1Char('&')));
        if (menu->menu()->objectName() == QLatin1String("menu.Bookmarks"))
            bookmarks = menu->menu();
    }
    EXPECT_EQ(titles.join(QLatin1Char(',')).toStdString(),
              "File,Edit,View,Subscriptions,Headlines,Web,History,Bookmarks,Window,Help");
    ASSERT_NE(bookmarks, nullptr);
    QAction* add = fWindow->CommandAction(kCommandAddBookmark);
    ASSERT_TRUE(SpinUntil([&] { return !add->isEnabled(); }, 1000)) << "no web page is shown yet";

    // A page loaded over one already shown, as after following a link.
    fWindow->LoadURL(fSite.URL("/before.html"));
    std::string page = fSite.URL("/page.html");
    fWindow->LoadURL(page);
    ASSERT_TRUE(SpinUntil([&] { return add->isEnabled(); }, 2000));
    add->trigger();
    ASSERT_EQ(CountBookmarks(), 1u);
    EXPECT_EQ(GetBookmarkURL(0), page);

    // Opened twice, the menu lists the bookmark once, below Add Bookmark.
    for (int opening = 0; opening < 2; ++opening)
        emit bookmarks->aboutToShow();
    std::vector<std::string> items;
    for (QAction* item : bookmarks->actions()) {
        if (!item->isSeparator())
            items.push_back(item->text().toStdString());
    }
    EXPECT_EQ(items, (std::vector<std::string>{add->text().toStdString(), page}));
}

TEST_F(ViewerCommandsWindow, StandardKeysReachTheirCommands)
{
    static std::vector<FourCharCode> shell;
    shell.clear();
    SetShellCommandHandler([](FourCharCode command) {
        shell.push_back(command);
        return true;
    });
    fWindow->Pane()->SelectSubscription(Find("First")->sid);
    fWindow->Headlines()->List()->setFocus();
    QTest::keyClick(fWindow->Headlines()->List(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(shell, std::vector<FourCharCode>{kCommandQuit});
    SetShellCommandHandler(ProcessShellCommand);

    QTest::keyClick(fWindow->Headlines()->List(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(FindField()->hasFocus());
    // Space types a space in the find field ...
    QTest::keyClicks(FindField(), "tide table");
    EXPECT_EQ(FindField()->text(), "tide table");
    // ... and Return there runs the search.
    QTest::keyClick(FindField(), Qt::Key_Return);
    EXPECT_EQ(fViewer->subscriptionID, kKeywordSubscriptionID);
    EXPECT_EQ(Listed(), std::vector<std::string>{"Tide tables"});

    // In the headline list space moves to the next unread item.
    fWindow->Pane()->SelectSubscription(Find("First")->sid);
    fWindow->Headlines()->List()->setFocus();
    QTest::keyClick(fWindow->Headlines()->List(), Qt::Key_Space);
    ASSERT_NE(fViewer->newsID, 0u);
    uint32_t first = fViewer->newsID;
    QTest::keyClick(fWindow->Headlines()->List(), Qt::Key_Space);
    EXPECT_NE(fViewer->newsID, first);

    // A control code no command takes beeps and never reaches the list.
    struct Seen : QObject {
        int keys = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            keys += event->type() == QEvent::KeyPress;
            return false;
        }
    } seen;
    fWindow->Headlines()->List()->installEventFilter(&seen);
    QKeyEvent control(QEvent::KeyPress, Qt::Key_J, Qt::ControlModifier, QString(QChar(0x0A)));
    QApplication::sendEvent(fWindow->Headlines()->List(), &control);
    EXPECT_EQ(seen.keys, 0);
    QTest::keyClick(fWindow->Headlines()->List(), Qt::Key_Down);
    EXPECT_EQ(seen.keys, 1) << "other keys still reach the list";
    fWindow->Headlines()->List()->removeEventFilter(&seen);
}

// A search runs over the subscriptions selected; clearing it lists them
// again; a keyword list row fills the field and searches everything.
TEST_F(ViewerCommandsWindow, FindRunsOnTheSelectionAndClearingReturnsToIt)
{
    SelectRows({"First", "Second"});
    FindField()->setText("harbour");
    FindField()->setFocus();
    QTest::keyClick(FindField(), Qt::Key_Return);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Harbour closes", "Harbour opens"}));
    EXPECT_EQ(fWindow->Pane()->SelectedSubscriptions().size(), 2u) << "the selection stays as it was";

    fWindow->ProcessCommand(kCommandDontFind);
    EXPECT_TRUE(FindField()->text().isEmpty());
    EXPECT_EQ(fViewer->subscriptionID, kSelectionSubscriptionID);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Harbour closes", "Harbour opens", "Tide tables"}));

    // Saved as a keyword list; choosing the list puts its words in the field.
    FindField()->setText("harbour");
    QTest::keyClick(FindField(), Qt::Key_Return);
    fWindow->UpdateCommandStates();
    ASSERT_TRUE(fWindow->CommandAction(kCommandSaveKeywordList)->isEnabled());
    fWindow->ProcessCommand(kCommandSaveKeywordList);
    fWindow->UpdateCommandStates();
    EXPECT_FALSE(fWindow->CommandAction(kCommandSaveKeywordList)->isEnabled());
    FindField()->clear();
    fWindow->Pane()->SelectSubscription(Find("Third")->sid);
    fWindow->Pane()->SelectSubscription(FindSubscriptionByName(fViewer->subscriptions, "harbour")->sid);
    EXPECT_EQ(FindField()->text(), "harbour");
    FindField()->setFocus();
    QTest::keyClick(FindField(), Qt::Key_Return);
    EXPECT_TRUE(fWindow->Pane()->SelectedSubscriptions().empty());
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Harbour closes", "Harbour opens", "Harbour quiet"}));

    // Words that found nothing are not kept in the pop-up; those that did are
    // saved at quit and come back in the next run, newest first.
    FindField()->setText("nothing at all");
    QTest::keyClick(FindField(), Qt::Key_Return);
    FindField()->setText("tide");
    QTest::keyClick(FindField(), Qt::Key_Return);
    fShell->Close();
    fShell.reset();
    EXPECT_EQ(ReadFindWordsFile(GetFindWordsFile()), (std::vector<std::string>{"tide", "harbour"}));
    fShell = OpenViewerWindow();
    QMenu* words = GetControlByID<QToolButton>(GetViewerWindow(), findControlID)->menu();
    ASSERT_EQ(words->actions().size(), 2);
    EXPECT_EQ(words->actions()[0]->text(), "tide");
}

TEST_F(ViewerCommandsWindow, RemovingAsksOnlyWhenPermanentNewsWouldGo)
{
    SelectRows({"Third"});
    {
        QuestionAnswer answer(QMessageBox::Cancel);
        fWindow->ProcessCommand(kCommandRemove);
        EXPECT_FALSE(answer.asked);
    }
    EXPECT_EQ(Find("Third"), nullptr);

    // Two feeds selected, the permanent item in the second: asked, with the
    // count of the whole selection; cancelled, nothing goes.
    for (NewsList* item = fViewer->news; item; item = item->next) {
        if (item->headline.view() == "Harbour closes")
            item->flags |= kNewsFlagPermanent;
    }
    SelectRows({"First", "Second"});
    {
        QuestionAnswer answer(QMessageBox::Cancel);
        fWindow->ProcessCommand(kCommandRemove);
        EXPECT_TRUE(answer.asked);
        EXPECT_TRUE(answer.text.contains("permanent")) << answer.text.toStdString();
    }
    EXPECT_NE(Find("First"), nullptr);
    EXPECT_NE(Find("Second"), nullptr);
    {
        QuestionAnswer answer(QMessageBox::Ok);
        fWindow->ProcessCommand(kCommandRemove);
        EXPECT_TRUE(answer.asked);
    }
    EXPECT_EQ(Find("First"), nullptr);
    EXPECT_EQ(Find("Second"), nullptr);
}

TEST_F(ViewerCommandsWindow, ResetAndRefreshForgetsTheCacheDateAndIcons)
{
    SelectRows({"First", "Second"});
    for (const char* name : {"First", "Second"})
        Find(name)->iconURL = "http://127.0.0.1:1/favicon.ico";
    std::filesystem::path cache;
    ASSERT_EQ(GetRdfCacheFile(Find("First")->accessURL.view(), cache), kNoErr);
    ASSERT_NE(FSpGetFileDate(cache)->modificationDate, 0u);
    fWindow->ProcessCommand(kCommandResetRefresh);
    for (const char* name : {"First", "Second"}) {
        EXPECT_TRUE(Find(name)->iconURL.empty()) << name;
        EXPECT_EQ(Find(name)->prevCheckTime, 0u) << name;
    }
    EXPECT_EQ(FSpGetFileDate(cache)->modificationDate, 0u);
}

// While a round of several feeds runs, the status line counts it and the
// Refresh control is Stop; stopping leaves the news as they were.
TEST_F(ViewerCommandsWindow, RefreshTurnsIntoStopWhileARoundRuns)
{
    fSite.Serve("/later.rss", [](TestExchange& e) { e.Trickle("HTTP/1.0 200 OK\r\n", 1000, 0, true); });
    QAction* refresh = fWindow->CommandAction(kCommandRefresh);
    ASSERT_EQ(refresh->text(), "Refresh");
    const std::vector<std::string> before = Listed();
    const int32_t errorsBefore = Find("Later")->accessErrors;
    fWindow->ProcessCommand(kCommandRefreshAll);
    IdleEventLoop(fViewer);
    ASSERT_TRUE(SpinUntil([] { return CountRunningRssThreads() == 1; }, 5000));
    IdleEventLoop(fViewer);
    QCoreApplication::processEvents();
    EXPECT_EQ(refresh->text(), "Stop");
    EXPECT_EQ(refresh->iconText(), "Stop") << "the toolbar's label";
    EXPECT_TRUE(refresh->isEnabled());
    const RefreshRound round = GetRefreshRound();
    EXPECT_GE(round.total, 4u);
    EXPECT_EQ(RefreshRoundStatus(),
              "Checking " + std::to_string(round.done + 1) + " of " + std::to_string(round.total) + " feeds");

    fWindow->ProcessCommand(kCommandRefresh);
    WaitForDownloads();
    IdleEventLoop(fViewer);
    QCoreApplication::processEvents();
    EXPECT_EQ(refresh->text(), "Refresh");
    EXPECT_EQ(refresh->iconText(), "Refresh");
    EXPECT_EQ(Listed(), before);
    EXPECT_EQ(Find("Later")->accessErrors, errorsBefore);
}

// The summary of a subscription counts what its list holds, also after its
// first refresh filled it while it was shown.
TEST_F(ViewerCommandsWindow, TheSummaryFollowsTheList)
{
    fWindow->Pane()->SelectSubscription(Find("Later")->sid);
    EXPECT_TRUE(DescriptionText().contains("Not fetched yet")) << DescriptionText().toStdString();
    ASSERT_EQ(Fetch("Later"), 0);
    IdleEventLoop(fViewer); // where the end of a failure is drawn
    EXPECT_TRUE(DescriptionText().contains("1 items, 1 unread")) << DescriptionText().toStdString();
    fWindow->ProcessCommand(kCommandMarkAllRead);
    EXPECT_TRUE(DescriptionText().contains("1 items, 0 unread")) << DescriptionText().toStdString();
}

// The aggregator mirror and the ticker's keys mark items without the
// window's commands: the window hears of it and repaints the headlines and
// rows that list them, counted as a fresh count gives them.
TEST_F(ViewerCommandsWindow, MarksMadeOutsideTheWindowAreRepaintedInIt)
{
    auto paneRows = [](const SubscriptionPaneModel& model) {
        std::vector<std::string> rows;
        for (uint32_t sid : model.RowsInOrder()) {
            const QModelIndex index = model.IndexOf(sid);
            rows.push_back(index.data().toString().toStdString() + " | " +
                           index.data(SubscriptionPaneModel::kInfoRole).toString().toStdString());
        }
        return rows;
    };
    auto repainted = [](const QSignalSpy& spy, const QModelIndex& index) {
        return std::any_of(spy.begin(), spy.end(), [&](const QList<QVariant>& change) {
            const QModelIndex from = change[0].toModelIndex();
            const QModelIndex to = change[1].toModelIndex();
            return from.parent() == index.parent() && from.row() <= index.row() && index.row() <= to.row();
        });
    };
    IdleEventLoop(fViewer); // the fetches of the set-up drawn
    const uint32_t first = Find("First")->sid;
    fWindow->Pane()->SelectSubscription(first);
    ASSERT_EQ(fWindow->Headlines()->Model()->rowCount(), 2);
    SubscriptionPaneModel* pane = fWindow->Pane()->Model();
    NewsList* item = fWindow->Headlines()->Model()->NewsAt(0);
    QSignalSpy headlines(fWindow->Headlines()->Model(), &QAbstractItemModel::dataChanged);
    QSignalSpy rows(pane, &QAbstractItemModel::dataChanged);

    ASSERT_EQ(ReadNews(*fViewer, std::vector<NewsList*>{item}), 1u);
    EXPECT_TRUE(repainted(headlines, fWindow->Headlines()->Model()->index(0, 0)));
    EXPECT_TRUE(repainted(rows, pane->IndexOf(first)));
    SubscriptionPaneModel fresh(fViewer);
    fresh.SetCountDisplay(pane->GetCountDisplay());
    EXPECT_EQ(paneRows(*pane), paneRows(fresh));
    EXPECT_TRUE(DescriptionText().contains("2 items, 1 unread")) << DescriptionText().toStdString();

    // Made permanent: the cool list joins the pane and lists it.
    headlines.clear();
    rows.clear();
    ASSERT_EQ(HoldNews(*fViewer, std::vector<NewsList*>{item}), 1u);
    EXPECT_TRUE(repainted(headlines, fWindow->Headlines()->Model()->index(0, 0)));
    const uint32_t cool = FindCoolSubscriptionID(fViewer->subscriptions);
    ASSERT_NE(cool, 0u);
    EXPECT_TRUE(pane->IndexOf(cool).isValid());
    EXPECT_TRUE(repainted(rows, pane->IndexOf(cool)));
}

// A feed whose site has an icon shows it as its row's icon, fetched once.
TEST_F(ViewerCommandsWindow, AFeedRowShowsItsSiteIcon)
{
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    fSite.ServeDocument("/favicon.ico", png.toStdString(), "Content-Type: image/x-icon\r\n");
    fSite.ServeDocument("/later.rss", RssDocument("Later", {"Late news"}, fSite.URL("/")));
    ASSERT_EQ(Fetch("Later"), 0);
    IdleEventLoop(fViewer); // where the refreshed row is drawn
    const SubscriptionList* feed = Find("Later");
    ASSERT_NE(feed->iconRef, nullptr);
    QModelIndex row = fWindow->Pane()->Model()->IndexOf(feed->sid);
    EXPECT_EQ(SubscriptionIcon(row.data(SubscriptionPaneModel::kIconRole).toInt()), SubscriptionIcon::kSiteIcon);
    QImage drawn = static_cast<const QIcon*>(feed->iconRef)->pixmap(16, 16).toImage();
    EXPECT_EQ(drawn.pixelColor(8, 8), QColor(Qt::red));
    ASSERT_EQ(Fetch("Later"), 0);
    EXPECT_EQ(fSite.CountRequests("/favicon.ico"), 2u) << "looked for and fetched once";
}

// Return in the headline list opens the shown item's page in the pane and
// moves the keys there; Ctrl+Tab moves them back and forth.
TEST_F(ViewerCommandsWindow, ReturnOpensTheItemsPageAndCtrlTabSwitchesTheFocus)
{
    fWindow->Pane()->SelectSubscription(Find("First")->sid);
    fWindow->Headlines()->List()->setFocus();
    fWindow->Headlines()->List()->setCurrentIndex(fWindow->Headlines()->Model()->index(0, 0));
    const NewsList* item = FindNewsByID(fViewer->news, fViewer->newsID);
    ASSERT_NE(item, nullptr);
    QTest::keyClick(fWindow->Headlines()->List(), Qt::Key_Return);
    EXPECT_EQ(fWindow->CurrentURL(), item->linkURL.str());
    QWidget* web = fWindow->Description()->View()->FocusTarget();
    EXPECT_TRUE(web->hasFocus());
    QTest::keyClick(web, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(fWindow->Headlines()->List()->hasFocus());
    QTest::keyClick(fWindow->Headlines()->List(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(web->hasFocus());
}
