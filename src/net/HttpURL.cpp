// Recognising and splitting web addresses. Everything that reaches a request
// line or a Host header passes ParseHttpURL, which refuses the characters
// that would let an address write a header of its own.
#include "net/HttpURL.h"

#include "platform/QtText.h"

#include <QHostAddress>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <charconv>

constexpr std::string_view kSchemeSeparator = "://";
constexpr std::string_view kHttpPrefix = "http://";
constexpr std::string_view kHttpsPrefix = "https://";
constexpr std::string_view kFeedPrefix = "feed:";
// Escapes are written with upper-case hex digits.
constexpr std::string_view kHexDigits = "0123456789ABCDEF";
constexpr unsigned char kDelete = 0x7F;

static bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    // Each char is converted to unsigned before tolower, since tolower takes only values of
    // unsigned char or EOF.
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b));
           });
}

std::string AsciiLowerCase(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return char(std::tolower(uint8_t(c))); });
    return lower;
}

bool IsHttpURL(std::string_view url)
{
    return StartsWithIgnoringCase(url, kHttpPrefix) || StartsWithIgnoringCase(url, kHttpsPrefix);
}

// The address with its scheme written in lower case.
static std::string LowerCaseScheme(std::string_view url)
{
    std::string text(url);
    size_t separator = text.find(kSchemeSeparator);
    std::transform(text.begin(), text.begin() + separator, text.begin(),
                   [](char c) { return char(std::tolower(uint8_t(c))); });
    return text;
}

std::optional<std::string> FeedURLToHttpURL(std::string_view text)
{
    if (IsHttpURL(text))
        return LowerCaseScheme(text);
    if (!StartsWithIgnoringCase(text, kFeedPrefix))
        return std::nullopt;
    std::string_view rest = text.substr(kFeedPrefix.size());
    if (rest.starts_with("//"))
        return std::string("http:") + std::string(rest);
    if (IsHttpURL(rest))
        return LowerCaseScheme(rest);
    if (rest.empty() || rest.find(kSchemeSeparator) != std::string_view::npos)
        return std::nullopt;
    return std::string(kHttpPrefix) + std::string(rest);
}

void GetServerAndPath(std::string_view url, std::string& server, std::string& path)
{
    server.clear();
    path.clear();
    // Without a slash, both outputs stay empty.
    size_t start = url.find('/');
    if (start == std::string_view::npos)
        return;
    // Skips the whole run of slashes after the scheme.
    start = url.find_first_not_of('/', start);
    if (start == std::string_view::npos)
        return;
    std::string_view rest = url.substr(start);
    size_t serverEnd = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view serverText = rest.substr(0, serverEnd);
    size_t at = serverText.rfind('@');
    if (at != std::string_view::npos)
        serverText.remove_prefix(at + 1);
    server = serverText;
    std::string_view pathText = rest.substr(serverEnd);
    pathText = pathText.substr(0, pathText.find('#'));
    if (!pathText.starts_with('/'))
        path = "/";
    path += pathText;
}

OSStatus ParsePortNumber(std::string& name, uint16_t& port)
{
    size_t colon = name.find(':');
    if (colon == std::string::npos)
        return kNoErr;
    std::string portText = name.substr(colon + 1);
    // The name is cut at the first colon even when the port turns out bad. With no colon the port
    // keeps its default.
    name.resize(colon);
    uint32_t value = 0;
    const char* end = portText.data() + portText.size();
    auto [next, error] = std::from_chars(portText.data(), end, value);
    // Refused cases: "host:" (no digits), "host:80x" (trailing text), "host:0", and "host:65536"
    // or anything above it.
    if (error != std::errc() || next != end || value == 0 || value > UINT16_MAX)
        return kParamErr;
    port = uint16_t(value);
    return kNoErr;
}

static bool IsHostCharacter(char c)
{
    // Digits, letters, '-', '.' and '_' only. Any other byte, such as '/', a space or '@', makes
    // the host unusable.
    return std::isalnum(uint8_t(c)) || c == '-' || c == '.' || c == '_';
}

static bool HasControlCharacter(std::string_view text)
{
    // Bytes below space and DEL are refused, CR and LF among them, since those would end a header
    // line.
    return std::any_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < ' ' || uint8_t(c) == kDelete; });
}

// A host written in another script becomes its ASCII form; empty when the
// name cannot be a host name.
static std::string HostInASCII(std::string_view host)
{
    bool ascii = std::all_of(host.begin(), host.end(), [](char c) { return uint8_t(c) < 0x80; });
    std::string converted(host);
    if (!ascii)
        converted = QUrl::toAce(ToQString(host)).toStdString();
    if (converted.empty() || !std::all_of(converted.begin(), converted.end(), IsHostCharacter))
        return {};
    return converted;
}

// Spaces and bytes outside ASCII, which servers expect escaped, as %XX.
static std::string EscapePath(std::string_view path)
{
    std::string escaped;
    escaped.reserve(path.size());
    for (char c : path) {
        uint8_t byte = uint8_t(c);
        // Printable ASCII is kept, '%' included, so escapes already present pass unchanged. A
        // space becomes "%20" and the byte 0xC3 becomes "%C3".
        if (byte > ' ' && byte < 0x80) {
            escaped.push_back(c);
            continue;
        }
        escaped.push_back('%');
        escaped.push_back(kHexDigits[byte >> 4]);
        escaped.push_back(kHexDigits[byte & 0x0F]);
    }
    return escaped;
}

// The "user[:password]" before the host, as written; empty when none.
static std::string_view UserInfo(std::string_view url)
{
    size_t start = url.find(kSchemeSeparator);
    if (start == std::string_view::npos)
        return {};
    std::string_view rest = url.substr(start + kSchemeSeparator.size());
    std::string_view authority = rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
    size_t at = authority.rfind('@');
    return at == std::string_view::npos ? std::string_view() : authority.substr(0, at);
}

static std::string PercentDecoded(std::string_view text)
{
    // The %XX escapes are decoded and the bytes read as UTF-8.
    return QUrl::fromPercentEncoding(QByteArray(text.data(), qsizetype(text.size()))).toStdString();
}

// Splits "host[:port]" or "[v6]:port" into the host alone and the port;
// false for a bad port or a bracketed text that is not an IPv6 address.
static bool SplitHostAndPort(std::string_view server, std::string& host, uint16_t& port)
{
    if (!server.starts_with('[')) {
        host = server;
        return ParsePortNumber(host, port) == kNoErr;
    }
    size_t close = server.find(']');
    if (close == std::string_view::npos)
        return false;
    // "[::1]:8080" gives the host "::1".
    host = server.substr(1, close - 1);
    // Only the address's own characters: Qt's reader would also take
    // spaces around it, which must never reach a request line.
    if (host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos)
        return false;
    QHostAddress address;
    if (!address.setAddress(ToQString(host)) || address.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    std::string_view after = server.substr(close + 1);
    if (after.empty())
        return true;
    if (!after.starts_with(':'))
        return false;
    // The prefix gives ParsePortNumber a name to cut at the colon: "port:8080" yields 8080.
    std::string portOnly = "port" + std::string(after);
    return ParsePortNumber(portOnly, port) == kNoErr;
}

std::optional<HttpURL> ParseHttpURL(std::string_view text)
{
    std::optional<std::string> url = FeedURLToHttpURL(text);
    // Control characters are refused across the whole address before anything is split, user
    // information and path included.
    if (!url || HasControlCharacter(*url))
        return std::nullopt;
    HttpURL parsed;
    // FeedURLToHttpURL has already lowered the scheme, so a lower-case prefix test is enough.
    parsed.scheme = url->starts_with(kHttpsPrefix) ? HttpScheme::kHttps : HttpScheme::kHttp;
    std::string server;
    std::string path;
    GetServerAndPath(*url, server, path);
    std::string host;
    // The scheme's default port is set first and stays when no port is written.
    parsed.port = parsed.scheme == HttpScheme::kHttps ? kHttpsPort : kHttpPort;
    if (!SplitHostAndPort(server, host, parsed.port))
        return std::nullopt;
    const bool literalV6 = server.starts_with('[');
    parsed.host = literalV6 ? host : HostInASCII(host);
    if (parsed.host.empty())
        return std::nullopt;
    // The server is the converted host followed by the ":port" exactly as written. A bracketed
    // literal keeps its brackets.
    parsed.server = literalV6 ? server : parsed.host + server.substr(host.size());
    std::string_view userInfo = UserInfo(*url);
    size_t colon = userInfo.find(':');
    // Without user information, user and password both stay empty.
    parsed.user = PercentDecoded(userInfo.substr(0, colon));
    if (colon != std::string_view::npos)
        parsed.password = PercentDecoded(userInfo.substr(colon + 1));
    parsed.path = EscapePath(path);
    // Rebuilt from the parts, so user information and the fragment are left out.
    parsed.absolute =
        std::string(parsed.scheme == HttpScheme::kHttps ? kHttpsPrefix : kHttpPrefix) + parsed.server + parsed.path;
    return parsed;
}

std::string WithoutPassword(std::string_view url)
{
    std::string_view userInfo = UserInfo(url);
    size_t colon = userInfo.find(':');
    // Without a colon there is no password, and the address is returned whole.
    if (colon == std::string_view::npos)
        return std::string(url);
    size_t start = size_t(userInfo.data() - url.data());
    std::string text(url.substr(0, start + colon));
    text += url.substr(start + userInfo.size());
    return text;
}

std::string FeedSecretAccount(std::string_view url)
{
    std::optional<HttpURL> parsed = ParseHttpURL(url);
    if (!parsed)
        return {};
    // The account key has no password and a lower-cased server, so addresses differing only in
    // those give the same account. An explicitly written default port still differs from an
    // omitted one.
    const std::string server = AsciiLowerCase(parsed->server);
    std::string account(parsed->scheme == HttpScheme::kHttps ? kHttpsPrefix : kHttpPrefix);
    if (!parsed->user.empty())
        account += QUrl::toPercentEncoding(ToQString(parsed->user)).toStdString() + "@";
    return account + server + parsed->path;
}

std::string CarryUserName(std::string_view target, std::string_view from)
{
    std::optional<HttpURL> source = ParseHttpURL(from);
    std::optional<HttpURL> destination = ParseHttpURL(target);
    // The target is returned unchanged unless the source has a user name, the target has none, and
    // both share the scheme, the port and the host (compared without case).
    if (!source || !destination || source->user.empty() || !destination->user.empty() ||
        source->scheme != destination->scheme || source->port != destination->port ||
        QString::fromStdString(source->host).compare(QString::fromStdString(destination->host), Qt::CaseInsensitive) !=
            0)
        return std::string(target);
    std::string text(target);
    size_t hostStart = text.find(kSchemeSeparator);
    if (hostStart == std::string::npos)
        return text;
    hostStart += kSchemeSeparator.size();
    return text.insert(hostStart, QUrl::toPercentEncoding(ToQString(source->user)).toStdString() + "@");
}
