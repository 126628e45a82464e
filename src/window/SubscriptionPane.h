// The subscription pane: the tree of subscriptions on the left of the viewer
// window, with names, unread counts and state icons, the hot and cool pseudo
// lists, selection, sorting, drag and drop, removal and the contextual menu.
// The window creates it and forwards the viewer presenter's row calls here;
// the pane tells the window when the current subscription changes.
#pragma once

#include "viewer/ViewerModel.h"
#include "viewer/ViewerPresenter.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class QDropEvent;
class QItemSelection;
class QMenu;
class QMimeData;
class QPoint;
class QTreeView;
class QUrl;
class SubscriptionPaneModel;
struct SubscriptionDropSpot;

class SubscriptionPane : public QWidget {
    Q_OBJECT
public:
    SubscriptionPane(ViewerState* viewer, QWidget* parent = nullptr);
    ~SubscriptionPane() override;

    // The whole tree again, from the model (after opening, a sort, an import).
    void Reload();

    // The presenter's row calls.
    void DrawRow(const SubscriptionList& subscription, RowReveal reveal);
    void DrawAdded(const SubscriptionList& subscription);
    void DrawRemoved(uint32_t sid);
    // Unread counts of every row again (after news were added or marked).
    void DrawCounts();
    // Rows whose items' marks changed: counted in one walk of the global
    // list and redrawn with their folders and the hot list. True when the
    // counts were taken.
    bool DrawMarkedRows(std::span<const uint32_t> sids);
    // The rows of one idle tick: their icons and counts (one walk of the
    // global list for all of them), their reveals. True when the counts
    // were taken, false when only the rows' states changed.
    bool DrawBatch(const ViewerDrawBatch& batch);

    // Makes `sid` the only selected row and the current subscription.
    void SelectSubscription(uint32_t sid);
    // The selection as it stands becomes the current subscription again
    // (after a search listed other headlines).
    void AnnounceSelection();
    // The selected rows' sids, in the tree's order.
    std::vector<uint32_t> SelectedSubscriptions() const;

    // Removes the selected rows ('rmv ', 'rmvS'): refused with an alert when
    // one of them is being fetched or fixed. With kAskUser the user confirms
    // first, with kAskWhenPermanent only when permanent news of the selection
    // would go. True when rows were removed.
    enum class RemovalAsk { kAskUser, kAskWhenPermanent, kAlreadyConfirmed };
    bool RemoveSelectedSubscriptions(RemovalAsk ask = RemovalAsk::kAskUser);
    // The info line's resting text: "N subscriptions", empty when none.
    QString SubscriptionInfoText() const;

    // The contextual menu's items: the window's actions, which act on the
    // selection (the row clicked is selected first).
    void SetContextMenuFiller(std::function<void(QMenu&)> filler);

    QTreeView* View() const;
    SubscriptionPaneModel* Model() const;

signals:
    // The current subscription changed: `viewer->subscriptionID` (and
    // `viewer->selections` for kSelectionSubscriptionID) already hold the new value.
    void currentSubscriptionChanged(uint32_t sid);
    // The info line under the pane (name, URL or counts of the row under the mouse).
    void infoLineChanged(const QString& text);

private:
    void RestoreExpandedFolders();
    void RevealRow(uint32_t sid);
    void LoadRowIcon(uint32_t sid);
    void HandleSelectionChange(const QItemSelection& selected, const QItemSelection& deselected);
    void DiscardFailedSearchFeeds(const QItemSelection& deselected);
    void DropCoolListLeftEmpty();
    void ShowContextMenu(const QPoint& globalPosition, const QPoint& viewPosition);
    void StartDrag();
    bool AcceptDrop(QDropEvent* event, const SubscriptionDropSpot& spot);
    bool ReceiveDrop(QDropEvent* event, const SubscriptionDropSpot& spot);
    bool ReceiveDroppedItem(const QUrl& url, const QMimeData* data, uint32_t targetSid, uint32_t& added);

    struct Parts;
    std::unique_ptr<Parts> m_parts;
    std::function<void(QMenu&)> m_menuFiller;
};
