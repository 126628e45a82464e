// The response readers. Every JSON answer passes one gate first (size, a
// web page where JSON should be, the JSON itself, an object at the top);
// then each reader walks its own shape. Members of the wrong type count as
// missing, so a number where a string belongs never reaches the caller.
#include "sync/SyncReaders.h"

#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/UnicodeText.h"
#include "sync/SyncIds.h"

#include <array>
#include <charconv>
#include <cstdint>

constexpr size_t kMaxTokenBytes = 1024;
constexpr std::string_view kLabelInfix = "/label/";
constexpr std::string_view kReadStateSuffix = "/state/com.google/read";
constexpr std::string_view kStarredStateSuffix = "/state/com.google/starred";
constexpr int64_t kMicrosecondsPerSecond = 1000000;
constexpr int64_t kMillisecondsPerSecond = 1000;
constexpr char32_t kLastCodePoint = 0x10FFFF;

/* ---- Refusals ---- */

static std::nullopt_t Refuse(std::string* reason, std::string_view what, std::string text)
{
    LogFailure("the server's answer to %.*s is refused: %s", int(what.size()), what.data(), text.c_str());
    if (reason != nullptr)
        *reason = std::move(text);
    return std::nullopt;
}

static void LogSkipped(std::string_view what, size_t skipped, std::string_view why)
{
    if (skipped == 0)
        return;
    LogFailure("%zu entries of the server's answer to %.*s were left out: %.*s", skipped, int(what.size()), what.data(),
               int(why.size()), why.data());
}

static std::string_view TrimSpace(std::string_view text)
{
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A token goes into a header field and a form: printable ASCII only, no
// white space, nothing a form gives meaning to.
static bool IsTokenText(std::string_view text)
{
    if (text.empty() || text.size() > kMaxTokenBytes)
        return false;
    for (char c : text)
        if (uint8_t(c) <= ' ' || uint8_t(c) >= 0x7F || c == '&' || c == '=')
            return false;
    return true;
}

static bool LooksLikeWebPage(std::string_view body)
{
    std::string_view start = TrimSpace(body).substr(0, 1);
    return start == "<";
}

// The gate every JSON answer passes: the document's top-level object.
static std::optional<JsonValue> ReadJsonAnswer(std::string_view body, std::string_view what, std::string* reason)
{
    if (body.size() > kMaxSyncAnswerBytes)
        return Refuse(reason, what, "it is larger than " + std::to_string(kMaxSyncAnswerBytes >> 20) + " MB");
    if (TrimSpace(body).empty())
        return Refuse(reason, what, "it is empty");
    if (LooksLikeWebPage(body))
        return Refuse(reason, what, "it is a web page, not JSON (an error page, or not the reader API's address)");
    JsonError error;
    std::optional<JsonValue> document = ParseJson(body, &error);
    if (!document)
        return Refuse(reason, what,
                      "it is not whole JSON (" + error.reason + " at line " + std::to_string(error.line) + ")");
    if (document->AsObject() == nullptr)
        return Refuse(reason, what, "it is not a JSON object");
    return document;
}

/* ---- Small readers of members ---- */

static std::string StringMember(const JsonValue& object, std::string_view key)
{
    const std::string* text = object.FindString(key);
    return text != nullptr ? *text : std::string();
}

// The "href" of the first entry of an array of links.
static std::string FirstHref(const JsonValue& object, std::string_view key)
{
    const JsonValue* links = object.Find(key);
    const JsonArray* array = links != nullptr ? links->AsArray() : nullptr;
    if (array == nullptr)
        return {};
    for (const JsonValue& link : *array)
        if (const std::string* href = link.FindString("href"); href != nullptr && !href->empty())
            return *href;
    return {};
}

// A whole number written as a number or as a string of digits.
static std::optional<int64_t> IntegerMember(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.Find(key);
    if (value == nullptr)
        return std::nullopt;
    if (std::optional<int64_t> number = value->AsInteger())
        return number;
    const std::string* text = value->AsString();
    if (text == nullptr)
        return std::nullopt;
    int64_t number = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), number);
    if (error != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return number;
}

// The array member `key`, or null when it is missing, null or no array.
static const JsonArray* ArrayMember(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.Find(key);
    return value != nullptr ? value->AsArray() : nullptr;
}

/* ---- Titles ---- */

// The character a numeric reference's digits name; null for none, NUL, a
// surrogate or past U+10FFFF.
static std::optional<char32_t> NumericReference(std::string_view digits)
{
    int base = 10;
    if (digits.starts_with('x') || digits.starts_with('X')) {
        base = 16;
        digits.remove_prefix(1);
    }
    uint32_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > kLastCodePoint)
        return std::nullopt;
    return char32_t(value);
}

std::string DecodeTitleReferences(std::string_view text)
{
    // Columns: the reference's name, the character it stands for.
    static constexpr std::array<std::pair<std::string_view, char>, 5> kNamed = {{
        {"amp", '&'},
        {"lt", '<'},
        {"gt", '>'},
        {"quot", '"'},
        {"apos", '\''},
    }};
    constexpr size_t kLongestReference = 10;
    std::string decoded;
    decoded.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        size_t semicolon = text[at] == '&' ? text.find(';', at) : std::string_view::npos;
        if (semicolon == std::string_view::npos || semicolon - at > kLongestReference) {
            decoded.push_back(text[at++]);
            continue;
        }
        std::string_view name = text.substr(at + 1, semicolon - at - 1);
        bool replaced = false;
        if (name.starts_with('#')) {
            if (std::optional<char32_t> c = NumericReference(name.substr(1))) {
                AppendUTF8(decoded, *c);
                replaced = true;
            }
        } else {
            for (const auto& [entity, c] : kNamed) {
                if (name == entity) {
                    decoded.push_back(c);
                    replaced = true;
                }
            }
        }
        if (!replaced) {
            decoded.push_back(text[at++]);
            continue;
        }
        at = semicolon + 1;
    }
    return decoded;
}

/* ---- Sign-in ---- */

std::optional<std::string> ReadClientLogin(std::string_view body, std::string* reason)
{
    constexpr std::string_view kWhat = "the sign-in";
    if (LooksLikeWebPage(body))
        return Refuse(reason, kWhat, "it is a web page, not a sign-in answer");
    while (!body.empty()) {
        size_t end = std::min(body.find('\n'), body.size());
        std::string_view line = TrimSpace(body.substr(0, end));
        body.remove_prefix(std::min(end + 1, body.size()));
        if (!line.starts_with("Auth="))
            continue;
        std::string_view auth = line.substr(5);
        if (!IsTokenText(auth))
            return Refuse(reason, kWhat, "its Auth value is not a token");
        return std::string(auth);
    }
    return Refuse(reason, kWhat, "it holds no Auth value");
}

std::optional<std::string> ReadWriteToken(std::string_view body, std::string* reason)
{
    constexpr std::string_view kWhat = "the token request";
    std::string_view token = TrimSpace(body);
    if (token.empty())
        return Refuse(reason, kWhat, "it is empty");
    if (LooksLikeWebPage(token))
        return Refuse(reason, kWhat, "it is a web page, not a token");
    if (!IsTokenText(token))
        return Refuse(reason, kWhat, "it is not a token");
    return std::string(token);
}

/* ---- Lists ---- */

static SyncCategory CategoryFromLabel(const std::string& id, const std::string& label)
{
    size_t infix = id.find(kLabelInfix);
    std::string name = label;
    if (name.empty() && infix != std::string::npos)
        name = id.substr(infix + kLabelInfix.size());
    return {id, DecodeTitleReferences(name)};
}

std::optional<std::vector<SyncFeed>> ReadSubscriptionList(std::string_view body, std::string* reason)
{
    constexpr std::string_view kWhat = "subscription/list";
    std::optional<JsonValue> document = ReadJsonAnswer(body, kWhat, reason);
    if (!document)
        return std::nullopt;
    const JsonArray* subscriptions = ArrayMember(*document, "subscriptions");
    if (subscriptions == nullptr)
        return Refuse(reason, kWhat, "it has no list of subscriptions");
    std::vector<SyncFeed> feeds;
    size_t skipped = 0;
    for (const JsonValue& entry : *subscriptions) {
        SyncFeed feed;
        feed.id = StringMember(entry, "id");
        if (feed.id.empty()) {
            ++skipped;
            continue;
        }
        feed.title = DecodeTitleReferences(StringMember(entry, "title"));
        feed.url = StringMember(entry, "url");
        // Servers that give no url name the feed by it: "feed/<address>".
        if (feed.url.empty() && feed.id.starts_with("feed/") && feed.id.find("://") != std::string::npos)
            feed.url = feed.id.substr(5);
        feed.homeURL = StringMember(entry, "htmlUrl");
        feed.iconURL = StringMember(entry, "iconUrl");
        if (const JsonArray* categories = ArrayMember(entry, "categories")) {
            for (const JsonValue& category : *categories) {
                std::string id = StringMember(category, "id");
                if (id.find(kLabelInfix) != std::string::npos)
                    feed.categories.push_back(id);
            }
        }
        feeds.push_back(std::move(feed));
    }
    LogSkipped(kWhat, skipped, "a subscription without an id");
    return feeds;
}

std::optional<std::vector<SyncCategory>> ReadTagList(std::string_view body, std::string* reason)
{
    constexpr std::string_view kWhat = "tag/list";
    std::optional<JsonValue> document = ReadJsonAnswer(body, kWhat, reason);
    if (!document)
        return std::nullopt;
    const JsonArray* tags = ArrayMember(*document, "tags");
    if (tags == nullptr)
        return Refuse(reason, kWhat, "it has no list of tags");
    std::vector<SyncCategory> categories;
    for (const JsonValue& tag : *tags) {
        std::string id = StringMember(tag, "id");
        if (id.find(kLabelInfix) == std::string::npos)
            continue; // a state such as starred, or no id at all
        SyncCategory category = CategoryFromLabel(id, StringMember(tag, "label"));
        if (!category.label.empty())
            categories.push_back(std::move(category));
    }
    return categories;
}

/* ---- Items ---- */

std::optional<SyncIdPage> ReadItemIds(std::string_view body, std::string* reason)
{
    constexpr std::string_view kWhat = "stream/items/ids";
    std::optional<JsonValue> document = ReadJsonAnswer(body, kWhat, reason);
    if (!document)
        return std::nullopt;
    SyncIdPage page;
    const JsonValue* references = document->Find("itemRefs");
    if (references != nullptr && !references->IsNull() && references->AsArray() == nullptr)
        return Refuse(reason, kWhat, "its itemRefs is not a list");
    size_t skipped = 0;
    if (const JsonArray* array = references != nullptr ? references->AsArray() : nullptr) {
        page.ids.reserve(array->size());
        for (const JsonValue& reference : *array) {
            const std::string* id = reference.FindString("id");
            std::optional<std::string> longId = id != nullptr ? LongItemId(*id) : std::nullopt;
            if (!longId) {
                ++skipped;
                continue;
            }
            page.ids.push_back(std::move(*longId));
        }
    }
    LogSkipped(kWhat, skipped, "an id that is no item id");
    // A continuation may come as a string or as a number.
    if (const JsonValue* continuation = document->Find("continuation")) {
        if (const std::string* text = continuation->AsString())
            page.continuation = *text;
        else if (const JsonNumber* number = continuation->AsNumber())
            page.continuation = number->text;
    }
    return page;
}

static bool HasStateCategory(const JsonValue& entry, std::string_view suffix)
{
    const JsonArray* categories = ArrayMember(entry, "categories");
    if (categories == nullptr)
        return false;
    for (const JsonValue& category : *categories)
        if (const std::string* text = category.AsString(); text != nullptr && text->ends_with(suffix))
            return true;
    return false;
}

static std::string ContentMember(const JsonValue& entry, std::string_view key)
{
    const JsonValue* content = entry.Find(key);
    if (content == nullptr)
        return {};
    if (const std::string* text = content->AsString())
        return *text;
    return StringMember(*content, "content");
}

// Seconds since 1970: "published", else the crawl time in micro- or
// milliseconds; 0 when none is readable.
static int64_t ItemTime(const JsonValue& entry)
{
    if (std::optional<int64_t> published = IntegerMember(entry, "published"); published && *published > 0)
        return *published;
    if (std::optional<int64_t> micro = IntegerMember(entry, "timestampUsec"); micro && *micro > 0)
        return *micro / kMicrosecondsPerSecond;
    if (std::optional<int64_t> milli = IntegerMember(entry, "crawlTimeMsec"); milli && *milli > 0)
        return *milli / kMillisecondsPerSecond;
    return 0;
}

static std::optional<SyncItem> ReadItem(const JsonValue& entry)
{
    const std::string* rawId = entry.FindString("id");
    std::optional<std::string> id = rawId != nullptr ? LongItemId(*rawId) : std::nullopt;
    if (!id)
        return std::nullopt;
    SyncItem item;
    item.id = std::move(*id);
    if (const JsonValue* origin = entry.Find("origin"))
        item.feedId = StringMember(*origin, "streamId");
    item.title = DecodeTitleReferences(StringMember(entry, "title"));
    item.link = FirstHref(entry, "canonical");
    if (item.link.empty())
        item.link = FirstHref(entry, "alternate");
    item.author = StringMember(entry, "author");
    item.contentHtml = ContentMember(entry, "content");
    if (item.contentHtml.empty())
        item.contentHtml = ContentMember(entry, "summary");
    item.enclosureURL = FirstHref(entry, "enclosure");
    item.published = ItemTime(entry);
    item.read = HasStateCategory(entry, kReadStateSuffix);
    item.starred = HasStateCategory(entry, kStarredStateSuffix);
    return item;
}

std::optional<std::vector<SyncItem>> ReadItemContents(std::string_view body, std::string* reason)
{
    constexpr std::string_view kWhat = "stream/items/contents";
    std::optional<JsonValue> document = ReadJsonAnswer(body, kWhat, reason);
    if (!document)
        return std::nullopt;
    const JsonValue* entries = document->Find("items");
    if (entries == nullptr || (!entries->IsNull() && entries->AsArray() == nullptr))
        return Refuse(reason, kWhat, "it has no list of items");
    std::vector<SyncItem> items;
    size_t skipped = 0;
    if (const JsonArray* array = entries->AsArray()) {
        items.reserve(array->size());
        for (const JsonValue& entry : *array) {
            std::optional<SyncItem> item = ReadItem(entry);
            if (!item) {
                ++skipped;
                continue;
            }
            items.push_back(std::move(*item));
        }
    }
    LogSkipped(kWhat, skipped, "an item without a readable id");
    return items;
}

/* ---- Changes ---- */

std::optional<std::string> ReadQuickAdd(std::string_view body, std::string* reason)
{
    constexpr std::string_view kWhat = "quickadd";
    std::optional<JsonValue> document = ReadJsonAnswer(body, kWhat, reason);
    if (!document)
        return std::nullopt;
    std::string streamId = StringMember(*document, "streamId");
    if (streamId.empty()) {
        std::string error = StringMember(*document, "error");
        return Refuse(reason, kWhat, error.empty() ? "it names no new subscription" : "the server said: " + error);
    }
    return streamId;
}

bool ReadEditAnswer(std::string_view body, std::string* reason)
{
    if (TrimSpace(body) == "OK")
        return true;
    Refuse(reason, "a change", LooksLikeWebPage(body) ? "it is a web page, not OK" : "it is not OK");
    return false;
}
