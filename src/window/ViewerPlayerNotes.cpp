// The viewer's music player commands: the selected subscriptions or headlines
// are copied out of the lists (texts, never pointers), the options asked, and
// the notes written by the distribution core in a worker task, one note at a
// time, so that a slow volume does not freeze the window; the result, or why
// the player could not be written, is told in an alert. One transfer at a time.
#include "window/ViewerCommandHandler.h"
#include "window/ViewerWindow.h"

#include "dialogs/Alerts.h"
#include "distribution/PlayerNotes.h"
#include "model/NewsList.h"
#include "model/SubscriptionList.h"
#include "platform/Tasks.h"
#include "viewer/HeadlineModel.h"
#include "window/SubscriptionPane.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QTreeView>

#include <system_error>

namespace {

// What the option sheets were last answered, for the rest of the run.
bool gPlayerUnreadOnly = false;
bool gPlayerSkipNoDescription = false;
bool gPlayerKeepStack = false;
// Set while a transfer task writes; a second command is refused meanwhile.
bool gPlayerTransferRunning = false;

enum PlayerMode { kPlayerSubscriptions = 0, kPlayerHeadlines = 1, kPlayerRemoval = 2 };

// The player's volume with a Notes folder, or null after telling why not.
std::optional<std::filesystem::path> FindPlayerVolume(QWidget* window, PlayerMode mode)
{
    const std::optional<std::filesystem::path> volume = FindMusicPlayerVolume();
    if (!volume) {
        PlayerAlert(-1, mode, window);
        return std::nullopt;
    }
    std::error_code error;
    if (!std::filesystem::is_directory(PlayerNotesFolder(*volume), error)) {
        PlayerAlert(-2, mode, window);
        return std::nullopt;
    }
    return volume;
}

std::string DescriptionText(const NewsList& item)
{
    const QString description = NewsReadingText(item);
    return QTextDocumentFragment::fromHtml(description).toPlainText().trimmed().toStdString();
}

PlayerNoteItem MakePlayerNoteItem(const NewsList& item)
{
    return {HeadlineText(item).toStdString(), DescriptionText(item), std::string(item.linkURL.view())};
}

void TellTransfer(QWidget* window, const PlayerNotesResult& result, PlayerMode mode)
{
    if (result.failure != PlayerWriteFailure::kNone)
        PlayerWriteFailedAlert(window, result.failure, result.written);
    else
        PlayerAlert(PlayerNotesResultCode(result), mode, window);
}

// The wait cursor while the notes are removed, which may be slow.
struct WaitCursor {
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

void AddResult(PlayerNotesResult& total, const PlayerNotesResult& one)
{
    total.written += one.written;
    total.skippedNoDescription |= one.skippedNoDescription;
    total.alreadyPresent |= one.alreadyPresent;
    total.failure = one.failure;
}

// Writes `entries` one at a time with `write`, yielding between them, and
// stops at the first failure. The task owns its copies; the window may be
// gone when it ends, and the alert then has no window to show over.
template <typename Entry, typename Write>
WorkerTask PlayerTransferTask(QPointer<QWidget> window, PlayerMode mode, std::vector<Entry> entries, Write write)
{
    PlayerNotesResult total;
    for (const Entry& entry : entries) {
        AddResult(total, write(entry));
        if (total.failure != PlayerWriteFailure::kNone)
            break;
        co_await TaskYield();
    }
    gPlayerTransferRunning = false;
    // Told from the event loop, not from inside the task.
    QTimer::singleShot(0, qApp, [window, mode, total] { TellTransfer(window, total, mode); });
}

bool RefuseWhileTransferring(QWidget* window)
{
    if (!gPlayerTransferRunning)
        return false;
    PlayerBusyAlert(window);
    return true;
}

} // namespace

void ViewerCommandHandler::CopyToPlayer()
{
    QWidget* focus = QApplication::focusWidget();
    const bool headlineFocus = focus && (focus == m_headlineList || m_headlineList->isAncestorOf(focus));
    if (headlineFocus && !SelectedNews().empty())
        CopyHeadlinesToPlayer();
    else
        CopySubscriptionsToPlayer();
}

void ViewerCommandHandler::CopySubscriptionsToPlayer()
{
    if (!m_viewer || !m_headlines || !m_pane)
        return;
    if (RefuseWhileTransferring(m_window))
        return;
    const std::optional<std::filesystem::path> volume = FindPlayerVolume(m_window, kPlayerSubscriptions);
    if (!volume)
        return;
    bool unreadOnly = gPlayerUnreadOnly;
    if (PlayerNotesOptions(m_window, kPlayerSubscriptions, unreadOnly) != kSheetOK)
        return;
    gPlayerUnreadOnly = unreadOnly;
    // The window may have let go of its model while the sheet was open.
    if (!m_viewer || !m_headlines || !m_pane)
        return;
    std::vector<const SubscriptionList*> rows;
    for (uint32_t sid : m_pane->SelectedSubscriptions()) {
        if (const SubscriptionList* row = FindSubscriptionByID(m_viewer->subscriptions, sid))
            rows.push_back(row);
    }
    std::vector<PlayerNoteSubscription> subscriptions;
    for (const SubscriptionList* subscription : PlayerSubscriptionsOf(rows)) {
        PlayerNoteSubscription note{std::string(subscription->name.view()), {}};
        for (int row = 0; row < m_headlines->rowCount(); ++row) {
            const NewsList* item = m_headlines->NewsAt(row);
            if (item && (!unreadOnly || !(item->flags & kNewsFlagRead)) &&
                IsContainedInSubscription(*item, *subscription))
                note.items.push_back(MakePlayerNoteItem(*item));
        }
        subscriptions.push_back(std::move(note));
    }
    gPlayerTransferRunning = true;
    StartWorkerTask(PlayerTransferTask(QPointer<QWidget>(m_window), kPlayerSubscriptions, std::move(subscriptions),
                                       [volume = *volume](const PlayerNoteSubscription& subscription) {
                                           return WriteSubscriptionsToPlayer(volume, {subscription});
                                       }));
}

void ViewerCommandHandler::CopyHeadlinesToPlayer()
{
    if (!m_viewer || !m_headlines)
        return;
    if (RefuseWhileTransferring(m_window))
        return;
    const std::optional<std::filesystem::path> volume = FindPlayerVolume(m_window, kPlayerHeadlines);
    if (!volume)
        return;
    std::vector<PlayerNoteItem> items;
    for (const NewsList* item : SelectedNews())
        items.push_back(MakePlayerNoteItem(*item));
    if (items.empty())
        return;
    // Asked only when it matters; otherwise the last answer stays.
    const bool anyBare =
        std::any_of(items.begin(), items.end(), [](const PlayerNoteItem& item) { return item.description.empty(); });
    if (anyBare) {
        bool skip = gPlayerSkipNoDescription;
        if (PlayerNotesOptions(m_window, kPlayerHeadlines, skip) != kSheetOK)
            return;
        gPlayerSkipNoDescription = skip;
    }
    gPlayerTransferRunning = true;
    StartWorkerTask(PlayerTransferTask(QPointer<QWidget>(m_window), kPlayerHeadlines, std::move(items),
                                       [volume = *volume, skip = gPlayerSkipNoDescription](const PlayerNoteItem& item) {
                                           return WriteNewsToPlayer(volume, {item}, skip);
                                       }));
}

void ViewerCommandHandler::RemoveFromPlayer()
{
    if (RefuseWhileTransferring(m_window))
        return;
    const std::optional<std::filesystem::path> volume = FindPlayerVolume(m_window, kPlayerRemoval);
    if (!volume)
        return;
    bool keepStack = gPlayerKeepStack;
    if (PlayerNotesOptions(m_window, kPlayerRemoval, keepStack) != kSheetOK)
        return;
    gPlayerKeepStack = keepStack;
    PlayerRemovalResult result;
    {
        WaitCursor wait;
        result = RemoveNewsFromPlayer(*volume, keepStack ? PlayerRemoval::kKeepStack : PlayerRemoval::kAll);
    }
    PlayerAlert(PlayerRemovalResultCode(result), kPlayerRemoval, m_window);
}
