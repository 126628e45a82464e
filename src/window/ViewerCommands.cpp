// The viewer window's command dispatch: each command code (ViewerCommands.h)
// becomes a call of the viewer core (marks, subscribing, refreshing) or of
// one of the window's panes. Toolbar buttons, the headline menu, the pane's
// menu and the split bars all come through ProcessCommand.
#include "window/ViewerWindow.h"

#include "platform/Desktop.h"
#include "platform/Log.h"
#include "platform/QtText.h"
#include "settings/Environs.h"
#include "viewer/DescriptionWeb.h"
#include "viewer/HeadlineModel.h"
#include "viewer/NewsMarks.h"
#include "viewer/SubscriptionPaneModel.h"
#include "viewer/ViewerOperations.h"
#include "window/DescriptionView.h"
#include "window/SplitBar.h"
#include "window/SubscriptionPane.h"
#include "window/ViewerCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QTreeView>

constexpr int kBringBackDelayMs = 700;    // the browser has taken the front by then
constexpr uint32_t kAllRows = 0xFFFFFFFF; // MarkAsRead's "every listed row"

bool IsAlternateKeyHeld()
{
    return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
}

/* ---- Dispatch ---- */

void ViewerWindow::ProcessCommand(FourCharCode command)
{
    if (!m_staff)
        return;
    if (ProcessLayoutCommand(command) || ProcessWebCommand(command))
        return;
    switch (command) {
    case kCommandNextUnread:
        SelectNextUnread();
        return;
    case kCommandPrevUnread:
        SelectPrevUnread();
        return;
    case kCommandMarkAllRead:
        MarkAsRead(kAllRows);
        return;
    case kCommandMarkRead:
        MarkAsRead(1);
        return;
    case kCommandHold:
        MarkAsPermanents();
        return;
    case kCommandUnhold:
        MarkAsUnpermanents();
        return;
    case kCommandOpenInBrowser:
        OpenInBrowser(IsAlternateKeyHeld());
        return;
    case kCommandOpenInBrowserAlter:
        OpenInBrowser(true);
        return;
    case kCommandHomeInBrowser:
        HomeInBrowser();
        return;
    case kCommandCopyLink:
        CopyLink();
        return;
    case kCommandDownloadEnclosure:
        // The viewer window downloads no enclosures itself: the request is logged and dropped.
        LogInfo("the viewer window does not download enclosures; the request is ignored");
        return;
    case kCommandSubscribe:
        SubscribeAsked();
        return;
    case kCommandRefresh:
        RefreshSelected();
        return;
    case kCommandUnsubscribe:
        m_pane->RemoveSelectedSubscriptions(SubscriptionPane::RemovalAsk::kAskUser);
        return;
    case kCommandSearch:
        m_findField->setFocus(Qt::ShortcutFocusReason);
        m_findField->selectAll();
        return;
    case kCommandDontFind:
        ClearFind();
        return;
    case kCommandShowFilter:
        // The application's own command.
        PerformShellCommand(command);
        return;
    default:
        LogInfo("the viewer window ignores the command %s", FourCharCodeToString(command).c_str());
        return;
    }
}

// The split bars' commands; false for any other.
bool ViewerWindow::ProcessLayoutCommand(FourCharCode command)
{
    switch (command) {
    case kCommandAdjustWindow:
        m_staff->webZoomValue = 0; // a manual drag ends the maximised state
        AdjustWindowControls(nullptr);
        return true;
    case kCommandZoomHorizontal:
        if (std::optional<int> position = ToggleDescriptionZoom(m_staff->webZoomValue, m_hsplit->Value())) {
            m_hsplit->SetValue(*position);
            ProcessCommand(kCommandAdjustDescription);
        }
        return true;
    case kCommandAdjustDescription:
        AdjustWindowControls(nullptr);
        if (int row = m_staff->newsID ? m_headlines->RowOf(m_staff->newsID) : -1; row >= 0 && m_staff->webZoomValue)
            m_headlineList->scrollTo(m_headlines->index(row, 0), QAbstractItemView::PositionAtCenter);
        return true;
    case kCommandZoomVertical:
        // The subscription pane has no maximised state: a click on its bar does nothing.
        return true;
    default:
        return false;
    }
}

// The description pane's navigation and text size; false for any other.
bool ViewerWindow::ProcessWebCommand(FourCharCode command)
{
    switch (command) {
    case kCommandBack:
        m_description->Back();
        return true;
    case kCommandForward:
        m_description->Forward();
        return true;
    case kCommandStop:
        m_description->Stop();
        return true;
    case kCommandReload:
        m_description->Reload();
        return true;
    case kCommandSnapBack:
        if (!m_snapBackURL.empty())
            GotoDescription(m_snapBackURL);
        return true;
    case kCommandBigger:
        m_description->Bigger();
        return true;
    case kCommandSmaller:
        m_description->Smaller();
        return true;
    case kCommandHeadlineClicked:
        // A single click on a headline while its web page shows returns to its page.
        if (m_headSingleClicked && m_staff->newsID && IsWebPageURL(m_staff->currentWebURL)) {
            if (const NewsList* item = FindNewsByID(m_staff->news, m_staff->newsID))
                SetupDescription(*item);
        }
        m_headSingleClicked = false;
        return true;
    default:
        return false;
    }
}

/* ---- Moving through the headlines ---- */

// The row the next and previous searches start from: the last selected.
int ViewerWindow::LastSelectedRow() const
{
    int last = -1;
    for (const QModelIndex& index : m_headlineList->selectionModel()->selectedRows())
        last = std::max(last, index.row());
    return last;
}

void ViewerWindow::SelectHeadlineRow(int row)
{
    QModelIndex index = m_headlines->index(row, 0);
    m_headlineList->setCurrentIndex(index);
    m_headlineList->scrollTo(index);
}

bool ViewerWindow::SelectNextUnread()
{
    if (!m_staff)
        return false;
    int row = m_headlines->NextUnreadRow(LastSelectedRow());
    if (row >= 0) {
        SelectHeadlineRow(row);
        return true;
    }
    return GotoNextUnreadSubscription();
}

bool ViewerWindow::GotoNextUnreadSubscription()
{
    uint32_t current = GetLastCurrentSubscriptionID(m_pane->SelectedSubscriptions(), m_staff->subscriptionID);
    uint32_t next = NextUnreadSubscription(m_staff, current);
    const SubscriptionList* node = next ? FindSubscriptionByID(m_staff->subscriptions, next) : nullptr;
    if (!node)
        return false;
    LogInfo("Next : %s", std::string(SubscriptionDisplayName(*node)).c_str());
    m_pane->SelectSubscription(next);
    return true;
}

bool ViewerWindow::SelectPrevUnread()
{
    int last = LastSelectedRow();
    int row = m_headlines->PrevUnreadRow(last >= 0 ? last : m_headlines->rowCount());
    if (row < 0) {
        QApplication::beep();
        return false;
    }
    SelectHeadlineRow(row);
    return true;
}

/* ---- Marks ---- */

void ViewerWindow::MarkAsRead(uint32_t state)
{
    std::vector<NewsList*> items;
    if (state == kAllRows) {
        for (int row = 0; row < m_headlines->rowCount(); ++row)
            items.push_back(m_headlines->NewsAt(row));
    } else {
        items = SelectedNews();
    }
    ReadNews(*m_staff, items);
    m_headlines->RedrawNews(0);
    m_pane->DrawCounts();
    UpdateHeadInfo();
    ScheduleBadge();
}

void ViewerWindow::MarkAsPermanents()
{
    std::vector<NewsList*> items = SelectedNews();
    if (HoldNews(*m_staff, items) == 0)
        return;
    for (const NewsList* item : items)
        m_headlines->RedrawNews(item->nid);
    m_pane->DrawCounts();
}

void ViewerWindow::MarkAsUnpermanents()
{
    std::vector<NewsList*> items = SelectedNews();
    if (ReleaseNews(*m_staff, items) == 0)
        return;
    for (const NewsList* item : items)
        m_headlines->RedrawNews(item->nid);
    m_pane->DrawCounts();
}

void ViewerWindow::ShowHeadlineMenu(const QPoint& position)
{
    std::vector<NewsList*> items = SelectedNews();
    if (items.size() != 1)
        return;
    NewsList* item = items.front();
    m_cmNews = item->nid;
    QMenu menu(this);
    auto add = [&](const QString& text, FourCharCode command, bool enabled) {
        QAction* action = menu.addAction(text);
        action->setObjectName(QString::fromStdString(FourCharCodeToString(command)));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, command] { ProcessCommand(command); });
    };
    bool hasLink = !item->linkURL.view().empty();
    add(tr("Open in Browser"), kCommandOpenInBrowser, hasLink);
    add(tr("Copy Link"), kCommandCopyLink, hasLink);
    menu.addSeparator();
    add(tr("Mark as Read"), kCommandMarkRead, !(item->flags & kNewsFlagRead));
    add(tr("Keep Permanently"), kCommandHold, !(item->flags & kNewsFlagPermanent));
    add(tr("Release"), kCommandUnhold, IsKeptNews(*item));
    add(tr("Download Enclosure"), kCommandDownloadEnclosure, !item->objectURL.view().empty());
    menu.exec(m_headlineList->viewport()->mapToGlobal(position));
}

/* ---- The browser ---- */

void ViewerWindow::BehindLaunchURL(std::string_view url, bool behind)
{
    if (OSStatus status = LaunchURL(url); status != kNoErr) {
        LogFailure("the browser did not open %.*s (%d)", int(url.size()), url.data(), int(status));
        return;
    }
    // The desktop hands the front to the browser; asked to stay in front,
    // the window takes it back once the browser is up.
    if (behind) {
        QTimer::singleShot(kBringBackDelayMs, this, [this] {
            raise();
            activateWindow();
        });
    }
}

void ViewerWindow::OpenInBrowser(bool alternate)
{
    if (!m_staff || m_staff->subscriptionID == 0) {
        QApplication::beep();
        return;
    }
    const NewsList* item = m_staff->newsID ? FindNewsByID(m_staff->news, m_staff->newsID) : nullptr;
    if (!item) {
        if (alternate)
            QApplication::beep();
        else
            HomeInBrowser();
        return;
    }
    bool behind = ENVdontSwitchBrowser() != alternate;
    if ((m_staff->webMode & kWebModeBack) && IsWebPageURL(m_staff->currentWebURL))
        BehindLaunchURL(m_staff->currentWebURL, behind);
    else
        BehindLaunchURL(item->linkURL.view(), behind);
}

void ViewerWindow::HomeInBrowser()
{
    if (!m_staff) {
        QApplication::beep();
        return;
    }
    uint32_t sid = GetOneCurrentSubscriptionID(m_pane->SelectedSubscriptions(), m_staff->subscriptionID);
    const SubscriptionList* node = sid ? FindSubscriptionByID(m_staff->subscriptions, sid) : nullptr;
    if (!node || node->siteType != kSiteTypeRSS || node->homeURL.view().empty()) {
        QApplication::beep();
        return;
    }
    BehindLaunchURL(node->homeURL.view(), ENVdontSwitchBrowser());
}

void ViewerWindow::CopyLink()
{
    const NewsList* item = m_cmNews ? FindNewsByID(m_staff->news, m_cmNews) : nullptr;
    if (!item || item->linkURL.view().empty())
        return;
    QApplication::clipboard()->setText(ToQString(item->linkURL.view()));
}

/* ---- Subscriptions and the find field ---- */

void ViewerWindow::SubscribeAsked()
{
    bool ok = false;
    QString url = QInputDialog::getText(this, tr("Subscribe"), tr("Feed address:"), QLineEdit::Normal, QString(), &ok);
    if (!ok || url.trimmed().isEmpty())
        return;
    uint32_t sid = SubscribeTypedURL(m_staff, url.trimmed().toStdString());
    if (sid == 0) {
        QMessageBox::warning(this, tr("Subscribe"), tr("“%1” is not a web address.").arg(url));
        return;
    }
    m_pane->SelectSubscription(sid);
}

void ViewerWindow::RefreshSelected()
{
    std::vector<uint32_t> selected = m_pane->SelectedSubscriptions();
    for (uint32_t sid : selected)
        RefreshSubscriptionViewerWindow(m_staff, sid);
}

void ViewerWindow::RunFind(const QString& text)
{
    QString keyword = text.trimmed();
    if (keyword.isEmpty())
        return ClearFind();
    std::string words = keyword.toStdString();
    AppendFindWord(m_findWords, words);
    m_findMenu->clear();
    for (const std::string& word : m_findWords)
        m_findMenu->addAction(ToQString(word));
    m_pane->SelectSubscription(0);
    m_staff->subscriptionID = kKeywordSubscriptionID;
    m_staff->selections.clear();
    m_staff->newsID = 0;
    m_headlines->Rebuild(words);
    m_staff->matchCount = uint32_t(m_headlines->rowCount());
    SetupBlankDescription();
    UpdateHeadInfo();
}

void ViewerWindow::ClearFind()
{
    m_findField->clear();
    if (m_staff->subscriptionID != kKeywordSubscriptionID)
        return;
    m_staff->subscriptionID = 0;
    m_headlines->Clear();
    SetupBlankDescription();
    UpdateHeadInfo();
}
