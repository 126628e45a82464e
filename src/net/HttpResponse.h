// Reading an HTTP response header: the few fields the client uses, and the
// statuses of a request. Pure functions on the header's text, shared by the
// client and the fuzz target.
#pragma once

#include "net/BodyFile.h"
#include "platform/Status.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Longest Last-Modified and Content-Type values read (the 128-byte fields).
constexpr size_t kMaxHeaderValueBytes = 127;
// Longest status token read.
constexpr size_t kMaxStatusTokenBytes = 31;

/* ---- The fields used ---- */

struct HttpResponse {
    int32_t status = 0;                    // 0 when the status line has no readable status
    uint32_t date = 0;                     // Last-Modified of a 200 answer, seconds since 1904 local; 0 when none
    std::string location;                  // redirect target of 301, 302, 303, 307 and 308; empty when none
    std::optional<uint64_t> contentLength; // when the header states a length
    std::string retryAfter;                // Retry-After of a 429 or 503, as written; empty when none
};

// Reads "HTTP/<version> <status>" from the first line, and the fields that
// the status calls for. Field names are matched at the start of a line and
// in any case ("Location:", "location:", "LOCATION:"), values with spaces and
// tabs skipped. The redirect target runs up to a space, tab, CR or LF and is
// not cut, so a caller can refuse one that does not fit instead of following
// a shortened address; Last-Modified is read up to the line's end (at most
// 127 bytes) with HttpDateToSecs.
HttpResponse ParseResponse(std::string_view header);

// The media type of the Content-Type field: at most 127 bytes up to a space,
// tab, CR, LF or ";" (parameters such as a charset are dropped); empty when
// the header has none.
std::string ParseContentType(std::string_view header);

// The charset parameter of the Content-Type field, without quotes, at most
// 127 bytes; empty when there is none.
std::string ParseContentTypeCharset(std::string_view header);

// How the body is packed (Content-Encoding): gzip, deflate, brotli, or as
// it is for none or any coding the client does not unpack.
ContentCoding ParseContentCoding(std::string_view header);

// The wait a Retry-After value asks for, in seconds from `now` (seconds
// since 1904, local): a number of seconds or an HTTP date, at most a day;
// 0 for none, a date past, or a value that is neither.
constexpr uint32_t kMaxRetryAfterSeconds = 24 * 60 * 60;
uint32_t RetryAfterSeconds(std::string_view value, uint32_t now);

// A field's value without the line end and the spaces and tabs around it.
std::string_view TrimHeaderValue(std::string_view value);

// The value of the first field named `name` (without the colon), found at
// the start of a line in any case, with leading spaces and tabs skipped and
// running to the line's end. Null when there is none.
std::optional<std::string_view> FindHeaderField(std::string_view header, std::string_view name);

/* ---- Statuses ---- */

constexpr OSStatus kHttpTimeoutErr = -10;     // a connection state's inactivity limit passed (or the whole transfer's)
constexpr OSStatus kHttpResolveErr = -11;     // the server's host name could not be resolved
constexpr OSStatus kHttpStatusErr = -12;      // any other status, or none readable
constexpr OSStatus kHttpNotModifiedErr = -13; // 304
constexpr OSStatus kHttpMovedErr = -14;       // 301, 302, 303, 307, 308
constexpr OSStatus kHttpUnavailableErr = -15; // 503 (conditional GET only)
constexpr OSStatus kHttpCertificateErr = -16; // the server's certificate or host name did not verify
constexpr OSStatus kHttpSecureChannelErr = -17; // TLS could not be set up for another reason
constexpr OSStatus kHttpClosedErr = -18;        // the peer closed before the header ended, or before the stated length
constexpr OSStatus kHttpTooLargeErr = -19;      // the body passed kMaxBodyBytes
constexpr OSStatus kHttpHeaderOverflowErr = -1; // the header was too long, or held too many fields, to be read
constexpr OSStatus kHttpCancelledErr = -20;     // a feed request stopped by CancelFeedRequests
constexpr OSStatus kHttpInsecureErr = -21;      // plain http to a host that is not this machine, not allowed
constexpr OSStatus kHttpSignInErr = -22;        // the server refused the sign-in (401), or asked for one with no user
constexpr OSStatus kHttpProxySignInErr = -23;   // the proxy refused its credentials (407), or none were set

// Failures of a name's lookup that feeds checked by older versions may still
// carry in their stored state.
constexpr OSStatus kUserCanceledErr = -128;    // the lookup did not end in time
constexpr OSStatus kResolveBadNameErr = -3170; // the name has no address

// Failures of the connection itself, numbered as the transport always has.
constexpr OSStatus kTransportErr = -3200;         // the connection failed for another reason
constexpr OSStatus kConnectionRefusedErr = -3260; // nobody listens on the server's port
constexpr OSStatus kHostUnreachableErr = -3264;   // no route to the server

enum class HttpOperation {
    kConditionalGet,
    kSimpleGet,
    kSimpleCheck,
    kExchange, // an API call: GET or POST, the answer read whatever its status
};

// What a status means to an operation: 200 success, 304 kHttpNotModifiedErr,
// redirects kHttpMovedErr, 503 kHttpUnavailableErr for the conditional GET,
// anything else kHttpStatusErr. An exchange takes every status: its caller
// reads it.
OSStatus MapResponseStatus(int32_t status, HttpOperation operation);

// True for the statuses that carry a redirect target.
bool IsRedirectStatus(int32_t status);
