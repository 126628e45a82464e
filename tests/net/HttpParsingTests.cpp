// The pure parts of the client: where a response header ends and how long it
// may be, the fields read from it, statuses, and how addresses are
// recognised and split.
#include "net/HttpResponse.h"
#include "net/HttpURL.h"
#include "platform/Clock.h"
#include "platform/Dates.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

/* ---- Fields ---- */

uint32_t LocalSecondsOf(time_t unixTime)
{
    return DateTimeFromUnixTime(unixTime);
}

constexpr time_t kParsedDateUTC = 1705321800; // 2024-01-15 12:30 UTC

TEST(ParseResponse, ReadsStatusOfAnyVersionAndNoneFromGarbage)
{
    EXPECT_EQ(ParseResponse("HTTP/1.0 304 Not Modified\r\n\r\n").status, 304);
    EXPECT_EQ(ParseResponse("HTTP/1.1 200 OK\r\n\r\n").status, 200);
    EXPECT_EQ(ParseResponse("HTTP/2 503\r\n\r\n").status, 503);
    EXPECT_EQ(ParseResponse("ICY 200 OK\r\n\r\n").status, 0);
    EXPECT_EQ(ParseResponse("HTTP/1.0\r\n\r\n").status, 0);
    EXPECT_EQ(ParseResponse("HTTP/1.0 OK 200\r\n\r\n").status, 0);
    EXPECT_EQ(ParseResponse(std::string("\0\xff\x01", 3)).status, 0);
    EXPECT_EQ(ParseResponse("HTTP/1.0 99999999999999999999 Big\r\n\r\n").status, 0);
}

TEST(ParseResponse, FindsTheRedirectTargetInAnyCaseAtTheStartOfALine)
{
    struct Case {
        std::string header;
        std::string location;
    } cases[] = {
        {"HTTP/1.0 301 Moved\r\nLocation: http://b.example/new.xml\r\n\r\n", "http://b.example/new.xml"},
        {"HTTP/1.0 302 Found\r\nlocation:\t/relative.xml \r\n\r\n", "/relative.xml"},
        {"HTTP/1.0 302 Found\r\nLOCATION: https://c.example/\r\n\r\n", "https://c.example/"},
        {"HTTP/1.1 308 Permanent\r\nLocation: https://d.example/feed\r\n\r\n", "https://d.example/feed"},
        {"HTTP/1.0 301 Moved\r\nX-Location: http://wrong/\r\n\r\n", ""},
        {"HTTP/1.0 200 OK\r\nLocation: http://ignored/\r\n\r\n", ""},
        // A long target comes back whole, for the caller to refuse rather than follow a cut one.
        {"HTTP/1.0 301 Moved\r\nLocation: http://e.example/" + std::string(600, 'p') + "\r\n\r\n",
         "http://e.example/" + std::string(600, 'p')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseResponse(c.header).location, c.location) << c.header;
}

TEST(ParseResponse, ReadsLastModifiedOnlyFor200)
{
    const uint32_t expected = LocalSecondsOf(kParsedDateUTC);
    EXPECT_EQ(ParseResponse("HTTP/1.0 200 OK\r\nLast-Modified: Mon, 15 Jan 2024 12:30:00 GMT\r\n\r\n").date, expected);
    EXPECT_EQ(ParseResponse("HTTP/1.0 200 OK\nlast-modified:Mon, 15 Jan 2024 12:30:00 GMT\nA: 1999\n\n").date,
              expected);
    EXPECT_EQ(ParseResponse("HTTP/1.0 200 OK\r\n\r\n").date, 0u);
    EXPECT_EQ(ParseResponse("HTTP/1.0 200 OK\r\nLast-Modified: yesterday\r\n\r\n").date, 0u);
    EXPECT_EQ(ParseResponse("HTTP/1.0 304 NM\r\nLast-Modified: Mon, 15 Jan 2024 12:30:00 GMT\r\n\r\n").date, 0u);
}

TEST(ParseResponse, ReadsAStatedLength)
{
    EXPECT_EQ(ParseResponse("HTTP/1.0 200 OK\r\nContent-Length: 1234\r\n\r\n").contentLength, 1234u);
    EXPECT_EQ(ParseResponse("HTTP/1.0 200 OK\r\nContent-Length: 12x\r\n\r\n").contentLength, std::nullopt);
    EXPECT_EQ(ParseResponse("HTTP/1.0 200 OK\r\n\r\n").contentLength, std::nullopt);
}

TEST(ParseContentType, KeepsTheMediaTypeAlone)
{
    EXPECT_EQ(ParseContentType("HTTP/1.0 200 OK\r\nContent-Type: image/x-icon\r\n\r\n"), "image/x-icon");
    EXPECT_EQ(ParseContentType("HTTP/1.0 200 OK\r\ncontent-type:text/xml;charset=utf-8\r\n\r\n"), "text/xml");
    EXPECT_EQ(ParseContentType("HTTP/1.0 200 OK\r\nContent-Type: \r\n\r\n"), "");
    EXPECT_EQ(ParseContentType("HTTP/1.0 200 OK\r\n\r\n"), "");
    EXPECT_EQ(ParseContentType("HTTP/1.0 200 OK\r\nContent-Type: " + std::string(300, 'a') + "\r\n\r\n").size(), 127u);
}

// The charset a server names, how it packed the body, and when it asks to
// be asked again.
TEST(ParseContentType, ReadsTheCharsetTheCodingAndTheWait)
{
    struct Case {
        const char* header;
        const char* charset;
    } const cases[] = {
        {"Content-Type: text/xml; charset=utf-8\r\n", "utf-8"},
        {"content-type:application/rss+xml;CHARSET=\"windows-1252\"\r\nContent-Encoding: gzip\r\n", "windows-1252"},
        {"Content-Type: text/xml; format=flowed ; charset = x\r\ncontent-encoding:  DEFLATE \r\n", ""},
        {"Content-Type: text/xml; charset=\r\nContent-Encoding: br\r\n", ""},
    };
    for (const Case& c : cases) {
        std::string header = std::string("HTTP/1.0 200 OK\r\n") + c.header + "\r\n";
        EXPECT_EQ(ParseContentTypeCharset(header), c.charset) << c.header;
    }

    const uint32_t now = HttpDateToSecs("Mon, 15 Jan 2024 12:00:00 GMT");
    EXPECT_EQ(RetryAfterSeconds("120", now), 120u);
    EXPECT_EQ(RetryAfterSeconds(" 0 ", now), 0u);
    EXPECT_EQ(RetryAfterSeconds("99999999999999999999", now), kMaxRetryAfterSeconds);
    EXPECT_EQ(RetryAfterSeconds("Mon, 15 Jan 2024 12:30:00 GMT", now), 1800u);
    EXPECT_EQ(RetryAfterSeconds("Mon, 15 Jan 2024 11:00:00 GMT", now), 0u) << "a date past";
    EXPECT_EQ(RetryAfterSeconds("Mon, 22 Jan 2024 12:00:00 GMT", now), kMaxRetryAfterSeconds);
    EXPECT_EQ(RetryAfterSeconds("soon", now), 0u);
    EXPECT_EQ(RetryAfterSeconds("-5", now), 0u);
    EXPECT_EQ(ParseResponse("HTTP/1.1 429 Too Many\r\nRetry-After: 60\r\n\r\n").retryAfter, "60");
    EXPECT_EQ(ParseResponse("HTTP/1.1 200 OK\r\nRetry-After: 60\r\n\r\n").retryAfter, "");
}

TEST(MapResponseStatus, GivesEachOperationItsCode)
{
    EXPECT_EQ(MapResponseStatus(200, HttpOperation::kConditionalGet), kNoErr);
    EXPECT_EQ(MapResponseStatus(304, HttpOperation::kConditionalGet), kHttpNotModifiedErr);
    for (int32_t status : {301, 302, 303, 307, 308})
        EXPECT_EQ(MapResponseStatus(status, HttpOperation::kConditionalGet), kHttpMovedErr) << status;
    EXPECT_EQ(MapResponseStatus(503, HttpOperation::kConditionalGet), kHttpUnavailableErr);
    EXPECT_EQ(MapResponseStatus(429, HttpOperation::kConditionalGet), kHttpUnavailableErr);
    EXPECT_EQ(MapResponseStatus(503, HttpOperation::kSimpleGet), kHttpStatusErr);
    EXPECT_EQ(MapResponseStatus(503, HttpOperation::kSimpleCheck), kHttpStatusErr);
    for (int32_t status : {0, 201, 206, 404, 500})
        EXPECT_EQ(MapResponseStatus(status, HttpOperation::kConditionalGet), kHttpStatusErr) << status;
    EXPECT_EQ(MapResponseStatus(401, HttpOperation::kSimpleGet), kHttpSignInErr);
    EXPECT_EQ(MapResponseStatus(407, HttpOperation::kConditionalGet), kHttpProxySignInErr);
    EXPECT_EQ(MapResponseStatus(401, HttpOperation::kExchange), kNoErr);
}

/* ---- Addresses ---- */

TEST(FeedURLToHttpURL, MapsFeedAddressesToTheMatchingWebAddress)
{
    struct Case {
        const char* text;
        std::optional<std::string> url;
    } cases[] = {
        {"http://a.example/rss", "http://a.example/rss"},
        {"HTTPS://a.example/rss", "https://a.example/rss"},
        {"feed://a.example/rss", "http://a.example/rss"},
        {"feed:https://a.example/rss", "https://a.example/rss"},
        {"FEED:http://a.example/rss", "http://a.example/rss"},
        {"feed:a.example/rss", "http://a.example/rss"},
        {"feed:ftp://a.example/rss", std::nullopt},
        {"ftp://a.example/rss", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"a.example/rss", std::nullopt},
        {"feed:", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FeedURLToHttpURL(c.text), c.url) << c.text;
    EXPECT_TRUE(IsHttpURL("https://a.example/"));
    EXPECT_TRUE(IsHttpURL("Http://a.example/"));
    EXPECT_FALSE(IsHttpURL("feed://a.example/"));
}

TEST(GetServerAndPath, SplitsAfterTheFirstRunOfSlashes)
{
    struct Case {
        const char* url;
        const char* server;
        const char* path;
    } cases[] = {
        {"http://host:8080/a/b.xml", "host:8080", "/a/b.xml"}, {"http://host", "host", "/"},
        {"http://host?feed=rss2", "host", "/?feed=rss2"},      {"http://host/a#part", "host", "/a"},
        {"http://user:secret@host/a", "host", "/a"},           {"https:///host///x", "host", "///x"},
    };
    for (const Case& c : cases) {
        std::string server;
        std::string path;
        GetServerAndPath(c.url, server, path);
        EXPECT_EQ(server, c.server) << c.url;
        EXPECT_EQ(path, c.path) << c.url;
    }
}

TEST(ParseHttpURL, TakesPortsAndSchemesAndRefusesWhatCouldForgeAHeader)
{
    std::optional<HttpURL> plain = ParseHttpURL("http://Feeds.example:8080/a b/\xc3\xa9.xml?x=1#top");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->scheme, HttpScheme::kHttp);
    EXPECT_EQ(plain->host, "Feeds.example");
    EXPECT_EQ(plain->port, 8080);
    EXPECT_EQ(plain->server, "Feeds.example:8080");
    EXPECT_EQ(plain->path, "/a%20b/%C3%A9.xml?x=1");
    EXPECT_EQ(plain->absolute, "http://Feeds.example:8080/a%20b/%C3%A9.xml?x=1");

    std::optional<HttpURL> secure = ParseHttpURL("feed:https://secure.example");
    ASSERT_TRUE(secure);
    EXPECT_EQ(secure->scheme, HttpScheme::kHttps);
    EXPECT_EQ(secure->port, kHttpsPort);
    EXPECT_EQ(secure->path, "/");

    std::optional<HttpURL> international = ParseHttpURL("http://b\xc3\xbc\x63her.example/");
    ASSERT_TRUE(international);
    EXPECT_EQ(international->host, "xn--bcher-kva.example");

    for (const char* bad :
         {"http://host/a\r\nX-Injected: 1", "http://ho\r\nst/", "http://host:99999/", "http://host:/",
          "http://host:80x/", "http:///", "http://ho st/", "gopher://host/", "http://[::1/", "http://[1.2.3.4]/",
          "http://[::1]x/", "http://[::1]:0/", "feed:[ 307::]", "http://[::1%eth0]/"})
        EXPECT_FALSE(ParseHttpURL(bad)) << bad;
}

TEST(ParseHttpURL, ReadsIPv6AddressesAndTheUserName)
{
    std::optional<HttpURL> v6 = ParseHttpURL("http://[::1]:8080/feed.xml");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host, "::1");
    EXPECT_EQ(v6->port, 8080);
    EXPECT_EQ(v6->server, "[::1]:8080");
    EXPECT_EQ(v6->absolute, "http://[::1]:8080/feed.xml");
    std::optional<HttpURL> v6Default = ParseHttpURL("https://[2001:db8::7]/");
    ASSERT_TRUE(v6Default);
    EXPECT_EQ(v6Default->port, kHttpsPort);

    std::optional<HttpURL> signedIn = ParseHttpURL("https://joe%40home:p%3Ass@Feeds.example:8443/f?a=1#x");
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(signedIn->user, "joe@home");
    EXPECT_EQ(signedIn->password, "p:ss");
    EXPECT_EQ(signedIn->server, "Feeds.example:8443");
    EXPECT_EQ(signedIn->absolute, "https://Feeds.example:8443/f?a=1");

    EXPECT_EQ(FeedSecretAccount("feed:https://joe:secret@Feeds.Example/f#top"), "https://joe@feeds.example/f");
    EXPECT_EQ(FeedSecretAccount("http://[::1]:8080/f"), "http://[::1]:8080/f");
    EXPECT_EQ(FeedSecretAccount("gopher://x/"), "");
    EXPECT_EQ(WithoutPassword("https://joe:secret@host/a:b@c"), "https://joe@host/a:b@c");
    EXPECT_EQ(WithoutPassword("https://joe@host/"), "https://joe@host/");
    EXPECT_EQ(WithoutPassword("https://host/a:b"), "https://host/a:b");
}

TEST(CarryUserName, KeepsTheSignInOnlyWithinTheSameServer)
{
    struct Case {
        const char* target;
        const char* from;
        const char* carried;
    } const cases[] = {
        {"https://Feeds.example/new", "https://joe%40home@feeds.example/old", "https://joe%40home@Feeds.example/new"},
        {"https://other.example/new", "https://joe@feeds.example/old", "https://other.example/new"},
        {"http://feeds.example/new", "https://joe@feeds.example/old", "http://feeds.example/new"},
        {"https://feeds.example:8443/new", "https://joe@feeds.example/old", "https://feeds.example:8443/new"},
        {"https://ann@feeds.example/new", "https://joe@feeds.example/old", "https://ann@feeds.example/new"},
        {"https://feeds.example/new", "https://feeds.example/old", "https://feeds.example/new"},
        {"/relative", "https://joe@feeds.example/old", "/relative"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CarryUserName(c.target, c.from), c.carried) << c.target << " from " << c.from;
}

TEST(ParsePortNumber, CutsThePortOffTheHost)
{
    struct Case {
        const char* text;
        const char* host;
        uint16_t port;
        OSStatus status;
    } cases[] = {
        {"host:8080", "host", 8080, kNoErr},  {"host", "host", 80, kNoErr},      {"host:65535", "host", 65535, kNoErr},
        {"host:", "host", 80, kParamErr},     {"host:0", "host", 80, kParamErr}, {"host:65536", "host", 80, kParamErr},
        {"host:12ab", "host", 80, kParamErr},
    };
    for (const Case& c : cases) {
        std::string name = c.text;
        uint16_t port = 80;
        EXPECT_EQ(ParsePortNumber(name, port), c.status) << c.text;
        EXPECT_EQ(name, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

} // namespace
