// The request operations and the client's log line. One driver runs every
// request in the same order: send, read the header, map the status, copy the
// body; each step runs only while the status is still 0. The manager finds
// the address, the proxy and the connection.
#include "net/HttpClient.h"

#include "net/HttpTransport.h"
#include "net/HttpURL.h"
#include "net/NetworkAccess.h"
#include "platform/Clock.h"
#include "platform/Dates.h"
#include "platform/Tasks.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

constexpr char kUserAgent[] = "Varnoke/" VARNOKE_VERSION;
constexpr size_t kLogLineBytes = 2048;
constexpr int32_t kStatusUnauthorized = 401;
constexpr int32_t kStatusProxyAuthenticationRequired = 407;
constexpr int kTmBaseYear = 1900;
constexpr uint8_t kDeleteCharacter = 0x7F;

std::string_view HttpUserAgent()
{
    return kUserAgent;
}

/* ---- Log ---- */

void SysPrintf(const char* format, ...)
{
    char message[kLogLineBytes];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    // The 1904 clock is local wall time: read its fields as if it were UTC.
    time_t wallClock = time_t(int64_t(GetDateTime()) - kSecondsFrom1904To1970);
    tm fields{};
    gmtime_r(&wallClock, &fields);
    std::printf("%d-%02d-%02d %02d:%02d:%02d %s %s\n", fields.tm_year + kTmBaseYear, fields.tm_mon + 1, fields.tm_mday,
                fields.tm_hour, fields.tm_min, fields.tm_sec, gApplNameString, message);
    std::fflush(stdout);
}

// Text from a server or a feed made safe for a terminal: line ends stay,
// other control characters become "?".
static std::string PrintableText(std::string_view text)
{
    std::string printable;
    printable.reserve(text.size());
    for (char c : text) {
        if (c == '\r')
            continue;
        bool control = (uint8_t(c) < ' ' && c != '\n' && c != '\t') || uint8_t(c) == kDeleteCharacter;
        printable.push_back(control ? '?' : c);
    }
    return printable;
}

/* ---- Proxy ---- */

NetTask HttpInitProxy()
{
    co_return ReadProxySettings();
}

OSStatus HttpInitProxyAuth()
{
    ReadProxyCredentials();
    return kNoErr;
}

/* ---- Requests ---- */

struct HttpRequest {
    HttpOperation operation = HttpOperation::kSimpleGet;
    uint32_t tid = 0;
    std::string url;
    uint32_t inDate = 0;
    std::filesystem::path file;           // where the body goes; none when empty
    std::string etag = {};                // sent as If-None-Match when not empty
    std::string signInAccount = {};       // the password's key; empty: the address's own
    bool cancellable = false;             // a feed's: stopped by CancelFeedRequests, the feed deadline
    uint32_t timeLimit = 0;               // ticks the whole request, lookup included, may take; 0: the usual limits
    std::vector<HttpField> fields = {};   // an exchange's own header fields
    std::optional<std::string> form = {}; // an exchange's POST body
    std::string* memoryBody = nullptr;    // an exchange's answer goes here
    uint64_t memoryLimit = 0;
};

struct HttpResult {
    uint32_t date = 0;
    std::string location;
    std::string contentType;
    std::string etag;
    std::string charset;
    int32_t status = 0;
    std::string retryAfter;
    std::string header; // an exchange's whole response header
};

// The request as the manager takes it: the address with its user name (the
// password is given only when the server asks), the validators, and our
// User-Agent. Redirects come back to the caller, which has rules of its own.
static std::optional<QNetworkRequest> MakeNetworkRequest(const HttpRequest& request, const HttpURL& url)
{
    QUrl address(QString::fromStdString(url.absolute), QUrl::StrictMode);
    if (!address.isValid())
        return std::nullopt;
    if (!url.user.empty())
        address.setUserName(QString::fromStdString(url.user), QUrl::DecodedMode);
    QNetworkRequest networkRequest(address);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setRawHeader("User-Agent", kUserAgent);
    // Asked for here, the packed body comes as it is sent and is unpacked
    // on its way to the file, where a stream cut short is seen.
    networkRequest.setRawHeader("Accept-Encoding", "gzip, deflate, br");
    if (request.operation == HttpOperation::kConditionalGet && request.inDate != 0)
        networkRequest.setRawHeader("If-Modified-Since", QByteArray::fromStdString(SecsToHttpDate(request.inDate)));
    if (request.operation == HttpOperation::kConditionalGet && !request.etag.empty())
        networkRequest.setRawHeader("If-None-Match", QByteArray::fromStdString(request.etag));
    for (const HttpField& field : request.fields)
        networkRequest.setRawHeader(QByteArray::fromStdString(field.name), QByteArray::fromStdString(field.value));
    if (request.form)
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    return networkRequest;
}

// Logs what a status other than success tells the user: the whole header for
// refused credentials.
static void LogResponseFailure(const HttpRequest& request, int32_t status, std::string_view header)
{
    if (request.operation == HttpOperation::kConditionalGet &&
        (status == kStatusUnauthorized || status == kStatusProxyAuthenticationRequired))
        LogFailure("Http Responce : %d <%s>\n%s", int(status), PrintableText(request.url).c_str(),
                   PrintableText(header).c_str());
}

// A 2xx answer without a single field is one whose header the manager could
// not read: longer than it takes, or with too many fields.
static bool HeaderWasDropped(QNetworkReply& reply, int32_t status)
{
    return status / 100 == 2 && reply.rawHeaderPairs().isEmpty() &&
        !reply.attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
}

// Copies the body into the file and puts the file in place once it is whole.
static NetTask ReceiveBodyIntoFile(HttpTransfer& transfer, uint32_t tid, const std::filesystem::path& target,
                                   ContentCoding coding)
{
    BodyFile file(target);
    file.SetContentCoding(coding);
    OSStatus status = file.Open();
    if (status != kNoErr) {
        SysPrintf("Session[%06u]: # Cannot create the file beside %s [%d]", tid, target.c_str(), int(status));
        transfer.Abort();
        co_return status;
    }
    status = co_await transfer.ReceiveBody(file);
    if (status == kNoErr) {
        status = file.Commit();
        if (status != kNoErr)
            SysPrintf("Session[%06u]: # Cannot replace %s [%d]", tid, target.c_str(), int(status));
    }
    co_return status;
}

// Reads an exchange's answer into memory, within its cap.
static NetTask ReceiveBodyIntoMemory(HttpTransfer& transfer, const HttpRequest& request, ContentCoding coding)
{
    BodyFile memory(*request.memoryBody, request.memoryLimit);
    memory.SetContentCoding(coding);
    OSStatus status = memory.Open();
    if (status == kNoErr)
        status = co_await transfer.ReceiveBody(memory);
    if (status == kNoErr)
        status = memory.Commit();
    co_return status;
}

static NetTask RunHttpSteps(const HttpRequest& request, HttpTransfer& transfer, HttpResult& result)
{
    if (!HasNetEventLoop()) {
        LogFailure("Varnoke cannot fetch %s without an event loop", PrintableText(request.url).c_str());
        co_return kParamErr;
    }
    std::optional<HttpURL> url = ParseHttpURL(request.url);
    if (!url) {
        SysPrintf("Session[%06u]: # Not an http or https address: %s", request.tid, PrintableText(request.url).c_str());
        co_return kParamErr;
    }
    std::optional<QNetworkRequest> networkRequest = MakeNetworkRequest(request, *url);
    if (!networkRequest) {
        // A name with an empty label ("bad..name"): no resolver answers it.
        SysPrintf("Session[%06u]: # Cannot resolve %s [%d]", request.tid, url->host.c_str(), int(kHttpResolveErr));
        co_return kHttpResolveErr;
    }
    OSStatus status = transfer.Start(*networkRequest, request.form);
    if (status != kNoErr)
        co_return status;
    if (!url->user.empty())
        SignInWithStoredPassword(
            *transfer.Reply(), request.signInAccount.empty() ? FeedSecretAccount(request.url) : request.signInAccount);
    status = co_await transfer.AwaitHeader();
    if (status != kNoErr)
        co_return status;
    const std::string header = transfer.HeaderText();
    const HttpResponse response = ParseResponse(header);
    if (HeaderWasDropped(*transfer.Reply(), response.status)) {
        SysPrintf("Session[%06u]: # The response header could not be read: it is longer than 64 KB, holds more "
                  "than 100 fields, or holds none",
                  request.tid);
        transfer.Abort();
        co_return kHttpHeaderOverflowErr;
    }
    status = MapResponseStatus(response.status, request.operation);
    if (status != kNoErr)
        LogResponseFailure(request, response.status, header);
    if (status == kHttpMovedErr)
        result.location = response.location;
    if (status == kNoErr && request.operation == HttpOperation::kSimpleCheck)
        result.contentType = ParseContentType(header);
    if (request.operation == HttpOperation::kExchange)
        result.header = header;
    if (status == kNoErr)
        result.date = response.date;
    result.status = response.status;
    result.retryAfter = response.retryAfter;
    if (status == kNoErr) {
        if (std::optional<std::string_view> etag = FindHeaderField(header, "ETag"))
            result.etag = TrimHeaderValue(*etag);
        result.charset = ParseContentTypeCharset(header);
    }
    if (status == kNoErr && request.memoryBody != nullptr)
        co_return co_await ReceiveBodyIntoMemory(transfer, request, ParseContentCoding(header));
    bool wantsBody = request.operation != HttpOperation::kSimpleCheck && !request.file.empty();
    if (status != kNoErr || !wantsBody) {
        // Nothing more is read; the answer stands.
        transfer.Abort();
        co_return status;
    }
    co_return co_await ReceiveBodyIntoFile(transfer, request.tid, request.file, ParseContentCoding(header));
}

// The request is built as a named value before it is awaited: g++ 12
// destroys temporaries of an awaited call's arguments twice.

// The steps may end inside a signal of the request's reply: the yield lets
// that signal return before the reply goes, and the caller resumes on a
// turn of the event loop of its own, as after any other wait.
static NetTask RunHttpRequest(HttpRequest request, HttpResult& result)
{
    uint32_t timeLimit = request.cancellable ? kFeedTimeLimit : kTransferTimeLimit;
    if (request.timeLimit != 0)
        timeLimit = request.timeLimit;
    std::optional<uint32_t> generation;
    if (request.cancellable)
        generation = FeedCancelGeneration();
    HttpTransfer transfer(request.tid, timeLimit, generation);
    OSStatus status = co_await RunHttpSteps(request, transfer, result);
    co_await TaskYield();
    co_return status;
}

NetTask HttpConditionalGet(uint32_t tid, std::string url, uint32_t inDate, std::filesystem::path file,
                           uint32_t& outDate, std::string& moved)
{
    outDate = 0;
    moved.clear();
    HttpRequest request{HttpOperation::kConditionalGet, tid, std::move(url), inDate, std::move(file)};
    request.cancellable = true;
    HttpResult result;
    OSStatus status = co_await RunHttpRequest(std::move(request), result);
    if (status == kNoErr)
        outDate = result.date;
    if (status == kHttpMovedErr)
        moved = std::move(result.location);
    co_return status;
}

NetTask HttpFeedGet(uint32_t tid, std::string url, FeedValidators validators, std::filesystem::path file,
                    FeedAnswer& answer)
{
    answer = {};
    HttpRequest request{HttpOperation::kConditionalGet, tid, std::move(url), validators.date, std::move(file)};
    request.etag = std::move(validators.etag);
    request.signInAccount = std::move(validators.signInAccount);
    request.cancellable = true;
    HttpResult result;
    OSStatus status = co_await RunHttpRequest(std::move(request), result);
    if (status == kNoErr) {
        answer.date = result.date;
        answer.etag = std::move(result.etag);
        answer.charset = std::move(result.charset);
    }
    if (status == kHttpMovedErr) {
        answer.moved = std::move(result.location);
        answer.movedForGood = result.status == 301 || result.status == 308;
    }
    if (status == kHttpUnavailableErr)
        answer.retryAfter = RetryAfterSeconds(result.retryAfter, GetDateTime());
    co_return status;
}

NetTask HttpSimpleGet(std::string url, std::filesystem::path file, uint32_t timeLimit)
{
    HttpRequest request{HttpOperation::kSimpleGet, 0, std::move(url), 0, std::move(file)};
    request.timeLimit = timeLimit;
    HttpResult result;
    co_return co_await RunHttpRequest(std::move(request), result);
}

NetTask HttpSimpleCheck(std::string url, std::string* contentType, uint32_t timeLimit)
{
    if (contentType != nullptr)
        contentType->clear();
    HttpRequest request{HttpOperation::kSimpleCheck, 0, std::move(url), 0, {}};
    request.timeLimit = timeLimit;
    HttpResult result;
    OSStatus status = co_await RunHttpRequest(std::move(request), result);
    if (status == kNoErr && contentType != nullptr)
        *contentType = std::move(result.contentType);
    co_return status;
}

/* ---- API calls ---- */

bool IsLoopbackHost(std::string_view host)
{
    std::string name = AsciiLowerCase(host);
    if (name == "localhost" || name == "::1" || name == "[::1]")
        return true;
    // 127.0.0.0/8 as a dotted address: four numbers up to 255, the first 127.
    int parts = 0;
    int first = -1;
    std::string_view rest(name);
    for (;;) {
        size_t dot = rest.find('.');
        std::string_view part = rest.substr(0, dot);
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        int value = std::stoi(std::string(part));
        if (value > 255)
            return false;
        if (parts++ == 0)
            first = value;
        if (dot == std::string_view::npos)
            break;
        rest.remove_prefix(dot + 1);
    }
    return parts == 4 && first == 127;
}

static bool HoldsLineEnd(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

NetTask HttpExchange(HttpExchangeRequest call, HttpExchangeAnswer& answer)
{
    answer = {};
    std::optional<HttpURL> url = ParseHttpURL(call.url);
    if (!url) {
        LogFailure("Varnoke cannot call %s: not an http or https address", PrintableText(call.url).c_str());
        co_return kParamErr;
    }
    if (url->scheme == HttpScheme::kHttp && !call.allowInsecure && !IsLoopbackHost(url->host)) {
        LogFailure("Varnoke does not send to %s unencrypted: use https, or allow an unencrypted connection",
                   url->host.c_str());
        co_return kHttpInsecureErr;
    }
    for (const HttpField& field : call.fields) {
        if (field.name.empty() || HoldsLineEnd(field.name) || HoldsLineEnd(field.value)) {
            LogFailure("Varnoke cannot call %s: a header field holds a line end", url->absolute.c_str());
            co_return kParamErr;
        }
    }
    HttpRequest request{HttpOperation::kExchange, 0, std::move(call.url), 0, {}};
    request.timeLimit = call.timeLimit;
    request.fields = std::move(call.fields);
    request.form = std::move(call.form);
    request.memoryBody = &answer.body;
    request.memoryLimit = call.maxBodyBytes;
    HttpResult result;
    OSStatus status = co_await RunHttpRequest(std::move(request), result);
    answer.status = result.status;
    answer.header = std::move(result.header);
    co_return status;
}

/* ---- For tests only ---- */

OSStatus HttpTrustTestCertificateAuthority(const std::filesystem::path& pemFile)
{
    return TrustCertificateAuthorities(pemFile);
}

void HttpForgetTestCertificateAuthorities()
{
    ForgetAddedCertificateAuthorities();
}
