// Saves web-window.png, web-bookmarks-menu.png, web-history-menu.png,
// web-bookmark-editor.png and web-news-page.png into the folder named by the
// first argument. The page comes from a server on 127.0.0.1 this program
// runs; the bookmarks and visits are samples written into the scratch home.
// The news page is the one distribution writes for the upload agent, made
// from sample items and served as its file holds it.
#include "ShotSupport.h"
#include "distribution/NewsWebPage.h"
#include "model/NewsList.h"
#include "model/SubscriptionList.h"
#include "web/Bookmarks.h"
#include "web/WebHistory.h"
#include "webwindow/BookmarkEditor.h"
#include "webwindow/WebMenus.h"
#include "webwindow/WebWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineView>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>

namespace {

constexpr int kLoadDeadlineMs = 15000;
constexpr int64_t kDay = 24 * 60 * 60;

constexpr char kPage[] = "<html><head><title>Harbour news</title></head>"
                         "<body style=\"font-family:sans-serif;margin:2em\"><h1>Harbour news</h1>"
                         "<p>The ferry runs on the summer timetable from Monday.</p>"
                         "<p><a href=\"/timetable\">Timetable</a> &middot; <a href=\"/feed.xml\">Feed</a></p>"
                         "</body></html>";

// The news page, as its file holds it, served at /varnoke.html.
QByteArray gNewsPage;

void Serve(QTcpServer& server)
{
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                const QByteArray request = socket->readAll();
                if (!request.contains("\r\n\r\n"))
                    return;
                QByteArray body = request.startsWith("GET /varnoke.html ") ? gNewsPage : QByteArray(kPage);
                socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

void Wait(int milliseconds, const std::function<bool()>& done = {})
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds && !(done && done()))
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

// A menu shown as the viewer shows it, saved, then closed.
bool SaveMenu(QMenu& menu, const QString& file)
{
    menu.popup(QPoint(40, 40));
    Wait(300);
    bool saved = SaveShot(menu, file);
    menu.hide();
    return saved;
}

// The page distribution would upload for a few sample items (one with a
// headline that needs escaping and a link that is not published), written
// into `folder`; its path, or empty when it could not be written.
QString WriteNewsPage(const QString& folder)
{
    SubscriptionList feed;
    feed.name = "Harbour Gazette";
    feed.options = kOptionDistribute;
    struct Sample {
        const char* headline;
        const char* description;
        const char* link;
    };
    const Sample samples[] = {
        {"Port strike ends after nine days", "Dock workers return on Wednesday; the first ships berth at dawn.",
         "https://gazette.example/strike"},
        {"AT&T <opens> a caf\xC3\xA9 in Z\xC3\xBCrich", "Coffee & cables - \"a first\" for the quay.",
         "javascript:alert(1)"},
        {"Ferry timetable for the summer", "", "https://gazette.example/ferry"},
        {"Lighthouse open on Sundays", "", "ftp://gazette.example/lighthouse.txt"},
    };
    NewsList* news = nullptr;
    for (const Sample& sample : samples) {
        NewsList item;
        item.type = kNewsTypeFeed;
        item.parent = &feed;
        item.headlineRef = sample.headline;
        item.descriptionRef = sample.description;
        item.linkURL = sample.link;
        news = AddNewsList(news, item);
    }
    std::string html = BindNewsForWeb(CollectNewsForWeb(news, false));
    std::optional<HtmlEncoding> encoding = AdjustHtmlEncoding(html);
    std::filesystem::path path;
    const bool written = encoding && SaveNewsHtmlFile(html, *encoding, path, folder.toStdString()) == kNoErr;
    DisposeNewsList(news);
    return written ? QString::fromStdString(path.string()) : QString();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: web_shots <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    Serve(server);
    QString site = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    InitBookmarks();
    InitWebHistory();
    AddBookmark("Harbour news", (site + "/").toStdString());
    AddBookmark("Ferry timetable", (site + "/timetable").toStdString());
    AddBookmark("Weather at sea", "https://weather.example/sea");
    int64_t now = int64_t(std::time(nullptr));
    NoteWebVisit("https://weather.example/sea", "Weather at sea", now - kDay);
    NoteWebVisit("https://library.example/hours", "Library opening hours", now - kDay + 600);
    NoteWebVisit((site + "/timetable").toStdString(), "Ferry timetable", now - 3600);

    int failures = 0;
    WebWindow* window = WKOpenWebWindow(site + QStringLiteral("/"));
    window->resize(760, 480);
    bool loaded = false;
    QObject::connect(window->View(), &QWebEngineView::loadFinished, [&](bool) { loaded = true; });
    Wait(kLoadDeadlineMs, [&] { return loaded; });
    Wait(500);
    failures += !SaveShot(*window, folder + QStringLiteral("/web-window.png"));

    QMenu bookmarks(QStringLiteral("Bookmarks"));
    bookmarks.addAction(QStringLiteral("Add Bookmark"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    bookmarks.addSeparator();
    FillBookmarksMenu(
        bookmarks, 2, [](const QUrl&) {}, [](size_t) {});
    failures += !SaveMenu(bookmarks, folder + QStringLiteral("/web-bookmarks-menu.png"));

    QMenu history(QStringLiteral("History"));
    FillHistoryMenu(history, 0, [](const QUrl&) {});
    failures += !SaveMenu(history, folder + QStringLiteral("/web-history-menu.png"));

    const QString page = WriteNewsPage(QDir::tempPath());
    QFile pageFile(page);
    if (page.isEmpty() || !pageFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot write the news page\n");
        ++failures;
    } else {
        gNewsPage = pageFile.readAll();
        pageFile.remove();
        WebWindow* pageWindow = WKOpenWebWindow(site + QStringLiteral("/varnoke.html"));
        pageWindow->resize(760, 480);
        bool pageLoaded = false;
        QObject::connect(pageWindow->View(), &QWebEngineView::loadFinished, [&](bool) { pageLoaded = true; });
        Wait(kLoadDeadlineMs, [&] { return pageLoaded; });
        Wait(500);
        failures += !SaveShot(*pageWindow, folder + QStringLiteral("/web-news-page.png"));
        delete pageWindow;
    }

    BookmarkEditor editor(1);
    editor.show();
    Wait(300);
    failures += !SaveShot(editor, folder + QStringLiteral("/web-bookmark-editor.png"));
    delete window;
    return failures == 0 ? 0 : 1;
}
