// The viewer window's own part: building its controls, the presenter's and
// the shell's calls, and the selection of subscriptions and headlines.
// Commands are in ViewerCommands.cpp, the description pane in
// ViewerWindowDescription.cpp, the layout by the core's frames and the saved
// layout block in ViewerWindowLayout.cpp; every rule about the model is the
// viewer core's.
#include "window/ViewerWindow.h"

#include "dialogs/FeedFinder.h"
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
#include "window/DescriptionView.h"
#include "window/HeadlineDelegate.h"
#include "window/PlainBox.h"
#include "window/SplitBar.h"
#include "window/SubscriptionPane.h"
#include "window/ViewerCommands.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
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
constexpr int kWebIdleMs = 50;
constexpr int kNavIconSize = 14;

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

static QToolButton* MakeIconButton(QWidget* parent, QStyle::StandardPixmap icon, const QString& tip, ControlID id)
{
    auto* button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setIconSize(QSize(kNavIconSize, kNavIconSize));
    button->setFocusPolicy(Qt::NoFocus);
    SetControlID(button, id);
    return button;
}

static QLabel* MakeLine(QWidget* parent, ControlID id, int points)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    if (points > 0) {
        QFont font = label->font();
        font.setPointSize(points);
        label->setFont(font);
    }
    SetControlID(label, id);
    return label;
}

static QProgressBar* MakeBusy(QWidget* parent, ControlID id)
{
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    bar->setRange(0, 0);
    bar->hide();
    SetControlID(bar, id);
    return bar;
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
    BuildDistributionControls();
    BuildControls();
    m_siteFeedFinder = std::make_unique<SiteFeedFinder>();
    m_feedFinder = m_siteFeedFinder.get();
    m_findWords = ReadFindWordsFile(GetFindWordsFile());
    for (const std::string& word : m_findWords)
        m_findMenu->addAction(ToQString(word));
    m_badgeTimer = new QTimer(this);
    m_badgeTimer->setSingleShot(true);
    connect(m_badgeTimer, &QTimer::timeout, this,
            [this] { DrawBadge(m_viewer ? CountUnreadNews(m_viewer->news) : 0); });
    m_webIdleTimer = new QTimer(this);
    connect(m_webIdleTimer, &QTimer::timeout, this, &ViewerWindow::WebIdle);
    m_webIdleTimer->start(kWebIdleMs);
    qApp->installEventFilter(this);
}

ViewerWindow::~ViewerWindow()
{
    if (gViewerWindow == this)
        gViewerWindow = nullptr;
}

void ViewerWindow::BuildControls()
{
    m_content = new QWidget(this);
    setCentralWidget(m_content);

    m_siteInfo = MakeLine(m_content, siteInfoControlID, kInfoFontPoints);
    m_headInfo = MakeLine(m_content, headInfoControlID, kInfoFontPoints);
    m_status = MakeLine(m_content, statusControlID, 0);
    m_status->hide();
    m_mouseOver = MakeLine(m_content, msoverControlID, 0);
    m_mouseOver->setForegroundRole(QPalette::PlaceholderText);
    m_chasing = MakeBusy(m_content, chasingControlID);
    m_loading = MakeBusy(m_content, progControlID);
    m_loading->setRange(0, 100);

    m_pane = new SubscriptionPane(m_viewer, m_content);
    SetControlID(m_pane, siteBrowserControlID);
    connect(m_pane, &SubscriptionPane::currentSubscriptionChanged, this, &ViewerWindow::CurrentSubscriptionChanged);
    connect(m_pane, &SubscriptionPane::infoLineChanged, this, [this](const QString& text) {
        m_siteInfo->setText(text.isEmpty() ? m_pane->SubscriptionInfoText() : text);
    });
    m_pane->SetContextMenuFiller([this](QMenu& menu) { FillMenu(menu, SubscriptionMenuCommands()); });

    m_headlines = new HeadlineModel(m_viewer, this);
    m_headlineList = new QTreeView(m_content);
    SetControlID(m_headlineList, headBrowserControlID);
    m_headlineList->setModel(m_headlines);
    m_headlineList->setRootIsDecorated(false);
    m_headlineList->setUniformRowHeights(true);
    m_headlineList->setAlternatingRowColors(true);
    QPalette listColors = m_headlineList->palette();
    listColors.setColor(QPalette::AlternateBase, HeadlineAlternateRowColor());
    m_headlineList->setPalette(listColors);
    m_headlineList->setSortingEnabled(true);
    m_headlineList->setItemDelegate(new HeadlineDelegate(m_headlineList));
    m_headlineList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_headlineList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_headlineList->setDragEnabled(true);
    m_headlineList->setDragDropMode(QAbstractItemView::DragOnly);
    m_headlineList->setDefaultDropAction(Qt::CopyAction);
    m_headlineList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_headlineList->header()->setStretchLastSection(true);
    m_headlineList->header()->setSortIndicator(HeadlineModel::kColumnDate, Qt::DescendingOrder);
    connect(m_headlineList->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        HeadlineSelectionChanged();
        ScheduleCommandUpdate();
    });
    connect(m_headlineList, &QTreeView::pressed, this, [this](const QModelIndex& index) {
        m_headSingleClicked = index.column() == HeadlineModel::kColumnTitle;
        m_selectionChangedByPress = false;
    });
    // A click on the headline already shown, while its web page is in the
    // pane, brings its own page back.
    connect(m_headlineList, &QTreeView::clicked, this, [this] {
        if (!m_selectionChangedByPress)
            ProcessCommand(kCommandHeadlineClicked);
        m_headSingleClicked = false;
    });
    connect(m_headlineList, &QTreeView::doubleClicked, this, &ViewerWindow::HeadlineActivated);
    connect(m_headlineList, &QTreeView::customContextMenuRequested, this, &ViewerWindow::ShowHeadlineMenu);
    connect(m_headlines, &HeadlineModel::siteColumnChanged, this, &ViewerWindow::AdjustSiteColumn);

    m_descFrame = new PlainBox(m_content);
    SetControlID(m_descFrame, descFrameControlID);
    m_description = new DescriptionView(m_content);
    SetControlID(m_description, descriptionControlID);
    connect(m_description, &DescriptionView::titleChanged, this, &ViewerWindow::WebTitleReceived);
    connect(m_description, &DescriptionView::pageLoadStarted, this, &ViewerWindow::WebLoadStarted);
    connect(m_description, &DescriptionView::pageLoadEnded, this, &ViewerWindow::WebLoadEnded);
    ConnectDescriptionHandOffs();
    connect(m_description, &DescriptionView::pageLoadStarted, this, [this] { ScheduleCommandUpdate(); });
    connect(m_description, &DescriptionView::pageLoadEnded, this, [this] { ScheduleCommandUpdate(); });
    connect(m_description, &DescriptionView::loadProgress, this, [this](int percent) { m_loading->setValue(percent); });
    connect(m_description, &DescriptionView::linkHovered, this,
            [this](const QString& url) { m_mouseOver->setText(url); });

    m_vsplit = new SplitBar(SplitType::kVertical, m_content);
    SetControlID(m_vsplit, vsplitControlID);
    m_vsplit->SetValue(kDefaultVerticalSplit);
    m_hsplit = new SplitBar(SplitType::kHorizontal, m_content);
    SetControlID(m_hsplit, hsplitControlID);
    m_hsplit->SetValue(kDefaultHorizontalSplit);
    for (SplitBar* bar : {m_vsplit, m_hsplit})
        connect(bar, &SplitBar::commandSent, this, &ViewerWindow::ProcessCommand);

    m_back = MakeIconButton(m_content, QStyle::SP_ArrowBack, tr("Back"), backControlID);
    m_forward = MakeIconButton(m_content, QStyle::SP_ArrowForward, tr("Forward"), fwrdControlID);
    m_stop = MakeIconButton(m_content, QStyle::SP_BrowserStop, tr("Stop"), stopControlID);
    m_reload = MakeIconButton(m_content, QStyle::SP_BrowserReload, tr("Reload"), reloadControlID);
    m_snap = MakeIconButton(m_content, QStyle::SP_MediaSkipBackward, tr("Back to the news"), snapControlID);
    m_quickSubscribe =
        MakeIconButton(m_content, QStyle::SP_FileDialogNewFolder, tr("Subscribe to this page's feed"), qsubControlID);
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
    m_stop->hide();
    m_snap->hide();
    // On while the page shown links a feed (ViewerWindowDescription.cpp).
    m_quickSubscribe->setEnabled(false);
    connect(m_back, &QToolButton::clicked, this, [this] { ProcessCommand(kCommandBack); });
    connect(m_forward, &QToolButton::clicked, this, [this] { ProcessCommand(kCommandForward); });
    connect(m_stop, &QToolButton::clicked, this, [this] { ProcessCommand(kCommandStop); });
    connect(m_reload, &QToolButton::clicked, this, [this] { ProcessCommand(kCommandReload); });
    connect(m_snap, &QToolButton::clicked, this, [this] { ProcessCommand(kCommandSnapBack); });
    connect(m_quickSubscribe, &QToolButton::clicked, this, [this] { ProcessCommand(kCommandQuickSubscribe); });

    m_findMenu = new QMenu(this);
    m_findPopup = MakeIconButton(m_content, QStyle::SP_FileDialogContentsView, tr("Recent searches"), findControlID);
    m_findPopup->setPopupMode(QToolButton::InstantPopup);
    m_findPopup->setMenu(m_findMenu);
    m_findPopup->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    connect(m_findMenu, &QMenu::triggered, this, [this](QAction* action) {
        m_findField->setText(action->text());
        RunFind(action->text());
    });
    m_findField = new QLineEdit(m_content);
    m_findField->setPlaceholderText(tr("Find in headlines"));
    SetControlID(m_findField, ftextControlID);
    // Return in the field is the window's key (ViewerMenus.cpp).
    connect(m_findField, &QLineEdit::textChanged, this, [this] { ScheduleCommandUpdate(); });
    m_dontFind = MakeIconButton(m_content, QStyle::SP_LineEditClearButton, tr("Clear the search"), dontFindControlID);
    connect(m_dontFind, &QToolButton::clicked, this, [this] { ProcessCommand(kCommandDontFind); });

    // The relay menu: the shown page through an outside service.
    m_transPopup = MakeIconButton(m_content, QStyle::SP_ArrowUp, tr("Send the page to"), transControlID);
    m_relayMenu = new QMenu(this);
    SetupRelayMenu();
    m_transPopup->setMenu(m_relayMenu);
    m_transPopup->setPopupMode(QToolButton::InstantPopup);
    m_transPopup->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    connect(m_relayMenu, &QMenu::triggered, this, [this](QAction* action) { TranslatePopupAction(action->text()); });
    m_transPopup->hide();
    SetupDescriptionFontSize();

    AdjustWindowControls(nullptr);
}

void ViewerWindow::DetachModel()
{
    SaveFindWords();
    m_headlines->Clear();
    m_badgeTimer->stop();
    m_webIdleTimer->stop();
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
    // The core clears the current subscription before it tells; the list
    // still shows what it was built for.
    if (m_viewer && (m_viewer->subscriptionID == sid || m_listedSubscription == sid)) {
        m_viewer->subscriptionID = 0;
        m_listedSubscription = 0;
        m_headlines->Clear();
        ShowNews(0);
    } else if (m_viewer && m_headlines->rowCount() > 0) {
        // Its items, freed with it, may be listed under another view (a
        // folder, the hot list, a search): the rows are read again.
        RelistHeadlines([this] { m_headlines->Relist(); });
    }
    UpdateSiteInfo();
    UpdateHeadInfo();
    ScheduleBadge();
}

void ViewerWindow::RedrawHeadlines(bool adjustHeight)
{
    if (adjustHeight)
        m_headlineList->doItemsLayout();
    m_headlineList->viewport()->update();
}

void ViewerWindow::RedrawSubscriptions()
{
    m_pane->DrawCounts();
}

void ViewerWindow::RedrawDescription()
{
    SetupDescriptionFontSize();
    if (!m_viewer || m_viewer->newsID == 0 || IsWebPageURL(m_viewer->currentWebURL))
        return;
    if (const NewsList* item = FindNewsByID(m_viewer->news, m_viewer->newsID))
        SetupDescription(*item);
}

void ViewerWindow::DrawNewHeadlines(const SubscriptionList& subscription, uint32_t count)
{
    if (!m_viewer)
        return;
    ScheduleCommandUpdate();
    RelistHeadlines([&] { m_headlines->AppendNewsOf(subscription, count); });
    m_pane->DrawCounts();
    UpdateHeadInfo();
    ScheduleBadge();
    const SubscriptionList* current = FindSubscriptionByID(m_viewer->subscriptions, m_viewer->subscriptionID);
    if (current && IsInSubscription(&subscription, current))
        RedrawSummary();
}

void ViewerWindow::DrawSubscriptionSettings(const SubscriptionList& subscription)
{
    if (!m_viewer || !m_headlines->MayShowNewsOf(subscription))
        return;
    RelistHeadlines([this] { m_headlines->Relist(); });
    UpdateHeadInfo();
    ScheduleBadge();
}

void ViewerWindow::DrawMarkedNews(const NewsMarkChange& change)
{
    if (!m_viewer)
        return;
    ScheduleCommandUpdate();
    // One changed item is found by its id; more repaint the listed rows
    // without a search for each.
    m_headlines->RedrawNews(change.items.size() == 1 ? change.items.front()->nid : 0);
    // The rows are counted in one walk, which counts the badge's total too.
    if (m_pane->DrawMarkedRows(change.rows)) {
        m_badgeTimer->stop();
        DrawBadge(m_pane->Model()->UnreadNewsTotal());
    }
    UpdateHeadInfo();
    RedrawSummary();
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
        relist = relist || m_headlines->MayShowNewsOf(*headlines.subscription);
        summary = summary || (current && IsInSubscription(headlines.subscription, current));
    }
    // New items were appended at the end of the global list: one rebuild
    // keeps the sort and is one walk of the list, for every feed of the tick.
    if (relist)
        RelistHeadlines([this] { m_headlines->Relist(); });
    const bool counted = m_pane->DrawBatch(batch);
    if (!batch.headlines.empty())
        UpdateHeadInfo();
    // The pane's walk counted the whole list: no second walk for the badge.
    // Without one, no count changed and the badge stands.
    if (counted) {
        m_badgeTimer->stop();
        DrawBadge(m_pane->Model()->UnreadNewsTotal());
    }
    if (summary)
        RedrawSummary();
}

void ViewerWindow::DrawBadge(uint32_t unread)
{
    if (gBadgeDrawer)
        gBadgeDrawer(unread);
    // The overview's totals follow the counts.
    UpdateOverview();
}

void ViewerWindow::UpdateOverview()
{
    if (!m_viewer || m_viewer->subscriptionID != 0 || m_viewer->newsID != 0 || IsWebPageURL(m_viewer->currentWebURL))
        return;
    if (!m_description->isVisible()) {
        m_overviewStale = true;
        return;
    }
    ShowOverview();
}

// The description pane's summary of the current subscription counts its
// items: drawn again when they change, while no item or page hides it.
void ViewerWindow::RedrawSummary()
{
    if (!m_viewer || m_viewer->newsID != 0 || IsWebPageURL(m_viewer->currentWebURL))
        return;
    if (const SubscriptionList* current = FindSubscriptionByID(m_viewer->subscriptions, m_viewer->subscriptionID))
        DrawPreDescription(*current);
}

// The list is rebuilt by `rebuild`: the reader keeps the item and the place
// they were at.
void ViewerWindow::RelistHeadlines(const std::function<void()>& rebuild)
{
    uint32_t shown = m_viewer->newsID;
    int scrolled = m_headlineList->verticalScrollBar()->value();
    rebuild();
    if (int row = shown ? m_headlines->RowOf(shown) : -1; row >= 0) {
        m_restoringCurrent = true;
        m_headlineList->setCurrentIndex(m_headlines->index(row, 0));
        m_restoringCurrent = false;
    }
    m_headlineList->verticalScrollBar()->setValue(scrolled);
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

void ViewerWindow::DrawPreDescription(const SubscriptionList& subscription)
{
    if (!m_viewer || m_viewer->newsID != 0 || IsWebPageURL(m_viewer->currentWebURL))
        return;
    if (subscription.sid != m_viewer->subscriptionID)
        return;
    // A feed whose last check failed explains why in a page of its own.
    if (subscription.accessErrors != 0 &&
        (subscription.siteType == kSiteTypeRSS || subscription.siteType == kSiteTypePOP)) {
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

/* ---- Selection ---- */

void ViewerWindow::CurrentSubscriptionChanged(uint32_t sid)
{
    if (!m_viewer)
        return;
    // The pane selects the same row again after its rows changed (a list
    // added or removed): the item shown stays shown and selected.
    ScheduleCommandUpdate();
    uint32_t shown = sid != 0 && sid == m_listedSubscription ? m_shownNewsID : 0;
    m_listedSubscription = sid;
    m_viewer->newsID = 0;
    // A keyword list is a search for its words: they go into the find
    // field, ready to be changed, and its result is listed.
    const SubscriptionList* keywords = KeywordListRow();
    std::string words = keywords ? keywords->name.str() : std::string();
    if (keywords) {
        m_findField->setText(ToQString(words));
        m_viewer->selections.clear();
    }
    m_headlines->Rebuild(words);
    if (keywords)
        m_viewer->matchCount = uint32_t(m_headlines->rowCount());
    if (int row = shown ? m_headlines->RowOf(shown) : -1; row >= 0) {
        m_viewer->newsID = shown;
        m_restoringCurrent = true;
        m_headlineList->setCurrentIndex(m_headlines->index(row, 0));
        m_restoringCurrent = false;
        UpdateHeadInfo();
        return;
    }
    m_headlineList->scrollToTop();
    UpdateHeadInfo();
    const SubscriptionList* subscription = FindSubscriptionByID(m_viewer->subscriptions, sid);
    if (subscription)
        DrawPreDescription(*subscription);
    else if (sid == 0)
        ShowOverview();
    else
        SetupBlankDescription();
}

// The keyword list row that is the current subscription; null when the
// current one is anything else.
const SubscriptionList* ViewerWindow::KeywordListRow() const
{
    if (!m_viewer || m_viewer->subscriptionID != kKeywordSubscriptionID)
        return nullptr;
    std::vector<uint32_t> selected = m_pane->SelectedSubscriptions();
    const SubscriptionList* row =
        selected.size() == 1 ? FindSubscriptionByID(m_viewer->subscriptions, selected.front()) : nullptr;
    return row && row->siteType == kSiteTypePseudo ? row : nullptr;
}

void ViewerWindow::ShowOverview()
{
    if (!m_viewer)
        return;
    m_overviewStale = false;
    ShowDescription(MakeOverviewPage(CountSubscriptions(m_viewer->subscriptions), CountUnreadNews(m_viewer->news),
                                     CountUnreadHotNews(m_viewer->news)),
                    QUrl());
}

void ViewerWindow::ShowDescription(const std::string& html, const QUrl& base)
{
    // The page shown already keeps its controls as its load left them.
    if (m_description->ShowsGeneratedPage(html, base))
        return;
    ResetWebControls(std::string());
    m_transPopup->hide();
    m_description->ShowGeneratedPage(html, base);
}

void ViewerWindow::HeadlineSelectionChanged()
{
    if (m_restoringCurrent || !m_viewer || m_viewer->subscriptionID == 0)
        return;
    m_selectionChangedByPress = true;
    QModelIndexList selected = m_headlineList->selectionModel()->selectedRows();
    const NewsList* item = selected.size() == 1 ? m_headlines->NewsAt(selected.front().row()) : nullptr;
    ShowNews(item ? item->nid : 0);
}

void ViewerWindow::ShowNews(uint32_t nid)
{
    if (!m_viewer)
        return;
    NewsList* item = nid ? FindNewsByID(m_viewer->news, nid) : nullptr;
    m_viewer->newsID = item ? item->nid : 0;
    m_shownNewsID = m_viewer->newsID;
    if (!item) {
        SetupBlankDescription();
        return;
    }
    SetupDescription(*item);
    // An item with nothing to show and no page to go to keeps its own page.
    if (ShouldSwitchDescription(*item, SwitchesPaneAutomatically()) && !item->linkURL.view().empty()) {
        GotoDescription(item->linkURL.view());
        if (ExpandsFoldersAutomatically() && m_viewer->webZoomValue == 0)
            ProcessCommand(kCommandZoomHorizontal);
    }
    MarkNewsReadInViewer(m_viewer, item->nid);
}

void ViewerWindow::HeadlineActivated(const QModelIndex& index)
{
    m_headSingleClicked = false;
    const NewsList* item = m_headlines->NewsAt(index.row());
    if (!item || item->linkURL.view().empty())
        return;
    bool behind = KeepsBrowserInBackground() != IsAlternateKeyHeld();
    BehindLaunchURL(item->linkURL.view(), behind);
}

std::vector<NewsList*> ViewerWindow::SelectedNews() const
{
    std::vector<NewsList*> items;
    for (const QModelIndex& index : m_headlineList->selectionModel()->selectedRows()) {
        if (NewsList* item = m_headlines->NewsAt(index.row()))
            items.push_back(item);
    }
    return items;
}

void ViewerWindow::AdjustSiteColumn()
{
    QHeaderView* header = m_headlineList->header();
    bool hidden = m_headlines->SiteColumnRole() == HeadlineModel::SiteRole::kHidden;
    if (hidden == header->isSectionHidden(HeadlineModel::kColumnSite))
        return;
    header->setSectionHidden(HeadlineModel::kColumnSite, hidden);
    if (!hidden && header->sectionSize(HeadlineModel::kColumnSite) < kMinimumHeadWidth)
        header->resizeSection(HeadlineModel::kColumnSite, m_siteColumnWidth);
    if (m_layoutApplied)
        FitHeadlineColumns();
}

void ViewerWindow::UpdateHeadInfo()
{
    if (!m_viewer || m_viewer->subscriptionID == 0) {
        m_headInfo->clear();
        m_headInfo->hide();
        return;
    }
    QString text = m_headlines->InfoText();
    if (m_viewer->subscriptionID == kKeywordSubscriptionID && !m_findField->text().isEmpty())
        text = m_viewer->matchCount == 1
            ? tr("1 headline matches “%1”").arg(m_findField->text().trimmed())
            : tr("%1 headlines match “%2”").arg(m_viewer->matchCount).arg(m_findField->text().trimmed());
    m_headInfo->setText(text);
    m_headInfo->setVisible(!text.isEmpty());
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
    GotoDescription(url);
}

void ViewerWindow::FilterKeyword(std::string_view keyword)
{
    // Asked by another program: over every subscription.
    m_pane->SelectSubscription(0);
    QString text = ToQString(keyword);
    m_findField->setText(text);
    RunFind(text);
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
    QPoint origin = m_description->mapToGlobal(QPoint(0, 0));
    WebBounds bounds;
    bounds.top = int16_t(origin.y());
    bounds.left = int16_t(origin.x());
    bounds.bottom = int16_t(origin.y() + m_description->height());
    bounds.right = int16_t(origin.x() + m_description->width());
    return bounds;
}
