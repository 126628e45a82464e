// The viewer window's own part: building its controls and parts, and the
// presenter's and the shell's calls routed to them. The commands are the
// handler's (ViewerCommandHandler), the headlines and the description their
// panes'; the layout by the core's frames and the saved layout block are in
// ViewerWindowLayout.cpp, the menus and keys in ViewerMenus.cpp.
#include "window/ViewerWindow.h"

#include "viewer/ViewerListeners.h"

#include "dialogs/InfoWindows.h"
#include "model/NewsList.h"
#include "platform/Log.h"
#include "platform/QtText.h"
#include "settings/CurrentSettings.h"
#include "viewer/DescriptionPage.h"
#include "viewer/DescriptionWeb.h"
#include "viewer/HeadlineModel.h"
#include "viewer/NewsMarks.h"
#include "viewer/PseudoLists.h"
#include "viewer/SubscriptionPaneModel.h"
#include "viewer/ViewerIdle.h"
#include "viewer/ViewerOperations.h"
#include "window/ControlIDs.h"
#include "window/DescriptionPane.h"
#include "window/HeadlinePane.h"
#include "window/SplitBar.h"
#include "window/SubscriptionPane.h"
#include "window/ViewerCommandHandler.h"
#include "window/ViewerCommands.h"
#include "window/ViewerControls.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

constexpr int kInfoFontPoints = 10;
constexpr int kBadgeDelayMs = 200;

static ViewerWindow* gViewerWindow = nullptr;
static UnreadBadgeDrawer gBadgeDrawer;
static TrayProbe gTrayProbe = QSystemTrayIcon::isSystemTrayAvailable;

void SetTrayProbe(TrayProbe probe)
{
    gTrayProbe = probe ? probe : QSystemTrayIcon::isSystemTrayAvailable;
}

void SetUnreadBadgeDrawer(UnreadBadgeDrawer drawer)
{
    gBadgeDrawer = std::move(drawer);
}

ViewerWindow* GetViewerWindow()
{
    return gViewerWindow;
}

/* ---- Construction ---- */

ViewerWindow::ViewerWindow(ViewerState* viewer) : m_viewer(viewer)
{
    gViewerWindow = this;
    setWindowTitle(tr("Varnoke"));
    setMinimumSize(kViewerMinimumWidth, kViewerMinimumHeight);
    resize(kDefaultViewerWidth, kDefaultViewerHeight);
    // One action per command: the menu bar, the toolbar, the contextual
    // menus and the keys share them (ViewerMenus.cpp).
    BuildActions();
    BuildToolbar();
    BuildMenuBar();
    BuildControls();
    ConnectParts();
    m_badgeTimer = new QTimer(this);
    m_badgeTimer->setSingleShot(true);
    connect(m_badgeTimer, &QTimer::timeout, this,
            [this] { DrawBadge(m_viewer ? CountUnreadNews(m_viewer->news) : 0); });
    qApp->installEventFilter(this);
}

ViewerWindow::~ViewerWindow()
{
    if (gViewerWindow == this)
        gViewerWindow = nullptr;
}

// The controls are made in their stacking and focus order: the lines, the
// subscription pane, the headline list, the page, the split bars, the
// navigation row, the find row and the relay pop-up.
void ViewerWindow::BuildControls()
{
    m_content = new QWidget(this);
    setCentralWidget(m_content);

    m_siteInfo = MakeTextLine(m_content, siteInfoControlID, kInfoFontPoints);
    // The info line over the page: the headline pane's counts, or the page's status.
    QLabel* headInfo = MakeTextLine(m_content, headInfoControlID, kInfoFontPoints);
    m_status = MakeTextLine(m_content, statusControlID, 0);
    m_status->hide();
    m_mouseOver = MakeTextLine(m_content, msoverControlID, 0);
    m_mouseOver->setForegroundRole(QPalette::PlaceholderText);
    m_chasing = MakeBusyBar(m_content, chasingControlID);
    QProgressBar* loading = MakeBusyBar(m_content, progControlID);
    loading->setRange(0, 100);

    m_pane = new SubscriptionPane(m_viewer, m_content);
    SetControlID(m_pane, siteBrowserControlID);
    m_headlines = new HeadlinePane(m_viewer, m_content, headInfo, m_pane, this);
    m_description = new DescriptionPane(m_viewer, m_content, {headInfo, m_mouseOver, loading}, this);
    m_headlines->SetDescriptionPane(m_description);

    m_vsplit = new SplitBar(SplitType::kVertical, m_content);
    SetControlID(m_vsplit, vsplitControlID);
    m_vsplit->SetValue(kDefaultVerticalSplit);
    m_hsplit = new SplitBar(SplitType::kHorizontal, m_content);
    SetControlID(m_hsplit, hsplitControlID);
    m_hsplit->SetValue(kDefaultHorizontalSplit);

    m_description->BuildNavigationRow();
    m_headlines->BuildFindRow();
    m_description->BuildRelayPopup();
    m_description->KeepKeyboardIn(m_headlines->FindField());
    AdjustWindowControls(nullptr);
}

// The parts' requests: commands, redraws and enabling go through the window.
void ViewerWindow::ConnectParts()
{
    m_commands = new ViewerCommandHandler(m_viewer, this, m_pane, m_headlines, m_description);
    m_commands->BuildDistributionControls();
    m_commands->BuildUndownloadMenu();
    connect(m_pane, &SubscriptionPane::currentSubscriptionChanged, m_headlines,
            &HeadlinePane::CurrentSubscriptionChanged);
    connect(m_pane, &SubscriptionPane::infoLineChanged, this, [this](const QString& text) {
        m_siteInfo->setText(text.isEmpty() ? m_pane->SubscriptionInfoText() : text);
    });
    m_pane->SetContextMenuFiller([this](QMenu& menu) { FillMenu(menu, SubscriptionMenuCommands()); });
    m_headlines->SetContextMenuFiller([this](QMenu& menu) { FillMenu(menu, HeadlineMenuCommands()); });
    for (SplitBar* bar : {m_vsplit, m_hsplit})
        connect(bar, &SplitBar::commandSent, this, &ViewerWindow::ProcessCommand);
    connect(m_headlines, &HeadlinePane::commandSent, this, &ViewerWindow::ProcessCommand);
    connect(m_headlines, &HeadlinePane::commandStatesChanged, this, [this] { ScheduleCommandUpdate(); });
    connect(m_headlines, &HeadlinePane::linkActivated, m_commands, &ViewerCommandHandler::BehindLaunchURL);
    connect(m_description, &DescriptionPane::commandStatesChanged, this, [this] { ScheduleCommandUpdate(); });
    connect(m_description, &DescriptionPane::infoLineReleased, m_headlines, &HeadlinePane::UpdateHeadInfo);
    // Queued: the page's click is still being handled when the windows open.
    connect(
        m_description, &DescriptionPane::feedInfoRequested, this,
        [this](uint32_t sid) {
            if (!OpenInfoWindow(m_viewer, sid))
                LogInfo("subscription %u has no info window to open", unsigned(sid));
        },
        Qt::QueuedConnection);
    connect(
        m_description, &DescriptionPane::proxySettingsRequested, this, [this] { ProcessCommand(kCommandProxy); },
        Qt::QueuedConnection);
    connect(m_description, &DescriptionPane::spaceBarHeld, m_headlines, [headlines = m_headlines] {
        headlines->List()->setFocus(Qt::OtherFocusReason);
        headlines->SelectNextUnread();
    });
    if (m_importMenu)
        connect(m_importMenu, &QMenu::aboutToShow, m_commands, [this] { m_commands->UpdateImportMenu(m_importMenu); });
}

void ViewerWindow::DetachModel()
{
    m_headlines->DetachModel();
    m_badgeTimer->stop();
    m_description->DetachModel();
    m_commands->DetachModel();
    m_viewer = nullptr;
}

/* ---- Window events ---- */

void ViewerWindow::closeEvent(QCloseEvent* event)
{
    // The window lives as long as the program. With a tray icon to bring it
    // back from, closing hides it; without one nothing could, and closing
    // quits (saving everything) rather than leave an invisible program.
    event->ignore();
    if (gTrayProbe()) {
        hide();
        return;
    }
    LogInfo("no system tray: closing the viewer window quits");
    PerformShellCommand(kCommandQuit);
}

void ViewerWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (QScreen* screen = this->screen())
        setMaximumSize(screen->availableGeometry().size());
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // After the first paint: the window is on screen with its counts.
    QTimer::singleShot(0, this, [this] {
        uint32_t subscriptions = m_viewer ? CountSubscriptions(m_viewer->subscriptions) : 0;
        uint32_t unread = m_viewer ? CountUnreadNews(m_viewer->news) : 0;
        LogInfo("viewer window shown: %u subscriptions, %u unread", subscriptions, unread);
        emit shownWithCounts();
    });
}

bool ViewerWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && HandleViewerKey(watched, static_cast<QKeyEvent*>(event)))
        return true;
    // The description pane watches for its showing and the held space bar.
    m_description->NoteEvent(watched, event);
    return QMainWindow::eventFilter(watched, event);
}

void ViewerWindow::ShowAndBringToFront()
{
    // A maximised window stays maximised; a minimised one comes back.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

/* ---- The presenter's calls ---- */

void ViewerWindow::DrawSubscriptionRow(const SubscriptionList& subscription, RowReveal reveal)
{
    m_pane->DrawRow(subscription, reveal);
    ScheduleBadge();
}

void ViewerWindow::DrawSubscriptionAdded(const SubscriptionList& subscription)
{
    ScheduleCommandUpdate();
    m_pane->DrawAdded(subscription);
    UpdateSiteInfo();
}

void ViewerWindow::DrawSubscriptionRemoved(uint32_t sid)
{
    ScheduleCommandUpdate();
    m_pane->DrawRemoved(sid);
    m_headlines->DropSubscription(sid);
    UpdateSiteInfo();
    m_headlines->UpdateHeadInfo();
    ScheduleBadge();
}

void ViewerWindow::DrawNewHeadlines(const SubscriptionList& subscription, uint32_t count)
{
    if (!m_viewer)
        return;
    ScheduleCommandUpdate();
    m_headlines->RelistHeadlines([&] { m_headlines->Model()->AppendNewsOf(subscription, count); });
    m_pane->DrawCounts();
    m_headlines->UpdateHeadInfo();
    ScheduleBadge();
    const SubscriptionList* current = FindSubscriptionByID(m_viewer->subscriptions, m_viewer->subscriptionID);
    if (current && IsInSubscription(&subscription, current))
        m_description->RedrawSummary();
}

void ViewerWindow::DrawSubscriptionSettings(const SubscriptionList& subscription)
{
    if (!m_viewer || !m_headlines->Model()->MayShowNewsOf(subscription))
        return;
    m_headlines->RelistHeadlines([this] { m_headlines->Model()->Relist(); });
    m_headlines->UpdateHeadInfo();
    ScheduleBadge();
}

void ViewerWindow::DrawMarkedNews(const NewsMarkChange& change)
{
    if (!m_viewer)
        return;
    ScheduleCommandUpdate();
    // One changed item is found by its id; more repaint the listed rows
    // without a search for each.
    m_headlines->Model()->RedrawNews(change.items.size() == 1 ? change.items.front()->nid : 0);
    // The rows are counted in one walk, which counts the badge's total too.
    if (m_pane->DrawMarkedRows(change.rows)) {
        m_badgeTimer->stop();
        DrawBadge(m_pane->Model()->UnreadNewsTotal());
    }
    m_headlines->UpdateHeadInfo();
    m_description->RedrawSummary();
}

void ViewerWindow::DrawBatch(const ViewerDrawBatch& batch)
{
    if (!m_viewer)
        return;
    ScheduleCommandUpdate();
    const SubscriptionList* current = FindSubscriptionByID(m_viewer->subscriptions, m_viewer->subscriptionID);
    bool relist = false;
    bool summary = false;
    for (const ViewerDrawBatch::Headlines& headlines : batch.headlines) {
        relist = relist || m_headlines->Model()->MayShowNewsOf(*headlines.subscription);
        summary = summary || (current && IsInSubscription(headlines.subscription, current));
    }
    // New items were appended at the end of the global list: one rebuild
    // keeps the sort and is one walk of the list, for every feed of the tick.
    if (relist)
        m_headlines->RelistHeadlines([this] { m_headlines->Model()->Relist(); });
    const bool counted = m_pane->DrawBatch(batch);
    if (!batch.headlines.empty())
        m_headlines->UpdateHeadInfo();
    // The pane's walk counted the whole list: no second walk for the badge.
    // Without one, no count changed and the badge stands.
    if (counted) {
        m_badgeTimer->stop();
        DrawBadge(m_pane->Model()->UnreadNewsTotal());
    }
    if (summary)
        m_description->RedrawSummary();
}

void ViewerWindow::DrawBadge(uint32_t unread)
{
    if (gBadgeDrawer)
        gBadgeDrawer(unread);
    // The overview's totals follow the counts.
    m_description->UpdateOverview();
}

void ViewerWindow::DrawStatus(const std::string* message)
{
    // A round's start and end turn the Refresh control into Stop and back;
    // the feeds' own lines in between change nothing of it.
    const bool round = IsRefreshRoundShown();
    if (round != m_roundShown) {
        m_roundShown = round;
        ScheduleCommandUpdate();
    }
    if (!message) {
        m_chasing->hide();
        m_status->hide();
        return;
    }
    m_status->setText(ToQString(*message));
    m_status->show();
    m_chasing->show();
}

void ViewerWindow::UpdateSiteInfo()
{
    if (!m_viewer)
        return;
    m_siteInfo->setText(m_pane->SubscriptionInfoText());
}

void ViewerWindow::ScheduleBadge()
{
    // Counting walks the whole list: once for a burst of changes.
    if (!m_badgeTimer->isActive())
        m_badgeTimer->start(kBadgeDelayMs);
}

/* ---- The shell's calls ---- */

void ViewerWindow::ShowHotNews()
{
    ShowAndBringToFront();
    if (!m_viewer)
        return;
    if (uint32_t hot = FindHotSubscriptionID(m_viewer->subscriptions); hot != 0)
        m_pane->SelectSubscription(hot);
}

void ViewerWindow::SubscribeURL(std::string_view url)
{
    uint32_t sid = SubscribeFeedMessageURL(m_viewer, url);
    if (sid == 0)
        return;
    // Handed over by another program: the user wants to see where it went.
    ShowAndBringToFront();
    m_pane->SelectSubscription(sid);
}

void ViewerWindow::LoadURL(std::string_view url)
{
    if (!m_viewer)
        return;
    m_description->GotoDescription(url);
}

void ViewerWindow::FilterKeyword(std::string_view keyword)
{
    // Asked by another program: over every subscription.
    m_pane->SelectSubscription(0);
    QString text = ToQString(keyword);
    m_headlines->FindField()->setText(text);
    m_headlines->RunFind(text);
}

void ViewerWindow::MarkDownload(std::string_view enclosureURL)
{
    if (!m_viewer)
        return;
    MarkEnclosureDownloaded(*m_viewer, enclosureURL);
}

std::string ViewerWindow::CurrentTitle() const
{
    return m_viewer && IsWebPageURL(m_viewer->currentWebURL) ? m_viewer->currentWebTitle : std::string();
}

std::string ViewerWindow::CurrentURL() const
{
    if (!m_viewer || !isVisible() || !IsWebPageURL(m_viewer->currentWebURL))
        return {};
    return m_viewer->currentWebURL;
}

WebBounds ViewerWindow::WebBoundsOnScreen() const
{
    return m_description->BoundsOnScreen();
}
