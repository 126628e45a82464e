// Drovik itself, started on the private session bus this test runs under,
// with the test standing in for Varnoke: a finished download comes back as
// 'Rssv'/'DLdn' with the order's whole address, 'Cntd' counts waiting
// downloads too, bad orders are refused with a reason, and quitting while
// downloads run and wait deletes their unfinished files and nothing else.
#include "agents/common/AgentOrders.h"
#include "platform/Messages.h"

#include "support/NetTestSupport.h"
#include "support/ScratchSpace.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

constexpr FourCharCode kVarnoke = MakeFourCharCode("Rssv");
constexpr FourCharCode kDidDownload = MakeFourCharCode("DLdn");
constexpr uint32_t kOrderTicks = 15 * 60;

class DrovikBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(OwnMessageName(kVarnoke), NameOwnership::kOwned);
        InstallMessageHandler(kVarnoke, kDidDownload, [this](std::string_view url, std::string&) {
            m_reported.emplace_back(url);
            return kNoErr;
        });
        // Drovik finds the user's folders through user-dirs.dirs.
        fs::create_directories(m_root / "config");
        WriteBytes(m_root / "config/user-dirs.dirs",
                   "XDG_MUSIC_DIR=\"" + (m_home / "Music").string() + "\"\nXDG_VIDEOS_DIR=\"" +
                       (m_home / "Videos").string() + "\"\nXDG_DOWNLOAD_DIR=\"" + (m_home / "Downloads").string() +
                       "\"\n");
        fs::create_directories(m_home);
        fs::create_directories(m_root / "run");
        fs::permissions(m_root / "run", fs::perms::owner_all);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", QString::fromStdString(m_home.string()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString((m_root / "config").string()));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString((m_root / "run").string()));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        m_drovik.setProcessEnvironment(environment);
        m_drovik.setProcessChannelMode(QProcess::ForwardedChannels);
        m_drovik.start(DROVIK_PROGRAM, {});
        ASSERT_TRUE(SpinUntil([] { return IsMessageNameOwned(kCreatorDrovik); }, 15000));
    }

    void TearDown() override
    {
        if (m_drovik.state() != QProcess::NotRunning) {
            SendMessageWithReply(kCreatorDrovik, kAgentClassAevt, kAgentEventQuit, {}, kOrderTicks);
            if (!m_drovik.waitForFinished(10000))
                m_drovik.kill();
        }
        RemoveMessageHandler(kVarnoke, kDidDownload);
        ReleaseMessageName();
    }

    MessageReply Order(const DownloadOrder& order)
    {
        return SendMessageWithReply(kCreatorDrovik, kCreatorDrovik, kEventDownload, BuildDownloadOrder(order),
                                    kOrderTicks);
    }

    int CountLoadings()
    {
        const MessageReply answer =
            SendMessageWithReply(kCreatorDrovik, kCreatorDrovik, kAgentEventCountLoadings, {}, kOrderTicks);
        int16_t count = -1;
        EXPECT_EQ(answer.result, kNoErr);
        EXPECT_TRUE(DecodeReplyShort(answer.reply, count));
        return count;
    }

    ScratchFolder m_scratch;
    fs::path m_root = m_scratch.Path();
    fs::path m_home = m_scratch / "home";
    QProcess m_drovik;
    std::vector<std::string> m_reported;
};

} // namespace

TEST_F(DrovikBus, AFinishedDownloadIsReportedWithTheWholeAddress)
{
    TestServer server([](TestExchange& e) { e.SendAndClose(OkResponse("episode", "Content-Length: 7\r\n")); });
    const std::string url = server.URL("/feed/ep%201.mp3?a=1&b=%C3%A9#frag");
    ASSERT_EQ(Order({{url, "Episode <1> & more", "Site / One"}}).result, kNoErr);
    ASSERT_TRUE(SpinUntil([&] { return !m_reported.empty(); }, 15000));
    EXPECT_EQ(m_reported, std::vector<std::string>{url});
    using Files = std::map<std::string, std::string>;
    EXPECT_EQ(FilesUnder(m_home), (Files{{"Music/Podcasts/Site - One/ep 1.mp3", "episode"}}));
    EXPECT_EQ(CountLoadings(), 0);
    EXPECT_EQ(SendMessageWithReply(kCreatorDrovik, kCreatorDrovik, kEventShow, {}, kOrderTicks).result, kNoErr);
}

TEST_F(DrovikBus, BadOrdersAreRefusedWithAReason)
{
    for (const std::string& bytes : {std::string("not a property list"), std::string("<plist><array/></plist>"),
                                     BuildMailOrder({"h", "a@b", "c@d", "s", "b", 0})}) {
        const MessageReply answer =
            SendMessageWithReply(kCreatorDrovik, kCreatorDrovik, kEventDownload, bytes, kOrderTicks);
        EXPECT_EQ(answer.result, kOrderRefusedErr) << bytes;
        EXPECT_FALSE(answer.reply.empty());
    }
    // An address that is not http(s) is taken as a failed row, never read.
    ASSERT_EQ(Order({{"file:///etc/passwd", "local", "Site"}}).result, kNoErr);
    EXPECT_EQ(CountLoadings(), 0);
    EXPECT_EQ(m_drovik.state(), QProcess::Running);
    EXPECT_TRUE(FilesUnder(m_home).empty());
    EXPECT_TRUE(m_reported.empty());
}

// Six run and two wait: 'Cntd' answers eight, so Varnoke keeps Drovik. Asked
// to quit anyway, Drovik deletes the six partial files and keeps the file
// that had finished and the user's own.
TEST_F(DrovikBus, QuittingWhileDownloadsRunAndWaitDeletesOnlyUnfinishedFiles)
{
    TestServer server([](TestExchange& e) {
        if (e.Request().starts_with("GET /done.mp3"))
            e.SendAndClose(OkResponse("done"));
        else
            e.Send("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\npartial");
    });
    fs::create_directories(m_home / "Music/Podcasts/Site");
    WriteBytes(m_home / "Music/Podcasts/Site/ep1.mp3", "mine");
    ASSERT_EQ(Order({{server.URL("/done.mp3"), "done", "Site"}}).result, kNoErr);
    ASSERT_TRUE(SpinUntil([&] { return m_reported.size() == 1; }, 15000));
    DownloadOrder order;
    for (int i = 1; i <= 8; ++i)
        order.push_back({server.URL("/ep" + std::to_string(i) + ".mp3"), "Episode", "Site"});
    ASSERT_EQ(Order(order).result, kNoErr);
    // Qt may send a request again on a fresh connection: count addresses.
    auto requested = [&] {
        std::set<std::string> paths;
        for (const std::string& request : server.Requests())
            paths.insert(request.substr(0, request.find(" HTTP/")));
        return paths.size();
    };
    ASSERT_TRUE(SpinUntil([&] { return requested() == 7 && FilesUnder(m_home).size() == 8; }, 15000))
        << requested() << " addresses asked for";
    SpinFor(300);
    EXPECT_EQ(requested(), 7u);
    EXPECT_EQ(CountLoadings(), 8);

    EXPECT_EQ(SendMessageWithReply(kCreatorDrovik, kAgentClassAevt, kAgentEventQuit, {}, kOrderTicks).result, kNoErr);
    ASSERT_TRUE(SpinUntil([&] { return m_drovik.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(m_drovik.exitCode(), 0);
    using Files = std::map<std::string, std::string>;
    EXPECT_EQ(FilesUnder(m_home),
              (Files{{"Music/Podcasts/Site/done.mp3", "done"}, {"Music/Podcasts/Site/ep1.mp3", "mine"}}));
    EXPECT_EQ(m_reported.size(), 1u);
}

// SIGTERM (a log-out, or Varnoke giving up on a hung agent) ends Drovik as a
// quit does: the partial file goes, the finished one stays.
TEST_F(DrovikBus, TerminatedWhileDownloadingDeletesItsPartialFile)
{
    TestServer server([](TestExchange& e) {
        if (e.Request().starts_with("GET /done.mp3"))
            e.SendAndClose(OkResponse("done"));
        else
            e.Send("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\npartial");
    });
    ASSERT_EQ(
        Order({{server.URL("/done.mp3"), "done", "Site"}, {server.URL("/partial.mp3"), "partial", "Site"}}).result,
        kNoErr);
    ASSERT_TRUE(SpinUntil([&] { return m_reported.size() == 1 && FilesUnder(m_home).size() == 2; }, 15000));
    m_drovik.terminate();
    ASSERT_TRUE(SpinUntil([&] { return m_drovik.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(m_drovik.exitStatus(), QProcess::NormalExit);
    using Files = std::map<std::string, std::string>;
    EXPECT_EQ(FilesUnder(m_home), (Files{{"Music/Podcasts/Site/done.mp3", "done"}}));
}
