// The viewer window's import and export commands: a file dialog (or a
// reader's file found where it keeps it), then the import and export core
// (importexport/) on the open viewer's tree. The rows an import adds are
// drawn and saved by the same core operation the shell's import calls.
#include "window/ViewerCommandHandler.h"
#include "window/ViewerWindow.h"

#include "importexport/OpmlExport.h"
#include "importexport/OpmlImport.h"
#include "importexport/ReaderImport.h"
#include "platform/Files.h"
#include "platform/QtText.h"
#include "viewer/ViewerOperations.h"
#include "viewerimport/ViewerImport.h"
#include "window/SubscriptionPane.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QStandardPaths>

#include <algorithm>

namespace {

constexpr size_t kProposedNameBytes = 25; // a group's name in the proposed file name
const char* const kOpmlFileFilter = QT_TRANSLATE_NOOP("ViewerCommandHandler", "Subscription lists (*.opml *.xml)");

QString DocumentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// The current group when it has feeds to write: it is exported alone.
const SubscriptionList* CurrentExportGroup(ViewerState& viewer)
{
    const SubscriptionList* current = FindSubscriptionByID(viewer.subscriptions, viewer.subscriptionID);
    if (!current || current->siteType != kSiteTypeGroup || CountExportedFeeds(current->child) == 0)
        return nullptr;
    return current;
}

} // namespace

void ViewerCommandHandler::ImportSubscriptions()
{
    const QString chosen =
        QFileDialog::getOpenFileName(m_window, tr("Import Subscriptions"), DocumentsFolder(), tr(kOpmlFileFilter));
    // The window may have let go of its model while the dialog was open.
    if (chosen.isEmpty() || !m_viewer)
        return;
    ShowImportReport(ImportOpmlIntoViewer(m_viewer, chosen.toStdString()), tr("Import Subscriptions"));
}

void ViewerCommandHandler::ImportNetNewsWire()
{
    ImportFromReaderFile(*FindReaderSource("netnewswire"), tr("Import NetNewsWire Subscriptions"));
}

void ViewerCommandHandler::ImportSafari()
{
    ImportFromReaderFile(*FindReaderSource("safari"), tr("Import Safari Bookmarks"));
}

void ViewerCommandHandler::ImportFirefox()
{
    ImportFromReaderFile(*FindReaderSource("firefox"), tr("Import Firefox Bookmarks"));
}

// These readers keep their files on other systems, so the person picks a
// copy; the dialog starts in the home folder, where copies usually land.
void ViewerCommandHandler::ImportFromReaderFile(const ReaderSource& source, const QString& title)
{
    const QString chosen = QFileDialog::getOpenFileName(m_window, title, QDir::homePath());
    if (chosen.isEmpty())
        return;
    ImportFromFile(source, chosen.toStdString(), title);
}

void ViewerCommandHandler::ImportFromFile(const ReaderSource& source, const std::filesystem::path& file,
                                          const QString& title)
{
    if (!m_viewer)
        return;
    ShowImportReport(ImportReaderFileIntoViewer(m_viewer, source, file), title);
}

// A failure with rows added is the save's: the rows are there, and the
// person is told they are not on disk yet.
void ViewerCommandHandler::ShowImportReport(const ImportReport& report, const QString& title)
{
    const QString message = QString::fromStdString(report.message);
    if (report.result.addedIDs.empty()) {
        if (report.status != kNoErr)
            QMessageBox::warning(m_window, title, tr("Nothing was imported: %1.").arg(message));
        return;
    }
    m_pane->SelectSubscription(report.result.addedIDs.front());
    if (report.status != kNoErr)
        QMessageBox::warning(m_window, title, tr("The feeds were imported, but %1.").arg(message));
}

// The readers found on this system, after the table's commands: looked for
// each time the menu opens.
void ViewerCommandHandler::UpdateImportMenu(QMenu* importMenu)
{
    UpdateCommandStates();
    for (QAction* action : m_readerActions) {
        importMenu->removeAction(action);
        action->deleteLater();
    }
    m_readerActions.clear();
    for (const InstalledReaderSource& installed : FindInstalledReaderSources()) {
        if (m_readerActions.empty())
            m_readerActions.push_back(importMenu->addSeparator());
        const QString label = QString::fromUtf8(installed.source->label);
        QAction* action = importMenu->addAction(tr("From %1").arg(label));
        action->setObjectName(QStringLiteral("import.") + QString::fromUtf8(installed.source->key));
        action->setEnabled(m_viewer != nullptr);
        action->setToolTip(QString::fromStdString(installed.file.string()));
        connect(action, &QAction::triggered, this, [this, installed, label] {
            ImportFromFile(*installed.source, installed.file, tr("Import from %1").arg(label));
        });
        m_readerActions.push_back(action);
    }
}

void ViewerCommandHandler::ExportSubscriptions()
{
    const SubscriptionList* group = CurrentExportGroup(*m_viewer);
    // A group's name as a file name: it stays in the folder and shows.
    const std::string title = group ? MakeSafeFileName(group->name.view(), kProposedNameBytes, kExportTreeTitle)
                                    : std::string(kExportTreeTitle);
    const QString proposed = DocumentsFolder() + "/" + QString::fromStdString(title) + ".opml";
    const QString chosen =
        QFileDialog::getSaveFileName(m_window, tr("Export Subscriptions"), proposed, tr(kOpmlFileFilter));
    if (chosen.isEmpty() || !m_viewer)
        return;
    // The tree may have changed while the dialog was open.
    group = CurrentExportGroup(*m_viewer);
    const SubscriptionList* list = group ? group->child : m_viewer->subscriptions;
    const std::string listTitle = group ? group->name.str() : std::string(kExportTreeTitle);
    if (OSStatus status = SaveSubscriptionsAsOpml(chosen.toStdString(), list, listTitle); status != kNoErr)
        QMessageBox::warning(m_window, tr("Export Subscriptions"),
                             tr("The file could not be written (%1).").arg(status));
}
