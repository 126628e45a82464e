// The HTTP client against servers on 127.0.0.1 that the tests script: the
// request texts, the answers and what they do to the cache file, hostile
// servers, time-outs driven by the test clock, a large body, and six
// requests at once.
#include "NetTestSupport.h"

#include "net/HttpClient.h"
#include "net/HttpTransport.h"
#include "platform/Clock.h"
#include "platform/Dates.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The log shows this number zero-padded as Session[000042].
constexpr uint32_t kSession = 42;
// The Last-Modified texts in the tests below name this same moment, so a parsed header date can be
// compared with its converted value.
constexpr time_t kJanuary15th2024At1230UTC = 1705321800;
// These are the tick count and date that a TestClockGuard starts the test clock at. Time-outs then
// depend only on AdvanceTestClock and the trickles.
constexpr uint32_t kClockStartTicks = 1000;
constexpr uint32_t kClockStartDate = 3'900'000'000u;
constexpr int kPollPeriodsMs = 3 * 100; // three of the client's poll ticks
// The cache starts with this, so any test can see whether a failed request wrote over it.
constexpr char kOldDocument[] = "<rss>the previous document</rss>";

class HttpClientTest : public testing::Test {
protected:
    void SetUp() override { WriteBytes(cache, kOldDocument); }

    // Every call goes through HttpConditionalGet with the fixture's cache. The outputs start at
    // 12345 and "stale", so each test sees whether a request set them.
    OSStatus Get(const std::string& url, uint32_t inDate = 0)
    {
        return RunRequest([&] { return HttpConditionalGet(kSession, url, inDate, cache, outDate, moved); });
    }

    // The cache holds the previous document and nothing was left beside it.
    void ExpectCacheUntouched()
    {
        EXPECT_EQ(ReadBytes(cache), kOldDocument);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"cache.xml"});
    }

    ScratchFolder folder;
    std::filesystem::path cache = folder / "cache.xml";
    uint32_t outDate = 12345;
    std::string moved = "stale";
};

/* ---- Answers ---- */

TEST_F(HttpClientTest, Fetches200WithAndWithoutLastModified)
{
    // With Last-Modified present, the given date goes out as If-Modified-Since and the parsed
    // header comes back in outDate. Without it, an inDate of 0 sends no If-Modified-Since and
    // outDate becomes 0.
    const uint32_t januaryLocal = DateTimeFromUnixTime(kJanuary15th2024At1230UTC);
    struct Case {
        uint32_t inDate;
        std::string fields;
        std::string expectedIfModifiedSince;
        uint32_t expectedDate;
    } cases[] = {
        {januaryLocal, "Last-Modified: Mon, 15 Jan 2024 12:30:00 GMT\r\nContent-Type: text/xml\r\n",
         "If-Modified-Since: Mon, 15 Jan 2024 12:30:00 GMT\r\n", januaryLocal},
        {0, "Content-Type: text/xml\r\n", "", 0},
    };
    for (const Case& c : cases) {
        TestServer server(
            [&](TestExchange& exchange) { exchange.SendAndClose(OkResponse("<rss>new</rss>", c.fields)); });
        // The fragment "#top" must be left out of the request line while the query stays.
        EXPECT_EQ(Get(server.URLNamed("localhost", "/feed.xml?x=1#top"), c.inDate), kNoErr);
        EXPECT_EQ(ReadBytes(cache), "<rss>new</rss>");
        EXPECT_EQ(outDate, c.expectedDate);
        EXPECT_EQ(moved, "");
        ASSERT_EQ(server.Requests().size(), 1u);
        const std::string sent = server.Requests()[0];
        EXPECT_TRUE(sent.starts_with("GET /feed.xml?x=1 HTTP/1.1\r\n")) << sent;
        EXPECT_NE(sent.find("\r\nHost: localhost:" + std::to_string(server.Port()) + "\r\n"), std::string::npos)
            << sent;
        EXPECT_NE(sent.find(UserAgentLine()), std::string::npos) << sent;
        EXPECT_EQ(sent.find("If-Modified-Since") != std::string::npos, !c.expectedIfModifiedSince.empty()) << sent;
        // For the case without a date this looks for "", which find reports at 0, so only the line
        // before it checks anything.
        EXPECT_NE(sent.find(c.expectedIfModifiedSince), std::string::npos) << sent;
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"cache.xml"});
    }
}

TEST_F(HttpClientTest, NotModifiedLeavesTheCacheAsItWas)
{
    // A 304 answer gives kHttpNotModifiedErr, keeps the cached document, and sets outDate from
    // 12345 to 0.
    TestServer server([](TestExchange& exchange) { exchange.SendAndClose("HTTP/1.1 304 Not Modified\r\n\r\n"); });
    EXPECT_EQ(Get(server.URL("/feed.xml"), 1), kHttpNotModifiedErr);
    ExpectCacheUntouched();
    EXPECT_EQ(outDate, 0u);
}

// Location is found whatever its case and handed back as sent, relative or not; a body after the
// header is ignored. A 301 without Location still reports kHttpMovedErr, with an empty target.
TEST_F(HttpClientTest, RedirectsGiveTheirTargetAndLeaveTheCache)
{
    struct Case {
        std::string answer;
        std::string target;
    } cases[] = {
        {"HTTP/1.0 301 Moved Permanently\r\nLocation: http://b.example/new.xml\r\n\r\n", "http://b.example/new.xml"},
        {"HTTP/1.0 302 Found\r\nlocation: /other.xml\r\n\r\nsome body", "/other.xml"},
        {"HTTP/1.1 307 Temporary Redirect\r\nLocation: https://c.example/feed\r\n\r\n", "https://c.example/feed"},
        {"HTTP/1.0 301 Moved Permanently\r\n\r\n", ""},
    };
    for (const Case& c : cases) {
        TestServer server([&](TestExchange& exchange) { exchange.SendAndClose(c.answer); });
        EXPECT_EQ(Get(server.URL("/feed.xml")), kHttpMovedErr) << c.answer;
        EXPECT_EQ(moved, c.target);
        ExpectCacheUntouched();
    }
}

TEST_F(HttpClientTest, OtherStatusesFailWithTheirCodes)
{
    std::string answer;
    // The handler reads answer at each request, so changing it between calls changes the reply. A
    // 503 gives its own code only for the conditional get; the simple get and the check report
    // kHttpStatusErr, and the check clears the content type.
    TestServer server([&](TestExchange& exchange) { exchange.SendAndClose(answer); });
    answer = "HTTP/1.0 503 Service Unavailable\r\n\r\nbusy";
    EXPECT_EQ(Get(server.URL()), kHttpUnavailableErr);
    EXPECT_EQ(RunRequest([&] { return HttpSimpleGet(server.URL(), cache); }), kHttpStatusErr);
    std::string contentType = "stale";
    EXPECT_EQ(RunRequest([&] { return HttpSimpleCheck(server.URL(), &contentType); }), kHttpStatusErr);
    EXPECT_EQ(contentType, "");
    answer = "HTTP/1.0 404 Not Found\r\n\r\n";
    EXPECT_EQ(Get(server.URL()), kHttpStatusErr);
    ExpectCacheUntouched();
}

TEST_F(HttpClientTest, RefusedCredentialsLogTheWholeHeader)
{
    // The log must show the whole header with CRLF turned into LF and the escape byte written as
    // '?'. The status line is logged as HTTP/1.1 as it appears in the expected text.
    TestServer server([](TestExchange& exchange) {
        exchange.SendAndClose("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"feeds\x1b[2J\"\r\n\r\n");
    });
    CapturedLog log;
    std::string url = server.URL("/private.xml");
    EXPECT_EQ(Get(url), kHttpSignInErr);
    EXPECT_NE(log.Text().find("# Http Responce : 401 <" + url +
                              ">\nHTTP/1.1 401 Unauthorized\n"
                              "WWW-Authenticate: Basic realm=\"feeds?[2J\"\n"),
              std::string::npos)
        << log.Text();
    ExpectCacheUntouched();
}

TEST_F(HttpClientTest, AcceptsAHeaderEndingInBareLineFeeds)
{
    TestServer server([](TestExchange& exchange) {
        // Bare LF line ends still separate the fields from the body, and the Last-Modified date is
        // parsed from them.
        exchange.SendAndClose("HTTP/1.0 200 OK\nLast-Modified: Mon, 15 Jan 2024 12:30:00 GMT\n\n<rss/>\n");
    });
    EXPECT_EQ(Get(server.URL()), kNoErr);
    EXPECT_EQ(ReadBytes(cache), "<rss/>\n");
    EXPECT_EQ(outDate, DateTimeFromUnixTime(kJanuary15th2024At1230UTC));
}

TEST_F(HttpClientTest, TheCheckReadsOnlyTheContentType)
{
    TestServer server([](TestExchange& exchange) {
        // The check returns once the header is in: the type is cut at ';', and the 1 MiB body
        // after it is never waited for.
        exchange.Send(OkResponse("", "Content-Type: image/vnd.microsoft.icon; q=1\r\n"));
        exchange.Stream(1 << 20); // a body the check never waits for
    });
    std::string contentType;
    EXPECT_EQ(RunRequest([&] { return HttpSimpleCheck(server.URL("/favicon.ico"), &contentType); }), kNoErr);
    EXPECT_EQ(contentType, "image/vnd.microsoft.icon");
}

/* ---- Request texts ---- */

// HTTP/1.1 names the host with the port written in the address, whatever
// the request, and asks for packed bodies the client unpacks.
TEST_F(HttpClientTest, RequestsNameTheHostWithItsPort)
{
    TestServer server([](TestExchange& exchange) { exchange.SendAndClose(OkResponse("x")); });
    const std::string port = std::to_string(server.Port());
    EXPECT_EQ(Get(server.URLNamed("localhost", "")), kNoErr);
    EXPECT_EQ(RunRequest([&] { return HttpSimpleGet(server.URLNamed("localhost", "/a b.png"), cache); }), kNoErr);
    EXPECT_EQ(RunRequest([&] { return HttpSimpleCheck("feed://127.0.0.1:" + port + "/x", nullptr); }), kNoErr);
    const std::vector<std::string> starts = {
        "GET / HTTP/1.1\r\nHost: localhost:" + port + "\r\n",
        "GET /a%20b.png HTTP/1.1\r\nHost: localhost:" + port + "\r\n",
        "GET /x HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n",
    };
    ASSERT_EQ(server.Requests().size(), starts.size());
    for (size_t index = 0; index < starts.size(); ++index) {
        const std::string sent = server.Requests()[index];
        EXPECT_TRUE(sent.starts_with(starts[index])) << sent;
        EXPECT_NE(sent.find(UserAgentLine()), std::string::npos) << sent;
        EXPECT_NE(sent.find("Accept-Encoding: gzip, deflate, br\r\n"), std::string::npos) << sent;
    }
}

/* ---- Hostile and broken servers ---- */

// `count` fields of 100 bytes each.
std::string FieldFlood(int count)
{
    // Each field is "X-Fill-N: ", 80 'f' and CRLF, so 500 of them come to 47390 bytes. That is
    // fewer bytes than the 60 KB header read below, yet it fails, so the number of fields is what
    // counts here.
    std::string fields;
    for (int index = 0; index < count; ++index)
        fields += "X-Fill-" + std::to_string(index) + ": " + std::string(80, 'f') + "\r\n";
    return fields;
}

// Today's large sites answer with long headers (policies, cookies, reports):
// 60 KB of them in 40 fields is read, and the body with them.
TEST_F(HttpClientTest, ReadsA60KilobyteHeader)
{
    // Each cookie field takes about 1517 bytes, so the 40 of them make about 60.7 KB before the
    // ETag.
    std::string fields;
    for (int index = 0; index < 40; ++index)
        fields += "Set-Cookie: c" + std::to_string(index) + "=" + std::string(1500, 'v') + "\r\n";
    TestServer server([&](TestExchange& exchange) {
        exchange.SendAndClose(OkResponse("<rss>big header</rss>", fields + "ETag: \"e1\"\r\n"));
    });
    FeedAnswer answer;
    // HttpFeedGet returns the ETag with its quotes in answer, and writes the body to the cache.
    EXPECT_EQ(RunRequest([&] { return HttpFeedGet(kSession, server.URL(), {}, cache, answer); }), kNoErr);
    EXPECT_EQ(ReadBytes(cache), "<rss>big header</rss>");
    EXPECT_EQ(answer.etag, "\"e1\"");
    // The cookies are not kept: the next request sends none back.
    EXPECT_EQ(RunRequest([&] { return HttpFeedGet(kSession, server.URL(), {}, cache, answer); }), kNoErr);
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].find("Cookie"), std::string::npos) << server.Requests()[1].substr(0, 300);
}

TEST_F(HttpClientTest, HostileAnswersFailWithACodeAndALogLine)
{
    // A 3000-byte field cut off by the close reads as a closed connection, while a 200000-byte
    // field is an overflow even though the header ends after it. Bytes that are no status line
    // count as closed before the header. A body of 5 where Content-Length says 100 is logged as
    // "closed after 5 of 100 bytes".
    struct Case {
        const char* name;
        std::string answer; // sent, then the connection is closed
        OSStatus status;
        const char* logged;
    } cases[] = {
        {"closed in a long header", "HTTP/1.0 200 OK\r\nX-Fill: " + std::string(3000, 'a'), kHttpClosedErr,
         "closed before the response header"},
        {"a field past 100 KB", "HTTP/1.0 200 OK\r\nX-Fill: " + std::string(200000, 'a') + "\r\n\r\nbody",
         kHttpHeaderOverflowErr, "header could not be read"},
        {"a flood of fields", "HTTP/1.0 200 OK\r\n" + FieldFlood(500) + "\r\nbody", kHttpHeaderOverflowErr,
         "header could not be read"},
        {"garbage status", "\x16\x03\x01\x02\x05garbage\r\n\r\n", kHttpClosedErr, "closed before the response header"},
        {"closed in the header", "HTTP/1.0 200 OK\r\nContent-", kHttpClosedErr, "closed before the response header"},
        {"closed at once", "", kHttpClosedErr, "closed before the response header"},
        {"short body", OkResponse("12345", "Content-Length: 100\r\n"), kHttpClosedErr, "closed after 5 of 100 bytes"},
    };
    for (const Case& c : cases) {
        TestServer server([&](TestExchange& exchange) { exchange.SendAndClose(c.answer); });
        CapturedLog log;
        EXPECT_EQ(Get(server.URL()), c.status) << c.name;
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << c.name << ": " << log.Text();
        ExpectCacheUntouched();
    }
}

TEST_F(HttpClientTest, ConnectionFailuresHaveTheirOwnCodes)
{
    CapturedLog log;
    // A free local port refuses, the name with two dots does not resolve, and an ftp address is
    // refused as a parameter before any connection.
    EXPECT_EQ(Get("http://127.0.0.1:" + std::to_string(UnusedPort()) + "/"), kConnectionRefusedErr);
    EXPECT_EQ(Get("http://bad..name/feed.xml"), kHttpResolveErr);
    EXPECT_EQ(Get("ftp://127.0.0.1/feed.xml"), kParamErr);
    EXPECT_NE(log.Text().find("Cannot resolve bad..name"), std::string::npos) << log.Text();
    ExpectCacheUntouched();

    TestServer server([](TestExchange& exchange) { exchange.SendAndClose(OkResponse("body")); });
    // The server answers 200 here, yet the target's folder does not exist, so kFileNotFoundErr
    // comes back.
    EXPECT_EQ(RunRequest([&] { return HttpSimpleGet(server.URL(), folder / "missing" / "file.png"); }),
              kFileNotFoundErr);
}

/* ---- Time-outs ---- */

TEST_F(HttpClientTest, ReceiveTimeOutIsAnInactivityLimitOnTheTestClock)
{
    TestClockGuard clock(kClockStartTicks, kClockStartDate);
    TestServer server([](TestExchange&) {}); // reads the request, never answers
    CapturedLog log;
    RunningRequest request([&] { return HttpConditionalGet(kSession, server.URL(), 0, cache, outDate, moved); });
    // SpinUntil waits in real milliseconds for the server to see the request. After that, only
    // AdvanceTestClock moves the client's idea of time.
    ASSERT_TRUE(SpinUntil([&] { return server.Requests().size() == 1; }, kRequestDeadlineMs));
    SpinFor(kPollPeriodsMs); // the client hears that its request went out
    // Silence of exactly gRcvTimeout ticks must not end the request; one tick more must.
    AdvanceTestClock(gRcvTimeout);
    SpinFor(kPollPeriodsMs);
    EXPECT_FALSE(request.IsDone()) << "a silence of exactly the limit is allowed";
    AdvanceTestClock(1);
    EXPECT_EQ(request.Wait(), kHttpTimeoutErr);
    EXPECT_NE(log.Text().find(" Varnoke Session[000042]: # Timeout on kReceiveState"), std::string::npos) << log.Text();
    ExpectCacheUntouched();
}

TEST_F(HttpClientTest, AStallInTheBodyKeepsThePreviousDocument)
{
    TestClockGuard clock(kClockStartTicks, kClockStartDate);
    TestServer server(
        [](TestExchange& exchange) { exchange.Send(OkResponse(std::string(500, 'n'), "Content-Length: 1000\r\n")); });
    // The header and 500 of the 1000 promised bytes arrive, then silence. The half body must not
    // replace the old document.
    RunningRequest request([&] { return HttpConditionalGet(kSession, server.URL(), 0, cache, outDate, moved); });
    ASSERT_TRUE(SpinUntil([&] { return server.Requests().size() == 1; }, kRequestDeadlineMs));
    SpinFor(kPollPeriodsMs);
    AdvanceTestClock(gRcvTimeout + 1);
    EXPECT_EQ(request.Wait(), kHttpTimeoutErr);
    ExpectCacheUntouched();
}

TEST_F(HttpClientTest, AServerThatKeepsTricklingIsNotTimedOut)
{
    TestClockGuard clock(kClockStartTicks, kClockStartDate);
    const std::string body = "<rss>one byte a second</rss>";
    // The header at once, then the body a byte a (test) second, 28 seconds
    // in all: more than the receive limit, within the feed's deadline.
    TestServer server([&](TestExchange& exchange) {
        exchange.Send(OkResponse("", "Content-Length: " + std::to_string(body.size()) + "\r\n"));
        exchange.Trickle(body, 5, kTicksPerSecond);
    });
    // The 28 bytes of body take 28 test seconds. Since each arrival restarts the receive limit,
    // the request succeeds even though the total time passes gRcvTimeout.
    EXPECT_EQ(Get(server.URL()), kNoErr);
    EXPECT_EQ(ReadBytes(cache), body);
    EXPECT_GT(TickCount() - kClockStartTicks, gRcvTimeout);
}

TEST_F(HttpClientTest, BodiesThatNeverEndAreCutOff)
{
    {
        TestServer server([](TestExchange& exchange) {
            exchange.Send(OkResponse(""));
            // A body one transfer buffer past kMaxBodyBytes ends in kHttpTooLargeErr without
            // changing the cache.
            exchange.Stream(kMaxBodyBytes + kTransferBufferSize);
        });
        CapturedLog log;
        EXPECT_EQ(Get(server.URL()), kHttpTooLargeErr);
        EXPECT_NE(log.Text().find("The body is larger than"), std::string::npos) << log.Text();
        ExpectCacheUntouched();
    }
    {
        // Steady enough never to pass the receive limit, endless all the same.
        TestClockGuard clock(kClockStartTicks, kClockStartDate);
        TestServer server([](TestExchange& exchange) {
            exchange.Send(OkResponse(""));
            // Sending every gRcvTimeout / 3 ticks never trips the receive limit, so the 60-second
            // limit on the whole request is what ends it.
            exchange.Trickle("", 1, gRcvTimeout / 3, /*endless=*/true);
        });
        CapturedLog log;
        EXPECT_EQ(Get(server.URL()), kHttpTimeoutErr);
        EXPECT_NE(log.Text().find("took more than 60 seconds"), std::string::npos) << log.Text();
        ExpectCacheUntouched();
    }
}

// A request given a time limit of its own (a site icon's) ends at it, however
// steadily the server trickles: both simple requests, in seconds.
TEST_F(HttpClientTest, ARequestsOwnTimeLimitEndsIt)
{
    // This is five seconds in ticks; the log reports it as "took more than 5 seconds".
    constexpr uint32_t kLimit = 5 * kTicksPerSecond;
    struct Case {
        const char* what;
        std::function<NetTask(const std::string&)> request;
    } const cases[] = {
        {"check", [](const std::string& url) { return HttpSimpleCheck(url, nullptr, kLimit); }},
        {"get", [this](const std::string& url) { return HttpSimpleGet(url, cache, kLimit); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestClockGuard clock(kClockStartTicks, kClockStartDate);
        TestServer server([](TestExchange& exchange) { exchange.Trickle("HTTP/1.0 200 OK\r\n", 1, 1, true); });
        CapturedLog log;
        EXPECT_EQ(RunRequest([&] { return c.request(server.URL()); }), kHttpTimeoutErr);
        EXPECT_NE(log.Text().find("took more than 5 seconds"), std::string::npos) << log.Text();
        // Ending before kLimit + gRcvTimeout shows that the request's own limit ended it, not the
        // receive limit.
        EXPECT_LT(TickCount() - kClockStartTicks, kLimit + gRcvTimeout) << "not the usual limits";
    }
}

// A stopped feed request ends at its next wake; one started after the stop
// runs as usual.
TEST_F(HttpClientTest, CancelFeedRequestsStopsTheFeedsRunningNow)
{
    // The slow server trickles its status line forever, and SpinFor gives the feed request time to
    // get into its receive state before the stop.
    TestServer slow([](TestExchange& exchange) { exchange.Trickle("HTTP/1.0 200 OK\r\n", 50, 0, true); });
    TestServer quick([](TestExchange& exchange) { exchange.SendAndClose(OkResponse("<rss/>")); });
    FeedAnswer answer;
    RunningRequest feed([&] { return HttpFeedGet(kSession, slow.URL(), {}, cache, answer); });
    SpinFor(200);
    CancelFeedRequests();
    // The log is captured only after the stop, yet it still gets the "Stopped" line, which the
    // request writes when it next wakes.
    CapturedLog log;
    EXPECT_EQ(feed.Wait(), kHttpCancelledErr);
    EXPECT_NE(log.Text().find("Stopped on kReceiveState"), std::string::npos) << log.Text();
    ExpectCacheUntouched();
    // The stop does not carry over: a feed request started afterwards completes with kNoErr.
    EXPECT_EQ(RunRequest([&] { return HttpFeedGet(kSession, quick.URL(), {}, cache, answer); }), kNoErr);
}

/* ---- Size and concurrency ---- */

// AddressSanitizer keeps freed memory in quarantine, so resident memory says
// nothing about the transfer buffer in that build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasuresResidentMemory = false;
#else
constexpr bool kMeasuresResidentMemory = true;
#endif

// ru_maxrss is the process's peak so far, in kilobytes here. The growth measured across the
// request is therefore the highest point it reached.
long PeakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST_F(HttpClientTest, A50MegabyteBodyPassesThroughTheTransferBufferOnly)
{
    constexpr uint64_t kBodyBytes = 50ull << 20;
    // The body is 50 MiB, but peak memory may grow by at most 16 MiB, so the body cannot be held
    // in memory whole.
    constexpr long kAllowedGrowthKilobytes = 16 * 1024;
    TestServer server([](TestExchange& exchange) {
        exchange.Send(OkResponse("", "Content-Length: " + std::to_string(kBodyBytes) + "\r\n"));
        exchange.Stream(kBodyBytes);
    });
    long before = PeakResidentKilobytes();
    EXPECT_EQ(RunRequest([&] { return HttpSimpleGet(server.URL("/big"), cache); }), kNoErr);
    if (kMeasuresResidentMemory) {
        EXPECT_LT(PeakResidentKilobytes() - before, kAllowedGrowthKilobytes);
    }

    std::ifstream file(cache, std::ios::binary);
    std::vector<char> piece(1 << 20);
    uint64_t offset = 0;
    bool same = true;
    // The file is read in 1 MiB pieces; gcount lets the last, shorter piece count. Byte n must
    // equal n mod 251, so offset 251 holds 0.
    while (file.read(piece.data(), std::streamsize(piece.size())) || file.gcount() > 0) {
        for (std::streamsize i = 0; i < file.gcount(); ++i, ++offset)
            same = same && piece[size_t(i)] == char(offset % 251);
    }
    EXPECT_EQ(offset, kBodyBytes);
    EXPECT_TRUE(same);
}

TEST_F(HttpClientTest, SixRequestsRunAtOnce)
{
    constexpr size_t kRequests = 6;
    std::vector<TestExchange*> waiting;
    // Nobody is answered until all six are connected: a client that blocked
    // while waiting could never get there.
    TestServer server([&](TestExchange& exchange) {
        // The server keeps each exchange and answers none until the sixth arrives, then all of
        // them at once.
        waiting.push_back(&exchange);
        if (waiting.size() < kRequests)
            return;
        for (TestExchange* each : waiting)
            each->SendAndClose(OkResponse("<rss>" + each->Request().substr(5, 2) + "</rss>"));
    });
    std::vector<std::filesystem::path> files;
    // The dates and targets are sized before any request starts, so the references the requests
    // write through stay valid.
    std::vector<uint32_t> dates(kRequests);
    std::vector<std::string> targets(kRequests);
    std::vector<std::unique_ptr<RunningRequest>> requests;
    for (size_t index = 0; index < kRequests; ++index) {
        files.push_back(folder / ("feed" + std::to_string(index)));
        std::string url = server.URL("/" + std::to_string(10 + index));
        requests.push_back(std::make_unique<RunningRequest>([&, index, url] {
            // Each request gets its index as its session number, along with its own file and
            // outputs.
            return HttpConditionalGet(uint32_t(index), url, 0, files[index], dates[index], targets[index]);
        }));
    }
    for (size_t index = 0; index < kRequests; ++index) {
        EXPECT_EQ(requests[index]->Wait(), kNoErr);
        EXPECT_EQ(ReadBytes(files[index]), "<rss>" + std::to_string(10 + index) + "</rss>");
    }
}

} // namespace
