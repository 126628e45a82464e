// The real web engine in a window test. The window tests run with the plain
// stand-in unless a test switches the engine on; as root (in a container)
// the engine starts without its sandbox, unless the flags are given.
#pragma once

#include "support/ScratchSpace.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <unistd.h>

inline std::optional<std::string> WebEngineTestFlags()
{
    const char* given = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (given)
        return std::string(given);
    return geteuid() == 0 ? std::optional<std::string>("--no-sandbox --disable-gpu") : std::nullopt;
}

// Held by a fixture or test while its views are made.
struct WebEngineSwitch {
    ScopedVariable fWebView{"VARNOKE_WEBVIEW", "on"};
    ScopedVariable fFlags{"QTWEBENGINE_CHROMIUM_FLAGS", WebEngineTestFlags()};
};
