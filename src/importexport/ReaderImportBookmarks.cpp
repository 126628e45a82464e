// The readers of the subscription files that come from other desktops:
// NetNewsWire's preferences, Safari's bookmarks and a Firefox bookmarks
// export. NetNewsWire's and Firefox's files are scanned as text, not
// parsed, so a stray element does not cost the rest of the file; Safari's
// goes through our property-list reader.
#include "importexport/ReaderImport.h"

#include "feeds/References.h"
#include "feeds/UTF8.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

constexpr std::string_view kBinaryPlistMagic = "bplist";
constexpr std::string_view kWhiteSpace = " \t\r\n";
constexpr size_t kMaxReferenceBytes = 12; // "&#x10FFFF;" and the longest entity name fit

/* ---- Shared text checks ---- */

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string LowerCase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// A NUL or another control byte (tabs and line ends aside) marks a file
// that is not text: a binary file picked by mistake, or a damaged one.
bool HasControlBytes(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
    });
}

bool CheckTextFile(std::string_view text, std::string& error)
{
    if (text.empty()) {
        error = "the file is empty";
        return false;
    }
    if (HasControlBytes(text)) {
        error = "the file is not a text file";
        return false;
    }
    return true;
}

bool CheckPropertyListText(std::string_view text, std::string& error)
{
    if (text.starts_with(kBinaryPlistMagic)) {
        error = "the file is a binary property list; save it as XML first (plistutil -i FILE -f xml -o COPY)";
        return false;
    }
    if (!CheckTextFile(text, error))
        return false;
    const size_t open = text.find("<plist");
    if (open == std::string_view::npos) {
        error = "the file is not a property list";
        return false;
    }
    if (text.find("</plist>", open) == std::string_view::npos) {
        error = "the property list is cut short";
        return false;
    }
    return true;
}

/* ---- NetNewsWire ---- */

// Where the scan of one entry stands: each key must come on its own line
// and its value on the next.
enum class EntryScan { kWaitHome, kHomeValue, kWaitName, kNameValue, kWaitRss, kRssValue };

// The text after "<string>" on `line`, up to the next "<" or the line's
// end; null when the line has no "<string>".
std::optional<std::string_view> StringValueOnLine(std::string_view line)
{
    constexpr std::string_view kOpen = "<string>";
    const size_t open = line.find(kOpen);
    if (open == std::string_view::npos)
        return std::nullopt;
    std::string_view value = line.substr(open + kOpen.size());
    return value.substr(0, value.find('<'));
}

bool Contains(std::string_view line, std::string_view what)
{
    return line.find(what) != std::string_view::npos;
}

/* ---- Safari ---- */

// A feed-scheme address made the web address it names; null for any other
// scheme. "feed:https://..." and "feed:http://..." name the address after
// "feed:".
std::optional<std::string> WebAddressOfFeedScheme(std::string_view url)
{
    if (StartsWithIgnoringCase(url, "feeds://"))
        return "https://" + std::string(url.substr(8));
    if (StartsWithIgnoringCase(url, "feed://"))
        return "http://" + std::string(url.substr(7));
    if (StartsWithIgnoringCase(url, "feed:"))
        return std::string(url.substr(5));
    return std::nullopt;
}

const std::string* StringAt(const PlistValue& dictionary, std::string_view key)
{
    const PlistValue* value = dictionary.Find(key);
    return value ? value->AsString() : nullptr;
}

// Depth-first through every "Children" array, as Safari nests its folders.
// The property-list reader bounds the nesting, so the recursion is bounded.
void CollectSafariFeeds(const PlistValue& dictionary, std::vector<ImportOutline>& outlines)
{
    const PlistValue* uri = dictionary.Find("URIDictionary");
    const std::string* address = uri ? StringAt(*uri, "") : nullptr;
    if (!address)
        address = StringAt(dictionary, "URLString");
    if (address) {
        if (std::optional<std::string> web = WebAddressOfFeedScheme(*address)) {
            ImportOutline outline;
            outline.url = std::move(*web);
            const std::string* title = uri ? StringAt(*uri, "title") : nullptr;
            if (!title)
                title = StringAt(dictionary, "Title");
            if (title)
                outline.name = *title;
            outlines.push_back(std::move(outline));
        }
    }
    const PlistValue* children = dictionary.Find("Children");
    const PlistArray* members = children ? children->AsArray() : nullptr;
    if (!members)
        return;
    for (const PlistValue& member : *members) {
        if (member.AsDictionary())
            CollectSafariFeeds(member, outlines);
    }
}

/* ---- Firefox ---- */

// One tag of the export: its name upper-cased and its attributes' text.
struct MarkupTag {
    std::string name;
    std::string_view attributes;
    size_t end = 0; // just after the ">"
};

// The tag opening at `at` (a "<"); null when it does not end.
std::optional<MarkupTag> ReadTag(std::string_view text, size_t at)
{
    size_t nameEnd = at + 1;
    while (nameEnd < text.size() && !Contains(" \t\r\n>", std::string_view(&text[nameEnd], 1)))
        ++nameEnd;
    char quote = 0;
    for (size_t i = nameEnd; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            MarkupTag tag;
            for (char n : text.substr(at + 1, nameEnd - at - 1))
                tag.name += char(std::toupper(static_cast<unsigned char>(n)));
            tag.attributes = text.substr(nameEnd, i - nameEnd);
            tag.end = i + 1;
            return tag;
        }
    }
    return std::nullopt;
}

// The value of attribute `wanted` (any case), quoted or bare; null when the
// tag does not have it.
std::optional<std::string_view> AttributeValue(std::string_view attributes, std::string_view wanted)
{
    size_t at = 0;
    while (at < attributes.size()) {
        at = attributes.find_first_not_of(kWhiteSpace, at);
        if (at == std::string_view::npos)
            break;
        size_t nameEnd = at;
        while (nameEnd < attributes.size() && attributes[nameEnd] != '=' &&
               !Contains(kWhiteSpace, attributes.substr(nameEnd, 1)))
            ++nameEnd;
        const std::string_view name = attributes.substr(at, nameEnd - at);
        at = attributes.find_first_not_of(kWhiteSpace, nameEnd);
        if (at == std::string_view::npos || attributes[at] != '=') {
            if (EqualsIgnoringCase(name, wanted))
                return std::string_view();
            continue;
        }
        at = attributes.find_first_not_of(kWhiteSpace, at + 1);
        if (at == std::string_view::npos)
            break;
        std::string_view value;
        if (attributes[at] == '"' || attributes[at] == '\'') {
            const size_t close = attributes.find(attributes[at], at + 1);
            const size_t end = close == std::string_view::npos ? attributes.size() : close;
            value = attributes.substr(at + 1, end - at - 1);
            at = end + 1;
        } else {
            const size_t end = std::min(attributes.find_first_of(kWhiteSpace, at), attributes.size());
            value = attributes.substr(at, end - at);
            at = end;
        }
        if (EqualsIgnoringCase(name, wanted))
            return value;
    }
    return std::nullopt;
}

// The text after a tag up to the next tag, its references resolved and its
// surrounding white space dropped.
std::string TextAfterTag(std::string_view text, size_t at)
{
    std::string_view content = text.substr(at, text.find('<', at) - at);
    const size_t first = content.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos)
        return {};
    content = content.substr(first, content.find_last_not_of(kWhiteSpace) - first + 1);
    return DecodeReaderText(content);
}

// The bookmark folders Firefox itself keeps (the toolbar, other bookmarks):
// their members count as if they were at the top.
bool IsFirefoxRootFolder(std::string_view attributes)
{
    return AttributeValue(attributes, "PERSONAL_TOOLBAR_FOLDER").has_value() ||
        AttributeValue(attributes, "UNFILED_BOOKMARKS_FOLDER").has_value();
}

// The scan's place in the folders: one entry per open list, true when the
// list is a folder of the person's own (it adds a level).
struct FolderScan {
    std::vector<bool> lists;
    bool nextListCounts = false; // a folder heading was read; its list follows
    uint32_t depth = 0;
};

std::optional<ImportOutline> BookmarkOutline(std::string_view attributes, std::string name, uint32_t depth)
{
    const std::optional<std::string_view> link = AttributeValue(attributes, "HREF");
    const std::optional<std::string_view> feed = AttributeValue(attributes, "FEEDURL");
    ImportOutline outline;
    if (feed && !feed->empty()) {
        outline.url = DecodeReaderText(*feed);
        if (link)
            outline.homeURL = DecodeReaderText(*link);
    } else if (link && LooksLikeFeedAddress(DecodeReaderText(*link))) {
        outline.url = DecodeReaderText(*link);
    } else {
        return std::nullopt;
    }
    outline.name = std::move(name);
    outline.depth = depth;
    return outline;
}

} // namespace

/* ---- Character references ---- */

std::string DecodeReaderText(std::string_view text)
{
    if (text.find('&') == std::string_view::npos || text.size() > kMaxTextBytes)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const size_t amp = text.find('&', at);
        if (amp == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, amp - at));
        at = amp + 1;
        const std::string_view rest = text.substr(at, kMaxReferenceBytes);
        const size_t semicolon = rest.find(';');
        if (!rest.empty() && rest[0] == '#' && semicolon != std::string_view::npos) {
            const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
            const std::string_view digits = rest.substr(hex ? 2 : 1, semicolon - (hex ? 2 : 1));
            uint32_t codePoint = 0;
            const auto [end, failure] =
                std::from_chars(digits.data(), digits.data() + digits.size(), codePoint, hex ? 16 : 10);
            const bool character =
                codePoint != 0 && codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
            if (!digits.empty() && failure == std::errc() && end == digits.data() + digits.size() && character) {
                char bytes[utf8::kMaxSequenceBytes];
                out.append(bytes, utf8::Encode(codePoint, bytes));
                at += semicolon + 1;
                continue;
            }
        } else if (size_t length = 0; uint8_t latin1 = HTMLSpecialChar(rest, length)) {
            // The table's values are ISO 8859-1 codes, which are Unicode's first 256.
            char bytes[utf8::kMaxSequenceBytes];
            out.append(bytes, utf8::Encode(latin1, bytes));
            at += length;
            continue;
        }
        out += '&';
    }
    return out;
}

bool LooksLikeFeedAddress(std::string_view url)
{
    const std::string lower = LowerCase(url);
    if (lower.starts_with("feed:") || lower.starts_with("feeds:"))
        return true;
    if (Contains(lower, "/feed") || Contains(lower, "/rss"))
        return true;
    const std::string_view path = std::string_view(lower).substr(0, lower.find_first_of("?#"));
    for (std::string_view suffix : {".rss", ".xml", ".atom", ".rdf"}) {
        if (path.ends_with(suffix))
            return true;
    }
    return false;
}

/* ---- The readers ---- */

bool ReadNetNewsWireSubscriptions(std::string_view text, ReaderDocument& document, std::string& error)
{
    if (!CheckPropertyListText(text, error))
        return false;
    document = {};
    EntryScan scan = EntryScan::kWaitHome;
    ImportOutline entry;
    size_t at = 0;
    while (at < text.size()) {
        const size_t lineEnd = std::min(text.find_first_of("\r\n", at), text.size());
        const std::string_view line = text.substr(at, lineEnd - at);
        at = lineEnd + 1;
        switch (scan) {
        case EntryScan::kWaitHome:
            if (Contains(line, "<key>home</key>")) {
                entry = {};
                scan = EntryScan::kHomeValue;
            }
            break;
        case EntryScan::kHomeValue:
            if (std::optional<std::string_view> value = StringValueOnLine(line)) {
                entry.homeURL = DecodeReaderText(*value);
                scan = EntryScan::kWaitName;
            } else {
                scan = EntryScan::kWaitHome;
            }
            break;
        case EntryScan::kWaitName:
            if (Contains(line, "<key>name</key>"))
                scan = EntryScan::kNameValue;
            else if (Contains(line, "</dict>"))
                scan = EntryScan::kWaitHome;
            break;
        case EntryScan::kNameValue:
            if (std::optional<std::string_view> value = StringValueOnLine(line)) {
                entry.name = DecodeReaderText(*value);
                scan = EntryScan::kWaitRss;
            } else {
                scan = EntryScan::kWaitHome;
            }
            break;
        case EntryScan::kWaitRss:
            if (Contains(line, "<key>rss</key>"))
                scan = EntryScan::kRssValue;
            else if (Contains(line, "</dict>"))
                scan = EntryScan::kWaitHome;
            break;
        case EntryScan::kRssValue:
            if (std::optional<std::string_view> value = StringValueOnLine(line)) {
                entry.url = DecodeReaderText(*value);
                document.outlines.push_back(std::move(entry));
            }
            scan = EntryScan::kWaitHome;
            break;
        }
    }
    return true;
}

bool ReadSafariFeedBookmarks(std::string_view text, ReaderDocument& document, std::string& error)
{
    if (!CheckPropertyListText(text, error))
        return false;
    std::string detail;
    std::optional<PlistValue> root = ParsePropertyList(text, &detail);
    if (!root) {
        error = "the bookmarks file is damaged (" + detail + ")";
        return false;
    }
    if (!root->AsDictionary()) {
        error = "the property list holds no bookmarks";
        return false;
    }
    document = {};
    CollectSafariFeeds(*root, document.outlines);
    return true;
}

bool ReadFirefoxBookmarks(std::string_view text, ReaderDocument& document, std::string& error)
{
    if (!CheckTextFile(text, error))
        return false;
    document = {};
    FolderScan folders;
    bool sawList = false;
    for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at)) {
        std::optional<MarkupTag> tag = ReadTag(text, at);
        if (!tag) {
            error = "the bookmarks file is cut short inside a tag";
            return false;
        }
        at = tag->end;
        if (tag->name == "DL") {
            sawList = true;
            folders.lists.push_back(folders.nextListCounts);
            folders.depth += folders.nextListCounts ? 1 : 0;
            folders.nextListCounts = false;
        } else if (tag->name == "/DL") {
            if (folders.lists.empty()) {
                error = "the bookmarks file is damaged: a folder ends that was never begun";
                return false;
            }
            folders.depth -= folders.lists.back() ? 1 : 0;
            folders.lists.pop_back();
        } else if (tag->name == "H3") {
            const bool root = IsFirefoxRootFolder(tag->attributes);
            folders.nextListCounts = !root;
            if (!root)
                document.outlines.push_back(
                    ImportOutline{TextAfterTag(text, at), {}, {}, kCheckAtLaunch, folders.depth});
        } else if (tag->name == "A") {
            if (std::optional<ImportOutline> outline =
                    BookmarkOutline(tag->attributes, TextAfterTag(text, at), folders.depth))
                document.outlines.push_back(std::move(*outline));
        }
    }
    if (!sawList) {
        error = "the file is not a bookmarks export";
        return false;
    }
    if (!folders.lists.empty()) {
        error = "the bookmarks file is cut short: " + std::to_string(folders.lists.size()) + " folders do not end";
        return false;
    }
    return true;
}
