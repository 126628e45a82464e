// Varnoke with its real agents, end to end on the private session bus this
// test runs under: the viewer core in a scratch home fetches a feed from a
// local site, Varnoke's own distribution and download code starts the agent
// from the build's folder, and the agent talks to a real server on
// 127.0.0.1 that the test started: mail to an SMTP server, an enclosure
// downloaded into the music folder and reported back to this process, the
// news page uploaded over HTTP PUT and FTP. Every agent is quit at the end
// and must be gone.
#include "agents/mail/MailTestSupport.h"
#include "agents/upload/UploadTestServers.h"

#include "distribution/AgentMessages.h"
#include "distribution/NewsDistribution.h"
#include "distribution/NewsWebPage.h"
#include "platform/Folders.h"
#include "platform/Messages.h"
#include "platform/SecretStore.h"
#include "settings/CurrentSettings.h"
#include "shell/Agents.h"
#include "shell/Application.h"
#include "shell/ShellTargets.h"
#include "viewer/HeadlessViewer.h"
#include "viewer/ViewerOperations.h"
#include "viewerdistribution/EnclosureDownloads.h"

#include "support/ViewerTestSupport.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>

namespace {

// An agent started, given its order and done with it well within this on a
// loaded machine; the normal path takes a second or two.
constexpr int kAgentDeadlineMs = 30000;

const std::string kEnclosureBytes = std::string("ID3\x03\x00 episode bytes \xFF\x00\x01", 22) + std::string(3000, 'a');

// A feed of two items, the first with an enclosure at `enclosure`.
std::string EnclosureFeed(const std::string& enclosure)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Pods</title>"
           "<link>http://127.0.0.1/</link><description>d</description>"
           "<item><title>AT&amp;T buys a caf\xC3\xA9 in Z\xC3\xBCrich</title><link>http://127.0.0.1/item/1</link>"
           "<description>First story text</description><enclosure url=\"" +
        enclosure +
        "\" length=\"25\" type=\"audio/mpeg\"/></item>"
        "<item><title>Second story</title><link>http://127.0.0.1/item/2</link>"
        "<description>Second story text</description></item>"
        "</channel></rss>";
}

// Undoes quoted-printable: "=XX" and soft line breaks.
std::string DecodeQuotedPrintable(const std::string& text)
{
    std::string out;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '=' || at + 2 >= text.size()) {
            out += text[at];
            continue;
        }
        if (text.compare(at + 1, 2, "\r\n") == 0) {
            at += 2;
            continue;
        }
        out += char(std::stoi(text.substr(at + 1, 2), nullptr, 16));
        at += 2;
    }
    return out;
}

bool IsProcessGone(uint32_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // "pid (name) S ...": a zombie has exited.
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.mid(close + 2, 1) == "Z";
}

class AgentsEndToEnd : public ViewerCoreTest {
protected:
    void SetUp() override
    {
        SetSecretBackend(SecretBackend::kFile);
        m_saved = GetExtendedSettings();
        fSite.ServeDocument("/pods.rss", EnclosureFeed(fSite.URL("/episode.mp3")),
                            "Content-Type: application/rss+xml\r\n");
        fSite.ServeDocument("/episode.mp3", kEnclosureBytes, "Content-Type: audio/mpeg\r\n");
        WriteSubscriptions({{"Pods", fSite.URL("/pods.rss")}});
    }

    void TearDown() override
    {
        for (FourCharCode creator : {kCreatorQuenlo, kCreatorDrovik, kCreatorTarvish})
            QuitAndWait(creator);
        if (GetShellViewer()) {
            // The headless viewer closes the core it shares with the test.
            SetShellViewer(nullptr);
            fViewer = nullptr;
            ReleaseMessageName();
        }
        SetExtendedSettings(m_saved);
        ViewerCoreTest::TearDown();
    }

    // Opens the viewer core on the feed and waits for its items.
    void OpenWithFeed()
    {
        ASSERT_NE(Open(), nullptr);
        FetchFeed();
    }

    void FetchFeed()
    {
        WaitForDownloads();
        ASSERT_EQ(Fetch("Pods"), 0);
        fPods = Find("Pods");
        ASSERT_NE(fPods, nullptr);
        ASSERT_EQ(HeadlinesOf(fPods).size(), 2u);
    }

    // Quits the agent the way Varnoke does and waits until its process is
    // gone; one that stays is killed and the test fails.
    static void QuitAndWait(FourCharCode creator)
    {
        const uint32_t pid = GetAgentProcessID(creator);
        if (pid == 0)
            return;
        QuitAgent(creator);
        if (SpinUntil([pid] { return IsProcessGone(pid); }, kAgentDeadlineMs))
            return;
        ADD_FAILURE() << "agent " << pid << " is still running after its quit";
        kill(pid_t(pid), SIGKILL);
    }

    void SetSettings(const std::function<void(ExtendedSettingsRecord&)>& change)
    {
        ExtendedSettingsRecord environs = GetExtendedSettings();
        change(environs);
        SetExtendedSettings(environs);
    }

    static OSStatus Await(const std::shared_ptr<std::optional<OSStatus>>& result)
    {
        EXPECT_TRUE(SpinUntil([&] { return result->has_value(); }, kAgentDeadlineMs));
        return result->value_or(kGenericErr);
    }

    OSStatus SendMail(const NewsSelection& selection)
    {
        auto result = std::make_shared<std::optional<OSStatus>>();
        SendNewsAsMail(
            selection, [this] { return fViewer ? fViewer->news : nullptr; },
            [result](OSStatus status) { *result = status; });
        return Await(result);
    }

    ExtendedSettingsRecord m_saved;
    SubscriptionList* fPods = nullptr;
};

} // namespace

/* ---- Mail ---- */

TEST_F(AgentsEndToEnd, NewsGoThroughQuenloToTheSmtpServerAndAreMarkedDistributed)
{
    SmtpSink sink;
    ASSERT_NE(sink.Port(), 0);
    SetSettings([&](ExtendedSettingsRecord& environs) {
        environs.mobileMailAddr = "phone@example.org";
        environs.mobileSmtpAddr = "me@example.org";
        environs.mobileSmtpHost = "127.0.0.1:" + std::to_string(sink.Port());
    });
    OpenWithFeed();
    fPods->options |= kOptionDistribute;
    const NewsSelection selection = CollectNewsForMail(fViewer->news, false);
    ASSERT_EQ(selection.size(), 2u);
    ASSERT_FALSE(IsAgentRunning(kCreatorQuenlo));

    ASSERT_EQ(SendMail(selection), kNoErr);
    EXPECT_TRUE(IsAgentRunning(kCreatorQuenlo)) << "Varnoke started the agent";
    for (const NewsList* item : selection)
        EXPECT_TRUE(item->flags & kNewsFlagDistributed) << item->headline.view();
    EXPECT_TRUE(CollectNewsForMail(fViewer->news, false).empty());

    ASSERT_TRUE(sink.WaitForMails(1, kAgentDeadlineMs));
    const ReceivedMail mail = sink.Mails()[0];
    EXPECT_EQ(mail.envelope.at("from"), "me@example.org");
    EXPECT_EQ(mail.envelope.at("to"), "phone@example.org");
    EXPECT_EQ(mail.Header("Content-Type"), "text/plain; charset=ISO-8859-1");
    EXPECT_EQ(mail.Header("Content-Transfer-Encoding"), "quoted-printable");
    const QString body = QString::fromLatin1(DecodeQuotedPrintable(mail.body));
    EXPECT_TRUE(body.contains(QString::fromUtf8("AT&T buys a caf\xC3\xA9 in Z\xC3\xBCrich"))) << mail.body;
    EXPECT_TRUE(body.contains("Second story")) << mail.body;
}

// The agent takes the order while the server is down, fails the delivery
// in its own window, and goes on: the next order reaches a server that runs.
TEST_F(AgentsEndToEnd, ADownServerFailsInQuenloWhichGoesOn)
{
    uint16_t deadPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        deadPort = probe.serverPort();
    }
    SetSettings([&](ExtendedSettingsRecord& environs) {
        environs.mobileMailAddr = "phone@example.org";
        environs.mobileSmtpAddr = "me@example.org";
        environs.mobileSmtpHost = "127.0.0.1:" + std::to_string(deadPort);
    });
    OpenWithFeed();
    EXPECT_EQ(SendMail({}), kNoErr);

    SmtpSink sink;
    ASSERT_NE(sink.Port(), 0);
    SetSettings([&](ExtendedSettingsRecord& environs) {
        environs.mobileSmtpHost = "127.0.0.1:" + std::to_string(sink.Port());
    });
    EXPECT_EQ(SendMail({}), kNoErr);
    ASSERT_TRUE(sink.WaitForMails(1, kAgentDeadlineMs));
    EXPECT_EQ(sink.Mails().size(), 1u);
}

/* ---- Downloads ---- */

// The enclosure lands in the music folder the user's folders name, and the
// agent's report reaches the shell's handler in this process, which marks
// the item downloaded.
TEST_F(AgentsEndToEnd, AnEnclosureGoesThroughDrovikIntoTheMusicFolderAndComesBackDownloaded)
{
    const std::filesystem::path music = fHome / "Music";
    const std::filesystem::path downloads = fHome / "Downloads";
    WriteBytes(fHome / "config/user-dirs.dirs",
               "XDG_MUSIC_DIR=\"" + music.string() + "\"\nXDG_DOWNLOAD_DIR=\"" + downloads.string() + "\"\n");
    ASSERT_EQ(OwnMessageName(kCreatorVarnoke), NameOwnership::kOwned);
    InstallApplicationMessageHandlers();
    // The shell's viewer is the headless one over the core the test opens.
    SetShellViewer(std::make_unique<HeadlessViewer>());
    fViewer = GetViewerState();
    FetchFeed();
    fPods->options |= kOptionDownloadEnclosures;
    const std::vector<NewsList*> items = CollectNewsForDownload(fViewer);
    ASSERT_EQ(items.size(), 1u);
    NewsList* episode = items[0];

    auto result = std::make_shared<std::optional<OSStatus>>();
    DownloadEnclosures(fViewer, items, [result](OSStatus status) { *result = status; });
    ASSERT_EQ(Await(result), kNoErr);
    EXPECT_TRUE(episode->flags & kNewsFlagDownloadQueued);

    const std::filesystem::path file = music / "Podcasts" / "Pods" / "episode.mp3";
    EXPECT_TRUE(SpinUntil([&] { return ReadBytes(file) == kEnclosureBytes; }, kAgentDeadlineMs)) << file;
    EXPECT_TRUE(SpinUntil([&] { return (episode->flags & kNewsFlagDownloaded) != 0; }, kAgentDeadlineMs));
    EXPECT_FALSE(std::filesystem::exists(downloads / "episode.mp3"));
}

/* ---- Upload ---- */

// The page Varnoke wrote arrives byte for byte, whichever way it travels.
TEST_F(AgentsEndToEnd, TheNewsPageGoesThroughTarvishToTheServer)
{
    for (const char* kind : {"http", "ftp"}) {
        SCOPED_TRACE(kind);
        UploadTestServer server(kind);
        SetSettings([&](ExtendedSettingsRecord& environs) {
            environs.mobileSiteAddr = server.Address("news.html");
            environs.mobileSiteUser = UploadTestServer::kUser;
        });
        ASSERT_EQ(SaveSecret(kSecretServiceUpload, kUploadSecretAccount, UploadTestServer::kPassword), kNoErr);
        if (!fViewer)
            OpenWithFeed();
        fPods->options |= kOptionDistribute;
        const NewsSelection selection = CollectNewsForWeb(fViewer->news, false);
        ASSERT_EQ(selection.size(), 2u);

        auto result = std::make_shared<std::optional<OSStatus>>();
        UploadTarvish(selection, [result](OSStatus status) { *result = status; });
        ASSERT_EQ(Await(result), kNoErr);
        const std::optional<std::string> page = ReadBytes(GetUserSupportFolder() / kNewsHtmlFileName);
        ASSERT_TRUE(page);
        EXPECT_NE(page->find("AT&amp;T"), std::string::npos);
        EXPECT_TRUE(SpinUntil([&] { return server.Stored("news.html").toStdString() == *page; }, kAgentDeadlineMs))
            << server.Stored("news.html").toStdString();
    }
}
