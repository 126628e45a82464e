// The settings records of this run and their accessors. Loading falls back
// to the defaults for anything missing or damaged; saving goes through the
// preferences file, which keeps whatever it could not read. The upload
// password of the record in force is the secret store's: it is read from
// there at start and written there whenever it changes, never to the file.
#include "settings/CurrentSettings.h"

#include "platform/Log.h"
#include "platform/LoginStart.h"
#include "platform/SecretStore.h"
#include "platform/UnicodeText.h"
#include "settings/Configuration.h"
#include "settings/FontFamilies.h"
#include "settings/PreferencesFile.h"
#include "settings/StyleSheets.h"

#include <array>

static SettingsRecord gSettingsInForce = MakeDefaultSettingsRecord(VarnokeConfiguration());
static ExtendedSettingsRecord gExtendedSettingsInForce;
// The families chosen by name; empty: the family of the record's number.
static std::string gHtmlFontName;
static std::string gTickerFontName;

// Seconds between distributions for `mobilePeriod` 1 to 4.
constexpr std::array<uint32_t, 4> kMobileIntervals = {600, 1800, 3600, 10800};

// Flags stored as 16 bits are read by their low byte.
constexpr uint16_t kFlagByteMask = 0x00FF;

/* ---- The upload password ---- */

// Moves the password an older file kept in the stored record into the
// secret store, then writes the record again with the field empty. When the
// store refuses it, the record keeps it and it stays in force (logged).
static void MoveUploadPasswordToSecretStore(ExtendedSettingsRecord& stored)
{
    if (stored.mobileSitePass.empty())
        return;
    if (SaveSecret(kSecretServiceUpload, kUploadSecretAccount, stored.mobileSitePass) != kNoErr) {
        LogFailure("The upload password stays in %s: the secret store refused it", kPreferencesFileName);
        return;
    }
    ExtendedSettingsRecord cleared = stored;
    cleared.mobileSitePass.clear();
    if (SaveExtendedSettingsRecord(cleared) != kNoErr) {
        LogFailure("Cannot remove the upload password from %s", kPreferencesFileName);
        return;
    }
    LogInfo("The upload password moved from %s to the secret store", kPreferencesFileName);
    stored.mobileSitePass.clear();
}

static void LoadUploadPassword(ExtendedSettingsRecord& environs)
{
    if (!environs.mobileSitePass.empty())
        return; // still in the old record: the store refused it
    environs.mobileSitePass = LoadSecret(kSecretServiceUpload, kUploadSecretAccount).value_or("");
    CutExtendedSettingsRecordTexts(environs);
}

// Keeps `password` (already cut) as the upload password when it differs
// from the one in force.
static void StoreUploadPassword(const std::string& password)
{
    if (password == gExtendedSettingsInForce.mobileSitePass)
        return;
    if (SaveSecret(kSecretServiceUpload, kUploadSecretAccount, password) != kNoErr)
        LogFailure("The upload password could not be kept; it holds for this run only");
}

/* ---- Start and quit ---- */

void LoadSettings()
{
    LoadConfiguration();
    if (std::optional<SettingsRecord> stored = LoadSettingsRecord()) {
        RepairSettingsRecord(*stored);
        gSettingsInForce = std::move(*stored);
    } else {
        gSettingsInForce = MakeDefaultSettingsRecord(GetConfiguration());
    }
    MoveProxyPasswordToSecretStore();
    ExtendedSettingsRecord ext = LoadExtendedSettingsRecord().value_or(ExtendedSettingsRecord());
    MoveUploadPasswordToSecretStore(ext);
    LoadUploadPassword(ext);
    ext.mobileSmtpPass = LoadSecret(kSecretServiceMail, kSmtpSecretAccount).value_or("");
    gExtendedSettingsInForce = std::move(ext);
    gHtmlFontName = LoadFontFamilyName(kHtmlFontNameID);
    gTickerFontName = LoadFontFamilyName(kTickerFontNameID);
    SetupCSSFiles();
}

OSStatus SaveSettings()
{
    OSStatus status = SaveSettingsRecord(gSettingsInForce);
    for (OSStatus later :
         {SaveExtendedSettingsRecord(gExtendedSettingsInForce), SaveFontFamilyName(kHtmlFontNameID, gHtmlFontName),
          SaveFontFamilyName(kTickerFontNameID, gTickerFontName)}) {
        if (status == kNoErr)
            status = later;
    }
    return status;
}

/* ---- The records in force ---- */

const SettingsRecord& GetSettings()
{
    return gSettingsInForce;
}

const ExtendedSettingsRecord& GetExtendedSettings()
{
    return gExtendedSettingsInForce;
}

static bool IsFlagSet(uint16_t flag)
{
    return (flag & kFlagByteMask) != 0;
}

void SetSettings(const SettingsRecord& environs)
{
    if (IsFlagSet(environs.startAtLogin) != IsFlagSet(gSettingsInForce.startAtLogin))
        SetStartAtLogin(IsFlagSet(environs.startAtLogin));
    gSettingsInForce = environs;
    CutSettingsRecordTexts(gSettingsInForce);
}

void SetExtendedSettings(const ExtendedSettingsRecord& environs)
{
    ExtendedSettingsRecord cut = environs;
    CutExtendedSettingsRecordTexts(cut);
    StoreUploadPassword(cut.mobileSitePass);
    if (cut.mobileSmtpPass != gExtendedSettingsInForce.mobileSmtpPass &&
        SaveSecret(kSecretServiceMail, kSmtpSecretAccount, cut.mobileSmtpPass) != kNoErr)
        LogFailure("The SMTP password could not be kept; it holds for this run only");
    gExtendedSettingsInForce = std::move(cut);
}

/* ---- Accessors ---- */

bool OpensViewerAtStart()
{
    return IsFlagSet(gSettingsInForce.openStartup);
}

bool ShowsUnreadCounts()
{
    return IsFlagSet(gSettingsInForce.showCounts);
}

bool DistributesHotNews()
{
    return IsFlagSet(gSettingsInForce.mobileHotNews);
}

bool DistributesAutomatically()
{
    return IsFlagSet(gSettingsInForce.mobileAuto);
}

uint16_t ToolbarMode()
{
    return gSettingsInForce.toolbarMode;
}

uint16_t ToolbarSize()
{
    return gSettingsInForce.toolbarSize;
}

bool StartsAtLogin()
{
    return IsFlagSet(gSettingsInForce.startAtLogin);
}

bool KeepsBrowserInBackground()
{
    return gSettingsInForce.dontSwitchBrowser != 0;
}

uint16_t HeadlineTextSize()
{
    return gSettingsInForce.headlineSize;
}

int16_t DescriptionFontID()
{
    return gSettingsInForce.htmlFont;
}

uint16_t DescriptionTextSize()
{
    return gSettingsInForce.htmlSize;
}

bool UsesSiteIconStyle()
{
    return gSettingsInForce.useFaviconCSS != 0;
}

bool ExpandsFoldersAutomatically()
{
    return gSettingsInForce.autoExpand != 0;
}

int8_t SwitchesPaneAutomatically()
{
    return gSettingsInForce.autoSwitch;
}

int16_t TickerFontID()
{
    return gSettingsInForce.tickerFont;
}

uint16_t TickerTextSize()
{
    return gSettingsInForce.tickerSize;
}

uint16_t DistributionType()
{
    return gSettingsInForce.mobileType;
}

int32_t DistributionSizeLimit()
{
    return gSettingsInForce.mobileLimits;
}

bool UsesMediaPlayer()
{
    return gSettingsInForce.dontUseMediaPlayer == 0;
}

const RGBColor& UnreadHeadlineColor()
{
    return gSettingsInForce.unreadColor;
}

const RGBColor& ReadHeadlineColor()
{
    return gSettingsInForce.readColor;
}

const RGBColor& PermanentHeadlineColor()
{
    return gSettingsInForce.permColor;
}

const RGBColor& AlternateRowColor()
{
    return gSettingsInForce.alterColor;
}

const RGBColor& DownloadedHeadlineColor()
{
    return gSettingsInForce.downloadedColor;
}

const RGBColor& TickerTextColor()
{
    return gSettingsInForce.tickerColor;
}

std::optional<std::string> ChosenStyleSheet()
{
    if (gSettingsInForce.styleSheet.empty())
        return std::nullopt;
    return gSettingsInForce.styleSheet;
}

std::string_view DescriptionFontName()
{
    if (!gHtmlFontName.empty())
        return gHtmlFontName;
    return GetFontFamilyNameOrDefault(gSettingsInForce.htmlFont);
}

bool DescriptionFontIsDefault()
{
    return gHtmlFontName.empty() && gSettingsInForce.htmlFont == kDefaultHtmlFont;
}

std::string_view TickerFontName()
{
    if (!gTickerFontName.empty())
        return gTickerFontName;
    return GetFontFamilyNameOrDefault(gSettingsInForce.tickerFont);
}

// The record keeps a number for the family: the table's when it has one,
// the default's for the pane's own default, else the number it had.
static void SetFontFamily(std::string& stored, int16_t& id, std::string_view name, int16_t defaultID)
{
    stored = name;
    CutUTF8Text(stored, kFontFamilyNameLimit);
    if (name.empty())
        id = defaultID;
    else if (std::optional<int16_t> known = GetFontFamilyID(name))
        id = *known;
}

void SetDescriptionFontName(std::string_view name)
{
    SetFontFamily(gHtmlFontName, gSettingsInForce.htmlFont, name, kDefaultHtmlFont);
}

void SetTickerFontName(std::string_view name)
{
    SetFontFamily(gTickerFontName, gSettingsInForce.tickerFont, name, gSettingsInForce.tickerFont);
}

int16_t TickerJapaneseFontID()
{
    return GetConfiguration().japanFont;
}

int16_t TickerCyrillicFontID()
{
    return GetCyrillicFontFamilyID();
}

int16_t TickerKoreanFontID()
{
    return GetKoreanFontFamilyID();
}

int16_t TickerTraditionalChineseFontID()
{
    return GetTraditionalChineseFontFamilyID();
}

int16_t TickerSimplifiedChineseFontID()
{
    return GetSimplifiedChineseFontFamilyID();
}

uint32_t DistributionInterval()
{
    uint16_t period = gSettingsInForce.mobilePeriod;
    if (period < 1 || period > kMobileIntervals.size())
        return kMobileIntervalNever;
    return kMobileIntervals[period - 1];
}

const std::string& DistributionMailAddress()
{
    return gExtendedSettingsInForce.mobileMailAddr;
}

const std::string& DistributionSenderAddress()
{
    return gExtendedSettingsInForce.mobileSmtpAddr;
}

const std::string& DistributionSmtpHost()
{
    return gExtendedSettingsInForce.mobileSmtpHost;
}

const std::string& DistributionSmtpUser()
{
    return gExtendedSettingsInForce.mobileSmtpUser;
}

const std::string& UploadSiteAddress()
{
    return gExtendedSettingsInForce.mobileSiteAddr;
}

const std::string& UploadSiteUser()
{
    return gExtendedSettingsInForce.mobileSiteUser;
}

const std::string& UploadSitePassword()
{
    return gExtendedSettingsInForce.mobileSitePass;
}

void SetUploadSitePassword(std::string_view password)
{
    ExtendedSettingsRecord environs = gExtendedSettingsInForce;
    environs.mobileSitePass = password;
    SetExtendedSettings(environs);
}

bool IsReadyForDistribution()
{
    if (gSettingsInForce.mobileType == kMobileTypeMail)
        return !gExtendedSettingsInForce.mobileMailAddr.empty() && !gExtendedSettingsInForce.mobileSmtpAddr.empty() &&
            !gExtendedSettingsInForce.mobileSmtpHost.empty();
    return !gExtendedSettingsInForce.mobileSiteAddr.empty() && !gExtendedSettingsInForce.mobileSiteUser.empty() &&
        !gExtendedSettingsInForce.mobileSitePass.empty();
}

bool HasDesktopFeatures()
{
    return true;
}

bool HasNewerDesktopFeatures()
{
    return true;
}
