// The subscription pane's rows as an item model, in the user's order, with
// their texts, counts and state icons; the rules the rows follow are
// SubscriptionPaneRules.h's (included here for the pane's callers). The
// widget (window/SubscriptionPane) draws this and forwards events.
#pragma once

#include "viewer/SubscriptionPaneRules.h"
#include "viewer/ViewerModel.h"

#include <QAbstractItemModel>
#include <QString>

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

// The drag formats: the dragged rows' sids (4 bytes each, big-endian).
constexpr const char* kSubscriptionIDsMimeType = "application/x-varnoke-subscription-ids";

/* ---- The rows as an item model ---- */

// One column; a row's internal id is its sid, and every read looks the
// record up in a sid table rebuilt with the rows, so nothing is copied.
// Counts are cached: one pass over the news list for all rows, one walk for
// a single row's redraw or for the rows of one idle tick together.
class SubscriptionPaneModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        kIconRole = Qt::UserRole + 1, // int(SubscriptionIcon)
        kSidRole,                     // the row's sid
        kSiteTypeRole,                // the row's SiteType
        kInfoRole,                    // the info line's text for the row
    };

    explicit SubscriptionPaneModel(ViewerState* viewer, QObject* parent = nullptr);

    void SetCountDisplay(CountDisplay display);
    CountDisplay GetCountDisplay() const { return m_display; }

    // Every row again from the tree.
    void Reload();
    // The tree's shape changed (moves, orders): rows are regrouped and
    // reordered, selections and open folders follow their sids.
    void Restructure();
    // One row's content changed: recounts it, its folder and the hot list.
    void RowChanged(uint32_t sid);
    // Several rows changed (a refresh round's idle tick): recounts them, the
    // hot list and, when `newItems` arrived, the keyword rows, in one walk of
    // the global list, and redraws them with their folders. The rows of
    // `stateOnly` are redrawn without a count: only their state changed.
    // Unknown sids are added as RowChanged adds them. True when the counts
    // were taken; with nothing to count nothing walks the list.
    bool RowsChanged(std::span<const uint32_t> sids, std::span<const uint32_t> stateOnly, bool newItems);
    // Every count again.
    void CountsChanged();
    // The unread items of the whole global list, as the last recount found
    // them (the badge's number).
    uint32_t UnreadNewsTotal() const { return m_unreadTotal; }
    // The walks of the global list made to count since the model was made.
    uint32_t CountWalks() const { return m_countWalks; }
    // A node joined the tree (its members too); a known sid is ignored.
    void RowAdded(const SubscriptionList& subscription);
    // A node left the tree; its record (and its members') is already freed.
    void RowRemoved(uint32_t sid);

    QModelIndex IndexOf(uint32_t sid) const;
    uint32_t SidOf(const QModelIndex& index) const;
    SubscriptionList* SubscriptionOf(const QModelIndex& index) const;
    // The rows in display order, parents before members.
    std::vector<uint32_t> RowsInOrder() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    // The formats a drop may carry; the pane reads them itself.
    QStringList mimeTypes() const override;

private:
    struct RowCounts {
        uint32_t unread = 0;
        uint32_t all = 0;
    };
    struct Place {
        uint32_t parentSid = 0; // 0 = top level
        int row = 0;
    };

    void BuildStructure();
    void SortChildren(std::vector<uint32_t>& sids) const;
    void RenumberPlaces(uint32_t parentSid);
    void RecountAll();
    void RecountOne(SubscriptionList* subscription);
    RowCounts CountsOf(const SubscriptionList& subscription) const;
    uint32_t RowCount(const SubscriptionList& subscription) const;
    void EmitRowChanged(uint32_t sid);
    void EmitRowAndFolders(uint32_t sid);

    ViewerState* m_viewer;
    CountDisplay m_display = CountDisplay::kShown;
    std::unordered_map<uint32_t, SubscriptionList*> m_nodes;
    std::unordered_map<uint32_t, std::vector<uint32_t>> m_children; // 0 = the top level
    std::unordered_map<uint32_t, Place> m_places;
    // Items whose own subscription the row is (a keyword row: its matches).
    std::unordered_map<uint32_t, RowCounts> m_counts;
    uint32_t m_unreadHot = 0;
    uint32_t m_unreadTotal = 0;
    uint32_t m_countWalks = 0;
};
