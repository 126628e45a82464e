// Formatting one mail: the date and message-id header values and the
// message around the encoded body.
#include "agents/mail/MailMessage.h"

#include "agents/mail/MailEncoders.h"
#include "platform/Clock.h"

#include <array>
#include <atomic>
#include <cstdio>

namespace {

// Day names indexed by tm_wday, month names by tm_mon.
constexpr std::array<const char*, 7> kDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Both tables are indexed modulo their size, so an out-of-range tm field cannot read past them.
constexpr std::array<const char*, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// 2^31, subtracted from the seconds since 1904.
constexpr int64_t kMessageIDOffset = 2147483648LL;

// The last seconds value handed out in this process, shared by every caller.
std::atomic<int64_t> gLastMessageSeconds{0};

} // namespace

std::string GetRFC822DateStr(time_t when)
{
    struct tm local { };
    localtime_r(&when, &local);
    // tm_gmtoff is the zone's offset east of UTC in seconds; its absolute value in minutes gives
    // the "+hhmm"/"-hhmm" part, so -18000 gives "-0500".
    const long offset = local.tm_gmtoff;
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d %c%02ld%02ld", kDayNames[size_t(local.tm_wday) % 7],
                  local.tm_mday, kMonthNames[size_t(local.tm_mon) % 12], local.tm_year + 1900, local.tm_hour,
                  local.tm_min, local.tm_sec, offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return text;
}

std::string GetRFC822MsgIDStr(std::string_view fromAddress, time_t when)
{
    int64_t seconds = int64_t(when) + kSecondsFrom1904To1970 - kMessageIDOffset;
    int64_t last = gLastMessageSeconds.load();
    // A failed compare_exchange reloads `last`, so the check runs again against the newest value;
    // two calls with the same `when` get s and s + 1.
    do {
        if (seconds <= last)
            seconds = last + 1;
    } while (!gLastMessageSeconds.compare_exchange_weak(last, seconds));
    return "vk" + std::to_string(seconds) + "." + std::string(fromAddress);
}

std::string BuildRFC822Message(std::string_view fromAddress, std::string_view subject, std::string_view toAddress,
                               std::string_view body, time_t when)
{
    const EncodedBody encoded = GetRFC2045BodyStr(body);
    std::string message;
    message.reserve(encoded.bytes.size() + 512);
    message += "Date: " + GetRFC822DateStr(when) + "\r\n";
    message += "From: " + std::string(fromAddress) + "\r\n";
    message += "Subject: " + EncodeHeaderSubject(subject) + "\r\n";
    message += "To: " + std::string(toAddress) + "\r\n";
    message += "Message-ID: <" + GetRFC822MsgIDStr(fromAddress, when) + ">\r\n";
    message += "MIME-Version: 1.0\r\n";
    message += "Content-Type: text/plain; charset=" + encoded.charset + "\r\n";
    message += "Content-Transfer-Encoding: " + encoded.transfer + "\r\n";
    // The blank line ends the header; the body has no final line end, so "\r\n.\r\n" ends its last
    // line and adds the terminating "." line.
    message += "\r\n";
    message += encoded.bytes;
    message += "\r\n.\r\n";
    return message;
}
