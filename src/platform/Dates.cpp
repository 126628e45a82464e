// Date reading and writing. The readers scan the text once with a small
// cursor that never reads past the text's end, collect the wall-clock fields,
// and leave the zone arithmetic to two conversions: wall time as local time,
// or wall time in a zone turned into local time through Unix time.
//
// The file stays whole: the HTTP reader and the two item readers share the
// cursor, the wall-time arithmetic and the zone table, all file-local, so
// that the compiler inlines them on the path every item of every feed takes.
// Split, they would need a header of these internals for no reader of its own.
#include "platform/Dates.h"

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

static bool IsLeapYear(int64_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

static int64_t DaysInMonth(int64_t year, int64_t month)
{
    constexpr std::array<int64_t, kMaxMonth> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == kFebruary && IsLeapYear(year))
        return kLeapDays;
    return kDays[size_t(month - 1)];
}

// Whether the fields name a day that exists and a time of day, "24:00"
// (the end of the day) and a leap second included. Fields are never negative.
static bool IsRealDate(const WallTime& time)
{
    if (time.month < 1 || time.month > kMaxMonth || time.day < 1 || time.day > DaysInMonth(time.year, time.month))
        return false;
    if (time.hour == kEndOfDayHour)
        return time.minute == 0 && time.second == 0 && !time.pastSecond;
    return time.hour <= kLastHour && time.minute <= kLastMinute && time.second <= kLastSecond;
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian); the day may
// lie outside its month and counts on from the month's start.
static int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * kDaysPer400Years + dayOfEra - kDaysFrom0000To1970;
}

// The wall time's seconds from 1970-01-01 00:00 on the same clock.
static int64_t SecondsSince1970(const WallTime& time)
{
    return DaysFromCivil(time.year, time.month, time.day) * kSecondsPerDay + time.hour * kSecondsPerHour +
        time.minute * kSecondsPerMinute + time.second;
}

static uint32_t ClampToClock(int64_t seconds)
{
    return uint32_t(std::clamp<int64_t>(seconds, 0, std::numeric_limits<uint32_t>::max()));
}

// The wall time read as local time: the 1904 clock counts local wall time.
static uint32_t LocalSecsFromWallTime(const WallTime& time)
{
    return ClampToClock(SecondsSince1970(time) + kSecondsFrom1904To1970);
}

// The wall time of a zone `zoneOffset` seconds east of UTC, as local time
// with the offset in force at that moment; from `offsets` when given.
static uint32_t LocalSecsFromZonedWallTime(const WallTime& time, int64_t zoneOffset,
                                           const LocalOffsetCache* offsets = nullptr)
{
    const int64_t unixTime =
        std::clamp(SecondsSince1970(time) - zoneOffset, -kMaxUnixTimeMagnitude, kMaxUnixTimeMagnitude);
    if (offsets)
        return offsets->DateTimeAt(unixTime);
    return DateTimeFromUnixTime(time_t(unixTime));
}

static int64_t AdjustTwoDigitYear(int64_t year)
{
    if (year < kCenturyYearLimit)
        return year + kYear2000;
    if (year < kTwoDigitYearLimit)
        return year + kYear1900;
    return year;
}

/* ---- Scanning ---- */

static bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

static bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

static constexpr char UpperASCII(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

static bool EqualIgnoringASCIICase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t at = 0; at < a.size(); ++at) {
        if (UpperASCII(a[at]) != UpperASCII(b[at]))
            return false;
    }
    return true;
}

static bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

static bool IsWhiteSpace(char c)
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
static bool IsWordGoingOn(char c)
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
static std::optional<int64_t> FindMonth(std::string_view text)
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
static std::optional<int64_t> MonthOfWord(std::string_view word)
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
static std::string_view LastWord(std::string_view text)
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
static void ReadClockTime(DateScanner& scanner, WallTime& time)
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
static std::optional<WallTime> ReadMailStyleDate(DateScanner& scanner)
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

/* ---- The local offset ---- */

static OSStatus GetGMTDeltaAtUnixTime(time_t unixTime, int32_t& delta)
{
    tm local{};
    if (localtime_r(&unixTime, &local) == nullptr)
        return kGenericErr;
    delta = int32_t(local.tm_gmtoff);
    return kNoErr;
}

OSStatus GetGMTDelta(int32_t& delta)
{
    return GetGMTDeltaAtUnixTime(time(nullptr), delta);
}

OSStatus GetGMTDelta(uint32_t dateTime, int32_t& delta)
{
    return GetGMTDeltaAtUnixTime(UnixTimeFromDateTime(dateTime), delta);
}

// The UTC offsets of runs of days for the time zone in force, each looked
// up at the day's first second. A day whose first second and the next
// day's share an offset has it throughout: in every zone of the time-zone
// database, offset changes lie days apart.
class DayOffsets {
public:
    // Starts over when TZ is not what the offsets were read under.
    void Follow(const char* zone)
    {
        const std::string_view current = zone ? std::string_view(zone) : kNoZone;
        if (current == m_zone)
            return;
        // The C library reads TZ again only when told to.
        tzset();
        m_zone = std::string(current);
        m_runs.fill(Run());
    }

    // The offset in force all day on day `number` since 1970, or null.
    std::optional<int64_t> SteadyOffset(int64_t number)
    {
        const int64_t first = FloorDivide(number, kRunDays) * kRunDays;
        Run& run = m_runs[uint64_t(first / kRunDays) % kRuns];
        if (!run.read || run.firstDay != first)
            Read(run, first);
        const size_t day = size_t(number - first);
        if (!run.known[day] || !run.known[day + 1] || run.offsets[day] != run.offsets[day + 1])
            return std::nullopt;
        return run.offsets[day];
    }

private:
    static constexpr int64_t kRunDays = 512;
    static constexpr size_t kRuns = 4;
    static constexpr std::string_view kNoZone = "\x01"; // TZ unset: the system's zone

    struct Run {
        bool read = false;
        int64_t firstDay = 0;
        std::array<int32_t, kRunDays + 1> offsets{};
        std::bitset<kRunDays + 1> known;
    };

    static int64_t FloorDivide(int64_t a, int64_t b) { return (a >= 0 ? a : a - (b - 1)) / b; }

    static void Read(Run& run, int64_t firstDay)
    {
        run.read = true;
        run.firstDay = firstDay;
        for (size_t day = 0; day <= size_t(kRunDays); ++day) {
            int64_t offset = 0;
            run.known[day] = LocalOffsetAt(time_t((firstDay + int64_t(day)) * kSecondsPerDay), offset);
            run.offsets[day] = int32_t(offset);
        }
    }

    std::string m_zone;
    std::array<Run, kRuns> m_runs{};
};

static DayOffsets& ThreadDayOffsets()
{
    thread_local DayOffsets offsets;
    return offsets;
}

LocalOffsetCache::LocalOffsetCache()
{
    ThreadDayOffsets().Follow(std::getenv("TZ"));
}

uint32_t LocalOffsetCache::DateTimeAt(int64_t unixTime) const
{
    const int64_t day = (unixTime >= 0 ? unixTime : unixTime - (kSecondsPerDay - 1)) / kSecondsPerDay;
    std::optional<int64_t> offset = ThreadDayOffsets().SteadyOffset(day);
    if (!offset)
        return DateTimeFromUnixTime(time_t(unixTime));
    return DateTimeFromUnixTime(time_t(unixTime), *offset);
}

bool LocalOffsetCache::TakeGuessedZoneNote() const
{
    if (m_guessedZoneNoted)
        return false;
    m_guessedZoneNoted = true;
    return true;
}

/* ---- Zones of the time-zone database ---- */

std::optional<int32_t> DatabaseZoneOffset(std::string_view zoneID, int64_t wallTime)
{
    // Loading a zone reads its file; the few zones dates name stay loaded.
    struct LoadedZone {
        std::string id;
        QTimeZone zone;
    };
    constexpr size_t kLoadedZones = 8;
    thread_local std::array<LoadedZone, kLoadedZones> loaded;
    thread_local size_t nextSlot = 0;
    LoadedZone* found = nullptr;
    for (LoadedZone& candidate : loaded) {
        if (!candidate.id.empty() && candidate.id == zoneID) {
            found = &candidate;
            break;
        }
    }
    if (!found) {
        found = &loaded[nextSlot];
        nextSlot = (nextSlot + 1) % kLoadedZones;
        found->id = std::string(zoneID);
        found->zone = QTimeZone(QByteArray(zoneID.data(), qsizetype(zoneID.size())));
    }
    if (!found->zone.isValid())
        return std::nullopt;
    // Far beyond any date the clock holds, and within what QDateTime counts.
    wallTime = std::clamp(wallTime, -kMaxUnixTimeMagnitude, kMaxUnixTimeMagnitude);
    const QTimeZone& zone = found->zone;
    const auto offsetAt = [&zone](int64_t unixTime) {
        return int32_t(zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(unixTime, Qt::UTC)));
    };
    // The offsets a day either side: changes lie days apart, so the wall
    // time is in force under one of them, both (the hour passed twice) or
    // neither (the hour skipped).
    const int32_t before = offsetAt(wallTime - kSecondsPerDay);
    const int32_t after = offsetAt(wallTime + kSecondsPerDay);
    if (offsetAt(wallTime - before) == before)
        return before;
    if (offsetAt(wallTime - after) == after)
        return after;
    return before;
}

/* ---- HTTP dates ---- */

std::string SecsToHttpDate(uint32_t secs)
{
    const time_t unixTime = UnixTimeFromDateTime(secs);
    tm gmt{};
    if (gmtime_r(&unixTime, &gmt) == nullptr)
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %d %02d:%02d:%02d GMT", kWeekStr[size_t(gmt.tm_wday)].data(),
                  gmt.tm_mday, kMonthAbbreviations[size_t(gmt.tm_mon)].data(), gmt.tm_year + 1900, gmt.tm_hour,
                  gmt.tm_min, gmt.tm_sec);
    return text;
}

uint32_t HttpDateToSecs(std::string_view httpDate)
{
    DateScanner scanner(httpDate);
    std::optional<WallTime> time = ReadMailStyleDate(scanner);
    if (!time)
        return 0;
    return LocalSecsFromZonedWallTime(*time, 0);
}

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

ItemDate ReadRFC822Date(std::string_view text, const LocalOffsetCache* offsets)
{
    if (std::optional<ItemDate> date = ReadCommonRFC822Date(text, offsets))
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
