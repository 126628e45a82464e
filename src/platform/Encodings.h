// Text encodings: the numbers by which records and stored files name an
// encoding, the IANA names that feeds and pages declare, the glibc iconv names
// that do the converting, and the conversion itself.
#pragma once

#include "platform/Status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Encoding numbers keep their long-published values, so that stored settings
// and peers read the same numbers.
using TextEncodingID = uint32_t;

constexpr TextEncodingID kEncodingMacRoman = 0;
constexpr TextEncodingID kEncodingMacJapanese = 1;
constexpr TextEncodingID kEncodingMacCyrillic = 7;
constexpr TextEncodingID kEncodingMacCentralEurRoman = 29;
constexpr TextEncodingID kEncodingMacIcelandic = 37;
constexpr TextEncodingID kEncodingMacUkrainian = 0x0098;
constexpr TextEncodingID kEncodingUnicode = 0x0100; // UTF-16 with byte-order mark
constexpr TextEncodingID kEncodingUTF16 = kEncodingUnicode;
constexpr TextEncodingID kEncodingISOLatin1 = 0x0201;
constexpr TextEncodingID kEncodingISOLatin2 = 0x0202;
constexpr TextEncodingID kEncodingISOLatin3 = 0x0203;
constexpr TextEncodingID kEncodingISOLatin4 = 0x0204;
constexpr TextEncodingID kEncodingISOLatinCyrillic = 0x0205;
constexpr TextEncodingID kEncodingISOLatinArabic = 0x0206;
constexpr TextEncodingID kEncodingISOLatinGreek = 0x0207;
constexpr TextEncodingID kEncodingISOLatinHebrew = 0x0208;
constexpr TextEncodingID kEncodingISOLatin5 = 0x0209;
constexpr TextEncodingID kEncodingISOLatin6 = 0x020A;
constexpr TextEncodingID kEncodingISOLatinThai = 0x020B;
constexpr TextEncodingID kEncodingISOLatin7 = 0x020D;
constexpr TextEncodingID kEncodingISOLatin8 = 0x020E;
constexpr TextEncodingID kEncodingISOLatin9 = 0x020F;
constexpr TextEncodingID kEncodingISOLatin10 = 0x0210;
constexpr TextEncodingID kEncodingDOSRussian = 0x041B;
constexpr TextEncodingID kEncodingDOSThai = 0x041D;
constexpr TextEncodingID kEncodingDOSJapanese = 0x0420;
constexpr TextEncodingID kEncodingDOSKorean = 0x0422;
constexpr TextEncodingID kEncodingWindowsLatin1 = 0x0500;
constexpr TextEncodingID kEncodingWindowsLatin2 = 0x0501;
constexpr TextEncodingID kEncodingWindowsCyrillic = 0x0502;
constexpr TextEncodingID kEncodingWindowsGreek = 0x0503;
constexpr TextEncodingID kEncodingWindowsLatin5 = 0x0504;
constexpr TextEncodingID kEncodingWindowsHebrew = 0x0505;
constexpr TextEncodingID kEncodingWindowsArabic = 0x0506;
constexpr TextEncodingID kEncodingWindowsBalticRim = 0x0507;
constexpr TextEncodingID kEncodingWindowsVietnamese = 0x0508;
constexpr TextEncodingID kEncodingASCII = 0x0600;
constexpr TextEncodingID kEncodingGBK_95 = 0x0631;
constexpr TextEncodingID kEncodingGB_18030_2000 = 0x0632;
constexpr TextEncodingID kEncodingISO_2022_JP = 0x0820;
constexpr TextEncodingID kEncodingISO_2022_JP_2 = 0x0821;
constexpr TextEncodingID kEncodingISO_2022_CN = 0x0830;
constexpr TextEncodingID kEncodingISO_2022_KR = 0x0840;
constexpr TextEncodingID kEncodingEUC_JP = 0x0920;
constexpr TextEncodingID kEncodingEUC_CN = 0x0930;
constexpr TextEncodingID kEncodingEUC_TW = 0x0931;
constexpr TextEncodingID kEncodingEUC_KR = 0x0940;
constexpr TextEncodingID kEncodingShiftJIS = 0x0A01;
constexpr TextEncodingID kEncodingKOI8_R = 0x0A02;
constexpr TextEncodingID kEncodingBig5 = 0x0A03;
constexpr TextEncodingID kEncodingBig5_HKSCS_1999 = 0x0A06;
constexpr TextEncodingID kEncodingVISCII = 0x0A07;
constexpr TextEncodingID kEncodingKOI8_U = 0x0A08;
constexpr TextEncodingID kEncodingUTF8 = 0x08000100;
constexpr TextEncodingID kEncodingUTF32 = 0x0C000100;
constexpr TextEncodingID kEncodingUTF16BE = 0x10000100;
constexpr TextEncodingID kEncodingUTF16LE = 0x14000100;
constexpr TextEncodingID kEncodingUTF32BE = 0x18000100;
constexpr TextEncodingID kEncodingUTF32LE = 0x1C000100;

// Longest encoding name accepted.
constexpr size_t kMaxEncodingNameBytes = 255;

/* ---- Names and numbers ---- */

// Looks up the IANA character-set name `name` (a preferred name or an alias;
// ASCII case and surrounding white space ignored). On success stores its
// encoding in `encoding`, except that every Unicode form (UTF-16, UTF-32 and
// their byte orders) is stored as kEncodingUTF8, and returns kNoErr.
// Otherwise `encoding` is left as the caller preset it and the result is
// kUnsupportedEncodingErr for an unknown name, kParamErr for an empty name or
// one longer than 255 bytes. Cost: a scan of a table of about 70 entries.
OSStatus EncodingFromCharsetName(std::string_view name, TextEncodingID& encoding);

// The glibc iconv name that converts text of `name`'s encoding, keeping the
// Unicode forms apart ("utf-16le" gives "UTF-16LE"), for converting a whole
// document before it is read as UTF-8. Null for an unknown name.
std::optional<std::string_view> GetIconvNameFromInternetName(std::string_view name);

// The glibc iconv name for `encoding`; null when it has none here.
std::optional<std::string_view> GetIconvNameFromEncoding(TextEncodingID encoding);

// The preferred IANA name for `encoding` ("Shift_JIS" for 0x0A01); null when
// the encoding is not in the table.
std::optional<std::string_view> GetInternetNameFromEncoding(TextEncodingID encoding);

/* ---- Conversion ---- */

// Converts `bytes` from one iconv encoding to another, strictly: input that is
// not valid in `fromIconvName`, or a character that `toIconvName` cannot hold,
// gives null (append "//TRANSLIT" to the target name to approximate instead).
// Such text is an answer, not a fault, so it is not logged (callers probe
// whether text fits an encoding this way). An unknown encoding name gives
// null and a "# " line; empty input gives an empty string.
// A UTF-16 or UTF-32 target gets a byte-order mark, as iconv writes it.
// Cost: O(n), one iconv handle opened and closed per call.
std::optional<std::string> ConvertEncoding(std::string_view bytes, std::string_view fromIconvName,
                                           std::string_view toIconvName);
