// Orders given the way Varnoke gives them, to stand-in agents on the
// skeleton, over the private session bus this test runs under: values
// arrive as given, refusals are answered with their reason, a missing agent
// and a hung one give a clear status without stopping the event loop, and
// an agent asked to quit finishes its queue first.
#include "agents/AgentTestSupport.h"
#include "distribution/AgentMessages.h"
#include "platform/Messages.h"
#include "platform/Tasks.h"

#include "support/NetTestSupport.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

// One order the stand-in logged: its kind and its fields in order.
struct LoggedOrder {
    std::string kind;
    std::vector<std::pair<std::string, std::string>> fields;
};

// The log has "order <kind>" lines, each followed by field lines written as "name length:value"
// and a newline. The value is read by its length, so it may contain newlines. A file that cannot
// be opened gives an empty list.
std::vector<LoggedOrder> ReadOrderLog(const QString& path)
{
    QFile file(path);
    std::vector<LoggedOrder> orders;
    if (!file.open(QIODevice::ReadOnly))
        return orders;
    const QByteArray all = file.readAll();
    std::string text(all.constData(), size_t(all.size()));
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        // rfind with a start position of 0 only matches at the start, so this is a prefix test for
        // "order ".
        if (line.rfind("order ", 0) == 0) {
            orders.push_back({line.substr(6), {}});
            at = end + 1;
            continue;
        }
        size_t space = line.find(' ');
        // The colon is searched in the whole text from the line's start, not in the line, because
        // a value read by length can run past the line's newline.
        size_t colon = text.find(':', at);
        // The length is the digits between the first space and the colon. For "userID 7:user<1>"
        // that is "7", so the value read is the 7 bytes after the colon.
        size_t length = std::stoul(text.substr(at + space + 1, colon - at - space - 1));
        orders.back().fields.emplace_back(line.substr(0, space), text.substr(colon + 1, length));
        // The next read starts after the value and the newline that ends it.
        at = colon + 1 + length + 1;
    }
    return orders;
}

class AgentBus : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Each agent is asked to quit and given 5 seconds before it is killed. The final wait
        // makes sure no process outlives the test.
        for (auto& [creator, agent] : m_agents) {
            QuitAgent(creator);
            if (!agent->waitForFinished(5000))
                agent->kill();
            agent->waitForFinished();
        }
    }

    // The environment tells the started process where to log its orders, how long each order's
    // work takes, and how long its handler sleeps.
    QProcess& StartAgent(FourCharCode creator, int workMilliseconds = 0, int slowMilliseconds = 0)
    {
        auto agent = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("STANDIN_ORDERS", OrderLogPath());
        environment.insert("STANDIN_WORK_MS", QString::number(workMilliseconds));
        environment.insert("STANDIN_SLOW_MS", QString::number(slowMilliseconds));
        agent->setProcessEnvironment(environment);
        agent->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        agent->start(STANDIN_ORDER_AGENT, {QString::fromStdString(FourCharCodeToString(creator))});
        // The process is given up to 10 seconds to register. EXPECT lets the test go on, so a
        // later order reports the failure.
        EXPECT_TRUE(SpinUntil([creator] { return IsAgentRunning(creator); }, 10000));
        // The reference stays valid after the move into the map, because the QProcess is owned
        // through the unique_ptr and never moves.
        QProcess& started = *agent;
        m_agents[creator] = std::move(agent);
        return started;
    }

    // All agents in a test append to this one log in the test's temporary folder.
    QString OrderLogPath() const { return m_folder.path() + "/orders.log"; }

    QTemporaryDir m_folder;
    std::map<FourCharCode, std::unique_ptr<QProcess>> m_agents;
};

} // namespace

TEST_F(AgentBus, OrdersReachTheAgentWithTheValuesGiven)
{
    QProcess& quenlo = StartAgent(kCreatorQuenlo);
    StartAgent(kCreatorTarvish);
    StartAgent(kCreatorDrovik);
    // The bus reports the same process ID that QProcess started.
    EXPECT_EQ(GetAgentProcessID(kCreatorQuenlo), uint32_t(quenlo.processId()));
    // An agent that was never started reports process ID 0.
    EXPECT_EQ(GetAgentProcessID(kCreatorSaffrel), 0u);
    const std::string body = "AT&T <b>bold</b> \"q\" caf\xC3\xA9 \xE6\x96\xB0\xE8\x81\x9E\r\nbell\x07!";
    // This is the body as the agent logs it: the same bytes except the 0x07 control byte, which
    // does not arrive.
    const std::string bodyRead = "AT&T <b>bold</b> \"q\" caf\xC3\xA9 \xE6\x96\xB0\xE8\x81\x9E\r\nbell!";
    MailOrder mail{"smtp.example", "me@example", "you&co@example", "News <today>", body, 1000};
    EXPECT_EQ(GiveOrder([&] { return SendMailOrder(mail); }), kNoErr);
    UploadOrder upload{"/tmp/p&q.html", "ftp://host/a?b=1&c=2", "user<1>"};
    EXPECT_EQ(GiveOrder([&] { return SendUploadOrder(upload); }), kNoErr);
    DownloadOrder downloads{{"http://host/a.mp3?x=1&y=2", "Ep. <1> & more", "Site \xC3\xA9"}};
    EXPECT_EQ(GiveOrder([&] { return SendDownloadOrder(downloads); }), kNoErr);

    std::vector<LoggedOrder> orders;
    ASSERT_TRUE(SpinUntil(
        [&] {
            orders = ReadOrderLog(OrderLogPath());
            return orders.size() == 3;
        },
        5000));
    // Keying by kind means the check does not depend on which of the three agents logged first.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> byKind;
    for (const LoggedOrder& order : orders)
        byKind[order.kind] = order.fields;
    using Fields = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(byKind["mail"],
              (Fields{{"smtpHost", "smtp.example"},
                      {"fromAddress", "me@example"},
                      {"toAddress", "you&co@example"},
                      {"mailSubject", "News <today>"},
                      {"mailBody", bodyRead},
                      {"maxLength", "1000"}}));
    EXPECT_EQ(byKind["upload"],
              (Fields{{"filePath", "/tmp/p&q.html"}, {"uploadPath", "ftp://host/a?b=1&c=2"}, {"userID", "user<1>"}}));
    EXPECT_EQ(byKind["download"],
              (Fields{{"url", "http://host/a.mp3?x=1&y=2"}, {"title", "Ep. <1> & more"}, {"site", "Site \xC3\xA9"}}));
}

TEST_F(AgentBus, RefusedOrdersAreAnsweredAndTheAgentGoesOn)
{
    QProcess& agent = StartAgent(kCreatorQuenlo);
    // These are refused in four ways: text that is not a property list; a property list with an
    // embedded NUL byte, kept by giving the length 29; an upload order sent as a mail event; and
    // one byte over kMaximumOrderBytes.
    const std::string bad[] = {
        "not a property list & <",
        std::string("<plist><dict>\0</dict></plist>", 29),
        BuildUploadOrder({"/a", "ftp://b", "c"}),
        std::string(kMaximumOrderBytes + 1, '<'),
    };
    for (const std::string& bytes : bad) {
        EXPECT_EQ(GiveOrder([&] {
                      return SendAgentOrder(kCreatorQuenlo, kCreatorQuenlo, kEventSendMail, bytes,
                                            kAgentOrderTimeoutTicks);
                  }),
                  kOrderRefusedErr)
            << bytes.substr(0, 40);
    }
    // The refusals left the agent running.
    EXPECT_EQ(agent.state(), QProcess::Running);
    MailOrder mail{"smtp.example", "a@example", "b@example", "s", "b", 10};
    EXPECT_EQ(GiveOrder([&] { return SendMailOrder(mail); }), kNoErr);
    // Only the valid mail is logged, so refused orders never reach the log.
    EXPECT_TRUE(SpinUntil([&] { return ReadOrderLog(OrderLogPath()).size() == 1; }, 5000));
}

TEST_F(AgentBus, AMissingAgentIsToldAtOnce)
{
    ASSERT_FALSE(IsAgentRunning(kCreatorQuenlo));
    QElapsedTimer timer;
    timer.start();
    // With no agent on the bus, each order fails with kProcessNotFoundErr, and the check below
    // requires it within 5 seconds.
    EXPECT_EQ(GiveOrder([] { return SendMailOrder({"h", "a", "b", "s", "b", 1}); }), kProcessNotFoundErr);
    EXPECT_EQ(GiveOrder([] { return RunConverter("/tmp/text.txt"); }), kProcessNotFoundErr);
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(QuitAgent(kCreatorTarvish), kProcessNotFoundErr);
    EXPECT_EQ(ShowBackgroundDownloader(), kProcessNotFoundErr);

    // The result sits in a shared_ptr taken by value, so it outlives the lambda and can be read by
    // both the coroutine and the test.
    auto count = std::make_shared<std::optional<int16_t>>();
    auto task = [](std::shared_ptr<std::optional<int16_t>> count) -> WorkerTask {
        *count = co_await AskDownloadsInProgress();
    };
    StartWorkerTask(task(count));
    ASSERT_TRUE(SpinUntil([&] { return count->has_value(); }, 5000));
    // With no downloader running, the count of downloads in progress is 0.
    EXPECT_EQ(**count, 0);
}

// The agent sleeps in its handler; the order's wait ends at its time-out
// while timers and other tasks keep running.
TEST_F(AgentBus, AHungAgentTimesOutWithoutStoppingTheEventLoop)
{
    // The handler sleeps 3000 ms, and the order is given a time-out of 60 ticks.
    StartAgent(kCreatorQuenlo, 0, 3000);
    int timerTicks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++timerTicks; });
    timer.start(50);
    QElapsedTimer clock;
    clock.start();
    OSStatus result = GiveOrder(
        [] { return SendAgentOrder(kCreatorQuenlo, MakeFourCharCode("Test"), MakeFourCharCode("Slow"), {}, 60); });
    EXPECT_EQ(result, kMessageTimeoutErr);
    // The time-out has to end the wait before the handler's 3000 ms sleep does.
    EXPECT_LT(clock.elapsed(), 2800);
    // A 50 ms timer firing at least 10 times shows that the event loop ran for at least about 500
    // ms during the wait.
    EXPECT_GE(timerTicks, 10) << "the event loop stood still while the order waited";
}

// Quit while orders wait: the answer comes at once, the work is done, and
// only then the agent leaves its name.
TEST_F(AgentBus, AnAgentQuitsOnlyWhenItsQueueIsEmpty)
{
    // Each order takes 400 ms of work, so three queued downloads keep the agent busy for about
    // 1200 ms.
    QProcess& agent = StartAgent(kCreatorDrovik, 400);
    for (const char* url : {"http://a/1", "http://a/2", "http://a/3"}) {
        DownloadOrder order{{url, "t", "s"}};
        EXPECT_EQ(GiveOrder([&] { return SendDownloadOrder(order); }), kNoErr);
    }
    EXPECT_EQ(QuitAgent(kCreatorDrovik), kNoErr);
    SpinFor(300); // time for the quit to arrive
    // After 300 ms the queue still has work, so the agent must still be registered.
    EXPECT_TRUE(IsAgentRunning(kCreatorDrovik)) << "quit before its queue was done";
    ASSERT_TRUE(agent.waitForFinished(10000));
    EXPECT_EQ(agent.exitCode(), 0);
    std::vector<LoggedOrder> orders = ReadOrderLog(OrderLogPath());
    // Three downloads and the quit are logged in that order; fields[0] of a download is its url.
    ASSERT_EQ(orders.size(), 4u);
    EXPECT_EQ(orders[0].fields[0].second, "http://a/1");
    EXPECT_EQ(orders[2].fields[0].second, "http://a/3");
    EXPECT_EQ(orders[3].kind, "quit");
}

int main(int argc, char** argv)
{
    // The QCoreApplication exists before any test runs, because the tests spin the event loop, use
    // timers and start processes.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
