// Date reading and writing: HTTP dates, the local offset from UTC and the
// zones of the time-zone database. The readers scan the text once with the
// cursor of DateParts.h and leave the zone arithmetic to two conversions:
// wall time as local time, or wall time in a zone turned into local time
// through Unix time. The dates of feed items are read in ItemDateReaders.cpp.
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
