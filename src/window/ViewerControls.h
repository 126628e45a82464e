// The small controls the viewer window and its panes are made of (icon
// buttons, text lines, busy bars), each carrying its control ID, and the
// placing of a control at the frame the core's layout gives it. The frames
// themselves are computed by viewer/WindowLayout.
#pragma once

#include "viewer/WindowLayout.h"
#include "window/ControlIDs.h"

#include <QStyle>

class QLabel;
class QProgressBar;
class QToolButton;

// A flat button with a small standard icon that never takes the keyboard.
QToolButton* MakeIconButton(QWidget* parent, QStyle::StandardPixmap icon, const QString& tip, ControlID id);
// A line of plain text; `points` 0 keeps the default size.
QLabel* MakeTextLine(QWidget* parent, ControlID id, int points);
// A hidden bar that shows work going on without a known end.
QProgressBar* MakeBusyBar(QWidget* parent, ControlID id);

void SetControlFrame(QWidget* control, const ControlFrame& frame);
