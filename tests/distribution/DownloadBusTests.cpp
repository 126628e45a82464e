// Enclosures handed to a stand-in download agent on the private session bus
// this test runs under: the order arrives with the items' values and the
// items are marked only after the agent took it; with no agent nothing is
// marked; an item that leaves the list while the order travels is simply
// not marked; the status line follows the agent's count.
#include "distribution/AgentMessages.h"
#include "viewerdistribution/EnclosureDownloads.h"

#include "support/ViewerTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace {

class DownloadBus : public ViewerCoreTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fFolder.isValid());
        // Feeds checked by hand only: a feed being fetched cannot be
        // removed, and no idle tick may start a fetch during a test.
        WriteSubscriptions(
            {{"Pods", fSite.URL("/pods.rss"), kCheckManual}, {"Gone", fSite.URL("/gone.rss"), kCheckManual}});
        ASSERT_NE(Open(), nullptr);
        fPods = Find("Pods");
        ASSERT_NE(fPods, nullptr);
        fPods->options |= kOptionDownloadEnclosures;
    }

    void TearDown() override
    {
        if (fAgent) {
            QuitAgent(kCreatorDrovik);
            if (!fAgent->waitForFinished(5000))
                fAgent->kill();
            fAgent->waitForFinished();
        }
        SpinUntil([] { return !IsAgentRunning(kCreatorDrovik); }, 5000);
        ViewerCoreTest::TearDown();
    }

    // The order-taking stand-in as the download agent.
    void StartOrderAgent(int slowMs = 0) { StartProcess(STANDIN_ORDER_AGENT, {"Drvk"}, slowMs, 0); }

    // The stand-in that answers the count, copied under the agent's name.
    void StartCountingAgent(int downloads)
    {
        const QString program = fFolder.path() + "/drovik";
        std::filesystem::copy_file(STANDIN_AGENT_BINARY, program.toStdString());
        StartProcess(program, {}, 0, downloads);
    }

    void StartProcess(const QString& program, const QStringList& arguments, int slowMs, int downloads)
    {
        fAgent = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("STANDIN_ORDERS", OrderLog());
        environment.insert("STANDIN_LOG", fFolder.path() + "/agents.log");
        environment.insert("STANDIN_SLOW_MS", QString::number(slowMs));
        environment.insert("STANDIN_DOWNLOADS", QString::number(downloads));
        fAgent->setProcessEnvironment(environment);
        fAgent->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        fAgent->start(program, arguments);
        ASSERT_TRUE(SpinUntil([] { return IsAgentRunning(kCreatorDrovik); }, 15000));
    }

    QString OrderLog() const { return fFolder.path() + "/orders.log"; }
    QString Orders() const
    {
        QFile log(OrderLog());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    NewsList* Enclosed(SubscriptionList* parent, std::string_view headline, std::string_view url)
    {
        NewsList* item = AddViewerNews(*fViewer, parent, 0, headline);
        item->objectURL = url;
        return item;
    }

    // Waits for the hand-over's result.
    static OSStatus Await(const std::shared_ptr<std::optional<OSStatus>>& result)
    {
        EXPECT_TRUE(SpinUntil([&] { return result->has_value(); }, 30000));
        return result->value_or(kGenericErr);
    }
    static DownloadDone Into(const std::shared_ptr<std::optional<OSStatus>>& result)
    {
        return [result](OSStatus status) { *result = status; };
    }

    QTemporaryDir fFolder;
    std::unique_ptr<QProcess> fAgent;
    SubscriptionList* fPods = nullptr;
};

} // namespace

TEST_F(DownloadBus, ItemsAreMarkedOnlyOnceTheAgentTookTheOrder)
{
    StartOrderAgent();
    NewsList* episode = Enclosed(fPods, "Episode & <one>", "http://127.0.0.1/one.mp3");
    NewsList* other = Enclosed(fPods, "Episode two", "http://127.0.0.1/two.mp3");
    auto result = std::make_shared<std::optional<OSStatus>>();
    DownloadEnclosures(fViewer, CollectNewsForDownload(fViewer), Into(result));
    EXPECT_FALSE(episode->flags & kNewsFlagDownloadQueued) << "marked before the answer";
    EXPECT_TRUE(CollectNewsForDownload(fViewer).empty()) << "items on their way are not offered twice";
    EXPECT_EQ(Await(result), kNoErr);
    EXPECT_TRUE(episode->flags & kNewsFlagDownloadQueued);
    EXPECT_TRUE(other->flags & kNewsFlagDownloadQueued);
    ASSERT_TRUE(SpinUntil([this] { return Orders().contains("two.mp3"); }, 10000));
    const QString orders = Orders();
    EXPECT_TRUE(orders.contains("url 24:http://127.0.0.1/one.mp3")) << orders.toStdString();
    EXPECT_TRUE(orders.contains("title 15:Episode & <one>")) << orders.toStdString();
    EXPECT_TRUE(orders.contains("site 4:Pods")) << orders.toStdString();

    // The web view's address: ordered as it is, marking nothing.
    auto web = std::make_shared<std::optional<OSStatus>>();
    DownloadURL("http://127.0.0.1/page.zip", Into(web));
    EXPECT_EQ(Await(web), kNoErr);
    ASSERT_TRUE(SpinUntil([this] { return Orders().contains("page.zip"); }, 10000));
    EXPECT_TRUE(Orders().contains("site 7:WebView"));
}

TEST_F(DownloadBus, WithNoAgentNothingIsMarkedAndTheNextPassOffersTheItemsAgain)
{
    ASSERT_FALSE(IsAgentRunning(kCreatorDrovik));
    NewsList* episode = Enclosed(fPods, "Episode", "http://127.0.0.1/one.mp3");
    auto result = std::make_shared<std::optional<OSStatus>>();
    DownloadEnclosures(fViewer, CollectNewsForDownload(fViewer), Into(result));
    // No agent program beside these tests: it cannot be started.
    EXPECT_EQ(Await(result), kDownloadAgentMissingErr);
    EXPECT_FALSE(episode->flags & kNewsFlagDownloadQueued);
    EXPECT_EQ(CollectNewsForDownload(fViewer), (std::vector<NewsList*>{episode}));

    auto nothing = std::make_shared<std::optional<OSStatus>>();
    DownloadEnclosures(fViewer, std::vector<NewsList*>{AddViewerNews(*fViewer, fPods, 0, "bare")}, Into(nothing));
    EXPECT_EQ(Await(nothing), kDownloadNothingErr);
}

TEST_F(DownloadBus, AnItemThatLeftTheListMeanwhileIsNotMarked)
{
    // The agent's event loop is held while the order travels, so that the
    // list changes before the answer comes.
    StartOrderAgent(700);
    SubscriptionList* gone = Find("Gone");
    gone->options |= kOptionDownloadEnclosures;
    NewsList* kept = Enclosed(fPods, "kept", "http://127.0.0.1/kept.mp3");
    Enclosed(gone, "removed meanwhile", "http://127.0.0.1/gone.mp3");
    SendMessageNoReply(kCreatorDrovik, MakeFourCharCode("Test"), MakeFourCharCode("Slow"));
    auto result = std::make_shared<std::optional<OSStatus>>();
    DownloadEnclosures(fViewer, CollectNewsForDownload(fViewer), Into(result));
    ASSERT_EQ(RemoveSubscriptionFromViewer(fViewer, gone->sid), kNoErr);
    EXPECT_EQ(Await(result), kNoErr);
    EXPECT_TRUE(kept->flags & kNewsFlagDownloadQueued);
}

TEST_F(DownloadBus, TheStatusLineShowsTheAgentsCountWhileItRuns)
{
    StartCountingAgent(3);
    auto top = [this] {
        const std::string* line = GetTopStatus(fViewer->statusStack);
        return line ? *line : std::string();
    };
    CheckDownloadStatus(fViewer);
    AdvanceTestClock(kDownloadCountTicks);
    CheckDownloadStatus(fViewer);
    ASSERT_TRUE(SpinUntil([&] { return top() == "Downloading 3 enclosures"; }, 10000)) << top();

    QuitAgent(kCreatorDrovik);
    ASSERT_TRUE(fAgent->waitForFinished(10000));
    fAgent.reset();
    ASSERT_TRUE(SpinUntil([] { return !IsAgentRunning(kCreatorDrovik); }, 10000));
    AdvanceTestClock(kDownloadCountTicks);
    CheckDownloadStatus(fViewer);
    EXPECT_TRUE(SpinUntil([&] { return top().empty(); }, 10000)) << top();
}
