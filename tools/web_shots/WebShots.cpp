// Saves web-window.png, web-bookmarks-menu.png, web-history-menu.png and
// web-bookmark-editor.png into the folder named by the first argument. The
// page comes from a server on 127.0.0.1 this program runs; the bookmarks
// and visits are samples written into the scratch home.
#include "web/Bookmarks.h"
#include "web/WebHistory.h"
#include "webwindow/BookmarkEditor.h"
#include "webwindow/WebMenus.h"
#include "webwindow/WebWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineView>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {

constexpr int kLoadDeadlineMs = 15000;
constexpr int64_t kDay = 24 * 60 * 60;

constexpr char kPage[] = "<html><head><title>Harbour news</title></head>"
                         "<body style=\"font-family:sans-serif;margin:2em\"><h1>Harbour news</h1>"
                         "<p>The ferry runs on the summer timetable from Monday.</p>"
                         "<p><a href=\"/timetable\">Timetable</a> &middot; <a href=\"/feed.xml\">Feed</a></p>"
                         "</body></html>";

void Serve(QTcpServer& server)
{
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                QByteArray body(kPage);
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

bool Save(QWidget& widget, const QString& file)
{
    if (widget.grab().save(file))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
}

// A menu shown as the viewer shows it, saved, then closed.
bool SaveMenu(QMenu& menu, const QString& file)
{
    menu.popup(QPoint(40, 40));
    Wait(300);
    bool saved = Save(menu, file);
    menu.hide();
    return saved;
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
    failures += !Save(*window, folder + QStringLiteral("/web-window.png"));

    QMenu bookmarks(QStringLiteral("Bookmarks"));
    bookmarks.addAction(QStringLiteral("Add Bookmark"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    bookmarks.addSeparator();
    FillBookmarksMenu(
        bookmarks, 2, [](const QUrl&) {}, [](size_t) {});
    failures += !SaveMenu(bookmarks, folder + QStringLiteral("/web-bookmarks-menu.png"));

    QMenu history(QStringLiteral("History"));
    FillHistoryMenu(history, 0, [](const QUrl&) {});
    failures += !SaveMenu(history, folder + QStringLiteral("/web-history-menu.png"));

    BookmarkEditor editor(1);
    editor.show();
    Wait(300);
    failures += !Save(editor, folder + QStringLiteral("/web-bookmark-editor.png"));
    delete window;
    return failures == 0 ? 0 : 1;
}
