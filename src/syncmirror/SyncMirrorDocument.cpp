// Writes mirrored items as a JSON Feed and takes back the items of the
// document written last time, as values, without parsing them into news.
#include "syncmirror/SyncMirrorDocument.h"

#include "platform/Json.h"

#include <cstdio>
#include <ctime>
#include <optional>
#include <unordered_set>
#include <vector>

constexpr std::string_view kJsonFeedVersion = "https://jsonfeed.org/version/1.1";

/* ---- Writing ---- */

static void AppendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
                out += escape;
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

// `"key":"value",` when the value is not empty.
static void AppendMember(std::string& out, std::string_view key, std::string_view value)
{
    if (value.empty())
        return;
    AppendJsonString(out, key);
    out += ':';
    AppendJsonString(out, value);
    out += ',';
}

// One item as the document holds it: the JSON Feed members the parser reads.
struct DocumentItem {
    std::string id;
    std::string url;
    std::string title;
    std::string contentHtml;
    std::string author;
    std::string date;
    std::string enclosure;
};

static void AppendItem(std::string& out, const DocumentItem& item)
{
    out += '{';
    AppendMember(out, "id", item.id);
    AppendMember(out, "url", item.url);
    AppendMember(out, "title", item.title);
    AppendMember(out, "content_html", item.contentHtml);
    AppendMember(out, "date_published", item.date);
    if (!item.author.empty()) {
        out += "\"authors\":[{";
        AppendMember(out, "name", item.author);
        out.back() = '}';
        out += "],";
    }
    if (!item.enclosure.empty()) {
        out += "\"attachments\":[{";
        AppendMember(out, "url", item.enclosure);
        out.back() = '}';
        out += "],";
    }
    out.back() = '}';
}

std::string FormatMirrorDate(int64_t seconds)
{
    if (seconds <= 0)
        return {};
    const time_t time = time_t(seconds);
    struct tm parts { };
    if (!gmtime_r(&time, &parts))
        return {};
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

/* ---- Reading the previous document ---- */

static std::string StringMember(const JsonValue& object, std::string_view key)
{
    const std::string* text = object.FindString(key);
    return text ? *text : std::string();
}

// The first object's `key` member of the array `arrayKey`.
static std::string FirstOfArray(const JsonValue& object, std::string_view arrayKey, std::string_view key)
{
    const JsonValue* array = object.Find(arrayKey);
    if (!array || !array->AsArray() || array->AsArray()->empty())
        return {};
    return StringMember(array->AsArray()->front(), key);
}

static std::vector<DocumentItem> ReadPreviousItems(std::string_view previous)
{
    std::vector<DocumentItem> items;
    if (previous.empty())
        return items;
    std::optional<JsonValue> root = ParseJson(previous);
    const JsonValue* array = root ? root->Find("items") : nullptr;
    if (!array || !array->AsArray())
        return items;
    for (const JsonValue& value : *array->AsArray()) {
        DocumentItem item{StringMember(value, "id"),
                          StringMember(value, "url"),
                          StringMember(value, "title"),
                          StringMember(value, "content_html"),
                          FirstOfArray(value, "authors", "name"),
                          StringMember(value, "date_published"),
                          FirstOfArray(value, "attachments", "url")};
        if (!item.id.empty())
            items.push_back(std::move(item));
    }
    return items;
}

std::string MergeMirrorDocument(std::string_view previous, std::string_view title, std::string_view home,
                                std::span<const SyncItem> items)
{
    std::vector<DocumentItem> merged;
    std::unordered_set<std::string_view> ids;
    for (const SyncItem& item : items) {
        if (merged.size() == kMirrorDocumentItems)
            break;
        if (!ids.insert(item.id).second)
            continue;
        merged.push_back({item.id, item.link, item.title, item.contentHtml, item.author,
                          FormatMirrorDate(item.published), item.enclosureURL});
    }
    // The ids above view `items`, which outlive this function's work.
    for (DocumentItem& item : ReadPreviousItems(previous)) {
        if (merged.size() == kMirrorDocumentItems)
            break;
        if (ids.count(item.id) == 0)
            merged.push_back(std::move(item));
    }

    std::string out = "{";
    AppendMember(out, "version", kJsonFeedVersion);
    AppendMember(out, "title", title);
    AppendMember(out, "home_page_url", home);
    out += "\"items\":[";
    for (const DocumentItem& item : merged) {
        AppendItem(out, item);
        out += ',';
    }
    if (!merged.empty())
        out.pop_back();
    out += "]}";
    return out;
}
