// Varnoke's HTTP client: the conditional GET of the refresh cycle, the
// simple GET of images, the header-only check of site icons and the GET or
// form POST of a web API answered in memory, over HTTP/1.1 or HTTP/2, plain
// for http:// and verified TLS for https://, directly or through the
// user's proxy, signed in to a private feed. Every operation is a coroutine
// awaited from a worker task: it gives up the processor while it waits and
// never blocks the event loop, so several requests run at once.
//
//     uint32_t newDate = 0;
//     std::string moved;
//     OSStatus status = co_await HttpConditionalGet(tid, url, cacheDate, cacheFile, newDate, moved);
#pragma once

#include "net/HttpResponse.h"
#include "net/NetAwait.h"
#include "platform/Log.h"
#include "platform/Status.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The program name in the client's log lines.
constexpr char gApplNameString[] = "Varnoke";

// "Varnoke/<version>", sent as User-Agent with every request.
std::string_view HttpUserAgent();

/* ---- Proxy ---- */

// Reads the proxy settings anew (see ReadProxySettings in
// net/NetworkAccess.h: http_proxy, https_proxy, all_proxy with socks5, and
// no_proxy, else the desktop's setting). A value that cannot be used is
// logged ("# Varnoke cannot setup the proxy of $<name>: ...") and its code
// returned; the others are used. Called at start-up.
NetTask HttpInitProxy();

// Loads the proxy user name and password from the settings and the secret
// store (the credentials written in the proxy address when the settings hold
// none), given to a proxy that asks for them. Logs "  Varnoke
// Proxy-Authorization : ..." naming the user, never the password. Called at
// start-up and whenever the user confirms the proxy settings.
OSStatus HttpInitProxyAuth();

/* ---- Requests ---- */
// Each takes an absolute http://, https:// or feed: address; any other gives
// kParamErr. The path sent is "/" when the address has none; a "#fragment"
// is never sent. An address with a user name ("https://joe@host/feed")
// signs in with Basic or Digest when the server asks, with the password the
// secret store keeps under FeedSecretAccount(address); a refusal gives
// kHttpSignInErr, a proxy's kHttpProxySignInErr. Packed bodies (gzip,
// deflate, brotli) are written unpacked. Results: 0, the codes of net/HttpResponse.h, or a file
// system status for the body's file. Every failure is also logged.

// GET with "If-Modified-Since" (RFC 1123, GMT) when `inDate` (seconds since
// 1904, local) is not 0. On 200 the body replaces `file` (none when
// empty): it is written beside it and renamed over it only when the whole body
// arrived, so any failure leaves the previous document as it was. `outDate`
// receives the Last-Modified time (0 without one), `moved` the redirect target
// of a 301/302/303/307/308, uncut. `tid` numbers the session in log lines.
// Await it at once: `outDate` and `moved` must outlive the wait.
NetTask HttpConditionalGet(uint32_t tid, std::string url, uint32_t inDate, std::filesystem::path file,
                           uint32_t& outDate, std::string& moved);

// What a feed's GET sends beside its date, and what the server answered.
struct FeedValidators {
    uint32_t date = 0; // If-Modified-Since (seconds since 1904, local); 0: none
    std::string etag;  // If-None-Match, as the server gave it; empty: none
    // Where the secret store keeps the password of an address with a user
    // name: the subscription's own key, which a redirect does not change;
    // empty: FeedSecretAccount of the address asked for.
    std::string signInAccount;
};
struct FeedAnswer {
    uint32_t date = 0;         // Last-Modified of a 200 answer; 0 when none
    std::string etag;          // ETag of a 200 answer, whole; empty when none
    std::string charset;       // the charset of its Content-Type; empty when none
    std::string moved;         // the redirect target of a 301/302/303/307/308
    bool movedForGood = false; // the redirect was a 301 or 308
    uint32_t retryAfter = 0;   // seconds a 429 or 503 asked to wait (at most a day); 0 when none
};

// The refresh cycle's GET of a feed: as HttpConditionalGet, with the
// validators the cache record kept (If-Modified-Since and If-None-Match),
// and asking for a packed body (Accept-Encoding: gzip, deflate), which is
// written unpacked, bounded as a plain body is. Await it at once: `answer`
// must outlive the wait.
NetTask HttpFeedGet(uint32_t tid, std::string url, FeedValidators validators, std::filesystem::path file,
                    FeedAnswer& answer);

// Stops every feed request (HttpFeedGet) running now, at its next wake
// (a tenth of a second at most once it is connected): each ends with
// kHttpCancelledErr. Requests started later run as usual.
void CancelFeedRequests();

// GET into `file` as above, with session number 0 and no
// If-Modified-Since.
// `timeLimit`, when not 0, bounds the whole request in ticks, the name's
// lookup included (kHttpTimeoutErr, or the lookup's failure).
NetTask HttpSimpleGet(std::string url, std::filesystem::path file, uint32_t timeLimit = 0);

// GET reading only the response header; on 200 the media type of its
// Content-Type goes to `contentType` (may be null; empty when none).
// `timeLimit` as for HttpSimpleGet.
NetTask HttpSimpleCheck(std::string url, std::string* contentType, uint32_t timeLimit = 0);

/* ---- API calls ---- */

// The most an API answer may hold in memory, unpacked, unless the call
// asks for less or more.
constexpr uint64_t kMaxExchangeBodyBytes = uint64_t(32) << 20;

// One field of the request header, as "name: value".
struct HttpField {
    std::string name;
    std::string value;
};

// A call of a web API: a GET, or a POST of `form` when it is set.
struct HttpExchangeRequest {
    std::string url;
    std::vector<HttpField> fields;   // sent after the usual ones; no CR or LF in names or values
    std::optional<std::string> form; // application/x-www-form-urlencoded, already encoded
    uint64_t maxBodyBytes = kMaxExchangeBodyBytes;
    uint32_t timeLimit = 0;     // ticks the whole call may take, as for HttpSimpleGet; 0: the usual limits
    bool allowInsecure = false; // plain http to a host that is not this machine
};

struct HttpExchangeAnswer {
    int32_t status = 0; // the server's status
    std::string header; // the whole response header
    std::string body;   // unpacked when the server packed it
};

// True for a host that is this machine: "localhost", 127.0.0.0/8 and ::1.
bool IsLoopbackHost(std::string_view host);

// Sends the call and reads the whole answer into memory, whatever its
// status: kNoErr means an answer came, and the caller judges its status.
// Plain http is refused with kHttpInsecureErr unless the host is this
// machine or `allowInsecure` is set; https verifies the certificate, and
// the proxy, time-outs and packed bodies work as for every request. A body
// past `maxBodyBytes` gives kHttpTooLargeErr, a field holding a line end
// kParamErr. Header fields are never logged: they may carry credentials.
// Await it at once: `answer` must outlive the wait.
NetTask HttpExchange(HttpExchangeRequest request, HttpExchangeAnswer& answer);

/* ---- Log ---- */

// The client's log line on standard output: "YYYY-MM-DD hh:mm:ss Varnoke "
// (local time) and the message, formatted into at most 2048 bytes.
void SysPrintf(const char* format, ...) VARNOKE_PRINTF(1, 2);

/* ---- For tests only ---- */

// Adds the certificate authorities of a PEM file to those TLS trusts, so that
// tests can fetch from their own local servers; certificates and host names
// are still verified. Never called by the program.
OSStatus HttpTrustTestCertificateAuthority(const std::filesystem::path& pemFile);
void HttpForgetTestCertificateAuthorities();
