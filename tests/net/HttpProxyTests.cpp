// The client through an HTTP proxy taken from the environment: the request
// lines and Proxy-Authorization of each operation, the credentials from the
// settings, the accepted forms of the proxy setting, and no_proxy.
#include "NetTestSupport.h"

#include "net/HttpClient.h"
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
    HttpProxyTest() : proxy([](TestExchange& exchange) { exchange.SendAndClose(OkResponse("<rss>via proxy</rss>")); })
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

    // Empty credentials still give the header to the conditional GET and the
    // check; the simple GET never sends it.
    std::vector<std::string> expected = {
        "GET http://feeds.example:8080/rss.xml HTTP/1.0\r\nHost: feeds.example:8080\r\n" + UserAgentLine() +
            "If-Modified-Since: Mon, 15 Jan 2024 12:30:00 GMT\r\nProxy-Authorization: Basic \r\n\r\n",
        "GET http://img.example/a.png HTTP/1.0\r\nHost: img.example\r\n" + UserAgentLine() + "\r\n",
        "GET http://img.example/ HTTP/1.0\r\nHost: img.example\r\n" + UserAgentLine() +
            "Proxy-Authorization: Basic \r\n\r\n",
    };
    EXPECT_EQ(proxy.Requests(), expected);
}

TEST_F(HttpProxyTest, SendsTheCredentialsOfTheSettingsWithoutLoggingThePassword)
{
    ASSERT_EQ(UseProxy("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.Port()) + "/"), kNoErr);
    ASSERT_EQ(SaveProxySetting("reader", "s3cret"), kNoErr);
    CapturedLog log;
    EXPECT_EQ(HttpInitProxyAuth(), kNoErr);
    EXPECT_EQ(Get("http://feeds.example/rss.xml"), kNoErr);
    EXPECT_NE(log.Text().find("  Varnoke Proxy-Authorization : user reader."), std::string::npos) << log.Text();
    EXPECT_EQ(log.Text().find(kCredentialsBase64), std::string::npos);
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_NE(proxy.Requests()[0].find(std::string("\r\nProxy-Authorization: Basic ") + kCredentialsBase64 + "\r\n"),
              std::string::npos)
        << proxy.Requests()[0];
}

TEST_F(HttpProxyTest, TakesCredentialsWrittenInTheProxyAddressWhenTheSettingsHaveNone)
{
    ASSERT_EQ(UseProxy("HTTP_PROXY", "http://reader:s3cret@127.0.0.1:" + std::to_string(proxy.Port())), kNoErr);
    SaveProxySetting("", "");
    EXPECT_EQ(HttpInitProxyAuth(), kNoErr);
    EXPECT_EQ(Get("http://feeds.example/rss.xml"), kNoErr);
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_NE(proxy.Requests()[0].find(kCredentialsBase64), std::string::npos);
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

TEST_F(HttpProxyTest, AProxyThatCannotBeResolvedIsReportedAndNotUsed)
{
    TestServer origin([](TestExchange& exchange) { exchange.SendAndClose(OkResponse("<rss>direct</rss>")); });
    CapturedLog log;
    EXPECT_NE(UseProxy("http_proxy", "bad..proxy:3128"), kNoErr);
    EXPECT_NE(log.Text().find("# Varnoke cannot setup http proxy bad..proxy:3128 [-3170]."), std::string::npos)
        << log.Text();
    EXPECT_EQ(Get(origin.URL("/rss.xml")), kNoErr);
    EXPECT_EQ(origin.Requests().size(), 1u);
}

} // namespace
