// The client against real servers on this machine, each a Python program from
// servers/ that the test starts and stops: connections kept alive over plain
// and TLS, an IPv6-only server, very large headers, packed bodies, the HTTP
// and SOCKS5 proxies of the environment, proxy sign-in and Basic and Digest
// sign-in to a private feed. The servers count what they did on standard
// output, so a test can tell how many connections or handshakes it took.
#include "NetTestSupport.h"

#include "net/HttpClient.h"
#include "net/HttpURL.h"
#include "platform/SecretStore.h"
#include "settings/PreferencesFile.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kLoopbackSession = 40;
constexpr char kLoopbackPreviousDocument[] = "<rss>the document of the last refresh</rss>";
// How long a server may take to start and announce its port.
constexpr int kServerStartMs = 10000;
// How long to wait for more event lines once a request has ended; the
// servers write each line before the answer it belongs to, so this only
// covers the pipe.
constexpr int kEventSettleMs = 100;
constexpr int kServerStopMs = 3000;
// A header that never ends in reasonable size must be given up on well
// before the silence limit (20 s); the sanitizer run reads the flood
// several times slower than a plain build.
constexpr int kHeaderFloodLimitMs = 12000;
constexpr int kRequestsInARow = 5;
constexpr size_t kMostConnectionsForFiveRequests = 2;

// The private feed's user and passwords: distinctive, so that a search of
// the log finds nothing else.
constexpr char kFeedUser[] = "joe";
constexpr char kFeedPassword[] = "Feed-Pass-7d1c";
constexpr char kWrongFeedPassword[] = "Bad-Guess-4e2a";
constexpr char kProxyUser[] = "reader";
constexpr char kProxyPassword[] = "Proxy-Pass-93b0";
constexpr char kWrongProxyPassword[] = "Stale-Pass-61f5";

fs::path ServersFolder()
{
    return fs::path(__FILE__).parent_path() / "servers";
}

// What a Basic header carries for the pair, which the log must not show either.
std::string Base64Credentials(std::string_view user, std::string_view password)
{
    const std::string pair = std::string(user) + ":" + std::string(password);
    return QByteArray::fromStdString(pair).toBase64().toStdString();
}

std::string FeedFixture()
{
    return ReadBytes(ServersFolder() / "feed.xml").value_or("(servers/feed.xml is missing)");
}

/* ---- A server process ---- */

// One of the Python servers, started in the constructor and stopped in the
// destructor. It dies with the test program, also when a test aborts.
class LoopbackServer {
public:
    LoopbackServer(const std::string& script, const QStringList& arguments = {})
    {
        fProcess.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        QStringList all = {"-u", QString::fromStdString((ServersFolder() / script).string())};
        fProcess.start("python3", all + arguments);
        if (!fProcess.waitForStarted(kServerStartMs)) {
            fCannotStart = true;
            return;
        }
        while (fLines.empty() && fProcess.waitForReadyRead(kServerStartMs))
            ReadOutput();
        const std::string announced = "listening ";
        if (!fLines.empty() && fLines.front().starts_with(announced))
            fPort = uint16_t(std::stoi(fLines.front().substr(announced.size())));
    }

    ~LoopbackServer()
    {
        if (fProcess.state() == QProcess::NotRunning)
            return;
        fProcess.terminate();
        if (!fProcess.waitForFinished(kServerStopMs)) {
            fProcess.kill();
            fProcess.waitForFinished(kServerStopMs);
        }
    }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // True when python3 itself could not be run (the test skips).
    bool CannotStart() const { return fCannotStart; }
    bool IsListening() const { return fPort != 0; }
    uint16_t Port() const { return fPort; }

    std::string URL(std::string_view scheme, std::string_view host, std::string_view path) const
    {
        return std::string(scheme) + "://" + std::string(host) + ":" + std::to_string(fPort) + std::string(path);
    }

    // The event lines written so far, the "listening" line first.
    const std::vector<std::string>& Events()
    {
        ReadOutput();
        while (fProcess.waitForReadyRead(kEventSettleMs))
            ReadOutput();
        return fLines;
    }

    // Lines that are `event` itself or begin with it and a space.
    size_t CountEvents(std::string_view event)
    {
        const std::vector<std::string>& lines = Events();
        return size_t(std::count_if(lines.begin(), lines.end(), [event](const std::string& line) {
            return line == event ||
                (line.starts_with(event) && line.size() > event.size() && line[event.size()] == ' ');
        }));
    }

    // Everything the server said, for a failure message.
    std::string Transcript()
    {
        std::string text;
        for (const std::string& line : Events())
            text += "  " + line + "\n";
        text += fProcess.readAllStandardError().toStdString();
        return text;
    }

private:
    void ReadOutput()
    {
        fPending += fProcess.readAllStandardOutput().toStdString();
        for (size_t end = fPending.find('\n'); end != std::string::npos; end = fPending.find('\n')) {
            fLines.push_back(fPending.substr(0, end));
            fPending.erase(0, end + 1);
        }
    }

    QProcess fProcess;
    bool fCannotStart = false;
    uint16_t fPort = 0;
    std::string fPending;
    std::vector<std::string> fLines;
};

// Stops the test when the server did not come up.
#define ASSERT_LISTENING(server)                                                                                       \
    do {                                                                                                               \
        if ((server).CannotStart())                                                                                    \
            GTEST_SKIP() << "python3 cannot be run";                                                                   \
        ASSERT_TRUE((server).IsListening()) << (server).Transcript();                                                  \
    } while (false)

/* ---- The fixture ---- */

class LoopbackServerTest : public testing::Test {
protected:
    void SetUp() override { WriteBytes(cache, kLoopbackPreviousDocument); }

    void TearDown() override
    {
        // Back to no proxy, no proxy credentials and no test authority.
        for (const char* variable : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                     "no_proxy", "NO_PROXY"})
            ::unsetenv(variable);
        RunRequest([] { return HttpInitProxy(); });
        SaveProxySetting("", "");
        HttpInitProxyAuth();
        HttpForgetTestCertificateAuthorities();
    }

    OSStatus Get(const std::string& url, FeedValidators validators = {})
    {
        answer = FeedAnswer();
        return RunRequest([&] { return HttpFeedGet(kLoopbackSession, url, validators, cache, answer); });
    }

    OSStatus UseProxy(const char* variable, const std::string& value)
    {
        ::setenv(variable, value.c_str(), 1);
        return RunRequest([] { return HttpInitProxy(); });
    }

    // The arguments that make a feed server speak TLS as "localhost" with
    // the tests' authority, which the client is told to trust; null without
    // the openssl command.
    std::optional<QStringList> TrustedTLSArguments()
    {
        const TestCertificates* certificates = GetTestCertificates();
        if (certificates == nullptr)
            return std::nullopt;
        if (HttpTrustTestCertificateAuthority(certificates->authority) != kNoErr)
            return std::nullopt;
        const fs::path folder = certificates->authority.parent_path();
        return QStringList{"--tls", QString::fromStdString((folder / "server.pem").string()),
                           QString::fromStdString((folder / "server.key").string())};
    }

    // The cache holds the previous document and nothing was left beside it.
    void ExpectCacheUntouched(const std::string& context)
    {
        EXPECT_EQ(ReadBytes(cache), kLoopbackPreviousDocument) << context;
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"cache.xml"}) << context;
    }

    ScratchFolder folder;
    fs::path cache = folder / "cache.xml";
    FeedAnswer answer;
};

/* ---- Connections ---- */

TEST_F(LoopbackServerTest, FeedsInARowShareKeptAliveConnections)
{
    struct Case {
        const char* name;
        bool tls;
        const char* countedEvent; // what each new connection costs the server
    } cases[] = {
        {"plain", false, "accepted"},
        {"TLS", true, "handshake"},
    };
    for (const Case& c : cases) {
        QStringList arguments;
        if (c.tls) {
            std::optional<QStringList> tls = TrustedTLSArguments();
            if (!tls)
                GTEST_SKIP() << "no test certificates (is the openssl command installed?)";
            arguments = *tls;
        }
        LoopbackServer server("feed_server.py", arguments);
        ASSERT_LISTENING(server);
        const std::string url =
            c.tls ? server.URL("https", "localhost", "/feed.xml") : server.URL("http", "127.0.0.1", "/feed.xml");
        for (int request = 0; request < kRequestsInARow; ++request) {
            EXPECT_EQ(Get(url), kNoErr) << c.name << " request " << request;
            EXPECT_EQ(ReadBytes(cache), FeedFixture()) << c.name;
        }
        EXPECT_EQ(server.CountEvents("served GET /feed.xml 200"), size_t(kRequestsInARow)) << server.Transcript();
        EXPECT_LE(server.CountEvents(c.countedEvent), kMostConnectionsForFiveRequests) << c.name << ":\n"
                                                                                       << server.Transcript();
    }
}

TEST_F(LoopbackServerTest, TheValidatorsOfOneAnswerMakeTheNextNotModified)
{
    LoopbackServer server("feed_server.py");
    ASSERT_LISTENING(server);
    const std::string url = server.URL("http", "127.0.0.1", "/feed.xml");
    ASSERT_EQ(Get(url), kNoErr);
    const FeedAnswer first = answer;
    EXPECT_FALSE(first.etag.empty());
    EXPECT_NE(first.date, 0u);

    struct Case {
        const char* name;
        FeedValidators validators;
    } cases[] = {
        {"ETag", {0, first.etag, ""}},
        {"date", {first.date, "", ""}},
    };
    for (const Case& c : cases) {
        WriteBytes(cache, kLoopbackPreviousDocument);
        EXPECT_EQ(Get(url, c.validators), kHttpNotModifiedErr) << c.name;
        ExpectCacheUntouched(c.name);
    }
    EXPECT_EQ(server.CountEvents("served GET /feed.xml 304"), std::size(cases)) << server.Transcript();
}

TEST_F(LoopbackServerTest, ReadsAnIPv6OnlyServerByItsLiteralAddress)
{
    LoopbackServer server("feed_server.py", {"--ipv6-only"});
    ASSERT_LISTENING(server);
    EXPECT_EQ(Get(server.URL("http", "[::1]", "/feed.xml")), kNoErr);
    EXPECT_EQ(ReadBytes(cache), FeedFixture());
    EXPECT_EQ(server.CountEvents("served GET /feed.xml 200"), 1u) << server.Transcript();
}

/* ---- Headers and bodies ---- */

TEST_F(LoopbackServerTest, ReadsAnAnswerUnderSixtyKilobytesOfHeaderFields)
{
    LoopbackServer server("feed_server.py");
    ASSERT_LISTENING(server);
    EXPECT_EQ(Get(server.URL("http", "127.0.0.1", "/large-header/feed.xml")), kNoErr);
    EXPECT_EQ(ReadBytes(cache), FeedFixture());
}

TEST_F(LoopbackServerTest, GivesUpOnAHeaderFloodQuicklyAndKeepsThePreviousDocument)
{
    LoopbackServer server("feed_server.py");
    ASSERT_LISTENING(server);
    const std::string url = server.URL("http", "127.0.0.1", "/header-flood/feed.xml");
    RunningRequest flood([&] { return HttpFeedGet(kLoopbackSession, url, {}, cache, answer); });
    // A client that keeps reading is stopped here, so that the test fails
    // rather than the whole program at the request deadline.
    const bool endedInTime = SpinUntil([&] { return flood.IsDone(); }, kHeaderFloodLimitMs);
    if (!endedInTime)
        CancelFeedRequests();
    EXPECT_NE(flood.Wait(), kNoErr);
    EXPECT_TRUE(endedInTime) << "still reading the header after " << kHeaderFloodLimitMs << " ms";
    ExpectCacheUntouched("header flood");
}

TEST_F(LoopbackServerTest, PackedBodiesAreWrittenUnpacked)
{
    LoopbackServer server("feed_server.py");
    ASSERT_LISTENING(server);
    for (const char* packing : {"gzip", "deflate", "brotli"}) {
        WriteBytes(cache, kLoopbackPreviousDocument);
        EXPECT_EQ(Get(server.URL("http", "127.0.0.1", "/" + std::string(packing) + "/feed.xml")), kNoErr) << packing;
        EXPECT_EQ(ReadBytes(cache), FeedFixture()) << packing;
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"cache.xml"}) << packing;
    }
}

/* ---- Proxies ---- */

TEST_F(LoopbackServerTest, ReadsFeedsThroughTheSocksProxyOfAllProxy)
{
    std::optional<QStringList> tls = TrustedTLSArguments();
    if (!tls)
        GTEST_SKIP() << "no test certificates (is the openssl command installed?)";
    LoopbackServer socks("socks_proxy.py");
    LoopbackServer origin("feed_server.py");
    LoopbackServer secureOrigin("feed_server.py", *tls);
    ASSERT_LISTENING(socks);
    ASSERT_LISTENING(origin);
    ASSERT_LISTENING(secureOrigin);
    ASSERT_EQ(UseProxy("all_proxy", "socks5://127.0.0.1:" + std::to_string(socks.Port())), kNoErr);

    // A name and a dotted address over plain http, and https through the
    // same relay, verified against the server's certificate as usual.
    const std::string urls[] = {
        origin.URL("http", "localhost", "/feed.xml"),
        origin.URL("http", "127.0.0.1", "/feed.xml"),
        secureOrigin.URL("https", "localhost", "/feed.xml"),
    };
    size_t relayed = 0;
    for (const std::string& url : urls) {
        WriteBytes(cache, kLoopbackPreviousDocument);
        EXPECT_EQ(Get(url), kNoErr) << url;
        EXPECT_EQ(ReadBytes(cache), FeedFixture()) << url;
        EXPECT_GT(socks.CountEvents("relaying"), relayed) << url << ":\n" << socks.Transcript();
        relayed = socks.CountEvents("relaying");
    }
    EXPECT_EQ(origin.CountEvents("served GET /feed.xml 200"), 2u) << origin.Transcript();
    EXPECT_EQ(secureOrigin.CountEvents("handshake"), 1u) << secureOrigin.Transcript();
}

TEST_F(LoopbackServerTest, PlainFeedsGoThroughTheProxyOfHttpProxy)
{
    LoopbackServer proxy("http_proxy.py");
    LoopbackServer origin("feed_server.py");
    ASSERT_LISTENING(proxy);
    ASSERT_LISTENING(origin);
    ASSERT_EQ(UseProxy("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.Port())), kNoErr);
    const std::string url = origin.URL("http", "127.0.0.1", "/feed.xml");
    EXPECT_EQ(Get(url), kNoErr);
    EXPECT_EQ(ReadBytes(cache), FeedFixture());
    EXPECT_EQ(proxy.CountEvents("forwarded GET " + url + " 200"), 1u) << proxy.Transcript();
}

TEST_F(LoopbackServerTest, TLSFeedsAreTunnelledThroughTheProxyOfHttpsProxy)
{
    std::optional<QStringList> tls = TrustedTLSArguments();
    if (!tls)
        GTEST_SKIP() << "no test certificates (is the openssl command installed?)";
    LoopbackServer proxy("http_proxy.py");
    LoopbackServer origin("feed_server.py", *tls);
    ASSERT_LISTENING(proxy);
    ASSERT_LISTENING(origin);
    ASSERT_EQ(UseProxy("https_proxy", "http://127.0.0.1:" + std::to_string(proxy.Port())), kNoErr);
    EXPECT_EQ(Get(origin.URL("https", "localhost", "/feed.xml")), kNoErr);
    EXPECT_EQ(ReadBytes(cache), FeedFixture());
    EXPECT_EQ(proxy.CountEvents("tunnel localhost:" + std::to_string(origin.Port())), 1u) << proxy.Transcript();
    EXPECT_EQ(origin.CountEvents("handshake"), 1u) << origin.Transcript();
}

TEST_F(LoopbackServerTest, HostsInNoProxyAreReachedDirectly)
{
    LoopbackServer proxy("http_proxy.py");
    LoopbackServer origin("feed_server.py");
    ASSERT_LISTENING(proxy);
    ASSERT_LISTENING(origin);
    ::setenv("no_proxy", "127.0.0.1", 1);
    const std::string proxyURL = "http://127.0.0.1:" + std::to_string(proxy.Port());
    ::setenv("https_proxy", proxyURL.c_str(), 1);
    ASSERT_EQ(UseProxy("http_proxy", proxyURL), kNoErr);
    EXPECT_EQ(Get(origin.URL("http", "127.0.0.1", "/feed.xml")), kNoErr);
    EXPECT_EQ(ReadBytes(cache), FeedFixture());
    EXPECT_EQ(origin.CountEvents("served GET /feed.xml 200"), 1u) << origin.Transcript();
    EXPECT_EQ(proxy.CountEvents("accepted"), 0u) << proxy.Transcript();
}

TEST_F(LoopbackServerTest, AProxyThatAsksForCredentialsGetsThoseOfTheSettings)
{
    std::optional<QStringList> tls = TrustedTLSArguments();
    if (!tls)
        GTEST_SKIP() << "no test certificates (is the openssl command installed?)";
    LoopbackServer proxy("http_proxy.py", {"--user", kProxyUser, "--password", kProxyPassword});
    LoopbackServer origin("feed_server.py");
    LoopbackServer secureOrigin("feed_server.py", *tls);
    ASSERT_LISTENING(proxy);
    ASSERT_LISTENING(origin);
    ASSERT_LISTENING(secureOrigin);
    const std::string proxyURL = "http://127.0.0.1:" + std::to_string(proxy.Port());
    ::setenv("https_proxy", proxyURL.c_str(), 1);
    ASSERT_EQ(UseProxy("http_proxy", proxyURL), kNoErr);

    // In the order a user meets them: nothing set yet, a mistyped password,
    // then the right one.
    struct Case {
        const char* name; // never the password: failure messages go to the log too
        const char* user;
        const char* password;
        OSStatus expected;
    } cases[] = {
        {"no credentials", "", "", kHttpProxySignInErr},
        {"wrong password", kProxyUser, kWrongProxyPassword, kHttpProxySignInErr},
        {"right password", kProxyUser, kProxyPassword, kNoErr},
    };
    const std::string urls[] = {origin.URL("http", "127.0.0.1", "/feed.xml"),
                                secureOrigin.URL("https", "localhost", "/feed.xml")};
    CapturedLog log;
    for (const Case& c : cases) {
        ASSERT_EQ(SaveProxySetting(c.user, c.password), kNoErr);
        EXPECT_TRUE(LoadSecret(kSecretServiceProxy, kProxySecretAccount).value_or("") == c.password) << c.name;
        EXPECT_EQ(HttpInitProxyAuth(), kNoErr);
        for (const std::string& url : urls) {
            const std::string context = std::string(c.name) + " for " + url;
            WriteBytes(cache, kLoopbackPreviousDocument);
            const OSStatus status = Get(url);
            EXPECT_EQ(status, c.expected) << context << ":\n" << proxy.Transcript();
            if (c.expected == kNoErr)
                EXPECT_EQ(ReadBytes(cache), FeedFixture()) << context;
            else
                ExpectCacheUntouched(context);
        }
    }
    const std::string text = log.Text();
    // The failures above went to the captured log; show them.
    if (HasFailure())
        std::cerr << "The log of the requests, failures included:\n" << text;
    for (const std::string& secret :
         {std::string(kProxyPassword), std::string(kWrongProxyPassword), Base64Credentials(kProxyUser, kProxyPassword)})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " is in the log:\n" << text;
}

/* ---- Private feeds ---- */

TEST_F(LoopbackServerTest, PrivateFeedsSignInWithTheStoredPassword)
{
    LoopbackServer server("feed_server.py", {"--password", kFeedPassword});
    ASSERT_LISTENING(server);

    // In the order a user meets them: a mistyped password, an address
    // without the user's name, then the right password.
    struct Case {
        const char* name;
        bool userInAddress;
        const char* storedPassword;
        OSStatus expected;
    } cases[] = {
        {"wrong password", true, kWrongFeedPassword, kHttpSignInErr},
        {"no user name", false, kFeedPassword, kHttpSignInErr},
        {"right password", true, kFeedPassword, kNoErr},
    };
    CapturedLog log;
    for (const char* scheme : {"basic", "digest"}) {
        for (const Case& c : cases) {
            const std::string context = std::string(scheme) + ", " + c.name;
            const std::string host = c.userInAddress ? std::string(kFeedUser) + "@127.0.0.1" : "127.0.0.1";
            const std::string url = server.URL("http", host, "/" + std::string(scheme) + "/feed");
            const std::string withUser =
                server.URL("http", std::string(kFeedUser) + "@127.0.0.1", "/" + std::string(scheme) + "/feed");
            ASSERT_EQ(SaveSecret(kSecretServiceFeed, FeedSecretAccount(withUser), c.storedPassword), kNoErr);
            WriteBytes(cache, kLoopbackPreviousDocument);
            EXPECT_EQ(Get(url), c.expected) << context << ":\n" << server.Transcript();
            if (c.expected == kNoErr)
                EXPECT_EQ(ReadBytes(cache), FeedFixture()) << context;
            else
                ExpectCacheUntouched(context);
            DeleteSecret(kSecretServiceFeed, FeedSecretAccount(withUser));
        }
        EXPECT_EQ(server.CountEvents("served GET /" + std::string(scheme) + "/feed 200"), 1u) << scheme << ":\n"
                                                                                              << server.Transcript();
    }
    const std::string text = log.Text();
    // The failures above went to the captured log; show them.
    if (HasFailure())
        std::cerr << "The log of the requests, failures included:\n" << text;
    for (const std::string& secret :
         {std::string(kFeedPassword), std::string(kWrongFeedPassword), Base64Credentials(kFeedUser, kFeedPassword)})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " is in the log:\n" << text;
}

} // namespace
