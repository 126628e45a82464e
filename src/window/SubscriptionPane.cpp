// The subscription pane's widgets: a tree view over SubscriptionPaneModel
// with the state icons, the selection turned into the current subscription,
// drags inside the pane and from outside, drags out as link files, the
// contextual menu, removal with its alerts and the info line. The rules
// themselves live in viewer/SubscriptionPaneModel; this file turns events
// into those calls.
#include "window/SubscriptionPane.h"

#include "dialogs/Alerts.h"
#include "platform/FourCharCode.h"
#include "platform/Log.h"
#include "platform/QtText.h"
#include "platform/gui/Desktop.h"
#include "settings/CurrentSettings.h"
#include "viewer/SubscriptionPaneModel.h"
#include "viewer/ViewerIdle.h"
#include "viewer/ViewerOperations.h"
#include "window/Icons.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_map>

// Side of the square row icons in pixels. The view's icon size and the delegate's decoration size
// use it, and the drag pixmap is twice as large.
constexpr int kRowIconSize = 16;

/* ---- The view ---- */

// Draws the row's state icon from the model's choice; the icons are
// rendered once per size by QIcon, so a repaint costs a pixmap copy.
class SubscriptionRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant icon = index.data(SubscriptionPaneModel::kIconRole);
        if (!icon.isValid())
            return;
        // Only a kSiteIcon choice looks up the row's subscription. A feed whose iconRef is still
        // null falls back to the state image for that choice.
        const SubscriptionList* node = SubscriptionIcon(icon.toInt()) == SubscriptionIcon::kSiteIcon
            ? static_cast<const SubscriptionPaneModel*>(index.model())->SubscriptionOf(index)
            : nullptr;
        option->icon = node && node->iconRef ? *static_cast<const QIcon*>(node->iconRef)
                                             : GetSubscriptionIcon(SubscriptionIcon(icon.toInt()));
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = QSize(kRowIconSize, kRowIconSize);
    }
};

// Where a drop would land, as the model's rules see it.
struct SubscriptionDropSpot {
    // A default spot means outside any row. SpotAt returns it whenever no row or gap applies.
    DropPlace place = DropPlace::kOutside;
    uint32_t targetSid = 0; // the row dropped on or before; 0 outside
};
using DropSpot = SubscriptionDropSpot;

// The tree view with the pane's drag and drop; the pane owns the rules.
class SubscriptionTreeView : public QTreeView {
public:
    explicit SubscriptionTreeView(SubscriptionPane* pane) : QTreeView(pane), m_pane(pane) { }

    // The pane sets these in its constructor. An empty handler makes its event do nothing, or
    // refuse the drag or drop.
    std::function<void()> startDragHandler;
    std::function<bool(QDropEvent*, const DropSpot&)> acceptHandler;
    std::function<bool(QDropEvent*, const DropSpot&)> dropHandler;
    std::function<void(QContextMenuEvent*)> menuHandler;
    std::function<void()> leaveHandler;
    std::function<void()> removeHandler;

    SubscriptionPaneModel* PaneModel() const { return static_cast<SubscriptionPaneModel*>(model()); }

    // The spot under `position` from the drop indicator the view computed.
    DropSpot SpotAt(const QPoint& position) const
    {
        const QModelIndex row = indexAt(position);
        if (!row.isValid())
            return {};
        switch (dropIndicatorPosition()) {
        case QAbstractItemView::OnItem:
            return {DropPlace::kOnRow, PaneModel()->SidOf(row)};
        case QAbstractItemView::AboveItem:
            return {DropPlace::kBeforeRow, PaneModel()->SidOf(row)};
        // A gap below a row becomes a spot before the next visible row. Below the last row there
        // is no such row, so the spot counts as outside.
        case QAbstractItemView::BelowItem: {
            const QModelIndex below = indexBelow(row);
            if (!below.isValid())
                return {};
            return {DropPlace::kBeforeRow, PaneModel()->SidOf(below)};
        }
        case QAbstractItemView::OnViewport:
            return {};
        }
        return {};
    }

protected:
    // Replaces the view's own drag, so the drag data is built by the pane with its ids, texts and
    // link files.
    void startDrag(Qt::DropActions) override
    {
        if (startDragHandler)
            startDragHandler();
    }

    void dragEnterEvent(QDragEnterEvent* event) override
    {
        QTreeView::dragEnterEvent(event);
        // An enter event has no position-based spot yet, so acceptance here depends only on the
        // data and the source. Per-row checks come with each move event.
        event->setAccepted(acceptHandler && acceptHandler(event, {}));
    }

    void dragMoveEvent(QDragMoveEvent* event) override
    {
        QTreeView::dragMoveEvent(event);
        // The base move event runs first because it computes the drop indicator that SpotAt reads.
        const bool accepted = acceptHandler && acceptHandler(event, SpotAt(event->position().toPoint()));
        event->setAccepted(accepted);
    }

    void dropEvent(QDropEvent* event) override
    {
        const DropSpot spot = SpotAt(event->position().toPoint());
        const bool dropped = dropHandler && dropHandler(event, spot);
        event->setAccepted(dropped);
        if (dropped)
            event->setDropAction(event->source() == this ? Qt::MoveAction : Qt::CopyAction);
        // The base class would hand the data to the model; the pane took it.
        stopAutoScroll();
        // Because the base drop handling is skipped, its drag state and auto-scroll are reset
        // here; the update clears the drawn drop indicator.
        setState(NoState);
        viewport()->update();
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (menuHandler)
            menuHandler(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Delete and Backspace both go to removal with a question to the user; every other key
        // keeps the tree view's handling.
        if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && removeHandler) {
            removeHandler();
            return;
        }
        QTreeView::keyPressEvent(event);
    }

    bool viewportEvent(QEvent* event) override
    {
        // Leaving the viewport replaces the hovered row's info with the subscription count.
        if (event->type() == QEvent::Leave && leaveHandler)
            leaveHandler();
        return QTreeView::viewportEvent(event);
    }

private:
    SubscriptionPane* m_pane;
};

/* ---- The pane's parts ---- */

struct SubscriptionPane::Parts {
    ViewerState* viewer = nullptr;
    SubscriptionPaneModel* model = nullptr;
    SubscriptionTreeView* view = nullptr;
    // Link files of subscriptions dragged out live here until the pane goes.
    std::unique_ptr<QTemporaryDir> dragFolder;
    // Set while the pane changes the selection itself, so that the change
    // is handled once, at the end.
    bool selecting = false;
};

// Reads the unread-count setting afresh on each call, so Reload, DrawCounts and DrawBatch all see
// a changed setting.
static CountDisplay CurrentCountDisplay()
{
    return ShowsUnreadCounts() ? CountDisplay::kShown : CountDisplay::kHidden;
}

SubscriptionPane::SubscriptionPane(ViewerState* viewer, QWidget* parent)
    : QWidget(parent), m_parts(std::make_unique<Parts>())
{
    RegisterMyIcons();
    m_parts->viewer = viewer;
    if (viewer) {
        // The tree is prepared before the model is built over it: the cool subscription is
        // appended if needed and the feeds are pointed at their site icons.
        AppendCoolSubscriptionIfNeeded(*viewer);
        AttachSiteIcons(viewer->subscriptions);
    }

    auto* model = new SubscriptionPaneModel(viewer, this);
    model->SetCountDisplay(CurrentCountDisplay());
    m_parts->model = model;

    auto* view = new SubscriptionTreeView(this);
    m_parts->view = view;
    view->setObjectName(QStringLiteral("brow200"));
    view->setModel(model);
    // The delegate sets each row's icon itself; the view's icon size and the delegate share
    // kRowIconSize.
    view->setItemDelegate(new SubscriptionRowDelegate(view));
    view->setHeaderHidden(true);
    view->setUniformRowHeights(true);
    view->setIconSize(QSize(kRowIconSize, kRowIconSize));
    // ExtendedSelection allows several rows at once; removal, dragging and the selection array all
    // work on such sets.
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setDragEnabled(true);
    view->setAcceptDrops(true);
    view->setDropIndicatorShown(true);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setDefaultDropAction(Qt::MoveAction);
    // Mouse tracking makes the view emit entered on hover without a button held, and that feeds
    // the info line.
    view->setMouseTracking(true);
    view->setTextElideMode(Qt::ElideRight);
    view->header()->setStretchLastSection(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);

    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                HandleSelectionChange(selected, deselected);
            });
    connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        const SubscriptionList* node = m_parts->model->SubscriptionOf(index);
        // Double-clicking an RSS feed opens its home page; folders and feeds without a home
        // address do nothing.
        if (node && node->siteType == kSiteTypeRSS && !node->homeURL.empty())
            LaunchURL(node->homeURL.view());
    });
    connect(view, &QAbstractItemView::entered, this, [this](const QModelIndex& index) {
        emit infoLineChanged(index.data(SubscriptionPaneModel::kInfoRole).toString());
    });
    // Folder open state goes into the tree as it changes, so a save at any
    // moment keeps it.
    connect(view, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        // Collapsing or expanding a row with no subscription behind it changes no flags.
        if (SubscriptionList* node = m_parts->model->SubscriptionOf(index))
            node->flags |= kSubscriptionFlagExpanded;
    });
    connect(view, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (SubscriptionList* node = m_parts->model->SubscriptionOf(index))
            node->flags &= ~kSubscriptionFlagExpanded;
    });
    view->leaveHandler = [this] { emit infoLineChanged(SubscriptionInfoText()); };
    view->removeHandler = [this] { RemoveSelectedSubscriptions(RemovalAsk::kAskUser); };
    view->menuHandler = [this](QContextMenuEvent* event) { ShowContextMenu(event->globalPos(), event->pos()); };
    view->startDragHandler = [this] { StartDrag(); };
    view->acceptHandler = [this](QDropEvent* event, const DropSpot& spot) { return AcceptDrop(event, spot); };
    view->dropHandler = [this](QDropEvent* event, const DropSpot& spot) { return ReceiveDrop(event, spot); };

    // Runs last, once the view has its model, because it walks the model's rows.
    RestoreExpandedFolders();
}

SubscriptionPane::~SubscriptionPane()
{
    // The view first, while the parts its signals reach still exist.
    delete m_parts->view;
}

QTreeView* SubscriptionPane::View() const
{
    return m_parts->view;
}

SubscriptionPaneModel* SubscriptionPane::Model() const
{
    return m_parts->model;
}

/* ---- Rows ---- */

void SubscriptionPane::RestoreExpandedFolders()
{
    SubscriptionPaneModel* model = m_parts->model;
    // Walks only the model's top-level rows and sets each folder's expansion from its
    // kSubscriptionFlagExpanded flag, the flag the expanded and collapsed handlers keep up to
    // date.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const SubscriptionList* node = model->SubscriptionOf(index);
        if (node && node->siteType == kSiteTypeGroup)
            m_parts->view->setExpanded(index, (node->flags & kSubscriptionFlagExpanded) != 0);
    }
}

void SubscriptionPane::Reload()
{
    if (m_parts->viewer)
        AppendCoolSubscriptionIfNeeded(*m_parts->viewer);
    m_parts->model->SetCountDisplay(CurrentCountDisplay());
    // The count display is set before the reload, so rows are built with the current setting.
    // Folders are re-expanded afterwards from the flags kept in the tree.
    m_parts->model->Reload();
    RestoreExpandedFolders();
    m_parts->view->scrollToTop();
    emit infoLineChanged(SubscriptionInfoText());
}

void SubscriptionPane::RevealRow(uint32_t sid)
{
    const QModelIndex index = m_parts->model->IndexOf(sid);
    if (!index.isValid())
        return;
    // Expands each ancestor folder, nearest first, so the row is shown before it is scrolled to.
    // An sid the model does not know is ignored.
    for (QModelIndex above = index.parent(); above.isValid(); above = above.parent())
        m_parts->view->expand(above);
    m_parts->view->scrollTo(index);
}

// A redrawn feed's site icon may have arrived, or gone with a reset.
void SubscriptionPane::LoadRowIcon(uint32_t sid)
{
    // iconRef is set afresh from LoadSiteIcon each time. It becomes null again when no picture is
    // cached for the feed's iconURL; rows other than RSS feeds are left alone.
    if (SubscriptionList* row = m_parts->viewer ? FindSubscriptionByID(m_parts->viewer->subscriptions, sid) : nullptr;
        row && row->siteType == kSiteTypeRSS)
        row->iconRef = LoadSiteIcon(row->iconURL.view());
}

void SubscriptionPane::DrawRow(const SubscriptionList& subscription, RowReveal reveal)
{
    // The icon is loaded before the model reports the change, so the repaint reads the new
    // iconRef.
    LoadRowIcon(subscription.sid);
    m_parts->model->RowChanged(subscription.sid);
    // kStateOnly and kRedrawOnly only repaint the row. kReveal also expands the row's folders and
    // scrolls to it.
    switch (reveal) {
    case RowReveal::kStateOnly:
    case RowReveal::kRedrawOnly:
        return;
    case RowReveal::kReveal:
        RevealRow(subscription.sid);
        return;
    }
}

void SubscriptionPane::DrawAdded(const SubscriptionList& subscription)
{
    m_parts->model->RowAdded(subscription);
    emit infoLineChanged(SubscriptionInfoText());
}

void SubscriptionPane::DrawRemoved(uint32_t sid)
{
    m_parts->model->RowRemoved(sid);
    emit infoLineChanged(SubscriptionInfoText());
}

void SubscriptionPane::DrawCounts()
{
    SubscriptionPaneModel* model = m_parts->model;
    const CountDisplay display = CurrentCountDisplay();
    // A changed count mode is given to the model as a whole; otherwise only the counts are
    // refreshed.
    if (display != model->GetCountDisplay())
        model->SetCountDisplay(display);
    else
        model->CountsChanged();
}

bool SubscriptionPane::DrawMarkedRows(std::span<const uint32_t> sids)
{
    // Passes no state-only rows and false for the third argument, which DrawBatch sets only when a
    // batch has headlines.
    return m_parts->model->RowsChanged(sids, {}, false);
}

bool SubscriptionPane::DrawBatch(const ViewerDrawBatch& batch)
{
    std::vector<uint32_t> sids;
    std::vector<uint32_t> stateOnly;
    sids.reserve(batch.rows.size() + batch.headlines.size());
    for (const ViewerDrawBatch::Row& row : batch.rows) {
        LoadRowIcon(row.subscription->sid);
        (row.reveal == RowReveal::kStateOnly ? stateOnly : sids).push_back(row.subscription->sid);
    }
    for (const ViewerDrawBatch::Headlines& headlines : batch.headlines)
        sids.push_back(headlines.subscription->sid);
    // A row with new items as well is counted, not only redrawn.
    if (!batch.headlines.empty()) {
        // Sorting lets binary_search find headline rows. Example: row 7 marked kRedrawOnly, row 5
        // marked kStateOnly and headlines for 5 give sids {5, 7} and an empty stateOnly, so row 5
        // is counted and not only repainted.
        std::sort(sids.begin(), sids.end());
        std::erase_if(stateOnly, [&](uint32_t sid) { return std::binary_search(sids.begin(), sids.end(), sid); });
    }
    SubscriptionPaneModel* model = m_parts->model;
    // New items are where a changed count setting shows first, as DrawCounts does.
    const CountDisplay display = CurrentCountDisplay();
    // Without headlines a changed count setting waits; DrawCounts or the next batch with new items
    // applies it.
    if (!batch.headlines.empty() && display != model->GetCountDisplay())
        model->SetCountDisplay(display);
    const bool counted = model->RowsChanged(sids, stateOnly, !batch.headlines.empty());
    // Rows are revealed only after the model has taken the whole batch.
    for (const ViewerDrawBatch::Row& row : batch.rows) {
        switch (row.reveal) {
        case RowReveal::kStateOnly:
        case RowReveal::kRedrawOnly:
            break;
        case RowReveal::kReveal:
            RevealRow(row.subscription->sid);
            break;
        }
    }
    return counted;
}

QString SubscriptionPane::SubscriptionInfoText() const
{
    // Without a viewer the count is zero, which gives an empty info line. A count of 1 takes the
    // singular text, any larger count the plural.
    const uint32_t count = m_parts->viewer ? CountSubscriptions(m_parts->viewer->subscriptions) : 0;
    if (count == 0)
        return {};
    if (count == 1)
        return tr("%1 subscription").arg(count);
    return tr("%1 subscriptions").arg(count);
}

/* ---- Selection ---- */

void SubscriptionPane::SelectSubscription(uint32_t sid)
{
    const QModelIndex index = m_parts->model->IndexOf(sid);
    QItemSelectionModel* selection = m_parts->view->selectionModel();
    // An sid that is not in the model clears the selection instead; that clearing still reaches
    // HandleSelectionChange.
    if (!index.isValid()) {
        selection->clearSelection();
        return;
    }
    RevealRow(sid);
    // ClearAndSelect makes this row the current one and the only one selected, which fires
    // selectionChanged.
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_parts->view->scrollTo(index, QAbstractItemView::EnsureVisible);
}

void SubscriptionPane::AnnounceSelection()
{
    // Empty ranges skip the deselection work. The call only recomputes and announces the current
    // subscription from the present selection.
    HandleSelectionChange({}, {});
}

std::vector<uint32_t> SubscriptionPane::SelectedSubscriptions() const
{
    // selectedRows yields one index per selected row. Rows for which the model finds no
    // subscription are left out of the result.
    const QModelIndexList rows = m_parts->view->selectionModel()->selectedRows();
    std::vector<uint32_t> sids;
    sids.reserve(size_t(rows.size()));
    for (const QModelIndex& row : rows) {
        if (uint32_t sid = m_parts->model->SidOf(row); m_parts->model->SubscriptionOf(row))
            sids.push_back(sid);
    }
    // Zero or one id needs no ordering.
    if (sids.size() < 2)
        return sids;
    // The selection model keeps the order of clicks: put them in tree order.
    std::unordered_map<uint32_t, size_t> position;
    // Each id's rank is its index in RowsInOrder. Example: an order of {9, 4, 6} and clicks that
    // gave {6, 9} sort to {9, 6}.
    const std::vector<uint32_t> order = m_parts->model->RowsInOrder();
    for (size_t at = 0; at < order.size(); ++at)
        position[order[at]] = at;
    std::sort(sids.begin(), sids.end(), [&position](uint32_t a, uint32_t b) { return position[a] < position[b]; });
    return sids;
}

// A search feed whose last access failed is only kept while it is shown.
void SubscriptionPane::DiscardFailedSearchFeeds(const QItemSelection& deselected)
{
    std::vector<uint32_t> failed;
    for (const QModelIndex& index : deselected.indexes()) {
        const SubscriptionList* node = m_parts->model->SubscriptionOf(index);
        // Only deselected RSS search feeds with non-zero accessErrors are collected; other rows
        // stay.
        if (node && node->siteType == kSiteTypeRSS && (node->flags & kSubscriptionFlagSearch) &&
            node->accessErrors != 0)
            failed.push_back(node->sid);
    }
    if (failed.empty())
        return;
    // Not from inside the selection model's own signal.
    QTimer::singleShot(0, this, [this, failed] {
        ViewerState* viewer = m_parts->viewer;
        if (!viewer)
            return;
        for (uint32_t sid : failed) {
            // The model drops a row only when the viewer reports kNoErr for its removal.
            if (RemoveSubscriptionFromViewer(viewer, sid) == kNoErr)
                m_parts->model->RowRemoved(sid);
        }
        emit infoLineChanged(SubscriptionInfoText());
    });
}

// A cool list emptied while it was shown goes once the user has left it.
void SubscriptionPane::DropCoolListLeftEmpty()
{
    // Not from inside the selection model's own signal; the new current
    // subscription is known by then.
    QTimer::singleShot(0, this, [this] {
        ViewerState* viewer = m_parts->viewer;
        const uint32_t cool = viewer ? FindCoolSubscriptionID(viewer->subscriptions) : 0;
        // Zero means there is no cool subscription. Nothing happens unless
        // DropEmptyCoolSubscription reports kRemoved.
        if (cool == 0 || DropEmptyCoolSubscription(*viewer) != CoolListFate::kRemoved)
            return;
        m_parts->model->RowRemoved(cool);
        emit infoLineChanged(SubscriptionInfoText());
    });
}

void SubscriptionPane::HandleSelectionChange(const QItemSelection&, const QItemSelection& deselected)
{
    ViewerState* viewer = m_parts->viewer;
    // While the selecting flag is set, the pane's own select and clear calls announce nothing.
    // Without a viewer, nothing is announced at all.
    if (!viewer || m_parts->selecting)
        return;
    // Discarding failed searches, dropping an empty cool list and the autosave run only when some
    // row left the selection.
    if (!deselected.isEmpty()) {
        DiscardFailedSearchFeeds(deselected);
        DropCoolListLeftEmpty();
        ExecAutoSave(viewer);
    }
    const std::vector<uint32_t> selected = SelectedSubscriptions();
    const std::vector<uint32_t> lone = FindLoneRowsInSelection(viewer->subscriptions, selected);
    if (!lone.empty()) {
        // The hot, cool and keyword rows stand alone: drop them and let the
        // resulting change decide.
        QItemSelectionModel* selection = m_parts->view->selectionModel();
        // The flag keeps each Deselect from re-entering this method. The single call afterwards
        // works on the reduced selection.
        m_parts->selecting = true;
        for (uint32_t sid : lone)
            selection->select(m_parts->model->IndexOf(sid), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        m_parts->selecting = false;
        HandleSelectionChange({}, {});
        return;
    }
    // Even an unchanged id is announced: an operation may have set it
    // before the row was selected, and the headlines still wait for it.
    const uint32_t current = ResolveCurrentSubscription(viewer->subscriptions, selected);
    // The selection array, the cleared newsID and the new subscriptionID are all stored before the
    // signal, so listeners read the new state.
    viewer->selections = CreateSelectionArray(viewer->subscriptions, selected);
    viewer->newsID = 0;
    viewer->subscriptionID = current;
    emit currentSubscriptionChanged(current);
}

/* ---- Removal ---- */

bool SubscriptionPane::RemoveSelectedSubscriptions(RemovalAsk ask)
{
    ViewerState* viewer = m_parts->viewer;
    if (!viewer)
        return false;
    const std::vector<uint32_t> selected = SelectedSubscriptions();
    // Nothing selected returns quietly. An unremovable selection alerts unless the caller already
    // confirmed. A removable one goes on.
    switch (CheckRemovableSelection(viewer->subscriptions, selected)) {
    case RemovalCheck::kNothingSelected:
        return false;
    case RemovalCheck::kUnremovable:
        if (ask != RemovalAsk::kAlreadyConfirmed)
            UnremovableAlert(this);
        return false;
    case RemovalCheck::kRemovable:
        break;
    }
    // Permanent news go with their subscriptions: of every selected row.
    const uint32_t permanents = CountPermanentNewsInSelection(*viewer, selected);
    // kAskUser always asks, kAskWhenPermanent asks only when permanent news would be lost, and
    // kAlreadyConfirmed never asks.
    if (ask == RemovalAsk::kAskUser || (ask == RemovalAsk::kAskWhenPermanent && permanents > 0)) {
        const SubscriptionList* only = FindSubscriptionByID(viewer->subscriptions, selected.front());
        // A single selection is named in curly quotes. Several rows, or a lone row that can't be
        // found, give the counted phrase.
        const QString subject = selected.size() == 1 && only
            ? QStringLiteral("\u201c%1\u201d").arg(ToQString(SubscriptionDisplayName(*only)))
            : tr("the %1 selected subscriptions").arg(selected.size());
        if (AskDelete(this, permanents, subject) != kSheetOK)
            return false;
    }
    // With the flag set, the restructure and clearSelection run no selection handling; the pane
    // itself then announces that no subscription is current.
    m_parts->selecting = true;
    const uint32_t removed = RemoveSubscriptions(*viewer, selected);
    m_parts->model->Restructure();
    m_parts->view->selectionModel()->clearSelection();
    m_parts->selecting = false;
    emit currentSubscriptionChanged(0);
    emit infoLineChanged(SubscriptionInfoText());
    // True only when at least one subscription was removed.
    return removed > 0;
}

/* ---- The contextual menu ---- */

void SubscriptionPane::ShowContextMenu(const QPoint& globalPosition, const QPoint& viewPosition)
{
    const QModelIndex row = m_parts->view->indexAt(viewPosition);
    // Right-clicking an unselected row selects that row alone first. Right-clicking a selected row
    // keeps a multi-row selection for the menu.
    if (row.isValid() && !m_parts->view->selectionModel()->isRowSelected(row.row(), row.parent()))
        SelectSubscription(m_parts->model->SidOf(row));
    // No menu is shown over an empty selection, or before SetContextMenuFiller has been called.
    if (SelectedSubscriptions().empty() || !m_menuFiller)
        return;
    // The window's actions act on the selection, which the menu shows
    // and which a refresh during the menu cannot take away.
    QMenu menu(this);
    m_menuFiller(menu);
    menu.exec(globalPosition);
}

void SubscriptionPane::SetContextMenuFiller(std::function<void(QMenu&)> filler)
{
    m_menuFiller = std::move(filler);
}

/* ---- Dragging rows ---- */

static QByteArray EncodeSubscriptionIDs(const std::vector<uint32_t>& sids)
{
    QByteArray bytes;
    for (uint32_t sid : sids) {
        // Each id becomes four bytes, most significant first: 0x01020304 gives 01 02 03 04.
        bytes.append(char(sid >> 24));
        bytes.append(char(sid >> 16));
        bytes.append(char(sid >> 8));
        bytes.append(char(sid));
    }
    return bytes;
}

static std::vector<uint32_t> DecodeSubscriptionIDs(const QByteArray& bytes)
{
    std::vector<uint32_t> sids;
    // Reads whole four-byte groups only. Trailing bytes short of four are ignored, and empty data
    // gives no ids.
    for (qsizetype at = 0; at + 4 <= bytes.size(); at += 4) {
        auto byte = [&bytes, at](qsizetype offset) { return uint32_t(uint8_t(bytes[at + offset])); };
        sids.push_back((byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3));
    }
    return sids;
}

void SubscriptionPane::StartDrag()
{
    ViewerState* viewer = m_parts->viewer;
    if (!viewer)
        return;
    const std::vector<uint32_t> draggings = CreateDraggingArray(viewer->subscriptions, SelectedSubscriptions());
    // When CreateDraggingArray leaves nothing to drag, no drag starts.
    if (draggings.empty())
        return;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kSubscriptionIDsMimeType), EncodeSubscriptionIDs(draggings));
    QStringList texts;
    QList<QUrl> files;
    // With Alt held no files are offered: the rows move or go as text only.
    const bool withFiles = !(QApplication::keyboardModifiers() & Qt::AltModifier);
    // The temporary folder is made on the first drag that offers files. It is kept in Parts so the
    // link files outlive the drag.
    if (withFiles && !m_parts->dragFolder)
        m_parts->dragFolder = std::make_unique<QTemporaryDir>();
    for (uint32_t sid : draggings) {
        const SubscriptionList* node = FindSubscriptionByID(viewer->subscriptions, sid);
        // Folders add neither text nor a file. Each feed adds its channel text, and a link file
        // when files are offered and the folder is usable.
        if (!node || node->siteType == kSiteTypeGroup)
            continue;
        texts.push_back(ToQString(MakeRssChannelText(*node)));
        if (!withFiles || !m_parts->dragFolder->isValid())
            continue;
        if (auto file = WriteSubscriptionFile(*viewer, *node, m_parts->dragFolder->path().toStdString()))
            files.push_back(QUrl::fromLocalFile(QString::fromStdString(file->string())));
    }
    if (!texts.isEmpty())
        data->setText(texts.join(QLatin1Char('\n')));
    if (!files.isEmpty())
        data->setUrls(files);
    auto* drag = new QDrag(m_parts->view);
    drag->setMimeData(data);
    const QModelIndex first = m_parts->model->IndexOf(draggings.front());
    // The drag image is the first dragged row's state icon at twice the row size.
    drag->setPixmap(GetSubscriptionIcon(SubscriptionIcon(first.data(SubscriptionPaneModel::kIconRole).toInt()))
                        .pixmap(kRowIconSize * 2, kRowIconSize * 2));
    // Both move and copy are offered, with move as the default.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

/* ---- Drops ---- */

static bool IsMoveInsidePane(const QDropEvent* event, const QTreeView* view)
{
    // A move inside the pane needs this view as the source and the pane's id format in the data.
    return event->source() == view && event->mimeData()->hasFormat(QString::fromLatin1(kSubscriptionIDsMimeType));
}

bool SubscriptionPane::AcceptDrop(QDropEvent* event, const DropSpot& spot)
{
    ViewerState* viewer = m_parts->viewer;
    if (!viewer)
        return false;
    const QMimeData* data = event->mimeData();
    if (IsMoveInsidePane(event, m_parts->view)) {
        // A move into a gap is always accepted here; a move onto a row is up to
        // AcceptsSubscriptionMove.
        if (spot.place == DropPlace::kOnRow && !AcceptsSubscriptionMove(viewer->subscriptions, spot.targetSid))
            return false;
        event->setDropAction(Qt::MoveAction);
        return true;
    }
    // URLs are accepted from any source. Text is accepted only from outside this view; anything
    // else is refused.
    if (data->hasUrls()) {
        event->setDropAction(Qt::CopyAction);
        return true;
    }
    // Text dragged from this window is its own rows' text, not a new feed.
    if (data->hasText() && event->source() != m_parts->view) {
        event->setDropAction(Qt::CopyAction);
        return true;
    }
    return false;
}

// Adds the feed of one dropped item; false when the item holds none.
bool SubscriptionPane::ReceiveDroppedItem(const QUrl& url, const QMimeData* data, uint32_t targetSid, uint32_t& added)
{
    // The viewer is dereferenced without a check; ReceiveDrop calls this only after checking it.
    ViewerState& viewer = *m_parts->viewer;
    DropResult result;
    // Local files are read as feed candidates; any other URL goes to SubscribeDroppedURL with the
    // same target.
    if (url.isLocalFile()) {
        const std::string path = url.toLocalFile().toStdString();
        LogInfo("Drag Received File : %s", path.c_str());
        std::optional<FeedCandidate> candidate = ReadFeedCandidateFromFile(path);
        // A file that names no feed may still come with a text that does.
        if (!candidate && data->hasText())
            candidate = ParseFeedCandidateText(data->text().left(int(kDroppedTextLimit)).toStdString());
        if (!candidate)
            return false;
        result = AddDroppedFeed(viewer, *candidate, targetSid);
    } else {
        result = SubscribeDroppedURL(viewer, url.toString().toStdString(), targetSid);
    }
    switch (result.outcome) {
    case DropOutcome::kNoFeed:
        return false;
    case DropOutcome::kAlreadySubscribed:
        // An existing subscription still counts as handled, with a beep, so the later items of the
        // drop go on.
        QApplication::beep();
        return true;
    case DropOutcome::kAdded:
        // Only the last added sid is kept; feeds added earlier stay subscribed.
        added = result.sid;
        return true;
    }
    return false;
}

bool SubscriptionPane::ReceiveDrop(QDropEvent* event, const DropSpot& spot)
{
    ViewerState* viewer = m_parts->viewer;
    // Acceptance is checked again with the drop's own spot, which can differ from the last move's
    // spot.
    if (!viewer || !AcceptDrop(event, spot))
        return false;
    const QMimeData* data = event->mimeData();
    if (IsMoveInsidePane(event, m_parts->view)) {
        const std::vector<uint32_t> dragged =
            DecodeSubscriptionIDs(data->data(QString::fromLatin1(kSubscriptionIDsMimeType)));
        // The ids come from the drag data, not from the current selection. Any result other than
        // kMoved refuses the drop and leaves the model as it was.
        const DragMoveResult result = DragMoveSubscriptionList(*viewer, dragged, spot.place, spot.targetSid);
        if (result != DragMoveResult::kMoved)
            return false;
        m_parts->model->Restructure();
        RevealRow(dragged.front());
        return true;
    }
    // A drop on a row lands after it; in a gap, after the row above.
    uint32_t targetSid = spot.targetSid;
    // Example: a drop in the gap before row 12, whose row above is 8, gets target 8, so the feed
    // lands after row 8. A drop on a row keeps that row.
    if (spot.place == DropPlace::kBeforeRow) {
        const QModelIndex above = m_parts->view->indexAbove(m_parts->model->IndexOf(spot.targetSid));
        targetSid = m_parts->model->SidOf(above);
    }
    uint32_t added = 0;
    bool ok = true;
    if (data->hasUrls()) {
        // Stops at the first item that holds no feed, as a failed drop.
        for (const QUrl& url : data->urls()) {
            // Items before a failing one stay added.
            if (!(ok = ReceiveDroppedItem(url, data, targetSid, added)))
                break;
        }
    } else if (std::optional<FeedCandidate> candidate =
                   ParseFeedCandidateText(data->text().left(int(kDroppedTextLimit)).toStdString())) {
        const DropResult result = AddDroppedFeed(*viewer, *candidate, targetSid);
        if (result.outcome == DropOutcome::kAlreadySubscribed)
            QApplication::beep();
        // A text drop adds at most one feed. Text that already names a subscription beeps but
        // still counts as handled.
        added = result.outcome == DropOutcome::kAdded ? result.sid : 0;
        ok = result.outcome != DropOutcome::kNoFeed;
    } else {
        ok = false;
    }
    // Only the last feed added is selected.
    if (added != 0) {
        m_parts->model->Restructure();
        SelectSubscription(added);
        emit infoLineChanged(SubscriptionInfoText());
    }
    if (!ok) {
        // Not a web or feed: address, or a dragged subscription cut short.
        LogFailure("A dropped item holds no feed; the drop is refused from there on");
        QApplication::beep();
    }
    return ok;
}
