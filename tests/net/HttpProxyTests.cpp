// The client through an HTTP proxy taken from the environment: the request
// lines of each operation, the credentials from the settings or the proxy's
// address given when the proxy asks, the accepted forms of the setting, and
// no_proxy.
#include "NetTestSupport.h"

#include "net/HttpClient.h"
#include "net/NetworkAccess.h"
#include "platform/Clock.h"
#include "settings/PreferencesFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kProxySession = 7;
constexpr char kCredentialsBase64[] = "cmVhZGVyOnMzY3JldA=="; // reader:s3cret

class HttpProxyTest : public testing::Test {
protected:
    // The proxy asks for credentials only when a test sets `wanted`.
    HttpProxyTest()
        : proxy([this](TestExchange& exchange) {
              if (!wanted.empty() &&
                  exchange.Request().find("\r\nProxy-Authorization: Basic " + wanted + "\r\n") == std::string::npos) {
                  exchange.SendAndClose("HTTP/1.1 407 Proxy Authentication Required\r\n"
                                        "Proxy-Authenticate: Basic realm=\"proxy\"\r\nContent-Length: 0\r\n\r\n");
                  return;
              }
              exchange.SendAndClose(OkResponse("<rss>via proxy</rss>"));
          })
    {
    }

    void TearDown() override
    {
        // Back to no proxy and no credentials for the next test.
        ::unsetenv("http_proxy");
        ::unsetenv("HTTP_PROXY");
        ::unsetenv("no_proxy");
        RunRequest([] { return HttpInitProxy(); });
        SaveProxySetting("", "");
        HttpInitProxyAuth();
    }

    OSStatus UseProxy(const char* variable, const std::string& value)
    {
        ::setenv(variable, value.c_str(), 1);
        return RunRequest([] { return HttpInitProxy(); });
    }

    OSStatus Get(const std::string& url, uint32_t inDate = 0)
    {
        return RunRequest([&] { return HttpConditionalGet(kProxySession, url, inDate, cache, outDate, moved); });
    }

    void ExpectCacheUntouched() { EXPECT_FALSE(std::filesystem::exists(cache)); }

    std::string wanted;
    TestServer proxy;
    ScratchFolder folder;
    std::filesystem::path cache = folder / "cache.xml";
    uint32_t outDate = 0;
    std::string moved;
};

TEST_F(HttpProxyTest, AsksTheProxyForTheWholeAddress)
{
    ASSERT_EQ(UseProxy("http_proxy", "127.0.0.1:" + std::to_string(proxy.Port())), kNoErr);
    {
        CapturedLog log;
        SaveProxySetting("", "");
        EXPECT_EQ(HttpInitProxyAuth(), kNoErr);
        EXPECT_NE(log.Text().find("  Varnoke Proxy-Authorization : NONE."), std::string::npos) << log.Text();
    }
    const uint32_t inDate = DateTimeFromUnixTime(1705321800);
    EXPECT_EQ(Get("http://feeds.example:8080/rss.xml#top", inDate), kNoErr);
    EXPECT_EQ(ReadBytes(cache), "<rss>via proxy</rss>");
    EXPECT_EQ(RunRequest([&] { return HttpSimpleGet("http://img.example/a.png", folder / "a.png"); }), kNoErr);
    EXPECT_EQ(RunRequest([&] { return HttpSimpleCheck("http://img.example", nullptr); }), kNoErr);

    // Credentials are given only to a proxy that asks for them.
    std::vector<std::string> starts = {
        "GET http://feeds.example:8080/rss.xml HTTP/1.1\r\nHost: feeds.example:8080\r\n",
        "GET http://img.example/a.png HTTP/1.1\r\nHost: img.example\r\n",
        "GET http://img.example/ HTTP/1.1\r\nHost: img.example\r\n",
    };
    ASSERT_EQ(proxy.Requests().size(), starts.size());
    for (size_t index = 0; index < starts.size(); ++index) {
        const std::string sent = proxy.Requests()[index];
        EXPECT_TRUE(sent.starts_with(starts[index])) << sent;
        EXPECT_EQ(sent.find("Proxy-Authorization"), std::string::npos) << sent;
    }
    EXPECT_NE(proxy.Requests()[0].find("If-Modified-Since: Mon, 15 Jan 2024 12:30:00 GMT\r\n"), std::string::npos);
}

TEST_F(HttpProxyTest, GivesTheCredentialsOfTheSettingsWithoutLoggingThePassword)
{
    wanted = kCredentialsBase64;
    ASSERT_EQ(UseProxy("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.Port()) + "/"), kNoErr);
    EXPECT_EQ(Get("http://feeds.example/rss.xml"), kHttpProxySignInErr);
    ExpectCacheUntouched();
    ASSERT_EQ(SaveProxySetting("reader", "s3cret"), kNoErr);
    CapturedLog log;
    EXPECT_EQ(HttpInitProxyAuth(), kNoErr);
    EXPECT_EQ(Get("http://feeds.example/rss.xml"), kNoErr);
    EXPECT_EQ(ReadBytes(cache), "<rss>via proxy</rss>");
    EXPECT_NE(log.Text().find("  Varnoke Proxy-Authorization : user reader."), std::string::npos) << log.Text();
    EXPECT_EQ(log.Text().find(kCredentialsBase64), std::string::npos);
    EXPECT_EQ(log.Text().find("s3cret"), std::string::npos);
}

TEST_F(HttpProxyTest, TakesCredentialsWrittenInTheProxyAddressWhenTheSettingsHaveNone)
{
    wanted = kCredentialsBase64;
    ASSERT_EQ(UseProxy("HTTP_PROXY", "http://reader:s3cret@127.0.0.1:" + std::to_string(proxy.Port())), kNoErr);
    SaveProxySetting("", "");
    EXPECT_EQ(HttpInitProxyAuth(), kNoErr);
    EXPECT_EQ(Get("http://feeds.example/rss.xml"), kNoErr);
    EXPECT_EQ(ReadBytes(cache), "<rss>via proxy</rss>");
}

TEST_F(HttpProxyTest, HostsInNoProxyAreReachedDirectly)
{
    TestServer origin([](TestExchange& exchange) { exchange.SendAndClose(OkResponse("<rss>direct</rss>")); });
    ::setenv("no_proxy", "example.org, .LOCALHOST:8080", 1);
    ASSERT_EQ(UseProxy("http_proxy", "127.0.0.1:" + std::to_string(proxy.Port())), kNoErr);
    EXPECT_EQ(Get(origin.URLNamed("localhost", "/rss.xml")), kNoErr);
    EXPECT_EQ(ReadBytes(cache), "<rss>direct</rss>");
    EXPECT_EQ(origin.Requests().size(), 1u);
    EXPECT_EQ(Get("http://feeds.example/rss.xml"), kNoErr);
    EXPECT_EQ(ReadBytes(cache), "<rss>via proxy</rss>");
    EXPECT_EQ(proxy.Requests().size(), 1u);
}

TEST_F(HttpProxyTest, AProxySettingThatCannotBeUsedIsReportedAndNotUsed)
{
    TestServer origin([](TestExchange& exchange) { exchange.SendAndClose(OkResponse("<rss>direct</rss>")); });
    for (const char* value : {"bad..proxy:3128", "ftp://proxy.example:21", "proxy.example:99999"}) {
        CapturedLog log;
        EXPECT_EQ(UseProxy("http_proxy", value), kParamErr) << value;
        EXPECT_NE(log.Text().find("# Varnoke cannot setup the proxy of $http_proxy"), std::string::npos) << log.Text();
        EXPECT_EQ(Get(origin.URL("/rss.xml")), kNoErr) << value;
    }
    EXPECT_EQ(origin.Requests().size(), 3u);
    EXPECT_TRUE(proxy.Requests().empty());
}

TEST(ProxySettings, ReadsEachFormOfAProxyAndOfNoProxy)
{
    struct Case {
        const char* value;
        QNetworkProxy::ProxyType type;
        const char* host;
        uint16_t port;
    } const cases[] = {
        {"proxy.example", QNetworkProxy::HttpProxy, "proxy.example", 80},
        {"http://proxy.example:3128/", QNetworkProxy::HttpProxy, "proxy.example", 3128},
        {"socks5://127.0.0.1:1081", QNetworkProxy::Socks5Proxy, "127.0.0.1", 1081},
        {"socks5h://user:pw@socks.example", QNetworkProxy::Socks5Proxy, "socks.example", 1080},
        {"http://[::1]:8118", QNetworkProxy::HttpProxy, "::1", 8118},
    };
    for (const Case& c : cases) {
        std::optional<QNetworkProxy> proxy = ReadProxyVariable(c.value);
        ASSERT_TRUE(proxy) << c.value;
        EXPECT_EQ(proxy->type(), c.type) << c.value;
        EXPECT_EQ(proxy->hostName().toStdString(), c.host) << c.value;
        EXPECT_EQ(proxy->port(), c.port) << c.value;
    }
    for (const char* bad : {"", "socks4://h:1", "http://:80", "http://h:0", "http://h:x"})
        EXPECT_FALSE(ReadProxyVariable(bad)) << bad;

    const char* list = " example.org, .Local.Test:8080,*.corp,[::1],10.0.0.1";
    for (const char* direct :
         {"example.org", "feeds.example.org", "a.local.test", "x.corp", "::1", "[::1]", "10.0.0.1"})
        EXPECT_TRUE(IsNoProxyHost(direct, list)) << direct;
    for (const char* proxied : {"badexample.org", "org", "corp.example", "10.0.0.10", "example.com"})
        EXPECT_FALSE(IsNoProxyHost(proxied, list)) << proxied;
    EXPECT_TRUE(IsNoProxyHost("anything", "*"));
}

} // namespace
