// Web location and podcast files of one subscription. The web location file
// goes through our property-list reader and writer; the podcast file is read
// by a tolerant scan (other programs write it loosely) and written whole.
// The folder and the file's name are PutDataToNewFile's.
#include "feeds/SubscriptionFiles.h"

#include "feeds/References.h"
#include "feeds/UTF8.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/UnicodeText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace {

using AccessURLField = decltype(SubscriptionList::accessURL);

// The feed address schemes a file may give and what each becomes.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kFeedSchemes = {{
    {"http://", "http://"},
    {"https://", "https://"},
    {"feed://", "http://"},
    {"feeds://", "https://"},
}};

constexpr std::string_view kPcastMarker = "<pcast";
constexpr std::string_view kPcastVersion = "1.0";
// "&#x10FFFF;" and the longest entity names fit in this many bytes after the "&".
constexpr size_t kLongestReference = 10;

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b));
           });
}

std::string OneLineText(std::string_view text)
{
    return std::string(TrimWhiteSpace(CleanUnicodeText(text, LineBreaks::kSpaced)));
}

// A page address as a home page: http or https only, since the viewer opens it.
std::string HomeAddressFromFile(std::string_view url)
{
    url = TrimWhiteSpace(url);
    if (!StartsWithIgnoringCase(url, "http://") && !StartsWithIgnoringCase(url, "https://"))
        return {};
    std::optional<std::string> address = FeedAddressFromFile(url);
    return address ? *address : std::string();
}

CheckType ClampCheckType(int64_t value)
{
    return CheckType(std::clamp<int64_t>(value, kCheckManual, kCheckEvery3Hours));
}

// An integer value, or a string of decimal digits (some writers store numbers as strings).
std::optional<int64_t> IntegerValue(const PlistValue* value)
{
    if (!value)
        return std::nullopt;
    if (const int64_t* integer = value->AsInteger())
        return *integer;
    const std::string* text = value->AsString();
    if (!text)
        return std::nullopt;
    std::string_view digits = TrimWhiteSpace(*text);
    if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), ::isdigit))
        return std::nullopt;
    return std::stoll(std::string(digits));
}

// The character a numeric reference's digits ("38", "x26") name; null when
// they name none.
std::optional<uint32_t> NumericReference(std::string_view digits)
{
    const bool hex = !digits.empty() && (digits[0] == 'x' || digits[0] == 'X');
    if (hex)
        digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : digits) {
        const int digit = std::isdigit(uint8_t(c)) ? c - '0'
            : hex && std::isxdigit(uint8_t(c))     ? std::tolower(uint8_t(c)) - 'a' + 10
                                                   : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * (hex ? 16 : 10) + uint32_t(digit);
    }
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return value;
}

// Character references (numbers, the XML names and the HTML names of the
// Latin-1 characters) decoded in UTF-8 text, in one pass, so that an
// escaped reference ("&amp;#38;") becomes the reference, not the character.
std::string DecodeFileText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        const size_t semicolon = text[at] == '&' ? text.find(';', at) : std::string_view::npos;
        if (semicolon == std::string_view::npos || semicolon - at > kLongestReference) {
            out += text[at];
            continue;
        }
        const std::string_view name = text.substr(at + 1, semicolon - at - 1);
        std::optional<uint32_t> character;
        if (name.starts_with("#"))
            character = NumericReference(name.substr(1));
        else if (name == "apos")
            character = '\'';
        size_t length = 0;
        if (!character && !name.empty() && !name.starts_with("#")) {
            if (uint8_t value = HTMLSpecialChar(text.substr(at + 1, semicolon - at), length);
                value != 0 && length == name.size() + 1)
                character = value;
        }
        if (!character) {
            out += text[at];
            continue;
        }
        char bytes[utf8::kMaxSequenceBytes];
        out.append(bytes, utf8::Encode(*character, bytes));
        at = semicolon;
    }
    return out;
}

// The text of the first <name>…</name> from `from` on; null when none.
std::optional<std::string_view> FindElementText(std::string_view text, std::string_view name, size_t from)
{
    const std::string open = "<" + std::string(name) + ">";
    const std::string close = "</" + std::string(name) + ">";
    const size_t start = text.find(open, from);
    if (start == std::string_view::npos)
        return std::nullopt;
    const size_t end = text.find(close, start + open.size());
    if (end == std::string_view::npos)
        return std::nullopt;
    return text.substr(start + open.size(), end - start - open.size());
}

// The value of the attribute `name` in the tag text `tag` (from "<" to
// ">"), in double or single quotes; null when absent.
std::optional<std::string_view> FindAttribute(std::string_view tag, std::string_view name)
{
    for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
        // Whole attribute names only: "xhref" is not "href".
        if (at == 0 || !std::isspace(uint8_t(tag[at - 1])))
            continue;
        size_t equals = tag.find_first_not_of(" \t\r\n", at + name.size());
        if (equals == std::string_view::npos || tag[equals] != '=')
            continue;
        size_t quote = tag.find_first_not_of(" \t\r\n", equals + 1);
        if (quote == std::string_view::npos || (tag[quote] != '"' && tag[quote] != '\''))
            continue;
        size_t end = tag.find(tag[quote], quote + 1);
        if (end == std::string_view::npos)
            return std::nullopt;
        return tag.substr(quote + 1, end - quote - 1);
    }
    return std::nullopt;
}

// Where the first <pcast> tag of version 1.0 ends; null when there is none.
std::optional<size_t> FindPcastMarker(std::string_view text)
{
    for (size_t at = text.find(kPcastMarker); at != std::string_view::npos; at = text.find(kPcastMarker, at + 1)) {
        const size_t end = text.find('>', at);
        if (end == std::string_view::npos)
            return std::nullopt;
        if (FindAttribute(text.substr(at, end - at), "version") == kPcastVersion)
            return end + 1;
    }
    return std::nullopt;
}

// The text as it may stand in an XML element or attribute.
std::string XmlText(std::string_view text)
{
    return EscapeMarkupText(CleanUnicodeText(text, LineBreaks::kSpaced), MarkupQuotes::kEscaped);
}

} // namespace

std::optional<std::string> FeedAddressFromFile(std::string_view url)
{
    url = TrimWhiteSpace(url);
    for (const auto& [scheme, replacement] : kFeedSchemes) {
        if (!StartsWithIgnoringCase(url, scheme))
            continue;
        const std::string_view rest = url.substr(scheme.size());
        if (rest.empty() || rest.front() == '/')
            return std::nullopt;
        if (std::any_of(rest.begin(), rest.end(), [](char c) { return uint8_t(c) <= ' ' || c == 0x7F; }))
            return std::nullopt;
        // Nor bytes that are no UTF-8, or control characters beyond ASCII.
        if (CleanUnicodeText(rest, LineBreaks::kKept) != rest)
            return std::nullopt;
        std::string address = std::string(replacement) + std::string(rest);
        if (address.size() > AccessURLField::kMaxBytes)
            return std::nullopt;
        return address;
    }
    return std::nullopt;
}

/* ---- Web location files ---- */

std::optional<SubscriptionFileRecord> ReadWeblocText(std::string_view text)
{
    std::string error;
    std::optional<PlistValue> root = ParsePropertyList(text, &error);
    if (!root) {
        LogInfo("A web location file is no property list: %s", error.c_str());
        return std::nullopt;
    }
    const PlistValue* url = root->Find(kWeblocURLKey);
    const std::string* urlText = url ? url->AsString() : nullptr;
    std::optional<std::string> address = urlText ? FeedAddressFromFile(*urlText) : std::nullopt;
    if (!address)
        return std::nullopt;
    SubscriptionFileRecord record;
    record.rssURL = *address;
    if (const PlistValue* name = root->Find(kWeblocNameKey); name && name->AsString())
        record.name = OneLineText(*name->AsString());
    if (const PlistValue* home = root->Find(kWeblocHomeKey); home && home->AsString())
        record.homeURL = HomeAddressFromFile(*home->AsString());
    if (std::optional<int64_t> checkType = IntegerValue(root->Find(kWeblocCheckTypeKey)))
        record.checkType = ClampCheckType(*checkType);
    if (std::optional<int64_t> options = IntegerValue(root->Find(kWeblocOptionsKey)))
        record.options = uint16_t(uint64_t(*options) & kWeblocReadOptionsMask);
    return record;
}

std::optional<SubscriptionFileRecord> GetRssRecordFromWebloc(const std::filesystem::path& file)
{
    std::optional<std::string> text = GetDataFromFile(file);
    if (!text)
        return std::nullopt;
    return ReadWeblocText(*text);
}

std::string MakeWeblocText(const SubscriptionList& subscription)
{
    PlistDictionary entries;
    entries.push_back(
        {std::string(kWeblocURLKey), {CleanUnicodeText(subscription.accessURL.view(), LineBreaks::kSpaced)}});
    entries.push_back({std::string(kWeblocNameKey), {CleanUnicodeText(subscription.name.view(), LineBreaks::kSpaced)}});
    if (!subscription.homeURL.empty())
        entries.push_back(
            {std::string(kWeblocHomeKey), {CleanUnicodeText(subscription.homeURL.view(), LineBreaks::kSpaced)}});
    entries.push_back({std::string(kWeblocCheckTypeKey), {int64_t(subscription.checkType)}});
    entries.push_back({std::string(kWeblocOptionsKey), {int64_t(subscription.options & kWeblocOptionsMask)}});
    return WritePropertyList(PlistValue{std::move(entries)});
}

/* ---- Podcast files ---- */

PcastReading ReadPcastText(std::string_view text)
{
    PcastReading reading;
    std::optional<size_t> body = FindPcastMarker(text);
    if (!body) {
        reading.status = PcastStatus::kNoPcastMarker;
        return reading;
    }
    reading.status = PcastStatus::kNoFeedAddress;
    const size_t link = text.find("<link", *body);
    const size_t linkEnd = link == std::string_view::npos ? link : text.find('>', link);
    if (linkEnd == std::string_view::npos)
        return reading;
    std::optional<std::string_view> href = FindAttribute(text.substr(link, linkEnd - link), "href");
    std::optional<std::string> address = href ? FeedAddressFromFile(DecodeFileText(*href)) : std::nullopt;
    if (!address)
        return reading;
    reading.status = PcastStatus::kRead;
    reading.record.rssURL = *address;
    if (std::optional<std::string_view> title = FindElementText(text, "title", *body))
        reading.record.name = OneLineText(DecodeFileText(*title));
    if (std::optional<std::string_view> subtitle = FindElementText(text, "subtitle", *body))
        reading.record.description = OneLineText(DecodeFileText(*subtitle));
    return reading;
}

PcastReading GetRssRecordFromPcast(const std::filesystem::path& file)
{
    std::optional<std::string> text = GetDataFromFile(file);
    if (!text)
        return {};
    return ReadPcastText(*text);
}

std::string MakePcastText(const SubscriptionList& subscription)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<pcast version=\"1.0\">\n  <channel>\n";
    text += "    <link rel=\"feed\" type=\"application/rss+xml\" href=\"" + XmlText(subscription.accessURL.view()) +
        "\"/>\n";
    text += "    <title>" + XmlText(subscription.name.view()) + "</title>\n";
    text += "    <subtitle>" + XmlText(subscription.description.view()) + "</subtitle>\n";
    if (subscription.parent && !subscription.parent->name.empty())
        text += "    <category>" + XmlText(subscription.parent->name.view()) + "</category>\n";
    text += "  </channel>\n</pcast>\n";
    return text;
}

/* ---- Writing into a folder ---- */

NewFileResult SaveSubscriptionAsWebloc(const std::filesystem::path& folder, const SubscriptionList& subscription)
{
    return PutDataToNewFile(folder, subscription.name.view(), kWeblocSuffix, MakeWeblocText(subscription));
}

NewFileResult SaveSubscriptionAsPcast(const std::filesystem::path& folder, const SubscriptionList& subscription)
{
    return PutDataToNewFile(folder, subscription.name.view(), kPcastSuffix, MakePcastText(subscription));
}
