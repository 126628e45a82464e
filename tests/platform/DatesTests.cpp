// The item date readers on the forms real feeds write. Each text is paired
// with the UTC second it names, worked out by hand (days since 1970 times
// 86,400, plus the time, less the zone's offset), and read in zones on both
// sides of UTC so that a reading that ignored the zone would show. Then the
// zone-name table, the zones that follow a region's daylight saving, and the
// impossible values that are no date.
#include "TestSupport.h"
#include "support/WallClock.h"

#include "platform/Clock.h"
#include "platform/Dates.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

constexpr char kTokyo[] = "JST-9";
constexpr char kNewYork[] = "EST5EDT,M3.2.0,M11.1.0";
constexpr char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr uint32_t kReadingTime = 3'900'000'000u; // the frozen "now" of undated items

using DateReader = ItemDate (*)(std::string_view, const LocalOffsetCache*);

// Some UTC seconds the tables count from, each checked against the C library
// in UTCAnchorsAreRight.
constexpr int64_t k2006Jan12 = 1'137'024'000; // 2006-01-12 00:00:00 UTC: 36 years, 9 leap days, 11 days
constexpr int64_t k2012Aug30 = 1'346'284'800; // 2012-08-30: 2012-01-01 (1,325,376,000) + 242 days
constexpr int64_t k2018Oct06 = 1'538'784'000; // 2018-10-06: 2018-01-01 (1,514,764,800) + 278 days
constexpr int64_t k2023Jul01 = 1'688'169'600; // 2023-07-01: 2023-01-01 (1,672,531,200) + 181 days
constexpr int64_t k2023Dec16 = 1'702'684'800; // 2023-12-16: 2023-01-01 + 349 days
constexpr int64_t k2024Jan15 = 1'705'276'800; // 2024-01-15: 2024-01-01 (1,704,067,200) + 14 days
constexpr int64_t k2017Jan01 = 1'483'228'800; // 2017-01-01
constexpr int64_t k2014Apr20 = 1'397'952'000; // 2014-04-20: 2014-01-01 (1,388,534,400) + 109 days
constexpr int64_t k2020Jan10 = 1'578'614'400; // 2020-01-10: 2020-01-01 (1,577,836,800) + 9 days
constexpr int64_t kHour = 3600;
constexpr int64_t kMinute = 60;

struct UTCCase {
    const char* text;
    int64_t unixTime; // the UTC second the writer meant
};

// Each text read as a full date at its UTC second, in several local zones,
// with a document's offsets and without.
void ExpectUTC(DateReader read, std::initializer_list<UTCCase> cases)
{
    TestClockGuard clock(0, kReadingTime);
    for (const char* zoneName : {"UTC0", kTokyo, kNewYork, kCentralEurope}) {
        ScopedTimeZone zone(zoneName);
        LocalOffsetCache offsets;
        for (const UTCCase& c : cases) {
            // In UTC the 1904 clock is Unix time moved by a constant; elsewhere
            // the local time of that second.
            const uint32_t expected = std::string_view(zoneName) == "UTC0"
                ? uint32_t(c.unixTime + kSecondsFrom1904To1970)
                : DateTimeFromUnixTime(time_t(c.unixTime));
            const ItemDate date = read(c.text, &offsets);
            EXPECT_EQ(date.dateTime, expected) << "\"" << c.text << "\" in " << zoneName;
            EXPECT_EQ(date.dateFlags, 0u) << "\"" << c.text << "\" in " << zoneName;
            EXPECT_EQ(read(c.text, nullptr).dateTime, expected) << "\"" << c.text << "\" alone in " << zoneName;
        }
    }
}

struct LocalCase {
    const char* text;
    uint32_t dateTime;
    uint32_t dateFlags;
};

// Each text read as given, in Tokyo: local wall times, dates only, no dates.
void ExpectLocal(DateReader read, std::initializer_list<LocalCase> cases)
{
    TestClockGuard clock(0, kReadingTime);
    ScopedTimeZone zone(kTokyo);
    for (const LocalCase& c : cases) {
        const ItemDate date = read(c.text, nullptr);
        EXPECT_EQ(date.dateTime, c.dateTime) << "\"" << c.text << "\"";
        EXPECT_EQ(date.dateFlags, c.dateFlags) << "\"" << c.text << "\"";
    }
}

void ExpectNoDate(DateReader read, std::initializer_list<const char*> texts)
{
    TestClockGuard clock(0, kReadingTime);
    ScopedTimeZone zone(kTokyo);
    for (const char* text : texts) {
        const ItemDate date = read(text, nullptr);
        EXPECT_EQ(date.dateFlags, kDateFlagNoDate) << "\"" << text << "\"";
        EXPECT_EQ(date.dateTime, kReadingTime) << "\"" << text << "\"";
    }
}

} // namespace

TEST(ItemDates, UTCAnchorsAreRight)
{
    struct Anchor {
        int64_t unixTime;
        int year, month, day;
    };
    for (const Anchor& anchor :
         {Anchor{k2006Jan12, 2006, 1, 12}, Anchor{k2012Aug30, 2012, 8, 30}, Anchor{k2018Oct06, 2018, 10, 6},
          Anchor{k2023Jul01, 2023, 7, 1}, Anchor{k2023Dec16, 2023, 12, 16}, Anchor{k2024Jan15, 2024, 1, 15},
          Anchor{k2017Jan01, 2017, 1, 1}, Anchor{k2014Apr20, 2014, 4, 20}, Anchor{k2020Jan10, 2020, 1, 10}}) {
        const time_t at = time_t(anchor.unixTime);
        tm utc{};
        gmtime_r(&at, &utc);
        EXPECT_EQ(utc.tm_year + 1900, anchor.year);
        EXPECT_EQ(utc.tm_mon + 1, anchor.month);
        EXPECT_EQ(utc.tm_mday, anchor.day);
        EXPECT_EQ(utc.tm_hour + utc.tm_min + utc.tm_sec, 0);
    }
}

TEST(ItemDates, JavaScriptDates)
{
    ExpectUTC(
        ReadRFC822Date,
        {
            {"Sat Oct 06 2018 00:00:00 GMT", k2018Oct06},
            {"Thu Aug 30 2012 17:26:16 +0200", k2012Aug30 + 15 * kHour + 26 * kMinute + 16},
            {"Thu Aug 30 2012 17:26:16 GMT+0200 (Central European Summer Time)",
             k2012Aug30 + 15 * kHour + 26 * kMinute + 16},
            {"Thu Aug 30 2012 17:26:16 +0200 (Central European Summer Time)",
             k2012Aug30 + 15 * kHour + 26 * kMinute + 16},
            {"Sat Oct 06 2018 00:00:00 GMT-0700 (Pacific Daylight Time)", k2018Oct06 + 7 * kHour},
            // "Mar" in the comment is no month.
            {"Thu Aug 30 2012 17:26:16 GMT+1200 (Marshall Islands Time)", k2012Aug30 + 5 * kHour + 26 * kMinute + 16},
            // C's ctime and the date command: the time before the year.
            {"Thu Aug 30 17:26:16 CEST 2012", k2012Aug30 + 15 * kHour + 26 * kMinute + 16},
            {"Sat Oct  6 00:00:00 UTC 2018", k2018Oct06},
        });
    ExpectLocal(ReadRFC822Date,
                {
                    {"Sat Oct 06 2018 17:26:16 (Central European Summer Time)", Wall(2018, 10, 6, 17, 26, 16), 0},
                    {"Sun Nov  6 08:49:37 1994", Wall(1994, 11, 6, 8, 49, 37), 0},
                });
}

// A zone given only as a comment counts when the comment is just that zone.
TEST(ItemDates, ZonesInComments)
{
    const int64_t noon = k2024Jan15 + 12 * kHour;
    ExpectUTC(ReadRFC822Date,
              {
                  {"Mon, 15 Jan 2024 12:00:00 (EST)", noon + 5 * kHour},
                  {"Mon, 15 Jan 2024 12:00:00 ( cet )", noon - kHour},
                  {"Mon, 15 Jan 2024 12:00:00 (+0100)", noon - kHour},
                  {"Mon Jan 15 2024 12:00:00 (CET)", noon - kHour},
                  // A zone before the comment wins.
                  {"Mon, 15 Jan 2024 12:00:00 -0500 (CET)", noon + 5 * kHour},
              });
    ExpectLocal(ReadRFC822Date,
                {
                    {"Mon, 15 Jan 2024 12:00:00 (Eastern)", Wall(2024, 1, 15, 12), 0},
                    {"Mon, 15 Jan 2024 12:00:00 (EST", Wall(2024, 1, 15, 12), 0},
                    {"Mon, 15 Jan 2024 12:00:00 (EST, New York)", Wall(2024, 1, 15, 12), 0},
                    {"Mon, 15 Jan 2024 12:00:00 (A)", Wall(2024, 1, 15, 12), 0},
                });
}

TEST(ItemDates, MonthFirstAndTwelveHourClock)
{
    ExpectUTC(ReadRFC822Date,
              {
                  {"Sat, Dec 16 2023 02:02:33 PM GMT", k2023Dec16 + 14 * kHour + 2 * kMinute + 33},
                  {"Sat, Dec 16 2023 02:02:33 AM GMT", k2023Dec16 + 2 * kHour + 2 * kMinute + 33},
                  {"Sat, Dec 16 2023 12:02:33 AM GMT", k2023Dec16 + 2 * kMinute + 33},
                  {"Sat, Dec 16 2023 12:02:33 PM GMT", k2023Dec16 + 12 * kHour + 2 * kMinute + 33},
                  {"Sat, Dec 16 2023 02:02:33 pm +0000", k2023Dec16 + 14 * kHour + 2 * kMinute + 33},
                  {"Dec 16, 2023 2:02 PM -0500", k2023Dec16 + 19 * kHour + 2 * kMinute},
                  {"Saturday, December 16th, 2023 02:02:33 PM UTC", k2023Dec16 + 14 * kHour + 2 * kMinute + 33},
                  {"December 16, 2023 at 2:02 pm GMT", k2023Dec16 + 14 * kHour + 2 * kMinute},
                  // Day first with a 12-hour clock.
                  {"Sat, 16 Dec 2023 02:02:33 PM +0000", k2023Dec16 + 14 * kHour + 2 * kMinute + 33},
                  // A weekday that is a month's abbreviation elsewhere stays day first.
                  {"Mar, 16 Dec 2023 14:02:33 GMT", k2023Dec16 + 14 * kHour + 2 * kMinute + 33},
                  // A one-digit hour without seconds, the half of the day in
                  // small letters, then a zone's name.
                  {"Sun, 20 Apr 2014 8:19 pm CEST", k2014Apr20 + 18 * kHour + 19 * kMinute},
                  {"Sun, 20 Apr 2014 8:19 am BST", k2014Apr20 + 7 * kHour + 19 * kMinute},
              });
    ExpectLocal(ReadRFC822Date,
                {
                    {"Sat, Dec 16 2023 02:02:33 PM", Wall(2023, 12, 16, 14, 2, 33), 0},
                    {"Sat, Dec 16 2023 02:02:33 AM", Wall(2023, 12, 16, 2, 2, 33), 0},
                    {"Sat, Dec 16 2023 12:00:00 AM", Wall(2023, 12, 16), 0},
                    {"Sat, Dec 16 2023 12:00:00 PM", Wall(2023, 12, 16, 12), 0},
                    {"Sat, Dec 16 2023", Wall(2023, 12, 16), 0},
                    {"December 16, 2023 at 2:02 pm", Wall(2023, 12, 16, 14, 2), 0},
                });
}

// Year first with slashes, as some content systems write: local wall time
// unless a zone follows, the day alone without a time.
TEST(ItemDates, YearFirstDatesWithSlashes)
{
    ExpectUTC(ReadRFC822Date,
              {
                  {"2020/1/10 14:33:00 +0900", k2020Jan10 + 5 * kHour + 33 * kMinute},
                  {"2020/01/10 14:33 GMT", k2020Jan10 + 14 * kHour + 33 * kMinute},
                  {"2020/1/10T14:33:00Z", k2020Jan10 + 14 * kHour + 33 * kMinute},
                  {" 2020/1/10 2:33:00 PM EST", k2020Jan10 + 19 * kHour + 33 * kMinute},
              });
    ExpectLocal(ReadRFC822Date,
                {
                    {"2020/1/10 14:33:00", Wall(2020, 1, 10, 14, 33), 0},
                    {"2020/01/10 14:33:00.5", Wall(2020, 1, 10, 14, 33), 0},
                    {"2020/1/10 2:33 pm", Wall(2020, 1, 10, 14, 33), 0},
                    {"2020/1/10", Wall(2020, 1, 10), kDateFlagDateOnly},
                    {"1999/12/31 23:59:59", Wall(1999, 12, 31, 23, 59, 59), 0},
                });
    ExpectNoDate(ReadRFC822Date,
                 {"2020/2/30 10:00", "2020/13/1 10:00", "2020/1/10 25:00", "2020/100/1", "2020/1/", "2020//10",
                  "2020/1/10 13:00 PM", "2020/1/10 14:xx"});
}

TEST(ItemDates, W3CDatesWithABlankForT)
{
    ExpectUTC(ReadW3CDate,
              {
                  {"2006-01-11 16:42:55 -0800", k2006Jan12 + 42 * kMinute + 55},
                  {"2006-01-11 16:42:55-08:00", k2006Jan12 + 42 * kMinute + 55},
                  {"2006-01-11t16:42:55-0800", k2006Jan12 + 42 * kMinute + 55},
                  {"2006-01-11  16:42:55 PST", k2006Jan12 + 42 * kMinute + 55},
                  {"2006-01-12 00:42:55Z", k2006Jan12 + 42 * kMinute + 55},
                  {"2006-01-12 00:42:55 UTC", k2006Jan12 + 42 * kMinute + 55},
                  {"2006-01-12T00:42:55.250Z", k2006Jan12 + 42 * kMinute + 55},
                  {" 2006-01-11 16:42:55 -0800 \r\n", k2006Jan12 + 42 * kMinute + 55},
                  // The end of a day is the next day's start; a leap second
                  // is the next minute's first.
                  {"2006-01-11 24:00:00Z", k2006Jan12},
                  {"2006-01-11T24:00Z", k2006Jan12},
                  {"2016-12-31T23:59:60Z", k2017Jan01},
              });
    ExpectLocal(ReadW3CDate,
                {
                    {"2006-01-11 16:42:55", Wall(2006, 1, 11, 16, 42, 55), 0},
                    {"2006-01-11 16:42", Wall(2006, 1, 11, 16, 42), 0},
                    {"2006-01-11", Wall(2006, 1, 11), kDateFlagDateOnly},
                    {"2006-01-11 ", Wall(2006, 1, 11), kDateFlagDateOnly},
                    {"2006-01-11Z", Wall(2006, 1, 11), kDateFlagDateOnly},
                    {"2006-01-11-08:00", Wall(2006, 1, 11), kDateFlagDateOnly},
                    {"2004-02-29", Wall(2004, 2, 29), kDateFlagDateOnly},
                });
}

// Every name of the table at one date, 2024-01-15 12:00 as written, with
// the offset it stands for, in the case written and in others.
TEST(ItemDates, ZoneNamesAreTheirOffsets)
{
    struct NameCase {
        const char* name;
        int64_t minutes; // east of UTC
    };
    const NameCase names[] = {
        {"UT", 0},
        {"UTC", 0},
        {"GMT", 0},
        {"Z", 0},
        {"EST", -5 * 60},
        {"EDT", -4 * 60},
        {"CST", -6 * 60},
        {"CDT", -5 * 60},
        {"MST", -7 * 60},
        {"MDT", -6 * 60},
        {"PST", -8 * 60},
        {"PDT", -7 * 60},
        {"AST", -4 * 60},
        {"ADT", -3 * 60},
        {"NST", -3 * 60 - 30},
        {"NDT", -2 * 60 - 30},
        {"AKST", -9 * 60},
        {"AKDT", -8 * 60},
        {"HST", -10 * 60},
        {"HDT", -9 * 60},
        {"WET", 0},
        {"WEST", 60},
        {"CET", 60},
        {"CEST", 120},
        {"EET", 120},
        {"EEST", 180},
        {"MET", 60},
        {"MEST", 120},
        {"BST", 60},
        {"MEZ", 60},
        {"MESZ", 120},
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
        {"WAT", 60},
        {"CAT", 120},
        {"SAST", 120},
        {"EAT", 180},
        {"MSK", 180},
        {"PKT", 5 * 60},
        {"WIB", 7 * 60},
        {"WITA", 8 * 60},
        {"WIT", 9 * 60},
        {"Etc/GMT", 0},
        {"Etc/UTC", 0},
        {"GMT+02:00", 120},
        {"GMT-0530", -330},
        {"UTC+5", 300},
        {"UTC-05:30", -330},
        {"GMT+5:30", 330},
        {"UT-1", -60},
        {"Etc/GMT+5", -300},
        {"Etc/GMT-14", 14 * 60},
        // Military letters, as RFC 822 has them.
        {"A", -60},
        {"I", -9 * 60},
        {"K", -10 * 60},
        {"M", -12 * 60},
        {"N", 60},
        {"Y", 12 * 60},
        {"J", 0},
    };
    const int64_t noon = k2024Jan15 + 12 * kHour;
    for (const NameCase& c : names) {
        std::string lower = c.name;
        for (char& letter : lower)
            letter = char(std::tolower(static_cast<unsigned char>(letter)));
        for (const std::string& name : {std::string(c.name), lower}) {
            const std::string rfc = "Mon, 15 Jan 2024 12:00:00 " + name;
            const std::string w3c = "2024-01-15T12:00:00 " + name;
            ExpectUTC(ReadRFC822Date, {{rfc.c_str(), noon - c.minutes * kMinute}});
            if (name.size() > 1 || name == "Z" || name == "z")
                ExpectUTC(ReadW3CDate, {{w3c.c_str(), noon - c.minutes * kMinute}});
        }
    }
}

// The names of a region's clock without the season take the offset the
// zone database has for that date: summer and winter.
TEST(ItemDates, RegionClocksFollowDaylightSaving)
{
    struct RegionCase {
        const char* name;
        int64_t summerHours; // 2023-07-01
        int64_t winterHours; // 2024-01-15
    };
    const RegionCase regions[] = {
        {"CT", -5, -6}, {"ET", -4, -5}, {"MT", -6, -7}, {"PT", -7, -8}, {"AT", -3, -4}, {"MSK", 3, 3},
    };
    for (const RegionCase& c : regions) {
        const std::string summer = std::string("Sat, 01 Jul 2023 12:00:00 ") + c.name;
        const std::string winter = std::string("Mon, 15 Jan 2024 12:00:00 ") + c.name;
        const std::string summerW3C = std::string("2023-07-01 12:00:00 ") + c.name;
        ExpectUTC(ReadRFC822Date,
                  {{summer.c_str(), k2023Jul01 + (12 - c.summerHours) * kHour},
                   {winter.c_str(), k2024Jan15 + (12 - c.winterHours) * kHour}});
        ExpectUTC(ReadW3CDate, {{summerW3C.c_str(), k2023Jul01 + (12 - c.summerHours) * kHour}});
    }
    // Around Chicago's changes of 2023: 12 March 02:00 CST became 03:00 CDT
    // (08:00 UTC), 5 November 02:00 CDT became 01:00 CST (07:00 UTC).
    const int64_t march12 = k2023Jul01 - (111 * 24 * kHour);   // 2023-03-12: 111 days before 1 July
    const int64_t november5 = k2023Jul01 + (127 * 24 * kHour); // 2023-11-05: 127 days after 1 July
    ExpectUTC(ReadRFC822Date,
              {
                  {"Sun, 12 Mar 2023 01:59:00 CT", march12 + 7 * kHour + 59 * kMinute},
                  {"Sun, 12 Mar 2023 03:00:00 CT", march12 + 8 * kHour},
                  // The skipped hour reads as the hour after.
                  {"Sun, 12 Mar 2023 02:30:00 CT", march12 + 8 * kHour + 30 * kMinute},
                  // The hour passed twice: the first time.
                  {"Sun, 05 Nov 2023 01:30:00 CT", november5 + 6 * kHour + 30 * kMinute},
                  {"Sun, 05 Nov 2023 02:30:00 CT", november5 + 8 * kHour + 30 * kMinute},
                  // Moscow kept +4 all year from 2011 to 2014.
                  {"Thu, 30 Aug 2012 12:00:00 MSK", k2012Aug30 + 8 * kHour},
              });
}

TEST(ItemDates, DatabaseZoneOffsets)
{
    // 2023-11-05 01:30 in Chicago is passed twice; 2023-10-29 02:30 in
    // Berlin too; the first time is daylight time in both.
    const int64_t november5 = k2023Jul01 + 127 * 24 * kHour;
    const int64_t october29 = k2023Jul01 + 120 * 24 * kHour;
    EXPECT_EQ(DatabaseZoneOffset("America/Chicago", k2023Jul01 + 12 * kHour), -5 * kHour);
    EXPECT_EQ(DatabaseZoneOffset("America/Chicago", k2024Jan15 + 12 * kHour), -6 * kHour);
    EXPECT_EQ(DatabaseZoneOffset("America/Chicago", november5 + 90 * kMinute), -5 * kHour);
    EXPECT_EQ(DatabaseZoneOffset("Europe/Berlin", october29 + 150 * kMinute), 2 * kHour);
    EXPECT_EQ(DatabaseZoneOffset("Europe/Berlin", october29 + 210 * kMinute), 1 * kHour);
    EXPECT_EQ(DatabaseZoneOffset("Asia/Kathmandu", k2024Jan15), 5 * kHour + 45 * kMinute);
    EXPECT_FALSE(DatabaseZoneOffset("Nowhere/Else", k2024Jan15));
}

// Names of several zones, and in RFC 822 names of none known, are UTC; the
// first of a document is logged, and the next document logs again.
TEST(ItemDates, AmbiguousAndUnknownNamesAreUTCAndLoggedOncePerDocument)
{
    const int64_t noon = k2024Jan15 + 12 * kHour;
    ExpectUTC(ReadRFC822Date,
              {
                  {"Mon, 15 Jan 2024 12:00:00 IST", noon},
                  {"Mon, 15 Jan 2024 12:00:00 ist", noon},
                  {"Mon, 15 Jan 2024 12:00:00 GST", noon},
                  {"Mon, 15 Jan 2024 12:00:00 SST", noon},
                  {"Mon, 15 Jan 2024 12:00:00 AMT", noon},
                  {"Mon, 15 Jan 2024 12:00:00 XYZ", noon},
                  {"Mon, 15 Jan 2024 12:00:00 Zjunk", noon},
              });
    ExpectUTC(ReadW3CDate, {{"2024-01-15T12:00:00 IST", noon}});

    ScopedTimeZone zone(kTokyo);
    const auto countLogLines = [](const std::string& output) {
        size_t lines = 0;
        for (size_t at = output.find("read as UTC"); at != std::string::npos; at = output.find("read as UTC", at + 1))
            ++lines;
        return lines;
    };
    {
        LocalOffsetCache offsets;
        testing::internal::CaptureStdout();
        ReadRFC822Date("Mon, 15 Jan 2024 12:00:00 IST", &offsets);
        ReadRFC822Date("Tue, 16 Jan 2024 12:00:00 IST", &offsets);
        ReadW3CDate("2024-01-17T12:00:00 IST", &offsets);
        ReadRFC822Date("Tue, 16 Jan 2024 12:00:00 XYZ", &offsets);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(countLogLines(output), 1u) << output;
        EXPECT_NE(output.find("IST"), std::string::npos) << output;
    }
    {
        LocalOffsetCache offsets;
        testing::internal::CaptureStdout();
        ReadRFC822Date("Mon, 15 Jan 2024 12:00:00 IST", &offsets);
        ReadRFC822Date("Mon, 15 Jan 2024 12:00:00 GMT", &offsets);
        EXPECT_EQ(countLogLines(testing::internal::GetCapturedStdout()), 1u);
    }
    testing::internal::CaptureStdout();
    ReadRFC822Date("Mon, 15 Jan 2024 12:00:00 GMT", nullptr);
    ReadRFC822Date("Mon, 15 Jan 2024 12:00:00 +0530", nullptr);
    EXPECT_EQ(countLogLines(testing::internal::GetCapturedStdout()), 0u);
}

TEST(ItemDates, ImpossibleRFC822ValuesAreNoDate)
{
    ExpectNoDate(ReadRFC822Date,
                 {
                     "Fri, 04 Mar 2005 25:00:00 GMT",      "Fri, 04 Mar 2005 24:30:00 GMT",
                     "Fri, 04 Mar 2005 24:00:01 GMT",      "Fri, 04 Mar 2005 12:60:00 GMT",
                     "Fri, 04 Mar 2005 12:61:00 GMT",      "Fri, 04 Mar 2005 12:30:61 GMT",
                     "Fri, 32 Mar 2005 12:30:00 GMT",      "Fri, 00 Mar 2005 12:30:00 GMT",
                     "Fri, 31 Apr 2005 12:30:00 GMT",      "Tue, 29 Feb 2005 12:30:00 GMT",
                     "Fri, 04 Mar xx 12:30:00 GMT",        "Fri, 04 Mar 2005 xx:30:00 GMT",
                     "Fri, 04 Mar 2005 12:xx:00 GMT",      "Fri, 04 Mar 2005 12:30:xx GMT",
                     "Fri, 04 Mar 2005 12: GMT",           "Fri, 04 Mar 2005 12:30:00 +2500",
                     "Fri, 04 Mar 2005 12:30:00 +0960",    "Fri, 04 Mar 2005 12:30:00 +12345",
                     "Fri, 04 Mar 2005 12:30:00 +",        "Fri, 04 Mar 2005 12:30:00 GMT+25:00",
                     "Fri, 04 Mar 2005 12:30:00 GMT+05:3", "Fri, 04 Mar 2005 12:30:00 Etc/GMT+15",
                     "Fri, 04 Mar 2005 12:30:00 EST5EDT",  "Sat, Dec 16 2023 13:02:33 PM",
                     "Sat, Dec 16 2023 00:02:33 AM",       "Sat, Dec 32 2023 02:02:33 PM",
                     "Sat Oct 06 xx 00:00:00 GMT",         "Sat Oct 06 2018 25:00:00 GMT",
                     "Thu Aug 30 17:26:16 CEST",
                 });
    // The limits themselves are dates.
    ExpectLocal(ReadRFC822Date,
                {
                    {"Fri, 04 Mar 2005 24:00:00", Wall(2005, 3, 5), 0},
                    {"Fri, 04 Mar 2005 23:59:60", Wall(2005, 3, 5), 0},
                    {"Sun, 29 Feb 2004 12:30:00", Wall(2004, 2, 29, 12, 30), 0},
                    {"Fri, 31 Dec 2004 12:30:00", Wall(2004, 12, 31, 12, 30), 0},
                    {"Fri, 04 Mar 2005 12 +0900", Wall(2005, 3, 4, 12), 0},
                });
}

// The common form, "Fri, 04 Mar 2005 12:30:00 +0900", is read by a shortcut;
// a blank before the text sends it the general way, and both must agree, on
// the form and on texts that only nearly have it.
TEST(ItemDates, CommonRFC822FormReadsAsTheGeneralReaderDoes)
{
    TestClockGuard clock(0, kReadingTime);
    for (const char* zoneName : {"UTC0", kNewYork, kCentralEurope}) {
        ScopedTimeZone zone(zoneName);
        LocalOffsetCache offsets;
        for (const char* text : {
                 "Fri, 04 Mar 2005 12:30:00 +0900",
                 "Fri, 04 Mar 2005 12:30:00 -0330",
                 "Fri, 4 Mar 2005 12:30:00 GMT",
                 "4 Mar 2005 12:30:00 GMT",
                 "04 Mar 2005 12:30:00 UT",
                 "Sun, 31 Mar 2024 01:30:00 UTC",
                 "Sun, 27 Oct 2024 02:30:00 +0100",
                 "Sun, 10 Mar 2024 02:30:00 EST",
                 "Sun, 03 Nov 2024 01:30:00 PDT",
                 "Fri, 04 Mar 2005 12:30:00 GMT \r\n",
                 "Fri, 04 Mar 0005 12:30:00 GMT",
                 "Fri, 04 Mar 0099 12:30:00 GMT",
                 "Fri, 04 Mar 05 12:30:00 GMT",
                 "Fri, 04 MAR 2005 12:30:00 GMT",
                 "Fri, 04 Mar 2005 12:30:00 Z",
                 "Fri, 04 Mar 2005 12:30:00 ET",
                 "Fri, 04 Mar 2005 12:30:00 IST",
                 "Fri, 04 Mar 2005 12:30:00 XYZ",
                 "Fri, 04 Mar 2005 12:30:00 GMT+0100",
                 "Fri, 04 Mar 2005 12:30:00 +0900 (JST)",
                 "Fri, 04 Mar 2005 12:30:00 gmt",
                 "Fri, 04 Mar 2005 12:30:00 +2400",
                 "Fri, 04 Mar 2005 12:30:00 +0960",
                 "Fri, 04 Mar 2005 12:30:00 +090",
                 "Tue, 29 Feb 2005 12:30:00 GMT",
                 "Fri, 04 Mar 2005 24:00:00 GMT",
                 "Fri, 04 Mar 2005 23:59:60 GMT",
                 "Fri, 04 Mar 2005 12:30:00 PM GMT",
                 "Xyz, 04 Mar 2005 12:30:00 GMT",
                 "Fri,  04 Mar 2005 12:30:00 GMT",
                 "Fri, 04 Mar 2005 12:30 GMT",
                 "Fri, 04 Mar 2005 12:30:00",
             }) {
            const ItemDate shortcut = ReadRFC822Date(text, &offsets);
            const ItemDate general = ReadRFC822Date(std::string(" ") + text, &offsets);
            EXPECT_EQ(shortcut.dateTime, general.dateTime) << "\"" << text << "\" in " << zoneName;
            EXPECT_EQ(shortcut.dateFlags, general.dateFlags) << "\"" << text << "\" in " << zoneName;
        }
    }
}

TEST(ItemDates, ImpossibleW3CValuesAreNoDate)
{
    ExpectNoDate(ReadW3CDate,
                 {
                     "2005-03-04T25:00:00Z",
                     "2005-03-04T24:01:00Z",
                     "2005-03-04T24:00:00.5Z",
                     "2005-03-04T12:60:00Z",
                     "2005-03-04T12:61:00Z",
                     "2005-03-04T12:30:61Z",
                     "2005-03-32",
                     "2005-03-00",
                     "2005-04-31",
                     "2005-02-29",
                     "2005-13-01",
                     "2005-xx-01",
                     "2005-03-xx",
                     "2005-03-04Txx:00:00Z",
                     "2005-03-04T12:xx:00Z",
                     "2005-03-04T12:30:xxZ",
                     "2005-03-04T",
                     "2005-03-04T12:30:00.Z",
                     "2005-03-04T12:30:00+24:00",
                     "2005-03-04T12:30:00+05:60",
                     // Text after the date.
                     "2019-05-06T10:00:00Zjunk",
                     "2019-05-06T10:00:00Z junk",
                     "2019-05-06T10:00:00 junk",
                     "2019-05-06T10:00:00+02:00 (CEST)",
                     "2019-05-06T10:00:00 A",
                     "2019-05-06 junk",
                     "2019-05-06junk",
                 });
    ExpectLocal(ReadW3CDate,
                {
                    {"2019-05-06T10:00:00Z ", Wall(2019, 5, 6, 19), 0},
                    {"2019-05-06T10:00:00Z\n", Wall(2019, 5, 6, 19), 0},
                    {"2019-05-06T10:00:00+23:59", Wall(2019, 5, 5, 19, 1), 0},
                    {"2019-05-06T10:00:00.000+09:00\t\r\n", Wall(2019, 5, 6, 10), 0},
                });
}
