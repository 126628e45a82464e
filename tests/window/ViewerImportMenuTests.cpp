// The File menu's Import submenu on the offscreen platform: the table's
// import commands in order, then one item for each reader whose file is
// there when the menu opens (a reader installed while the program runs
// shows up the next time), an import from such a reader and from a file
// picked in the dialog, and a damaged file that imports nothing.
#include "window/ViewerWindow.h"

#include "ViewerTestSupport.h"
#include "model/SubscriptionsFile.h"
#include "settings/CurrentSettings.h"
#include "shell/ShellTargets.h"
#include "viewer/ViewerCommandTable.h"
#include "window/SubscriptionPane.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

constexpr char kLifereaList[] = "<?xml version=\"1.0\"?>\n<opml version=\"1.0\"><head/><body>"
                                "<outline text=\"Tech\"><outline text=\"Deep\">"
                                "<outline text=\"L\" xmlUrl=\"http://127.0.0.1:9/l.rss\"/></outline></outline>"
                                "</body></opml>\n";

class ImportMenuWindow : public ViewerCoreTest {
protected:
    void SetUp() override
    {
        WriteSubscriptions({{"First", fSite.URL("/first.rss"), kCheckManual}});
        LoadSettings();
        fShell = OpenViewerWindow();
        fViewer = GetViewerState();
        fWindow = GetViewerWindow();
        fWindow->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fWindow));
        fImportMenu = fWindow->findChild<QMenu*>(QStringLiteral("menu.Import"));
        ASSERT_NE(fImportMenu, nullptr);
    }
    void TearDown() override
    {
        fImportMenu->hide();
        if (fShell)
            fShell->Close();
        fShell.reset();
        fViewer = nullptr;
        ViewerCoreTest::TearDown();
    }

    fs::path Write(const fs::path& file, std::string_view text)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

    // The submenu's items as a person reads them, after it opened anew.
    QStringList OpenedItems()
    {
        fImportMenu->hide();
        fImportMenu->popup(QPoint(0, 0));
        QStringList items;
        for (QAction* action : fImportMenu->actions())
            items << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return items;
    }

    QAction* ReaderItem(const char* key) const
    {
        return fImportMenu->findChild<QAction*>(QStringLiteral("import.") + QLatin1String(key));
    }

    ScopedVariable fHomeVariable{"HOME", fHome.Path().string()};
    std::unique_ptr<ShellViewer> fShell;
    ViewerWindow* fWindow = nullptr;
    QMenu* fImportMenu = nullptr;
};

const QStringList kTableItems = {"Subscription List (OPML)…", "NetNewsWire Subscriptions…", "Safari Bookmarks…",
                                 "Firefox Bookmarks…"};

constexpr int kModalPollMs = 10;
constexpr int kModalRetryMs = 200;
constexpr int kModalPatienceMs = 10'000;

// Answers `dialog` with `act` until it closes: a file dialog still listing its
// folder may let an answer go by. After kModalPatienceMs it is rejected, so
// that the test fails on what it expected instead of waiting forever.
void AnswerUntilClosed(QObject* context, QPointer<QDialog> dialog, std::function<void(QWidget*)> act, int waitedMs)
{
    if (!dialog || !dialog->isVisible())
        return;
    if (waitedMs >= kModalPatienceMs) {
        ADD_FAILURE() << "a dialog stayed open after its answer";
        dialog->reject();
        return;
    }
    act(dialog);
    QTimer::singleShot(kModalRetryMs, context,
                       [=] { AnswerUntilClosed(context, dialog, act, waitedMs + kModalRetryMs); });
}

// Runs `act` on the next modal dialog once it is shown, and again while the
// dialog stays open; `act` must be an answer that can be given twice.
void OnNextModal(QObject* context, std::function<void(QWidget*)> act)
{
    QTimer::singleShot(kModalPollMs, context, [context, act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return OnNextModal(context, act);
        AnswerUntilClosed(context, dialog, act, 0);
    });
}

} // namespace

TEST_F(ImportMenuWindow, TheSubmenuSitsInTheFileMenuAndOffersOnlyReadersThatArePresent)
{
    QMenu* file = fWindow->findChild<QMenu*>(QStringLiteral("menu.File"));
    ASSERT_NE(file, nullptr);
    const QList<QAction*> fileItems = file->actions();
    const auto submenu = std::find(fileItems.begin(), fileItems.end(), fImportMenu->menuAction());
    ASSERT_NE(submenu, fileItems.end());
    ASSERT_NE(submenu, fileItems.begin());
    EXPECT_TRUE((*(submenu - 1))->isSeparator());
    EXPECT_EQ((*(submenu + 1))->text(), QStringLiteral("Export Subscriptions…"));

    EXPECT_EQ(OpenedItems(), kTableItems);

    // Installed while the program runs: offered the next time the menu opens.
    Write(fHome / "config" / "newsboat" / "urls", "http://127.0.0.1:9/n.rss ~N\n");
    const fs::path liferea = Write(fHome / "config" / "liferea" / "feedlist.opml", kLifereaList);
    const QStringList withBoth = kTableItems + QStringList{"-", "From newsboat", "From Liferea"};
    EXPECT_EQ(OpenedItems(), withBoth);
    EXPECT_EQ(OpenedItems(), withBoth);

    fs::remove(liferea);
    Write(fHome / "data" / "akregator" / "data" / "feeds.opml", kLifereaList);
    const QStringList withAkregator = kTableItems + QStringList{"-", "From newsboat", "From Akregator"};
    EXPECT_EQ(OpenedItems(), withAkregator);
}

TEST_F(ImportMenuWindow, AFoundReaderImportsIntoTheTreeAndItsFirstNewRowIsSelected)
{
    Write(fHome / "config" / "liferea" / "feedlist.opml", kLifereaList);
    OpenedItems();
    QAction* liferea = ReaderItem("liferea");
    ASSERT_NE(liferea, nullptr);
    liferea->trigger();

    const SubscriptionList* feed = FindSubscriptionByURL(fViewer->subscriptions, "http://127.0.0.1:9/l.rss");
    ASSERT_NE(feed, nullptr);
    ASSERT_NE(feed->parent, nullptr);
    EXPECT_EQ(feed->parent->name.view(), "Tech");
    EXPECT_EQ(fWindow->Pane()->SelectedSubscriptions(), std::vector<uint32_t>{feed->parent->sid});
}

TEST_F(ImportMenuWindow, ADamagedFileWarnsAndImportsNothing)
{
    const fs::path urls = Write(fHome / "config" / "newsboat" / "urls", "http://127.0.0.1:9/n.rss\n");
    OpenedItems();
    QAction* newsboat = ReaderItem("newsboat");
    ASSERT_NE(newsboat, nullptr);
    // Spoilt after the menu found it.
    Write(urls, std::string("\x89PNG\r\n\x1A\n\0\0\0", 11));
    const std::string before = ::WriteSubscriptions(fViewer->subscriptions);

    QObject context;
    QString warning;
    OnNextModal(&context, [&warning](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        warning = box->text();
        box->accept();
    });
    newsboat->trigger();
    EXPECT_TRUE(warning.startsWith(QStringLiteral("Nothing was imported:"))) << warning.toStdString();
    EXPECT_TRUE(warning.contains(QString::fromStdString(urls.string()))) << warning.toStdString();
    EXPECT_EQ(::WriteSubscriptions(fViewer->subscriptions), before);
}

TEST_F(ImportMenuWindow, FirefoxBookmarksArePickedStartingInTheHomeFolder)
{
    const fs::path bookmarks = Write(fHome / "bookmarks.html",
                                     "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
                                     "<DT><A HREF=\"http://127.0.0.1:9/\" FEEDURL=\"http://127.0.0.1:9/f.rss\">F</A>\n"
                                     "</DL><p>\n");
    QObject context;
    QString startedIn;
    OnNextModal(&context, [&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        startedIn = dialog->directory().absolutePath();
        // Typed as a person would: selectFile() is lost while the dialog
        // is still listing its folder.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(bookmarks.string()));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    fWindow->CommandAction(kCommandImportFirefox)->trigger();
    EXPECT_EQ(fs::canonical(startedIn.toStdString()), fs::canonical(fHome.Path()));
    const SubscriptionList* feed = FindSubscriptionByURL(fViewer->subscriptions, "http://127.0.0.1:9/f.rss");
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->parent->name.view(), "[ Firefox ]");
}
