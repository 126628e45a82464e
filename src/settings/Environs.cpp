// The settings records of this run and their accessors. Loading falls back
// to the defaults for anything missing or damaged; saving goes through the
// preferences file, which keeps whatever it could not read. The upload
// password of the record in force is the secret store's: it is read from
// there at start and written there whenever it changes, never to the file.
#include "settings/Environs.h"

#include "platform/Log.h"
#include "platform/LoginStart.h"
#include "platform/SecretStore.h"
#include "platform/UnicodeText.h"
#include "settings/Configuration.h"
#include "settings/FontFamilies.h"
#include "settings/PreferencesFile.h"
#include "settings/StyleSheets.h"

#include <array>

static Environs gEnvirons = MakeDefaultEnvirons(VarnokeConfiguration());
static ExtEnvirons gExtEnvirons;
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
static void MoveUploadPasswordToSecretStore(ExtEnvirons& stored)
{
    if (stored.mobileSitePass.empty())
        return;
    if (SaveSecret(kSecretServiceUpload, kUploadSecretAccount, stored.mobileSitePass) != kNoErr) {
        LogFailure("The upload password stays in %s: the secret store refused it", kPreferencesFileName);
        return;
    }
    ExtEnvirons cleared = stored;
    cleared.mobileSitePass.clear();
    if (SaveExtEnvironsRecord(cleared) != kNoErr) {
        LogFailure("Cannot remove the upload password from %s", kPreferencesFileName);
        return;
    }
    LogInfo("The upload password moved from %s to the secret store", kPreferencesFileName);
    stored.mobileSitePass.clear();
}

static void LoadUploadPassword(ExtEnvirons& environs)
{
    if (!environs.mobileSitePass.empty())
        return; // still in the old record: the store refused it
    environs.mobileSitePass = LoadSecret(kSecretServiceUpload, kUploadSecretAccount).value_or("");
    CutExtEnvironsTexts(environs);
}

// Keeps `password` (already cut) as the upload password when it differs
// from the one in force.
static void StoreUploadPassword(const std::string& password)
{
    if (password == gExtEnvirons.mobileSitePass)
        return;
    if (SaveSecret(kSecretServiceUpload, kUploadSecretAccount, password) != kNoErr)
        LogFailure("The upload password could not be kept; it holds for this run only");
}

/* ---- Start and quit ---- */

void InitEnvirons()
{
    LoadConfiguration();
    if (std::optional<Environs> stored = LoadEnvironsRecord()) {
        RepairEnvirons(*stored);
        gEnvirons = std::move(*stored);
    } else {
        gEnvirons = MakeDefaultEnvirons(GetConfiguration());
    }
    MoveProxyPasswordToSecretStore();
    ExtEnvirons ext = LoadExtEnvironsRecord().value_or(ExtEnvirons());
    MoveUploadPasswordToSecretStore(ext);
    LoadUploadPassword(ext);
    ext.mobileSmtpPass = LoadSecret(kSecretServiceMail, kSmtpSecretAccount).value_or("");
    gExtEnvirons = std::move(ext);
    gHtmlFontName = LoadFontFamilyName(kHtmlFontNameID);
    gTickerFontName = LoadFontFamilyName(kTickerFontNameID);
    SetupCSSFiles();
}

OSStatus SaveEnvirons()
{
    OSStatus status = SaveEnvironsRecord(gEnvirons);
    for (OSStatus later : {SaveExtEnvironsRecord(gExtEnvirons), SaveFontFamilyName(kHtmlFontNameID, gHtmlFontName),
                           SaveFontFamilyName(kTickerFontNameID, gTickerFontName)}) {
        if (status == kNoErr)
            status = later;
    }
    return status;
}

/* ---- The records in force ---- */

const Environs& GetEnvirons()
{
    return gEnvirons;
}

const ExtEnvirons& GetExtEnvirons()
{
    return gExtEnvirons;
}

static bool IsFlagSet(uint16_t flag)
{
    return (flag & kFlagByteMask) != 0;
}

void SetEnvirons(const Environs& environs)
{
    if (IsFlagSet(environs.startAtLogin) != IsFlagSet(gEnvirons.startAtLogin))
        SetStartAtLogin(IsFlagSet(environs.startAtLogin));
    gEnvirons = environs;
    CutEnvironsTexts(gEnvirons);
}

void SetExtEnvirons(const ExtEnvirons& environs)
{
    ExtEnvirons cut = environs;
    CutExtEnvironsTexts(cut);
    StoreUploadPassword(cut.mobileSitePass);
    if (cut.mobileSmtpPass != gExtEnvirons.mobileSmtpPass &&
        SaveSecret(kSecretServiceMail, kSmtpSecretAccount, cut.mobileSmtpPass) != kNoErr)
        LogFailure("The SMTP password could not be kept; it holds for this run only");
    gExtEnvirons = std::move(cut);
}

/* ---- Accessors ---- */

bool ENVopenStartup()
{
    return IsFlagSet(gEnvirons.openStartup);
}

bool ENVshowCounts()
{
    return IsFlagSet(gEnvirons.showCounts);
}

bool ENVMobileWithHotNews()
{
    return IsFlagSet(gEnvirons.mobileHotNews);
}

bool ENVMobileAutoStart()
{
    return IsFlagSet(gEnvirons.mobileAuto);
}

uint16_t ENVtoolbarMode()
{
    return gEnvirons.toolbarMode;
}

uint16_t ENVtoolbarSize()
{
    return gEnvirons.toolbarSize;
}

bool ENVstartAtLogin()
{
    return IsFlagSet(gEnvirons.startAtLogin);
}

bool ENVdontSwitchBrowser()
{
    return gEnvirons.dontSwitchBrowser != 0;
}

uint16_t ENVheadlineSize()
{
    return gEnvirons.headlineSize;
}

int16_t ENVhtmlFont()
{
    return gEnvirons.htmlFont;
}

uint16_t ENVhtmlSize()
{
    return gEnvirons.htmlSize;
}

bool ENVuseFaviconCSS()
{
    return gEnvirons.useFaviconCSS != 0;
}

bool ENVautoExpand()
{
    return gEnvirons.autoExpand != 0;
}

int8_t ENVautoSwitch()
{
    return gEnvirons.autoSwitch;
}

int16_t ENVtickerFont()
{
    return gEnvirons.tickerFont;
}

uint16_t ENVtickerSize()
{
    return gEnvirons.tickerSize;
}

uint16_t ENVMobileType()
{
    return gEnvirons.mobileType;
}

int32_t ENVMobileLimits()
{
    return gEnvirons.mobileLimits;
}

bool ENVuseQuickTimePlayer()
{
    return gEnvirons.dontUseQTP == 0;
}

const RGBColor& ENVunreadColor()
{
    return gEnvirons.unreadColor;
}

const RGBColor& ENVreadColor()
{
    return gEnvirons.readColor;
}

const RGBColor& ENVpermColor()
{
    return gEnvirons.permColor;
}

const RGBColor& ENValterColor()
{
    return gEnvirons.alterColor;
}

const RGBColor& ENVdiddlColor()
{
    return gEnvirons.diddlColor;
}

const RGBColor& ENVtickerColor()
{
    return gEnvirons.tickerColor;
}

std::optional<std::string> ENVstyleSheet()
{
    if (gEnvirons.styleSheet.empty())
        return std::nullopt;
    return gEnvirons.styleSheet;
}

std::string_view ENVhtmlFontName()
{
    if (!gHtmlFontName.empty())
        return gHtmlFontName;
    return GetFontFamilyNameOrDefault(gEnvirons.htmlFont);
}

bool ENVhtmlFontIsDefault()
{
    return gHtmlFontName.empty() && gEnvirons.htmlFont == kDefaultHtmlFont;
}

std::string_view ENVtickerFontName()
{
    if (!gTickerFontName.empty())
        return gTickerFontName;
    return GetFontFamilyNameOrDefault(gEnvirons.tickerFont);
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

void SetENVhtmlFontName(std::string_view name)
{
    SetFontFamily(gHtmlFontName, gEnvirons.htmlFont, name, kDefaultHtmlFont);
}

void SetENVtickerFontName(std::string_view name)
{
    SetFontFamily(gTickerFontName, gEnvirons.tickerFont, name, gEnvirons.tickerFont);
}

int16_t ENVtickerJFont()
{
    return GetConfiguration().japanFont;
}

int16_t ENVtickerRFont()
{
    return GetCyrillicFontFamilyID();
}

int16_t ENVtickerKFont()
{
    return GetKoreanFontFamilyID();
}

int16_t ENVtickerCTFont()
{
    return GetTraditionalChineseFontFamilyID();
}

int16_t ENVtickerCSFont()
{
    return GetSimplifiedChineseFontFamilyID();
}

uint32_t ENVMobileInterval()
{
    uint16_t period = gEnvirons.mobilePeriod;
    if (period < 1 || period > kMobileIntervals.size())
        return kMobileIntervalNever;
    return kMobileIntervals[period - 1];
}

const std::string& ENVMobileMailAddress()
{
    return gExtEnvirons.mobileMailAddr;
}

const std::string& ENVMobileSMTPAddress()
{
    return gExtEnvirons.mobileSmtpAddr;
}

const std::string& ENVMobileSMTPHost()
{
    return gExtEnvirons.mobileSmtpHost;
}

const std::string& ENVMobileSMTPUser()
{
    return gExtEnvirons.mobileSmtpUser;
}

const std::string& ENVMobileSiteAddress()
{
    return gExtEnvirons.mobileSiteAddr;
}

const std::string& ENVMobileSiteUserID()
{
    return gExtEnvirons.mobileSiteUser;
}

const std::string& ENVMobileSitePassword()
{
    return gExtEnvirons.mobileSitePass;
}

void SetENVMobileSitePassword(std::string_view password)
{
    ExtEnvirons environs = gExtEnvirons;
    environs.mobileSitePass = password;
    SetExtEnvirons(environs);
}

bool EnvMobileReadyForDistribution()
{
    if (gEnvirons.mobileType == kMobileTypeMail)
        return !gExtEnvirons.mobileMailAddr.empty() && !gExtEnvirons.mobileSmtpAddr.empty() &&
            !gExtEnvirons.mobileSmtpHost.empty();
    return !gExtEnvirons.mobileSiteAddr.empty() && !gExtEnvirons.mobileSiteUser.empty() &&
        !gExtEnvirons.mobileSitePass.empty();
}

bool ENVPantherOrLater()
{
    return true;
}

bool ENVTigerOrLater()
{
    return true;
}
