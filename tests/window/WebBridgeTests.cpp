// The web views' bridge with the real engine on the offscreen platform,
// against pages served on 127.0.0.1: what a click on a film, a stream, an
// archive or a document does, that a frame or a script can neither start a
// program nor put a file on the disk, that a clicked link asking for a new
// window opens a web window while a script's pop-up is dropped, and that
// the History and Bookmarks menus list what was visited and kept.
#include "NetTestSupport.h"
#include "WebEngineTestSupport.h"
#include "web/Bookmarks.h"
#include "web/WebHistory.h"
#include "webwindow/BookmarkEditor.h"
#include "webwindow/WebBridgePage.h"
#include "webwindow/WebMenus.h"
#include "webwindow/WebWindow.h"
#include "window/DescriptionView.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kLoadDeadlineMs = 15000;
constexpr int kOutsideDeadlineMs = 8000;
// How long a refused action is given to happen anyway.
constexpr int kRefusalWaitMs = 2500;

constexpr char kArchiveBody[] = "PK archive bytes";
constexpr char kDocumentBody[] = "a document no web view shows";

// A page that is one link over the whole view, so a click anywhere follows it.
std::string LinkPage(const std::string& title, const std::string& href, const std::string& target = "")
{
    return "<html><head><title>" + title + "</title></head><body style=\"margin:0\"><a href=\"" + href + "\"" + target +
        " style=\"position:fixed;left:0;top:0;width:100%;height:100%;display:block\">go</a></body></html>";
}

std::string PathOf(const std::string& request)
{
    size_t start = request.find(' ') + 1;
    return request.substr(start, request.find(' ', start) - start);
}

// The site of the tests: pages, and answers of every kind.
void Answer(TestExchange& exchange)
{
    std::string path = PathOf(exchange.Request());
    auto html = [&](const std::string& body) {
        exchange.SendAndClose(OkResponse(body, "Content-Type: text/html\r\n"));
    };
    if (path.starts_with("/link?to="))
        return html(LinkPage("link", path.substr(9)));
    if (path == "/redirect")
        return exchange.SendAndClose("HTTP/1.0 302 Found\r\nLocation: /via.zip\r\nContent-Length: 0\r\n\r\n");
    if (path == "/blank")
        return html(LinkPage("blank", "/opened", " target=\"_blank\""));
    if (path == "/popup")
        return html("<html><head><title>popup</title></head><body><script>window.open('/opened');</script>"
                    "</body></html>");
    if (path == "/frame")
        return html("<html><head><title>frame</title></head><body><iframe src=\"/framed.zip\"></iframe></body></html>");
    if (path == "/script")
        return html("<html><head><title>script</title></head><body><script>location.href = '/moved.zip';</script>"
                    "</body></html>");
    if (path == "/stream")
        return exchange.SendAndClose(OkResponse("FLV\x01", "Content-Type: video/x-flv\r\n"));
    if (path.ends_with(".zip"))
        return exchange.SendAndClose(OkResponse(kArchiveBody, "Content-Type: application/zip\r\n"));
    if (path == "/doc")
        return exchange.SendAndClose(OkResponse(kDocumentBody, "Content-Type: application/x-varnoke-doc\r\n"));
    html("<html><head><title>page " + path + "</title></head><body>" + path + "</body></html>");
}

class WebBridgeTest : public testing::Test {
protected:
    WebBridgeTest()
    {
        std::filesystem::create_directories(fHome / "config");
        std::filesystem::create_directories(fHome / "data/applications");
        std::filesystem::create_directories(Downloads());
        WriteBytes(fHome / "config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + Downloads().string() + "\"\n");
        // A player and a document handler that write down what they get.
        InstallRecorder("player", "video/mp4;video/x-flv;");
        InstallRecorder("handler", "application/x-varnoke-doc;");
        WriteBytes(fHome / "config/mimeapps.list",
                   "[Default Applications]\nvideo/mp4=player.desktop\n"
                   "video/x-flv=player.desktop\n"
                   "application/x-varnoke-doc=handler.desktop\n");
        InitWebHistory();
        InitBookmarks();
    }
    ~WebBridgeTest() override
    {
        for (WebWindow* window : OpenWebWindows())
            delete window;
        InitWebHistory();
        InitBookmarks();
    }

    std::filesystem::path Downloads() const { return fHome / "downloads"; }
    std::filesystem::path Record(const std::string& name) const { return fHome / (name + ".got"); }

    void InstallRecorder(const std::string& name, const std::string& types)
    {
        std::filesystem::path script = fHome / (name + ".sh");
        WriteBytes(script,
                   "#!/bin/sh\nprintf '%s' \"$1\" > \"" + Record(name).string() + ".tmp\" && mv \"" +
                       Record(name).string() + ".tmp\" \"" + Record(name).string() + "\"\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        WriteBytes(fHome / ("data/applications/" + name + ".desktop"),
                   "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + script.string() +
                       " %u\nMimeType=" + types + "\n");
    }

    // A web window on `url`, its first page loaded.
    WebWindow* OpenLoaded(const std::string& url)
    {
        WebWindow* window = WKOpenWebWindow(url);
        EXPECT_NE(window, nullptr);
        if (!window)
            return nullptr;
        bool loaded = false;
        // The connection goes with `context`, before `loaded`: a load the
        // click starts later must not write into this finished frame.
        QObject context;
        QObject::connect(window->View(), &QWebEngineView::loadFinished, &context, [&](bool) { loaded = true; });
        SpinUntil([&] { return loaded; }, kLoadDeadlineMs);
        SpinFor(200);
        return window;
    }

    static void ClickMiddle(QWebEngineView* view)
    {
        QWidget* target = view->focusProxy();
        ASSERT_NE(target, nullptr);
        QPoint middle(target->width() / 2, target->height() / 2);
        QTest::mouseMove(target, middle);
        QTest::mouseClick(target, Qt::LeftButton, {}, middle);
    }

    WebEngineSwitch fEngine;
    ScratchFolder fHome;
    ScopedVariable fData{"XDG_DATA_HOME", (fHome / "data").string()};
    ScopedVariable fConfig{"XDG_CONFIG_HOME", (fHome / "config").string()};
    ScopedVariable fCache{"XDG_CACHE_HOME", (fHome / "cache").string()};
    ScopedVariable fDataDirs{"XDG_DATA_DIRS", (fHome / "none").string()};
    ScopedVariable fDesktop{"XDG_CURRENT_DESKTOP", std::nullopt};
    TestServer fSite{&Answer};
};

bool WasRequested(const TestServer& site, const std::string& path)
{
    for (const std::string& request : site.Requests()) {
        if (PathOf(request) == path)
            return true;
    }
    return false;
}

} // namespace

// Each thing a user clicks goes where it belongs; the view keeps its page.
TEST_F(WebBridgeTest, ClickedResourcesGoWhereTheyBelong)
{
    struct Case {
        const char* what;
        std::string href;
        std::string recorder;       // the program that must get it; "" for none
        std::string expectedRecord; // what it gets ("" : a file, checked by its bytes)
        std::filesystem::path downloaded;
        std::string bytes;
        bool requested; // the address reaches the server
    };
    const Case cases[] = {
        {"a film, by its extension in capitals", "/film.MP4", "player", fSite.URL("/film.MP4"), {}, "", false},
        {"a stream of a video type the view refuses", "/stream", "player", fSite.URL("/stream"), {}, "", true},
        {"an archive", "/get.zip", "", "", Downloads() / "get.zip", kArchiveBody, true},
        {"an archive the server redirects to", "/redirect", "", "", Downloads() / "via.zip", kArchiveBody, true},
        {"a document of a type the view cannot show", "/doc", "handler", "", {}, kDocumentBody, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WebWindow* window = OpenLoaded(fSite.URL("/link?to=" + c.href));
        ASSERT_NE(window, nullptr);
        QString status;
        QObject::connect(window->Page(), &WebBridgePage::statusMessage, window,
                         [&](const QString& text) { status = text; });
        ClickMiddle(window->View());
        if (!c.recorder.empty()) {
            ASSERT_TRUE(SpinUntil([&] { return std::filesystem::exists(Record(c.recorder)); }, kOutsideDeadlineMs));
            std::optional<std::string> got = ReadBytes(Record(c.recorder));
            ASSERT_TRUE(got);
            if (!c.expectedRecord.empty())
                EXPECT_EQ(*got, c.expectedRecord);
            else
                EXPECT_EQ(ReadBytes(*got), c.bytes) << *got;
            std::filesystem::remove(Record(c.recorder));
        } else {
            ASSERT_TRUE(SpinUntil([&] { return ReadBytes(c.downloaded) == c.bytes; }, kOutsideDeadlineMs));
            // The user is told where it went.
            EXPECT_TRUE(status.contains(QString::fromStdString(Downloads().string()))) << status.toStdString();
        }
        EXPECT_EQ(WasRequested(fSite, c.href), c.requested);
        // The page with the link stays shown.
        EXPECT_EQ(window->View()->title(), "link");
        delete window;
    }
}

// Neither a frame nor a script moving the page on by itself may put a
// file on the disk.
TEST_F(WebBridgeTest, FramesAndScriptsDownloadNothing)
{
    WebWindow* framed = OpenLoaded(fSite.URL("/frame"));
    WebWindow* moved = OpenLoaded(fSite.URL("/script"));
    ASSERT_TRUE(framed && moved);
    SpinUntil([&] { return WasRequested(fSite, "/framed.zip") && WasRequested(fSite, "/moved.zip"); }, kLoadDeadlineMs);
    SpinFor(kRefusalWaitMs);
    EXPECT_FALSE(std::filesystem::exists(Downloads() / "framed.zip"));
    EXPECT_FALSE(std::filesystem::exists(Downloads() / "moved.zip"));
    EXPECT_TRUE(std::filesystem::is_empty(Downloads()));
}

// A click on a link to an archive in the description pane's generated page
// downloads it too: the pane's own rules let the click through first.
TEST_F(WebBridgeTest, TheDescriptionPaneHandsOnWhatTheUserClicks)
{
    DescriptionView view;
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(view.UsesWebEngine());
    bool loaded = false;
    QObject::connect(&view, &DescriptionView::loadFinished, [&](bool) { loaded = true; });
    view.ShowGeneratedPage(LinkPage("item", fSite.URL("/item.zip")));
    ASSERT_TRUE(SpinUntil([&] { return loaded; }, kLoadDeadlineMs));
    SpinFor(200);
    QString where;
    QObject::connect(&view, &DescriptionView::statusMessage, [&](const QString& text) { where = text; });
    QWidget* target = view.WebView()->focusProxy();
    ASSERT_NE(target, nullptr);
    QPoint middle(target->width() / 2, target->height() / 2);
    QTest::mouseMove(target, middle);
    QTest::mouseClick(target, Qt::LeftButton, {}, middle);
    EXPECT_TRUE(SpinUntil([&] { return ReadBytes(Downloads() / "item.zip") == kArchiveBody; }, kOutsideDeadlineMs));
    EXPECT_TRUE(where.contains(QString::fromStdString(Downloads().string()))) << where.toStdString();
}

TEST_F(WebBridgeTest, AClickedNewWindowLinkOpensAWebWindowAndAScriptsPopUpIsDropped)
{
    WebWindow* popup = OpenLoaded(fSite.URL("/popup"));
    ASSERT_NE(popup, nullptr);
    SpinFor(kRefusalWaitMs);
    EXPECT_EQ(OpenWebWindows().size(), 1u);
    EXPECT_FALSE(WasRequested(fSite, "/opened"));

    WebWindow* blank = OpenLoaded(fSite.URL("/blank"));
    ASSERT_NE(blank, nullptr);
    ClickMiddle(blank->View());
    ASSERT_TRUE(SpinUntil([&] { return OpenWebWindows().size() == 3; }, kLoadDeadlineMs));
    WebWindow* opened = OpenWebWindows().back();
    EXPECT_TRUE(SpinUntil([&] { return opened->View()->title() == "page /opened"; }, kLoadDeadlineMs));
    EXPECT_EQ(opened->AddressLine()->text().toStdString(), fSite.URL("/opened"));
    // The page with the link stays where it was.
    EXPECT_EQ(blank->View()->title(), "blank");
}

// The History menu lists the pages every view showed, by day, and a
// chosen item opens its address.
TEST_F(WebBridgeTest, TheHistoryMenuListsThePagesVisited)
{
    WebWindow* window = OpenLoaded(fSite.URL("/first"));
    ASSERT_NE(window, nullptr);
    bool loaded = false;
    QObject::connect(window->View(), &QWebEngineView::loadFinished, window, [&](bool) { loaded = true; });
    window->AddressLine()->setText(QString::fromStdString(fSite.URL("/second")));
    QTest::keyClick(window->AddressLine(), Qt::Key_Return);
    ASSERT_TRUE(SpinUntil([&] { return loaded; }, kLoadDeadlineMs));
    SpinFor(200);

    QMenu menu;
    menu.addAction(QStringLiteral("fixed"));
    QUrl chosen;
    FillHistoryMenu(menu, 1, [&](const QUrl& url) { chosen = url; });
    // Rebuilt, not added to, when it opens again.
    FillHistoryMenu(menu, 1, [&](const QUrl& url) { chosen = url; });
    std::vector<std::string> items;
    QAction* first = nullptr;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator() || !action->isEnabled())
            continue;
        items.push_back(action->text().toStdString());
        if (!first && action->text() != "fixed")
            first = action;
    }
    EXPECT_EQ(items, (std::vector<std::string>{"fixed", "page /second", "page /first"}));
    ASSERT_NE(first, nullptr);
    first->trigger();
    EXPECT_EQ(chosen.toString().toStdString(), fSite.URL("/second"));
    // And they are still there after a restart.
    InitWebHistory();
    ASSERT_EQ(WebVisits().size(), 2u);
    EXPECT_EQ(WebVisits()[1].title, "page /first");
}

// The Bookmarks menu: one item per usable bookmark, each keeping its
// bookmark's index whatever the items before it; Alt opens the editor.
TEST_F(WebBridgeTest, BookmarkItemsKeepTheirIndexesAndTheEditorChangesThem)
{
    ASSERT_EQ(AddBookmark("One", fSite.URL("/one")), kNoErr);
    ASSERT_EQ(AddBookmark("", fSite.URL("/untitled")), kNoErr);
    ASSERT_EQ(AddBookmark("Three & more", fSite.URL("/three")), kNoErr);
    QMenu menu;
    menu.addAction(QStringLiteral("Add Bookmark"));
    menu.addSeparator();
    QUrl opened;
    long edited = -1;
    auto fill = [&] {
        FillBookmarksMenu(
            menu, 2, [&](const QUrl& url) { opened = url; }, [&](size_t index) { edited = long(index); });
    };
    fill();
    fill();
    ASSERT_EQ(menu.actions().size(), 4);
    QAction* three = menu.actions()[3];
    EXPECT_EQ(three->text(), "Three && more");
    EXPECT_EQ(BookmarkIndexOfAction(three), 2);
    three->trigger();
    EXPECT_EQ(opened.toString().toStdString(), fSite.URL("/three"));
    QTest::keyPress(&menu, Qt::Key_Alt, Qt::AltModifier);
    three->trigger();
    QTest::keyRelease(&menu, Qt::Key_Alt);
    EXPECT_EQ(edited, 2);

    // The editor: OK keeps the new texts, Delete removes the entry.
    {
        BookmarkEditor editor(2);
        EXPECT_EQ(editor.TitleField()->text(), "Three & more");
        editor.TitleField()->setText("Third\tplace");
        editor.AddressField()->setText(QString::fromStdString(fSite.URL("/third")));
        editor.Confirm();
    }
    {
        BookmarkEditor editor(0);
        editor.Delete();
    }
    InitBookmarks();
    ASSERT_EQ(CountBookmarks(), 2u);
    EXPECT_EQ(GetBookmarkTitle(1), "Third place");
    EXPECT_EQ(GetBookmarkURL(1), fSite.URL("/third"));
    fill();
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(BookmarkIndexOfAction(menu.actions()[2]), 1);
}
