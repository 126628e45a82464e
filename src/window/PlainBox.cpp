// The description pane's frame painter.
#include "window/PlainBox.h"

#include <QPainter>

void PlainBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QColor(0xC0, 0xC0, 0xC0));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
