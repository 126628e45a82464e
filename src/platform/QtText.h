// Text crossing between the core's UTF-8 std::string and Qt's QString, for
// the code that talks to Qt (windows, the bus, the network).
#pragma once

#include <QString>

#include <string_view>

inline QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
