// A window's place on the screen kept in the settings file under 'wPos' and
// its window id, for the windows of their own (the settings window, the feed
// list): restored when the window opens, saved when it closes.
#pragma once

#include <cstdint>

class QWidget;

// Puts `window` where it was last saved; off every screen now, it keeps only
// its size. Nothing saved leaves the window as it is.
void RestoreWidgetBounds(QWidget& window, int16_t windowID);

// Saves where `window` is; a failure is logged with `what` naming the window.
void SaveWidgetBounds(const QWidget& window, int16_t windowID, const char* what);
