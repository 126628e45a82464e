// Painting of the two cells. The progress bar is drawn by the style rather
// than kept as a widget per row, so a long list costs no widgets; a bar of
// unknown length is drawn busy and the model repaints it while it runs.
#include "agents/download/gui/DownloadCells.h"

#include "agents/download/DownloadList.h"
#include "agents/download/gui/DownloadListModel.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionProgressBar>

constexpr int kSmallPointSize = 10;
constexpr int kErrorPointSize = 11;
constexpr int kBarHeight = 12;
constexpr int kBarSteps = 1000;

static QFont SizedFont(const QFont& base, int pointSize)
{
    QFont font = base;
    font.setPointSize(pointSize);
    return font;
}

// Draws only the style's item background (selection highlight, alternating row colour, focus) by
// clearing text and icon first; each delegate then paints its own text on top, and without the
// clearing the style would also draw the raw DisplayRole string, such as "title\nfile".
static void PaintBackground(QPainter* painter, const QStyleOptionViewItem& option)
{
    QStyleOptionViewItem background = option;
    background.text.clear();
    background.icon = {};
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);
}

// Selected rows use HighlightedText so the text stays readable on the highlight colour.
static QColor TextColor(const QStyleOptionViewItem& option)
{
    return option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
}

void TwoLineTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    PaintBackground(painter, option);
    // The model's DisplayRole is "title\nfile name"; when the model answers with nothing, this
    // gives one empty string, and the cell shows no text.
    const QStringList lines = index.data(Qt::DisplayRole).toString().split('\n');
    const QRect frame = option.rect;
    // Each line gets half the row: for a 40 px row the first line spans y+1 to y+21 and the second
    // y+21 to y+41.
    const int half = frame.height() / 2;
    // save/restore keeps this font and pen from carrying over to the next cell painted with the
    // same painter.
    painter->save();
    painter->setFont(SizedFont(option.font, kSmallPointSize));
    painter->setPen(TextColor(option));
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    const QRect first(frame.x() + 2, frame.y() + 1, frame.width() - 4, half);
    // value(0) gives an empty string when absent; the title is cut at its end.
    painter->drawText(first, flags, painter->fontMetrics().elidedText(lines.value(0), Qt::ElideRight, first.width()));
    if (lines.size() > 1) {
        const QRect second(frame.x() + 2, frame.y() + half + 1, frame.width() - 4, half);
        // The file name is cut in the middle so both its start and its extension stay visible.
        painter->drawText(second, flags, painter->fontMetrics().elidedText(lines[1], Qt::ElideMiddle, second.width()));
    }
    painter->restore();
}

QSize TwoLineTextDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The height is two lines of the small font plus 4 px of padding; the width is whatever the
    // base delegate asks for.
    const QFontMetrics metrics(SizedFont(option.font, kSmallPointSize));
    return {QStyledItemDelegate::sizeHint(option, index).width(), metrics.height() * 2 + 4};
}

void ProgressCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    PaintBackground(painter, option);
    const QRect frame = option.rect;
    // The bar is centred vertically: in a 40 px row a 12 px bar starts at y+14; 2 px are kept free
    // on the right.
    const QRect target(frame.x(), frame.y() + (frame.height() - kBarHeight) / 2, frame.width() - 2, kBarHeight);
    const auto state = DownloadState(index.data(DownloadListModel::kStateRole).toInt());
    // Waiting and failed entries show text instead of a bar: "Idling" or the error text from
    // DownloadProgressText.
    if (state != DownloadState::kRunning) {
        painter->save();
        const int size = state == DownloadState::kFailed ? kErrorPointSize : kSmallPointSize;
        painter->setFont(SizedFont(option.font, size));
        // Failed entries are dark red, except on a selected row, where the highlight text colour
        // keeps contrast.
        painter->setPen(state == DownloadState::kFailed && !(option.state & QStyle::State_Selected)
                            ? QColor(Qt::darkRed)
                            : TextColor(option));
        const QString text = index.data(Qt::DisplayRole).toString();
        // The text is inset 2 px on each side and elided to the same width, frame width minus 4.
        painter->drawText(frame.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(text, Qt::ElideRight, frame.width() - 4));
        painter->restore();
        return;
    }
    QStyleOptionProgressBar bar;
    bar.rect = target;
    // No selected state is set, so the bar keeps its normal colours on a selected row.
    bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    bar.minimum = 0;
    const double percent = index.data(DownloadListModel::kPercentRole).toDouble();
    // Minimum and maximum both 0 is the style's busy bar.
    bar.maximum = percent < 0 ? 0 : kBarSteps;
    // A fraction of 0.25 gives progress 250 of 1000 steps, so the bar moves in tenths of a
    // percent.
    bar.progress = percent < 0 ? 0 : int(percent * kBarSteps);
    // The bar takes the view's palette so it follows the table's colours.
    bar.palette = option.palette;
    QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter, option.widget);
}
