// What the picture tools share: saving a shown widget as a picture once the
// events that draw it have run.
#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>

#include <cstdio>

// Runs the waiting events (the paint, a layout that follows a show), then
// saves what `widget` shows into `file`; false, with a line on standard
// error, when the picture cannot be written.
inline bool SaveShot(QWidget& widget, const QString& file)
{
    for (int turn = 0; turn < 5; ++turn)
        QApplication::processEvents();
    if (widget.grab().save(file))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
}
