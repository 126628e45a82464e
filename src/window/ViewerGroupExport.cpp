// The viewer window's export of one folder as a feed list: a save dialog
// proposing the folder's name as a safe file name in the documents folder,
// then the feed-list writer (importexport/RssList) on the folder's feeds.
#include "window/ViewerCommandHandler.h"
#include "window/ViewerWindow.h"

#include "importexport/RssList.h"
#include "platform/Files.h"
#include "viewer/ViewerOperations.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>

namespace {

constexpr size_t kProposedFileNameBytes = 63;
constexpr std::string_view kFeedListSuffix = ".txt";
const char* const kFeedListFileFilter = QT_TRANSLATE_NOOP("ViewerCommandHandler", "Feed lists (*.txt);;All files (*)");

// The current subscription when it is a folder; null otherwise.
const SubscriptionList* CurrentFolder(const ViewerState* viewer)
{
    if (!viewer)
        return nullptr;
    const SubscriptionList* current = FindSubscriptionByID(viewer->subscriptions, viewer->subscriptionID);
    return current && current->siteType == kSiteTypeGroup ? current : nullptr;
}

} // namespace

void ViewerCommandHandler::ExportFolder()
{
    const SubscriptionList* folder = CurrentFolder(m_viewer);
    if (!folder)
        return;
    const uint32_t sid = folder->sid;
    const std::string fileName = MakeSafeFileName(folder->name.view(), kProposedFileNameBytes, kRssListDefaultFileName);
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    const QString proposed = documents + "/" + QString::fromStdString(fileName + std::string(kFeedListSuffix));
    const QString chosen =
        QFileDialog::getSaveFileName(m_window, tr("Export Folder as Feed List"), proposed, tr(kFeedListFileFilter));
    if (chosen.isEmpty())
        return;
    // The folder may have gone, or the window let go of its model, while
    // the dialog was open.
    folder = m_viewer ? FindSubscriptionByID(m_viewer->subscriptions, sid) : nullptr;
    if (!folder || folder->siteType != kSiteTypeGroup) {
        QMessageBox::warning(m_window, tr("Export Folder as Feed List"), tr("The folder is no longer there."));
        return;
    }
    if (OSStatus status = SaveSubscriptionsAsRssList(chosen.toStdString(), folder->child); status != kNoErr)
        QMessageBox::warning(m_window, tr("Export Folder as Feed List"),
                             tr("The file could not be written (%1).").arg(status));
}
