// The viewer window's command dispatch: each command code (ViewerCommands.h)
// becomes a call of the viewer core (marks, subscribing, refreshing) or of
// one of the window's panes. Toolbar buttons, the headline menu, the pane's
// menu and the split bars all come through ProcessCommand.
#include "window/ViewerWindow.h"

#include "dialogs/AccountSheet.h"
#include "dialogs/ChangeSettingsSheet.h"
#include "dialogs/InfoWindows.h"
#include "dialogs/NewSubscriptionSheets.h"
#include "dialogs/ProxySheet.h"
#include "feeds/Restrictions.h"
#include "platform/Desktop.h"
#include "platform/DesktopApps.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/QtText.h"
#include "refresh/RefreshCycle.h"
#include "refresh/RefreshSchedule.h"
#include "settings/CurrentSettings.h"
#include "viewer/DescriptionWeb.h"
#include "viewer/HeadlineModel.h"
#include "viewer/NewsMarks.h"
#include "viewer/SubscriptionPaneModel.h"
#include "viewer/SubscriptionPaneRules.h"
#include "viewer/SubscriptionSettings.h"
#include "viewer/ViewerIdle.h"
#include "viewer/ViewerOperations.h"
#include "window/DescriptionView.h"
#include "window/SplitBar.h"
#include "window/SubscriptionPane.h"
#include "window/ViewerCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWebEnginePage>
#include <QWebEngineView>

constexpr int kBringBackDelayMs = 700;    // the browser has taken the front by then
constexpr uint32_t kAllRows = 0xFFFFFFFF; // MarkAsRead's "every listed row"

bool IsAlternateKeyHeld()
{
    return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
}

/* ---- Dispatch ---- */

void ViewerWindow::ProcessCommand(FourCharCode command)
{
    if (!m_viewer)
        return;
    if (ProcessLayoutCommand(command) || ProcessWebCommand(command))
        return;
    if (!FindViewerCommand(command)) {
        LogInfo("the viewer window ignores the command %s", FourCharCodeToString(command).c_str());
        return;
    }
    if (!RunViewerCommand(*this, command, CurrentCommandContext())) {
        // A key or a stale control asked for what cannot be done now.
        QApplication::beep();
        return;
    }
    ScheduleCommandUpdate();
}

// The split bars' commands; false for any other.
bool ViewerWindow::ProcessLayoutCommand(FourCharCode command)
{
    switch (command) {
    case kCommandAdjustWindow:
        m_viewer->webZoomValue = 0; // a manual drag ends the maximised state
        AdjustWindowControls(nullptr);
        return true;
    case kCommandZoomHorizontal:
        ZoomDescription();
        return true;
    case kCommandAdjustDescription:
        AdjustWindowControls(nullptr);
        if (int row = m_viewer->newsID ? m_headlines->RowOf(m_viewer->newsID) : -1; row >= 0 && m_viewer->webZoomValue)
            m_headlineList->scrollTo(m_headlines->index(row, 0), QAbstractItemView::PositionAtCenter);
        return true;
    case kCommandZoomVertical:
        // The subscription pane has no maximised state: a click on its bar does nothing.
        return true;
    default:
        return false;
    }
}

// A click on the headline list; false for any other command.
bool ViewerWindow::ProcessWebCommand(FourCharCode command)
{
    if (command != kCommandHeadlineClicked)
        return false;
    // A single click on a headline while its web page shows returns to its page.
    if (m_headSingleClicked && m_viewer->newsID && IsWebPageURL(m_viewer->currentWebURL)) {
        if (const NewsList* item = FindNewsByID(m_viewer->news, m_viewer->newsID))
            SetupDescription(*item);
    }
    m_headSingleClicked = false;
    return true;
}

/* ---- The commands ---- */

void ViewerWindow::NextUnread()
{
    SelectNextUnread();
}

void ViewerWindow::PrevUnread()
{
    SelectPrevUnread();
}

void ViewerWindow::MarkAllRead()
{
    MarkAsRead(kAllRows);
}

void ViewerWindow::MarkRead()
{
    MarkAsRead(1);
}

void ViewerWindow::Hold()
{
    MarkAsPermanent();
}

void ViewerWindow::Unhold()
{
    MarkAsNotPermanent();
}

void ViewerWindow::WebBack()
{
    m_description->Back();
}

void ViewerWindow::WebForward()
{
    m_description->Forward();
}

void ViewerWindow::WebStop()
{
    m_description->Stop();
}

void ViewerWindow::WebReload()
{
    m_description->Reload();
}

void ViewerWindow::QuickSubscribe()
{
    uint32_t sid = QuickSubscribeInViewer(m_viewer);
    m_quickSubscribe->setEnabled(false);
    ScheduleCommandUpdate();
    if (sid == 0) {
        QApplication::beep();
        return;
    }
    m_pane->SelectSubscription(sid);
}

void ViewerWindow::SnapBack()
{
    if (!m_snapBackURL.empty())
        GotoDescription(m_snapBackURL);
}

void ViewerWindow::TextBigger()
{
    m_description->Bigger();
}

void ViewerWindow::TextSmaller()
{
    m_description->Smaller();
}

void ViewerWindow::ZoomDescription()
{
    if (std::optional<int> position = ToggleDescriptionZoom(m_viewer->webZoomValue, m_hsplit->Value())) {
        m_hsplit->SetValue(*position);
        ProcessCommand(kCommandAdjustDescription);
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
    if (!m_viewer)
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
    uint32_t current = GetLastCurrentSubscriptionID(m_pane->SelectedSubscriptions(), m_viewer->subscriptionID);
    uint32_t next = NextUnreadSubscription(m_viewer, current);
    const SubscriptionList* node = next ? FindSubscriptionByID(m_viewer->subscriptions, next) : nullptr;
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

// The marks are the core's; the window repaints what changed as it hears
// of it (DrawMarkedNews), whoever marked.
void ViewerWindow::MarkAsRead(uint32_t state)
{
    std::vector<NewsList*> items;
    if (state == kAllRows) {
        for (int row = 0; row < m_headlines->rowCount(); ++row)
            items.push_back(m_headlines->NewsAt(row));
    } else {
        items = SelectedNews();
    }
    ReadNews(*m_viewer, items);
}

void ViewerWindow::MarkAsPermanent()
{
    HoldNews(*m_viewer, SelectedNews());
}

void ViewerWindow::MarkAsNotPermanent()
{
    ReleaseNews(*m_viewer, SelectedNews());
}

// The menu acts on the selection; the row clicked is selected first, and
// its item is remembered by its id for Copy Link, since a refresh while the
// menu is open may free it.
void ViewerWindow::ShowHeadlineMenu(const QPoint& position)
{
    QModelIndex row = m_headlineList->indexAt(position);
    const NewsList* item = row.isValid() ? m_headlines->NewsAt(row.row()) : nullptr;
    if (!item)
        return;
    if (!m_headlineList->selectionModel()->isRowSelected(row.row(), QModelIndex()))
        SelectHeadlineRow(row.row());
    m_cmNews = item->nid;
    QMenu menu(this);
    FillMenu(menu, HeadlineMenuCommands());
    menu.exec(m_headlineList->viewport()->mapToGlobal(position));
    m_cmNews = 0;
}

/* ---- The browser and the clipboard ---- */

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

void ViewerWindow::OpenShownInBrowser(bool alternate)
{
    if (!m_viewer || m_viewer->subscriptionID == 0) {
        QApplication::beep();
        return;
    }
    const NewsList* item = m_viewer->newsID ? FindNewsByID(m_viewer->news, m_viewer->newsID) : nullptr;
    if (!item) {
        if (alternate)
            QApplication::beep();
        else
            HomeInBrowser();
        return;
    }
    bool behind = KeepsBrowserInBackground() != alternate;
    if ((m_viewer->webMode & kWebModeBack) && IsWebPageURL(m_viewer->currentWebURL))
        BehindLaunchURL(m_viewer->currentWebURL, behind);
    else
        BehindLaunchURL(item->linkURL.view(), behind);
}

void ViewerWindow::OpenInBrowser()
{
    OpenShownInBrowser(IsAlternateKeyHeld());
}

void ViewerWindow::OpenInBrowserAlternate()
{
    OpenShownInBrowser(true);
}

void ViewerWindow::OpenHomePage()
{
    HomeInBrowser();
}

void ViewerWindow::HomeInBrowser()
{
    if (!m_viewer) {
        QApplication::beep();
        return;
    }
    uint32_t sid = GetOneCurrentSubscriptionID(m_pane->SelectedSubscriptions(), m_viewer->subscriptionID);
    const SubscriptionList* node = sid ? FindSubscriptionByID(m_viewer->subscriptions, sid) : nullptr;
    if (!node || node->siteType != kSiteTypeRSS || node->homeURL.view().empty()) {
        QApplication::beep();
        return;
    }
    BehindLaunchURL(node->homeURL.view(), KeepsBrowserInBackground());
}

// One address a line on the clipboard; a beep when there is none.
static void PutLinesOnClipboard(const QStringList& lines)
{
    if (lines.isEmpty()) {
        QApplication::beep();
        return;
    }
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

// The links of the item the headline menu was opened on, else of the
// selected headlines, one a line.
void ViewerWindow::CopyLink()
{
    std::vector<NewsList*> items;
    if (NewsList* clicked = m_cmNews ? FindNewsByID(m_viewer->news, m_cmNews) : nullptr)
        items.push_back(clicked);
    else
        items = SelectedNews();
    QStringList links;
    for (const NewsList* item : items) {
        if (!item->linkURL.view().empty())
            links.append(ToQString(item->linkURL.view()));
    }
    PutLinesOnClipboard(links);
}

// Copy where the keyboard is: the text field's or the page's own selection,
// else the links of the selected headlines or the addresses of the selected
// feeds.
void ViewerWindow::Copy()
{
    QWidget* focus = QApplication::focusWidget();
    if (auto* field = qobject_cast<QLineEdit*>(focus)) {
        field->copy();
        return;
    }
    if (IsWebFocused()) {
        if (QWebEngineView* web = m_description->WebView())
            web->triggerPageAction(QWebEnginePage::Copy);
        return;
    }
    if (focus == m_headlineList || m_headlineList->isAncestorOf(focus)) {
        m_cmNews = 0;
        CopyLink();
        return;
    }
    QStringList addresses;
    for (uint32_t sid : m_pane->SelectedSubscriptions()) {
        const SubscriptionList* node = FindSubscriptionByID(m_viewer->subscriptions, sid);
        if (node && node->siteType == kSiteTypeRSS && !node->accessURL.view().empty())
            addresses.append(ToQString(node->accessURL.view()));
    }
    PutLinesOnClipboard(addresses);
}

/* ---- Subscriptions ---- */

// The sheets run over this window while the refresh goes on: what they
// answer is checked again as it is appended.
SheetContext ViewerWindow::NewSubscriptionContext() const
{
    SheetContext context;
    context.isSubscribedURL = [](std::string_view url) { return IsSubscribedURL(nullptr, url); };
    context.isUsedName = [](std::string_view name) { return IsSubscribedName(nullptr, name); };
    context.finder = m_feedFinder;
    if (m_viewer && m_viewer->webMode != 0 && IsWebPageURL(m_viewer->currentWebURL))
        context.webPageURL = m_viewer->currentWebURL;
    return context;
}

void ViewerWindow::AppendSheetTemplate(int answer, const SubscriptionList& rowTemplate)
{
    // The window may have let go of its model while the sheet was open.
    if (answer != kSheetOK || !m_viewer)
        return;
    if (uint32_t sid = AppendSubscriptionToViewer(m_viewer, rowTemplate); sid != 0)
        m_pane->SelectSubscription(sid);
    else
        QApplication::beep();
}

void ViewerWindow::NewSubscription()
{
    SubscriptionList rowTemplate;
    const int answer = ::NewSubscription(rowTemplate, this, NewSubscriptionContext());
    AppendSheetTemplate(answer, rowTemplate);
}

void ViewerWindow::NewFolder()
{
    SubscriptionList rowTemplate;
    const int answer = OpenNewGroupWindow(rowTemplate, this, NewSubscriptionContext());
    AppendSheetTemplate(answer, rowTemplate);
}

void ViewerWindow::NewSearchFeed()
{
    SubscriptionList rowTemplate;
    const int answer = OpenNewSearchWindow(rowTemplate, this);
    AppendSheetTemplate(answer, rowTemplate);
}

void ViewerWindow::NewKeywordList()
{
    SubscriptionList rowTemplate;
    const int answer = OpenNewPseudoWindow(rowTemplate, this);
    AppendSheetTemplate(answer, rowTemplate);
}

void ViewerWindow::ProxySettings()
{
    ProxySettingSheet(this);
}

void ViewerWindow::AccountSettings()
{
    OpenAccountSheet(this);
}

void ViewerWindow::SaveFindAsKeywordList()
{
    if (uint32_t sid = AddKeywordListToViewer(m_viewer, m_findField->text().toStdString()); sid != 0)
        m_pane->SelectSubscription(sid);
}

void ViewerWindow::Unsubscribe()
{
    RemoveSelected(true);
}

void ViewerWindow::RemoveQuietly()
{
    RemoveSelected(false);
}

void ViewerWindow::RemoveSelected(bool askAlways)
{
    using Ask = SubscriptionPane::RemovalAsk;
    if (m_pane->RemoveSelectedSubscriptions(askAlways ? Ask::kAskUser : Ask::kAskWhenPermanent))
        ScheduleBadge();
}

void ViewerWindow::Refresh()
{
    // While a round runs the control stops it.
    if (IsRefreshRoundShown()) {
        StopRefreshRound(m_viewer);
        ScheduleCommandUpdate();
        return;
    }
    RefreshSubscription(m_viewer);
}

void ViewerWindow::ResetAndRefresh()
{
    // Every feed of the selection forgets its cache date and icons, folders
    // with their members.
    for (uint32_t sid : CreateSelectionArray(m_viewer->subscriptions, m_pane->SelectedSubscriptions()))
        ResetSubscription(m_viewer, sid);
    RefreshSubscription(m_viewer);
}

void ViewerWindow::RefreshAll()
{
    RefreshAllInViewer(m_viewer);
}

void ViewerWindow::ShowInfo()
{
    // Rows without an info window (keyword and pseudo lists) are passed over.
    for (uint32_t sid : m_pane->SelectedSubscriptions())
        OpenInfoWindow(m_viewer, sid);
}

void ViewerWindow::ChangeSettings()
{
    std::vector<uint32_t> selected = m_pane->SelectedSubscriptions();
    std::optional<ScheduleSettings> preset = RepresentSettingSubscription(m_viewer, selected);
    if (!preset) {
        QApplication::beep();
        return;
    }
    uint32_t checkType = preset->checkType;
    float termDays = preset->termDays;
    if (OpenChangeRssWindow(this, checkType, termDays) != 1)
        return;
    // The sheet let the event loop run: feeds removed meanwhile are passed over.
    for (uint32_t sid : ChangeSettingSubscription(m_viewer, selected, checkType, termDays))
        UpdateInfoWindow(sid);
}

void ViewerWindow::ConvertSearchFeed()
{
    uint32_t sid = GetOneCurrentSubscriptionID(m_pane->SelectedSubscriptions(), m_viewer->subscriptionID);
    if (!ConvertSubscription(*m_viewer, sid)) {
        QApplication::beep();
        return;
    }
    m_pane->Reload();
    m_pane->SelectSubscription(sid);
}

/* ---- The find field ---- */

void ViewerWindow::Find()
{
    m_findField->setFocus(Qt::ShortcutFocusReason);
    m_findField->selectAll();
}

// The headlines of the selected subscriptions (all of them with none
// selected, or when a keyword list is the current row) that hold every word.
void ViewerWindow::RunFind(const QString& text)
{
    QString keyword = text.trimmed();
    if (keyword.isEmpty())
        return ClearFind();
    std::string words = keyword.toStdString();
    if (KeywordListRow())
        m_pane->SelectSubscription(0);
    // The pane's selection stays as the user left it: the search is over it.
    m_viewer->selections = CreateSelectionArray(m_viewer->subscriptions, m_pane->SelectedSubscriptions());
    m_viewer->subscriptionID = kKeywordSubscriptionID;
    m_viewer->newsID = 0;
    m_listedSubscription = 0;
    m_headlines->Rebuild(words);
    m_viewer->matchCount = uint32_t(m_headlines->rowCount());
    if (m_viewer->matchCount > 0) {
        AppendFindWord(m_findWords, words);
        m_findMenu->clear();
        for (const std::string& word : m_findWords)
            m_findMenu->addAction(ToQString(word));
    }
    SetupBlankDescription();
    UpdateHeadInfo();
    ScheduleCommandUpdate();
}

// Empties the find field; a search's result gives way to the headlines of
// the selection, as if it had just been chosen.
void ViewerWindow::ClearFind()
{
    m_findField->clear();
    if (m_viewer->subscriptionID != kKeywordSubscriptionID)
        return;
    m_pane->AnnounceSelection();
}

void ViewerWindow::SaveFindWords() const
{
    if (OSStatus status = WriteFindWordsFile(GetFindWordsFile(), m_findWords); status != kNoErr)
        LogFailure("the find words were not saved (%d)", int(status));
}

/* ---- The window and the program ---- */

void ViewerWindow::CloseWindow()
{
    close();
}

void ViewerWindow::About()
{
    QMessageBox::about(this, tr("About Varnoke"),
                       tr("<h3>Varnoke %1</h3>"
                          "<p>A feed reader with a news ticker.</p>"
                          "<p>Varnoke checks your feeds on their own schedules, keeps what you have read "
                          "across checks and runs, and runs hot news across the screen.</p>")
                           .arg(QApplication::applicationVersion().toHtmlEscaped()));
}

/* ---- The cache file, the restrictions and the diagnostics ---- */

void ViewerWindow::OpenCacheFile()
{
    uint32_t sid = GetOneCurrentSubscriptionID(m_pane->SelectedSubscriptions(), m_viewer->subscriptionID);
    const SubscriptionList* feed = FindSubscriptionByID(m_viewer->subscriptions, sid);
    std::filesystem::path file;
    if (!feed || feed->siteType != kSiteTypeRSS || GetRdfCacheFile(feed->accessURL.view(), file) != kNoErr ||
        !IsExistFile(file)) {
        LogInfo("no cache file to open");
        QApplication::beep();
        return;
    }
    // As plain text, in the desktop's editor: the file is a feed, which
    // the desktop would hand back to this program.
    if (OpenFileAsType(file, "text/plain") != kNoErr)
        QApplication::beep();
}

void ViewerWindow::OpenRestrictions()
{
    const NewsList* item = m_viewer->newsID ? FindNewsByID(m_viewer->news, m_viewer->newsID) : nullptr;
    if (!item) {
        QApplication::beep();
        return;
    }
    QApplication::clipboard()->setText(ToQString(item->linkURL.view()));
    std::filesystem::path file = GetRestrictionFile(kUsrRestrictionsFileName);
    if (OpenFileAsType(file, "text/plain") != kNoErr) {
        LogInfo("%s cannot be opened; the item's link is on the clipboard", file.c_str());
        QApplication::beep();
    }
}

void ViewerWindow::DumpImages()
{
    DumpImageSubscriptions(m_viewer->subscriptions);
}

void ViewerWindow::DumpPermanents()
{
    DumpPermanentNews(m_viewer->news);
}
