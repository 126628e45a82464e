// The link-tag reader of feed discovery. Tags are read the way a browser's
// tokenizer reads them, one attribute after another, so that attribute
// order, quoting and case do not matter; every step moves forward through
// the text, so a damaged or enormous tag costs no more than its length.
#include "feeds/FeedDiscovery.h"

#include "feeds/TextEncoding.h"
#include "feeds/URLs.h"
#include "feeds/UTF8.h"
#include "model/FixedText.h"
#include "platform/AddressCapacity.h"
#include "platform/Log.h"

#include <algorithm>
#include <array>
#include <unordered_set>

constexpr std::string_view kHTTPPrefix = "http:";
constexpr std::string_view kHTTPSPrefix = "https:";
constexpr std::string_view kFeedPrefix = "feed:";
constexpr std::string_view kCommentStart = "<!--";
constexpr std::string_view kCommentEnd = "-->";
constexpr std::string_view kAlternateRelation = "alternate";

// The media types of a feed link, in lower case. A plain "application/json"
// is left out: sites send it for their programming interfaces, not feeds.
constexpr std::array<std::string_view, 4> kFeedLinkTypes = {
    "application/rss+xml",
    "application/atom+xml",
    "application/rdf+xml",
    "application/feed+json",
};

// Elements whose content is raw text: a link tag quoted inside is no tag.
constexpr std::array<std::string_view, 2> kRawTextElements = {"script", "style"};

/* ---- Case-free search ---- */

static char LowerASCII(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

static bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
        std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerASCII(x) == LowerASCII(y); });
}

static bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

std::string_view::size_type FindCaseless(std::string_view haystack, std::string_view needle,
                                         std::string_view::size_type from)
{
    if (from > haystack.size() || needle.size() > haystack.size() - from)
        return std::string_view::npos;
    const size_t last = haystack.size() - needle.size();
    for (size_t at = from; at <= last; ++at) {
        if (EqualNoCase(haystack.substr(at, needle.size()), needle))
            return at;
    }
    return std::string_view::npos;
}

const char* stristr(const char* haystack, const char* needle)
{
    if (!haystack || !needle)
        return nullptr;
    const std::string_view text(haystack);
    const size_t at = FindCaseless(text, needle);
    return at == std::string_view::npos ? nullptr : haystack + at;
}

/* ---- Address tests ---- */

bool IsHtmlURL(std::string_view url)
{
    return StartsWithNoCase(url, kHTTPPrefix) || StartsWithNoCase(url, kHTTPSPrefix);
}

bool IsFeedURL(std::string_view url)
{
    return StartsWithNoCase(url, kFeedPrefix);
}

std::optional<std::string> AbsoluteURL(std::string_view pageURL, std::string_view link)
{
    return ResolveURL(pageURL, link);
}

/* ---- Attribute values ---- */

static bool IsHTMLSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

static std::string_view TrimHTMLSpace(std::string_view text)
{
    while (!text.empty() && IsHTMLSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsHTMLSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The named references an attribute value really uses. Each row: the name
// without "&" and ";", its character, and whether a page may leave out the
// ";" (the old names browsers still accept bare).
struct NamedReference {
    std::string_view name;
    uint32_t codePoint;
    bool bareAllowed;
};
constexpr std::array<NamedReference, 6> kNamedReferences = {{
    {"amp", '&', true},
    {"lt", '<', true},
    {"gt", '>', true},
    {"quot", '"', true},
    {"apos", '\'', false},
    {"nbsp", 0xA0, true},
}};

// Numbers longer than this are no character; stopping there keeps the value
// from overflowing.
constexpr size_t kMaxReferenceDigits = 8;
constexpr uint32_t kLastCodePoint = 0x10FFFF;

static bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

static bool IsAlphanumeric(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

static void AppendCodePoint(std::string& out, uint32_t codePoint)
{
    char bytes[utf8::kMaxSequenceBytes];
    out.append(bytes, utf8::Encode(codePoint, bytes));
}

// The numeric reference at the start of `text` (just after "&#"): its
// character and length, or null when it names no character.
static std::optional<std::pair<uint32_t, size_t>> ReadNumericReference(std::string_view text)
{
    const bool hex = !text.empty() && (text[0] == 'x' || text[0] == 'X');
    size_t at = hex ? 1 : 0;
    uint32_t value = 0;
    const size_t digitsStart = at;
    while (at < text.size() && at - digitsStart < kMaxReferenceDigits) {
        const char c = text[at];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && LowerASCII(c) >= 'a' && LowerASCII(c) <= 'f')
            digit = LowerASCII(c) - 'a' + 10;
        if (digit < 0)
            break;
        value = value * (hex ? 16 : 10) + uint32_t(digit);
        ++at;
    }
    if (at == digitsStart || value == 0 || value > kLastCodePoint || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    if (at < text.size() && text[at] == ';')
        ++at;
    return std::make_pair(value, at);
}

// The named reference at the start of `text` (just after "&").
static std::optional<std::pair<uint32_t, size_t>> ReadNamedReference(std::string_view text)
{
    for (const NamedReference& reference : kNamedReferences) {
        if (!text.starts_with(reference.name))
            continue;
        const size_t end = reference.name.size();
        if (end < text.size() && text[end] == ';')
            return std::make_pair(reference.codePoint, end + 1);
        // A bare name followed by a letter, digit or "=" is part of a query.
        const bool bareEnd = end == text.size() || (!IsAlphanumeric(text[end]) && text[end] != '=');
        if (reference.bareAllowed && bareEnd)
            return std::make_pair(reference.codePoint, end);
    }
    return std::nullopt;
}

// `value` with its character references decoded; a reference that names no
// character stays as written. Cost: O(length).
static std::string DecodeAttributeValue(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    size_t at = 0;
    while (at < value.size()) {
        const size_t amp = value.find('&', at);
        if (amp == std::string_view::npos) {
            out.append(value.substr(at));
            break;
        }
        out.append(value.substr(at, amp - at));
        const std::string_view rest = value.substr(amp + 1);
        std::optional<std::pair<uint32_t, size_t>> reference;
        if (rest.starts_with('#'))
            reference = ReadNumericReference(rest.substr(1));
        else
            reference = ReadNamedReference(rest);
        if (!reference) {
            out += '&';
            at = amp + 1;
            continue;
        }
        AppendCodePoint(out, reference->first);
        at = amp + 1 + (rest.starts_with('#') ? 1 : 0) + reference->second;
    }
    return out;
}

// A href as an address: references decoded, the tabs and line breaks that
// browsers drop from addresses dropped, white space around it trimmed.
static std::string CleanHref(std::string_view raw)
{
    std::string decoded = DecodeAttributeValue(TrimHTMLSpace(raw));
    std::erase_if(decoded, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
    return std::string(TrimHTMLSpace(decoded));
}

// A title as text for a person: references decoded, white space runs folded
// into one space, bytes that are no UTF-8 replaced, cut to its width.
static std::string CleanTitle(std::string_view raw)
{
    const std::string decoded = DecodeAttributeValue(TrimHTMLSpace(raw));
    std::string folded;
    folded.reserve(decoded.size());
    for (char c : decoded) {
        if (!IsHTMLSpace(c))
            folded += c;
        else if (!folded.empty() && folded.back() != ' ')
            folded += ' ';
    }
    std::optional<std::string> text = DecodeTextBytes(folded, kEncodingUTF8);
    return CutTextToWidth(text ? *text : std::string(), kFeedLinkTitleWidth);
}

// The media type without parameters, in lower case: "Application/RSS+XML;
// charset=utf-8" is "application/rss+xml".
static std::string MediaType(std::string_view raw)
{
    std::string_view type = raw.substr(0, std::min(raw.find(';'), raw.size()));
    type = TrimHTMLSpace(type);
    std::string lower(type);
    std::transform(lower.begin(), lower.end(), lower.begin(), LowerASCII);
    return lower;
}

// True when the space-separated list `rel` holds "alternate".
static bool HasAlternateRelation(std::string_view rel)
{
    size_t at = 0;
    while (at < rel.size()) {
        while (at < rel.size() && IsHTMLSpace(rel[at]))
            ++at;
        size_t end = at;
        while (end < rel.size() && !IsHTMLSpace(rel[end]))
            ++end;
        if (end > at && EqualNoCase(rel.substr(at, end - at), kAlternateRelation))
            return true;
        at = end;
    }
    return false;
}

/* ---- Reading tags ---- */

// The attributes of one start tag that discovery reads; the first of each
// name counts, as in a browser.
struct TagAttributes {
    std::optional<std::string_view> rel;
    std::optional<std::string_view> type;
    std::optional<std::string_view> href;
    std::optional<std::string_view> title;

    void Keep(std::string_view name, std::string_view value)
    {
        std::optional<std::string_view>* slot = EqualNoCase(name, "rel") ? &rel
            : EqualNoCase(name, "type")                                  ? &type
            : EqualNoCase(name, "href")                                  ? &href
            : EqualNoCase(name, "title")                                 ? &title
                                                                         : nullptr;
        if (slot && !*slot)
            *slot = value;
    }
};

class TagReader {
public:
    explicit TagReader(std::string_view text) : m_text(text) { }

    // Reads the attributes from `at` (just after the tag's name) to the ">"
    // that ends the tag; returns the position of that ">", or npos when the
    // text ends inside the tag (an unclosed quote swallows the rest of the
    // page, as it does in a browser).
    size_t ReadAttributes(size_t at, TagAttributes& attributes) const
    {
        const size_t end = m_text.size();
        while (true) {
            while (at < end && (IsHTMLSpace(m_text[at]) || m_text[at] == '/'))
                ++at;
            if (at >= end)
                return std::string_view::npos;
            if (m_text[at] == '>')
                return at;
            const size_t nameStart = at++; // a name's first character may be anything, even "="
            while (at < end && !IsHTMLSpace(m_text[at]) && m_text[at] != '/' && m_text[at] != '>' && m_text[at] != '=')
                ++at;
            const std::string_view name = m_text.substr(nameStart, at - nameStart);
            size_t afterSpace = at;
            while (afterSpace < end && IsHTMLSpace(m_text[afterSpace]))
                ++afterSpace;
            if (afterSpace >= end || m_text[afterSpace] != '=') {
                attributes.Keep(name, {});
                at = afterSpace;
                continue;
            }
            at = afterSpace + 1;
            while (at < end && IsHTMLSpace(m_text[at]))
                ++at;
            if (at >= end)
                return std::string_view::npos;
            std::string_view value;
            if (m_text[at] == '"' || m_text[at] == '\'') {
                const size_t close = m_text.find(m_text[at], at + 1);
                if (close == std::string_view::npos)
                    return std::string_view::npos;
                value = m_text.substr(at + 1, close - at - 1);
                at = close + 1;
            } else {
                const size_t valueStart = at;
                while (at < end && !IsHTMLSpace(m_text[at]) && m_text[at] != '>')
                    ++at;
                value = m_text.substr(valueStart, at - valueStart);
            }
            attributes.Keep(name, value);
        }
    }

    // The tag name that begins at `at`, just after "<": up to white space,
    // "/" or ">", so that "<link-card" is not a link tag. Empty unless it
    // begins with a letter (text such as "a < b", or an end tag).
    std::string_view TagName(size_t at) const
    {
        if (at >= m_text.size() || !IsLetter(m_text[at]))
            return {};
        size_t end = at;
        while (end < m_text.size() && !IsHTMLSpace(m_text[end]) && m_text[end] != '/' && m_text[end] != '>')
            ++end;
        return m_text.substr(at, end - at);
    }

private:
    std::string_view m_text;
};

// The accepted type of a feed link tag, or null when the tag is no feed link.
static std::optional<std::string> FeedLinkType(const TagAttributes& attributes)
{
    if (!attributes.rel || !attributes.type || !attributes.href || !HasAlternateRelation(*attributes.rel))
        return std::nullopt;
    std::string type = MediaType(*attributes.type);
    if (std::find(kFeedLinkTypes.begin(), kFeedLinkTypes.end(), type) == kFeedLinkTypes.end())
        return std::nullopt;
    return type;
}

// Calls `visit(attributes, type)` for each feed link tag of the searched part
// of `html`, in page order, until it returns false.
template <typename Visit> static void ForEachFeedLinkTag(std::string_view html, Visit visit)
{
    const std::string_view text = html.substr(0, std::min(html.size(), kFeedDiscoveryScanLimit));
    const TagReader reader(text);
    size_t at = 0;
    while (at < text.size()) {
        const size_t open = text.find('<', at);
        if (open == std::string_view::npos)
            return;
        if (text.substr(open).starts_with(kCommentStart)) {
            const size_t close = text.find(kCommentEnd, open + kCommentStart.size());
            if (close == std::string_view::npos)
                return;
            at = close + kCommentEnd.size();
            continue;
        }
        const std::string_view name = reader.TagName(open + 1);
        if (name.empty()) {
            at = open + 1;
            continue;
        }
        TagAttributes attributes;
        const size_t close = reader.ReadAttributes(open + 1 + name.size(), attributes);
        if (close == std::string_view::npos)
            return;
        at = close + 1;
        if (EqualNoCase(name, "link")) {
            if (std::optional<std::string> type = FeedLinkType(attributes); type && !visit(attributes, *type))
                return;
            continue;
        }
        for (std::string_view raw : kRawTextElements) {
            if (!EqualNoCase(name, raw))
                continue;
            const std::string closing = "</" + std::string(raw);
            at = FindCaseless(text, closing, at);
            if (at == std::string_view::npos)
                return;
        }
    }
}

std::vector<FeedLink> FindFeedLinks(std::string_view html, std::string_view pageURL)
{
    std::vector<FeedLink> links;
    std::unordered_set<std::string> known;
    ForEachFeedLinkTag(html, [&](const TagAttributes& attributes, const std::string& type) {
        const std::string href = CleanHref(*attributes.href);
        if (href.empty())
            return true;
        std::optional<std::string> resolved = AbsoluteURL(pageURL, href);
        // The normal form refuses other schemes, control characters and
        // addresses past the capacity, and reads a "feed:" href.
        std::optional<std::string> address = resolved ? NormaliseFeedAddress(*resolved) : std::nullopt;
        if (!address) {
            LogInfo("Feed link passed over : %s", href.c_str());
            return true;
        }
        if (!known.insert(*address).second)
            return true;
        LogInfo("Found feed link : %s", address->c_str());
        links.push_back(FeedLink{std::move(*address), CleanTitle(attributes.title.value_or("")), type});
        return true;
    });
    return links;
}

OSStatus DetectRSSURL(std::string_view html, std::string& rssURL)
{
    std::optional<std::string> found;
    ForEachFeedLinkTag(html, [&](const TagAttributes& attributes, const std::string&) {
        std::string href = CleanHref(*attributes.href);
        if (href.empty() || href.size() >= kAddressCapacity)
            return true;
        found = std::move(href);
        return false;
    });
    if (!found)
        return kNoFeedLinkErr;
    LogInfo("Found RSS URL : %s", found->c_str());
    rssURL = std::move(*found);
    return kNoErr;
}
