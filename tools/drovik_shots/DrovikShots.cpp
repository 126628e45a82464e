// A picture of Drovik's window with running, waiting and failed rows: a
// small server on 127.0.0.1 in this process answers some downloads part of
// their body and then holds them, one with no length, and one with 404; the
// window is saved as drovik.png into the folder given as the only argument.
// The files go to a scratch folder removed at the end.
#include "agents/download/DownloadList.h"
#include "agents/download/gui/DownloadWindow.h"

#include <QApplication>
#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

constexpr int kBodyBytes = 1000000;

// Answers by the request's path: "missing" gets 404, "live" a body without a
// length, the others the share of their body the number in their name says.
void Answer(QTcpSocket* socket)
{
    const QByteArray request = socket->readAll();
    const QByteArray path = request.split(' ').value(1);
    if (path.contains("missing")) {
        socket->write("HTTP/1.0 404 Not Found\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    if (path.contains("live")) {
        socket->write("HTTP/1.0 200 OK\r\nContent-Type: video/mp4\r\n\r\n");
        socket->write(QByteArray(300000, 'v'));
        return;
    }
    const int percent = path.mid(path.lastIndexOf('-') + 1).split('.').value(0).toInt();
    socket->write("HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(kBodyBytes) + "\r\n\r\n");
    socket->write(QByteArray(kBodyBytes / 100 * percent, 'a'));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    if (argc != 2) {
        std::fprintf(stderr, "usage: drovik_shots FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir scratch;
    QTcpServer server;
    if (!scratch.isValid() || !server.listen(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "drovik_shots: no scratch folder or no local server\n");
        return 1;
    }
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        while (QTcpSocket* socket = server.nextPendingConnection())
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { Answer(socket); });
    });
    const std::string base = "http://127.0.0.1:" + std::to_string(server.serverPort());

    const std::string root = scratch.path().toStdString();
    DownloadSettings settings{{root + "/Music", root + "/Videos", root + "/Pictures", root + "/Downloads"}};
    DownloadList list(settings);
    DownloadWindow window(list);
    list.Add({
        {base + "/harbour/episode-12-tides-30.mp3", "Episode 12: The Spring Tides", "Harbour Gazette"},
        {base + "/harbour/episode-11-nets-85.mp3", "Episode 11: Mending the Nets", "Harbour Gazette"},
        {base + "/night/live-stream.mp4", "Night Watch, Live", "Night Watch"},
        {base + "/night/missing-report.mp3", "The Missing Report", "Night Watch"},
        {base + "/lighthouse/keeper-interview-5.mp3", "Interview with the Keeper", "Lighthouse Radio"},
        {base + "/lighthouse/storm-log-60.mp3", "Storm Log, 1 March", "Lighthouse Radio"},
        {base + "/lighthouse/foghorn-2.mp3", "Foghorns of the Coast", "Lighthouse Radio"},
        {base + "/harbour/episode-10-boats-10.mp3", "Episode 10: Wooden Boats", "Harbour Gazette"},
        {base + "/harbour/episode-09-gulls-10.mp3", "Episode 9: Gulls", "Harbour Gazette"},
    });
    window.resize(620, 470);
    window.show();
    window.raise();
    // Let the replies arrive, the rows follow and the style paint.
    QTest::qWait(1500);
    const QString file = folder.filePath("drovik.png");
    if (!window.grab().save(file)) {
        std::fprintf(stderr, "drovik_shots: could not write %s\n", qPrintable(file));
        return 1;
    }
    std::printf("%s\n", qPrintable(file));
    return 0;
}
