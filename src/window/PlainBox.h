// The plain box drawn around the description pane's web view: a one-pixel
// light grey frame and nothing else, whatever the style draws for frames.
#pragma once

#include <QFrame>

class PlainBox : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent* event) override;
};
