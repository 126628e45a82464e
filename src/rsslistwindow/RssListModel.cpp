// The preset feed list's item model: rows, texts, icons and the drag text,
// all read from the catalogue and the viewer's tree as they are drawn.
#include "rsslistwindow/RssListModel.h"

#include "platform/QtText.h"
#include "window/Icons.h"

#include <QMimeData>

// The only MIME type mimeTypes offers; mimeData stores the records' joined text under it through
// QMimeData::setText.
constexpr const char* kTextMimeType = "text/plain";

// Copies the record field by field into the viewer's form, renaming desc to description and rssURL
// to feedURL, so the viewer core compares and subscribes the same values the list shows.
FeedCandidate MakeFeedCandidate(const RssRecord& record)
{
    FeedCandidate candidate;
    candidate.name = record.name;
    candidate.description = record.desc;
    candidate.homeURL = record.homeURL;
    candidate.feedURL = record.rssURL;
    candidate.iconURL = record.iconURL;
    candidate.checkType = record.checkType;
    return candidate;
}

bool IsRssRecordSubscribed(const RssRecord& record)
{
    // The viewer is asked anew on every call, so icons, tooltips, drag flags and drag data all
    // follow the viewer's tree at the moment they are drawn; nothing is cached in the model.
    return IsSubscribedInViewer(nullptr, MakeFeedCandidate(record), false);
}

RssListModel::RssListModel(RssList list, QObject* parent) : QAbstractItemModel(parent), m_list(std::move(list))
{
}

uint32_t RssListModel::ItemID(const QModelIndex& index) const
{
    // Zero stands for "no item": the invalid root index maps to it, and parent() and data() treat
    // it as the top level.
    return index.isValid() ? uint32_t(index.internalId()) : 0;
}

// Identifiers carry their position: for a step S, the group id divided by S, minus one, is its
// top-level row, and a record's id modulo S, minus one, is its row, so 2S+3 is row 2 under
// top-level row 1.
QModelIndex RssListModel::IndexOf(uint32_t id, int column) const
{
    // Checking the group first rejects identifiers beyond the catalogue before any row arithmetic
    // is done.
    if (!GetGroupFromRssList(m_list, id))
        return {};
    const int group = int(id / kRssGroupIDStep) - 1;
    if (IsGroupItem(id))
        return createIndex(group, column, quintptr(id));
    // An identifier past the group's last record has no record, so it yields an invalid index
    // rather than a row that does not exist.
    if (!GetRecordFromRssList(m_list, id))
        return {};
    // The catalogue identifier itself becomes the internal id, which ItemID reads back unchanged.
    return createIndex(int(id % kRssGroupIDStep) - 1, column, quintptr(id));
}

const RssRecord* RssListModel::RecordAt(const QModelIndex& index) const
{
    return index.isValid() ? GetRecordFromRssList(m_list, ItemID(index)) : nullptr;
}

void RssListModel::RedrawAll()
{
    // One pass per top-level row; RedrawGroup reduces the identifier to its group.
    for (size_t group = 0; group < m_list.groups.size(); ++group)
        RedrawGroup(MakeRssItemID(group));
}

void RssListModel::RedrawGroup(uint32_t id)
{
    // GetGroupID turns a record's identifier into its group's, so callers may pass either.
    const QModelIndex group = IndexOf(GetGroupID(id));
    if (!group.isValid())
        return;
    // The group row across both columns, its name and its feed count.
    emit dataChanged(group, group.siblingAtColumn(kColumnCount - 1));
    const int records = rowCount(group);
    // An empty group skips this signal, since row -1 would give invalid indexes.
    if (records > 0)
        emit dataChanged(index(0, 0, group), index(records - 1, kColumnCount - 1, group));
}

/* ---- The model's face ---- */

QModelIndex RssListModel::index(int row, int column, const QModelIndex& parent) const
{
    // Negative rows and columns outside the two are refused before any identifier is built.
    if (row < 0 || column < 0 || column >= kColumnCount)
        return {};
    if (!parent.isValid())
        return size_t(row) < m_list.groups.size() ? IndexOf(MakeRssItemID(size_t(row)), column) : QModelIndex();
    const uint32_t group = ItemID(parent);
    if (!IsGroupItem(group))
        return {};
    // Child row r of a group has identifier group + r + 1, the inverse of IndexOf's id % step - 1;
    // row 0 is group + 1.
    return IndexOf(group + uint32_t(row) + 1, column);
}

QModelIndex RssListModel::parent(const QModelIndex& child) const
{
    const uint32_t id = ItemID(child);
    // Group rows and the invalid index both hang from the root.
    if (id == 0 || IsGroupItem(id))
        return {};
    return IndexOf(GetGroupID(id));
}

int RssListModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_list.groups.size());
    // Only column 0 of a group row has children, as tree views expect; record rows never do.
    if (parent.column() != 0 || !IsGroupItem(ItemID(parent)))
        return 0;
    // A group the catalogue cannot count shows no records.
    return int(GetRssCountInGroup(m_list, ItemID(parent)).value_or(0));
}

int RssListModel::columnCount(const QModelIndex&) const
{
    return kColumnCount;
}

QVariant RssListModel::data(const QModelIndex& index, int role) const
{
    const uint32_t id = ItemID(index);
    // The identifier role answers for every index, 0 for an invalid one, before any lookup.
    if (role == kItemIDRole)
        return QVariant::fromValue(id);
    // Records are tried first; a group is reached only when the identifier names no record.
    if (const RssRecord* record = GetRecordFromRssList(m_list, id))
        return RecordData(*record, index.column(), role);
    if (const RssGroup* group = IsGroupItem(id) ? GetGroupFromRssList(m_list, id) : nullptr)
        return GroupData(*group, index.column(), role);
    return {};
}

QVariant RssListModel::GroupData(const RssGroup& group, int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        if (column == kNameColumn)
            return ToQString(group.groupName);
        // The description column of a group shows its plural-aware count; tr fills %n from the
        // last argument.
        return tr("%n feeds", nullptr, int(group.records.size()));
    case Qt::DecorationRole:
        return column == kNameColumn ? QVariant(GetFolderIcon()) : QVariant();
    default:
        return {};
    }
}

QVariant RssListModel::RecordData(const RssRecord& record, int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        if (column == kDescriptionColumn)
            return ToQString(record.desc);
        // Every column but the description shows the name, or the feed address when the name is
        // empty.
        return ToQString(record.name.empty() ? record.rssURL : record.name);
    case Qt::ToolTipRole: {
        // Both parts are escaped because the tooltip is rich text joined with <br>.
        QString tip = ToQString(record.desc).toHtmlEscaped() + "<br>" + ToQString(record.rssURL).toHtmlEscaped();
        if (IsRssRecordSubscribed(record))
            tip += "<br><i>" + tr("Already subscribed") + "</i>";
        return tip;
    }
    case Qt::DecorationRole:
        if (column != kNameColumn)
            return {};
        return IsRssRecordSubscribed(record) ? GetRssAccessIcon() : GetRssIcon();
    default:
        return {};
    }
}

QVariant RssListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == kNameColumn ? tr("Name") : tr("Description");
}

Qt::ItemFlags RssListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Group rows are selectable for extended selection, but RecordAt is null for them, so they
    // never become draggable.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only a feed that is not subscribed yet can be dragged to the viewer.
    if (const RssRecord* record = RecordAt(index); record && !IsRssRecordSubscribed(*record))
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList RssListModel::mimeTypes() const
{
    return {QString::fromLatin1(kTextMimeType)};
}

QMimeData* RssListModel::mimeData(const QModelIndexList& indexes) const
{
    QStringList texts;
    // With row selection, each row arrives once per column; `seen` keeps one text per record.
    QList<uint32_t> seen;
    for (const QModelIndex& index : indexes) {
        const RssRecord* record = RecordAt(index);
        // Subscription is checked again because it may have changed since flags() allowed the
        // drag.
        if (!record || seen.contains(ItemID(index)) || IsRssRecordSubscribed(*record))
            continue;
        seen.push_back(ItemID(index));
        texts.push_back(ToQString(MakeRssRecordText(*record)));
    }
    // With no record left to carry, null is returned and no drag data is made.
    if (texts.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    // One record's text per line, in the order of the indexes given.
    data->setText(texts.join(QLatin1Char('\n')));
    return data;
}

Qt::DropActions RssListModel::supportedDragActions() const
{
    // Copy only: dragging never removes a feed from the list.
    return Qt::CopyAction;
}
