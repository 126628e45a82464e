// The viewer window's small controls: made alike wherever a pane needs one,
// so that the window and its panes look the same as one piece.
#include "window/ViewerControls.h"

#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

constexpr int kNavIconSize = 14;

QToolButton* MakeIconButton(QWidget* parent, QStyle::StandardPixmap icon, const QString& tip, ControlID id)
{
    auto* button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setIconSize(QSize(kNavIconSize, kNavIconSize));
    button->setFocusPolicy(Qt::NoFocus);
    SetControlID(button, id);
    return button;
}

QLabel* MakeTextLine(QWidget* parent, ControlID id, int points)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    if (points > 0) {
        QFont font = label->font();
        font.setPointSize(points);
        label->setFont(font);
    }
    SetControlID(label, id);
    return label;
}

QProgressBar* MakeBusyBar(QWidget* parent, ControlID id)
{
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    bar->setRange(0, 0);
    bar->hide();
    SetControlID(bar, id);
    return bar;
}

void SetControlFrame(QWidget* control, const ControlFrame& frame)
{
    control->setGeometry(frame.x, frame.y, frame.width, frame.height);
}
