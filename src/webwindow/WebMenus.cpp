// Filling the History and Bookmarks menus from the web core's lists.
#include "webwindow/WebMenus.h"

#include "web/Bookmarks.h"
#include "web/WebHistory.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QLocale>
#include <QMenu>

namespace {

constexpr char kBookmarkIndexProperty[] = "bookmarkIndex";
// A menu item shows at most this many characters of a title.
constexpr int kMenuTitleChars = 60;

void RemoveItemsFrom(QMenu& menu, int keep)
{
    QList<QAction*> actions = menu.actions();
    for (qsizetype at = keep; at < actions.size(); ++at) {
        menu.removeAction(actions[at]);
        if (actions[at]->parent() == &menu)
            delete actions[at];
    }
}

// An '&' in a title is not a mnemonic.
QString MenuText(const std::string& title)
{
    QString text = QString::fromStdString(title);
    if (text.size() > kMenuTitleChars)
        text = text.left(kMenuTitleChars - 1) + QChar(0x2026);
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

void FillHistoryMenu(QMenu& menu, int keep, const std::function<void(const QUrl& url)>& open)
{
    RemoveItemsFrom(menu, keep);
    for (const WebVisitDay& day : OrderedWebVisitDays()) {
        // A plain disabled item: a section's title is cut to the items' width.
        if (!menu.isEmpty())
            menu.addSeparator();
        QAction* heading = menu.addAction(QLocale().toString(QDate(day.year, day.month, day.day), QLocale::LongFormat));
        heading->setEnabled(false);
        for (const WebVisit& visit : day.visits) {
            // A page that gave no title shows its address.
            QString text = MenuText(visit.title.empty() ? visit.url : visit.title);
            QUrl url(QString::fromStdString(visit.url));
            QAction* item = menu.addAction(text);
            item->setToolTip(QString::fromStdString(visit.url));
            item->setData(url);
            QObject::connect(item, &QAction::triggered, &menu, [open, url] { open(url); });
        }
    }
}

void FillBookmarksMenu(QMenu& menu, int keep, const std::function<void(const QUrl& url)>& open,
                       const std::function<void(size_t index)>& edit)
{
    RemoveItemsFrom(menu, keep);
    for (size_t index = 0; index < CountBookmarks(); ++index) {
        std::string title = GetBookmarkTitle(index);
        std::string address = GetBookmarkURL(index);
        if (title.empty() || address.empty())
            continue;
        QAction* item = menu.addAction(MenuText(title));
        item->setToolTip(QString::fromStdString(address));
        // The index, not the item's place: entries without a title have no
        // item, so places and indexes part.
        item->setProperty(kBookmarkIndexProperty, qulonglong(index));
        QUrl url(QString::fromStdString(address));
        QObject::connect(item, &QAction::triggered, &menu, [open, edit, url, index] {
            if (QApplication::keyboardModifiers() & Qt::AltModifier)
                edit(index);
            else
                open(url);
        });
    }
}

long BookmarkIndexOfAction(const QAction* action)
{
    QVariant index = action ? action->property(kBookmarkIndexProperty) : QVariant();
    return index.isValid() ? long(index.toULongLong()) : -1;
}
