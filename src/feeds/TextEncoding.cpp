// Making UTF-8 strings from feed bytes and converting channel texts in
// place. UTF-8 is checked and repaired here without iconv, and windows-1252
// (which Latin-1 feeds are read as) decoded by its table; every other
// encoding goes through the platform's strict iconv conversion.
#include "feeds/TextEncoding.h"

#include "feeds/UTF8.h"
#include "platform/UnicodeText.h"

constexpr std::string_view kUTF8IconvName = "UTF-8";
constexpr std::string_view kHorizontalBar = "\xE2\x80\x95";        // U+2015
constexpr std::string_view kMinusSign = "\xE2\x88\x92";            // U+2212
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD"; // U+FFFD

// The characters of windows-1252's bytes 0x80-0x9F. The five bytes the code
// page leaves unassigned read as the control character of the same number,
// as browsers read them; iconv refuses them, which would lose the whole text.
constexpr uint16_t kWindowsLatin1High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
constexpr uint8_t kFirstHighByte = 0x80;
constexpr uint8_t kFirstLatin1Byte = 0xA0;

static std::string DecodeWindowsLatin1(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 2);
    for (char c : bytes) {
        const uint8_t byte = uint8_t(c);
        if (byte < kFirstHighByte)
            text.push_back(c);
        else if (byte < kFirstLatin1Byte)
            AppendUTF8(text, char32_t(kWindowsLatin1High[byte - kFirstHighByte]));
        else
            AppendUTF8(text, char32_t(byte));
    }
    return text;
}

static std::string RepairedUTF8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        bool truncated = false;
        const size_t valid = utf8::FindInvalid(bytes, truncated);
        text.append(bytes.substr(0, valid));
        if (valid == bytes.size())
            break;
        // One broken byte at a time: what follows it may well be sound.
        text.append(kReplacementCharacter);
        bytes.remove_prefix(valid + 1);
    }
    return text;
}

std::optional<std::string> DecodeTextBytes(std::string_view bytes, TextEncodingID encoding)
{
    if (encoding == kEncodingUTF8)
        return RepairedUTF8(bytes);
    if (encoding == kEncodingWindowsLatin1)
        return DecodeWindowsLatin1(bytes);
    std::optional<std::string_view> iconvName = GetIconvNameFromEncoding(encoding);
    if (!iconvName)
        return std::nullopt;
    return ConvertEncoding(bytes, *iconvName, kUTF8IconvName);
}

std::optional<std::string> DecodeWithBoxDrawingFilter(std::string_view headline, TextEncodingID encoding)
{
    if (encoding != kEncodingUTF8)
        return DecodeTextBytes(headline, encoding);
    std::string filtered = RepairedUTF8(headline.substr(0, utf8::CutPoint(headline, kMaxHeadlineStringBytes)));
    for (size_t at = filtered.find(kHorizontalBar); at != std::string::npos;
         at = filtered.find(kHorizontalBar, at + kMinusSign.size()))
        filtered.replace(at, kHorizontalBar.size(), kMinusSign);
    return filtered;
}

// Drops a character that the end of the text cuts off, and only that: a
// text broken elsewhere keeps all its bytes.
static void RemoveCutUTF8Tail(TextBuffer& text)
{
    bool truncated = false;
    const size_t invalid = utf8::FindInvalid(text.view(), truncated);
    if (truncated)
        text.SetSize(invalid);
}

OSStatus ConvertToUTF8Encoding(TextBuffer& text, std::string_view encodingName)
{
    TextEncodingID encoding = kSystemTextEncoding;
    OSStatus status = EncodingFromCharsetName(encodingName, encoding);
    if (status != kNoErr)
        return status;
    if (encoding == kEncodingUTF8) {
        RemoveCutUTF8Tail(text);
        return kNoErr;
    }
    if (encoding == kEncodingWindowsLatin1) {
        text.Assign(DecodeWindowsLatin1(text.view()));
        return kNoErr;
    }
    std::optional<std::string_view> iconvName = GetIconvNameFromEncoding(encoding);
    if (!iconvName)
        return kNoErr;
    std::optional<std::string> converted = ConvertEncoding(text.view(), *iconvName, kUTF8IconvName);
    if (!converted)
        return kNoErr;
    text.Assign(*converted);
    return kNoErr;
}

std::string ConvertToMacString(std::string_view source, std::string_view encodingName, size_t maxBytes)
{
    TextEncodingID encoding = kSystemTextEncoding;
    EncodingFromCharsetName(encodingName, encoding);
    std::optional<std::string> converted;
    if (encoding == kEncodingUTF8) {
        converted = std::string(source);
    } else if (encoding == kEncodingWindowsLatin1) {
        converted = DecodeWindowsLatin1(source);
    } else if (std::optional<std::string_view> iconvName = GetIconvNameFromEncoding(encoding)) {
        converted = ConvertEncoding(source, *iconvName, kUTF8IconvName);
    }
    std::string text = converted ? std::move(*converted) : std::string(source);
    CutUTF8Text(text, maxBytes);
    return text;
}
