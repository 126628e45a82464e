// One mail as the SMTP server receives it after DATA: the header lines (date,
// sender, subject, recipient, message id, MIME version and body type), the
// encoded body and the terminating "." line.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// "Sun, 5 Mar 2006 09:07:03 +0900" for `when` in the local time zone.
std::string GetRFC822DateStr(time_t when);

// "vk<seconds>.<sender>" (without the angle brackets); the seconds count
// from 1904 less 2^31 and never repeat within one run, so that parts sent
// in one second still get ids of their own.
std::string GetRFC822MsgIDStr(std::string_view fromAddress, time_t when);

// The whole message, CR LF line ends, ending with CR LF "." CR LF.
std::string BuildRFC822Message(std::string_view fromAddress, std::string_view subject, std::string_view toAddress,
                               std::string_view body, time_t when);
