// The viewer's Speak command: the news to speak are collected from the
// headline list (the selected rows when the list has the focus, else every
// row, unread ones only if the sheet says so), copied, and handed to the
// spoken-news progress window, which runs them through the converter.
#include "window/ViewerCommandHandler.h"
#include "window/ViewerWindow.h"

#include "dialogs/Alerts.h"
#include "dialogs/SpokenProgressWindow.h"
#include "model/NewsList.h"
#include "model/SubscriptionList.h"
#include "viewer/HeadlineModel.h"

#include <QApplication>
#include <QPointer>
#include <QTextDocumentFragment>
#include <QTreeView>

namespace {

// One window for every run, made on first use; it has no parent, as a run
// outlives the viewer window that started it.
QPointer<SpokenProgressWindow> gSpokenProgress;

SpokenProgressWindow* TheSpokenProgressWindow()
{
    if (!gSpokenProgress) {
        gSpokenProgress = new SpokenProgressWindow;
        gSpokenProgress->setAttribute(Qt::WA_QuitOnClose, false);
        QObject::connect(gSpokenProgress, &SpokenProgressWindow::runEnded, gSpokenProgress,
                         [](const SpokenProgress& progress) {
                             if (progress.converterMissing)
                                 ConverterMissingAlert(gSpokenProgress);
                         });
    }
    return gSpokenProgress;
}

// The item's texts as they will be spoken; the description's markup and
// references are read the way a page shows them.
SpokenItem MakeSpokenItem(const NewsList& item)
{
    SpokenItem spoken;
    spoken.headline = HeadlineText(item).toStdString();
    if (item.parent) {
        spoken.site = std::string(item.parent->name.view());
        spoken.language = std::string(item.parent->language.view());
    }
    const QString description = NewsReadingText(item);
    spoken.text = QTextDocumentFragment::fromHtml(description).toPlainText().toStdString();
    return spoken;
}

} // namespace

void ViewerCommandHandler::SpeakNews()
{
    if (!m_viewer || !m_headlines)
        return;
    if (IsSpokenNewsRunning()) {
        TheSpokenProgressWindow()->show();
        TheSpokenProgressWindow()->raise();
        AudibleBusyAlert(m_window);
        return;
    }
    QWidget* focus = QApplication::focusWidget();
    const bool headlineFocus = focus && (focus == m_headlineList || m_headlineList->isAncestorOf(focus));
    std::vector<SpokenItem> items;
    std::vector<NewsList*> selected = SelectedNews();
    if (!selected.empty() && headlineFocus) {
        for (const NewsList* item : selected)
            items.push_back(MakeSpokenItem(*item));
    } else {
        bool unreadOnly = false;
        if (AudibleOptions(m_window, unreadOnly) != kSheetOK)
            return;
        // The list may have changed, or the window let go of its model,
        // while the sheet was open: what it lists now is taken.
        if (!m_viewer || !m_headlines)
            return;
        for (int row = 0; row < m_headlines->rowCount(); ++row) {
            const NewsList* item = m_headlines->NewsAt(row);
            if (item && (!unreadOnly || !(item->flags & kNewsFlagRead)))
                items.push_back(MakeSpokenItem(*item));
        }
    }
    if (items.empty()) {
        AudibleAlert(m_window);
        return;
    }
    if (!TheSpokenProgressWindow()->Start(std::move(items)))
        AudibleBusyAlert(m_window);
}
