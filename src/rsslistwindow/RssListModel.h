// The item model of the preset feed list: the catalogue's groups as
// top-level rows with their records below, two columns (name, description).
// Each index carries the catalogue identifier of its row (importexport/
// RssList.h), so the window and the core speak of the same item. A record
// already subscribed in the viewer shows the accessing icon and cannot be
// dragged; the drag carries the subscription pane's own text form.
#pragma once

#include "importexport/RssList.h"
#include "viewer/SubscriptionPaneRules.h"

#include <QAbstractItemModel>

// The viewer's form of a catalogue record.
FeedCandidate MakeFeedCandidate(const RssRecord& record);
// Whether the open viewer has a subscription of the record's name or feed
// address (false when no viewer is open).
bool IsRssRecordSubscribed(const RssRecord& record);

class RssListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { kNameColumn, kDescriptionColumn, kColumnCount };
    // The row's catalogue identifier.
    static constexpr int kItemIDRole = Qt::UserRole + 1;

    explicit RssListModel(RssList list, QObject* parent = nullptr);

    const RssList& List() const { return m_list; }
    uint32_t ItemID(const QModelIndex& index) const;
    QModelIndex IndexOf(uint32_t id, int column = kNameColumn) const;
    // The record of a row; null for a group row or an invalid index.
    const RssRecord* RecordAt(const QModelIndex& index) const;

    // Every row drawn again: the subscribed marks follow the viewer's tree.
    void RedrawAll();
    // One group's row and its records drawn again.
    void RedrawGroup(uint32_t id);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

private:
    QVariant GroupData(const RssGroup& group, int column, int role) const;
    QVariant RecordData(const RssRecord& record, int column, int role) const;

    RssList m_list;
};
