// Wall-clock times for tests that read and write dates: the local wall time
// as seconds since 1904, the way the program's clock counts it (no zone
// involved).
#pragma once

#include "platform/Clock.h"

#include <cstdint>
#include <ctime>

inline uint32_t Wall(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return uint32_t(int64_t(timegm(&fields)) + kSecondsFrom1904To1970);
}
