// The settings records through the real preferences file: the defaults of a
// first start, records read field by field from hand-built bytes and written
// back byte for byte, the repairs at load, damaged and unreadable files, and
// the file's private mode.
#include "SettingsTestSupport.h"

#include "platform/ResourceStore.h"
#include "platform/SecretStore.h"
#include "settings/CurrentSettings.h"
#include "settings/PreferencesFile.h"

#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;

namespace {

// A colour as three 16-bit channels, in the order FixtureBytes::Color writes them.
struct FixtureColor {
    uint16_t red, green, blue;
};

// Every field of the stored settings record in stored order, holding the
// values of a first start; each test changes what it needs. With
// `markedReserves` the four reserved areas count up from 0xA000, 0xB000,
// 0xC000 and 0xD000, so that a lost or shifted word shows.
struct SettingsFixture {
    // Period 3 is the one whose interval is 3600 seconds, as MobileIntervalFollowsThePeriod shows.
    uint32_t version = 256;
    uint32_t flags = 0;
    uint16_t openStartup = 1, showCounts = 1, toolbarMode = 0, toolbarSize = 0, dontSwitchBrowser = 0;
    uint16_t startAtLogin = 0;
    uint16_t headlineSize = 2;
    FixtureColor unread{0, 0, 0x9999}, read{0x3333, 0x3333, 0x3333}, perm{0, 0, 0};
    FixtureColor alter{0xEAEA, 0xECEC, 0xF3F3}, downloadedColor{0x9999, 0x3333, 0x9999};
    uint16_t htmlFont = 1, htmlSize = 13;
    std::string styleSheet = "Default"; // raw: padded with NULs to 26 bytes, cut at 26
    uint8_t autoSwitch = 0, autoExpand = 1;
    uint16_t tickerFont = 1, tickerSize = 15;
    FixtureColor ticker{0xFFFF, 0xFFFF, 0xFFFF};
    uint16_t mobileType = 0, mobileHotNews = 0, mobileAuto = 0, mobilePeriod = 3;
    uint32_t mobileLimits = 0;
    uint16_t useFaviconCSS = 1, dontUseMediaPlayer = 0;
    bool markedReserves = false;

    // Lays the fields out in stored order. Each EXPECT_EQ on Size checks the running offset. For
    // the first: 4 + 4 bytes of version and flags, six 16-bit words and ten reserved words give 8
    // + 12 + 20 = 40.
    std::string Bytes() const
    {
        FixtureBytes b;
        auto reserve = [&](size_t count, uint16_t mark) {
            for (size_t index = 0; index < count; ++index)
                b.U16(markedReserves ? uint16_t(mark + index) : 0);
        };
        auto color = [&](const FixtureColor& c) { b.Color(c.red, c.green, c.blue); };
        b.U32(version).U32(flags).U16(openStartup).U16(showCounts).U16(toolbarMode).U16(toolbarSize);
        b.U16(dontSwitchBrowser).U16(startAtLogin);
        reserve(10, 0xA000);
        EXPECT_EQ(b.Size(), 40u);
        b.U16(headlineSize);
        color(unread), color(read), color(perm), color(alter), color(downloadedColor);
        // 42 plus five colours of six bytes each gives 72.
        EXPECT_EQ(b.Size(), 72u);
        b.U16(htmlFont).U16(htmlSize).Text(styleSheet, 26).U8(autoSwitch).U8(autoExpand);
        // 72 + 2 + 2 + 26 + 1 + 1 = 104.
        EXPECT_EQ(b.Size(), 104u);
        b.U16(tickerFont).U16(tickerSize);
        color(ticker);
        reserve(9, 0xB000);
        // 104 + 4 for font and size, 6 for the colour and 18 for nine reserved words gives 132.
        EXPECT_EQ(b.Size(), 132u);
        b.U16(mobileType).U16(mobileHotNews).U16(mobileAuto).U16(mobilePeriod).U32(mobileLimits);
        reserve(10, 0xC000);
        // 132 + 8 + 4 + 20 = 164. The last block adds 4 + 28 to reach the record's full 196 bytes.
        EXPECT_EQ(b.Size(), 164u);
        b.U16(useFaviconCSS).U16(dontUseMediaPlayer);
        reserve(14, 0xD000);
        EXPECT_EQ(b.Size(), 196u);
        return b.Get();
    }
};

// A distribution record with every text at its offset; the reserved areas
// hold bytes that must come back unchanged.
std::string MakeExtendedSettingsBytes(std::string_view smtpHost = "smtp.example.org",
                                      std::string_view sitePass = "s3cret")
{
    // The texts sit at offsets 0, 128, 192, 256, 384, 448, 512 and 640, and 768 bytes of text
    // precede the 256-byte reserved tail, giving 1024.
    FixtureBytes b;
    b.Text("news@example.org", 128);
    b.Text("old-user\0x", 64).Text("old-pass", 64);
    EXPECT_EQ(b.Size(), 256u);
    b.Text("https://upload.example.org/news/", 128).Text("uploader", 64).Text(sitePass, 64);
    EXPECT_EQ(b.Size(), 512u);
    b.Text(smtpHost, 128).Text("reader@example.org", 128);
    EXPECT_EQ(b.Size(), 768u);
    // The tail counts 0 to 255, so any lost or moved byte changes the comparison after a save.
    for (int index = 0; index < 256; ++index)
        b.U8(uint8_t(index));
    return b.Get();
}

RGBColor Color(const FixtureColor& color)
{
    return RGBColor{color.red, color.green, color.blue};
}

class SettingsRecords : public SettingsTest {
protected:
    // The default mode is 0600. A test can pass another mode to check that a save makes the file
    // private again.
    void WritePreferences(const std::vector<StoreFixtureEntry>& entries, mode_t mode = 0600)
    {
        WriteTestFile(PreferencesPath(), MakeStoreFile(entries), mode);
    }
    // Writes a preferences file that holds only the 'Envr' record, with id 128.
    void WriteSettingsRecord(const SettingsFixture& fixture) { WritePreferences({{"Envr", 128, fixture.Bytes()}}); }
    // The block stored under `type` 128, read with the keyed store itself.
    std::optional<std::string> StoredEntry(const char (&type)[5])
    {
        return GetResourceFile(PreferencesPath(), MakeFourCharCode(type), 128);
    }
};

} // namespace

// With no preferences file, LoadSettings gives the first-start values and must not create the
// file, though it does set up the css folder.
TEST_F(SettingsRecords, FirstStartHasTheDefaultsAndWritesNothing)
{
    LoadSettings();

    EXPECT_TRUE(OpensViewerAtStart());
    EXPECT_TRUE(ShowsUnreadCounts());
    EXPECT_EQ(ToolbarMode(), 0);
    EXPECT_EQ(ToolbarSize(), 0);
    EXPECT_FALSE(KeepsBrowserInBackground());
    EXPECT_EQ(HeadlineTextSize(), 2);
    EXPECT_EQ(UnreadHeadlineColor(), (RGBColor{0, 0, 0x9999}));
    EXPECT_EQ(ReadHeadlineColor(), (RGBColor{0x3333, 0x3333, 0x3333}));
    EXPECT_EQ(PermanentHeadlineColor(), (RGBColor{0, 0, 0}));
    EXPECT_EQ(AlternateRowColor(), (RGBColor{0xEAEA, 0xECEC, 0xF3F3}));
    EXPECT_EQ(DownloadedHeadlineColor(), (RGBColor{0x9999, 0x3333, 0x9999}));
    EXPECT_EQ(DescriptionFontID(), 1);
    EXPECT_EQ(DescriptionTextSize(), 13);
    EXPECT_EQ(ChosenStyleSheet(), "Default") << "the configured default style sheet";
    EXPECT_EQ(SwitchesPaneAutomatically(), 0);
    EXPECT_TRUE(ExpandsFoldersAutomatically());
    EXPECT_EQ(TickerFontName(), "DejaVu Sans") << "the configured Roman font";
    EXPECT_EQ(TickerTextSize(), 15);
    EXPECT_EQ(TickerTextColor(), (RGBColor{0xFFFF, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(DistributionType(), 0);
    EXPECT_FALSE(DistributesHotNews());
    EXPECT_FALSE(DistributesAutomatically());
    // 3600 seconds is the interval of the default period 3.
    EXPECT_EQ(DistributionInterval(), 3600u);
    EXPECT_EQ(DistributionSizeLimit(), 0);
    EXPECT_TRUE(UsesSiteIconStyle());
    EXPECT_TRUE(UsesMediaPlayer());
    EXPECT_EQ(GetSettings().version, 256u);
    EXPECT_EQ(DistributionMailAddress(), "");
    EXPECT_EQ(UploadSitePassword(), "");
    EXPECT_FALSE(IsReadyForDistribution());

    EXPECT_FALSE(fs::exists(PreferencesPath())) << "starting alone writes no preferences";
    EXPECT_TRUE(fs::is_regular_file(CSSFolder() / "Default.css")) << "the css folder is set up";
}

// Every field gets a non-default value and the reserves are marked. A field read from the wrong
// offset, or a reserve not kept, shows on load or in the byte comparison after saving.
TEST_F(SettingsRecords, StoredRecordIsReadFieldByFieldAndWrittenBackByteForByte)
{
    SettingsFixture fixture;
    fixture.version = 0x12345678; // not checked, only kept
    fixture.flags = 0x0A0B0C0D;
    fixture.openStartup = 0, fixture.showCounts = 0, fixture.toolbarMode = 3, fixture.toolbarSize = 2;
    fixture.dontSwitchBrowser = 1, fixture.startAtLogin = 1, fixture.headlineSize = 4;
    fixture.unread = {0x1111, 0x2222, 0x3333}, fixture.read = {0x4444, 0x5555, 0x6666};
    fixture.perm = {0x7777, 0x8888, 0x9999}, fixture.alter = {0x8000, 0x8000, 0x8000};
    fixture.downloadedColor = {0x0001, 0xBBBB, 0xCCCC};
    fixture.htmlFont = 3, fixture.htmlSize = 16, fixture.styleSheet = "Night";
    fixture.autoSwitch = 0xFF, fixture.autoExpand = 0;
    fixture.tickerFont = 2, fixture.tickerSize = 18, fixture.ticker = {0xFFFF, 0xCC00, 0x3300};
    fixture.mobileType = 1, fixture.mobileHotNews = 1, fixture.mobileAuto = 1, fixture.mobilePeriod = 4;
    fixture.mobileLimits = 0x00100000;
    fixture.useFaviconCSS = 0, fixture.dontUseMediaPlayer = 1;
    fixture.markedReserves = true;
    WritePreferences({{"Envr", 128, fixture.Bytes()}, {"EEnv", 128, MakeExtendedSettingsBytes()}});

    LoadSettings();

    EXPECT_FALSE(OpensViewerAtStart());
    EXPECT_FALSE(ShowsUnreadCounts());
    EXPECT_EQ(ToolbarMode(), 3);
    EXPECT_EQ(ToolbarSize(), 2);
    EXPECT_TRUE(KeepsBrowserInBackground());
    EXPECT_TRUE(StartsAtLogin());
    EXPECT_EQ(HeadlineTextSize(), 4);
    EXPECT_EQ(UnreadHeadlineColor(), Color(fixture.unread));
    EXPECT_EQ(ReadHeadlineColor(), Color(fixture.read));
    EXPECT_EQ(PermanentHeadlineColor(), Color(fixture.perm));
    EXPECT_EQ(AlternateRowColor(), Color(fixture.alter));
    EXPECT_EQ(DownloadedHeadlineColor(), Color(fixture.downloadedColor));
    EXPECT_EQ(DescriptionFontID(), 3);
    EXPECT_EQ(DescriptionFontName(), "DejaVu Sans Mono");
    EXPECT_EQ(DescriptionTextSize(), 16);
    EXPECT_EQ(ChosenStyleSheet(), "Night");
    // autoSwitch 0xFF reads as -1, so the byte is taken as signed.
    EXPECT_EQ(SwitchesPaneAutomatically(), -1);
    EXPECT_FALSE(ExpandsFoldersAutomatically());
    EXPECT_EQ(TickerFontID(), 2);
    EXPECT_EQ(TickerFontName(), "DejaVu Serif");
    EXPECT_EQ(TickerTextSize(), 18);
    EXPECT_EQ(TickerTextColor(), Color(fixture.ticker));
    EXPECT_EQ(DistributionType(), 1);
    EXPECT_TRUE(DistributesHotNews());
    EXPECT_TRUE(DistributesAutomatically());
    // Period 4 maps to 10800 seconds.
    EXPECT_EQ(DistributionInterval(), 10800u);
    EXPECT_EQ(DistributionSizeLimit(), 0x00100000);
    EXPECT_FALSE(UsesSiteIconStyle());
    EXPECT_FALSE(UsesMediaPlayer());

    EXPECT_EQ(DistributionMailAddress(), "news@example.org");
    EXPECT_EQ(UploadSiteAddress(), "https://upload.example.org/news/");
    EXPECT_EQ(UploadSiteUser(), "uploader");
    EXPECT_EQ(UploadSitePassword(), "s3cret");
    EXPECT_EQ(DistributionSmtpHost(), "smtp.example.org");
    EXPECT_EQ(DistributionSenderAddress(), "reader@example.org");
    EXPECT_TRUE(IsReadyForDistribution());

    ASSERT_EQ(SaveSettings(), kNoErr);
    // Saving writes back every byte of 'Envr'. 'EEnv' matches what was loaded, except that its
    // upload password field is written empty.
    EXPECT_EQ(StoredEntry("Envr"), fixture.Bytes()) << "version, flags and reserved words are kept";
    EXPECT_EQ(StoredEntry("EEnv"), MakeExtendedSettingsBytes("smtp.example.org", ""))
        << "reserved texts are kept as stored; the password went to the secret store";
}

TEST_F(SettingsRecords, TextsAreCutToTheirWidths)
{
    // A sender that fills its 128 bytes without a NUL is read as 127 bytes.
    WritePreferences({{"EEnv", 128, MakeExtendedSettingsBytes(std::string(128, 'h'))}});
    LoadSettings();
    EXPECT_EQ(DistributionSmtpHost(), std::string(127, 'h'));

    SettingsRecord environs = GetSettings();
    environs.styleSheet = std::string(24, 's') + "\xC3\xA9"; // 26 bytes ending in a 2-byte character
    SetSettings(environs);
    EXPECT_EQ(ChosenStyleSheet(), std::string(24, 's')) << "cut to 25 bytes without splitting the character";

    ExtendedSettingsRecord ext = GetExtendedSettings();
    // An 80-byte password is cut to 63 bytes, one less than its 64-byte field, and every cut value
    // survives a save and reload.
    ext.mobileSitePass = std::string(80, 'p');
    SetExtendedSettings(ext);
    ASSERT_EQ(SaveSettings(), kNoErr);
    LoadSettings();
    EXPECT_EQ(UploadSitePassword(), std::string(63, 'p'));
    EXPECT_EQ(DistributionSmtpHost(), std::string(127, 'h'));
    EXPECT_EQ(ChosenStyleSheet(), std::string(24, 's'));
}

// An upload password found in the file at load moves into the secret store, and the entry is
// rewritten with that field empty. The password must then appear neither in the file nor on
// standard output.
TEST_F(SettingsRecords, OldUploadPasswordMovesToTheSecretStoreAtStart)
{
    WritePreferences({{"EEnv", 128, MakeExtendedSettingsBytes()}});

    // Standard output is captured to check that the move prints nothing containing the password.
    testing::internal::CaptureStdout();
    LoadSettings();
    const std::string log = testing::internal::GetCapturedStdout();

    EXPECT_EQ(UploadSitePassword(), "s3cret");
    EXPECT_EQ(LoadSecret(kSecretServiceUpload, "site"), "s3cret");
    EXPECT_EQ(StoredEntry("EEnv"), MakeExtendedSettingsBytes("smtp.example.org", "")) << "written again, field empty";
    EXPECT_EQ(ReadTestFile(PreferencesPath())->find("s3cret"), std::string::npos);
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;

    // The next start reads it from the store.
    LoadSettings();
    EXPECT_EQ(UploadSitePassword(), "s3cret");
    EXPECT_EQ(GetExtendedSettings().mobileSitePass, "s3cret");
}

// A folder at the secret store's path makes storing fail. The password then stays in force and in
// the file, and a notice is printed.
TEST_F(SettingsRecords, OldUploadPasswordStaysWhenTheSecretStoreRefusesIt)
{
    WritePreferences({{"EEnv", 128, MakeExtendedSettingsBytes()}});
    fs::create_directories(SecretsPath()); // a folder where the store's file should be

    testing::internal::CaptureStdout();
    LoadSettings();
    const std::string log = testing::internal::GetCapturedStdout();

    EXPECT_EQ(UploadSitePassword(), "s3cret") << "still in force";
    EXPECT_EQ(StoredEntry("EEnv"), MakeExtendedSettingsBytes()) << "not lost";
    EXPECT_NE(log.find("# The upload password stays in Varnoke.prefs"), std::string::npos) << log;
}

// SetUploadSitePassword writes the secret store at once. Saving never puts the password in the
// preferences file, and the next load reads it from the store.
TEST_F(SettingsRecords, UploadPasswordIsKeptInTheSecretStoreOnly)
{
    LoadSettings();
    SetUploadSitePassword("typed secret");
    EXPECT_EQ(UploadSitePassword(), "typed secret");
    EXPECT_EQ(LoadSecret(kSecretServiceUpload, "site"), "typed secret") << "kept at once";

    ASSERT_EQ(SaveSettings(), kNoErr);
    EXPECT_EQ(ReadTestFile(PreferencesPath())->find("typed secret"), std::string::npos);
    LoadSettings();
    EXPECT_EQ(UploadSitePassword(), "typed secret");

    // The whole record set: its password is the one in force.
    ExtendedSettingsRecord ext = GetExtendedSettings();
    ext.mobileSiteUser = "uploader";
    SetExtendedSettings(ext);
    EXPECT_EQ(LoadSecret(kSecretServiceUpload, "site"), "typed secret") << "unchanged";
    ext.mobileSitePass = "changed";
    SetExtendedSettings(ext);
    EXPECT_EQ(LoadSecret(kSecretServiceUpload, "site"), "changed");

    // An empty password deletes the stored secret rather than storing an empty value.
    SetUploadSitePassword("");
    EXPECT_EQ(UploadSitePassword(), "");
    EXPECT_EQ(LoadSecret(kSecretServiceUpload, "site"), std::nullopt) << "an empty password is deleted";
}

// Each case changes one field of an otherwise default record and checks the value that load leaves
// in force.
TEST_F(SettingsRecords, LoadRepairsWhatCallersCannotUse)
{
    struct Case {
        const char* what;
        std::function<void(SettingsFixture&)> change;
        RGBColor alter;
        RGBColor downloadedColor;
        uint32_t interval;
        uint16_t tickerSize;
        std::optional<std::string> styleSheet;
    };
    const RGBColor defaultAlter{0xEAEA, 0xECEC, 0xF3F3};
    const RGBColor defaultDiddl{0x9999, 0x3333, 0x9999};
    // Alternate row: any channel below 0x8000 brings back the default, while 0x8000 in each
    // channel is kept. Downloaded colour: a green of 0 brings back the default, while {1,1,1} is
    // kept. Period 0 becomes the default 3600 s; period 5 is kept and gives never. Ticker size 0
    // becomes 15. The style sheet is cut to 25 bytes and ends at its first NUL. It is left unset
    // when empty or when it leaves the css folder.
    const Case cases[] = {
        {"alternate row too dark in red",
         [](SettingsFixture& f) {
             f.alter = {0x7FFF, 0xFFFF, 0xFFFF};
         },
         defaultAlter, defaultDiddl, 3600, 15, "Default"},
        {"alternate row too dark in green",
         [](SettingsFixture& f) {
             f.alter = {0xFFFF, 0x7FFF, 0xFFFF};
         },
         defaultAlter, defaultDiddl, 3600, 15, "Default"},
        {"alternate row just light enough",
         [](SettingsFixture& f) {
             f.alter = {0x8000, 0x8000, 0x8000};
         },
         {0x8000, 0x8000, 0x8000},
         defaultDiddl,
         3600,
         15,
         "Default"},
        {"downloaded colour with no green",
         [](SettingsFixture& f) {
             f.downloadedColor = {0x9999, 0, 0x9999};
         },
         defaultAlter, defaultDiddl, 3600, 15, "Default"},
        {"downloaded colour nearly black",
         [](SettingsFixture& f) {
             f.downloadedColor = {1, 1, 1};
         },
         defaultAlter,
         {1, 1, 1},
         3600,
         15,
         "Default"},
        {"no distribution period", [](SettingsFixture& f) { f.mobilePeriod = 0; }, defaultAlter, defaultDiddl, 3600, 15,
         "Default"},
        {"period beyond the menu", [](SettingsFixture& f) { f.mobilePeriod = 5; }, defaultAlter, defaultDiddl,
         kMobileIntervalNever, 15, "Default"},
        {"ticker size 0", [](SettingsFixture& f) { f.tickerSize = 0; }, defaultAlter, defaultDiddl, 3600, 15,
         "Default"},
        {"style sheet filling its field", [](SettingsFixture& f) { f.styleSheet = std::string(26, 'N'); }, defaultAlter,
         defaultDiddl, 3600, 15, std::string(25, 'N')},
        {"style sheet with bytes after its NUL",
         [](SettingsFixture& f) { f.styleSheet = std::string("Night\0junk", 10); }, defaultAlter, defaultDiddl, 3600,
         15, "Night"},
        {"style sheet leaving the css folder", [](SettingsFixture& f) { f.styleSheet = "../../../etc/x"; },
         defaultAlter, defaultDiddl, 3600, 15, std::nullopt},
        {"no style sheet", [](SettingsFixture& f) { f.styleSheet = ""; }, defaultAlter, defaultDiddl, 3600, 15,
         std::nullopt},
    };
    // Each case starts from a fresh default fixture and a new file, so only its one change is
    // tested.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        SettingsFixture fixture;
        test.change(fixture);
        WriteSettingsRecord(fixture);
        LoadSettings();
        EXPECT_EQ(AlternateRowColor(), test.alter);
        EXPECT_EQ(DownloadedHeadlineColor(), test.downloadedColor);
        EXPECT_EQ(DistributionInterval(), test.interval);
        EXPECT_EQ(TickerTextSize(), test.tickerSize);
        EXPECT_EQ(ChosenStyleSheet(), test.styleSheet);
    }
}

// SetSettings takes the period as given, without load's repair. 1 to 4 map to 600, 1800, 3600 and
// 10800 seconds; anything else, 0 included, maps to kMobileIntervalNever.
TEST_F(SettingsRecords, MobileIntervalFollowsThePeriod)
{
    const std::pair<uint16_t, uint32_t> cases[] = {
        {1, 600},
        {2, 1800},
        {3, 3600},
        {4, 10800},
        {0, kMobileIntervalNever},
        {5, kMobileIntervalNever},
        {0xFFFF, kMobileIntervalNever},
    };
    for (auto [period, interval] : cases) {
        SettingsRecord environs = GetSettings();
        environs.mobilePeriod = period;
        SetSettings(environs);
        EXPECT_EQ(DistributionInterval(), interval) << "period " << period;
    }
}

// Type 0 needs the mail address, the sender and the SMTP host. Any other type needs the upload
// address, user and password. Fields of the other method are ignored.
TEST_F(SettingsRecords, ReadinessNeedsEveryFieldOfTheChosenMethod)
{
    struct Case {
        uint16_t mobileType;
        const char* mailAddr;
        const char* smtpAddr;
        const char* smtpHost;
        const char* siteAddr;
        const char* siteUser;
        const char* sitePass;
        bool ready;
    };
    const Case cases[] = {
        {0, "to@example.org", "from@example.org", "smtp.example.org", "", "", "", true},
        {0, "to@example.org", "from@example.org", "", "ftp://x/", "u", "p", false},
        {0, "", "from@example.org", "smtp.example.org", "", "", "", false},
        {1, "", "", "", "ftp://x/", "u", "p", true},
        {1, "to@example.org", "from@example.org", "smtp.example.org", "ftp://x/", "u", "", false},
        {2, "", "", "", "ftp://x/", "u", "p", true}, // any type but 0 uploads
    };
    for (const Case& test : cases) {
        SettingsRecord environs = GetSettings();
        environs.mobileType = test.mobileType;
        SetSettings(environs);
        // A fresh ExtendedSettingsRecord is built for each case, so no field carries over from the
        // case before.
        ExtendedSettingsRecord ext;
        ext.mobileMailAddr = test.mailAddr, ext.mobileSmtpAddr = test.smtpAddr, ext.mobileSmtpHost = test.smtpHost;
        ext.mobileSiteAddr = test.siteAddr, ext.mobileSiteUser = test.siteUser, ext.mobileSitePass = test.sitePass;
        SetExtendedSettings(ext);
        EXPECT_EQ(IsReadyForDistribution(), test.ready)
            << "type " << test.mobileType << ", host \"" << test.smtpHost << "\", password \"" << test.sitePass << "\"";
    }
}

// A record shorter than its size is not read and its defaults are used. The file is left as it
// was, and a 0600 copy beside it survives a later save.
TEST_F(SettingsRecords, DamagedEntriesGiveDefaultsAndAreKept)
{
    SettingsFixture fixture;
    fixture.headlineSize = 4;
    // Without an old upload password, whose move to the secret store would
    // rewrite the file at load.
    const std::string ext = MakeExtendedSettingsBytes("smtp.example.org", "");
    // One case cuts 'Envr' to 195 bytes, one short of 196. The other cuts 'EEnv' to 1000 of its
    // 1024 bytes.
    const std::vector<StoreFixtureEntry> cases[] = {
        {{"Envr", 128, fixture.Bytes().substr(0, 195)}, {"EEnv", 128, ext}},
        {{"Envr", 128, fixture.Bytes()}, {"EEnv", 128, ext.substr(0, 1000)}},
    };
    fs::path damaged = PreferencesFolder() / "Varnoke.prefs.damaged";
    for (const std::vector<StoreFixtureEntry>& entries : cases) {
        // The length of the settings record tells which record was cut.
        bool shortSettings = entries[0].data.size() < 196;
        SCOPED_TRACE(shortSettings ? "short settings record" : "short distribution record");
        fs::remove(damaged);
        WritePreferences(entries);
        std::string original = *ReadTestFile(PreferencesPath());

        LoadSettings();
        EXPECT_EQ(HeadlineTextSize(), shortSettings ? 2 : 4) << "a record one byte short is not read";
        // When the settings record is cut, the intact distribution record is still read, so its
        // mail address shows. When the distribution record is cut, the address is empty.
        EXPECT_EQ(DistributionMailAddress(), shortSettings ? "news@example.org" : "");
        EXPECT_EQ(ReadTestFile(PreferencesPath()), original) << "loading changes nothing";
        EXPECT_EQ(ReadTestFile(damaged), original);
        EXPECT_EQ(FileModeOf(damaged), 0600u) << "the copy holds passwords too";

        ASSERT_EQ(SaveSettings(), kNoErr);
        // Saving writes both records at full size again: 196 and 1024 bytes.
        EXPECT_EQ(StoredEntry("Envr")->size(), 196u);
        EXPECT_EQ(StoredEntry("EEnv")->size(), 1024u);
        EXPECT_EQ(ReadTestFile(damaged), original) << "the copy outlives the save";
    }
}

// Bytes past the 196 are ignored, and the fields at their usual offsets are read.
TEST_F(SettingsRecords, LongerRecordIsReadByItsFirstBytes)
{
    SettingsFixture fixture;
    fixture.headlineSize = 3;
    WritePreferences({{"Envr", 128, fixture.Bytes() + std::string(40, '\x7F')}});
    LoadSettings();
    EXPECT_EQ(HeadlineTextSize(), 3);
    EXPECT_EQ(TickerTextSize(), 15);
}

// A store written as version 2 is not read, so defaults load. SaveSettings then reports an error
// and leaves the file byte for byte.
TEST_F(SettingsRecords, UnreadableFileIsNeverOverwritten)
{
    SettingsFixture fixture;
    fixture.headlineSize = 4;
    // A store written by a later version of the format.
    std::string newer = MakeStoreFile({{"Envr", 128, fixture.Bytes()}}, 2);
    WriteTestFile(PreferencesPath(), newer, 0600);

    LoadSettings();
    EXPECT_EQ(HeadlineTextSize(), 2);
    EXPECT_NE(SaveSettings(), kNoErr);
    EXPECT_EQ(ReadTestFile(PreferencesPath()), newer);

    fs::remove(PreferencesPath());
    // A folder at the preferences path also makes saving fail, and the folder and its contents
    // remain.
    fs::create_directories(PreferencesPath() / "inside");
    LoadSettings();
    EXPECT_NE(SaveSettings(), kNoErr);
    EXPECT_TRUE(fs::is_directory(PreferencesPath() / "inside"));
}

// A save sets mode 0600 even over a file that was 0644. It also keeps entries it does not own,
// such as the 'wPos' bounds under id 200.
TEST_F(SettingsRecords, SavedFileIsPrivateAndKeepsOtherEntries)
{
    LoadSettings();
    ASSERT_EQ(SaveSettings(), kNoErr);
    EXPECT_EQ(FileModeOf(PreferencesPath()), 0600u);

    // A file that was readable by others, holding a window position.
    std::string bounds = FixtureBytes().U16(40).U16(60).U16(640).U16(1060).Get();
    WritePreferences({{"wPos", 200, bounds}}, 0644);
    LoadSettings();
    ASSERT_EQ(SaveSettings(), kNoErr);
    EXPECT_EQ(FileModeOf(PreferencesPath()), 0600u);
    EXPECT_EQ(LoadWindowBounds(kViewerWindowID), (Rect{40, 60, 640, 1060}));
}

// Linux names font families: the chosen names are kept in entries of their
// own, and the 'Envr' record keeps its layout and its numbers.
TEST_F(SettingsRecords, FontFamiliesAreKeptByName)
{
    LoadSettings();
    EXPECT_TRUE(DescriptionFontIsDefault());
    // The record flattened now is compared by size after the names are saved, which shows the
    // names add no bytes to it.
    const std::string record = FlattenSettingsRecord(GetSettings());

    SetDescriptionFontName("Some Family Not In The Table");
    SetTickerFontName("DejaVu Serif");
    EXPECT_FALSE(DescriptionFontIsDefault());
    EXPECT_EQ(DescriptionFontName(), "Some Family Not In The Table");
    EXPECT_EQ(DescriptionFontID(), 1) << "an unknown family leaves the number as it was";
    ASSERT_EQ(SaveSettings(), kNoErr);

    LoadSettings();
    EXPECT_EQ(DescriptionFontName(), "Some Family Not In The Table");
    EXPECT_EQ(TickerFontName(), "DejaVu Serif");
    // The description family name is stored in an entry of its own, read back through
    // kHtmlFontNameID.
    EXPECT_EQ(LoadFontFamilyName(kHtmlFontNameID), "Some Family Not In The Table");
    EXPECT_EQ(FlattenSettingsRecord(GetSettings()).size(), record.size());

    // Back to the pane's default: the empty name is stored too.
    SetDescriptionFontName("");
    EXPECT_TRUE(DescriptionFontIsDefault());
    ASSERT_EQ(SaveSettings(), kNoErr);
    LoadSettings();
    EXPECT_TRUE(DescriptionFontIsDefault());

    // A 400-byte name is cut to kFontFamilyNameLimit.
    const std::string longName(400, 'x');
    SetTickerFontName(longName);
    EXPECT_EQ(TickerFontName().size(), kFontFamilyNameLimit);
}

// A 100-byte password is cut to kMobileAccountSize - 1 bytes, and an ordinary one survives a save
// and reload.
TEST_F(SettingsRecords, UploadPasswordIsSetThroughItsAccessor)
{
    LoadSettings();
    SetUploadSitePassword(std::string(100, 'p'));
    EXPECT_EQ(UploadSitePassword(), std::string(kMobileAccountSize - 1, 'p'));
    SetUploadSitePassword("open sesame");
    ASSERT_EQ(SaveSettings(), kNoErr);
    LoadSettings();
    EXPECT_EQ(UploadSitePassword(), "open sesame");
}
