// The preferences file "Varnoke.prefs" in the preferences folder: a keyed
// store holding the two settings records, window positions, window parameter
// blocks and the proxy user name. Passwords are the secret store's; an old
// file's proxy password is moved there once at start. Every write keeps the
// file private to the user (0600) and is atomic. A file or entry that cannot
// be read gives the caller's defaults and is never deleted for it.
#pragma once

#include "platform/FourCharCode.h"
#include "platform/Status.h"
#include "settings/SettingsRecords.h"
#include "settings/SettingsTypes.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

constexpr char kPreferencesFileName[] = "Varnoke.prefs";

// Entry types and IDs.
constexpr FourCharCode kSettingsRecordType = MakeFourCharCode("Envr");
constexpr FourCharCode kExtendedSettingsRecordType = MakeFourCharCode("EEnv");
constexpr FourCharCode kWindowBoundsType = MakeFourCharCode("wPos");
constexpr FourCharCode kWindowParamsType = MakeFourCharCode("wPrm");
constexpr FourCharCode kProxyAuthType = MakeFourCharCode("pAut");
constexpr FourCharCode kFontFamilyNameType = MakeFourCharCode("fNam");
constexpr int16_t kSettingsRecordID = 128;
constexpr int16_t kProxyUserID = 128;
constexpr int16_t kProxyPasswordID = 129; // older files only: moved to the secret store
constexpr size_t kProxyAuthSize = 64;     // each credential, NUL-terminated
// The font families chosen by name (Linux has no family numbers): the
// description pane's and the ticker's, UTF-8 without a NUL.
constexpr int16_t kHtmlFontNameID = 130;
constexpr int16_t kTickerFontNameID = 140;
constexpr size_t kFontFamilyNameLimit = 255;

// Window IDs: the keys of 'wPos' and 'wPrm'.
constexpr int16_t kViewerWindowID = 200; // bounds; 24-byte parameters
constexpr int16_t kPresetListWindowID = 201;
constexpr int16_t kFilterWindowID = 202;
constexpr int16_t kSettingsWindowID = 203;
constexpr int16_t kNewSubscriptionSheetID = 300; // 6-byte parameters

// <preferences folder>/Varnoke.prefs (the folder is created when missing).
std::filesystem::path GetUserPreferencesFile();

/* ---- Settings records ---- */

// The stored settings record; null when the file or the entry is missing,
// or the entry is too short to be one (then logged, and a copy of the file
// is kept as "Varnoke.prefs.damaged" before any later save replaces the
// entry). No repairs are applied here. Cost: reads the whole file.
std::optional<SettingsRecord> LoadSettingsRecord();
std::optional<ExtendedSettingsRecord> LoadExtendedSettingsRecord();

// Stores the record, replacing the old one and keeping every other entry;
// creates the file when missing. kResFileNotFoundErr when the file exists
// but cannot be read (it is then left untouched), else the write's status.
// Cost: reads and rewrites the whole file.
OSStatus SaveSettingsRecord(const SettingsRecord& environs);
OSStatus SaveExtendedSettingsRecord(const ExtendedSettingsRecord& environs);

/* ---- Windows ---- */

// The saved bounds of window `id`; null when none are stored, or the stored
// entry is not a rectangle with positive width and height (logged).
std::optional<Rect> LoadWindowBounds(int16_t id);
OSStatus SaveWindowBounds(int16_t id, const Rect& bounds);

// The parameter block of window `id`, exactly `length` bytes: the stored
// block cut to `length`, or padded with zeros when it is shorter. Null when
// none is stored.
std::optional<std::string> LoadWindowParams(int16_t id, size_t length);
OSStatus SaveWindowParams(int16_t id, std::string_view block);

/* ---- Font families ---- */

// The family name stored under `id`; empty when none is stored.
std::string LoadFontFamilyName(int16_t id);
// Stores `name`, cut to kFontFamilyNameLimit bytes (an empty name too: it
// stands for the family of the record's number).
OSStatus SaveFontFamilyName(int16_t id, std::string_view name);

/* ---- Proxy credentials ---- */

struct ProxySetting {
    std::string user;     // at most 63 bytes; empty when none is stored
    std::string password; // at most 63 bytes, kept in the secret store
};

// The secret store's account of the proxy password.
constexpr char kProxySecretAccount[] = "credentials";

// Both empty first; the user from its entry, the password from the secret
// store (or, until it is moved, from an old file's entry).
ProxySetting LoadProxySetting();

// Stores both, each cut to 63 bytes: the user in the file, the password in
// the secret store (an empty one is deleted there). Returns the first failure.
OSStatus SaveProxySetting(std::string_view user, std::string_view password);

// Moves the proxy password of an older file into the secret store and
// removes its entry; the entry stays when the store refuses it (logged).
// Once at start; nothing to do costs one read of the file.
void MoveProxyPasswordToSecretStore();
