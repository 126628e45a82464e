// URL rewriting on TextBuffers, relative addresses made absolute, and the
// identity tests of parsed items. Only the textual forms feeds and servers
// really send are handled; no escaping is touched, and only a resolved
// relative address has its dot segments resolved.
#include "feeds/URLs.h"

#include "model/NewsList.h"
#include "platform/AddressCapacity.h"

#include <algorithm>
#include <string>
#include <vector>

constexpr std::string_view kSchemeSeparator = "://";
constexpr std::string_view kNetworkPathPrefix = "//";

// True when `url` begins with a scheme and "://".
static bool HasScheme(std::string_view url)
{
    const size_t separator = url.find(kSchemeSeparator);
    if (separator == std::string_view::npos || separator == 0)
        return false;
    for (char c : url.substr(0, separator)) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
            c == '-' || c == '.';
        if (!allowed)
            return false;
    }
    return true;
}

// Where the host begins: after "://", or at the start of a URL without one.
static size_t HostStart(std::string_view url)
{
    const size_t separator = url.find(kSchemeSeparator);
    // With no "://" the whole text is taken as starting at the host, so "example.org/x" gives 0.
    return separator == std::string_view::npos ? 0 : separator + kSchemeSeparator.size();
}

static std::string RedirectedURL(std::string_view url, std::string_view moved)
{
    if (HasScheme(moved))
        return std::string(moved);
    const size_t hostStart = HostStart(url);
    if (moved.starts_with(kNetworkPathPrefix)) {
        const size_t schemeEnd = hostStart >= kNetworkPathPrefix.size() ? hostStart - kNetworkPathPrefix.size() : 0;
        return std::string(url.substr(0, schemeEnd)).append(moved);
    }
    if (moved.starts_with('/')) {
        const size_t pathStart = url.find('/', hostStart);
        return std::string(url.substr(0, pathStart)).append(moved);
    }
    const size_t lastSlash = url.rfind('/');
    if (lastSlash == std::string_view::npos)
        return std::string(moved);
    if (lastSlash < hostStart)
        return std::string(url).append("/").append(moved);
    return std::string(url.substr(0, lastSlash + 1)).append(moved);
}

OSStatus RedirectURL(TextBuffer& url, std::string_view moved)
{
    if (moved.empty())
        return kParamErr;
    std::string redirected = RedirectedURL(url.view(), moved);
    // Checked before Assign so that a failure leaves the buffer as it was.
    if (redirected.size() > url.capacity())
        return kParamErr;
    url.Assign(redirected);
    return kNoErr;
}

void DeleteLastComponentURL(TextBuffer& url)
{
    const size_t lastSlash = url.view().rfind('/');
    if (lastSlash == std::string_view::npos)
        return;
    // The slash itself is kept, at index lastSlash.
    url.SetSize(lastSlash + 1);
}

bool StringHasSuffix(std::string_view text, std::string_view suffix)
{
    return text.ends_with(suffix);
}

bool IsImageURL(std::string_view url)
{
    // Each suffix is matched exactly, so a mixed-case ".Jpg" is not an image.
    for (std::string_view suffix : {".jpg", ".JPG", ".jpeg", ".JPEG", ".png", ".PNG", ".gif", ".GIF"}) {
        if (StringHasSuffix(url, suffix))
            return true;
    }
    return false;
}

bool IsSameLinkNews(const NewsList& news, std::string_view link)
{
    // Two items that both lack a link are never taken as the same item.
    return !news.linkURL.empty() && !link.empty() && news.linkURL.view() == link;
}

bool IsSameDateNews(const NewsList& news, uint32_t dateTime)
{
    // An undated item matches any time, so only its link can tell it apart.
    return (news.dateFlags & kDateFlagNoDate) != 0 || news.dateTime == dateTime;
}

/* ---- Relative addresses ---- */

constexpr std::string_view kHTTPScheme = "http:";
constexpr std::string_view kHTTPSScheme = "https:";

static bool IsSchemeChar(char c, bool first)
{
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // Only a scheme's first character must be a letter; later ones may also be digits, "+", "-" or
    // ".".
    return letter || (!first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
}

bool IsAbsoluteURL(std::string_view url)
{
    // The scan stops at the first ":": "mailto:x" is absolute, ":x" and "/a:b" are not, and
    // "example.org:8080" counts as absolute because "." is a scheme character.
    for (size_t i = 0; i < url.size(); ++i) {
        if (url[i] == ':')
            return i > 0;
        if (!IsSchemeChar(url[i], i == 0))
            return false;
    }
    return false;
}

static bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // Only the text's byte is lowered, so the prefix must already be lower case, as the
               // scheme constants are.
               return a == (b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b);
           });
}

// An absolute http or https address with a host: "http://host...".
static bool IsHTTPBase(std::string_view url)
{
    const size_t scheme = StartsWithNoCase(url, kHTTPScheme) ? kHTTPScheme.size()
        : StartsWithNoCase(url, kHTTPSScheme)                ? kHTTPSScheme.size()
                                                             : 0;
    return scheme != 0 && url.substr(scheme).starts_with(kNetworkPathPrefix) &&
        url.size() > scheme + kNetworkPathPrefix.size();
}

// The parts of an absolute address: scheme and authority ("http://host"),
// path, and what follows the path ("?query#fragment").
struct URLParts {
    std::string_view origin;
    std::string_view path;
    std::string_view query;    // from "?" up to "#", or empty
    std::string_view fragment; // from "#", or empty
};

static URLParts SplitURL(std::string_view url)
{
    URLParts parts;
    const size_t hostStart = url.find(kNetworkPathPrefix) + kNetworkPathPrefix.size();
    const size_t fragment = std::min(url.find('#'), url.size());
    const size_t query = std::min(url.find('?'), fragment);
    // A "/" inside the query or fragment is not the path's start, hence the min with query.
    const size_t path = std::min(url.find('/', hostStart), query);
    parts.origin = url.substr(0, path);
    parts.path = url.substr(path, query - path);
    parts.query = url.substr(query, fragment - query);
    parts.fragment = url.substr(fragment);
    return parts;
}

// The path with its "." and ".." segments resolved; ".." never climbs above
// the root.
static std::string RemoveDotSegments(std::string_view path)
{
    std::vector<std::string_view> segments;
    // The loop runs while at <= size so that a trailing "/" yields a last empty segment: "/a/b/"
    // keeps "a", "b" and "", rebuilding "/a/b/".
    size_t at = path.starts_with('/') ? 1 : 0;
    bool endsInDirectory = false;
    while (at <= path.size()) {
        const size_t slash = std::min(path.find('/', at), path.size());
        const std::string_view segment = path.substr(at, slash - at);
        // Only the last segment's value survives the loop: "/a/b/.." ends in ".." and becomes
        // "/a/".
        endsInDirectory = segment == "." || segment == "..";
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (segment != ".") {
            segments.push_back(segment);
        }
        at = slash + 1;
    }
    std::string out;
    for (std::string_view segment : segments) {
        out += '/';
        out += segment;
    }
    // Every segment popped, as in "/..", leaves the root "/".
    if (endsInDirectory || out.empty())
        out += '/';
    return out;
}

std::optional<std::string> ResolveURL(std::string_view base, std::string_view reference)
{
    if (IsAbsoluteURL(reference))
        return std::string(reference);
    if (!IsHTTPBase(base))
        return std::nullopt;
    if (reference.starts_with(kNetworkPathPrefix))
        return std::string(base.substr(0, base.find(':') + 1)) + std::string(reference);
    const URLParts parts = SplitURL(base);
    const std::string origin(parts.origin);
    if (reference.empty())
        return origin + std::string(parts.path) + std::string(parts.query);
    if (reference.starts_with('#'))
        return origin + std::string(parts.path) + std::string(parts.query) + std::string(reference);
    if (reference.starts_with('?'))
        return origin + std::string(parts.path) + std::string(reference);
    // The reference's query and fragment are set aside and appended after its path's dot segments
    // are resolved.
    const size_t referenceEnd = std::min(reference.find_first_of("?#"), reference.size());
    const std::string_view referencePath = reference.substr(0, referenceEnd);
    std::string merged;
    if (referencePath.starts_with('/')) {
        merged = referencePath;
    } else {
        const size_t lastSlash = parts.path.rfind('/');
        merged = lastSlash == std::string_view::npos ? "/" : std::string(parts.path.substr(0, lastSlash + 1));
        merged += referencePath;
    }
    return origin + RemoveDotSegments(merged) + std::string(reference.substr(referenceEnd));
}

/* ---- Typed feed addresses ---- */

constexpr std::string_view kFeedScheme = "feed:";

static bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::optional<std::string> NormaliseFeedAddress(std::string_view typed)
{
    while (!typed.empty() && IsBlank(typed.front()))
        typed.remove_prefix(1);
    while (!typed.empty() && IsBlank(typed.back()))
        typed.remove_suffix(1);
    std::string address;
    address.reserve(typed.size());
    for (char c : typed) {
        if (c == ' ')
            address += "%20";
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return std::nullopt;
        else
            address += c;
    }
    std::string_view rest = address;
    // "feed://host/x" is the plain web address; "feed:https://..." names one.
    if (StartsWithNoCase(rest, kFeedScheme)) {
        rest.remove_prefix(kFeedScheme.size());
        if (rest.starts_with(kNetworkPathPrefix))
            address = std::string(kHTTPScheme) + std::string(rest);
        else
            address = std::string(rest);
    }
    // "example.org:8080/rss" is a host and a port, not a scheme.
    const size_t colon = address.find(':');
    // A colon followed by a digit marks a port, because IsAbsoluteURL would take
    // "example.org:8080" as a scheme.
    const bool port = colon != std::string::npos && colon + 1 < address.size() && address[colon + 1] >= '0' &&
        address[colon + 1] <= '9';
    if (!IsAbsoluteURL(address) || port)
        address = std::string(kHTTPSScheme) + std::string(kNetworkPathPrefix) + address;
    // A stored address field holds kAddressCapacity bytes with its NUL.
    if (!IsHTTPBase(address) || address.size() >= kAddressCapacity)
        return std::nullopt;
    // The host is not empty: "https:///x" names nothing.
    const size_t host = address.find(kNetworkPathPrefix) + kNetworkPathPrefix.size();
    if (address[host] == '/' || address[host] == '?' || address[host] == '#')
        return std::nullopt;
    // A space is allowed in the path only: "harbour example/rss" names no host.
    const size_t hostEnd = address.find_first_of("/?#", host);
    // hostEnd is npos when nothing follows the host; substr then takes the rest.
    if (address.substr(host, hostEnd - host).find("%20") != std::string::npos)
        return std::nullopt;
    return address;
}
