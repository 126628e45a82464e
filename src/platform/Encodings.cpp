// The table of known encodings and the lookups over it, and strict conversion
// on glibc iconv. Deciding which encoding a document is in is left to the
// parsers; this file only names and converts.
#include "platform/Encodings.h"

#include "platform/Log.h"
#include "platform/UnicodeText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <new>

// One encoding:
//   encoding      its number
//   internetName  the preferred IANA name, given back by the reverse lookup
//   iconvName     the glibc iconv name that converts it
//   aliases       other names that mean the same, separated by spaces
// The first row for a number is the one the reverse lookups return.
struct EncodingEntry {
    TextEncodingID encoding;
    std::string_view internetName;
    std::string_view iconvName;
    std::string_view aliases;
};

// Lookups scan the rows in order, so the earliest matching row wins; the DOS and Mac Japanese rows
// share the iconv name CP932 while keeping their own numbers and internet names.
static constexpr EncodingEntry kEncodingTable[] = {
    {kEncodingUTF8, "UTF-8", "UTF-8", "utf8 unicode-1-1-utf-8 unicode-2-0-utf-8 x-unicode20utf8"},
    {kEncodingUTF16, "UTF-16", "UTF-16", "utf16 unicode csunicode iso-10646-ucs-2 ucs-2 ucs2"},
    {kEncodingUTF16BE, "UTF-16BE", "UTF-16BE", "utf16be unicodefffe"},
    {kEncodingUTF16LE, "UTF-16LE", "UTF-16LE", "utf16le unicodefeff"},
    {kEncodingUTF32, "UTF-32", "UTF-32", "utf32 iso-10646-ucs-4 ucs-4 ucs4 csucs4"},
    {kEncodingUTF32BE, "UTF-32BE", "UTF-32BE", "utf32be"},
    {kEncodingUTF32LE, "UTF-32LE", "UTF-32LE", "utf32le"},
    {kEncodingASCII, "US-ASCII", "US-ASCII",
     "ascii us iso-ir-6 ansi_x3.4-1968 ansi_x3.4-1986 iso_646.irv:1991 iso646-us ibm367 cp367 csascii"},
    {kEncodingISOLatin1, "ISO-8859-1", "ISO-8859-1",
     "iso_8859-1 iso_8859-1:1987 iso8859-1 iso-ir-100 latin1 l1 ibm819 cp819 csisolatin1"},
    {kEncodingISOLatin2, "ISO-8859-2", "ISO-8859-2",
     "iso_8859-2 iso_8859-2:1987 iso8859-2 iso-ir-101 latin2 l2 csisolatin2"},
    {kEncodingISOLatin3, "ISO-8859-3", "ISO-8859-3",
     "iso_8859-3 iso_8859-3:1988 iso8859-3 iso-ir-109 latin3 l3 csisolatin3"},
    {kEncodingISOLatin4, "ISO-8859-4", "ISO-8859-4",
     "iso_8859-4 iso_8859-4:1988 iso8859-4 iso-ir-110 latin4 l4 csisolatin4"},
    {kEncodingISOLatinCyrillic, "ISO-8859-5", "ISO-8859-5",
     "iso_8859-5 iso_8859-5:1988 iso8859-5 iso-ir-144 cyrillic csisolatincyrillic"},
    {kEncodingISOLatinArabic, "ISO-8859-6", "ISO-8859-6",
     "iso_8859-6 iso_8859-6:1987 iso8859-6 iso-ir-127 ecma-114 asmo-708 arabic csisolatinarabic"},
    {kEncodingISOLatinGreek, "ISO-8859-7", "ISO-8859-7",
     "iso_8859-7 iso_8859-7:1987 iso8859-7 iso-ir-126 elot_928 ecma-118 greek greek8 csisolatingreek"},
    {kEncodingISOLatinHebrew, "ISO-8859-8", "ISO-8859-8",
     "iso_8859-8 iso_8859-8:1988 iso8859-8 iso-ir-138 hebrew csisolatinhebrew iso-8859-8-i iso-8859-8-e"},
    {kEncodingISOLatin5, "ISO-8859-9", "ISO-8859-9",
     "iso_8859-9 iso_8859-9:1989 iso8859-9 iso-ir-148 latin5 l5 csisolatin5"},
    {kEncodingISOLatin6, "ISO-8859-10", "ISO-8859-10",
     "iso_8859-10 iso_8859-10:1992 iso8859-10 iso-ir-157 latin6 l6 csisolatin6"},
    {kEncodingISOLatinThai, "ISO-8859-11", "ISO-8859-11", "iso_8859-11 iso8859-11"},
    {kEncodingISOLatin7, "ISO-8859-13", "ISO-8859-13", "iso_8859-13 iso8859-13 latin7 l7 csiso885913"},
    {kEncodingISOLatin8, "ISO-8859-14", "ISO-8859-14",
     "iso_8859-14 iso_8859-14:1998 iso8859-14 iso-ir-199 latin8 l8 iso-celtic csiso885914"},
    {kEncodingISOLatin9, "ISO-8859-15", "ISO-8859-15", "iso_8859-15 iso8859-15 latin-9 latin9 csiso885915"},
    {kEncodingISOLatin10, "ISO-8859-16", "ISO-8859-16",
     "iso_8859-16 iso_8859-16:2001 iso8859-16 iso-ir-226 latin10 l10 csiso885916"},
    {kEncodingWindowsLatin2, "windows-1250", "WINDOWS-1250", "cp1250 x-cp1250 cswindows1250"},
    {kEncodingWindowsCyrillic, "windows-1251", "WINDOWS-1251", "cp1251 x-cp1251 cswindows1251"},
    {kEncodingWindowsLatin1, "windows-1252", "WINDOWS-1252", "cp1252 x-cp1252 cswindows1252"},
    {kEncodingWindowsGreek, "windows-1253", "WINDOWS-1253", "cp1253 x-cp1253 cswindows1253"},
    {kEncodingWindowsLatin5, "windows-1254", "WINDOWS-1254", "cp1254 x-cp1254 cswindows1254"},
    {kEncodingWindowsHebrew, "windows-1255", "WINDOWS-1255", "cp1255 x-cp1255 cswindows1255"},
    {kEncodingWindowsArabic, "windows-1256", "WINDOWS-1256", "cp1256 x-cp1256 cswindows1256"},
    {kEncodingWindowsBalticRim, "windows-1257", "WINDOWS-1257", "cp1257 x-cp1257 cswindows1257"},
    {kEncodingWindowsVietnamese, "windows-1258", "WINDOWS-1258", "cp1258 x-cp1258 cswindows1258"},
    {kEncodingDOSThai, "windows-874", "CP874", "cp874 tis-620 cstis620 dos-874"},
    {kEncodingDOSRussian, "IBM866", "CP866", "cp866 866 csibm866"},
    {kEncodingKOI8_R, "KOI8-R", "KOI8-R", "koi8r koi8 koi cskoi8r"},
    {kEncodingKOI8_U, "KOI8-U", "KOI8-U", "koi8u koi8-ru"},
    {kEncodingShiftJIS, "Shift_JIS", "SHIFT_JIS", "shift-jis sjis x-sjis ms_kanji csshiftjis"},
    {kEncodingDOSJapanese, "windows-31j", "CP932", "cp932 ms932 cswindows31j"},
    {kEncodingEUC_JP, "EUC-JP", "EUC-JP",
     "eucjp x-euc-jp cseucpkdfmtjapanese extended_unix_code_packed_format_for_japanese"},
    {kEncodingISO_2022_JP, "ISO-2022-JP", "ISO-2022-JP", "csiso2022jp jis"},
    {kEncodingISO_2022_JP_2, "ISO-2022-JP-2", "ISO-2022-JP-2", "csiso2022jp2"},
    {kEncodingEUC_CN, "GB2312", "GB2312",
     "gb_2312-80 gb_2312 euc-cn x-euc-cn csgb2312 chinese iso-ir-58 csiso58gb231280"},
    {kEncodingGBK_95, "GBK", "GBK", "cp936 ms936 windows-936 x-gbk"},
    {kEncodingGB_18030_2000, "GB18030", "GB18030", "gb-18030 csgb18030"},
    {kEncodingISO_2022_CN, "ISO-2022-CN", "ISO-2022-CN", "csiso2022cn"},
    {kEncodingBig5, "Big5", "BIG5", "big-5 csbig5 cn-big5 x-x-big5 cp950"},
    {kEncodingBig5_HKSCS_1999, "Big5-HKSCS", "BIG5-HKSCS", "big5hkscs"},
    {kEncodingEUC_TW, "EUC-TW", "EUC-TW", "euctw x-euc-tw"},
    {kEncodingEUC_KR, "EUC-KR", "EUC-KR", "euckr cseuckr x-euc-kr"},
    {kEncodingDOSKorean, "windows-949", "CP949",
     "cp949 uhc ks_c_5601-1987 ks_c_5601-1989 ksc_5601 ksc5601 korean iso-ir-149 csksc56011987"},
    {kEncodingISO_2022_KR, "ISO-2022-KR", "ISO-2022-KR", "csiso2022kr"},
    {kEncodingVISCII, "VISCII", "VISCII", "csviscii"},
    {kEncodingMacRoman, "macintosh", "MACINTOSH", "mac macroman x-mac-roman csmacintosh"},
    {kEncodingMacJapanese, "x-mac-japanese", "CP932", "macjapanese"},
    {kEncodingMacCyrillic, "x-mac-cyrillic", "MAC-CYRILLIC", "maccyrillic"},
    {kEncodingMacUkrainian, "x-mac-ukrainian", "MACUKRAINIAN", "macukrainian"},
    {kEncodingMacCentralEurRoman, "x-mac-ce", "MAC-CENTRALEUROPE", "x-mac-centraleurroman maccentraleurope"},
    {kEncodingMacIcelandic, "x-mac-icelandic", "MAC-IS", "macicelandic"},
};

// The Unicode forms share one base (the low 16 bits, versions 0x100 to 0x106).
constexpr TextEncodingID kUnicodeBaseMask = 0xFFFF;
constexpr TextEncodingID kFirstUnicodeBase = 0x0100;
constexpr TextEncodingID kLastUnicodeBase = 0x0106;

static bool IsUnicodeEncoding(TextEncodingID encoding)
{
    // Example: kEncodingUTF16LE is 0x14000100, whose low 16 bits 0x0100 fall in the range, so it
    // counts as Unicode; ISO Latin 1 at 0x0201 and Mac Ukrainian at 0x0098 do not.
    TextEncodingID base = encoding & kUnicodeBaseMask;
    return base >= kFirstUnicodeBase && base <= kLastUnicodeBase;
}

static char FoldASCII(char c)
{
    // Only A to Z are folded, so bytes outside ASCII compare exactly and no locale is consulted.
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

static bool EqualIgnoringASCIICase(std::string_view a, std::string_view b)
{
    // The sizes are compared first, so std::equal never reads past the end of b.
    return a.size() == b.size() &&
        std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldASCII(x) == FoldASCII(y); });
}

static bool HasAlias(std::string_view aliases, std::string_view name)
{
    // Aliases are split on single spaces; for the last word find returns npos, substr(0, npos)
    // takes the rest, and the loop then ends. Example: in "utf8 unicode-1-1-utf-8", "UTF8" matches
    // the first word.
    while (!aliases.empty()) {
        size_t end = aliases.find(' ');
        if (EqualIgnoringASCIICase(aliases.substr(0, end), name))
            return true;
        if (end == std::string_view::npos)
            break;
        aliases.remove_prefix(end + 1);
    }
    return false;
}

static const EncodingEntry* FindEntryByName(std::string_view name)
{
    // The length limit applies to the trimmed name; a name of only white space trims to empty and
    // gives null.
    name = TrimWhiteSpace(name);
    if (name.empty() || name.size() > kMaxEncodingNameBytes)
        return nullptr;
    // The first row in table order whose preferred name or any alias matches is returned.
    for (const EncodingEntry& entry : kEncodingTable) {
        if (EqualIgnoringASCIICase(entry.internetName, name) || HasAlias(entry.aliases, name))
            return &entry;
    }
    return nullptr;
}

static const EncodingEntry* FindEntryByEncoding(TextEncodingID encoding)
{
    // The first row carrying the number is returned, which is why the table's first row for a
    // number is the one the reverse lookups give.
    for (const EncodingEntry& entry : kEncodingTable) {
        if (entry.encoding == encoding)
            return &entry;
    }
    return nullptr;
}

/* ---- Names and numbers ---- */

OSStatus EncodingFromCharsetName(std::string_view name, TextEncodingID& encoding)
{
    // This tests the name as given, before trimming: a name of only spaces passes here, trims to
    // empty in FindEntryByName, and so gives kUnsupportedEncodingErr rather than kParamErr.
    if (name.empty() || name.size() > kMaxEncodingNameBytes)
        return kParamErr;
    const EncodingEntry* entry = FindEntryByName(name);
    if (entry == nullptr)
        return kUnsupportedEncodingErr;
    // Example: "UTF-16LE" finds the row for 0x14000100, whose base 0x0100 is Unicode, so
    // kEncodingUTF8 is stored; `encoding` is written only on this success path.
    encoding = IsUnicodeEncoding(entry->encoding) ? kEncodingUTF8 : entry->encoding;
    return kNoErr;
}

std::optional<std::string_view> GetIconvNameFromInternetName(std::string_view name)
{
    // No Unicode folding here, so the caller gets the converter for the exact form the name
    // declares.
    const EncodingEntry* entry = FindEntryByName(name);
    if (entry == nullptr)
        return std::nullopt;
    return entry->iconvName;
}

std::optional<std::string_view> GetIconvNameFromEncoding(TextEncodingID encoding)
{
    const EncodingEntry* entry = FindEntryByEncoding(encoding);
    if (entry == nullptr)
        return std::nullopt;
    return entry->iconvName;
}

std::optional<std::string_view> GetInternetNameFromEncoding(TextEncodingID encoding)
{
    const EncodingEntry* entry = FindEntryByEncoding(encoding);
    if (entry == nullptr)
        return std::nullopt;
    return entry->internetName;
}

/* ---- Conversion ---- */

// Owns one iconv conversion handle.
class IconvHandle {
public:
    // iconv_open takes the target name first; on failure it returns (iconv_t)-1, the value IsValid
    // tests.
    IconvHandle(const std::string& to, const std::string& from) : m_handle(iconv_open(to.c_str(), from.c_str())) { }
    ~IconvHandle()
    {
        if (IsValid())
            iconv_close(m_handle);
    }
    // Copying is deleted so that each open handle is closed by exactly one destructor.
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    bool IsValid() const { return m_handle != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return m_handle; }

private:
    iconv_t m_handle;
};

// Output is first sized at twice the input plus this slack and regrown by the same rule: 10 input
// bytes start with 36 output bytes, and one E2BIG makes the buffer 88.
constexpr size_t kConversionSlackBytes = 16;
constexpr size_t kConversionGrowthFactor = 2;
// iconv reports failure by returning (size_t)-1 and setting errno; any other value, including a
// count of irreversible conversions, is success.
constexpr size_t kIconvFailure = size_t(-1);

// Runs one iconv step (input, or the final flush when `input` is null) into
// `output`, growing it as needed. False on invalid or incomplete input.
static bool RunIconv(iconv_t handle, char** input, size_t* inputLeft, std::string& output, size_t& used)
{
    for (;;) {
        // The pointer is recomputed on each pass because resize may move the buffer; iconv
        // advances the output and input pointers past what it handled, so a retry resumes where it
        // stopped.
        char* out = output.data() + used;
        size_t outLeft = output.size() - used;
        size_t result = iconv(handle, input, inputLeft, &out, &outLeft);
        // The space left counts everything written in this and earlier calls, so used is the total
        // output so far.
        used = output.size() - outLeft;
        if (result != kIconvFailure)
            return true;
        // Only E2BIG, a full output buffer, is retried; EILSEQ for an invalid sequence and EINVAL
        // for input that ends inside a character return false.
        if (errno != E2BIG)
            return false;
        output.resize(output.size() * kConversionGrowthFactor + kConversionSlackBytes);
    }
}

std::optional<std::string> ConvertEncoding(std::string_view bytes, std::string_view fromIconvName,
                                           std::string_view toIconvName)
{
    // Empty names give null without a log line, unlike an unknown name, which reaches iconv_open
    // and is logged.
    if (fromIconvName.empty() || toIconvName.empty())
        return std::nullopt;
    // The handle is closed on every return, including the exception path below.
    IconvHandle handle{std::string(toIconvName), std::string(fromIconvName)};
    if (!handle.IsValid()) {
        LogFailure("Cannot convert from %.*s to %.*s", int(fromIconvName.size()), fromIconvName.data(),
                   int(toIconvName.size()), toIconvName.data());
        return std::nullopt;
    }
    try {
        // Allocation can throw std::bad_alloc here, in the input copy or when RunIconv grows the
        // buffer; each is caught below.
        std::string output(bytes.size() * kConversionGrowthFactor + kConversionSlackBytes, '\0');
        size_t used = 0;
        // iconv takes a non-const char** for its input, so the bytes are copied into a writable
        // string.
        std::string input(bytes);
        char* in = input.data();
        size_t inLeft = input.size();
        // The second call, with null input, flushes any pending shift state into the output; a
        // failure of either call gives null without logging, since unconvertible text is an
        // answer.
        if (!RunIconv(handle.Get(), &in, &inLeft, output, used) ||
            !RunIconv(handle.Get(), nullptr, nullptr, output, used))
            return std::nullopt;
        // Drops the unused zero-filled slack, so the result holds exactly the bytes iconv wrote.
        output.resize(used);
        return output;
    } catch (const std::bad_alloc&) {
        LogFailure("Out of memory converting %zu bytes", bytes.size());
        return std::nullopt;
    }
}
