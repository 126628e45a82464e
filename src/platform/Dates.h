// The date readers of feeds and HTTP replies and the two date writers, all
// on the 1904-based local clock (platform/Clock.h). A date with a zone is
// turned into local time with the offset in force at that date, daylight
// saving included; a date without one is taken as local wall time.
#pragma once

#include "platform/Status.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/* ---- Name tables ---- */

constexpr std::array<std::string_view, 7> kWeekStr = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonthAbbreviations = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Zone names of item dates (ReadRFC822Date, ReadW3CDate), matched whole and
// without regard to case. What a name stands for:
enum class ZoneNameKind : uint8_t {
    kFixed,     // always `minutes` east of UTC
    kUniversal, // UTC; may go on with an offset, "GMT+02:00", "UTC-5", "GMT+0200"
    kEtcGMT,    // "Etc/GMT": UTC; may go on with whole hours of the POSIX
                // sign, as the zone database names them: "Etc/GMT+5" is UTC-5
    kDatabase,  // a region's clock: the offset in force at the date in the
                // time-zone database's zone `database`, daylight saving
                // included; `minutes` (its standard time) when the database
                // does not know the zone
    kAmbiguous, // names several zones ("IST": India, Ireland, Israel): UTC,
                // and logged
};

struct ZoneName {
    std::string_view name;
    int16_t minutes; // east of UTC
    ZoneNameKind kind = ZoneNameKind::kFixed;
    std::string_view database = {};
};

// Single letters are not here: RFC 822's military zones (ReadRFC822Date) and
// W3C's "Z" are read before the table is searched.
constexpr auto kZoneNames = std::to_array<ZoneName>({
    // UTC, the commonest, first.
    {"GMT", 0, ZoneNameKind::kUniversal},
    {"UTC", 0, ZoneNameKind::kUniversal},
    {"UT", 0, ZoneNameKind::kUniversal},
    {"Etc/GMT", 0, ZoneNameKind::kEtcGMT},
    {"Etc/UTC", 0},
    // RFC 822's North American zones.
    {"EST", -5 * 60},
    {"EDT", -4 * 60},
    {"CST", -6 * 60},
    {"CDT", -5 * 60},
    {"MST", -7 * 60},
    {"MDT", -6 * 60},
    {"PST", -8 * 60},
    {"PDT", -7 * 60},
    // North American clocks named without the season.
    {"ET", -5 * 60, ZoneNameKind::kDatabase, "America/New_York"},
    {"CT", -6 * 60, ZoneNameKind::kDatabase, "America/Chicago"},
    {"MT", -7 * 60, ZoneNameKind::kDatabase, "America/Denver"},
    {"PT", -8 * 60, ZoneNameKind::kDatabase, "America/Los_Angeles"},
    {"AT", -4 * 60, ZoneNameKind::kDatabase, "America/Halifax"},
    // The rest of North America.
    {"AST", -4 * 60},
    {"ADT", -3 * 60},
    {"NST", -3 * 60 - 30},
    {"NDT", -2 * 60 - 30},
    {"AKST", -9 * 60},
    {"AKDT", -8 * 60},
    {"HST", -10 * 60},
    {"HDT", -9 * 60},
    // Europe ("MEZ" and "MESZ" are CET and CEST in German).
    {"WET", 0},
    {"WEST", 1 * 60},
    {"BST", 1 * 60},
    {"CET", 1 * 60},
    {"CEST", 2 * 60},
    {"MET", 1 * 60},
    {"MEST", 2 * 60},
    {"MEZ", 1 * 60},
    {"MESZ", 2 * 60},
    {"EET", 2 * 60},
    {"EEST", 3 * 60},
    // Africa, as the time-zone database names its zones (an older table of
    // mail programs has "WAT" -1 and "CAT" -10, names nobody writes now).
    {"WAT", 1 * 60},
    {"CAT", 2 * 60},
    {"SAST", 2 * 60},
    {"EAT", 3 * 60},
    // Moscow's clock, +4 from 2011 to 2014.
    {"MSK", 3 * 60, ZoneNameKind::kDatabase, "Europe/Moscow"},
    // Asia and the Pacific, where the name is the region's alone.
    {"PKT", 5 * 60},
    {"WIB", 7 * 60},
    {"WITA", 8 * 60},
    {"WIT", 9 * 60},
    {"JST", 9 * 60},
    {"KST", 9 * 60},
    {"HKT", 8 * 60},
    {"SGT", 8 * 60},
    {"AWST", 8 * 60},
    {"ACST", 9 * 60 + 30},
    {"ACDT", 10 * 60 + 30},
    {"AEST", 10 * 60},
    {"AEDT", 11 * 60},
    {"NZST", 12 * 60},
    {"NZDT", 13 * 60},
    // Names of several zones: India, Ireland or Israel; the Gulf or South
    // Georgia; Samoa or Singapore; Amazon or Armenia.
    {"IST", 0, ZoneNameKind::kAmbiguous},
    {"GST", 0, ZoneNameKind::kAmbiguous},
    {"SST", 0, ZoneNameKind::kAmbiguous},
    {"AMT", 0, ZoneNameKind::kAmbiguous},
});

/* ---- The local offset ---- */

// The local time's offset from UTC in seconds, east positive, from the time
// zone (TZ honoured): now, or in force at `dateTime` (seconds since 1904,
// local). Returns kNoErr, or kGenericErr with `delta` unchanged when the C
// library cannot read the zone for that time.
OSStatus GetGMTDelta(int32_t& delta);
OSStatus GetGMTDelta(uint32_t dateTime, int32_t& delta);

/* ---- HTTP dates ---- */

// "Sun, 06 Nov 1994 08:49:37 GMT" for `secs` (seconds since 1904, local).
std::string SecsToHttpDate(uint32_t secs);

// Reads an RFC 1123 date as HTTP sends it, always in GMT: the day (the first
// number), the first month name after it, then the year (below 40 plus 2000,
// 40 to 139 plus 1900) and hh:mm:ss, each the next word. Returns seconds since
// 1904 in local time, or 0 (no date) for a text with no digit or no month name.
uint32_t HttpDateToSecs(std::string_view httpDate);

/* ---- Dates of feed items ---- */
// Both readers give the date (seconds since 1904, local) and its flags:
// 0 for a full date and time, kDateFlagDateOnly when only the day could be
// read, kDateFlagNoDate with the time of reading (GetDateTime) when no date
// could be read. A null `offsets` looks the zone up for this date alone.
//
// Rules both readers share:
// - Impossible values give no date, never some other date: a day past its
//   month's end (32 March, 31 April, 29 February of a common year), month
//   13, hour 25, minute 60, second 61 (60 is a leap second, read as the next
//   minute's 0), a numeric field without digits ("xx:30"), a zone offset past
//   23:59. "24:00" (and "24:00:00") is ISO 8601's end of the day: the next
//   day's 00:00; 24 with other minutes or seconds is no date.
// - A zone is "+" / "-" with hh, hh:mm, hmm or hhmm; a name of kZoneNames,
//   where "GMT", "UTC" and "UT" may go on with such an offset ("GMT+0200",
//   "UTC-05:30"), and "Etc/GMT" with whole hours of the opposite sign (the
//   zone database's "Etc/GMT+5" is UTC-5); a kDatabase name ("CT") takes
//   its region's offset at that date (DatabaseZoneOffset).
// - A zone name known to mean several zones (kAmbiguous, "IST") is read as
//   UTC, and so is a name the table does not know in an RFC 822 date (RFC
//   5322 4.3 has unknown names read as "-0000"); the first such name of a
//   document is logged with LogInfo (each date, when `offsets` is null).
// - With no zone the time is local wall time.
// - Cost: no allocation for a numeric offset or a fixed name (the common
//   path); a kDatabase name asks QTimeZone (each zone loaded once per
//   thread), a guessed zone is logged.

constexpr uint32_t kDateFlagDateOnly = 0x1; // only the day could be read
constexpr uint32_t kDateFlagNoDate = 0x2;   // no usable date: the date is when the item was read

struct ItemDate {
    uint32_t dateTime = 0;
    uint32_t dateFlags = 0;
};

// The local offsets of the days a document's dates fall on. The C
// library's zone lookup costs more than reading a date, so the offsets of a
// run of days are looked up together once and kept, for this thread, while
// the time zone stays the same. Making one follows a change of TZ: the
// kept offsets go, and the C library reads the new zone. One belongs to one
// document, which logs its first zone name read as UTC through it.
class LocalOffsetCache {
public:
    LocalOffsetCache();

    // The local time (seconds since 1904) of `unixTime`, as
    // DateTimeFromUnixTime gives it.
    uint32_t DateTimeAt(int64_t unixTime) const;

    // True the first time only: whether a zone name read as UTC is to be
    // logged for this document.
    bool TakeGuessedZoneNote() const;

private:
    mutable bool m_guessedZoneNoted = false;
};

// The offset from UTC, in seconds east, of the time-zone database's zone
// `zoneID` ("America/Chicago") at the wall time `wallTime` of that zone's
// clock (seconds from 1970-01-01 00:00 on that clock), daylight saving
// included; null when the database does not know the zone. A wall time the
// clocks skip takes the offset before the change (it reads as the hour
// after), one they pass twice the first. Asks Qt's QTimeZone; each zone is
// loaded once per thread.
std::optional<int32_t> DatabaseZoneOffset(std::string_view zoneID, int64_t wallTime);

// W3C date-time as ISO 8601 profiles write it: "2005-03-04T12:30:00+09:00",
// "2005-03-04 12:30:00 -0800". Leading white space, then the year (2000 or
// later, else no date) "-" month (1-12) "-" day. Then, optionally, "T", "t"
// or blanks and the time: hh:mm, optionally ":ss", optionally a fraction
// ("." or "," and digits). Then, optionally after blanks, a zone: "Z", an
// offset or a name of kZoneNames (no other single letter; an unknown name is
// no date). Then nothing but white space: "2019-05-06T10:00:00Zjunk" is no
// date. Without a time (a lone hour, "2005-03-04T12", counts as none) the
// result is the day (and that hour) as local wall time with
// kDateFlagDateOnly, whatever the zone.
ItemDate ReadW3CDate(std::string_view text, const LocalOffsetCache* offsets);

// RFC 822 date and its relatives, the fields found by their place:
//   day first:    "Fri, 04 Mar 2005 12:30:00 +0900"
//   month first:  "Sat, Dec 16 2023 02:02:33 PM", "Dec 16, 2023 14:02"
//   JavaScript:   "Sat Oct 06 2018 00:00:00 GMT+0200 (Central European Summer Time)"
//   C's ctime:    "Thu Aug 30 17:26:16 CEST 2012" (the time before the year)
//   year first:   "2020/1/10 14:33:00", "2020/01/10 2:33 PM +0900": a year
//                 of four digits, "/" month "/" day, then the time and the
//                 zone as below; without a time, the day as local wall time
//                 with kDateFlagDateOnly (ReadW3CDate's rule)
// The day is the first number; any text may come before it. When the word
// before it is a month's name (its first three letters or more, any case,
// "Dec", "Sept", "December") and the word after it is not, the date is month
// first: then optionally "st", "nd", "rd" or "th" and ",", then the year,
// or the time, a zone and the year. Otherwise the month is the earliest in
// the year of "Jan" ... "Dec" (capitalised as here) found anywhere after
// the day, and the year is the word after the month's. The year: below 40
// plus 2000, 40 to 139 plus 1900. Then, when a number comes next (perhaps
// after the word "at"), the time: hh[:mm[:ss[.fraction]]], then optionally
// "AM" or "PM" (any case) for a 12-hour clock: hours 1 to 12, 12 AM is 00,
// 12 PM is 12. Without a time, 00:00. Then the zone: an offset, a name, or a single military letter (A-I -1 to -9 hours, K-M -10 to -12, N-Y
// +1 to +12, Z and J 0); the zone must end the word ("EST5EDT" is no date).
// Without one, a comment holding just a name of the table or an offset,
// "(EST)", is the zone; any other comment, "(Central European Summer Time)",
// leaves the time local. Nothing after the zone is read.
ItemDate ReadRFC822Date(std::string_view text, const LocalOffsetCache* offsets);

// The local date and time of `secs` with the local offset at that time,
// "2005-03-04T12:30:00+0900" (no colon in the offset).
std::string W3CDateEncode(uint32_t secs);
