// The search for a site's feeds against local servers on 127.0.0.1: an
// address that is a feed, pages that link feeds real and false, sites that
// keep their feed in the usual place, and servers that answer too much, too
// slowly, in circles or not at all.
#include "NetTestSupport.h"

#include "net/HttpResponse.h"
#include "platform/Clock.h"
#include "refresh/SiteFeedSearch.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QVariant>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// A minimal RSS 2.0 document with one item; every test that needs a real feed at a path serves
// this.
constexpr std::string_view kRss = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>R</title>"
                                  "<item><title>one</title></item></channel></rss>";
// An Atom feed with a title and no entries; the page test still expects /blog/atom.xml, which
// serves it, among the results, so no entries are needed for it to count.
constexpr std::string_view kAtom = "<?xml version=\"1.0\"?><feed xmlns=\"http://www.w3.org/2005/Atom\">"
                                   "<title>A</title></feed>";
constexpr std::string_view kHtmlType = "Content-Type: text/html\r\n";
// Short limits for the servers that never finish: half a second a request.
constexpr uint32_t kShortRequestTicks = kTicksPerSecond / 2;
// Wall-clock bound on each SpinUntil wait for a callback or a request, so a search that never ends
// fails its expectation instead of hanging the run.
constexpr int kSearchDeadlineMs = 10000;

// Takes the second space-separated word of the request line: for "GET /blog/ HTTP/1.1" the first
// space is at 3, so start is 4, the next space is at 10, and the result is the 6 bytes "/blog/".
// Any query string stays in the path, and Site looks paths up exactly.
std::string RequestPath(const TestExchange& exchange)
{
    const std::string& request = exchange.Request();
    const size_t start = request.find(' ') + 1;
    return request.substr(start, request.find(' ', start) - start);
}

// Page("") is a page with no links at all, which the tests serve where a feed is expected but must
// be rejected.
std::string Page(std::string_view head)
{
    return "<!DOCTYPE html><html><head>" + std::string(head) + "</head><body>Hello</body></html>";
}

// The values are pasted in as given, so a title written as "Atom &amp; more" reaches the search
// still encoded and is expected back decoded.
std::string FeedLinkTag(std::string_view type, std::string_view href, std::string_view title)
{
    return "<link rel=\"alternate\" type=\"" + std::string(type) + "\" href=\"" + std::string(href) + "\" title=\"" +
        std::string(title) + "\">";
}

// A site of fixed answers by path: each a whole HTTP response; others 404.
class Site {
public:
    // m_answers is declared before m_server, so it is built first and is in place before the
    // handler, which reads it through this, can run; any path not in the map gets a 404 with the
    // body "nothing".
    explicit Site(std::map<std::string, std::string> answers)
        : m_answers(std::move(answers)), m_server([this](TestExchange& exchange) {
              const auto answer = m_answers.find(RequestPath(exchange));
              exchange.SendAndClose(answer != m_answers.end() ? answer->second
                                                              : "HTTP/1.0 404 Not Found\r\n\r\nnothing");
          })
    {
    }
    std::string URL(std::string_view path) const { return m_server.URL(path); }
    TestServer& Server() { return m_server; }

private:
    std::map<std::string, std::string> m_answers;
    TestServer m_server;
};

// What the done callback delivered; calls counts how often it ran, so a search that reports twice
// can be caught.
struct Outcome {
    OSStatus status = kNoErr;
    std::vector<FoundFeed> feeds;
    int calls = 0;
};

class SiteFeedSearchTest : public testing::Test {
protected:
    void SetUp() override { ClearTestClock(); }

    // Runs a search to its end.
    Outcome Search(const std::string& address, bool bareHost = false)
    {
        // outcome lives in this frame and the callback writes into it by reference, so Search
        // waits for the first call and then 50 ms more before returning a copy.
        Outcome outcome;
        m_search.Start(address, bareHost, [&outcome](OSStatus status, const std::vector<FoundFeed>& feeds) {
            outcome.status = status;
            outcome.feeds = feeds;
            ++outcome.calls;
        });
        // Start must not finish before returning, even when the answer is immediate: the callback
        // is only expected once SpinUntil turns the event loop.
        EXPECT_TRUE(m_search.IsRunning());
        EXPECT_TRUE(SpinUntil([&] { return outcome.calls > 0; }, kSearchDeadlineMs)) << address;
        EXPECT_FALSE(m_search.IsRunning());
        SpinFor(50); // a second call would come now
        EXPECT_EQ(outcome.calls, 1);
        return outcome;
    }

    static std::vector<std::string> URLsOf(const Outcome& outcome)
    {
        std::vector<std::string> urls;
        for (const FoundFeed& feed : outcome.feeds)
            urls.push_back(feed.url);
        return urls;
    }

    // One search object serves every Search call in a test, so each Start follows the end of the
    // one before.
    SiteFeedSearch m_search;
};

using URLs = std::vector<std::string>;

} // namespace

/* ---- Finding feeds ---- */

TEST_F(SiteFeedSearchTest, AnAddressThatIsAFeedIsTheOneFeed)
{
    // An RSS feed, an Atom feed with its own content type, a JSON Feed, and a 301 to /rss.xml;
    // every one is expected back as the single feed under the address typed, not under the
    // redirect's target.
    Site site({{"/rss.xml", OkResponse(kRss)},
               {"/atom", OkResponse(kAtom, "Content-Type: application/atom+xml\r\n")},
               {"/json", OkResponse(R"({"version": "https://jsonfeed.org/version/1.1", "title": "J", "items": []})")},
               {"/moved", "HTTP/1.0 301 Moved\r\nLocation: /rss.xml\r\n\r\n"}});
    for (const char* path : {"/rss.xml", "/atom", "/json", "/moved"}) {
        const Outcome outcome = Search(site.URL(path));
        EXPECT_EQ(outcome.status, kNoErr) << path;
        EXPECT_EQ(URLsOf(outcome), URLs{site.URL(path)}) << path;
    }
}

TEST_F(SiteFeedSearchTest, APageGivesTheFeedsItLinksThatAreFeeds)
{
    // Five links: an HTML page under a feed type, a relative Atom link, a 404, a real feed, and a
    // 302 to that same feed. Only atom.xml, resolved against /blog/, and /rss.xml remain, in link
    // order; /again is not listed a second time.
    const std::string head = FeedLinkTag("application/rss+xml", "/fake.xml", "Not really") +
        FeedLinkTag("application/atom+xml", "atom.xml", "Atom &amp; more") +
        FeedLinkTag("application/rss+xml", "/missing.xml", "Gone") +
        FeedLinkTag("application/rss+xml", "/rss.xml", "Posts") +
        FeedLinkTag("application/rss+xml", "/again", "Posts again");
    Site site({{"/blog/", OkResponse(Page(head), kHtmlType)},
               {"/fake.xml", OkResponse(Page(""), kHtmlType)},
               {"/blog/atom.xml", OkResponse(kAtom)},
               {"/rss.xml", OkResponse(kRss)},
               {"/again", "HTTP/1.0 302 Found\r\nLocation: /rss.xml\r\n\r\n"}});
    const Outcome outcome = Search(site.URL("/blog/"));
    EXPECT_EQ(outcome.status, kNoErr);
    ASSERT_EQ(URLsOf(outcome), (URLs{site.URL("/blog/atom.xml"), site.URL("/rss.xml")}));
    EXPECT_EQ(outcome.feeds[0].title, "Atom & more");
    EXPECT_EQ(outcome.feeds[1].title, "Posts");
}

TEST_F(SiteFeedSearchTest, LinksAreReadAgainstTheAddressAfterRedirects)
{
    // The relative href news.rss is resolved against /en/home, where the redirect ended, giving
    // /en/news.rss; resolved against the typed "/" it would miss.
    Site site({{"/", "HTTP/1.0 302 Found\r\nLocation: /en/home\r\n\r\n"},
               {"/en/home", OkResponse(Page(FeedLinkTag("application/rss+xml", "news.rss", "News")), kHtmlType)},
               {"/en/news.rss", OkResponse(kRss)}});
    const Outcome outcome = Search(site.URL("/"));
    EXPECT_EQ(outcome.status, kNoErr);
    EXPECT_EQ(URLsOf(outcome), URLs{site.URL("/en/news.rss")});
}

TEST_F(SiteFeedSearchTest, APageWithoutLinksHasItsSiteSearchedInTheUsualPlaces)
{
    // The page sits under /blog/, but the fixed answers for the usual places are all at the server
    // root, and the expected results are too.
    Site site({{"/blog/index.html", OkResponse(Page("<title>No links</title>"), kHtmlType)},
               {"/feed", OkResponse(kRss)},
               {"/rss", "HTTP/1.0 301 Moved\r\nLocation: /feed\r\n\r\n"},
               {"/atom.xml", OkResponse(Page(""), kHtmlType)},
               {"/feed.xml", OkResponse(kAtom)}});
    const Outcome outcome = Search(site.URL("/blog/index.html"));
    EXPECT_EQ(outcome.status, kNoErr);
    // "/rss" ends at "/feed", already found; "/atom.xml" is a page.
    EXPECT_EQ(URLsOf(outcome), (URLs{site.URL("/feed"), site.URL("/feed.xml")}));
}

TEST_F(SiteFeedSearchTest, FailuresEachWithTheirMessage)
{
    // Each address fails in its own way: a page without links whose usual places hold no feed
    // (/feed is HTML), an image, a 500, a redirect to itself, a port nobody listens on, and a
    // scheme other than http or https.
    Site site({{"/plain", OkResponse(Page("<title>Nothing</title>"), kHtmlType)},
               {"/image.png", OkResponse(std::string("\x89PNG\r\n\x1a\n", 8), "Content-Type: image/png\r\n")},
               {"/error", "HTTP/1.0 500 Broken\r\n\r\n"},
               {"/loop", "HTTP/1.0 302 Found\r\nLocation: /loop\r\n\r\n"},
               {"/feed", OkResponse(Page(""), kHtmlType)}});
    struct Case {
        std::string address;
        OSStatus status;
    };
    const Case cases[] = {
        {site.URL("/plain"), kSiteFeedNotFoundErr},
        {site.URL("/image.png"), kSiteFeedNotPageErr},
        {site.URL("/error"), kHttpStatusErr},
        {site.URL("/loop"), kHttpMovedErr},
        {"http://127.0.0.1:" + std::to_string(UnusedPort()) + "/", kConnectionRefusedErr},
        {"ftp://127.0.0.1/", kParamErr},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Search(c.address);
        EXPECT_EQ(outcome.status, c.status) << c.address;
        EXPECT_TRUE(outcome.feeds.empty()) << c.address;
        // The generic wording, shown below for -99999, holds the text "(error"; none of these six
        // statuses may fall back to it.
        const std::string message = SiteFeedSearchMessage(outcome.status);
        EXPECT_FALSE(message.empty()) << c.address;
        EXPECT_EQ(message.find("(error"), std::string::npos) << message; // each has its own words
    }
    EXPECT_EQ(SiteFeedSearchMessage(kSiteFeedNotFoundErr), "No feed found at this address.");
    EXPECT_EQ(SiteFeedSearchMessage(kSiteFeedTimeLimitErr), "The site did not answer in time.");
    EXPECT_EQ(SiteFeedSearchMessage(-99999), "The site could not be read (error -99999).");
}

/* ---- Servers that never finish ---- */

TEST_F(SiteFeedSearchTest, AHugePageIsReadOnlyToItsFirstMebibyte)
{
    // The page's head, with its one feed link, comes first; then 100 MiB of body follow, and the
    // search has to end within 5 s having found the link.
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><head>" +
        FeedLinkTag("application/rss+xml", "/rss.xml", "Posts") + "</head><body>";
    TestServer server([&](TestExchange& exchange) {
        if (RequestPath(exchange) == "/rss.xml") {
            exchange.SendAndClose(OkResponse(kRss));
            return;
        }
        exchange.Send(head);
        exchange.Stream(uint64_t(100) << 20);
    });
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = Search(server.URL("/"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(outcome.status, kNoErr);
    EXPECT_EQ(URLsOf(outcome), URLs{server.URL("/rss.xml")});
}

TEST_F(SiteFeedSearchTest, APageThatNeverEndsIsReadUpToTheTimeLimit)
{
    // "/" sends a page head with a feed link and then trickles spaces without end; "/silent" takes
    // the request and never answers.
    TestServer server([&](TestExchange& exchange) {
        const std::string path = RequestPath(exchange);
        if (path == "/rss.xml") {
            exchange.SendAndClose(OkResponse(kRss));
        } else if (path == "/silent") {
            // Holds the connection without a word.
        } else {
            exchange.Send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><head>" +
                          FeedLinkTag("application/rss+xml", "/rss.xml", "Posts"));
            exchange.Trickle(" ", 20, 0, true);
        }
    });
    // Half a second per request keeps both servers within the 5 s check; the document size limit
    // stays at its default.
    m_search.SetLimits(kShortRequestTicks, kSiteFeedDocumentBytes);
    const auto start = std::chrono::steady_clock::now();
    const Outcome slow = Search(server.URL("/"));
    // What arrived before the time limit is still read: the trickling page yields its feed, while
    // the silent one ends with kSiteFeedTimeLimitErr.
    EXPECT_EQ(slow.status, kNoErr);
    EXPECT_EQ(URLsOf(slow), URLs{server.URL("/rss.xml")});
    const Outcome silent = Search(server.URL("/silent"));
    EXPECT_EQ(silent.status, kSiteFeedTimeLimitErr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

/* ---- Cancelling ---- */

TEST_F(SiteFeedSearchTest, ACancelledOrDestroyedSearchNeverCallsDone)
{
    // The server never answers, so only Cancel or destruction can end these searches.
    TestServer server([](TestExchange&) { /* never answers */ });
    int calls = 0;
    const auto count = [&calls](OSStatus, const std::vector<FoundFeed>&) { ++calls; };

    // Cancelled while its request waits.
    m_search.Start(server.URL("/"), false, count);
    ASSERT_TRUE(SpinUntil([&] { return server.Requests().size() == 1; }, kSearchDeadlineMs));
    m_search.Cancel();
    EXPECT_FALSE(m_search.IsRunning());

    // Cancelled before its task ever ran: no request is made.
    m_search.Start(server.URL("/second"), false, count);
    // Cancelled before its task ran, this search never reaches the server, which is why the count
    // at the end is 2: "/" and "/third".
    m_search.Cancel();

    // Destroyed while its request waits.
    auto owned = std::make_unique<SiteFeedSearch>();
    owned->Start(server.URL("/third"), false, count);
    ASSERT_TRUE(SpinUntil([&] { return server.Requests().size() == 2; }, kSearchDeadlineMs));
    owned.reset();

    // Long enough for a stray callback or late request to show up before the counts are checked.
    SpinFor(300);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(SiteFeedSearchTest, DoneMayDestroyOrRestartItsSearch)
{
    Site site({{"/rss.xml", OkResponse(kRss)}});
    auto owned = std::make_unique<SiteFeedSearch>();
    bool called = false;
    // The callback destroys the search that is calling it; the test only needs it to return
    // cleanly and leave owned empty.
    owned->Start(site.URL("/rss.xml"), false, [&](OSStatus status, const std::vector<FoundFeed>& feeds) {
        called = true;
        EXPECT_EQ(status, kNoErr);
        EXPECT_EQ(feeds.size(), 1u);
        owned.reset();
    });
    ASSERT_TRUE(SpinUntil([&] { return called; }, kSearchDeadlineMs));
    EXPECT_FALSE(owned);

    int restarts = 0;
    std::optional<OSStatus> last;
    m_search.Start(site.URL("/rss.xml"), false, [&](OSStatus status, const std::vector<FoundFeed>&) {
        last = status;
        if (restarts++ == 0)
            m_search.Start(site.URL("/none"), false, [&](OSStatus second, const std::vector<FoundFeed>&) {
                last = second;
                ++restarts;
            });
    });
    ASSERT_TRUE(SpinUntil([&] { return restarts == 2; }, kSearchDeadlineMs));
    EXPECT_EQ(last, kHttpStatusErr);
}

/* ---- A host typed without a scheme ---- */

namespace {

// Speaks plain HTTP only: a TLS greeting (its first byte is 0x16, a
// handshake record) is answered by closing the connection, as a site without
// https does; a plain request gets the feed.
class PlainOnlyServer {
public:
    // Listens on any free localhost port; each socket's handlers use the socket as their context,
    // and deleteLater on disconnect frees it.
    PlainOnlyServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(*socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // http and https share one port, so the two schemes reach the same listener.
    std::string URL(std::string_view scheme) const
    {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(m_server.serverPort()) + "/";
    }
    int tlsGreetings = 0;
    int plainRequests = 0;

private:
    // Reads a connection's bytes until they tell what it is; answers once.
    void Answer(QTcpSocket& socket)
    {
        if (socket.property(kAnswered).toBool())
            return;
        // Bytes may arrive over several readyRead calls, so they pile up on the socket until the
        // first byte or a blank line after the headers settles what it is.
        const QByteArray bytes = socket.property(kReceived).toByteArray() + socket.readAll();
        socket.setProperty(kReceived, bytes);
        // A TLS greeting is closed without a written byte; a plain request gets the feed. Either
        // way the socket is marked answered and later bytes are ignored.
        if (bytes.startsWith('\x16')) {
            ++tlsGreetings;
        } else if (bytes.contains("\r\n\r\n")) {
            ++plainRequests;
            const std::string answer = OkResponse(kRss);
            socket.write(answer.data(), qint64(answer.size()));
        } else {
            return;
        }
        socket.setProperty(kAnswered, true);
        socket.disconnectFromHost();
    }

    // What a connection has sent so far, and whether it was answered, kept
    // on the socket itself.
    static constexpr const char* kReceived = "received";
    static constexpr const char* kAnswered = "answered";
    QTcpServer m_server;
};

} // namespace

TEST_F(SiteFeedSearchTest, ABareHostFallsBackToPlainHttpWhenHttpsCannotConnect)
{
    PlainOnlyServer server;
    // bareHost true: the https attempt is cut off, the search falls back to http, and the feed is
    // reported under the http address.
    const Outcome typed = Search(server.URL("https"), true);
    EXPECT_EQ(typed.status, kNoErr);
    EXPECT_EQ(URLsOf(typed), URLs{server.URL("http")});
    // The network manager may repeat a request on a new connection when one
    // closes, so the counts are at least one.
    EXPECT_GE(server.tlsGreetings, 1);
    EXPECT_GE(server.plainRequests, 1);

    // An address given with its scheme is taken at its word: no plain request.
    const int greetings = server.tlsGreetings;
    const int plain = server.plainRequests;
    // With bareHost false the https failure is the result: more TLS greetings arrive, but
    // plainRequests does not move.
    const Outcome given = Search(server.URL("https"), false);
    EXPECT_NE(given.status, kNoErr);
    EXPECT_TRUE(given.feeds.empty());
    EXPECT_GT(server.tlsGreetings, greetings);
    EXPECT_EQ(server.plainRequests, plain);
}
