// The new-subscription sheets' remembered choices, menus, checks and
// templates. The choices are module state: read once a run, written after
// every accepted feed, mail or search sheet.
#include "dialogs/SheetParams.h"

#include "net/HttpURL.h"
#include "platform/Log.h"
#include "settings/PreferencesFile.h"

#include <algorithm>

// Empty until GetSheetChoices first reads the preferences file, and empty again after
// ForgetSheetChoices.
static std::optional<SheetChoices> gParams;
static std::string gSearchKeyword;

/* ---- Remembered choices ---- */

static void PutUInt16(std::string& block, uint16_t value)
{
    // High byte first, so 0x0102 is written as the bytes 01 02.
    block.push_back(char(value >> 8));
    block.push_back(char(value));
}

static uint16_t GetUInt16(std::string_view block, size_t offset)
{
    // A block too short for the field yields 0, which DecodeSheetChoices then checks like any
    // stored value.
    if (block.size() < offset + 2)
        return 0;
    return uint16_t((uint8_t(block[offset]) << 8) | uint8_t(block[offset + 1]));
}

// Three two-byte fields at offsets 0, 2 and 4 give the 6-byte block that kSheetChoicesSize names;
// DecodeSheetChoices reads the same offsets.
std::string EncodeSheetChoices(const SheetChoices& params)
{
    std::string block;
    PutUInt16(block, params.rssCheck);     // 0
    PutUInt16(block, params.popCheck);     // 2
    PutUInt16(block, params.searchEngine); // 4
    return block;
}

SheetChoices DecodeSheetChoices(std::string_view block)
{
    const SheetChoices defaults;
    SheetChoices params;
    params.rssCheck = GetUInt16(block, 0);
    params.popCheck = GetUInt16(block, 2);
    params.searchEngine = GetUInt16(block, 4);
    // A check field must index a row of the interval menu, so 0 to 5 is kept. The engine is
    // 1-based, so with the menu's 2 entries only 1 and 2 survive, and 0 or 3 falls back to 1.
    if (!IsCheckTypeValue(params.rssCheck))
        params.rssCheck = defaults.rssCheck;
    if (!IsCheckTypeValue(params.popCheck))
        params.popCheck = defaults.popCheck;
    if (params.searchEngine < 1 || params.searchEngine > SearchEngines().size())
        params.searchEngine = defaults.searchEngine;
    return params;
}

SheetChoices& GetSheetChoices()
{
    // The file is read at most once per run unless ForgetSheetChoices clears the cache; a missing
    // block gives the defaults.
    if (!gParams) {
        std::optional<std::string> block = LoadWindowParams(kNewSubscriptionSheetID, kSheetChoicesSize);
        gParams = block ? DecodeSheetChoices(*block) : SheetChoices();
    }
    // Callers change the choices through this reference and then call SaveSheetChoices;
    // ForgetSheetChoices destroys the value it refers to.
    return *gParams;
}

OSStatus SaveSheetChoices()
{
    // Goes through GetSheetChoices, so a save before any read writes back what the file, or the
    // defaults, held.
    OSStatus status = SaveWindowParams(kNewSubscriptionSheetID, EncodeSheetChoices(GetSheetChoices()));
    if (status != kNoErr)
        LogFailure("the new-subscription choices were not saved (%d)", int(status));
    return status;
}

void ForgetSheetChoices()
{
    gParams.reset();
}

std::string& SearchKeyword()
{
    return gSearchKeyword;
}

/* ---- The menus ---- */

// The interval pop-up, in check type order: the type and its label.
constexpr CheckTypeItem kCheckTypeItems[] = {
    {kCheckManual, "Manually"},
    {kCheckAtLaunch, "At Launch"},
    {kCheckEvery10Min, "Every 10 Minutes"},
    {kCheckEvery30Min, "Every 30 Minutes"},
    {kCheckEveryHour, "Every Hour"},
    {kCheckEvery3Hours, "Every 3 Hours"},
};

std::span<const CheckTypeItem> CheckTypeItems()
{
    return kCheckTypeItems;
}

bool IsCheckTypeValue(uint32_t value)
{
    // Check types are the menu's row indices, so a value is valid exactly when it indexes
    // kCheckTypeItems, which means 0 to 5.
    return value < std::size(kCheckTypeItems);
}

// The menu's name, and the query address the encoded keywords follow.
constexpr SearchEngine kSearchEngines[] = {
    {"Bing News", "https://www.bing.com/news/search?format=rss&q="},
    {"Google News", "https://news.google.com/rss/search?q="},
};

std::span<const SearchEngine> SearchEngines()
{
    return kSearchEngines;
}

/* ---- Checks ---- */

KeywordCheck CheckSearchKeywords(std::string_view keywords)
{
    if (keywords.empty())
        return KeywordCheck::kEmpty;
    // The limit is in bytes, not characters: 19 three-byte characters take 57 bytes and pass,
    // while 20 take 60 and fail.
    if (keywords.size() > kSearchKeywordBytes)
        return KeywordCheck::kTooLong;
    return KeywordCheck::kAccepted;
}

bool IsProxyCredentialText(std::string_view text)
{
    if (text.empty() || text.size() > kProxyCredentialBytes)
        return false;
    // Any byte of 0x80 or above is refused, so a single non-ASCII character in UTF-8 rejects the
    // whole text.
    return std::all_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < 0x80; });
}

static bool IsQueryByteKept(uint8_t byte)
{
    // These are the bytes URLEncode copies unchanged; every other byte from 32 up, except the
    // space, is percent-escaped.
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
        byte == '-' || byte == '*' || byte == '.' || byte == '@' || byte == '_';
}

std::string URLEncode(std::string_view text)
{
    constexpr char kHexDigits[] = "0123456789abcdef";
    std::string encoded;
    for (char c : text) {
        const uint8_t byte = uint8_t(c);
        if (byte < 32)
            break;
        if (byte == ' ') {
            encoded += '+';
        } else if (IsQueryByteKept(byte)) {
            encoded += c;
        } else {
            // Each byte is escaped on its own, so a UTF-8 character becomes several escapes: é (C3
            // A9) gives %c3%a9.
            encoded += '%';
            encoded += kHexDigits[byte >> 4];
            encoded += kHexDigits[byte & 0x0F];
        }
    }
    return encoded;
}

/* ---- Filling the template ---- */

void FillFeedTemplate(SubscriptionList& result, std::string_view feedURL, CheckType check)
{
    result = SubscriptionList();
    result.siteType = kSiteTypeRSS;
    result.accessURL = feedURL;
    // Named by its address until its channel title names it; a password
    // written in it is the secret store's, not the name's.
    result.name = WithoutPassword(feedURL);
    result.checkType = check;
}

void FillMailTemplate(SubscriptionList& result, std::string_view name, std::string_view server,
                      std::string_view account, CheckType check)
{
    // The password is not kept: there is no private place for it yet.
    result = SubscriptionList();
    result.siteType = kSiteTypePOP;
    result.name = name;
    result.accessURL = server;
    result.account = account;
    result.checkType = check;
}

void FillFolderTemplate(SubscriptionList& result, std::string_view name)
{
    result = SubscriptionList();
    result.siteType = kSiteTypeGroup;
    result.name = name;
}

void FillSearchTemplate(SubscriptionList& result, size_t engine, std::string_view keywords)
{
    // The 0-based index is clamped to the last engine, so an index past the end, say 7, picks
    // index 1.
    const SearchEngine& chosen = kSearchEngines[std::min(engine, std::size(kSearchEngines) - 1)];
    result = SubscriptionList();
    result.siteType = kSiteTypeRSS;
    // The engine's menu name goes into account and the raw keywords into description, while the
    // address carries their encoded form. For example, "rust lang" on the second engine ends the
    // address in q=rust+lang and gets the name "( rust lang )".
    result.account = chosen.name;
    result.description = keywords;
    result.name = "( " + std::string(keywords) + " )";
    result.accessURL = std::string(chosen.queryPrefix) + URLEncode(keywords);
    result.checkType = kCheckManual;
    result.flags |= kSubscriptionFlagSearch;
    LogInfo("NewsSearchURL=%s", result.accessURL.c_str());
}

void FillKeywordListTemplate(SubscriptionList& result, std::string_view keywords)
{
    result = SubscriptionList();
    result.siteType = kSiteTypePseudo;
    result.name = keywords;
}
