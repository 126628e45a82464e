// Orders to and from property lists. Building goes through the platform's
// writer only, so any headline, address or body arrives as it was given.
#include "agents/common/AgentOrders.h"

#include "platform/PropertyList.h"

namespace {

PlistEntry TextEntry(const char* key, const std::string& value)
{
    return PlistEntry{key, PlistValue{value}};
}

// The order's bytes as a property list, or null with the reason.
std::optional<PlistValue> ReadOrderList(std::string_view bytes, std::string& reason)
{
    if (bytes.empty()) {
        reason = "an empty order";
        return std::nullopt;
    }
    if (bytes.size() > kMaximumOrderBytes) {
        reason =
            "an order of " + std::to_string(bytes.size()) + " bytes, more than " + std::to_string(kMaximumOrderBytes);
        return std::nullopt;
    }
    if (bytes.find('\0') != std::string_view::npos) {
        reason = "an order holding a NUL byte";
        return std::nullopt;
    }
    std::string problem;
    std::optional<PlistValue> root = ParsePropertyList(bytes, &problem);
    if (!root)
        reason = "not a property list (" + problem + ")";
    return root;
}

bool ReadText(const PlistValue& dictionary, const char* key, std::string& value, std::string& reason)
{
    const PlistValue* found = dictionary.Find(key);
    if (!found) {
        reason = std::string("the key ") + key + " is missing";
        return false;
    }
    const std::string* text = found->AsString();
    if (!text) {
        reason = std::string("the key ") + key + " is not a string";
        return false;
    }
    value = *text;
    return true;
}

bool ReadAddress(const PlistValue& dictionary, const char* key, std::string& value, std::string& reason)
{
    if (!ReadText(dictionary, key, value, reason))
        return false;
    if (value.empty()) {
        reason = std::string("the key ") + key + " is empty";
        return false;
    }
    return true;
}

const PlistValue* RequireDictionary(const std::optional<PlistValue>& root, std::string& reason)
{
    if (!root)
        return nullptr;
    if (!root->AsDictionary()) {
        reason = "the order is not a dictionary";
        return nullptr;
    }
    return &*root;
}

} // namespace

/* ---- Building ---- */

std::string BuildMailOrder(const MailOrder& order)
{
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
    if (!settings.language.empty())
        entries.push_back(TextEntry("language", settings.language));
    return PlistValue{std::move(entries)};
}

/* ---- Reading ---- */

std::optional<MailOrder> ParseMailOrder(std::string_view bytes, std::string& reason)
{
    std::optional<PlistValue> root = ReadOrderList(bytes, reason);
    const PlistValue* dictionary = RequireDictionary(root, reason);
    if (!dictionary)
        return std::nullopt;
    MailOrder order;
    if (!ReadAddress(*dictionary, "smtpHost", order.smtpHost, reason) ||
        !ReadAddress(*dictionary, "fromAddress", order.fromAddress, reason) ||
        !ReadAddress(*dictionary, "toAddress", order.toAddress, reason) ||
        !ReadText(*dictionary, "mailSubject", order.mailSubject, reason) ||
        !ReadText(*dictionary, "mailBody", order.mailBody, reason))
        return std::nullopt;
    const PlistValue* length = dictionary->Find("maxLength");
    if (!length || !length->AsInteger()) {
        reason = length ? "the key maxLength is not an integer" : "the key maxLength is missing";
        return std::nullopt;
    }
    if (*length->AsInteger() < 0) {
        reason = "the key maxLength is negative";
        return std::nullopt;
    }
    order.maxLength = *length->AsInteger();
    return order;
}

std::optional<UploadOrder> ParseUploadOrder(std::string_view bytes, std::string& reason)
{
    std::optional<PlistValue> root = ReadOrderList(bytes, reason);
    const PlistValue* dictionary = RequireDictionary(root, reason);
    if (!dictionary)
        return std::nullopt;
    UploadOrder order;
    if (!ReadAddress(*dictionary, "filePath", order.filePath, reason) ||
        !ReadAddress(*dictionary, "uploadPath", order.uploadPath, reason) ||
        !ReadText(*dictionary, "userID", order.userID, reason))
        return std::nullopt;
    return order;
}

std::optional<DownloadOrder> ParseDownloadOrder(std::string_view bytes, std::string& reason)
{
    std::optional<PlistValue> root = ReadOrderList(bytes, reason);
    if (!root)
        return std::nullopt;
    const PlistArray* items = root->AsArray();
    if (!items) {
        reason = "the order is not an array";
        return std::nullopt;
    }
    if (items->empty()) {
        reason = "the order holds no download";
        return std::nullopt;
    }
    DownloadOrder order;
    for (const PlistValue& item : *items) {
        if (!item.AsDictionary()) {
            reason = "a download that is not a dictionary";
            return std::nullopt;
        }
        DownloadOrderItem entry;
        if (!ReadAddress(item, "url", entry.url, reason) || !ReadText(item, "title", entry.title, reason) ||
            !ReadText(item, "site", entry.site, reason)) {
            reason = "download " + std::to_string(order.size() + 1) + ": " + reason;
            return std::nullopt;
        }
        order.push_back(std::move(entry));
    }
    return order;
}

std::optional<ConverterSettings> ParseConverterSettings(std::string_view bytes, std::string& reason)
{
    std::optional<PlistValue> root = ReadOrderList(bytes, reason);
    const PlistValue* dictionary = RequireDictionary(root, reason);
    if (!dictionary)
        return std::nullopt;
    ConverterSettings settings;
    if (!ReadText(*dictionary, "title", settings.title, reason) ||
        !ReadText(*dictionary, "site", settings.site, reason))
        return std::nullopt;
    for (auto [key, value] : {std::pair{"date", &settings.date}, std::pair{"language", &settings.language}}) {
        if (dictionary->Find(key) && !ReadText(*dictionary, key, *value, reason))
            return std::nullopt;
    }
    return settings;
}
