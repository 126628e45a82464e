// API calls through the HTTP client: the request a POST sends, answers of
// every status read into memory within their cap, and the calls refused
// before anything is sent.
#include "NetTestSupport.h"

#include "net/HttpClient.h"

#include <gtest/gtest.h>

#include <string>

namespace {

OSStatus Call(HttpExchangeRequest request, HttpExchangeAnswer& answer)
{
    return RunRequest([&] { return HttpExchange(request, answer); });
}

TEST(HttpExchange, APostSendsItsFormAndFieldsAndReadsAnyStatus)
{
    TestServer server([](TestExchange& exchange) {
        exchange.SendAndClose("HTTP/1.0 401 Unauthorized\r\nX-Reader-Google-Bad-Token: true\r\n\r\nUnauthorized!");
    });
    HttpExchangeRequest request;
    request.url = server.URL("/api/edit?output=json");
    request.fields = {{"Authorization", "GoogleLogin auth=abc"}};
    request.form = "T=tok&i=1";
    HttpExchangeAnswer answer;
    ASSERT_EQ(Call(request, answer), kNoErr);
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(answer.body, "Unauthorized!");
    EXPECT_NE(answer.header.find("X-Reader-Google-Bad-Token: true"), std::string::npos);
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string sent = server.Requests()[0];
    EXPECT_TRUE(sent.starts_with("POST /api/edit?output=json HTTP/1.1\r\n")) << sent;
    EXPECT_NE(sent.find("\r\nAuthorization: GoogleLogin auth=abc\r\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find("\r\nContent-Length: 9\r\n"), std::string::npos) << sent;

    request.form.reset();
    ASSERT_EQ(Call(request, answer), kNoErr);
    EXPECT_TRUE(server.Requests()[1].starts_with("GET /api/edit?output=json HTTP/1.1\r\n"));
    EXPECT_EQ(server.Requests()[1].find("Content-Length"), std::string::npos);
}

TEST(HttpExchange, AnAnswerPastItsCapIsRefused)
{
    const std::string body(5000, 'x');
    TestServer server([&body](TestExchange& exchange) { exchange.SendAndClose(OkResponse(body)); });
    HttpExchangeRequest request;
    request.url = server.URL();
    request.maxBodyBytes = 4999;
    HttpExchangeAnswer answer;
    EXPECT_EQ(Call(request, answer), kHttpTooLargeErr);
    request.maxBodyBytes = 5000;
    ASSERT_EQ(Call(request, answer), kNoErr);
    EXPECT_EQ(answer.body, body);
}

TEST(HttpExchange, CallsRefusedBeforeAnythingIsSent)
{
    // Columns: the address, whether plain http is allowed, a header field, the status.
    const struct {
        const char* url;
        bool allowInsecure;
        HttpField field;
        OSStatus status;
    } kCases[] = {
        {"http://192.0.2.1/api", false, {"A", "b"}, kHttpInsecureErr},
        {"http://reader.example.org/api", false, {"A", "b"}, kHttpInsecureErr},
        {"http://127.0.0.1.example.org/api", false, {"A", "b"}, kHttpInsecureErr},
        {"ftp://127.0.0.1/api", false, {"A", "b"}, kParamErr},
        {"http://127.0.0.1:1/api", false, {"A", "b\r\nEvil: yes"}, kParamErr},
        {"http://127.0.0.1:1/api", false, {"", "b"}, kParamErr},
    };
    for (const auto& c : kCases) {
        HttpExchangeRequest request;
        request.url = c.url;
        request.allowInsecure = c.allowInsecure;
        request.fields = {c.field};
        HttpExchangeAnswer answer;
        EXPECT_EQ(Call(request, answer), c.status) << c.url;
    }
}

TEST(HttpExchange, LoopbackHosts)
{
    for (const char* host : {"localhost", "LocalHost", "127.0.0.1", "127.1.2.254", "::1", "[::1]"})
        EXPECT_TRUE(IsLoopbackHost(host)) << host;
    for (const char* host : {"", "128.0.0.1", "127.0.0", "127.0.0.1.", "127.0.0.256", "127.0.0.1.2", "127..0.1",
                             "localhost.example.org", "::2", "10.0.0.1"})
        EXPECT_FALSE(IsLoopbackHost(host)) << host;
}

} // namespace
