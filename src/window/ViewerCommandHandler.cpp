// The viewer window's commands: each command of the table becomes a call of
// the viewer core (marks, subscribing, refreshing) or of one of the window's
// panes. The window's ProcessCommand checks the enabling rules and hands the
// commands here; the layout's own commands stay with the window.
#include "window/ViewerCommandHandler.h"

#include "dialogs/AccountSheet.h"
#include "dialogs/ChangeSettingsSheet.h"
#include "dialogs/FeedFinder.h"
#include "dialogs/InfoWindows.h"
#include "dialogs/NewSubscriptionSheets.h"
#include "dialogs/ProxySheet.h"
#include "feeds/Restrictions.h"
#include "platform/DesktopApps.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/QtText.h"
#include "platform/gui/Desktop.h"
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
#include "web/Bookmarks.h"
#include "window/DescriptionPane.h"
#include "window/DescriptionView.h"
#include "window/HeadlinePane.h"
#include "window/SplitBar.h"
#include "window/SubscriptionPane.h"
#include "window/ViewerCommands.h"
#include "window/ViewerWindow.h"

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

// Used only by the single-shot timer in BehindLaunchURL, and only when `behind` is true.
constexpr int kBringBackDelayMs = 700;    // the browser has taken the front by then
// MarkAsRead compares its argument with this exact value (all bits set). Any other value, 1
// included, marks only the selected headlines.
constexpr uint32_t kAllRows = 0xFFFFFFFF; // MarkAsRead's "every listed row"

bool IsAlternateKeyHeld()
{
    // Reads the modifier state at the moment of the call, not from an event. A command reached
    // through a menu or a shortcut still sees whether Alt is down.
    return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
}

/* ---- Construction ---- */

ViewerCommandHandler::ViewerCommandHandler(ViewerState* viewer, ViewerWindow* window, SubscriptionPane* subscriptions,
                                           HeadlinePane* headlines, DescriptionPane* description)
    : QObject(window),
      m_viewer(viewer),
      m_window(window),
      m_pane(subscriptions),
      m_headlinePane(headlines),
      m_descriptionPane(description),
      m_headlines(headlines->Model()),
      m_headlineList(headlines->List()),
      m_description(description->View())
{
    // The handler owns this finder. m_feedFinder starts as a non-owning pointer to it;
    // SetFeedFinder may redirect it, and the owned finder still lives until the handler is
    // destroyed.
    m_siteFeedFinder = std::make_unique<SiteFeedFinder>();
    m_feedFinder = m_siteFeedFinder.get();
}

// Defaulted here, where SiteFeedFinder is a complete type, so the unique_ptr can delete it. The
// header only forward-declares the class.
ViewerCommandHandler::~ViewerCommandHandler() = default;

/* ---- The window's calls ---- */

QAction* ViewerCommandHandler::CommandAction(FourCharCode command) const
{
    // This and the next few helpers only forward to the window. The commands reach the window's
    // actions, command states and badge through them rather than touching the window directly.
    return m_window->CommandAction(command);
}

void ViewerCommandHandler::ScheduleCommandUpdate()
{
    m_window->ScheduleCommandUpdate();
}

void ViewerCommandHandler::UpdateCommandStates()
{
    m_window->UpdateCommandStates();
}

void ViewerCommandHandler::ScheduleBadge()
{
    m_window->ScheduleBadge();
}

std::vector<NewsList*> ViewerCommandHandler::SelectedNews() const
{
    return m_headlinePane->SelectedNews();
}

/* ---- The commands ---- */

void ViewerCommandHandler::NextUnread()
{
    m_headlinePane->SelectNextUnread();
}

void ViewerCommandHandler::PrevUnread()
{
    m_headlinePane->SelectPrevUnread();
}

void ViewerCommandHandler::MarkAllRead()
{
    // Covers every row the headline model currently lists, not just the selection.
    MarkAsRead(kAllRows);
}

void ViewerCommandHandler::MarkRead()
{
    // Any value other than kAllRows takes MarkAsRead's selection branch.
    MarkAsRead(1);
}

void ViewerCommandHandler::Hold()
{
    MarkAsPermanent();
}

void ViewerCommandHandler::Unhold()
{
    MarkAsNotPermanent();
}

void ViewerCommandHandler::WebBack()
{
    m_description->Back();
}

void ViewerCommandHandler::WebForward()
{
    m_description->Forward();
}

void ViewerCommandHandler::WebStop()
{
    m_description->Stop();
}

void ViewerCommandHandler::WebReload()
{
    m_description->Reload();
}

void ViewerCommandHandler::QuickSubscribe()
{
    uint32_t sid = QuickSubscribeInViewer(m_viewer);
    // Quick subscribe is disabled and the command states rescheduled before the result is checked.
    // The control goes inactive whether or not a subscription was added.
    m_descriptionPane->DisableQuickSubscribe();
    ScheduleCommandUpdate();
    // A sid of 0 means nothing was added; the user gets a beep and the selection stays as it was.
    if (sid == 0) {
        QApplication::beep();
        return;
    }
    m_pane->SelectSubscription(sid);
}

void ViewerCommandHandler::SnapBack()
{
    // Does nothing when no snap-back address is held.
    if (!m_descriptionPane->SnapBackURL().empty())
        m_descriptionPane->GotoDescription(m_descriptionPane->SnapBackURL());
}

void ViewerCommandHandler::TextBigger()
{
    m_description->Bigger();
}

void ViewerCommandHandler::TextSmaller()
{
    m_description->Smaller();
}

void ViewerCommandHandler::ZoomDescription()
{
    m_window->ZoomDescription();
}

void ViewerCommandHandler::ToggleFocus()
{
    // Flips focus between the web view and the headline list. If the description has no focus
    // target, focus stays where it is.
    if (m_descriptionPane->IsWebFocused())
        m_headlineList->setFocus(Qt::ShortcutFocusReason);
    else if (QWidget* target = m_description->FocusTarget())
        target->setFocus(Qt::ShortcutFocusReason);
}

/* ---- Marks ---- */

// The marks are the core's; the window repaints what changed as it hears
// of it (DrawMarkedNews), whoever marked.
void ViewerCommandHandler::MarkAsRead(uint32_t state)
{
    std::vector<NewsList*> items;
    // Collects the headline model's rows in row order. With no rows listed, ReadNews is handed an
    // empty vector.
    if (state == kAllRows) {
        for (int row = 0; row < m_headlines->rowCount(); ++row)
            items.push_back(m_headlines->NewsAt(row));
    } else {
        items = SelectedNews();
    }
    ReadNews(*m_viewer, items);
}

void ViewerCommandHandler::MarkAsPermanent()
{
    HoldNews(*m_viewer, SelectedNews());
}

void ViewerCommandHandler::MarkAsNotPermanent()
{
    ReleaseNews(*m_viewer, SelectedNews());
}

/* ---- The browser and the clipboard ---- */

void ViewerCommandHandler::BehindLaunchURL(std::string_view url, bool behind)
{
    // A failed launch is logged with its status and ends here, so no bring-back timer is started.
    if (OSStatus status = LaunchURL(url); status != kNoErr) {
        LogFailure("the browser did not open %.*s (%d)", int(url.size()), url.data(), int(status));
        return;
    }
    // The desktop hands the front to the browser; asked to stay in front,
    // the window takes it back once the browser is up.
    if (behind) {
        // The window is the timer's context object: if it is destroyed before the delay ends, the
        // lambda does not run.
        QTimer::singleShot(kBringBackDelayMs, m_window, [window = m_window] {
            window->raise();
            window->activateWindow();
        });
    }
}

void ViewerCommandHandler::OpenShownInBrowser(bool alternate)
{
    // A detached model or no current subscription beeps.
    if (!m_viewer || m_viewer->subscriptionID == 0) {
        QApplication::beep();
        return;
    }
    // With no current item, the plain command falls back to the subscription's home page, while
    // the alternate one only beeps.
    const NewsList* item = m_viewer->newsID ? FindNewsByID(m_viewer->news, m_viewer->newsID) : nullptr;
    if (!item) {
        if (alternate)
            QApplication::beep();
        else
            HomeInBrowser();
        return;
    }
    // The preference exclusive-or the alternate flag. For example, the preference keeps the
    // browser behind and Alt is held, so behind is false and the browser stays in front; with no
    // preference and Alt held, behind is true.
    bool behind = KeepsBrowserInBackground() != alternate;
    // In kWebModeBack, with a web page shown, that page's address opens instead of the item's
    // link.
    if ((m_viewer->webMode & kWebModeBack) && IsWebPageURL(m_viewer->currentWebURL))
        BehindLaunchURL(m_viewer->currentWebURL, behind);
    else
        BehindLaunchURL(item->linkURL.view(), behind);
}

void ViewerCommandHandler::OpenInBrowser()
{
    OpenShownInBrowser(IsAlternateKeyHeld());
}

void ViewerCommandHandler::OpenInBrowserAlternate()
{
    OpenShownInBrowser(true);
}

void ViewerCommandHandler::OpenHomePage()
{
    HomeInBrowser();
}

void ViewerCommandHandler::HomeInBrowser()
{
    if (!m_viewer) {
        QApplication::beep();
        return;
    }
    // Resolves one sid from the pane's selection and the current subscription. A sid of 0, an
    // unknown sid, a non-RSS row or an empty home URL all beep.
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
    // An empty list beeps and leaves the clipboard untouched.
    if (lines.isEmpty()) {
        QApplication::beep();
        return;
    }
    // Joined without a trailing newline: two links a and b give "a\nb".
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

// The links of the item the headline menu was opened on, else of the
// selected headlines, one a line.
void ViewerCommandHandler::CopyLink()
{
    std::vector<NewsList*> items;
    // The headline the menu was opened on wins over the selection, so a right-click copies that
    // one item alone.
    if (NewsList* clicked =
            m_headlinePane->MenuNewsID() ? FindNewsByID(m_viewer->news, m_headlinePane->MenuNewsID()) : nullptr)
        items.push_back(clicked);
    else
        items = SelectedNews();
    QStringList links;
    // Items with empty links are skipped; if every link is empty, PutLinesOnClipboard beeps.
    for (const NewsList* item : items) {
        if (!item->linkURL.view().empty())
            links.append(ToQString(item->linkURL.view()));
    }
    PutLinesOnClipboard(links);
}

// Copy where the keyboard is: the text field's or the page's own selection,
// else the links of the selected headlines or the addresses of the selected
// feeds.
void ViewerCommandHandler::Copy()
{
    // Checked in order: a line edit, then the web view, then the headline list. Any other focus, a
    // null one included, falls through to copying the selected feeds' addresses.
    QWidget* focus = QApplication::focusWidget();
    if (auto* field = qobject_cast<QLineEdit*>(focus)) {
        field->copy();
        return;
    }
    if (m_descriptionPane->IsWebFocused()) {
        if (QWebEngineView* web = m_description->WebView())
            web->triggerPageAction(QWebEnginePage::Copy);
        return;
    }
    if (focus == m_headlineList || m_headlineList->isAncestorOf(focus)) {
        // Cleared first so CopyLink takes the selected headlines rather than an item some earlier
        // menu was opened on.
        m_headlinePane->ForgetMenuNews();
        CopyLink();
        return;
    }
    QStringList addresses;
    for (uint32_t sid : m_pane->SelectedSubscriptions()) {
        const SubscriptionList* node = FindSubscriptionByID(m_viewer->subscriptions, sid);
        // Only RSS rows with a non-empty access URL contribute; folders and other kinds are passed
        // over.
        if (node && node->siteType == kSiteTypeRSS && !node->accessURL.view().empty())
            addresses.append(ToQString(node->accessURL.view()));
    }
    PutLinesOnClipboard(addresses);
}

/* ---- Subscriptions ---- */

// The sheets run over this window while the refresh goes on: what they
// answer is checked again as it is appended.
SheetContext ViewerCommandHandler::NewSubscriptionContext() const
{
    SheetContext context;
    // These lambdas capture nothing, so they do not depend on this handler outliving the sheet.
    // context.finder may be null when SetFeedFinder was given null.
    context.isSubscribedURL = [](std::string_view url) { return IsSubscribedURL(nullptr, url); };
    context.isUsedName = [](std::string_view name) { return IsSubscribedName(nullptr, name); };
    context.finder = m_feedFinder;
    // The shown page is offered to the sheet only when web mode is non-zero and the current
    // address is a web page.
    if (m_viewer && m_viewer->webMode != 0 && IsWebPageURL(m_viewer->currentWebURL))
        context.webPageURL = m_viewer->currentWebURL;
    return context;
}

void ViewerCommandHandler::AppendSheetTemplate(int answer, const SubscriptionList& rowTemplate)
{
    // The window may have let go of its model while the sheet was open.
    if (answer != kSheetOK || !m_viewer)
        return;
    // A sid of 0 means the append was refused after the recheck; the user gets a beep.
    if (uint32_t sid = AppendSubscriptionToViewer(m_viewer, rowTemplate); sid != 0)
        m_pane->SelectSubscription(sid);
    else
        QApplication::beep();
}

void ViewerCommandHandler::NewSubscription()
{
    SubscriptionList rowTemplate;
    // The qualifier names the free function. Unqualified, the name would find this member, which
    // takes no arguments.
    const int answer = ::NewSubscription(rowTemplate, m_window, NewSubscriptionContext());
    AppendSheetTemplate(answer, rowTemplate);
}

void ViewerCommandHandler::NewFolder()
{
    SubscriptionList rowTemplate;
    const int answer = OpenNewGroupWindow(rowTemplate, m_window, NewSubscriptionContext());
    AppendSheetTemplate(answer, rowTemplate);
}

void ViewerCommandHandler::NewSearchFeed()
{
    SubscriptionList rowTemplate;
    const int answer = OpenNewSearchWindow(rowTemplate, m_window);
    AppendSheetTemplate(answer, rowTemplate);
}

void ViewerCommandHandler::NewKeywordList()
{
    SubscriptionList rowTemplate;
    const int answer = OpenNewPseudoWindow(rowTemplate, m_window);
    AppendSheetTemplate(answer, rowTemplate);
}

void ViewerCommandHandler::ProxySettings()
{
    ProxySettingSheet(m_window);
}

void ViewerCommandHandler::AccountSettings()
{
    OpenAccountSheet(m_window);
}

void ViewerCommandHandler::SaveFindAsKeywordList()
{
    // A sid of 0 leaves the selection alone without a beep, unlike AppendSheetTemplate.
    if (uint32_t sid = AddKeywordListToViewer(m_viewer, m_headlinePane->FindField()->text().toStdString()); sid != 0)
        m_pane->SelectSubscription(sid);
}

void ViewerCommandHandler::Unsubscribe()
{
    RemoveSelected(true);
}

void ViewerCommandHandler::RemoveQuietly()
{
    RemoveSelected(false);
}

void ViewerCommandHandler::RemoveSelected(bool askAlways)
{
    using Ask = SubscriptionPane::RemovalAsk;
    // Unsubscribe always asks first; RemoveQuietly asks only when permanent news would go. The
    // badge is rescheduled only when rows were actually removed.
    if (m_pane->RemoveSelectedSubscriptions(askAlways ? Ask::kAskUser : Ask::kAskWhenPermanent))
        ScheduleBadge();
}

void ViewerCommandHandler::Refresh()
{
    // While a round runs the control stops it.
    if (IsRefreshRoundShown()) {
        // The same press that stops a shown round does not start a new one; the command states are
        // refreshed so the control changes back.
        StopRefreshRound(m_viewer);
        ScheduleCommandUpdate();
        return;
    }
    RefreshSubscription(m_viewer);
}

void ViewerCommandHandler::ResetAndRefresh()
{
    // Every feed of the selection forgets its cache date and icons, folders
    // with their members.
    for (uint32_t sid : CreateSelectionArray(m_viewer->subscriptions, m_pane->SelectedSubscriptions()))
        ResetSubscription(m_viewer, sid);
    // One refresh after every reset, so the refresh sees all of the selection reset.
    RefreshSubscription(m_viewer);
}

void ViewerCommandHandler::RefreshAll()
{
    RefreshAllInViewer(m_viewer);
}

void ViewerCommandHandler::ShowInfo()
{
    // Rows without an info window (keyword and pseudo lists) are passed over.
    for (uint32_t sid : m_pane->SelectedSubscriptions())
        OpenInfoWindow(m_viewer, sid);
}

void ViewerCommandHandler::ChangeSettings()
{
    std::vector<uint32_t> selected = m_pane->SelectedSubscriptions();
    // nullopt, meaning the selection gives no settings to show, beeps before any sheet opens.
    std::optional<ScheduleSettings> preset = RepresentSettingSubscription(m_viewer, selected);
    if (!preset) {
        QApplication::beep();
        return;
    }
    // Copied out so the sheet can edit them in place. Only an answer of 1 applies them to the
    // selection.
    uint32_t checkType = preset->checkType;
    float termDays = preset->termDays;
    if (OpenChangeRssWindow(m_window, checkType, termDays) != 1)
        return;
    // The sheet let the event loop run: feeds removed meanwhile are passed over.
    for (uint32_t sid : ChangeSettingSubscription(m_viewer, selected, checkType, termDays))
        UpdateInfoWindow(sid);
}

void ViewerCommandHandler::ConvertSearchFeed()
{
    uint32_t sid = GetOneCurrentSubscriptionID(m_pane->SelectedSubscriptions(), m_viewer->subscriptionID);
    if (!ConvertSubscription(*m_viewer, sid)) {
        QApplication::beep();
        return;
    }
    // Reload first, so that SelectSubscription finds the converted row in the rebuilt tree.
    m_pane->Reload();
    m_pane->SelectSubscription(sid);
}

/* ---- The find field ---- */

void ViewerCommandHandler::Find()
{
    m_headlinePane->Find();
}

void ViewerCommandHandler::ClearFind()
{
    m_headlinePane->ClearFind();
}

/* ---- The window and the program ---- */

void ViewerCommandHandler::CloseWindow()
{
    m_window->close();
}

void ViewerCommandHandler::About()
{
    // The version is HTML-escaped because the box's text is rich text.
    QMessageBox::about(m_window, tr("About Varnoke"),
                       tr("<h3>Varnoke %1</h3>"
                          "<p>A feed reader with a news ticker.</p>"
                          "<p>Varnoke checks your feeds on their own schedules, keeps what you have read "
                          "across checks and runs, and runs hot news across the screen.</p>")
                           .arg(QApplication::applicationVersion().toHtmlEscaped()));
}

/* ---- The cache file, the restrictions and the diagnostics ---- */

void ViewerCommandHandler::OpenCacheFile()
{
    uint32_t sid = GetOneCurrentSubscriptionID(m_pane->SelectedSubscriptions(), m_viewer->subscriptionID);
    const SubscriptionList* feed = FindSubscriptionByID(m_viewer->subscriptions, sid);
    std::filesystem::path file;
    // Needs an RSS feed, a cache path and an existing file. Each missing piece is logged the same
    // way and beeps.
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

void ViewerCommandHandler::OpenRestrictions()
{
    // Requires a current item. Its link goes on the clipboard before the file is opened, so it is
    // there even when opening fails.
    const NewsList* item = m_viewer->newsID ? FindNewsByID(m_viewer->news, m_viewer->newsID) : nullptr;
    if (!item) {
        QApplication::beep();
        return;
    }
    QApplication::clipboard()->setText(ToQString(item->linkURL.view()));
    std::filesystem::path file = GetRestrictionFile(kUsrRestrictionsFileName);
    // A failure is logged with the file's path and beeps, leaving the link on the clipboard.
    if (OpenFileAsType(file, "text/plain") != kNoErr) {
        LogInfo("%s cannot be opened; the item's link is on the clipboard", file.c_str());
        QApplication::beep();
    }
}

void ViewerCommandHandler::DumpImages()
{
    DumpImageSubscriptions(m_viewer->subscriptions);
}

void ViewerCommandHandler::DumpPermanents()
{
    DumpPermanentNews(m_viewer->news);
}

/* ---- Bookmarks ---- */

void ViewerCommandHandler::AddBookmark()
{
    // Returns silently with no model or when no web page is shown. A failure to save is reported
    // in the description pane's status with the error number.
    if (!m_viewer || !IsWebPageURL(m_viewer->currentWebURL))
        return;
    OSStatus status = ::AddBookmark(m_viewer->currentWebTitle, m_viewer->currentWebURL);
    if (status != kNoErr)
        m_descriptionPane->SetDescriptionStatus(tr("The bookmark could not be saved (error %1)").arg(status));
}
