// The viewer window's description pane: the item's generated page, the
// fixed pages, web addresses loaded in place with the navigation row kept in
// step, the relay menu, and the web view's focus and held space bar. The
// pages themselves are made by the core (viewer/DescriptionPage).
#include "window/ViewerWindow.h"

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

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <QTreeView>

constexpr uint32_t kWebFocusDelayTicks = 240;
constexpr uint32_t kHoldSpaceTicks = 120;
constexpr int kMinimumHtmlPoints = 8;
constexpr int kLoadStoppedError = -999;     // the user stopped the load
constexpr int kNavigationAbortedError = -3; // the engine's "aborted": a refused navigation

/* ---- The page shown ---- */

DescriptionPageSettings ViewerWindow::DescriptionSettings(const NewsList& item) const
{
    DescriptionPageSettings settings;
    settings.styleSheet = ChosenStyleSheet().value_or(std::string());
    settings.useFaviconCSS = UsesSiteIconStyle();
    settings.specialCSSExists = item.parent && HasSpecialStyleSheet(item.parent->name.view());
    settings.useMediaPlayer = UsesMediaPlayer();
    settings.viewWidth = m_description->width();
    settings.supportFolder = GetUserSupportFolder();
    // A few kilobytes read at each item: the user may edit the sheet.
    settings.styleText = ReadStyleSheetText(GetCSSFolder(), DescriptionStyleName(DescriptionItemOf(item), settings));
    return settings;
}

void ViewerWindow::SetupDescription(const NewsList& item)
{
    std::string page = MakeNewsDescriptionPage(item, DescriptionSettings(item));
    OSStatus status = kNoErr;
    if (std::optional<std::filesystem::path> file = StoreToHTMLFile(page, &status)) {
        ResetWebControls(item.linkURL.str());
        m_description->ShowPageFile(*file);
    } else {
        LogFailure("the item's page was not written (%d)", int(status));
    }
    m_transPopup->setVisible(!m_relayMenu->isEmpty());
}

void ViewerWindow::SetupPreDescription(std::string_view fileName)
{
    std::optional<std::filesystem::path> file = FixedDescriptionPage(fileName);
    if (!file) {
        LogFailure("the page %.*s is missing from the resources", int(fileName.size()), fileName.data());
        return;
    }
    ResetWebControls(std::string());
    m_transPopup->hide();
    m_description->ShowPageFile(*file);
}

void ViewerWindow::SetupBlankDescription()
{
    if (m_blankDescription)
        return;
    SetupPreDescription(kBlankDescriptionFileName);
    m_blankDescription = true;
}

void ViewerWindow::GotoDescription(std::string_view url)
{
    QUrl address(ToQString(url));
    if (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https")) {
        LogFailure("the viewer loads web addresses only, not %.*s", int(url.size()), url.data());
        return;
    }
    m_blankDescription = false;
    m_description->LoadURL(address);
}

void ViewerWindow::SetDescriptionStatus(const QString& text)
{
    m_headInfo->setText(text);
    m_headInfo->show();
}

void ViewerWindow::SetupDescriptionFontSize()
{
    uint16_t size = DescriptionTextSize();
    const bool defaultFont = DescriptionFontIsDefault();
    std::string_view encoding = DefaultWebEncoding();
    if (size < kMinimumHtmlPoints && defaultFont && encoding.empty())
        return;
    QString family = defaultFont ? QString() : ToQString(DescriptionFontName());
    m_description->SetFonts(family, size, ToQString(encoding));
}

/* ---- Web loads ---- */

void ViewerWindow::ResetWebControls(std::optional<std::string> link)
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
    m_blankDescription = false;
}

void ViewerWindow::WebLoadStarted(const QUrl& url)
{
    if (!m_viewer)
        return;
    // Text handed to the engine arrives as a data: address; it stands for
    // a generated page.
    std::string address = url.scheme() == QLatin1String("data") ? std::string("data:") : url.toString().toStdString();
    LogInfo("Loading starts : %s", address.c_str());
    uint32_t mode = CheckWebModeAvail(m_viewer->currentWebURL, m_snapBackURL, address);
    m_viewer->webMode = mode;
    if (!(mode & kWebModeBack)) {
        m_back->setEnabled(false);
        m_snap->setEnabled(false);
    }
    if (!(mode & kWebModeForward))
        m_forward->setEnabled(false);
    m_viewer->currentWebURL = address;
    if (mode & kWebModeShown) {
        SetDescriptionStatus(tr("Loading %1...").arg(url.toDisplayString()));
        m_stop->setEnabled(true);
        m_stop->show();
        m_reload->hide();
        m_snap->hide();
        m_snap->setEnabled(IsSnapBackAvail(mode, m_snapBackURL, address));
        m_loading->setValue(0);
        m_loading->show();
        m_quickSubscribe->setEnabled(false);
        m_viewer->quickSubscribeURL.clear();
    } else {
        UpdateHeadInfo();
    }
    m_viewer->webLoading = true;
}

void ViewerWindow::WebTitleReceived(const QString& title)
{
    if (!m_viewer || title.isEmpty() || !IsWebPageURL(m_viewer->currentWebURL))
        return;
    SetDescriptionStatus(title);
    m_viewer->currentWebTitle = title.toStdString();
    if (m_viewer->webMode & kWebModeShown)
        m_webFocusTicks = std::max<uint32_t>(TickCount(), 1);
}

// A page load ended, with or without an error: reload in place of stop,
// snap-back shown. The quick-subscribe button waits for the page's source.
void ViewerWindow::ShowWebLoadEnded()
{
    m_stop->hide();
    m_reload->setEnabled(true);
    m_reload->show();
    m_loading->hide();
    m_snap->show();
    m_quickSubscribe->setEnabled(false);
}

void ViewerWindow::WebLoadEnded(const QUrl&, int errorCode, const QString& errorText)
{
    if (!m_viewer)
        return;
    uint32_t mode = m_viewer->webMode;
    m_mouseOver->clear();
    m_viewer->webLoading = false;
    if (errorCode != 0) {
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
    if (!(mode & kWebModeShown)) {
        m_reload->setEnabled(false);
        m_reload->show();
        return;
    }
    ShowWebLoadEnded();
    FindQuickSubscribeFeed();
    if (mode & kWebModeBack)
        m_back->setEnabled(m_description->CanGoBack());
    if (mode & kWebModeForward)
        m_forward->setEnabled(m_description->CanGoForward());
}

// Reads the source of the page shown for a feed it links that no
// subscription reads: quick subscribe is on while there is one.
void ViewerWindow::FindQuickSubscribeFeed()
{
    const std::string page = m_viewer->currentWebURL;
    m_description->RequestPageSource([window = QPointer<ViewerWindow>(this), page](const QString& html) {
        // The source may come after the window or its page moved on.
        if (!window || !window->m_viewer || window->m_viewer->currentWebURL != page)
            return;
        const bool found = !GetCurrentFeed(window->m_viewer, html.toStdString(), page).empty();
        window->m_quickSubscribe->setEnabled(found);
        window->ScheduleCommandUpdate();
    });
}

/* ---- Relays ---- */

void ViewerWindow::SetupRelayMenu()
{
    m_relayMenu->clear();
    std::vector<RelayGroup> groups = ListRelayGroups(RelayFolders());
    for (const RelayGroup& group : groups) {
        if (!m_relayMenu->isEmpty())
            m_relayMenu->addSeparator();
        for (const std::string& name : group.names)
            m_relayMenu->addAction(ToQString(name));
    }
}

void ViewerWindow::TranslatePopupAction(const QString& name)
{
    const NewsList* item = m_viewer && m_viewer->newsID ? FindNewsByID(m_viewer->news, m_viewer->newsID) : nullptr;
    std::optional<std::string> prefix = GetRelayString(RelayFolders(), name.toStdString());
    if (!item || !prefix) {
        QApplication::beep();
        return;
    }
    std::string page = IsWebPageURL(m_viewer->currentWebURL) ? m_viewer->currentWebURL : item->linkURL.str();
    std::string url = MakeRelayURL(*prefix, page);
    LogInfo("Relay URL : %s", url.c_str());
    GotoDescription(url);
}

/* ---- Web focus (the idle tick's share in the window) ---- */

bool ViewerWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The overview's counts changed while the pane was hidden: made now.
    if (watched == m_description && event->type() == QEvent::Show && m_overviewStale)
        UpdateOverview();
    if (event->type() == QEvent::KeyPress && HandleViewerKey(watched, static_cast<QKeyEvent*>(event)))
        return true;
    // The space bar held down in the web view: noted here, served by WebIdle.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && !key->isAutoRepeat() && IsWebFocused()) {
            if (event->type() == QEvent::KeyPress)
                m_holdSpaceTicks = std::max<uint32_t>(TickCount(), 1);
            else
                m_holdSpaceTicks = 0;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool ViewerWindow::IsWebFocused() const
{
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == m_description || m_description->isAncestorOf(focus));
}

void ViewerWindow::WebIdle()
{
    // Holding the space bar in the web view for two seconds moves on to the
    // next unread headline, once.
    if (m_holdSpaceTicks != 0) {
        if (!IsWebFocused()) {
            m_holdSpaceTicks = 0;
        } else if (TickCount() - m_holdSpaceTicks > kHoldSpaceTicks) {
            m_holdSpaceTicks = 0;
            m_headlineList->setFocus(Qt::OtherFocusReason);
            SelectNextUnread();
        }
    }
    if (m_webFocusTicks == 0)
        return;
    if (TickCount() - m_webFocusTicks <= kWebFocusDelayTicks)
        return;
    m_webFocusTicks = 0;
    QWidget* target = m_description->FocusTarget();
    if (isActiveWindow() && target && !target->hasFocus() && !m_findField->hasFocus())
        target->setFocus(Qt::OtherFocusReason);
}
