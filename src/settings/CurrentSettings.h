// The settings in force: the records SettingsRecord and ExtendedSettingsRecord of this run,
// loaded at start, changed by the settings window and saved at quit, and the
// ENV accessors through which the rest of the program reads them. Records,
// file and configuration are in SettingsRecords.h, PreferencesFile.h and
// Configuration.h.
#pragma once

#include "platform/Status.h"
#include "settings/SettingsRecords.h"
#include "settings/SettingsTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/* ---- Start and quit ---- */

// The first step of the start-up sequence: reads the configuration, loads
// both records from the preferences file (the defaults when the file or an
// entry is missing or damaged), repairs the loaded record (RepairSettingsRecord),
// moves the passwords an older file holds (upload, proxy) into the secret
// store, reads the upload password from there, and refreshes the css folder
// from the resources. Never fails: every
// problem is logged and leaves a default. Cost: a few small file reads and
// the style-sheet copies.
void LoadSettings();

// Saves both records and the font family names to the preferences file (the
// settings window's close). All are attempted; the first failure is returned.
OSStatus SaveSettings();

/* ---- The records in force ---- */

const SettingsRecord& GetSettings();
const ExtendedSettingsRecord& GetExtendedSettings();

// Replace the record in force (the settings window, colours at once, the
// rest when it closes); texts are cut to their widths. A changed
// `startAtLogin` writes or removes the autostart entry at once
// (SetStartAtLogin). Not saved here, except
// the upload password (`mobileSitePass`): a changed one goes to the secret
// store at once (an empty one is deleted there); the preferences file never
// holds it.
void SetSettings(const SettingsRecord& environs);
void SetExtendedSettings(const ExtendedSettingsRecord& environs);

/* ---- Accessors ---- */

bool OpensViewerAtStart();
bool ShowsUnreadCounts();
bool DistributesHotNews();
bool DistributesAutomatically();

uint16_t ToolbarMode();
uint16_t ToolbarSize();
bool KeepsBrowserInBackground();
bool StartsAtLogin();
uint16_t HeadlineTextSize();
int16_t DescriptionFontID();
uint16_t DescriptionTextSize();
bool UsesSiteIconStyle();
bool ExpandsFoldersAutomatically();
int8_t SwitchesPaneAutomatically();
int16_t TickerFontID();
uint16_t TickerTextSize();
uint16_t DistributionType();
int32_t DistributionSizeLimit();
bool UsesMediaPlayer(); // not `dontUseMediaPlayer`: hand video enclosures to the media player

const RGBColor& UnreadHeadlineColor();
const RGBColor& ReadHeadlineColor();
const RGBColor& PermanentHeadlineColor();
const RGBColor& AlternateRowColor();
const RGBColor& DownloadedHeadlineColor();
const RGBColor& TickerTextColor();

// The chosen style sheet's base name; null when none is chosen.
std::optional<std::string> ChosenStyleSheet();

// The description pane's and the ticker's font families: the family chosen
// by name when there is one, else the family of `htmlFont` / `tickerFont`
// (an unknown ID gives the default family).
std::string_view DescriptionFontName();
std::string_view TickerFontName();
// No family is chosen for the description pane: it uses its own default.
bool DescriptionFontIsDefault();

// Choose a family by name (kept beside the records in the preferences file;
// saved by SaveSettings). The record's number follows when the family table
// knows the name. An empty description family is the pane's default.
void SetDescriptionFontName(std::string_view name);
void SetTickerFontName(std::string_view name);

// Font family IDs for the ticker's non-Latin scripts: Japanese (from the
// configuration), Cyrillic, Korean, Traditional and Simplified Chinese.
int16_t TickerJapaneseFontID();
int16_t TickerCyrillicFontID();
int16_t TickerKoreanFontID();
int16_t TickerTraditionalChineseFontID();
int16_t TickerSimplifiedChineseFontID();

// Seconds between automatic distributions: 600, 1800, 3600 or 10800 for
// `mobilePeriod` 1 to 4; kMobileIntervalNever for any other value.
constexpr uint32_t kMobileIntervalNever = 0xFFFFFFFF;
uint32_t DistributionInterval();

const std::string& DistributionMailAddress();
const std::string& DistributionSenderAddress();
const std::string& DistributionSmtpHost();
// The SMTP sign-in; the password lives in the secret store under
// (kSecretServiceMail, kSmtpSecretAccount), where the mail agent reads it.
constexpr char kSmtpSecretAccount[] = "smtp";
const std::string& DistributionSmtpUser();
const std::string& UploadSiteAddress();
const std::string& UploadSiteUser();
const std::string& UploadSitePassword();
// The upload password, cut to its width and kept as SetExtendedSettings keeps
// it (in the secret store). The only way the password alone is changed.
void SetUploadSitePassword(std::string_view password);

// Mail: recipient, sender and SMTP server all set. Upload: site address,
// user and password all set.
bool IsReadyForDistribution();

// Every feature these guard exists on Linux: both always answer true.
bool HasDesktopFeatures();
bool HasNewerDesktopFeatures();
