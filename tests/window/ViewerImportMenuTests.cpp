// The File menu's Import submenu on the offscreen platform: the table's
// import commands in order, then one item for each reader whose file is
// there when the menu opens (a reader installed while the program runs
// shows up the next time), an import from such a reader and from a file
// picked in the dialog, a damaged file that imports nothing, and an import
// the support folder cannot keep, which warns.
#include "window/ViewerWindow.h"

#include "ViewerTestSupport.h"
#include "model/SubscriptionsFile.h"
#include "platform/Folders.h"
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
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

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

// Answers every modal dialog shown while `context` lives: a file dialog by
// typing `file` into it (as a person would: selectFile() is lost while the
// dialog still lists its folder), a message box by keeping its text in
// `said` and closing it.
void AnswerEveryModal(QObject* context, const std::filesystem::path& file, QStringList& said)
{
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [file, &said] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            said << box->text();
            box->accept();
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!name)
            return;
        name->setText(QString::fromStdString(file.string()));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    timer->start(kModalRetryMs);
}

// Root may write into any folder, whatever its permissions say. While this
// lives the calling thread (where the window saves) gives up that power, so
// that a folder without write permission refuses root too; the power stays
// permitted and comes back at the end. Another user needs none of this.
class FolderPermissionsBindRoot {
public:
    FolderPermissionsBindRoot()
    {
        if (::geteuid() != 0 || !Read(m_before))
            return;
        __user_cap_data_struct bound[_LINUX_CAPABILITY_U32S_3];
        std::copy(std::begin(m_before), std::end(m_before), std::begin(bound));
        for (int power : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            bound[CAP_TO_INDEX(power)].effective &= ~CAP_TO_MASK(power);
        m_bound = Write(bound);
    }
    ~FolderPermissionsBindRoot()
    {
        if (m_bound)
            Write(m_before);
    }
    FolderPermissionsBindRoot(const FolderPermissionsBindRoot&) = delete;
    FolderPermissionsBindRoot& operator=(const FolderPermissionsBindRoot&) = delete;

private:
    static bool Read(__user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3])
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(SYS_capget, &header, data) == 0;
    }
    static bool Write(__user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3])
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(SYS_capset, &header, data) == 0;
    }

    __user_cap_data_struct m_before[_LINUX_CAPABILITY_U32S_3] = {};
    bool m_bound = false;
};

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

// The feeds of a list imported while the support folder cannot be written
// are in the tree and shown, and the person is warned that they are not
// saved, as the command line is told.
TEST_F(ImportMenuWindow, AnImportTheSupportFolderCannotKeepWarns)
{
    const fs::path list = Write(fHome / "list.opml", kLifereaList);
    const fs::path support = GetUserPreferencesFolder();
    const std::optional<std::string> before = ReadBytes(GetSubscriptionsFile());
    ASSERT_TRUE(before && !before->empty());
    fs::permissions(support, fs::perms::owner_read | fs::perms::owner_exec);
    QStringList said;
    {
        FolderPermissionsBindRoot bind;
        QObject context;
        AnswerEveryModal(&context, list, said);
        fWindow->CommandAction(kCommandImport)->trigger();
    }
    fs::permissions(support, fs::perms::owner_all);

    ASSERT_EQ(said.size(), 1) << said.join(" / ").toStdString();
    EXPECT_TRUE(
        said.front().startsWith(QStringLiteral("The feeds were imported, but the subscriptions could not be saved")))
        << said.front().toStdString();
    const SubscriptionList* feed = FindSubscriptionByURL(fViewer->subscriptions, "http://127.0.0.1:9/l.rss");
    ASSERT_NE(feed, nullptr);
    ASSERT_NE(feed->parent, nullptr);
    EXPECT_EQ(fWindow->Pane()->SelectedSubscriptions(), std::vector<uint32_t>{feed->parent->sid});
    EXPECT_EQ(ReadBytes(GetSubscriptionsFile()), before);

    // Once the folder can be written again, the same import saves quietly.
    said.clear();
    const fs::path more = Write(fHome / "more.opml",
                                "<?xml version=\"1.0\"?>\n<opml version=\"1.0\"><head/><body>"
                                "<outline text=\"M\" xmlUrl=\"http://127.0.0.1:9/m.rss\"/></body></opml>\n");
    {
        QObject context;
        AnswerEveryModal(&context, more, said);
        fWindow->CommandAction(kCommandImport)->trigger();
    }
    EXPECT_TRUE(said.isEmpty()) << said.join(" / ").toStdString();
    SubscriptionList* saved = LoadSubscriptionsFromFile(GetSubscriptionsFile(), {});
    EXPECT_NE(FindSubscriptionByURL(saved, "http://127.0.0.1:9/l.rss"), nullptr);
    EXPECT_NE(FindSubscriptionByURL(saved, "http://127.0.0.1:9/m.rss"), nullptr);
    DisposeSubscriptionList(saved);
}
