// The entries of "Varnoke.prefs" and their layouts. The keyed store does the
// file work (atomic rewrites, damaged and unreadable files); this file gives
// each entry its meaning and refuses entries too short for their layout.
#include "settings/PreferencesFile.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/ResourceStore.h"
#include "platform/SecretStore.h"
#include "platform/UnicodeText.h"
#include "settings/ByteFields.h"

namespace fs = std::filesystem;

constexpr size_t kRectSize = 8;

fs::path GetUserPreferencesFile()
{
    return GetUserPreferencesFolder() / kPreferencesFileName;
}

static std::optional<std::string> GetPreferencesEntry(FourCharCode type, int16_t id)
{
    return GetResourceFile(GetUserPreferencesFile(), type, id);
}

static OSStatus PutPreferencesEntry(std::string_view block, FourCharCode type, int16_t id)
{
    return PutResourceFile(block, type, id, GetUserPreferencesFile(), FileMode::kPrivate);
}

// An entry that cannot be read will be replaced by the next save; a copy of
// the whole file keeps what it held.
static void KeepDamagedPreferences()
{
    KeepDamagedFileCopy(GetUserPreferencesFile());
}

static void ReportShortEntry(FourCharCode type, int16_t id, size_t size, size_t expected)
{
    LogFailure("Preferences entry '%s' %d has %zu bytes, fewer than %zu; using the defaults",
               FourCharCodeToString(type).c_str(), int(id), size, expected);
}

/* ---- Settings records ---- */

std::optional<SettingsRecord> LoadSettingsRecord()
{
    // A missing entry is not damage: it returns null here with no report and no copy of the file,
    // and the caller keeps its defaults.
    std::optional<std::string> block = GetPreferencesEntry(kSettingsRecordType, kSettingsRecordID);
    if (!block)
        return std::nullopt;
    std::optional<SettingsRecord> environs = UnflattenSettingsRecord(*block);
    // Unflattening fails only on a block shorter than 196 bytes, so the report can name that size
    // as the one expected.
    if (!environs) {
        ReportShortEntry(kSettingsRecordType, kSettingsRecordID, block->size(), kSettingsRecordSize);
        KeepDamagedPreferences();
    }
    return environs;
}

std::optional<ExtendedSettingsRecord> LoadExtendedSettingsRecord()
{
    // The extended record uses the same ID 128 as the settings record; entries are keyed by type
    // and ID together, so the two never collide.
    std::optional<std::string> block = GetPreferencesEntry(kExtendedSettingsRecordType, kSettingsRecordID);
    if (!block)
        return std::nullopt;
    std::optional<ExtendedSettingsRecord> environs = UnflattenExtendedSettingsRecord(*block);
    if (!environs) {
        ReportShortEntry(kExtendedSettingsRecordType, kSettingsRecordID, block->size(), kExtendedSettingsRecordSize);
        KeepDamagedPreferences();
    }
    return environs;
}

OSStatus SaveSettingsRecord(const SettingsRecord& environs)
{
    return PutPreferencesEntry(FlattenSettingsRecord(environs), kSettingsRecordType, kSettingsRecordID);
}

OSStatus SaveExtendedSettingsRecord(const ExtendedSettingsRecord& environs)
{
    return PutPreferencesEntry(FlattenExtendedSettingsRecord(environs), kExtendedSettingsRecordType, kSettingsRecordID);
}

/* ---- Windows ---- */

std::optional<Rect> LoadWindowBounds(int16_t id)
{
    std::optional<std::string> block = GetPreferencesEntry(kWindowBoundsType, id);
    if (!block)
        return std::nullopt;
    // Unlike a short settings record, a short bounds entry is only logged: no copy of the file is
    // kept, and the caller gets null.
    if (block->size() < kRectSize) {
        ReportShortEntry(kWindowBoundsType, id, block->size(), kRectSize);
        return std::nullopt;
    }
    ByteFieldReader reader(*block);
    Rect bounds;
    // Each field is read unsigned and cast back, so negative coordinates survive: a left of -20 is
    // stored as 0xFFEC and read back as -20.
    bounds.top = int16_t(reader.UInt16());
    bounds.left = int16_t(reader.UInt16());
    bounds.bottom = int16_t(reader.UInt16());
    bounds.right = int16_t(reader.UInt16());
    // A zero width or height counts as empty too, so a top of 100 with a bottom of 100 is refused.
    if (bounds.bottom <= bounds.top || bounds.right <= bounds.left) {
        LogFailure("Stored bounds of window %d are empty (%d, %d, %d, %d); using the default", int(id), bounds.top,
                   bounds.left, bounds.bottom, bounds.right);
        return std::nullopt;
    }
    return bounds;
}

OSStatus SaveWindowBounds(int16_t id, const Rect& bounds)
{
    ByteFieldWriter writer;
    // The same order as LoadWindowBounds reads; changing one without the other swaps the
    // coordinates.
    writer.UInt16(uint16_t(bounds.top));
    writer.UInt16(uint16_t(bounds.left));
    writer.UInt16(uint16_t(bounds.bottom));
    writer.UInt16(uint16_t(bounds.right));
    return PutPreferencesEntry(writer.Bytes(), kWindowBoundsType, id);
}

std::optional<std::string> LoadWindowParams(int16_t id, size_t length)
{
    std::optional<std::string> block = GetPreferencesEntry(kWindowParamsType, id);
    if (block)
        block->resize(length, '\0');
    return block;
}

OSStatus SaveWindowParams(int16_t id, std::string_view block)
{
    // Stored at whatever length it has; LoadWindowParams fixes the length on the way back.
    return PutPreferencesEntry(block, kWindowParamsType, id);
}

/* ---- Font families ---- */

// The name as stored: up to a NUL, at most the limit, whole characters.
static std::string FontFamilyNameText(std::string_view bytes)
{
    // find returns npos for a name with no NUL, and substr(0, npos) then keeps all of it before
    // the cut to 255 bytes.
    std::string name(bytes.substr(0, bytes.find('\0')));
    CutUTF8Text(name, kFontFamilyNameLimit);
    return name;
}

std::string LoadFontFamilyName(int16_t id)
{
    std::optional<std::string> block = GetPreferencesEntry(kFontFamilyNameType, id);
    if (!block)
        return {};
    return FontFamilyNameText(*block);
}

OSStatus SaveFontFamilyName(int16_t id, std::string_view name)
{
    // Saving through the same cut as loading means a name read back equals the name that was
    // stored.
    return PutPreferencesEntry(FontFamilyNameText(name), kFontFamilyNameType, id);
}

/* ---- Proxy credentials ---- */

static std::string LoadProxyCredential(int16_t id)
{
    std::optional<std::string> block = GetPreferencesEntry(kProxyAuthType, id);
    if (!block)
        return {};
    // Read at the fixed 64-byte width, so at most 63 bytes, up to the first NUL, come back.
    return ByteFieldReader(*block).Text(kProxyAuthSize);
}

static std::string CutProxyCredential(std::string_view credential)
{
    ByteFieldWriter writer;
    // The round trip through writer and reader gives a password the exact cut a file entry would
    // give it, so both sources yield at most 63 bytes.
    writer.Text(credential, kProxyAuthSize);
    return ByteFieldReader(writer.Bytes()).Text(kProxyAuthSize);
}

ProxySetting LoadProxySetting()
{
    ProxySetting setting;
    setting.user = LoadProxyCredential(kProxyUserID);
    // The secret store wins; the old file entry is read only while the store holds no password.
    if (std::optional<std::string> password = LoadSecret(kSecretServiceProxy, kProxySecretAccount))
        setting.password = CutProxyCredential(*password);
    else
        setting.password = LoadProxyCredential(kProxyPasswordID);
    return setting;
}

static OSStatus SaveProxyCredential(int16_t id, std::string_view credential)
{
    ByteFieldWriter writer;
    writer.Text(credential, kProxyAuthSize);
    return PutPreferencesEntry(writer.Bytes(), kProxyAuthType, id);
}

// Removes an old file's password entry; a file without one is not rewritten.
static OSStatus RemoveOldProxyPassword()
{
    OSStatus status = RemoveResourceFile(kProxyAuthType, kProxyPasswordID, GetUserPreferencesFile());
    // A file with no old entry reports not-found, which counts as success here.
    return status == kResNotFoundErr ? kNoErr : status;
}

OSStatus SaveProxySetting(std::string_view user, std::string_view password)
{
    OSStatus status = SaveProxyCredential(kProxyUserID, user);
    if (status != kNoErr)
        return status;
    // The password reaches the secret store before the old entry is removed, so a refused store
    // leaves the old password where it was.
    status = SaveSecret(kSecretServiceProxy, kProxySecretAccount, CutProxyCredential(password));
    if (status != kNoErr)
        return status;
    return RemoveOldProxyPassword();
}

void MoveProxyPasswordToSecretStore()
{
    std::optional<std::string> block = GetPreferencesEntry(kProxyAuthType, kProxyPasswordID);
    if (!block)
        return;
    std::string password = ByteFieldReader(*block).Text(kProxyAuthSize);
    // An empty stored password is not sent to the store, but its entry is still removed below.
    if (!password.empty() && SaveSecret(kSecretServiceProxy, kProxySecretAccount, password) != kNoErr) {
        LogFailure("The proxy password stays in %s: the secret store refused it", kPreferencesFileName);
        return;
    }
    // If removal fails after the store took the password, both hold it; LoadProxySetting reads the
    // store first, so the store's copy is the one used.
    if (RemoveOldProxyPassword() != kNoErr) {
        LogFailure("Cannot remove the proxy password from %s", kPreferencesFileName);
        return;
    }
    if (!password.empty())
        LogInfo("The proxy password moved from %s to the secret store", kPreferencesFileName);
}
