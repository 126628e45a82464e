// Tarvish as Varnoke drives it: the program runs on the private session bus
// this test runs under, takes upload orders with SendUploadOrder, reads
// the password from the secret store, and uploads with curl to servers the
// test starts on 127.0.0.1. Its outcome is read from its log.
#include "UploadTestServers.h"
#include "agents/AgentTestSupport.h"

#include "distribution/AgentMessages.h"
#include "platform/SecretStore.h"
#include "platform/Tasks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

namespace {

// The first child of `parent` named curl, or 0.
pid_t FindCurlChild(pid_t parent)
{
    // The scan goes through every numeric entry under /proc and matches Name and PPid line by
    // line, since the multiline option makes ^ and $ anchor at each line. For example, a status
    // holding "PPid:\t4242" matches when parent is 4242.
    QDir proc("/proc");
    for (const QString& entry : proc.entryList(QDir::Dirs)) {
        QFile status("/proc/" + entry + "/status");
        // Entries such as "self" convert to 0 and are skipped.
        if (entry.toInt() <= 0 || !status.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(status.readAll());
        if (text.contains(QRegularExpression("^Name:\\s*curl$", QRegularExpression::MultilineOption)) &&
            text.contains(
                QRegularExpression(QStringLiteral("^PPid:\\s*%1$").arg(parent), QRegularExpression::MultilineOption)))
            return pid_t(entry.toInt());
    }
    return 0;
}

// Before each test, the password is saved in the file secret store, the page is written, and a
// fresh Tarvish is started. Everything Tarvish writes to standard output is collected in m_log.
class Tarvish : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        qputenv("XDG_CONFIG_HOME", m_folder.filePath("config").toLocal8Bit());
        SetSecretBackend(SecretBackend::kFile);
        ASSERT_EQ(SaveSecret(kSecretServiceUpload, kUploadSecretAccount, UploadTestServer::kPassword), kNoErr);
        ASSERT_TRUE(WriteTestFile(PagePath(), TestPageBytes()));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", m_folder.filePath("config"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        m_tarvish.setProcessEnvironment(environment);
        // Standard error is forwarded to the test's own output. Standard output is captured for
        // m_log.
        m_tarvish.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Output reaches m_log only while an event loop runs, as it does during SpinUntil.
        QObject::connect(&m_tarvish, &QProcess::readyReadStandardOutput,
                         [this] { m_log += m_tarvish.readAllStandardOutput().toStdString(); });
        m_tarvish.start(TARVISH, {});
        ASSERT_TRUE(SpinUntil([] { return IsAgentRunning(kCreatorTarvish); }, 15000));
    }

    void TearDown() override
    {
        if (m_tarvish.state() != QProcess::NotRunning) {
            QuitAgent(kCreatorTarvish);
            if (!m_tarvish.waitForFinished(10000))
                m_tarvish.kill();
        }
        // This runs in every case, so a process that already exited or was killed is reaped.
        m_tarvish.waitForFinished();
        SetSecretBackend(std::nullopt);
    }

    QString PagePath() const { return m_folder.filePath("varnoke.html"); }
    // This returns only whether the order was taken; the upload's own outcome is read from the
    // log.
    OSStatus Upload(const std::string& address, const std::string& user = UploadTestServer::kUser)
    {
        UploadOrder order{PagePath().toStdString(), address, user};
        return GiveOrder([&] { return SendUploadOrder(order); });
    }
    // Waits for the log to hold `count` lines holding `text`.
    bool WaitForLog(const std::string& text, size_t count = 1)
    {
        return SpinUntil(
            [&] {
                size_t seen = 0;
                // The search resumes one byte past each find, so every occurrence is counted.
                for (size_t at = m_log.find(text); at != std::string::npos; at = m_log.find(text, at + 1))
                    ++seen;
                return seen >= count;
            },
            30000);
    }

    QTemporaryDir m_folder;
    QProcess m_tarvish;
    std::string m_log;
};

} // namespace

TEST_F(Tarvish, OrdersUploadThePageWithTheStoredPassword)
{
    UploadTestServer ftp("ftp");
    UploadTestServer http("http");
    EXPECT_EQ(Upload(ftp.Address("news.html")), kNoErr);
    EXPECT_EQ(Upload(http.Address("news.html")), kNoErr);
    // Two "Completed to upload." lines show that both uploads ended, one for each server.
    ASSERT_TRUE(WaitForLog("Completed to upload.", 2)) << m_log;
    EXPECT_EQ(ftp.Stored("news.html"), TestPageBytes());
    EXPECT_EQ(http.Stored("news.html"), TestPageBytes());
    EXPECT_NE(m_log.find("Uploading <" + PagePath().toStdString() + "> to <" + ftp.Address("news.html") + ">."),
              std::string::npos)
        << m_log;
    EXPECT_EQ(m_log.find(UploadTestServer::kPassword), std::string::npos) << "the password reached the log";
}

TEST_F(Tarvish, ARefusedAccountIsReportedWithCurlsStatus)
{
    // Saving again replaces the password stored in SetUp, so curl is refused by both servers.
    ASSERT_EQ(SaveSecret(kSecretServiceUpload, kUploadSecretAccount, "not-the-password"), kNoErr);
    UploadTestServer ftp("ftp");
    UploadTestServer http("http");
    EXPECT_EQ(Upload(ftp.Address("news.html")), kNoErr) << "the order itself is good";
    // The number in brackets is curl's exit status: 67 for the refused FTP login and 22 for the
    // HTTP error answer.
    ASSERT_TRUE(WaitForLog("# Failed to upload [ 67 ]")) << m_log;
    EXPECT_EQ(Upload(http.Address("news.html")), kNoErr);
    ASSERT_TRUE(WaitForLog("# Failed to upload [ 22 ]")) << m_log;
    EXPECT_FALSE(ftp.Has("news.html"));
    EXPECT_FALSE(http.Has("news.html"));
    EXPECT_EQ(m_log.find("not-the-password"), std::string::npos);
}

TEST_F(Tarvish, BadOrdersAreRefusedAndTheAgentGoesOn)
{
    const std::string refused[] = {"file://" + m_folder.filePath("copy.html").toStdString(), "-o/tmp/x",
                                   "http://h/a b.html"};
    for (const std::string& address : refused)
        EXPECT_EQ(Upload(address), kOrderRefusedErr) << address;
    EXPECT_FALSE(QFile::exists(m_folder.filePath("copy.html")));
    EXPECT_EQ(GiveOrder([] {
                  return SendAgentOrder(kCreatorTarvish, kCreatorTarvish, kEventUpload, "<plist><dict/></plist>",
                                        kAgentOrderTimeoutTicks);
              }),
              kOrderRefusedErr);
    // A good order after the refusals still uploads, so the agent kept working.
    UploadTestServer http("http");
    EXPECT_EQ(Upload(http.Address("news.html")), kNoErr);
    ASSERT_TRUE(WaitForLog("Completed to upload.")) << m_log;
}

// A server that never answers keeps curl at work: its command line shows
// no password, Tarvish asked to quit stays until the upload ends, and a curl
// killed by a signal is a failure.
TEST_F(Tarvish, QuitWaitsForARunningUploadAndAKilledCurlFails)
{
    TestServer silent([](TestExchange&) {});
    EXPECT_EQ(Upload(silent.URL("/news.html")), kNoErr);
    ASSERT_TRUE(SpinUntil([&] { return silent.AcceptedCount() == 1; }, 15000));
    // The curl started by Tarvish is found as a child of Tarvish's process, not of the test's.
    const pid_t curl = FindCurlChild(pid_t(m_tarvish.processId()));
    ASSERT_NE(curl, 0);
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(curl));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    const QByteArray arguments = cmdline.readAll();
    // /proc cmdline separates arguments with NUL. The 6-byte literal keeps that NUL, so "--url"
    // must be followed directly by the address as the next argument.
    EXPECT_TRUE(arguments.contains(QByteArray("--url\0", 6) + silent.URL("/news.html").c_str()));
    EXPECT_FALSE(arguments.contains(UploadTestServer::kPassword));

    EXPECT_EQ(QuitAgent(kCreatorTarvish), kNoErr);
    // After 300 ms, Tarvish must still be running, because curl has not ended yet.
    SpinFor(300);
    EXPECT_EQ(m_tarvish.state(), QProcess::Running) << "quit while curl was uploading";
    ::kill(curl, SIGKILL);
    ASSERT_TRUE(m_tarvish.waitForFinished(15000));
    // Output written just before the exit may not have reached the readyRead handler yet.
    m_log += m_tarvish.readAllStandardOutput().toStdString();
    EXPECT_EQ(m_tarvish.exitCode(), 0);
    // A curl ended by SIGKILL is reported as a failure, and Tarvish still exits with 0.
    EXPECT_NE(m_log.find("# Failed to upload [ -3 ]: curl was ended by a signal"), std::string::npos) << m_log;
}

int main(int argc, char** argv)
{
    // The QCoreApplication provides the event loop that QProcess signals and SpinUntil rely on.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
