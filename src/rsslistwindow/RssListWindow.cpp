// The preset feed list window: its toolbar and tree, subscribing the
// selection through the viewer core, the bounds kept under the window's
// identifier, and the single open window with its opening and closing.
#include "rsslistwindow/RssListWindow.h"

#include "dialogs/WindowBounds.h"
#include "platform/Log.h"
#include "rsslistwindow/RssListModel.h"
#include "settings/PreferencesFile.h"
#include "viewer/SubscriptionPaneRules.h"
#include "viewer/ViewerOperations.h"
#include "window/Icons.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <set>

// The single open window: set by OpenRssListWindow, cleared by closeEvent or the destructor; every
// free function below goes through it.
static RssListWindow* gRssListWindow = nullptr;

constexpr QSize kDefaultWindowSize(640, 520);
constexpr int kNameColumnWidth = 280;

RssListWindow::RssListWindow(RssList list, QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("rssListWindow");
    setWindowTitle(tr("Feed List"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName("rssListToolbar");
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The action runs SubscribeRssListWindow; m_subscribe is kept so the selection can enable or
    // disable it.
    m_subscribe = toolbar->addAction(GetRssIcon(), tr("Subscribe"), this, [this] { SubscribeRssListWindow(); });
    m_subscribe->setObjectName("subscribe");
    m_subscribe->setToolTip(tr("Subscribe to the selected feeds"));
    layout->addWidget(toolbar);

    m_model = new RssListModel(std::move(list), this);
    m_view = new QTreeView(this);
    m_view->setObjectName("rssList");
    m_view->setModel(m_model);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setDragEnabled(true);
    // Drag only: the view never accepts drops, so the catalogue cannot change.
    m_view->setDragDropMode(QAbstractItemView::DragOnly);
    m_view->setDefaultDropAction(Qt::CopyAction);
    m_view->setUniformRowHeights(true);
    m_view->setAlternatingRowColors(true);
    m_view->header()->setStretchLastSection(true);
    m_view->setColumnWidth(RssListModel::kNameColumn, kNameColumnWidth);
    layout->addWidget(m_view);
    // The selection model exists only once setModel has run, so this connection must follow it.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateSubscribeAction(); });
    // A double click on a group row does nothing; on a record it subscribes the whole selection,
    // not just the clicked row.
    connect(m_view, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (m_model->RecordAt(index))
            SubscribeRssListWindow();
    });

    // The default size comes first so RestoreBounds can replace it with saved bounds.
    resize(kDefaultWindowSize);
    RestoreBounds();
    // Nothing is selected yet, so the button starts disabled.
    UpdateSubscribeAction();
}

RssListWindow::~RssListWindow()
{
    // Only the registered window clears the pointer and the watcher, so a window deleted late
    // through deleteLater cannot unhook a newer one.
    if (gRssListWindow == this) {
        gRssListWindow = nullptr;
        SetSubscriptionsWatcher(nullptr);
    }
}

/* ---- Subscribing ---- */

// The selected records' identifiers, once each, in list order.
static std::set<uint32_t> SelectedRecords(const QTreeView* view, const RssListModel* model)
{
    // The set drops the per-column duplicates and yields identifiers in numeric order, which
    // follows the catalogue group by group, row by row.
    std::set<uint32_t> ids;
    for (const QModelIndex& index : view->selectionModel()->selectedIndexes()) {
        if (model->RecordAt(index))
            ids.insert(model->ItemID(index));
    }
    return ids;
}

int RssListWindow::SubscribeRssListWindow()
{
    int subscribed = 0;
    for (uint32_t id : SelectedRecords(m_view, m_model)) {
        const RssRecord* record = GetRecordFromRssList(m_model->List(), id);
        if (!record || IsRssRecordSubscribed(*record))
            continue;
        // A zero result counts as failure: it is logged and the remaining feeds are still tried.
        if (SubscribeFeedInViewer(nullptr, MakeFeedCandidate(*record)) == 0) {
            LogFailure("the viewer did not subscribe %s", record->rssURL.c_str());
            continue;
        }
        ++subscribed;
        // The record's identifier is enough; RedrawGroup maps it to its group so the icons update.
        m_model->RedrawGroup(id);
    }
    // Once every selected feed is subscribed, the button turns off.
    UpdateSubscribeAction();
    return subscribed;
}

void RssListWindow::UpdateSubscribeAction()
{
    bool any = false;
    for (uint32_t id : SelectedRecords(m_view, m_model)) {
        const RssRecord* record = GetRecordFromRssList(m_model->List(), id);
        // Stops at the first selected record that can still be subscribed.
        if ((any = record && !IsRssRecordSubscribed(*record)))
            break;
    }
    m_subscribe->setEnabled(any);
}

void RssListWindow::UpdateRssListWindow()
{
    m_model->RedrawAll();
    UpdateSubscribeAction();
}

/* ---- Bounds and events ---- */

void RssListWindow::RestoreBounds()
{
    RestoreWidgetBounds(*this, kPresetListWindowID);
}

void RssListWindow::SaveBounds() const
{
    SaveWidgetBounds(*this, kPresetListWindowID, "feed list window");
}

void RssListWindow::closeEvent(QCloseEvent* event)
{
    // Bounds are saved before the deferred deletion takes the window away.
    SaveBounds();
    // Gone for every caller now, not only once the deletion runs.
    if (gRssListWindow == this) {
        gRssListWindow = nullptr;
        SetSubscriptionsWatcher(nullptr);
    }
    event->accept();
    // deleteLater rather than delete, since the window is still inside its own event handler.
    deleteLater();
}

void RssListWindow::changeEvent(QEvent* event)
{
    // A feed's address may have been edited meanwhile, which the watcher is
    // not told of: coming to the front shows the marks as they are now.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        UpdateRssListWindow();
    // The base class keeps its default handling of every change.
    QWidget::changeEvent(event);
}

/* ---- The open window ---- */

RssListWindow* OpenRssListWindow(const std::filesystem::path& folder)
{
    // Closing first keeps one window and one catalogue; the old window's destructor clears the
    // watcher before the new one is hooked below.
    CloseRssListWindow();
    // An empty folder means the default catalogue.
    gRssListWindow = new RssListWindow(folder.empty() ? LoadRssList() : LoadRssList(folder));
    // The watcher is hooked only after the pointer is set, so its first call finds the window.
    SetSubscriptionsWatcher(UpdateRssListWindow);
    return gRssListWindow;
}

RssListWindow* ShowRssListWindow()
{
    RssListWindow* window = gRssListWindow ? gRssListWindow : OpenRssListWindow();
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void ShowRssListWindowCommand()
{
    ShowRssListWindow();
}

void HideRssListWindow()
{
    if (gRssListWindow)
        gRssListWindow->hide();
}

void CloseRssListWindow()
{
    RssListWindow* window = gRssListWindow;
    if (!window)
        return;
    // A direct delete sends no close event, so the bounds are saved here instead.
    window->SaveBounds();
    window->hide();
    // The destructor clears the pointer and the watcher.
    delete window;
}

void UpdateRssListWindow()
{
    if (gRssListWindow)
        gRssListWindow->UpdateRssListWindow();
}

bool IsRssListWindowVisible()
{
    return gRssListWindow && gRssListWindow->isVisible();
}

RssListWindow* GetRssListWindow()
{
    return gRssListWindow;
}
