// What the fuzz targets of an aggregator's answers check beside their own
// rules: a refusal gives a one-line reason, and text handed on is UTF-8.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace syncfuzz {

inline void Fail(const char* what)
{
    std::fprintf(stderr, "sync fuzz: %s\n", what);
    std::abort();
}

inline void CheckReason(const std::string& reason)
{
    if (reason.empty() || reason.find('\n') != std::string::npos)
        Fail("a refusal without a one-line reason");
}

inline bool IsUTF8(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        uint8_t lead = uint8_t(text[at]);
        size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        if (length == 0 || at + length > text.size())
            return false;
        for (size_t next = 1; next < length; ++next)
            if ((uint8_t(text[at + next]) & 0xC0) != 0x80)
                return false;
        at += length;
    }
    return true;
}

} // namespace syncfuzz
