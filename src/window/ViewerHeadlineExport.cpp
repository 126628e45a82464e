// The viewer window's export of the headline list: a save dialog, then the
// headlines the list shows, in its order, written by the export core
// (importexport/HeadlineExport).
#include "window/ViewerCommandHandler.h"
#include "window/ViewerWindow.h"

#include "importexport/HeadlineExport.h"
#include "viewer/HeadlineModel.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>

#include <vector>

namespace {

const char* const kHtmlFileFilter = QT_TRANSLATE_NOOP("ViewerCommandHandler", "Web pages (*.html *.htm)");

// The listed headlines, top to bottom as the list shows them.
std::vector<HeadlineExportItem> CollectListedHeadlines(const HeadlineModel& model)
{
    std::vector<HeadlineExportItem> items;
    const int rows = model.rowCount();
    items.reserve(size_t(rows));
    for (int row = 0; row < rows; ++row) {
        const NewsList* item = model.NewsAt(row);
        if (!item)
            continue;
        items.push_back({HeadlineText(*item).toStdString(), NewsFieldText(*item, item->linkURL.view()).toStdString()});
    }
    return items;
}

} // namespace

void ViewerCommandHandler::ExportHeadlines()
{
    const QString proposed = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/" +
        QString::fromUtf8(kHeadlinesFileName.data(), qsizetype(kHeadlinesFileName.size()));
    const QString chosen =
        QFileDialog::getSaveFileName(m_window, tr("Export Headlines"), proposed, tr(kHtmlFileFilter));
    // The list may have changed, or the window let go of its model, while the
    // dialog was open: what it lists now is written.
    if (chosen.isEmpty() || !m_viewer || !m_headlines)
        return;
    const std::vector<HeadlineExportItem> items = CollectListedHeadlines(*m_headlines);
    if (OSStatus status = SaveHeadlinesAsHtml(chosen.toStdString(), items); status != kNoErr)
        QMessageBox::warning(m_window, tr("Export Headlines"), tr("The file could not be written (%1).").arg(status));
}
