// The viewer's History and Bookmarks menus; the Add Bookmark command is the
// command handler's. The lists and their files are the web core's; the menus
// are rebuilt from them each time they open.
#include "window/ViewerWindow.h"

#include "platform/Log.h"
#include "platform/QtText.h"
#include "web/Bookmarks.h"
#include "web/WebHistory.h"
#include "webwindow/BookmarkEditor.h"
#include "webwindow/WebMenus.h"

#include <QMenu>
#include <QMessageBox>
#include <QTimer>

void ViewerWindow::BuildWebMenus(QMenu& history, QMenu& bookmarks)
{
    InitWebHistory();
    if (InitBookmarks() != BookmarksLoadResult::kLoaded) {
        // Told once the window shows; the file is kept as it was until then.
        QString problem = ToQString(BookmarksProblem());
        QTimer::singleShot(0, this, [this, problem] {
            auto* box = new QMessageBox(QMessageBox::Warning, tr("Bookmarks"), problem, QMessageBox::Ok, this);
            box->setObjectName(QStringLiteral("BookmarksProblem"));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        });
    }
    // The table's items (Add Bookmark) stay; what follows them is rebuilt.
    int fixedBookmarkItems = int(bookmarks.actions().size());
    if (fixedBookmarkItems > 0) {
        bookmarks.addSeparator();
        ++fixedBookmarkItems;
    }
    int fixedHistoryItems = int(history.actions().size());
    auto open = [this](const QUrl& url) { LoadURL(url.toString(QUrl::FullyEncoded).toStdString()); };
    connect(&history, &QMenu::aboutToShow, this,
            [&history, fixedHistoryItems, open] { FillHistoryMenu(history, fixedHistoryItems, open); });
    connect(&bookmarks, &QMenu::aboutToShow, this, [this, &bookmarks, fixedBookmarkItems, open] {
        FillBookmarksMenu(bookmarks, fixedBookmarkItems, open, [this](size_t index) { EditBookmark(index, this); });
    });
}
