// The History and Bookmarks menus' changing parts, rebuilt each time a
// menu opens: the visited pages by day, and one item per bookmark that has
// a title and an address. Each item carries what it opens (an address, or
// the bookmark's index in the list), never its place in the menu.
#pragma once

#include <QUrl>

#include <cstddef>
#include <functional>

class QAction;
class QMenu;

// Items below `keep` fixed items are removed, then the days follow, each
// a disabled heading with its visits below it.
void FillHistoryMenu(QMenu& menu, int keep, const std::function<void(const QUrl& url)>& open);

// Items below `keep` are removed, then one item per usable bookmark.
// Choosing one calls `open` with its address, or, with Alt held, `edit`
// with its index.
void FillBookmarksMenu(QMenu& menu, int keep, const std::function<void(const QUrl& url)>& open,
                       const std::function<void(size_t index)>& edit);

// The bookmark index a Bookmarks menu item stands for; -1 for other items.
long BookmarkIndexOfAction(const QAction* action);
