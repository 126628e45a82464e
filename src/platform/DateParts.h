// What the date readers share, private to the two files that read dates
// (Dates.cpp: HTTP dates and the local offset; ItemDateReaders.cpp: the dates
// of feed items): wall-time arithmetic, the text tests, the cursor that never
// reads past the text's end, and the month and mail-style readers. Everything
// here has internal linkage, as it had when it lived in one file, so that the
// compiler inlines it on the path every item of every feed takes.
#pragma once

#include "platform/Clock.h"
#include "platform/Dates.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>
#include <string_view>

constexpr int64_t kSecondsPerMinute = 60;
constexpr int64_t kSecondsPerHour = 3600;
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kDaysPer400Years = 146097;
constexpr int64_t kDaysFrom0000To1970 = 719468; // from 1 March of year 0, the civil-days origin

// Numbers in dates saturate here, far beyond any date the clock holds, so no
// text can overflow the arithmetic.
constexpr int64_t kMaxDateNumber = 1'000'000'000;
// Unix times handed to the C library stay within this, which the 1904 clock
// clamps long before.
constexpr int64_t kMaxUnixTimeMagnitude = int64_t(1) << 36;

constexpr int64_t kCenturyYearLimit = 40;   // two-digit years below this are 20xx
constexpr int64_t kTwoDigitYearLimit = 140; // years below this (and from 40) are 19xx
constexpr int64_t kYear2000 = 2000;
constexpr int64_t kYear1900 = 1900;
constexpr int64_t kFirstW3CYear = 2000;

constexpr int64_t kMaxMonth = 12;
constexpr int64_t kLastHour = 23;
constexpr int64_t kEndOfDayHour = 24; // "24:00", ISO 8601's end of the day
constexpr int64_t kLastMinute = 59;
constexpr int64_t kLastSecond = 60; // a leap second
constexpr int64_t kHoursOnClockFace = 12;
constexpr int64_t kLastOffsetHour = 23;
constexpr int64_t kLastEtcGMTHour = 14;       // "Etc/GMT-14", the farthest the zone database goes
constexpr int64_t kHoursAndMinutesDigits = 4; // "+0900"
constexpr int64_t kHoursDigits = 2;           // "+09"
constexpr int64_t kMinutesDigits = 2;         // "+09:00"
constexpr int64_t kHundred = 100;
constexpr int64_t kFebruary = 2;
constexpr int64_t kLeapDays = 29;
constexpr int kLastMilitaryZoneBeforeJ = 'I'; // A-I: -1 to -9 hours
constexpr int kLastWesternMilitaryZone = 'M'; // K-M: -10 to -12 hours

/* ---- Wall time ---- */

struct WallTime {
    int64_t year = 0;
    int64_t month = 1;
    int64_t day = 1;
    int64_t hour = 0;
    int64_t minute = 0;
    int64_t second = 0;
    bool pastSecond = false; // a fraction of a second other than 0 was written
};

static inline bool IsLeapYear(int64_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

static inline int64_t DaysInMonth(int64_t year, int64_t month)
{
    constexpr std::array<int64_t, kMaxMonth> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == kFebruary && IsLeapYear(year))
        return kLeapDays;
    return kDays[size_t(month - 1)];
}

// Whether the fields name a day that exists and a time of day, "24:00"
// (the end of the day) and a leap second included. Fields are never negative.
static inline bool IsRealDate(const WallTime& time)
{
    if (time.month < 1 || time.month > kMaxMonth || time.day < 1 || time.day > DaysInMonth(time.year, time.month))
        return false;
    if (time.hour == kEndOfDayHour)
        return time.minute == 0 && time.second == 0 && !time.pastSecond;
    return time.hour <= kLastHour && time.minute <= kLastMinute && time.second <= kLastSecond;
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian); the day may
// lie outside its month and counts on from the month's start.
static inline int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * kDaysPer400Years + dayOfEra - kDaysFrom0000To1970;
}

// The wall time's seconds from 1970-01-01 00:00 on the same clock.
static inline int64_t SecondsSince1970(const WallTime& time)
{
    return DaysFromCivil(time.year, time.month, time.day) * kSecondsPerDay + time.hour * kSecondsPerHour +
        time.minute * kSecondsPerMinute + time.second;
}

static inline uint32_t ClampToClock(int64_t seconds)
{
    return uint32_t(std::clamp<int64_t>(seconds, 0, std::numeric_limits<uint32_t>::max()));
}

// The wall time read as local time: the 1904 clock counts local wall time.
static inline uint32_t LocalSecsFromWallTime(const WallTime& time)
{
    return ClampToClock(SecondsSince1970(time) + kSecondsFrom1904To1970);
}

// The wall time of a zone `zoneOffset` seconds east of UTC, as local time
// with the offset in force at that moment; from `offsets` when given.
static inline uint32_t LocalSecsFromZonedWallTime(const WallTime& time, int64_t zoneOffset,
                                                  const LocalOffsetCache* offsets = nullptr)
{
    const int64_t unixTime =
        std::clamp(SecondsSince1970(time) - zoneOffset, -kMaxUnixTimeMagnitude, kMaxUnixTimeMagnitude);
    if (offsets)
        return offsets->DateTimeAt(unixTime);
    return DateTimeFromUnixTime(time_t(unixTime));
}

static inline int64_t AdjustTwoDigitYear(int64_t year)
{
    if (year < kCenturyYearLimit)
        return year + kYear2000;
    if (year < kTwoDigitYearLimit)
        return year + kYear1900;
    return year;
}

/* ---- Scanning ---- */

static inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

static inline bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

static constexpr char UpperASCII(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

static inline bool EqualIgnoringASCIICase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t at = 0; at < a.size(); ++at) {
        if (UpperASCII(a[at]) != UpperASCII(b[at]))
            return false;
    }
    return true;
}

static inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

static inline bool IsWhiteSpace(char c)
{
    switch (c) {
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case '\v':
    case '\f':
        return true;
    default:
        return false;
    }
}

// Whether `c`, just after a zone, would make the zone part of a longer word.
static inline bool IsWordGoingOn(char c)
{
    switch (c) {
    case '+':
    case '-':
    case ':':
    case '/':
    case '_':
        return true;
    default:
        return IsLetter(c) || IsDigit(c);
    }
}

// A read position in a date text. Every read checks the end.
class DateScanner {
public:
    explicit DateScanner(std::string_view text) : m_text(text) { }

    bool AtEnd() const { return m_at >= m_text.size(); }
    size_t Position() const { return m_at; }
    void Seek(size_t at) { m_at = std::min(at, m_text.size()); }
    char Peek() const { return AtEnd() ? '\0' : m_text[m_at]; }
    char PeekAfter() const { return m_at + 1 < m_text.size() ? m_text[m_at + 1] : '\0'; }
    std::string_view Rest() const { return AtEnd() ? std::string_view() : m_text.substr(m_at); }

    bool Consume(char c)
    {
        if (Peek() != c || AtEnd())
            return false;
        ++m_at;
        return true;
    }
    void SkipBlanks()
    {
        while (!AtEnd() && IsBlank(m_text[m_at]))
            ++m_at;
    }
    void SkipWhiteSpace()
    {
        while (!AtEnd() && IsWhiteSpace(m_text[m_at]))
            ++m_at;
    }
    void SkipToDigit()
    {
        while (!AtEnd() && !IsDigit(m_text[m_at]))
            ++m_at;
    }
    // Skips a word (a run of anything but blanks) and the blanks after it.
    void SkipToken()
    {
        while (!AtEnd() && m_text[m_at] != ' ' && m_text[m_at] != '\t')
            ++m_at;
        SkipBlanks();
    }
    // Decimal digits at the position; `count` receives how many (0: value 0).
    int64_t ReadNumber(int& count)
    {
        int64_t value = 0;
        count = 0;
        while (!AtEnd() && IsDigit(m_text[m_at])) {
            value = std::min(value * 10 + (m_text[m_at] - '0'), kMaxDateNumber);
            ++m_at;
            ++count;
        }
        return value;
    }
    int64_t ReadNumber()
    {
        int count = 0;
        return ReadNumber(count);
    }
    void SkipDigits()
    {
        while (!AtEnd() && IsDigit(m_text[m_at]))
            ++m_at;
    }
    // Skips "." (or "," too, with `comma`) and the digits after it;
    // whether any digit but 0 was among them, or null when none follows.
    std::optional<bool> ReadFraction(bool comma)
    {
        if (AtEnd() || (m_text[m_at] != '.' && (!comma || m_text[m_at] != ',')))
            return false;
        ++m_at;
        const size_t start = m_at;
        bool nonZero = false;
        for (; !AtEnd() && IsDigit(m_text[m_at]); ++m_at)
            nonZero = nonZero || m_text[m_at] != '0';
        if (m_at == start)
            return std::nullopt;
        return nonZero;
    }
    // The letters at the position, left unread.
    std::string_view PeekLetters() const
    {
        size_t end = m_at;
        while (end < m_text.size() && IsLetter(m_text[end]))
            ++end;
        return m_text.substr(std::min(m_at, m_text.size()), end - std::min(m_at, m_text.size()));
    }
    // A zone's name: letters, and "/" for "Etc/GMT".
    std::string_view ReadZoneName()
    {
        const size_t start = m_at;
        while (!AtEnd() && (IsLetter(m_text[m_at]) || m_text[m_at] == '/'))
            ++m_at;
        return m_text.substr(start, m_at - start);
    }

private:
    std::string_view m_text;
    size_t m_at = 0;
};

constexpr size_t kMonthNameBytes = 3;

static_assert(std::all_of(kMonthAbbreviations.begin(), kMonthAbbreviations.end(),
                          [](std::string_view name) { return name.size() == kMonthNameBytes; }),
              "every month name has three letters");

// The first of "Jan" ... "Dec", in that order, found anywhere in `text`;
// 1 to 12, or null. One pass keeps the earliest month of the year seen, which
// is what searching for each name in turn finds; a place is compared with the
// names only when it begins with a capital letter.
static inline std::optional<int64_t> FindMonth(std::string_view text)
{
    size_t found = kMonthAbbreviations.size();
    for (size_t at = 0; found > 0 && at + kMonthNameBytes <= text.size(); ++at) {
        if (text[at] < 'A' || text[at] > 'Z')
            continue;
        for (size_t month = 0; month < found; ++month) {
            const std::string_view name = kMonthAbbreviations[month];
            if (text[at] == name[0] && text[at + 1] == name[1] && text[at + 2] == name[2]) {
                found = month;
                break;
            }
        }
    }
    if (found == kMonthAbbreviations.size())
        return std::nullopt;
    return int64_t(found + 1);
}

constexpr std::array<std::string_view, 12> kMonthNames = {"January",   "February", "March",    "April",
                                                          "May",       "June",     "July",     "August",
                                                          "September", "October",  "November", "December"};

static_assert(
    [] {
        for (size_t month = 0; month < kMonthNames.size(); ++month) {
            if (kMonthNames[month].substr(0, kMonthNameBytes) != kMonthAbbreviations[month])
                return false;
        }
        return true;
    }(),
    "each month's name begins with its abbreviation");

// Three letters as one number, capitals for any case: a month's name is
// found by one comparison each (every date has a weekday to try).
static constexpr uint32_t ThreeLetterKey(std::string_view word)
{
    return uint32_t(uint8_t(UpperASCII(word[0]))) << 16 | uint32_t(uint8_t(UpperASCII(word[1]))) << 8 |
        uint32_t(uint8_t(UpperASCII(word[2])));
}

constexpr std::array<uint32_t, 12> kMonthKeys = [] {
    std::array<uint32_t, 12> keys{};
    for (size_t month = 0; month < keys.size(); ++month)
        keys[month] = ThreeLetterKey(kMonthAbbreviations[month]);
    return keys;
}();

// The month a word names: three letters or more that begin its English
// name, any case ("Dec", "Sept", "december"); 1 to 12, or null.
static inline std::optional<int64_t> MonthOfWord(std::string_view word)
{
    if (word.size() < kMonthNameBytes)
        return std::nullopt;
    const uint32_t key = ThreeLetterKey(word);
    for (size_t month = 0; month < kMonthKeys.size(); ++month) {
        if (kMonthKeys[month] != key)
            continue;
        const std::string_view name = kMonthNames[month];
        if (word.size() <= name.size() && EqualIgnoringASCIICase(word, name.substr(0, word.size())))
            return int64_t(month + 1);
        return std::nullopt;
    }
    return std::nullopt;
}

// The last word of `text` before the blanks, commas and full stops that end it.
static inline std::string_view LastWord(std::string_view text)
{
    size_t end = text.size();
    while (end > 0 && (IsBlank(text[end - 1]) || text[end - 1] == ',' || text[end - 1] == '.'))
        --end;
    size_t start = end;
    while (start > 0 && IsLetter(text[start - 1]))
        --start;
    return text.substr(start, end - start);
}

// "hh:mm:ss", the minutes and seconds optional; missing numbers read as 0.
static inline void ReadClockTime(DateScanner& scanner, WallTime& time)
{
    time.hour = scanner.ReadNumber();
    if (!scanner.Consume(':'))
        return;
    time.minute = scanner.ReadNumber();
    if (!scanner.Consume(':'))
        return;
    time.second = scanner.ReadNumber();
}

// The fields shared by HTTP and RFC 822 dates: the day, a month name, the year
// and the time. Null when there is no digit or no month name.
static inline std::optional<WallTime> ReadMailStyleDate(DateScanner& scanner)
{
    WallTime time;
    scanner.SkipBlanks();
    scanner.SkipToDigit();
    if (scanner.AtEnd())
        return std::nullopt;
    time.day = scanner.ReadNumber();
    scanner.SkipToken();
    if (scanner.AtEnd())
        return std::nullopt;
    std::optional<int64_t> month = FindMonth(scanner.Rest());
    if (!month)
        return std::nullopt;
    time.month = *month;
    scanner.SkipToken();
    time.year = AdjustTwoDigitYear(scanner.ReadNumber());
    scanner.SkipToken();
    ReadClockTime(scanner, time);
    return time;
}
