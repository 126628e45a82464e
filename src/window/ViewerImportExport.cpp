// The viewer window's import and export commands: a file dialog, then the
// import and export core (importexport/) on the open viewer's tree. The
// rows an import adds are drawn and saved by the viewer core.
#include "window/ViewerWindow.h"

#include "importexport/OpmlExport.h"
#include "importexport/OpmlImport.h"
#include "platform/QtText.h"
#include "viewer/ViewerOperations.h"
#include "window/SubscriptionPane.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>

#include <algorithm>

namespace {

constexpr size_t kProposedNameBytes = 25; // a group's name in the proposed file name
const char* const kOpmlFileFilter = QT_TRANSLATE_NOOP("ViewerWindow", "Subscription lists (*.opml *.xml)");

QString DocumentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// The current group when it has feeds to write: it is exported alone.
const SubscriptionList* CurrentExportGroup(NVWStaff& staff)
{
    const SubscriptionList* current = FindSubscriptionByID(staff.subscriptions, staff.subscriptionID);
    if (!current || current->siteType != kSiteTypeGroup || CountExportedFeeds(current->child) == 0)
        return nullptr;
    return current;
}

} // namespace

void ViewerWindow::ImportSubscriptions()
{
    const QString chosen =
        QFileDialog::getOpenFileName(this, tr("Import Subscriptions"), DocumentsFolder(), tr(kOpmlFileFilter));
    // The window may have let go of its model while the dialog was open.
    if (chosen.isEmpty() || !m_staff)
        return;
    ImportReport report = ImportOpmlFile(chosen.toStdString(), m_staff->subscriptions);
    if (report.status != kNoErr) {
        QMessageBox::warning(this, tr("Import Subscriptions"),
                             tr("Nothing was imported: %1.").arg(QString::fromStdString(report.message)));
        return;
    }
    ShowImportedSubscriptionsViewerWindow(m_staff, report.result.addedIDs);
    if (!report.result.addedIDs.empty())
        m_pane->SelectSubscription(report.result.addedIDs.front());
}

void ViewerWindow::ExportSubscriptions()
{
    const SubscriptionList* group = CurrentExportGroup(*m_staff);
    std::string title(kExportTreeTitle);
    if (group) {
        title = CutTextToWidth(group->name.view(), kProposedNameBytes);
        std::replace(title.begin(), title.end(), '/', '-');
    }
    const QString proposed = DocumentsFolder() + "/" + QString::fromStdString(title) + ".opml";
    const QString chosen =
        QFileDialog::getSaveFileName(this, tr("Export Subscriptions"), proposed, tr(kOpmlFileFilter));
    if (chosen.isEmpty() || !m_staff)
        return;
    // The tree may have changed while the dialog was open.
    group = CurrentExportGroup(*m_staff);
    const SubscriptionList* list = group ? group->child : m_staff->subscriptions;
    const std::string listTitle = group ? group->name.str() : std::string(kExportTreeTitle);
    if (OSStatus status = SaveSubscriptionsAsOpml(chosen.toStdString(), list, listTitle); status != kNoErr)
        QMessageBox::warning(this, tr("Export Subscriptions"), tr("The file could not be written (%1).").arg(status));
}
