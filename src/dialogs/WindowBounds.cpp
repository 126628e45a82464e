/*
 * Converts between a widget's QRect and the stored Rect, ordered top, left, bottom, right. The
 * stored bottom and right are exclusive while QRect's are inclusive, hence the one-pixel shifts.
 */
#include "dialogs/WindowBounds.h"

#include "platform/Log.h"
#include "settings/PreferencesFile.h"

#include <QGuiApplication>
#include <QRect>
#include <QWidget>

void RestoreWidgetBounds(QWidget& window, int16_t windowID)
{
    std::optional<Rect> bounds = LoadWindowBounds(windowID);
    if (!bounds)
        return;
    QRect saved(QPoint(bounds->left, bounds->top), QPoint(bounds->right - 1, bounds->bottom - 1));
    // The screen test uses the center, so a window that is partly off-screen keeps its place.
    if (QGuiApplication::screenAt(saved.center()))
        window.setGeometry(saved);
    else
        window.resize(saved.size());
}

void SaveWidgetBounds(const QWidget& window, int16_t windowID, const char* what)
{
    QRect bounds = window.geometry();
    OSStatus status = SaveWindowBounds(
        windowID,
        Rect{int16_t(bounds.top()), int16_t(bounds.left()), int16_t(bounds.bottom() + 1), int16_t(bounds.right() + 1)});
    if (status != kNoErr)
        LogFailure("%s position not saved: %d", what, int(status));
}
