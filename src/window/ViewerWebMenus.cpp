// The viewer's History and Bookmarks menus, its Add Bookmark command, and
// the lines the description pane gives when it hands an address to the
// desktop. The lists and their files are the web core's; the menus are
// rebuilt from them each time they open.
#include "window/ViewerWindow.h"

#include "platform/Log.h"
#include "platform/QtText.h"
#include "viewer/DescriptionWeb.h"
#include "web/Bookmarks.h"
#include "web/WebHistory.h"
#include "webwindow/BookmarkEditor.h"
#include "webwindow/WebMenus.h"
#include "window/DescriptionView.h"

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

void ViewerWindow::ConnectDescriptionHandOffs()
{
    connect(m_description, &DescriptionView::statusMessage, this, &ViewerWindow::SetDescriptionStatus);
    connect(m_description, &DescriptionView::resourceHandled, this,
            [this](const QUrl& url, ResourceAction, const QString& where) {
                SetDescriptionStatus(where.isEmpty() ? tr("Nothing opens %1").arg(url.toDisplayString())
                                                     : tr("%1 was handed to %2").arg(url.fileName(), where));
            });
}

void ViewerWindow::AddBookmark()
{
    if (!m_viewer || !IsWebPageURL(m_viewer->currentWebURL))
        return;
    OSStatus status = ::AddBookmark(m_viewer->currentWebTitle, m_viewer->currentWebURL);
    if (status != kNoErr)
        SetDescriptionStatus(tr("The bookmark could not be saved (error %1)").arg(status));
}
