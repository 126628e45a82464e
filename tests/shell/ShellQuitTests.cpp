// The quit path to the agents on the private session bus this test runs
// under: stand-in agents started here, and QuitAgents run in this process
// with its event loop turning. The download agent is quit only after it
// answered 0; a hung one holds the quit no longer than the time-out, and
// the event loop keeps running meanwhile.
#include "platform/Messages.h"
#include "shell/Agents.h"

#include "support/NetTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

namespace {

// The quit's time-out in these tests: a second, so that the hung agent's
// case is quick; the agent stalls for much longer.
constexpr uint32_t kTestCountTimeoutTicks = 60;
constexpr int kStallMs = 8000;

class QuitPath : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    void TearDown() override
    {
        for (auto& [name, agent] : m_agents) {
            agent->kill();
            agent->waitForFinished();
        }
        SpinUntil([] { return !IsMessageNameOwned(kCreatorDrovik) && !IsMessageNameOwned(kCreatorQuenlo); }, 5000);
    }

    // Starts the stand-in under `name` (it takes its identity from it).
    void StartAgent(const QString& name, FourCharCode creator, int downloads, int stallMs = 0)
    {
        const QString program = m_folder.path() + "/" + name;
        std::filesystem::copy_file(STANDIN_AGENT_BINARY, program.toStdString());
        auto agent = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("STANDIN_LOG", LogPath());
        environment.insert("STANDIN_DOWNLOADS", QString::number(downloads));
        environment.insert("STANDIN_COUNT_STALL_MS", QString::number(stallMs));
        agent->setProcessEnvironment(environment);
        agent->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        agent->start(program, {});
        ASSERT_TRUE(SpinUntil([creator] { return IsMessageNameOwned(creator); }, 15000)) << name.toStdString();
        m_agents[name] = std::move(agent);
    }

    QString LogPath() const { return m_folder.path() + "/agents.log"; }
    QString Log() const
    {
        QFile log(LogPath());
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    QTemporaryDir m_folder;
    std::map<QString, std::unique_ptr<QProcess>> m_agents;
};

} // namespace

TEST_F(QuitPath, TheDownloadAgentIsQuitOnlyWhenItAnswersThatNothingRuns)
{
    struct Case {
        const char* what;
        int downloads;
        bool drovikQuit;
    } const cases[] = {
        {"two downloads run or wait", 2, false},
        {"a negative count is not nothing", -1, false},
        {"nothing runs", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartAgent("drovik", kCreatorDrovik, c.downloads);
        StartAgent("quenlo", kCreatorQuenlo, 0);
        bool finished = false;
        QuitAgents([&finished] { finished = true; }, kTestCountTimeoutTicks);
        EXPECT_FALSE(finished) << "the quit waits for the answer in a task";
        ASSERT_TRUE(SpinUntil([&] { return finished; }, 15000));
        EXPECT_TRUE(SpinUntil([this] { return Log().contains("quit quenlo"); }, 10000)) << Log().toStdString();
        if (c.drovikQuit) {
            EXPECT_TRUE(SpinUntil([this] { return Log().contains("quit drovik"); }, 10000)) << Log().toStdString();
        } else {
            SpinFor(300);
            EXPECT_FALSE(Log().contains("quit drovik"));
            EXPECT_TRUE(IsMessageNameOwned(kCreatorDrovik));
        }
        TearDown();
        m_agents.clear();
        QFile::remove(LogPath());
        QFile::remove(m_folder.path() + "/drovik");
        QFile::remove(m_folder.path() + "/quenlo");
    }
}

TEST_F(QuitPath, AHungDownloadAgentHoldsTheQuitOnlyUntilTheTimeOut)
{
    StartAgent("drovik", kCreatorDrovik, 0, kStallMs);
    StartAgent("quenlo", kCreatorQuenlo, 0);
    int turns = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&turns] { ++turns; });
    beat.start(20);
    QElapsedTimer clock;
    clock.start();
    bool finished = false;
    QuitAgents([&finished] { finished = true; }, kTestCountTimeoutTicks);
    ASSERT_TRUE(SpinUntil([&] { return finished; }, kStallMs - 2000)) << "the quit waited for the hung agent";
    const qint64 waited = clock.elapsed();
    EXPECT_GE(waited, 900);
    // The event loop ran all along: the timer kept beating while the quit waited.
    EXPECT_GE(turns, int(waited / 20 / 4));
    EXPECT_TRUE(SpinUntil([this] { return Log().contains("quit quenlo"); }, 5000));
    // Whether it still downloads is unknown: it is left running, never quit blind.
    EXPECT_FALSE(Log().contains("quit drovik"));
}

TEST_F(QuitPath, NoDownloadAgentMeansNothingToAskAndNothingStarted)
{
    StartAgent("quenlo", kCreatorQuenlo, 0);
    bool finished = false;
    QuitAgents([&finished] { finished = true; }, kTestCountTimeoutTicks);
    ASSERT_TRUE(SpinUntil([&] { return finished; }, 5000));
    EXPECT_TRUE(SpinUntil([this] { return Log().contains("quit quenlo"); }, 5000));
    EXPECT_FALSE(IsMessageNameOwned(kCreatorDrovik));
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
