// The viewer window's description pane: the item's generated page, the
// fixed pages and the overview, web addresses loaded in place with the
// navigation row kept in step, the relay menu, and the web view's focus and
// held space bar. The pages themselves are made by the core
// (viewer/DescriptionPage); the window lays the controls out.
#include "window/DescriptionPane.h"

#include "model/NewsList.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/QtText.h"
#include "settings/CurrentSettings.h"
#include "settings/StyleSheets.h"
#include "viewer/DescriptionPage.h"
#include "viewer/DescriptionWeb.h"
#include "viewer/ViewerOperations.h"
#include "window/DescriptionView.h"
#include "window/PlainBox.h"
#include "window/ViewerControls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

// Ticks, in TickCount's units, between a web page's title arriving and WebIdle moving the keyboard
// focus into the page.
constexpr uint32_t kWebFocusDelayTicks = 240;
// Ticks the space bar must stay down in the web view before spaceBarHeld is emitted.
constexpr uint32_t kHoldSpaceTicks = 120;
// Below this size, with the default font and no default encoding, the view's fonts are left as
// they are.
constexpr int kMinimumHtmlPoints = 8;
constexpr int kLoadStoppedError = -999;     // the user stopped the load
constexpr int kNavigationAbortedError = -3; // the engine's "aborted": a refused navigation
// How often WebIdle runs, in milliseconds. The timer runs from construction until DetachModel
// stops it.
constexpr int kWebIdleMs = 50;

/* ---- Construction ---- */

DescriptionPane::DescriptionPane(ViewerState* viewer, QWidget* content, const SharedLines& lines, QObject* parent)
    : QObject(parent),
      m_viewer(viewer),
      m_content(content),
      m_headInfo(lines.info),
      m_mouseOver(lines.mouseOver),
      m_loading(lines.loading)
{
    m_descFrame = new PlainBox(m_content);
    // Both widgets get control IDs so that the window can find them with GetControlByID.
    SetControlID(m_descFrame, descFrameControlID);
    m_description = new DescriptionView(m_content);
    SetControlID(m_description, descriptionControlID);
    connect(m_description, &DescriptionView::titleChanged, this, &DescriptionPane::WebTitleReceived);
    connect(m_description, &DescriptionView::pageLoadStarted, this, &DescriptionPane::WebLoadStarted);
    connect(m_description, &DescriptionView::pageLoadEnded, this, &DescriptionPane::WebLoadEnded);
    ConnectDescriptionHandOffs();
    // Qt calls slots in the order they were connected, so WebLoadStarted and WebLoadEnded have
    // updated the buttons before commandStatesChanged goes out.
    connect(m_description, &DescriptionView::pageLoadStarted, this, [this] { emit commandStatesChanged(); });
    connect(m_description, &DescriptionView::pageLoadEnded, this, [this] { emit commandStatesChanged(); });
    // The progress bar and the mouse-over line are shared with the window and come in through
    // SharedLines.
    connect(m_description, &DescriptionView::loadProgress, this, [this](int percent) { m_loading->setValue(percent); });
    connect(m_description, &DescriptionView::linkHovered, this,
            [this](const QString& url) { m_mouseOver->setText(url); });
    m_webIdleTimer = new QTimer(this);
    connect(m_webIdleTimer, &QTimer::timeout, this, &DescriptionPane::WebIdle);
    m_webIdleTimer->start(kWebIdleMs);
}

DescriptionPane::~DescriptionPane() = default;

// The load handlers and ResetWebControls use these buttons, so the row must be built before any
// page is shown.
void DescriptionPane::BuildNavigationRow()
{
    m_back = MakeIconButton(m_content, QStyle::SP_ArrowBack, tr("Back"), backControlID);
    m_forward = MakeIconButton(m_content, QStyle::SP_ArrowForward, tr("Forward"), fwrdControlID);
    m_stop = MakeIconButton(m_content, QStyle::SP_BrowserStop, tr("Stop"), stopControlID);
    m_reload = MakeIconButton(m_content, QStyle::SP_BrowserReload, tr("Reload"), reloadControlID);
    m_snap = MakeIconButton(m_content, QStyle::SP_MediaSkipBackward, tr("Back to the news"), snapControlID);
    m_quickSubscribe =
        MakeIconButton(m_content, QStyle::SP_FileDialogNewFolder, tr("Subscribe to this page's feed"), qsubControlID);
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
    // Stop replaces reload only while a shown load runs, and snap-back appears once a load ends.
    m_stop->hide();
    m_snap->hide();
    // On while the page shown links a feed (FindQuickSubscribeFeed).
    m_quickSubscribe->setEnabled(false);
}

void DescriptionPane::BuildRelayPopup()
{
    // The relay menu: the shown page through an outside service.
    m_transPopup = MakeIconButton(m_content, QStyle::SP_ArrowUp, tr("Send the page to"), transControlID);
    // The menu's parent is the top-level window, not the content widget.
    m_relayMenu = new QMenu(m_content->window());
    SetupRelayMenu();
    m_transPopup->setMenu(m_relayMenu);
    m_transPopup->setPopupMode(QToolButton::InstantPopup);
    m_transPopup->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    // An item's text is the relay's name, which TranslatePopupAction looks up again.
    connect(m_relayMenu, &QMenu::triggered, this, [this](QAction* action) { TranslatePopupAction(action->text()); });
    // The button stays hidden until an item's page is shown with a non-empty menu.
    m_transPopup->hide();
    SetupDescriptionFontSize();
}

void DescriptionPane::PlaceControls(const ViewerControlFrames& frames) const
{
    // Each control is paired with its frame from the layout passed in.
    const std::pair<QWidget*, const ControlFrame&> placed[] = {
        {m_transPopup, frames.transPopup},
        {m_description, frames.description},
        {m_descFrame, frames.descFrame},
        {m_back, frames.back},
        {m_forward, frames.forward},
        {m_stop, frames.stop},
        {m_reload, frames.reload},
        {m_quickSubscribe, frames.quickSubscribe},
        {m_snap, frames.snap},
        {m_loading, frames.loading},
    };
    for (const auto& [control, frame] : placed)
        SetControlFrame(control, frame);
}

void DescriptionPane::DetachModel()
{
    // From here on, the load handlers and redraws that read m_viewer see null and return early,
    // and the idle tick stops.
    m_webIdleTimer->stop();
    m_viewer = nullptr;
}

WebBounds DescriptionPane::BoundsOnScreen() const
{
    // Screen coordinates narrowed to 16 bits. A view at (100, 50) that is 400 by 300 gives top 50,
    // left 100, bottom 350 and right 500.
    QPoint origin = m_description->mapToGlobal(QPoint(0, 0));
    WebBounds bounds;
    bounds.top = int16_t(origin.y());
    bounds.left = int16_t(origin.x());
    bounds.bottom = int16_t(origin.y() + m_description->height());
    bounds.right = int16_t(origin.x() + m_description->width());
    return bounds;
}

void DescriptionPane::DisableQuickSubscribe()
{
    m_quickSubscribe->setEnabled(false);
}

/* ---- The page shown ---- */

DescriptionPageSettings DescriptionPane::DescriptionSettings(const NewsList& item) const
{
    DescriptionPageSettings settings;
    // The style sheet is empty when none is chosen.
    settings.styleSheet = ChosenStyleSheet().value_or(std::string());
    settings.useFaviconCSS = UsesSiteIconStyle();
    // Only an item with a parent subscription can have a special sheet.
    settings.specialCSSExists = item.parent && HasSpecialStyleSheet(item.parent->name.view());
    settings.useMediaPlayer = UsesMediaPlayer();
    settings.viewWidth = m_description->width();
    settings.supportFolder = GetUserSupportFolder();
    // A few kilobytes read at each item: the user may edit the sheet.
    settings.styleText = ReadStyleSheetText(GetCSSFolder(), DescriptionStyleName(DescriptionItemOf(item), settings));
    return settings;
}

void DescriptionPane::SetupDescription(const NewsList& item)
{
    // The page is written to a file and the view shows that file. If writing fails, the view keeps
    // what it showed and the controls are left alone.
    std::string page = MakeNewsDescriptionPage(item, DescriptionSettings(item));
    OSStatus status = kNoErr;
    if (std::optional<std::filesystem::path> file = StoreToHTMLFile(page, &status)) {
        // The item's link becomes the snap-back address, and the current web address and title are
        // cleared.
        ResetWebControls(item.linkURL.str());
        m_description->ShowPageFile(*file);
    } else {
        LogFailure("the item's page was not written (%d)", int(status));
    }
    // This runs whether or not the page was written: the relay button shows whenever the menu has
    // entries.
    m_transPopup->setVisible(!m_relayMenu->isEmpty());
}

void DescriptionPane::SetupPreDescription(std::string_view fileName)
{
    std::optional<std::filesystem::path> file = FixedDescriptionPage(fileName);
    if (!file) {
        LogFailure("the page %.*s is missing from the resources", int(fileName.size()), fileName.data());
        return;
    }
    // This passes an empty string, not no value, so the current web address and title are cleared
    // and the snap-back address is emptied.
    ResetWebControls(std::string());
    m_transPopup->hide();
    m_description->ShowPageFile(*file);
}

void DescriptionPane::SetupBlankDescription()
{
    // Asking for the blank page while it is already shown does nothing.
    if (m_blankDescription)
        return;
    SetupPreDescription(kBlankDescriptionFileName);
    // The flag is set after SetupPreDescription, because its ResetWebControls clears it.
    m_blankDescription = true;
}

void DescriptionPane::GotoDescription(std::string_view url)
{
    QUrl address(ToQString(url));
    // Any address other than http or https, an empty one included, is logged and not loaded.
    if (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https")) {
        LogFailure("the viewer loads web addresses only, not %.*s", int(url.size()), url.data());
        return;
    }
    // The next SetupBlankDescription shows the blank page again.
    m_blankDescription = false;
    m_description->LoadURL(address);
}

void DescriptionPane::SetDescriptionStatus(const QString& text)
{
    m_headInfo->setText(text);
    m_headInfo->show();
}

void DescriptionPane::RedrawDescription()
{
    // Fonts are set first. The item's page is made again only while an item is selected and no web
    // page replaces it, and nothing happens if the item is gone from the list.
    SetupDescriptionFontSize();
    if (!m_viewer || m_viewer->newsID == 0 || IsWebPageURL(m_viewer->currentWebURL))
        return;
    if (const NewsList* item = FindNewsByID(m_viewer->news, m_viewer->newsID))
        SetupDescription(*item);
}

void DescriptionPane::SetupDescriptionFontSize()
{
    uint16_t size = DescriptionTextSize();
    const bool defaultFont = DescriptionFontIsDefault();
    std::string_view encoding = DefaultWebEncoding();
    // Size 6 with the default font and no encoding returns here, while size 6 with a chosen font
    // is still passed on.
    if (size < kMinimumHtmlPoints && defaultFont && encoding.empty())
        return;
    // The default font passes an empty family.
    QString family = defaultFont ? QString() : ToQString(DescriptionFontName());
    m_description->SetFonts(family, size, ToQString(encoding));
}

void DescriptionPane::ShowDescription(const std::string& html, const QUrl& base)
{
    // The page shown already keeps its controls as its load left them.
    if (m_description->ShowsGeneratedPage(html, base))
        return;
    // The link is an empty string, so the current web address is cleared and snap-back is emptied.
    ResetWebControls(std::string());
    m_transPopup->hide();
    m_description->ShowGeneratedPage(html, base);
}

/* ---- Summaries and the overview ---- */

void DescriptionPane::DrawPreDescription(const SubscriptionList& subscription)
{
    // The summary is drawn only while no item and no web page is shown, and only for the
    // subscription currently selected.
    if (!m_viewer || m_viewer->newsID != 0 || IsWebPageURL(m_viewer->currentWebURL))
        return;
    if (subscription.sid != m_viewer->subscriptionID)
        return;
    // A feed whose last check failed explains why in a page of its own.
    if (subscription.accessErrors != 0 &&
        (subscription.siteType == kSiteTypeRSS || subscription.siteType == kSiteTypePOP)) {
        // A fixed page for this error is used when one exists; otherwise a generated page
        // describes the error.
        if (std::string_view fixed = PreDescriptionFileName(subscription.accessErrors); !fixed.empty())
            SetupPreDescription(fixed);
        else
            ShowDescription(MakeAccessErrorPage(subscription), QUrl());
        return;
    }
    uint32_t items = CountNewsBySubscription(m_viewer->news, &subscription);
    uint32_t unread = CountUnreadNewsBySubscription(m_viewer->news, &subscription);
    ShowDescription(MakePreDescriptionPage(subscription, items, unread), QUrl());
}

// The description pane's summary of the current subscription counts its
// items: drawn again when they change, while no item or page hides it.
void DescriptionPane::RedrawSummary()
{
    if (!m_viewer || m_viewer->newsID != 0 || IsWebPageURL(m_viewer->currentWebURL))
        return;
    if (const SubscriptionList* current = FindSubscriptionByID(m_viewer->subscriptions, m_viewer->subscriptionID))
        DrawPreDescription(*current);
}

void DescriptionPane::UpdateOverview()
{
    // The overview is drawn only with nothing selected: no subscription, no item and no web page.
    if (!m_viewer || m_viewer->subscriptionID != 0 || m_viewer->newsID != 0 || IsWebPageURL(m_viewer->currentWebURL))
        return;
    if (!m_description->isVisible()) {
        // A hidden view is not drawn into; NoteEvent makes the overview when the view is shown.
        m_overviewStale = true;
        return;
    }
    ShowOverview();
}

void DescriptionPane::ShowOverview()
{
    if (!m_viewer)
        return;
    // The flag is cleared even when ShowDescription finds the same page already shown.
    m_overviewStale = false;
    ShowDescription(MakeOverviewPage(CountSubscriptions(m_viewer->subscriptions), CountUnreadNews(m_viewer->news),
                                     CountUnreadHotNews(m_viewer->news)),
                    QUrl());
}

/* ---- Web loads ---- */

// The lines the view gives when it hands an address to the desktop, and
// the viewer's own links it hands back.
void DescriptionPane::ConnectDescriptionHandOffs()
{
    // The generated pages' links to the viewer's own windows.
    connect(m_description, &DescriptionView::viewerLinkClicked, this, [this](const QUrl& url) {
        // Addresses that ReadViewerLink does not know are logged, cut to 200 characters, and
        // dropped.
        std::optional<ViewerLink> link = ReadViewerLink(url.toString().toStdString());
        if (!link) {
            LogInfo("the description pane has no command for %s", url.toString().left(200).toUtf8().constData());
            return;
        }
        switch (link->kind) {
        case ViewerLinkKind::kFeedInfo:
            emit feedInfoRequested(link->sid);
            return;
        case ViewerLinkKind::kProxySettings:
            emit proxySettingsRequested();
            return;
        }
    });
    // Status lines from the view go to the head info line, which is then shown.
    connect(m_description, &DescriptionView::statusMessage, this, &DescriptionPane::SetDescriptionStatus);
    connect(m_description, &DescriptionView::resourceHandled, this,
            [this](const QUrl& url, ResourceAction, const QString& where) {
                SetDescriptionStatus(where.isEmpty() ? tr("Nothing opens %1").arg(url.toDisplayString())
                                                     : tr("%1 was handed to %2").arg(url.fileName(), where));
            });
}

// A value, even an empty string, clears the current web address and title and becomes the
// snap-back address; no value leaves all three alone. Every call hides stop and snap, shows reload
// but turns it off, turns quick subscribe off and clears its address, and cancels a pending focus
// move.
void DescriptionPane::ResetWebControls(std::optional<std::string> link)
{
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
    m_stop->setEnabled(false);
    m_stop->hide();
    m_reload->setEnabled(false);
    m_reload->show();
    m_snap->setEnabled(false);
    m_snap->hide();
    m_quickSubscribe->setEnabled(false);
    if (m_viewer)
        m_viewer->quickSubscribeURL.clear();
    m_loading->hide();
    m_webFocusTicks = 0;
    if (link && m_viewer) {
        m_viewer->currentWebURL.clear();
        m_viewer->currentWebTitle.clear();
        m_snapBackURL = *link;
    }
    // Any reset means the blank page is made again the next time it is asked for.
    m_blankDescription = false;
}

void DescriptionPane::WebLoadStarted(const QUrl& url)
{
    if (!m_viewer)
        return;
    // Text handed to the engine arrives as a data: address; it stands for
    // a generated page.
    std::string address = url.scheme() == QLatin1String("data") ? std::string("data:") : url.toString().toStdString();
    LogInfo("Loading starts : %s", address.c_str());
    // The mode is worked out against the previous address, so currentWebURL is overwritten only
    // afterwards.
    uint32_t mode = CheckWebModeAvail(m_viewer->currentWebURL, m_snapBackURL, address);
    m_viewer->webMode = mode;
    // Back, snap-back and forward are only turned off here; WebLoadEnded turns them on from the
    // view's history.
    if (!(mode & kWebModeBack)) {
        m_back->setEnabled(false);
        m_snap->setEnabled(false);
    }
    if (!(mode & kWebModeForward))
        m_forward->setEnabled(false);
    m_viewer->currentWebURL = address;
    // A shown load swaps reload for stop, restarts the progress bar, and turns quick subscribe off
    // until the new page's source is read.
    if (mode & kWebModeShown) {
        SetDescriptionStatus(tr("Loading %1...").arg(url.toDisplayString()));
        m_stop->setEnabled(true);
        m_stop->show();
        m_reload->hide();
        m_snap->hide();
        // Snap-back is enabled now but stays hidden until ShowWebLoadEnded shows it.
        m_snap->setEnabled(IsSnapBackAvail(mode, m_snapBackURL, address));
        m_loading->setValue(0);
        m_loading->show();
        m_quickSubscribe->setEnabled(false);
        m_viewer->quickSubscribeURL.clear();
    } else {
        emit infoLineReleased();
    }
    m_viewer->webLoading = true;
}

void DescriptionPane::WebTitleReceived(const QString& title)
{
    // Empty titles, and titles of pages that are not web addresses, are ignored.
    if (!m_viewer || title.isEmpty() || !IsWebPageURL(m_viewer->currentWebURL))
        return;
    SetDescriptionStatus(title);
    m_viewer->currentWebTitle = title.toStdString();
    // Taking the larger of the tick count and 1 keeps the value non-zero, since zero means no
    // focus move is pending.
    if (m_viewer->webMode & kWebModeShown)
        m_webFocusTicks = std::max<uint32_t>(TickCount(), 1);
}

// A page load ended, with or without an error: reload in place of stop,
// snap-back shown. The quick-subscribe button waits for the page's source.
void DescriptionPane::ShowWebLoadEnded()
{
    m_stop->hide();
    m_reload->setEnabled(true);
    m_reload->show();
    m_loading->hide();
    m_snap->show();
    m_quickSubscribe->setEnabled(false);
}

void DescriptionPane::WebLoadEnded(const QUrl&, int errorCode, const QString& errorText)
{
    if (!m_viewer)
        return;
    uint32_t mode = m_viewer->webMode;
    m_mouseOver->clear();
    m_viewer->webLoading = false;
    // Every error ends the same way, without the quick-subscribe search or the back and forward
    // update.
    if (errorCode != 0) {
        // A refused navigation, such as an address handed to the desktop, puts the page's title
        // back in the info line. A load the user stopped leaves the line as it is.
        if (errorCode == kNavigationAbortedError)
            SetDescriptionStatus(ToQString(m_viewer->currentWebTitle));
        else if (errorCode != kLoadStoppedError) {
            SetDescriptionStatus(errorText);
            LogInfo("Loading error [%d] : %s.", errorCode, errorText.toUtf8().constData());
        }
        ShowWebLoadEnded();
        return;
    }
    LogInfo("Loading done.");
    // A load that is not shown leaves reload visible but off.
    if (!(mode & kWebModeShown)) {
        m_reload->setEnabled(false);
        m_reload->show();
        return;
    }
    ShowWebLoadEnded();
    FindQuickSubscribeFeed();
    // Back and forward come on only when the mode allows them and the view's history has somewhere
    // to go.
    if (mode & kWebModeBack)
        m_back->setEnabled(m_description->CanGoBack());
    if (mode & kWebModeForward)
        m_forward->setEnabled(m_description->CanGoForward());
}

// Reads the source of the page shown for a feed it links that no
// subscription reads: quick subscribe is on while there is one.
void DescriptionPane::FindQuickSubscribeFeed()
{
    // The address is copied, so the answer can be checked against the page shown when it arrives.
    const std::string page = m_viewer->currentWebURL;
    m_description->RequestPageSource([window = QPointer<DescriptionPane>(this), page](const QString& html) {
        // The source may come after the window or its page moved on.
        if (!window || !window->m_viewer || window->m_viewer->currentWebURL != page)
            return;
        // Any feed GetCurrentFeed finds turns the button on; finding none turns it off.
        const bool found = !GetCurrentFeed(window->m_viewer, html.toStdString(), page).empty();
        window->m_quickSubscribe->setEnabled(found);
        emit window->commandStatesChanged();
    });
}

/* ---- Relays ---- */

void DescriptionPane::SetupRelayMenu()
{
    // The menu is rebuilt from the relay folders each time. A separator goes between groups, never
    // at the top.
    m_relayMenu->clear();
    std::vector<RelayGroup> groups = ListRelayGroups(RelayFolders());
    for (const RelayGroup& group : groups) {
        if (!m_relayMenu->isEmpty())
            m_relayMenu->addSeparator();
        for (const std::string& name : group.names)
            m_relayMenu->addAction(ToQString(name));
    }
}

void DescriptionPane::TranslatePopupAction(const QString& name)
{
    // No selected item, or a name with no relay string, ends in a beep.
    const NewsList* item = m_viewer && m_viewer->newsID ? FindNewsByID(m_viewer->news, m_viewer->newsID) : nullptr;
    std::optional<std::string> prefix = GetRelayString(RelayFolders(), name.toStdString());
    if (!item || !prefix) {
        QApplication::beep();
        return;
    }
    // The web page shown is relayed when there is one; otherwise the item's link is.
    std::string page = IsWebPageURL(m_viewer->currentWebURL) ? m_viewer->currentWebURL : item->linkURL.str();
    std::string url = MakeRelayURL(*prefix, page);
    LogInfo("Relay URL : %s", url.c_str());
    // GotoDescription refuses a relay address that is not http or https.
    GotoDescription(url);
}

/* ---- Web focus (the idle tick's share in the window) ---- */

void DescriptionPane::NoteEvent(QObject* watched, QEvent* event)
{
    // The overview's counts changed while the pane was hidden: made now.
    if (watched == m_description && event->type() == QEvent::Show && m_overviewStale)
        UpdateOverview();
    // The space bar held down in the web view: noted here, served by WebIdle.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeats are skipped, so the start tick stays at the first press. Presses and
        // releases while the web view lacks focus are ignored, and WebIdle drops the hold if focus
        // leaves the view.
        if (key->key() == Qt::Key_Space && !key->isAutoRepeat() && IsWebFocused()) {
            if (event->type() == QEvent::KeyPress)
                m_holdSpaceTicks = std::max<uint32_t>(TickCount(), 1);
            else
                m_holdSpaceTicks = 0;
        }
    }
}

// Returns true when the keyboard focus went to the page. With no web page shown, the item's link
// loads when headlineFocus is set or the view has focus. With a web page shown, only headlineFocus
// moves focus, and nothing is reloaded.
bool DescriptionPane::LoadInWebView(bool headlineFocus)
{
    if (!m_viewer || m_viewer->newsID == 0)
        return false;
    const NewsList* item = FindNewsByID(m_viewer->news, m_viewer->newsID);
    if (!item)
        return false;
    if (!IsWebPageURL(m_viewer->currentWebURL)) {
        if (!(headlineFocus || IsWebFocused()) || item->linkURL.view().empty())
            return false;
        GotoDescription(item->linkURL.view());
    } else if (!headlineFocus) {
        return false;
    }
    // The keys go to the page at once, not after its title arrived.
    LogInfo("WebFocusQuick Set.");
    // A pending delayed focus move is cancelled, because focus moves now.
    m_webFocusTicks = 0;
    // FocusTarget may return null.
    if (QWidget* target = m_description->FocusTarget())
        target->setFocus(Qt::ShortcutFocusReason);
    return true;
}

bool DescriptionPane::IsWebFocused() const
{
    QWidget* focus = QApplication::focusWidget();
    // True for the view itself or any widget inside it.
    return focus && (focus == m_description || m_description->isAncestorOf(focus));
}

void DescriptionPane::WebIdle()
{
    // Holding the space bar in the web view for two seconds moves on to the
    // next unread headline, once.
    if (m_holdSpaceTicks != 0) {
        // Focus left the view, so the hold is dropped.
        if (!IsWebFocused()) {
            m_holdSpaceTicks = 0;
        } else if (TickCount() - m_holdSpaceTicks > kHoldSpaceTicks) {
            // The hold is reset before emitting, so a long hold fires once; another needs a new
            // press.
            m_holdSpaceTicks = 0;
            emit spaceBarHeld();
        }
    }
    // Zero means no focus move is pending.
    if (m_webFocusTicks == 0)
        return;
    // Tick differences are unsigned. A title at tick 1000 moves focus at the first idle tick after
    // 1240.
    if (TickCount() - m_webFocusTicks <= kWebFocusDelayTicks)
        return;
    m_webFocusTicks = 0;
    QWidget* target = m_description->FocusTarget();
    // Focus moves only when the window is active, the target exists and lacks focus, and the
    // widget in m_keptFocus does not hold focus.
    if (m_content->isActiveWindow() && target && !target->hasFocus() && !(m_keptFocus && m_keptFocus->hasFocus()))
        target->setFocus(Qt::OtherFocusReason);
}
