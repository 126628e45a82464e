// The decisions of the new-subscription sheets without their widgets: the
// answer codes, the remembered choices kept in the preferences file, the
// interval and search-engine menus, the keyword and credential checks, and
// how an accepted sheet fills the caller's subscription template.
#pragma once

#include "model/SubscriptionList.h"
#include "platform/Status.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

/* ---- Answers ---- */

// What every sheet returns.
enum SheetAnswer : int {
    kSheetOK = 1,
    kSheetCancel = 2,      // also when the sheet could not be made
    kSheetThird = 3,       // the sheet's third button
    kSheetKindChanged = 4, // the kind pop-up asked for the other sheet
};

// The kinds the new-subscription sheet switches between (gSiteType).
enum NewSubscriptionKind : int16_t { kNewKindFeed = 1, kNewKindMail = 2 };

/* ---- Remembered choices ---- */

// The choices the next sheet proposes again, also after a restart: the
// preferences file's 'wPrm' block 300, three big-endian 16-bit fields.
struct SheetChoices {
    uint16_t rssCheck = kCheckAtLaunch; // a feed's last check interval (checkType)
    uint16_t popCheck = kCheckAtLaunch; // a mail account's last check interval
    uint16_t searchEngine = 1;          // the last search engine, 1-based
    friend bool operator==(const SheetChoices&, const SheetChoices&) = default;
};
constexpr size_t kSheetChoicesSize = 6;

std::string EncodeSheetChoices(const SheetChoices& params);
// A field out of its menu's range is read as its default, so that a damaged
// block selects a real item and is never written back as it was.
SheetChoices DecodeSheetChoices(std::string_view block);

// The run's choices, read from the preferences file on the first call.
SheetChoices& GetSheetChoices();
// Stores the run's choices; the write's status.
OSStatus SaveSheetChoices();
// The next GetSheetChoices reads the file again, as a new run would.
void ForgetSheetChoices();

// The last search keywords of this run (never stored).
std::string& SearchKeyword();

/* ---- The menus ---- */

// The interval pop-up: item N (from 0 here) is check type N.
struct CheckTypeItem {
    CheckType type;
    const char* label; // English; the sheet translates it
};
std::span<const CheckTypeItem> CheckTypeItems();
bool IsCheckTypeValue(uint32_t value);

// Search services that answer a query with a feed: the menu's names and the
// address prefix the URL-encoded keywords follow.
struct SearchEngine {
    const char* name;
    const char* queryPrefix;
};
std::span<const SearchEngine> SearchEngines();

/* ---- Checks ---- */

// Search keywords fit into 58 bytes of UTF-8 (19 Japanese characters, not 20).
constexpr size_t kSearchKeywordBytes = 58;
enum class KeywordCheck { kAccepted, kEmpty, kTooLong };
KeywordCheck CheckSearchKeywords(std::string_view keywords);

// A proxy user name or password: not empty, ASCII, at most 63 bytes.
constexpr size_t kProxyCredentialBytes = 63;
bool IsProxyCredentialText(std::string_view text);

// The query form of `text`: it ends at the text's end or at its first byte
// below 32; a space becomes "+", letters, digits and - * . @ _ stay, every
// other byte becomes "%" and two lowercase hexadecimal digits.
std::string URLEncode(std::string_view text);

/* ---- Filling the template ---- */

// Each clears `result` first.
void FillFeedTemplate(SubscriptionList& result, std::string_view feedURL, CheckType check);
void FillMailTemplate(SubscriptionList& result, std::string_view name, std::string_view server,
                      std::string_view account, CheckType check);
void FillFolderTemplate(SubscriptionList& result, std::string_view name);
// The engine by its 0-based menu index; the keywords already checked. Logs
// "NewsSearchURL=...".
void FillSearchTemplate(SubscriptionList& result, size_t engine, std::string_view keywords);
void FillKeywordListTemplate(SubscriptionList& result, std::string_view keywords);
