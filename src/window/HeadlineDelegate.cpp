// The headline rows' colours, state icons, font and height, read from the
// settings at each paint so that a changed setting shows at once.
#include "window/HeadlineDelegate.h"

#include "settings/CurrentSettings.h"
#include "viewer/HeadlineModel.h"
#include "window/Icons.h"

// Turns the headline model's colour and icon roles into each row's text colour and state icon, and
// the headline size setting into its font and row height. Colours, icons and sizes are looked up
// again at each call, so a changed setting shows on the next paint.
constexpr int kStateIconSize = 16;

static QColor ToQColor(const RGBColor& color)
{
    // The channels are taken as 16-bit values (0 to 65535); alpha keeps its default, fully opaque.
    return QColor::fromRgba64(color.red, color.green, color.blue);
}

static QColor HeadlineTextColor(HeadlineColor color)
{
    switch (color) {
    case HeadlineColor::kDownloaded:
        return ToQColor(DownloadedHeadlineColor());
    case HeadlineColor::kPermanent:
        return ToQColor(PermanentHeadlineColor());
    case HeadlineColor::kRead:
        return ToQColor(ReadHeadlineColor());
    case HeadlineColor::kUnread:
        return ToQColor(UnreadHeadlineColor());
    }
    return {};
}

static QIcon HeadlineStateIcon(HeadlineIcon icon)
{
    switch (icon) {
    case HeadlineIcon::kFixed:
        return GetFixedNewsIcon();
    case HeadlineIcon::kHot:
        return GetHotNewsIcon();
    case HeadlineIcon::kRetained:
        return GetRetainedNewsIcon();
    case HeadlineIcon::kRead:
        return GetReadNewsIcon();
    case HeadlineIcon::kUnread:
        return GetUnreadNewsIcon();
    }
    return {};
}

QColor HeadlineAlternateRowColor()
{
    return ToQColor(AlternateRowColor());
}

QSize HeadlineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Only the height is replaced; the width stays the style's own.
    size.setHeight(HeadlineStyleOf(HeadlineTextSize()).rowHeight);
    return size;
}

void HeadlineDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->palette.setColor(QPalette::Text,
                             HeadlineTextColor(HeadlineColor(index.data(HeadlineModel::kColorRole).toInt())));
    const HeadlineSizeStyle style = HeadlineStyleOf(HeadlineTextSize());
    // An absolute size wins. Otherwise pointsChange shifts the current size, e.g. 12 points with
    // -1 gives 11. Both zero keeps the font.
    if (style.points != 0)
        option->font.setPointSize(style.points);
    else if (style.pointsChange != 0)
        option->font.setPointSizeF(option->font.pointSizeF() + style.pointsChange);
    // Only the title column gets the state icon; the other cells get just the colour and font.
    if (index.column() != HeadlineModel::kColumnTitle)
        return;
    option->icon = HeadlineStateIcon(HeadlineIcon(index.data(HeadlineModel::kIconRole).toInt()));
    option->decorationSize = QSize(kStateIconSize, kStateIconSize);
    // The flag makes the style draw the icon and reserve its 16-pixel square even though the model
    // supplies no decoration role.
    option->features |= QStyleOptionViewItem::HasDecoration;
}
