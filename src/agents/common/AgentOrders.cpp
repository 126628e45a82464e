// Orders to and from property lists. Building goes through the platform's
// writer only, so any headline, address or body arrives as it was given.
#include "agents/common/AgentOrders.h"

#include "platform/PropertyList.h"

#include <initializer_list>
#include <optional>

namespace {

// Every text key of every order is written through this, so each one reaches the writer as a
// string value under its key.
PlistEntry TextEntry(const char* key, const std::string& value)
{
    return PlistEntry{key, PlistValue{value}};
}

// The order's bytes as a property list, or the reason they are not one.
Result<PlistValue> ReadOrderList(std::string_view bytes)
{
    // The checks run cheapest first, and the length check comes before the scan for a NUL and
    // before the parse. An order of 10 * 1024 * 1024 = 10485760 bytes passes it, and one of
    // 10485761 bytes is refused by its length alone.
    if (bytes.empty())
        return RefuseOrder("an empty order");
    if (bytes.size() > kMaximumOrderBytes)
        return RefuseOrder("an order of " + std::to_string(bytes.size()) + " bytes, more than " +
                           std::to_string(kMaximumOrderBytes));
    // A NUL anywhere refuses the order here, so the parser never sees one.
    if (bytes.find('\0') != std::string_view::npos)
        return RefuseOrder("an order holding a NUL byte");
    std::string problem;
    // On failure the parser fills problem, and the refusal quotes it in parentheses.
    std::optional<PlistValue> root = ParsePropertyList(bytes, &problem);
    if (!root)
        return RefuseOrder("not a property list (" + problem + ")");
    return std::move(*root);
}

// A refusal from ReadOrderList passes through unchanged. Only a root that parsed but is not a
// dictionary gets this function's own reason.
Result<PlistValue> ReadOrderDictionary(std::string_view bytes)
{
    Result<PlistValue> root = ReadOrderList(bytes);
    if (root && !root->AsDictionary())
        return RefuseOrder("the order is not a dictionary");
    return root;
}

// A missing key and a key of another type get different reasons, each naming the key, so a refusal
// tells which key is at fault and why.
Result<std::string> ReadText(const PlistValue& dictionary, const char* key)
{
    const PlistValue* found = dictionary.Find(key);
    if (!found)
        return RefuseOrder(std::string("the key ") + key + " is missing");
    const std::string* text = found->AsString();
    if (!text)
        return RefuseOrder(std::string("the key ") + key + " is not a string");
    return *text;
}

// Whether a text key may hold an empty text; an address may not.
enum class EmptyText { kAllowed, kRefused };

// One text key of an order and the field it is read into.
struct OrderTextKey {
    const char* key;
    std::string* field;
    EmptyText empty;
};

// Reads the keys in the order given; the first one missing, not a text, or
// empty where it may not be refuses the order.
Result<void> ReadTextKeys(const PlistValue& dictionary, std::initializer_list<OrderTextKey> keys)
{
    // Keys are read in list order and the first problem stops the loop. The fields of earlier keys
    // are already filled and later ones are left as they were, but every caller drops the whole
    // record on a failure.
    for (const OrderTextKey& key : keys) {
        Result<std::string> text = ReadText(dictionary, key.key);
        if (!text)
            return text.GetFailure();
        // The empty check comes after the type check, so a missing key is reported as missing,
        // never as empty.
        if (key.empty == EmptyText::kRefused && text->empty())
            return RefuseOrder(std::string("the key ") + key.key + " is empty");
        *key.field = std::move(*text);
    }
    return {};
}

} // namespace

/* ---- Building ---- */

std::string BuildMailOrder(const MailOrder& order)
{
    // These key names are the ones ParseMailOrder reads, and maxLength goes in as an integer;
    // renaming a key here needs the same change in the reader.
    PlistDictionary entries;
    entries.push_back(TextEntry("smtpHost", order.smtpHost));
    entries.push_back(TextEntry("fromAddress", order.fromAddress));
    entries.push_back(TextEntry("toAddress", order.toAddress));
    entries.push_back(TextEntry("mailSubject", order.mailSubject));
    entries.push_back(TextEntry("mailBody", order.mailBody));
    entries.push_back(PlistEntry{"maxLength", PlistValue{order.maxLength}});
    return WritePropertyList(PlistValue{std::move(entries)});
}

std::string BuildUploadOrder(const UploadOrder& order)
{
    PlistDictionary entries;
    entries.push_back(TextEntry("filePath", order.filePath));
    entries.push_back(TextEntry("uploadPath", order.uploadPath));
    entries.push_back(TextEntry("userID", order.userID));
    return WritePropertyList(PlistValue{std::move(entries)});
}

// The root is an array holding one dictionary per item, the shape ParseDownloadOrder reads. An
// empty order builds an empty array, which ParseDownloadOrder refuses.
std::string BuildDownloadOrder(const DownloadOrder& order)
{
    PlistArray items;
    for (const DownloadOrderItem& item : order) {
        PlistDictionary entries;
        entries.push_back(TextEntry("url", item.url));
        entries.push_back(TextEntry("title", item.title));
        entries.push_back(TextEntry("site", item.site));
        items.push_back(PlistValue{std::move(entries)});
    }
    return WritePropertyList(PlistValue{std::move(items)});
}

PlistValue MakeConverterSettingsList(const ConverterSettings& settings)
{
    PlistDictionary entries;
    entries.push_back(TextEntry("title", settings.title));
    entries.push_back(TextEntry("site", settings.site));
    entries.push_back(TextEntry("date", settings.date));
    // The date is always written, even when empty. The language is written only when set;
    // ParseConverterSettings leaves a missing language empty, so the settings read back the same.
    if (!settings.language.empty())
        entries.push_back(TextEntry("language", settings.language));
    return PlistValue{std::move(entries)};
}

/* ---- Reading ---- */

Result<MailOrder> ParseMailOrder(std::string_view bytes)
{
    Result<PlistValue> dictionary = ReadOrderDictionary(bytes);
    if (!dictionary)
        return dictionary.GetFailure();
    MailOrder order;
    Result<void> texts = ReadTextKeys(*dictionary,
                                      {{"smtpHost", &order.smtpHost, EmptyText::kRefused},
                                       {"fromAddress", &order.fromAddress, EmptyText::kRefused},
                                       {"toAddress", &order.toAddress, EmptyText::kRefused},
                                       {"mailSubject", &order.mailSubject, EmptyText::kAllowed},
                                       {"mailBody", &order.mailBody, EmptyText::kAllowed}});
    if (!texts)
        return texts.GetFailure();
    // maxLength is checked only after all the text keys, so a text problem is reported first. Zero
    // passes and any negative value is refused.
    const PlistValue* length = dictionary->Find("maxLength");
    if (!length)
        return RefuseOrder("the key maxLength is missing");
    if (!length->AsInteger())
        return RefuseOrder("the key maxLength is not an integer");
    if (*length->AsInteger() < 0)
        return RefuseOrder("the key maxLength is negative");
    order.maxLength = *length->AsInteger();
    return order;
}

Result<UploadOrder> ParseUploadOrder(std::string_view bytes)
{
    Result<PlistValue> dictionary = ReadOrderDictionary(bytes);
    if (!dictionary)
        return dictionary.GetFailure();
    UploadOrder order;
    // Both paths must be non-empty; userID may be an empty text.
    Result<void> texts = ReadTextKeys(*dictionary,
                                      {{"filePath", &order.filePath, EmptyText::kRefused},
                                       {"uploadPath", &order.uploadPath, EmptyText::kRefused},
                                       {"userID", &order.userID, EmptyText::kAllowed}});
    if (!texts)
        return texts.GetFailure();
    return order;
}

Result<DownloadOrder> ParseDownloadOrder(std::string_view bytes)
{
    Result<PlistValue> root = ReadOrderList(bytes);
    if (!root)
        return root.GetFailure();
    const PlistArray* items = root->AsArray();
    if (!items)
        return RefuseOrder("the order is not an array");
    // An array with no items is refused, so an accepted order always holds at least one download.
    if (items->empty())
        return RefuseOrder("the order holds no download");
    DownloadOrder order;
    for (const PlistValue& item : *items) {
        if (!item.AsDictionary())
            return RefuseOrder("a download that is not a dictionary");
        DownloadOrderItem entry;
        Result<void> texts = ReadTextKeys(item,
                                          {{"url", &entry.url, EmptyText::kRefused},
                                           {"title", &entry.title, EmptyText::kAllowed},
                                           {"site", &entry.site, EmptyText::kAllowed}});
        // order.size() counts the items already taken, so the prefix is the failing item's 1-based
        // number. A missing url in the third item gives "download 3: the key url is missing".
        if (!texts)
            return RefuseOrder("download " + std::to_string(order.size() + 1) + ": " + texts.Reason());
        order.push_back(std::move(entry));
    }
    return order;
}

Result<ConverterSettings> ParseConverterSettings(std::string_view bytes)
{
    Result<PlistValue> dictionary = ReadOrderDictionary(bytes);
    if (!dictionary)
        return dictionary.GetFailure();
    ConverterSettings settings;
    // Title and site must be present as texts, but either may be empty.
    Result<void> texts = ReadTextKeys(
        *dictionary, {{"title", &settings.title, EmptyText::kAllowed}, {"site", &settings.site, EmptyText::kAllowed}});
    if (!texts)
        return texts.GetFailure();
    // Date and language are optional. A key that is present must be a string, and one that is
    // absent leaves its field empty.
    for (auto [key, value] : {std::pair{"date", &settings.date}, std::pair{"language", &settings.language}}) {
        if (!dictionary->Find(key))
            continue;
        Result<std::string> text = ReadText(*dictionary, key);
        if (!text)
            return text.GetFailure();
        *value = std::move(*text);
    }
    return settings;
}
