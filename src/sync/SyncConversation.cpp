// Calls of the reader API over the HTTP client's exchange. Every call sends
// "Authorization: GoogleLogin auth=..."; a POST carries T in its body (one
// server reads it only there), never in the address, which a failure may
// log. A 401, or a 200 flagged
// with the bad-token header, makes the call sign in again once and retry.
#include "sync/SyncConversation.h"

#include "net/HttpClient.h"
#include "net/HttpResponse.h"
#include "net/HttpURL.h"
#include "platform/Log.h"
#include "sync/SyncIds.h"
#include "sync/SyncReaders.h"

constexpr int32_t kStatusUnauthorized = 401;
constexpr int32_t kStatusForbidden = 403;
constexpr std::string_view kClientLoginPath = "accounts/ClientLogin";
constexpr std::string_view kTokenPath = "reader/api/0/token";
// The reader API's write token is short; a sign-in answer is a few lines.
constexpr uint64_t kSmallAnswerBytes = 64 * 1024;

static uint32_t gCallTimeLimit = kSyncCallTimeLimit;

void SetSyncCallTimeLimit(uint32_t ticks)
{
    gCallTimeLimit = ticks != 0 ? ticks : kSyncCallTimeLimit;
}

std::optional<std::string> SyncCallURL(const SyncAccount& account, std::string_view path)
{
    if (!IsHttpURL(account.server))
        return std::nullopt;
    std::string url = account.server;
    while (url.ends_with('/'))
        url.pop_back();
    return url + "/" + std::string(path);
}

/* ---- Outcomes ---- */

static void Fail(SyncSession& session, OSStatus status, std::string message)
{
    session.outcome.status = status;
    session.outcome.message = std::move(message);
    LogFailure("synchronising %s: %s", session.account.server.c_str(), session.outcome.message.c_str());
}

void FailSyncAnswer(SyncSession& session, std::string_view what, const std::string& reason)
{
    Fail(session, kSyncAnswerErr, "the server's answer to " + std::string(what) + " could not be read: " + reason);
}

// The reason for a call that got no answer at all.
static std::string TransportReason(OSStatus status)
{
    switch (status) {
    case kHttpInsecureErr:
        return "the server's address is plain http: use https, or allow an unencrypted connection";
    case kHttpTimeoutErr:
        return "the server did not answer in time";
    case kConnectionRefusedErr:
    case kHostUnreachableErr:
    case kHttpResolveErr:
    case kTransportErr:
        return "the server cannot be reached";
    case kHttpCertificateErr:
        return "the server's certificate is not valid for its name";
    case kHttpSecureChannelErr:
        return "no secure connection could be made with the server";
    case kHttpClosedErr:
        return "the server closed the connection before its answer was whole";
    case kHttpTooLargeErr:
        return "the server's answer is too large";
    case kHttpHeaderOverflowErr:
        return "the server's answer has a header too long to read";
    case kParamErr:
        return "the server's address is not an http or https address";
    }
    return "the connection to the server failed (" + std::to_string(status) + ")";
}

static std::string StatusReason(int32_t status)
{
    if (status == kStatusUnauthorized || status == kStatusForbidden)
        return "the server refused the sign-in (HTTP " + std::to_string(status) + ")";
    if (status >= 500)
        return "the server failed (HTTP " + std::to_string(status) + ")";
    return "the server answered HTTP " + std::to_string(status);
}

static bool IsBadToken(const HttpExchangeAnswer& answer)
{
    if (answer.status == kStatusUnauthorized)
        return true;
    for (std::string_view name : {"X-Reader-Google-Bad-Token", "Google-Bad-Token"}) {
        std::optional<std::string_view> value = FindHeaderField(answer.header, name);
        if (value && TrimHeaderValue(*value) == "true")
            return true;
    }
    return false;
}

/* ---- Exchanges ---- */

static HttpExchangeRequest MakeRequest(const SyncSession& session, std::string url, bool authorized,
                                       std::optional<std::string> form, uint64_t limit)
{
    HttpExchangeRequest request;
    request.url = std::move(url);
    if (authorized)
        request.fields.push_back({"Authorization", "GoogleLogin auth=" + session.auth});
    request.form = std::move(form);
    request.maxBodyBytes = limit;
    request.timeLimit = gCallTimeLimit;
    request.allowInsecure = session.account.allowInsecure;
    return request;
}

// Sends one request as it is; the outcome is set only when no answer came.
// The request comes as a named value moved in: g++ 12 destroys temporaries
// of an awaited call's arguments twice.
static NetTask Exchange(SyncSession& session, HttpExchangeRequest request, HttpExchangeAnswer& answer)
{
    OSStatus status = co_await HttpExchange(std::move(request), answer);
    if (status != kNoErr)
        Fail(session, status, TransportReason(status));
    co_return status;
}

NetTask SyncSignIn(SyncSession& session)
{
    session.outcome = {};
    session.auth.clear();
    session.token.clear();
    std::optional<std::string> loginURL = SyncCallURL(session.account, kClientLoginPath);
    std::optional<std::string> tokenURL = SyncCallURL(session.account, kTokenPath);
    if (!loginURL || !tokenURL) {
        Fail(session, kParamErr, "the server's address is not an http or https address");
        co_return kParamErr;
    }
    std::string form = FormField("Email", session.account.user) + "&" + FormField("Passwd", session.password);
    HttpExchangeAnswer answer;
    HttpExchangeRequest login = MakeRequest(session, *loginURL, false, std::move(form), kSmallAnswerBytes);
    OSStatus status = co_await Exchange(session, std::move(login), answer);
    if (status != kNoErr)
        co_return status;
    if (answer.status == kStatusUnauthorized || answer.status == kStatusForbidden) {
        Fail(session, kSyncSignInErr, "the server refused the user name or password");
        co_return kSyncSignInErr;
    }
    if (answer.status / 100 != 2) {
        Fail(session, kSyncServerErr, StatusReason(answer.status));
        co_return kSyncServerErr;
    }
    std::string reason;
    std::optional<std::string> auth = ReadClientLogin(answer.body, &reason);
    if (!auth) {
        FailSyncAnswer(session, "the sign-in", reason);
        co_return kSyncAnswerErr;
    }
    session.auth = std::move(*auth);
    HttpExchangeRequest tokenRequest = MakeRequest(session, *tokenURL, true, std::nullopt, kSmallAnswerBytes);
    status = co_await Exchange(session, std::move(tokenRequest), answer);
    if (status != kNoErr)
        co_return status;
    if (answer.status / 100 != 2) {
        OSStatus failure = IsBadToken(answer) ? kSyncSignInErr : kSyncServerErr;
        Fail(session, failure, StatusReason(answer.status));
        co_return failure;
    }
    std::optional<std::string> token = ReadWriteToken(answer.body, &reason);
    if (!token) {
        FailSyncAnswer(session, "the token request", reason);
        co_return kSyncAnswerErr;
    }
    session.token = std::move(*token);
    co_return kNoErr;
}

// A call, and once more after a new sign-in when the server no longer takes
// the tokens. `fields` is the POST's form without T; null for a GET.
static NetTask Call(SyncSession& session, std::string path, const std::vector<std::string>* fields, std::string& body,
                    int32_t* httpStatus)
{
    body.clear();
    if (httpStatus != nullptr)
        *httpStatus = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string query = path + (path.find('?') == std::string::npos ? "?" : "&") + "output=json";
        std::optional<std::string> form;
        if (fields != nullptr) {
            form = FormField("T", session.token);
            for (const std::string& field : *fields)
                *form += "&" + field;
        }
        std::optional<std::string> url = SyncCallURL(session.account, query);
        if (!url) {
            Fail(session, kParamErr, "the server's address is not an http or https address");
            co_return kParamErr;
        }
        HttpExchangeAnswer answer;
        HttpExchangeRequest request = MakeRequest(session, *url, true, std::move(form), kMaxSyncAnswerBytes);
        OSStatus status = co_await Exchange(session, std::move(request), answer);
        if (status != kNoErr)
            co_return status;
        if (httpStatus != nullptr)
            *httpStatus = answer.status;
        if (IsBadToken(answer) && attempt == 0) {
            LogInfo("synchronising %s: the server wants a new sign-in", session.account.server.c_str());
            if (OSStatus signIn = co_await SyncSignIn(session); signIn != kNoErr)
                co_return signIn;
            continue;
        }
        if (answer.status / 100 != 2) {
            OSStatus failure = IsBadToken(answer) ? kSyncSignInErr : kSyncServerErr;
            Fail(session, failure, StatusReason(answer.status));
            co_return failure;
        }
        body = std::move(answer.body);
        co_return kNoErr;
    }
    co_return kSyncSignInErr; // not reached: the second attempt always returns
}

NetTask SyncGet(SyncSession& session, std::string path, std::string& body)
{
    co_return co_await Call(session, std::move(path), nullptr, body, nullptr);
}

NetTask SyncPost(SyncSession& session, std::string path, std::vector<std::string> fields, std::string& body,
                 int32_t* status)
{
    co_return co_await Call(session, std::move(path), &fields, body, status);
}
