// The dates of feed items: W3C (ISO 8601) dates, mail-style dates and the
// looser forms real feeds write, each with its zone read as a fixed offset,
// a zone name or a zone of the time-zone database. Unreadable dates answer
// the time of the fetch with kDateFlagNoDate.
#include "platform/Dates.h"

#include "platform/DateParts.h"

#include "platform/Clock.h"
#include "platform/Log.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>

/* ---- Dates of feed items ---- */

static ItemDate NoDate()
{
    return {GetDateTime(), kDateFlagNoDate};
}

// A zone as read from a date, before the date's fields are known. Sixteen
// bytes, so that it is returned in registers: every date reads one.
struct ZoneRead {
    enum class Kind : uint8_t {
        kNone,     // no zone: local wall time
        kOffset,   // `offset` seconds east of UTC
        kDatabase, // the time-zone database's zone Text(), `offset` its standard time
        kGuessed,  // the name Text() names several zones (`ambiguous`) or none known: UTC
        kBad,      // a zone that cannot be read: no date
    };
    Kind kind = Kind::kNone;
    bool ambiguous = false;
    uint16_t textBytes = 0;
    int32_t offset = 0;
    const char* text = nullptr;

    std::string_view Text() const { return {text, textBytes}; }
};

static_assert(sizeof(ZoneRead) <= 16, "a zone read fits in two registers");

static ZoneRead OffsetZone(int64_t offset)
{
    ZoneRead zone;
    zone.kind = ZoneRead::Kind::kOffset;
    zone.offset = int32_t(offset);
    return zone;
}

static ZoneRead BadZone()
{
    ZoneRead zone;
    zone.kind = ZoneRead::Kind::kBad;
    return zone;
}

// A zone of a name, kept with it: the database's zone, or the name as
// written (cut to 64 KB, far beyond any date text).
static ZoneRead NamedZone(ZoneRead::Kind kind, int64_t offset, std::string_view text, bool ambiguous = false)
{
    ZoneRead zone;
    zone.kind = kind;
    zone.ambiguous = ambiguous;
    zone.offset = int32_t(offset);
    zone.text = text.data();
    zone.textBytes = uint16_t(std::min<size_t>(text.size(), std::numeric_limits<uint16_t>::max()));
    return zone;
}

enum class ZoneSyntax : uint8_t {
    kW3C,    // "Z" the only letter; an unknown name is no date
    kRFC822, // military letters; an unknown name is UTC
};

// After "+" or "-": hh, hh:mm, hmm or hhmm, at most 23:59; seconds east of
// UTC, or null.
static std::optional<int64_t> ReadOffset(DateScanner& scanner, int64_t sign)
{
    int count = 0;
    int64_t hours = scanner.ReadNumber(count);
    int64_t minutes = 0;
    if (count >= 1 && count <= kHoursDigits) {
        if (scanner.Consume(':')) {
            minutes = scanner.ReadNumber(count);
            if (count != kMinutesDigits)
                return std::nullopt;
        }
    } else if (count > kHoursDigits && count <= kHoursAndMinutesDigits) {
        minutes = hours % kHundred;
        hours /= kHundred;
    } else {
        return std::nullopt;
    }
    if (hours > kLastOffsetHour || minutes > kLastMinute)
        return std::nullopt;
    return sign * (hours * kSecondsPerHour + minutes * kSecondsPerMinute);
}

// A sign at the scanner's place, read: 1 for "+", -1 for "-", else 0.
static int64_t ReadSign(DateScanner& scanner)
{
    if (scanner.Consume('+'))
        return 1;
    if (scanner.Consume('-'))
        return -1;
    return 0;
}

// The military letter's offset in hours: A-I -1..-9, K-M -10..-12,
// N-Y +1..+12, Z and J 0.
static int64_t MilitaryZoneHours(char letter)
{
    letter = UpperASCII(letter);
    if (letter >= 'A' && letter <= kLastMilitaryZoneBeforeJ)
        return -(letter - 'A' + 1);
    if (letter >= 'K' && letter <= kLastWesternMilitaryZone)
        return -(letter - 'K' + 10);
    if (letter >= 'N' && letter <= 'Y')
        return letter - 'N' + 1;
    return 0;
}

static const ZoneName* FindZoneName(std::string_view name)
{
    for (const ZoneName& zone : kZoneNames) {
        if (EqualIgnoringASCIICase(zone.name, name))
            return &zone;
    }
    return nullptr;
}

// The zone a name of kZoneNames stands for, with the offset that may follow
// "GMT" or "Etc/GMT".
static ZoneRead ReadNamedZone(DateScanner& scanner, const ZoneName& known, std::string_view name)
{
    switch (known.kind) {
    case ZoneNameKind::kFixed:
        return OffsetZone(int64_t(known.minutes) * kSecondsPerMinute);
    case ZoneNameKind::kUniversal: {
        const int64_t sign = ReadSign(scanner);
        if (sign == 0)
            return OffsetZone(0);
        std::optional<int64_t> offset = ReadOffset(scanner, sign);
        return offset ? OffsetZone(*offset) : BadZone();
    }
    case ZoneNameKind::kEtcGMT: {
        const int64_t sign = ReadSign(scanner);
        if (sign == 0)
            return OffsetZone(0);
        int count = 0;
        const int64_t hours = scanner.ReadNumber(count);
        if (count == 0 || count > kHoursDigits || hours > kLastEtcGMTHour)
            return BadZone();
        return OffsetZone(-sign * hours * kSecondsPerHour);
    }
    case ZoneNameKind::kDatabase:
        return NamedZone(ZoneRead::Kind::kDatabase, int64_t(known.minutes) * kSecondsPerMinute, known.database);
    case ZoneNameKind::kAmbiguous:
        return NamedZone(ZoneRead::Kind::kGuessed, 0, name, true);
    }
    return BadZone();
}

// The zone at the scanner's place: an offset, a single letter or a name,
// ending its word. kNone when neither a sign nor a letter is there.
static ZoneRead ReadZone(DateScanner& scanner, ZoneSyntax syntax)
{
    const char first = scanner.Peek();
    ZoneRead zone;
    if (first == '+' || first == '-') {
        const int64_t sign = ReadSign(scanner);
        std::optional<int64_t> offset = ReadOffset(scanner, sign);
        if (!offset)
            return BadZone();
        zone = OffsetZone(*offset);
    } else if (IsLetter(first)) {
        const std::string_view name = scanner.ReadZoneName();
        if (name.size() == 1) {
            if (syntax == ZoneSyntax::kW3C && UpperASCII(first) != 'Z')
                return BadZone();
            zone = OffsetZone(MilitaryZoneHours(first) * kSecondsPerHour);
        } else if (const ZoneName* known = FindZoneName(name)) {
            zone = ReadNamedZone(scanner, *known, name);
        } else if (syntax == ZoneSyntax::kRFC822) {
            zone = NamedZone(ZoneRead::Kind::kGuessed, 0, name);
        } else {
            return BadZone();
        }
    } else {
        return zone;
    }
    if (IsWordGoingOn(scanner.Peek()))
        return BadZone();
    return zone;
}

// The offset of a zone that was read, in seconds east, for the wall time
// `time`. A guessed zone is UTC, logged once for the document.
static int64_t ZoneOffsetAt(const ZoneRead& zone, const WallTime& time, std::string_view text,
                            const LocalOffsetCache* offsets)
{
    switch (zone.kind) {
    case ZoneRead::Kind::kNone:
    case ZoneRead::Kind::kBad:
    case ZoneRead::Kind::kOffset:
        return zone.offset;
    case ZoneRead::Kind::kDatabase:
        return DatabaseZoneOffset(zone.Text(), SecondsSince1970(time)).value_or(zone.offset);
    case ZoneRead::Kind::kGuessed:
        if (!offsets || offsets->TakeGuessedZoneNote())
            LogInfo("The date \"%.*s\" has the zone \"%.*s\", %s; it is read as UTC.", int(text.size()), text.data(),
                    int(zone.textBytes), zone.text, zone.ambiguous ? "a name of several zones" : "a name not known");
        return 0;
    }
    return 0;
}

// The date of fields read and a zone: local wall time without one.
static ItemDate ZonedItemDate(const WallTime& time, const ZoneRead& zone, std::string_view text,
                              const LocalOffsetCache* offsets)
{
    if (zone.kind == ZoneRead::Kind::kNone)
        return {LocalSecsFromWallTime(time), 0};
    return {LocalSecsFromZonedWallTime(time, ZoneOffsetAt(zone, time, text, offsets), offsets), 0};
}

enum class ClockRead : uint8_t {
    kHourOnly, // no ":" after the hour
    kFull,     // hh:mm, perhaps with seconds and a fraction
    kBad,      // a field without digits
};

// After the hour: ":mm", then ":ss", then a fraction after "." (or ",", with
// `fractionComma`), each optional, each with digits.
static ClockRead ReadClockAfterHour(DateScanner& scanner, WallTime& time, bool fractionComma)
{
    if (!scanner.Consume(':'))
        return ClockRead::kHourOnly;
    int count = 0;
    time.minute = scanner.ReadNumber(count);
    if (count == 0)
        return ClockRead::kBad;
    if (scanner.Consume(':')) {
        time.second = scanner.ReadNumber(count);
        if (count == 0)
            return ClockRead::kBad;
    }
    std::optional<bool> pastSecond = scanner.ReadFraction(fractionComma);
    if (!pastSecond)
        return ClockRead::kBad;
    time.pastSecond = *pastSecond;
    return ClockRead::kFull;
}

ItemDate ReadW3CDate(std::string_view text, const LocalOffsetCache* offsets)
{
    DateScanner scanner(text);
    scanner.SkipWhiteSpace();
    WallTime time;
    int count = 0;
    time.year = scanner.ReadNumber();
    if (time.year < kFirstW3CYear || !scanner.Consume('-'))
        return NoDate();
    time.month = scanner.ReadNumber(count);
    if (count == 0 || !scanner.Consume('-'))
        return NoDate();
    time.day = scanner.ReadNumber(count);
    if (count == 0)
        return NoDate();
    ClockRead clock = ClockRead::kHourOnly;
    const bool timeMarked = scanner.Consume('T') || scanner.Consume('t');
    if (!timeMarked)
        scanner.SkipBlanks();
    if (IsDigit(scanner.Peek())) {
        time.hour = scanner.ReadNumber();
        clock = ReadClockAfterHour(scanner, time, true);
    } else if (timeMarked) {
        return NoDate();
    }
    if (clock == ClockRead::kBad || !IsRealDate(time))
        return NoDate();
    scanner.SkipBlanks();
    const ZoneRead zone = ReadZone(scanner, ZoneSyntax::kW3C);
    scanner.SkipWhiteSpace();
    if (zone.kind == ZoneRead::Kind::kBad || !scanner.AtEnd())
        return NoDate();
    if (clock != ClockRead::kFull)
        return {LocalSecsFromWallTime(time), kDateFlagDateOnly};
    return ZonedItemDate(time, zone, text, offsets);
}

// "AM" or "PM" as a word after blanks, read; kNone (nothing read) else.
enum class HalfDay : uint8_t { kNone, kAM, kPM };

static HalfDay ReadHalfDay(DateScanner& scanner)
{
    const size_t start = scanner.Position();
    scanner.SkipBlanks();
    const char first = UpperASCII(scanner.Peek());
    if ((first == 'A' || first == 'P') && UpperASCII(scanner.PeekAfter()) == 'M') {
        scanner.Seek(scanner.Position() + 2);
        if (!IsWordGoingOn(scanner.Peek()))
            return first == 'A' ? HalfDay::kAM : HalfDay::kPM;
    }
    scanner.Seek(start);
    return HalfDay::kNone;
}

// The time after its hour, "hh[:mm[:ss[.fraction]]] [AM|PM]", into `time`;
// false for a field without digits or an hour a 12-hour clock has not.
static bool ReadMailClock(DateScanner& scanner, WallTime& time)
{
    if (ReadClockAfterHour(scanner, time, false) == ClockRead::kBad)
        return false;
    const HalfDay half = ReadHalfDay(scanner);
    if (half == HalfDay::kNone)
        return true;
    if (time.hour < 1 || time.hour > kHoursOnClockFace)
        return false;
    time.hour %= kHoursOnClockFace;
    if (half == HalfDay::kPM)
        time.hour += kHoursOnClockFace;
    return true;
}

// A zone written only as a comment, "(EST)", "(+0100)": a name of
// kZoneNames or an offset alone in the parentheses; kNone for any other
// comment, "(Central European Summer Time)" among them.
static ZoneRead ReadCommentZone(DateScanner scanner)
{
    if (!scanner.Consume('('))
        return {};
    scanner.SkipBlanks();
    if (scanner.PeekLetters().size() == 1)
        return {};
    const ZoneRead zone = ReadZone(scanner, ZoneSyntax::kRFC822);
    scanner.SkipBlanks();
    const bool known = zone.kind != ZoneRead::Kind::kGuessed || zone.ambiguous;
    if (zone.kind == ZoneRead::Kind::kBad || !known || !scanner.Consume(')'))
        return {};
    return zone;
}

// Whether the scanner is at "at" before a time, as in "16 Dec 2023 at
// 2:02 PM": then "at" is a word of the sentence, not Atlantic time.
static bool IsAtBeforeTime(const DateScanner& scanner)
{
    if (!EqualIgnoringASCIICase(scanner.PeekLetters(), "at"))
        return false;
    DateScanner after = scanner;
    after.Seek(after.Position() + 2);
    after.SkipBlanks();
    return IsDigit(after.Peek());
}

// The time when a number comes next (perhaps after "at"), then the zone
// after blanks, or one given only as a comment; false when the time or the
// zone is unreadable.
static bool ReadMailTimeAndZone(DateScanner& scanner, WallTime& time, ZoneRead& zone)
{
    if (IsAtBeforeTime(scanner)) {
        scanner.Seek(scanner.Position() + 2);
        scanner.SkipBlanks();
    }
    if (IsDigit(scanner.Peek())) {
        time.hour = scanner.ReadNumber();
        if (!ReadMailClock(scanner, time))
            return false;
    }
    scanner.SkipBlanks();
    zone = ReadZone(scanner, ZoneSyntax::kRFC822);
    if (zone.kind == ZoneRead::Kind::kNone)
        zone = ReadCommentZone(scanner);
    return zone.kind != ZoneRead::Kind::kBad;
}

// "Fri, 04 Mar 2005 12:30:00 +0900" after the day: the earliest month of
// the year named after the day, the year after the month's word, the time
// and the zone.
static bool ReadDayFirstDate(DateScanner& scanner, WallTime& time, ZoneRead& zone)
{
    scanner.SkipToken();
    if (scanner.AtEnd())
        return false;
    std::optional<int64_t> month = FindMonth(scanner.Rest());
    if (!month)
        return false;
    time.month = *month;
    scanner.SkipToken();
    int count = 0;
    time.year = AdjustTwoDigitYear(scanner.ReadNumber(count));
    if (count == 0)
        return false;
    scanner.SkipToken();
    return ReadMailTimeAndZone(scanner, time, zone);
}

// "Dec 16, 2023 02:02:33 PM" or "Aug 30 17:26:16 CEST 2012" after the day
// (the month known): an ordinal ending and a comma, then the year, the time
// and the zone, or the time, the zone and the year.
static bool ReadMonthFirstDate(DateScanner& scanner, WallTime& time, ZoneRead& zone)
{
    const std::string_view ending = scanner.PeekLetters();
    if (EqualIgnoringASCIICase(ending, "st") || EqualIgnoringASCIICase(ending, "nd") ||
        EqualIgnoringASCIICase(ending, "rd") || EqualIgnoringASCIICase(ending, "th"))
        scanner.Seek(scanner.Position() + ending.size());
    scanner.SkipBlanks();
    scanner.Consume(',');
    scanner.SkipBlanks();
    if (!IsDigit(scanner.Peek()))
        return false;
    const int64_t number = scanner.ReadNumber();
    if (scanner.Peek() != ':') {
        time.year = AdjustTwoDigitYear(number);
        scanner.Consume(',');
        scanner.SkipBlanks();
        return ReadMailTimeAndZone(scanner, time, zone);
    }
    time.hour = number;
    if (!ReadMailClock(scanner, time))
        return false;
    scanner.SkipBlanks();
    zone = ReadZone(scanner, ZoneSyntax::kRFC822);
    if (zone.kind == ZoneRead::Kind::kBad)
        return false;
    scanner.SkipBlanks();
    int count = 0;
    time.year = AdjustTwoDigitYear(scanner.ReadNumber(count));
    return count > 0;
}

// Three bytes as one number, exactly as written: a name of kWeekStr or
// kMonthAbbreviations is told by one comparison each.
static constexpr uint32_t ExactThreeLetterKey(std::string_view word)
{
    return uint32_t(uint8_t(word[0])) << 16 | uint32_t(uint8_t(word[1])) << 8 | uint32_t(uint8_t(word[2]));
}

template <size_t N> static constexpr std::array<uint32_t, N> ExactKeys(const std::array<std::string_view, N>& names)
{
    std::array<uint32_t, N> keys{};
    for (size_t i = 0; i < N; ++i)
        keys[i] = ExactThreeLetterKey(names[i]);
    return keys;
}

constexpr std::array<uint32_t, 7> kWeekdayKeys = ExactKeys(kWeekStr);
constexpr std::array<uint32_t, 12> kExactMonthKeys = ExactKeys(kMonthAbbreviations);

// Two ASCII digits at `p` as a number; -1 when either is not a digit.
static int64_t TwoDigitsAt(const char* p)
{
    return IsDigit(p[0]) && IsDigit(p[1]) ? (p[0] - '0') * 10 + (p[1] - '0') : -1;
}

// The form nearly every feed writes, "Fri, 04 Mar 2005 12:30:00 +0900" (the
// weekday optional; an offset, or a fixed or universal zone name in
// capitals, at the end), read without the general reader's searches. Null
// for any other text, which the general reader then takes: what is read
// here is exactly what it would read.
static std::optional<ItemDate> ReadCommonRFC822Date(const std::string_view original, const LocalOffsetCache* offsets)
{
    std::string_view text = original;
    constexpr std::string_view kWeekdaySeparator = ", ";
    if (text.size() > kWeekStr[0].size() + kWeekdaySeparator.size() &&
        text.substr(kWeekStr[0].size(), kWeekdaySeparator.size()) == kWeekdaySeparator &&
        std::find(kWeekdayKeys.begin(), kWeekdayKeys.end(), ExactThreeLetterKey(text)) != kWeekdayKeys.end())
        text.remove_prefix(kWeekStr[0].size() + kWeekdaySeparator.size());
    // "d Mon yyyy hh:mm:ss " or "dd Mon yyyy hh:mm:ss ", then the zone.
    WallTime time;
    size_t dayDigits = 0;
    if (text.size() >= 3 && IsDigit(text[0]) && text[1] == ' ')
        dayDigits = 1;
    else if (text.size() >= 3 && IsDigit(text[0]) && IsDigit(text[1]) && text[2] == ' ')
        dayDigits = 2;
    else
        return std::nullopt;
    time.day = dayDigits == 1 ? text[0] - '0' : TwoDigitsAt(text.data());
    text.remove_prefix(dayDigits + 1);
    // "Mon yyyy hh:mm:ss " and at least one byte of the zone.
    constexpr size_t kFieldsBytes = sizeof("Mon yyyy hh:mm:ss ") - 1;
    const char* p = text.data();
    if (text.size() <= kFieldsBytes || p[3] != ' ' || p[8] != ' ' || p[11] != ':' || p[14] != ':' || p[17] != ' ')
        return std::nullopt;
    const auto month = std::find(kExactMonthKeys.begin(), kExactMonthKeys.end(), ExactThreeLetterKey(text));
    const int64_t century = TwoDigitsAt(p + 4);
    const int64_t year = TwoDigitsAt(p + 6);
    time.hour = TwoDigitsAt(p + 9);
    time.minute = TwoDigitsAt(p + 12);
    time.second = TwoDigitsAt(p + 15);
    if (month == kExactMonthKeys.end() || century < 0 || year < 0 || time.hour < 0 || time.minute < 0 ||
        time.second < 0)
        return std::nullopt;
    time.month = int64_t(month - kExactMonthKeys.begin()) + 1;
    time.year = AdjustTwoDigitYear(century * 100 + year);
    // The zone, and nothing but white space after it.
    std::string_view zone = text.substr(kFieldsBytes);
    while (!zone.empty() && IsWhiteSpace(zone.back()))
        zone.remove_suffix(1);
    int64_t offset = 0;
    if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-')) {
        const int64_t hours = TwoDigitsAt(zone.data() + 1);
        const int64_t minutes = TwoDigitsAt(zone.data() + 3);
        if (hours < 0 || minutes < 0 || hours > kLastOffsetHour || minutes > kLastMinute)
            return std::nullopt;
        offset = (zone[0] == '-' ? -1 : 1) * (hours * kSecondsPerHour + minutes * kSecondsPerMinute);
    } else {
        if (zone.size() < 2 || !std::all_of(zone.begin(), zone.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
            return std::nullopt;
        const ZoneName* known = FindZoneName(zone);
        if (!known || (known->kind != ZoneNameKind::kFixed && known->kind != ZoneNameKind::kUniversal))
            return std::nullopt;
        offset = int64_t(known->minutes) * kSecondsPerMinute;
    }
    if (!IsRealDate(time))
        return std::nullopt;
    return ZonedItemDate(time, OffsetZone(offset), original, offsets);
}

constexpr int kSlashedYearDigits = 4;
constexpr int kMostMonthOrDayDigits = 2;

// "2020/1/10 14:33:00": a year of four digits, the month and the day after
// slashes, then, each optional, "T" or blanks, the time as a mail date has
// it (a 12- or 24-hour clock) and a zone. Without a time, the day as local
// wall time with kDateFlagDateOnly, as a W3C date. Null for a text that
// does not begin with a year and a slash.
static std::optional<ItemDate> ReadSlashedDate(std::string_view text, const LocalOffsetCache* offsets)
{
    DateScanner scanner(text);
    scanner.SkipWhiteSpace();
    WallTime time;
    int count = 0;
    time.year = scanner.ReadNumber(count);
    if (count != kSlashedYearDigits || !scanner.Consume('/'))
        return std::nullopt;
    time.month = scanner.ReadNumber(count);
    if (count == 0 || count > kMostMonthOrDayDigits || !scanner.Consume('/'))
        return NoDate();
    time.day = scanner.ReadNumber(count);
    if (count == 0 || count > kMostMonthOrDayDigits)
        return NoDate();
    if (!scanner.Consume('T'))
        scanner.SkipBlanks();
    const bool timed = IsDigit(scanner.Peek());
    ZoneRead zone;
    if (!ReadMailTimeAndZone(scanner, time, zone) || !IsRealDate(time))
        return NoDate();
    if (!timed)
        return ItemDate{LocalSecsFromWallTime(time), kDateFlagDateOnly};
    return ZonedItemDate(time, zone, text, offsets);
}

ItemDate ReadRFC822Date(std::string_view text, const LocalOffsetCache* offsets)
{
    if (std::optional<ItemDate> date = ReadCommonRFC822Date(text, offsets))
        return *date;
    if (std::optional<ItemDate> date = ReadSlashedDate(text, offsets))
        return *date;
    DateScanner scanner(text);
    scanner.SkipWhiteSpace();
    const size_t leadStart = scanner.Position();
    scanner.SkipToDigit();
    if (scanner.AtEnd())
        return NoDate();
    const std::string_view lead = text.substr(leadStart, scanner.Position() - leadStart);
    WallTime time;
    time.day = scanner.ReadNumber();
    ZoneRead zone;
    bool read = false;
    std::optional<int64_t> leadMonth = MonthOfWord(LastWord(lead));
    if (leadMonth) {
        DateScanner next = scanner;
        next.SkipBlanks();
        if (MonthOfWord(next.PeekLetters()))
            leadMonth.reset();
    }
    if (leadMonth) {
        time.month = *leadMonth;
        read = ReadMonthFirstDate(scanner, time, zone);
    } else {
        read = ReadDayFirstDate(scanner, time, zone);
    }
    if (!read || !IsRealDate(time))
        return NoDate();
    return ZonedItemDate(time, zone, text, offsets);
}

std::string W3CDateEncode(uint32_t secs)
{
    const time_t unixTime = UnixTimeFromDateTime(secs);
    tm local{};
    if (localtime_r(&unixTime, &local) == nullptr)
        return {};
    const long offset = local.tm_gmtoff;
    const long magnitude = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%d-%02d-%02dT%02d:%02d:%02d%c%02ld%02ld", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, offset < 0 ? '-' : '+',
                  magnitude / kSecondsPerHour, magnitude % kSecondsPerHour / kSecondsPerMinute);
    return text;
}
