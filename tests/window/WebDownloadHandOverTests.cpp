// A file the user downloads in a web view, on the private session bus this
// test runs under: while the download agent (a stand-in taking orders) runs,
// the address goes to it and the engine saves nothing; once it is gone, the
// engine saves the file in the download folder itself.
#include "NetTestSupport.h"
#include "WebEngineTestSupport.h"
#include "distribution/AgentMessages.h"
#include "webwindow/WebBridgePage.h"
#include "webwindow/WebWindow.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

constexpr int kDeadlineMs = 15000;
constexpr char kArchiveBody[] = "PK archive bytes";

void Answer(TestExchange& exchange)
{
    const std::string& request = exchange.Request();
    if (request.starts_with("GET /get.zip "))
        return exchange.SendAndClose(OkResponse(kArchiveBody, "Content-Type: application/zip\r\n"));
    exchange.SendAndClose(OkResponse("<html><head><title>link</title></head><body style=\"margin:0\">"
                                     "<a href=\"/get.zip\" style=\"position:fixed;left:0;top:0;width:100%;"
                                     "height:100%;display:block\">go</a></body></html>",
                                     "Content-Type: text/html\r\n"));
}

class WebDownloadHandOver : public testing::Test {
protected:
    WebDownloadHandOver()
    {
        std::filesystem::create_directories(Downloads());
        std::filesystem::create_directories(fHome / "config");
        WriteBytes(fHome / "config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + Downloads().string() + "\"\n");
    }
    ~WebDownloadHandOver() override
    {
        for (WebWindow* window : OpenWebWindows())
            delete window;
        StopAgent();
    }

    std::filesystem::path Downloads() const { return fHome / "downloads"; }
    QString OrderLog() const { return QString::fromStdString((fHome / "orders.log").string()); }
    QString Orders() const
    {
        QFile log(OrderLog());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    void StartAgent()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("STANDIN_ORDERS", OrderLog());
        fAgent.setProcessEnvironment(environment);
        fAgent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        fAgent.start(STANDIN_ORDER_AGENT, {"Drvk"});
        ASSERT_TRUE(SpinUntil([] { return IsAgentRunning(kCreatorDrovik); }, kDeadlineMs));
    }

    void StopAgent()
    {
        if (fAgent.state() == QProcess::NotRunning)
            return;
        QuitAgent(kCreatorDrovik);
        if (!fAgent.waitForFinished(5000))
            fAgent.kill();
        fAgent.waitForFinished();
        SpinUntil([] { return !IsAgentRunning(kCreatorDrovik); }, kDeadlineMs);
    }

    // Opens the link page, clicks its link and answers the last status line.
    QString ClickArchiveLink()
    {
        WebWindow* window = WKOpenWebWindow(fSite.URL("/"));
        EXPECT_NE(window, nullptr);
        if (!window)
            return {};
        bool loaded = false;
        {
            // The connection ends before `loaded` does: the click starts
            // another load.
            QObject context;
            QObject::connect(window->View(), &QWebEngineView::loadFinished, &context, [&](bool) { loaded = true; });
            EXPECT_TRUE(SpinUntil([&] { return loaded; }, kDeadlineMs));
        }
        SpinFor(200);
        auto status = std::make_shared<QString>();
        QObject::connect(window->Page(), &WebBridgePage::statusMessage, window,
                         [status](const QString& text) { *status = text; });
        QWidget* target = window->View()->focusProxy();
        EXPECT_NE(target, nullptr);
        if (!target)
            return {};
        const QPoint middle(target->width() / 2, target->height() / 2);
        QTest::mouseMove(target, middle);
        QTest::mouseClick(target, Qt::LeftButton, {}, middle);
        SpinUntil([&] { return !status->isEmpty() && !status->startsWith("Downloading"); }, kDeadlineMs);
        return *status;
    }

    WebEngineSwitch fEngine;
    ScratchFolder fHome;
    ScopedVariable fData{"XDG_DATA_HOME", (fHome / "data").string()};
    ScopedVariable fConfig{"XDG_CONFIG_HOME", (fHome / "config").string()};
    ScopedVariable fCache{"XDG_CACHE_HOME", (fHome / "cache").string()};
    TestServer fSite{&Answer};
    QProcess fAgent;
};

} // namespace

TEST_F(WebDownloadHandOver, TheRunningDownloadAgentGetsTheAddressAndTheEngineOtherwise)
{
    StartAgent();
    const QString handed = ClickArchiveLink();
    EXPECT_TRUE(handed.contains("download manager")) << handed.toStdString();
    ASSERT_TRUE(SpinUntil([this] { return Orders().contains("get.zip"); }, kDeadlineMs));
    const QString orders = Orders();
    const std::string url = fSite.URL("/get.zip");
    EXPECT_TRUE(orders.contains(QString::fromStdString("url " + std::to_string(url.size()) + ":" + url)))
        << orders.toStdString();
    EXPECT_TRUE(orders.contains("site 7:WebView")) << orders.toStdString();
    SpinFor(500);
    EXPECT_TRUE(std::filesystem::is_empty(Downloads())) << "the engine saved a copy as well";

    StopAgent();
    const QString saved = ClickArchiveLink();
    EXPECT_TRUE(SpinUntil([&] { return ReadBytes(Downloads() / "get.zip") == kArchiveBody; }, kDeadlineMs))
        << saved.toStdString();
    EXPECT_EQ(Orders().count("order download"), 1) << Orders().toStdString();
}
