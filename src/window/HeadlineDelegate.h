// The headline list's row painter: each row's text in the colour of its
// item's state, the state icon before the headline, and the font and row
// height the headline size setting gives. What a state is, and the sizes
// themselves, are the headline model's (viewer/HeadlineModel).
#pragma once

#include <QColor>
#include <QStyledItemDelegate>

// The background of every other row, from the settings.
QColor HeadlineAlternateRowColor();

class HeadlineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
