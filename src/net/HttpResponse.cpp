// The response header's fields. Lines may end in CR LF or LF alone; fields
// are looked for only at the start of a line, so "X-Last-Modified:" is never
// taken for "Last-Modified:".
#include "net/HttpResponse.h"

#include "platform/Dates.h"

#include <algorithm>
#include <cctype>
#include <charconv>

constexpr char kLF = '\n';
constexpr std::string_view kStatusLinePrefix = "HTTP/";
constexpr std::string_view kSpacesAndTabs = " \t";
constexpr std::string_view kWhiteSpace = " \t\r\n";

constexpr int32_t kStatusOK = 200;
constexpr int32_t kStatusMovedPermanently = 301;
constexpr int32_t kStatusFound = 302;
constexpr int32_t kStatusSeeOther = 303;
constexpr int32_t kStatusNotModified = 304;
constexpr int32_t kStatusTemporaryRedirect = 307;
constexpr int32_t kStatusPermanentRedirect = 308;
constexpr int32_t kStatusUnauthorized = 401;
constexpr int32_t kStatusProxyAuthenticationRequired = 407;
constexpr int32_t kStatusTooManyRequests = 429;
constexpr int32_t kStatusServiceUnavailable = 503;

/* ---- Fields ---- */

static bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    // Sizes are compared first so std::equal never reads past b; each char goes through uint8_t so
    // bytes above 0x7F reach std::tolower as non-negative values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y));
           });
}

std::optional<std::string_view> FindHeaderField(std::string_view header, std::string_view name)
{
    // The search starts after the first LF, so the status line is never taken for a field. A field
    // matches only when its name is followed at once by the colon. A line such as "ETag : x" is
    // not found. When a name repeats, the first line wins.
    size_t lineStart = header.find(kLF);
    while (lineStart != std::string_view::npos) {
        ++lineStart;
        std::string_view line = header.substr(lineStart);
        // The line runs to its LF or to the header's end. A CR before the LF stays in the line, so
        // callers cut the returned value at "\r\n". For example, "ETag: \"a\"\r" yields "\"a\"\r".
        size_t lineEnd = std::min(line.find(kLF), line.size());
        line = line.substr(0, lineEnd);
        // Checking that the line is longer than the name keeps line[name.size()] in range.
        if (line.size() > name.size() && line[name.size()] == ':' &&
            EqualsIgnoringCase(line.substr(0, name.size()), name)) {
            std::string_view value = line.substr(name.size() + 1);
            size_t first = value.find_first_not_of(kSpacesAndTabs);
            // Leading spaces and tabs are dropped. A value of only blanks gives an empty view, not
            // nullopt, so a present but empty field can still be told apart from a missing one.
            return first == std::string_view::npos ? std::string_view() : value.substr(first);
        }
        lineStart = header.find(kLF, lineStart);
    }
    return std::nullopt;
}

// The header as text: up to its first NUL, as a server that sends one means it.
static std::string_view HeaderText(std::string_view header)
{
    return header.substr(0, std::min(header.find('\0'), header.size()));
}

// The value up to the first of `stops`, at most `limit` bytes.
static std::string_view CutValue(std::string_view value, std::string_view stops, size_t limit)
{
    // With no stop found, find_first_of gives npos, and the min turns that into the whole value
    // before `limit` applies.
    size_t end = std::min(value.find_first_of(stops), value.size());
    return value.substr(0, std::min(end, limit));
}

static std::string_view NextToken(std::string_view& text)
{
    // Text that is all whitespace gives an empty token and empties `text`, so a following call
    // also returns empty.
    size_t start = text.find_first_not_of(kWhiteSpace);
    if (start == std::string_view::npos) {
        text = {};
        return {};
    }
    text.remove_prefix(start);
    size_t end = std::min(text.find_first_of(kWhiteSpace), text.size());
    std::string_view token = text.substr(0, end);
    text.remove_prefix(end);
    return token;
}

// "HTTP/1.0 200 OK": the number at the start of the second token; 0 when the
// line does not begin with "HTTP/" or has no number there.
static int32_t ReadStatus(std::string_view header)
{
    if (!header.starts_with(kStatusLinePrefix))
        return 0;
    std::string_view rest = header.substr(kStatusLinePrefix.size());
    // The first token is the version ("1.1" or "2"). It must exist before the status token is
    // read.
    if (NextToken(rest).empty())
        return 0;
    std::string_view token = NextToken(rest);
    if (token.size() > kMaxStatusTokenBytes)
        return 0;
    int32_t status = 0;
    // from_chars reads only the leading digits, so "200abc" gives 200. A value too large for
    // int32_t sets an error and gives 0, as does a negative number.
    auto [next, error] = std::from_chars(token.data(), token.data() + token.size(), status);
    if (error != std::errc() || status < 0)
        return 0;
    return status;
}

static std::optional<uint64_t> ReadContentLength(std::string_view header)
{
    std::optional<std::string_view> value = FindHeaderField(header, "Content-Length");
    if (!value)
        return std::nullopt;
    // The limit is the value's own size, so nothing is capped. Only the stop characters end the
    // digits.
    std::string_view digits = CutValue(*value, " \t\r\n", value->size());
    uint64_t length = 0;
    auto [next, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
    // Every character up to the first blank or line end must be a digit. "12abc" gives nullopt,
    // not 12.
    if (error != std::errc() || next != digits.data() + digits.size())
        return std::nullopt;
    return length;
}

HttpResponse ParseResponse(std::string_view header)
{
    HttpResponse response;
    // Each later search runs only up to a NUL in the header.
    header = HeaderText(header);
    response.status = ReadStatus(header);
    response.contentLength = ReadContentLength(header);
    // Each field is read only for the statuses that use it: Location for the five redirects,
    // Last-Modified for 200, and Retry-After for 429 and 503. For other statuses these members
    // keep their defaults.
    if (IsRedirectStatus(response.status)) {
        if (std::optional<std::string_view> value = FindHeaderField(header, "Location"))
            response.location = CutValue(*value, " \t\r\n", value->size());
    }
    if (response.status == kStatusOK) {
        if (std::optional<std::string_view> value = FindHeaderField(header, "Last-Modified"))
            response.date = HttpDateToSecs(CutValue(*value, "\r\n", kMaxHeaderValueBytes));
    }
    if (response.status == kStatusTooManyRequests || response.status == kStatusServiceUnavailable) {
        if (std::optional<std::string_view> value = FindHeaderField(header, "Retry-After"))
            response.retryAfter = TrimHeaderValue(CutValue(*value, "\r\n", kMaxHeaderValueBytes));
    }
    return response;
}

std::string ParseContentType(std::string_view header)
{
    std::optional<std::string_view> value = FindHeaderField(HeaderText(header), "Content-Type");
    if (!value)
        return {};
    // The media type ends at the first blank or semicolon. "text/xml; charset=utf-8" gives
    // "text/xml", with its case kept.
    return std::string(CutValue(*value, " \t\r\n;", kMaxHeaderValueBytes));
}

std::string ParseContentTypeCharset(std::string_view header)
{
    std::optional<std::string_view> value = FindHeaderField(HeaderText(header), "Content-Type");
    if (!value)
        return {};
    std::string_view rest = value->substr(0, value->find_first_of("\r\n"));
    // "text/xml; charset=utf-8", "text/xml;charset=\"ISO-8859-1\"", in any case.
    for (size_t semicolon = rest.find(';'); semicolon != std::string_view::npos; semicolon = rest.find(';')) {
        // Each pass drops everything up to and including the semicolon just found, then trims the
        // parameter up to the next one. For example, "text/xml;charset=\"ISO-8859-1\"" gives
        // ISO-8859-1.
        rest.remove_prefix(semicolon + 1);
        std::string_view parameter = TrimHeaderValue(rest.substr(0, rest.find(';')));
        constexpr std::string_view kCharset = "charset=";
        // "charset=" with nothing after it is skipped, and the search goes on to later parameters.
        // The first usable charset is returned.
        if (parameter.size() <= kCharset.size() || !EqualsIgnoringCase(parameter.substr(0, kCharset.size()), kCharset))
            continue;
        std::string_view charset = parameter.substr(kCharset.size());
        // Quotes are removed only when they stand at both ends.
        if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
            charset = charset.substr(1, charset.size() - 2);
        return std::string(charset.substr(0, kMaxHeaderValueBytes));
    }
    return {};
}

ContentCoding ParseContentCoding(std::string_view header)
{
    std::optional<std::string_view> value = FindHeaderField(HeaderText(header), "Content-Encoding");
    if (!value)
        return ContentCoding::kIdentity;
    // Only a single coding is recognised. A list such as "gzip, br", or an unknown coding, gives
    // kIdentity.
    std::string_view coding = TrimHeaderValue(value->substr(0, value->find_first_of("\r\n")));
    if (EqualsIgnoringCase(coding, "gzip") || EqualsIgnoringCase(coding, "x-gzip"))
        return ContentCoding::kGzip;
    if (EqualsIgnoringCase(coding, "deflate"))
        return ContentCoding::kDeflate;
    if (EqualsIgnoringCase(coding, "br"))
        return ContentCoding::kBrotli;
    return ContentCoding::kIdentity;
}

std::string_view TrimHeaderValue(std::string_view value)
{
    // The value is cut at its line end before trimming, so a CR left by FindHeaderField is never
    // kept.
    size_t end = value.find_first_of("\r\n");
    if (end != std::string_view::npos)
        value = value.substr(0, end);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    return value;
}

uint32_t RetryAfterSeconds(std::string_view value, uint32_t now)
{
    value = TrimHeaderValue(value);
    if (value.empty())
        return 0;
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Any number of digits: a huge one is simply the longest wait.
        uint64_t seconds = 0;
        // The cap is checked after each digit, so the sum stops at kMaxRetryAfterSeconds and
        // cannot overflow however many digits come. For example, "120" gives 120.
        for (char digit : value) {
            seconds = seconds * 10 + uint64_t(digit - '0');
            if (seconds > kMaxRetryAfterSeconds)
                return kMaxRetryAfterSeconds;
        }
        return uint32_t(seconds);
    }
    uint32_t until = HttpDateToSecs(value);
    // A date in the past, or equal to `now`, means there is no wait.
    if (until <= now)
        return 0;
    // The subtraction happens only when `until` is later than `now`, so it cannot wrap.
    return std::min<uint32_t>(until - now, kMaxRetryAfterSeconds);
}

/* ---- Statuses ---- */

bool IsRedirectStatus(int32_t status)
{
    return status == kStatusMovedPermanently || status == kStatusFound || status == kStatusSeeOther ||
        status == kStatusTemporaryRedirect || status == kStatusPermanentRedirect;
}

OSStatus MapResponseStatus(int32_t status, HttpOperation operation)
{
    // For an exchange, any status that was read counts as an answer. A status of 0, meaning an
    // unreadable status line, falls through to kHttpStatusErr.
    if (operation == HttpOperation::kExchange && status != 0)
        return kNoErr;
    if (status == kStatusOK)
        return kNoErr;
    // 304 is not tied to a conditional request; any non-exchange operation maps it to
    // kHttpNotModifiedErr.
    if (status == kStatusNotModified)
        return kHttpNotModifiedErr;
    if (status == kStatusUnauthorized)
        return kHttpSignInErr;
    if (status == kStatusProxyAuthenticationRequired)
        return kHttpProxySignInErr;
    if (IsRedirectStatus(status))
        return kHttpMovedErr;
    // Only the conditional GET turns 429 and 503 into kHttpUnavailableErr, which lets its caller
    // read Retry-After. Other operations get kHttpStatusErr.
    if ((status == kStatusServiceUnavailable || status == kStatusTooManyRequests) &&
        operation == HttpOperation::kConditionalGet)
        return kHttpUnavailableErr;
    return kHttpStatusErr;
}
