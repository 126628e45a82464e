// The settings records' defaults, load-time repairs and stored layouts. The
// layouts are written out field by field in their stored order; the offsets
// in the comments are the block's, for anyone reading a dump.
#include "settings/SettingsRecords.h"

#include "platform/Log.h"
#include "settings/ByteFields.h"
#include "settings/StyleSheets.h"

constexpr uint16_t kLightestDarkComponent = 0x8000; // an alternate row below this is too dark

/* ---- Defaults and repairs ---- */

SettingsRecord MakeDefaultSettingsRecord(const VarnokeConfiguration& configuration)
{
    // Fields not set below keep the zeros of their member initializers: flags, the toolbar's
    // default look and size, the browser and login flags, every reserved word, the mail
    // distribution type, the no-limit size and the media player flag.
    SettingsRecord environs;
    environs.version = kSettingsRecordVersion;
    environs.openStartup = 1;
    environs.showCounts = 1;
    environs.headlineSize = kDefaultHeadlineSize;
    environs.unreadColor = kDefaultUnreadColor;
    environs.readColor = kDefaultReadColor;
    environs.permColor = kDefaultPermColor;
    environs.alterColor = kDefaultAlterColor;
    environs.downloadedColor = kDefaultDownloadedColor;
    environs.htmlFont = kDefaultHtmlFont;
    environs.htmlSize = kDefaultHtmlSize;
    // Cut at the stored width, so the default equals what a save and a load would give back.
    environs.styleSheet = CutSettingsText(configuration.defaultCSS, kStyleSheetSize);
    environs.autoSwitch = 0;
    environs.autoExpand = 1;
    environs.tickerFont = configuration.romanFont;
    environs.tickerSize = kDefaultTickerSize;
    environs.tickerColor = configuration.tickerColor;
    environs.mobilePeriod = kMobilePeriodDefault;
    environs.useFaviconCSS = 1;
    return environs;
}

static bool HasComponentBelow(const RGBColor& color, uint16_t limit)
{
    // True when any one component is under the limit; with a limit of 1 that means any component
    // is 0.
    return color.red < limit || color.green < limit || color.blue < limit;
}

void RepairSettingsRecord(SettingsRecord& environs)
{
    // For example {0xEAEA, 0xECEC, 0x7FFF} has a blue under 0x8000, and the whole colour is
    // replaced, not just its blue.
    if (HasComponentBelow(environs.alterColor, kLightestDarkComponent)) {
        LogInfo("Alternate row colour too dark; using the default");
        environs.alterColor = kDefaultAlterColor;
    }
    if (HasComponentBelow(environs.downloadedColor, 1)) {
        LogInfo("Downloaded headline colour has a zero component; using the default");
        environs.downloadedColor = kDefaultDownloadedColor;
    }
    // Only 0 is repaired; a period above 4 is kept as it is, and MobilePeriodItem shows it as item
    // 3.
    if (environs.mobilePeriod == 0)
        environs.mobilePeriod = kMobilePeriodDefault;
    // Only 0 is repaired here; a size such as 7, below the menu's 12, is kept, and TickerSizeItem
    // shows it as the default's item.
    if (environs.tickerSize == 0) {
        LogInfo("Ticker size 0; using %u points", unsigned(kDefaultTickerSize));
        environs.tickerSize = kDefaultTickerSize;
    }
    // An empty name means none and is left as it is.
    if (!environs.styleSheet.empty() && !IsStyleSheetName(environs.styleSheet)) {
        LogFailure("Style sheet name \"%s\" is not a file name; none is used", environs.styleSheet.c_str());
        environs.styleSheet.clear();
    }
}

void CutSettingsRecordTexts(SettingsRecord& environs)
{
    // Every other field of this record is a number or a fixed-size array, so the style sheet is
    // the only text to cut.
    environs.styleSheet = CutSettingsText(environs.styleSheet, kStyleSheetSize);
}

void CutExtendedSettingsRecordTexts(ExtendedSettingsRecord& environs)
{
    // mobileMailPass and mobileReserve are fixed arrays and need no cut; both passwords are cut as
    // well, although FlattenExtendedSettingsRecord stores neither.
    for (std::string* address :
         {&environs.mobileMailAddr, &environs.mobileSiteAddr, &environs.mobileSmtpHost, &environs.mobileSmtpAddr})
        *address = CutSettingsText(*address, kMobileAddressSize);
    for (std::string* account :
         {&environs.mobileSiteUser, &environs.mobileSitePass, &environs.mobileSmtpUser, &environs.mobileSmtpPass})
        *account = CutSettingsText(*account, kMobileAccountSize);
}

/* ---- SettingsRecord block ---- */

static void WriteColor(ByteFieldWriter& writer, const RGBColor& color)
{
    // Six bytes in red, green, blue order; ReadColor takes them back in the same order.
    writer.UInt16(color.red);
    writer.UInt16(color.green);
    writer.UInt16(color.blue);
}

static RGBColor ReadColor(ByteFieldReader& reader)
{
    RGBColor color;
    color.red = reader.UInt16();
    color.green = reader.UInt16();
    color.blue = reader.UInt16();
    return color;
}

// Count words of two bytes each: reserveG's 10 fill bytes 20 to 40, and reserveO's 14 fill 168 to
// 196.
template <size_t Count> static void WriteWords(ByteFieldWriter& writer, const std::array<uint16_t, Count>& words)
{
    for (uint16_t word : words)
        writer.UInt16(word);
}

template <size_t Count> static void ReadWords(ByteFieldReader& reader, std::array<uint16_t, Count>& words)
{
    for (uint16_t& word : words)
        word = reader.UInt16();
}

std::string FlattenSettingsRecord(const SettingsRecord& environs)
{
    ByteFieldWriter writer;
    // This order and UnflattenSettingsRecord's must match field for field; a field added to one
    // but not the other shifts every later offset.
    writer.UInt32(environs.version);                   // 0
    writer.UInt32(environs.flags);                     // 4
    writer.UInt16(environs.openStartup);               // 8
    writer.UInt16(environs.showCounts);                // 10
    writer.UInt16(environs.toolbarMode);               // 12
    writer.UInt16(environs.toolbarSize);               // 14
    writer.UInt16(environs.dontSwitchBrowser);         // 16
    writer.UInt16(environs.startAtLogin);              // 18
    WriteWords(writer, environs.reserveG);             // 20
    writer.UInt16(environs.headlineSize);              // 40
    WriteColor(writer, environs.unreadColor);          // 42
    WriteColor(writer, environs.readColor);            // 48
    WriteColor(writer, environs.permColor);            // 54
    WriteColor(writer, environs.alterColor);           // 60
    WriteColor(writer, environs.downloadedColor);      // 66
    writer.UInt16(uint16_t(environs.htmlFont));        // 72
    writer.UInt16(environs.htmlSize);                  // 74
    // 26 bytes, from 76 to 101, holding at most 25 bytes of the name.
    writer.Text(environs.styleSheet, kStyleSheetSize); // 76
    // The byte is two's complement: an autoSwitch of -1 is stored as 0xFF and comes back as -1
    // through the int8_t cast on load.
    writer.UInt8(uint8_t(environs.autoSwitch));        // 102
    writer.UInt8(uint8_t(environs.autoExpand));        // 103
    writer.UInt16(uint16_t(environs.tickerFont));      // 104
    writer.UInt16(environs.tickerSize);                // 106
    WriteColor(writer, environs.tickerColor);          // 108
    WriteWords(writer, environs.reserveT);             // 114
    writer.UInt16(environs.mobileType);                // 132
    writer.UInt16(environs.mobileHotNews);             // 134
    writer.UInt16(environs.mobileAuto);                // 136
    writer.UInt16(environs.mobilePeriod);              // 138
    // Signed in the record, unsigned in the block; the bits are the same both ways.
    writer.UInt32(uint32_t(environs.mobileLimits));    // 140
    WriteWords(writer, environs.reserveM);             // 144
    writer.UInt16(environs.useFaviconCSS);             // 164
    writer.UInt16(environs.dontUseMediaPlayer);        // 166
    WriteWords(writer, environs.reserveO);             // 168, ends at 196
    return writer.Bytes();
}

std::optional<SettingsRecord> UnflattenSettingsRecord(std::string_view block)
{
    // This check lets every fixed-width read below assume its bytes are present; a 195-byte block
    // is refused whole.
    if (block.size() < kSettingsRecordSize)
        return std::nullopt;
    ByteFieldReader reader(block);
    SettingsRecord environs;
    environs.version = reader.UInt32();
    environs.flags = reader.UInt32();
    environs.openStartup = reader.UInt16();
    environs.showCounts = reader.UInt16();
    environs.toolbarMode = reader.UInt16();
    environs.toolbarSize = reader.UInt16();
    environs.dontSwitchBrowser = reader.UInt16();
    environs.startAtLogin = reader.UInt16();
    ReadWords(reader, environs.reserveG);
    environs.headlineSize = reader.UInt16();
    environs.unreadColor = ReadColor(reader);
    environs.readColor = ReadColor(reader);
    environs.permColor = ReadColor(reader);
    environs.alterColor = ReadColor(reader);
    environs.downloadedColor = ReadColor(reader);
    environs.htmlFont = int16_t(reader.UInt16());
    environs.htmlSize = reader.UInt16();
    environs.styleSheet = reader.Text(kStyleSheetSize);
    environs.autoSwitch = int8_t(reader.UInt8());
    environs.autoExpand = int8_t(reader.UInt8());
    environs.tickerFont = int16_t(reader.UInt16());
    environs.tickerSize = reader.UInt16();
    environs.tickerColor = ReadColor(reader);
    ReadWords(reader, environs.reserveT);
    environs.mobileType = reader.UInt16();
    environs.mobileHotNews = reader.UInt16();
    environs.mobileAuto = reader.UInt16();
    environs.mobilePeriod = reader.UInt16();
    environs.mobileLimits = int32_t(reader.UInt32());
    ReadWords(reader, environs.reserveM);
    environs.useFaviconCSS = reader.UInt16();
    environs.dontUseMediaPlayer = reader.UInt16();
    // Nothing is read past byte 196, so a longer block's tail is dropped and is gone after the
    // next save.
    ReadWords(reader, environs.reserveO);
    return environs;
}

/* ---- ExtendedSettingsRecord block ---- */

template <size_t Size> static void ReadRaw(ByteFieldReader& reader, std::array<char, Size>& bytes)
{
    // Copies the field's bytes into the array as they are, NULs included, where Text would stop at
    // the first NUL.
    std::string_view field = reader.Raw(Size);
    std::copy(field.begin(), field.end(), bytes.begin());
}

std::string FlattenExtendedSettingsRecord(const ExtendedSettingsRecord& environs)
{
    ByteFieldWriter writer;
    // The slot widths add up to 128 + 64 + 64 + 128 + 64 + 64 + 128 + 128 + 256 = 1024.
    writer.Text(environs.mobileMailAddr, kMobileAddressSize);                     // 0
    writer.Text(environs.mobileSmtpUser, kMobileAccountSize);                     // 128
    // The reserved array is written whole, 64 bytes, so whatever a load read there is written back
    // unchanged.
    writer.Raw({environs.mobileMailPass.data(), environs.mobileMailPass.size()}); // 192
    writer.Text(environs.mobileSiteAddr, kMobileAddressSize);                     // 256
    writer.Text(environs.mobileSiteUser, kMobileAccountSize);                     // 384
    writer.Text({}, kMobileAccountSize);                      // 448: the password is the secret store's
    writer.Text(environs.mobileSmtpHost, kMobileAddressSize); // 512
    writer.Text(environs.mobileSmtpAddr, kMobileAddressSize); // 640
    writer.Raw({environs.mobileReserve.data(), environs.mobileReserve.size()}); // 768, ends at 1024
    return writer.Bytes();
}

std::optional<ExtendedSettingsRecord> UnflattenExtendedSettingsRecord(std::string_view block)
{
    // As in UnflattenSettingsRecord, this size check guards every fixed-width read below.
    if (block.size() < kExtendedSettingsRecordSize)
        return std::nullopt;
    ByteFieldReader reader(block);
    ExtendedSettingsRecord environs;
    environs.mobileMailAddr = reader.Text(kMobileAddressSize);
    environs.mobileSmtpUser = reader.Text(kMobileAccountSize);
    ReadRaw(reader, environs.mobileMailPass);
    environs.mobileSiteAddr = reader.Text(kMobileAddressSize);
    environs.mobileSiteUser = reader.Text(kMobileAccountSize);
    // Takes whatever offset 448 holds; blocks written by FlattenExtendedSettingsRecord hold an
    // empty text there.
    environs.mobileSitePass = reader.Text(kMobileAccountSize);
    environs.mobileSmtpHost = reader.Text(kMobileAddressSize);
    environs.mobileSmtpAddr = reader.Text(kMobileAddressSize);
    ReadRaw(reader, environs.mobileReserve);
    // mobileSmtpPass has no slot in the block and stays empty here.
    return environs;
}
