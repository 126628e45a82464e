// The subscription pane's rows as an item model: the tree mirrored by sid,
// rows grouped and ordered by the pane's rules (SubscriptionPaneRules), and
// the counts cached so that a redraw never walks the news list per row.
#include "viewer/SubscriptionPaneModel.h"

#include "model/NewsList.h"
#include "platform/QtText.h"
#include "viewer/HeadlineModel.h"

#include <algorithm>

/* ---- The rows as an item model ---- */

SubscriptionPaneModel::SubscriptionPaneModel(ViewerState* viewer, QObject* parent)
    : QAbstractItemModel(parent), m_viewer(viewer)
{
    // BuildStructure must run first: RecountAll finds the keyword rows to count by walking
    // m_nodes, which BuildStructure fills.
    BuildStructure();
    RecountAll();
}

void SubscriptionPaneModel::SetCountDisplay(CountDisplay display)
{
    // Setting the same mode again returns early, so it costs no recount and no repaint. A real
    // change recounts everything, because RecountAll counts keyword rows only when counts are not
    // hidden.
    if (display == m_display)
        return;
    m_display = display;
    CountsChanged();
}

void SubscriptionPaneModel::SortChildren(std::vector<uint32_t>& sids) const
{
    // The comparator looks both sids up with at(), so every sid in the list must already be in
    // m_nodes or at() throws.
    std::sort(sids.begin(), sids.end(),
              [this](uint32_t a, uint32_t b) { return IsRowBefore(*m_nodes.at(a), *m_nodes.at(b)); });
}

void SubscriptionPaneModel::RenumberPlaces(uint32_t parentSid)
{
    // Each child's place is its parent's sid and its index in the sorted list. IndexOf and
    // parent() read these places, so this must follow every insert, erase or sort of a sibling
    // list.
    const std::vector<uint32_t>& sids = m_children[parentSid];
    for (int row = 0; row < int(sids.size()); ++row)
        m_places[sids[size_t(row)]] = {parentSid, row};
}

void SubscriptionPaneModel::BuildStructure()
{
    m_nodes.clear();
    m_children.clear();
    m_places.clear();
    // Sid 0 stands for the root, which is also what SidOf gives for an invalid index. The root
    // gets its list here even when the tree is empty.
    m_children[0];
    // Iterative over the chains, so a long top level costs no deep stack.
    std::vector<SubscriptionList*> pending;
    // Breadth-first walk: members are appended to pending while it is read. It is indexed by
    // position rather than by iterator, because push_back may reallocate. A node without a parent
    // is filed under sid 0.
    for (SubscriptionList* node = m_viewer ? m_viewer->subscriptions : nullptr; node; node = node->next)
        pending.push_back(node);
    for (size_t next = 0; next < pending.size(); ++next) {
        SubscriptionList* node = pending[next];
        m_nodes[node->sid] = node;
        m_children[node->parent ? node->parent->sid : 0].push_back(node->sid);
        // A folder gets its own list even when it has no members, so it is known as a parent.
        if (node->siteType == kSiteTypeGroup)
            m_children[node->sid];
        for (SubscriptionList* member = node->child; member; member = member->next)
            pending.push_back(member);
    }
    // Sorting waits until every node is in m_nodes, since the comparator looks up both sides.
    for (auto& [parentSid, sids] : m_children) {
        SortChildren(sids);
        RenumberPlaces(parentSid);
    }
}

// One walk over the global list for every row. Each item counts for its own
// subscription only; a folder adds up its members' counts when asked.
void SubscriptionPaneModel::RecountAll()
{
    // Each item counts only for its direct parent. An item without a parent counts only toward the
    // global unread and unread-hot totals. Example: items under sid 7, one read and two unread,
    // give m_counts[7] = {all 3, unread 2}. m_countWalks rises by one for every walk of the news
    // list.
    m_counts.clear();
    m_unreadHot = 0;
    m_unreadTotal = 0;
    ++m_countWalks;
    const NewsList* news = m_viewer ? m_viewer->news : nullptr;
    for (const NewsList* item = news; item; item = item->next) {
        const bool unread = (item->flags & kNewsFlagRead) == 0;
        m_unreadTotal += unread ? 1 : 0;
        if (unread && (item->flags & kNewsFlagHot))
            ++m_unreadHot;
        if (!item->parent)
            continue;
        RowCounts& counts = m_counts[item->parent->sid];
        ++counts.all;
        counts.unread += unread ? 1 : 0;
    }
    // With counts hidden, keyword rows get no count, and RowCount shows 0 for them anyway.
    if (m_display == CountDisplay::kHidden)
        return;
    for (const auto& [sid, node] : m_nodes) {
        // Each keyword row costs a walk of its own through CountUnreadNewsByKeyword.
        if (node->siteType == kSiteTypePseudo) {
            ++m_countWalks;
            m_counts[sid].unread = CountUnreadNewsByKeyword(news, node->name.view());
        }
    }
}

// A feed's or mail account's own counts and the hot count, in one walk; a
// folder's follow from its members'.
void SubscriptionPaneModel::RecountOne(SubscriptionList* subscription)
{
    const NewsList* news = m_viewer ? m_viewer->news : nullptr;
    // The hot list refreshes only the global unread-hot count. A cool list or folder needs nothing
    // here: a folder sums its members in CountsOf, and the cool list shows no count.
    switch (subscription->siteType) {
    case kSiteTypeHotList:
        ++m_countWalks;
        m_unreadHot = CountUnreadHotNews(news);
        return;
    case kSiteTypeCoolList:
    case kSiteTypeGroup:
        return;
    case kSiteTypePseudo:
        // A keyword row is counted only when counts are shown; otherwise it is set to 0.
        m_countWalks += m_display == CountDisplay::kShown ? 1 : 0;
        m_counts[subscription->sid].unread =
            m_display == CountDisplay::kShown ? CountUnreadNewsByKeyword(news, subscription->name.view()) : 0;
        return;
    case kSiteTypeRSS:
    case kSiteTypePOP:
        break;
    }
    RowCounts counts;
    uint32_t unreadHot = 0;
    uint32_t unreadTotal = 0;
    ++m_countWalks;
    for (const NewsList* item = news; item; item = item->next) {
        const bool unread = (item->flags & kNewsFlagRead) == 0;
        unreadTotal += unread ? 1 : 0;
        if (unread && (item->flags & kNewsFlagHot))
            ++unreadHot;
        // Membership is by pointer identity, so an item must point at this very node record.
        if (item->parent != subscription)
            continue;
        ++counts.all;
        counts.unread += unread ? 1 : 0;
    }
    // The row's counts are replaced whole, so a feed whose last item has gone drops back to zero.
    m_counts[subscription->sid] = counts;
    m_unreadHot = unreadHot;
    m_unreadTotal = unreadTotal;
}

// The rows of one idle tick in one walk: each item is looked up among the
// changed feeds (a sorted handful) and matched against the keyword rows
// that need counting; the hot and total counts come along.
bool SubscriptionPaneModel::RowsChanged(std::span<const uint32_t> sids, std::span<const uint32_t> stateOnly,
                                        bool newItems)
{
    if (!m_viewer)
        return false;
    // State-only rows are repainted without a recount. A sid not yet mirrored goes to RowChanged,
    // which adds the row if the live tree now has it.
    for (uint32_t sid : stateOnly) {
        if (m_nodes.contains(sid))
            EmitRowAndFolders(sid);
        else
            RowChanged(sid);
    }
    // With nothing to recount, no walk is made and the answer is false. The answer is true only
    // when the walk below ran.
    if (sids.empty() && !newItems)
        return false;
    std::vector<const SubscriptionList*> feeds;
    std::vector<uint32_t> redraw;
    bool hotAsked = false;
    struct KeywordRow {
        uint32_t sid;
        std::vector<std::string_view> words;
        uint32_t unread = 0;
    };
    std::vector<KeywordRow> keywordRows;
    // Rows are deduplicated by a linear scan. Each row's words are split once and the row is
    // queued for a repaint.
    auto addKeywordRow = [&](const SubscriptionList& node) {
        for (const KeywordRow& row : keywordRows) {
            if (row.sid == node.sid)
                return;
        }
        keywordRows.push_back({node.sid, SplitNewsKeywords(node.name.view())});
        redraw.push_back(node.sid);
    };
    for (uint32_t sid : sids) {
        auto found = m_nodes.find(sid);
        if (found == m_nodes.end()) {
            RowChanged(sid);
            continue;
        }
        const SubscriptionList* node = found->second;
        redraw.push_back(sid);
        switch (node->siteType) {
        case kSiteTypeRSS:
        case kSiteTypePOP:
            feeds.push_back(node);
            break;
        case kSiteTypePseudo:
            addKeywordRow(*node);
            break;
        case kSiteTypeHotList:
            hotAsked = true;
            break;
        // A folder's direct members are repainted, and its feeds and mail accounts are recounted
        // with it.
        case kSiteTypeGroup:
            // A folder's count is its members': they are counted with it.
            for (uint32_t member : m_children[sid]) {
                redraw.push_back(member);
                const SubscriptionList* memberNode = m_nodes.at(member);
                if (memberNode->siteType == kSiteTypeRSS || memberNode->siteType == kSiteTypePOP)
                    feeds.push_back(memberNode);
            }
            break;
        case kSiteTypeCoolList:
            break;
        }
    }
    // New items may match any keyword, so every keyword row is queued.
    if (newItems) {
        for (const auto& [sid, node] : m_nodes) {
            if (node->siteType == kSiteTypePseudo)
                addKeywordRow(*node);
        }
    }
    // Feeds are sorted by pointer and deduplicated, so lower_bound can find an item's parent. A
    // feed named both directly and through its folder is counted once. Example: with feeds {A, B},
    // an item whose parent is B adds to counts[1].
    std::sort(feeds.begin(), feeds.end());
    feeds.erase(std::unique(feeds.begin(), feeds.end()), feeds.end());
    std::vector<RowCounts> counts(feeds.size());
    // Keyword matches are counted only when counts are shown and some keyword row was queued. Read
    // items never add to them.
    const bool countKeywords = m_display == CountDisplay::kShown && !keywordRows.empty();
    const uint32_t unreadHotBefore = m_unreadHot;
    uint32_t unreadHot = 0;
    uint32_t unreadTotal = 0;
    ++m_countWalks;
    for (const NewsList* item = m_viewer ? m_viewer->news : nullptr; item; item = item->next) {
        const bool unread = (item->flags & kNewsFlagRead) == 0;
        unreadTotal += unread ? 1 : 0;
        if (unread && (item->flags & kNewsFlagHot))
            ++unreadHot;
        // An item without a parent matches no entry, since feeds holds only real nodes.
        if (auto feed = std::lower_bound(feeds.begin(), feeds.end(), item->parent);
            feed != feeds.end() && *feed == item->parent) {
            RowCounts& feedCounts = counts[size_t(feed - feeds.begin())];
            ++feedCounts.all;
            feedCounts.unread += unread ? 1 : 0;
        }
        if (!unread || !countKeywords)
            continue;
        for (KeywordRow& row : keywordRows)
            row.unread += IsMatchedKeywordNews(item, row.words) ? 1 : 0;
    }
    for (size_t i = 0; i < feeds.size(); ++i)
        m_counts[feeds[i]->sid] = counts[i];
    // Queued keyword rows are set to 0 when they were not counted.
    for (const KeywordRow& row : keywordRows)
        m_counts[row.sid].unread = countKeywords ? row.unread : 0;
    m_unreadHot = unreadHot;
    m_unreadTotal = unreadTotal;
    // Deduplication repaints each listed row once. A shared ancestor folder may still be repainted
    // once per member.
    std::sort(redraw.begin(), redraw.end());
    redraw.erase(std::unique(redraw.begin(), redraw.end()), redraw.end());
    for (uint32_t sid : redraw)
        EmitRowAndFolders(sid);
    // The hot row is repainted when its count moved or it was asked for. Without a hot list the
    // sid is 0, IndexOf gives an invalid index, and nothing is emitted.
    if (m_unreadHot != unreadHotBefore || hotAsked)
        EmitRowChanged(FindHotSubscriptionID(m_viewer->subscriptions));
    return true;
}

SubscriptionPaneModel::RowCounts SubscriptionPaneModel::CountsOf(const SubscriptionList& subscription) const
{
    // A folder adds each direct member's counts to its own, skipping keyword members. Example:
    // member feeds at 3 unread of 10 and 2 of 5 give the folder 5 unread of 15.
    auto own = m_counts.find(subscription.sid);
    RowCounts counts = own == m_counts.end() ? RowCounts{} : own->second;
    if (subscription.siteType != kSiteTypeGroup)
        return counts;
    auto members = m_children.find(subscription.sid);
    if (members == m_children.end())
        return counts;
    for (uint32_t member : members->second) {
        auto found = m_counts.find(member);
        auto node = m_nodes.find(member);
        // A keyword member's count is of matches, not of the folder's items.
        if (found == m_counts.end() || node == m_nodes.end() || node->second->siteType == kSiteTypePseudo)
            continue;
        counts.all += found->second.all;
        counts.unread += found->second.unread;
    }
    return counts;
}

// Feeds and folders show unread items, and a mail account shows all its items. The hot list shows
// the global unread-hot count. The cool list shows nothing, and a keyword row shows its unread
// matches only while counts are shown.
uint32_t SubscriptionPaneModel::RowCount(const SubscriptionList& subscription) const
{
    const RowCounts found = CountsOf(subscription);
    switch (subscription.siteType) {
    case kSiteTypePOP:
        return found.all;
    case kSiteTypeHotList:
        return m_unreadHot;
    case kSiteTypeCoolList:
        return 0;
    case kSiteTypePseudo:
        return m_display == CountDisplay::kShown ? found.unread : 0;
    case kSiteTypeRSS:
    case kSiteTypeGroup:
        return found.unread;
    }
    return 0;
}

void SubscriptionPaneModel::Reload()
{
    // A full reset: views drop every index, persistent ones included.
    beginResetModel();
    BuildStructure();
    RecountAll();
    endResetModel();
}

void SubscriptionPaneModel::Restructure()
{
    emit layoutAboutToBeChanged();
    // Persistent indexes are carried over by sid. A sid that left the tree maps to an invalid
    // index, because IndexOf answers {} for it.
    const QModelIndexList before = persistentIndexList();
    std::vector<uint32_t> sids;
    sids.reserve(size_t(before.size()));
    for (const QModelIndex& index : before)
        sids.push_back(uint32_t(index.internalId()));
    BuildStructure();
    RecountAll();
    QModelIndexList after;
    after.reserve(before.size());
    for (uint32_t sid : sids)
        after.push_back(IndexOf(sid));
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void SubscriptionPaneModel::EmitRowChanged(uint32_t sid)
{
    // An unknown sid, or 0, gives an invalid index and emits nothing.
    QModelIndex index = IndexOf(sid);
    if (index.isValid())
        emit dataChanged(index, index);
}

void SubscriptionPaneModel::EmitRowAndFolders(uint32_t sid)
{
    EmitRowChanged(sid);
    // Climbs the parent chain through m_places, repainting every ancestor folder until it reaches
    // the top level.
    for (auto place = m_places.find(sid); place != m_places.end() && place->second.parentSid != 0;
         place = m_places.find(place->second.parentSid))
        EmitRowChanged(place->second.parentSid);
}

void SubscriptionPaneModel::RowChanged(uint32_t sid)
{
    auto found = m_nodes.find(sid);
    // A sid not mirrored yet is looked up in the live tree and added. The recursive call then
    // recounts it, and it runs only if the add left the sid in m_nodes.
    if (found == m_nodes.end()) {
        const SubscriptionList* node = m_viewer ? FindSubscriptionByID(m_viewer->subscriptions, sid) : nullptr;
        if (!node)
            return;
        RowAdded(*node);
        if (m_nodes.count(sid))
            RowChanged(sid);
        return;
    }
    SubscriptionList* node = found->second;
    // A feed's recount also refreshes the hot count, so the value before it tells whether the hot
    // row must be repainted too.
    const uint32_t unreadHot = m_unreadHot;
    RecountOne(node);
    EmitRowChanged(sid);
    // The parent's count includes this row's, so the parent row is repainted.
    if (node->parent)
        EmitRowChanged(node->parent->sid);
    if (node->siteType == kSiteTypeGroup) {
        for (uint32_t member : m_children[sid])
            EmitRowChanged(member);
    }
    if (m_unreadHot != unreadHot && node->siteType != kSiteTypeHotList)
        EmitRowChanged(FindHotSubscriptionID(m_viewer->subscriptions));
}

void SubscriptionPaneModel::RowAdded(const SubscriptionList& subscription)
{
    // A sid already mirrored is ignored. If the parent is not mirrored, the whole structure is
    // rebuilt from the live tree instead of inserting one row.
    if (m_nodes.count(subscription.sid))
        return;
    const uint32_t parentSid = subscription.parent ? subscription.parent->sid : 0;
    if (parentSid != 0 && !m_nodes.count(parentSid)) {
        Restructure();
        return;
    }
    // The model keeps the live tree's own node for the sid, and does nothing if the tree lacks it.
    SubscriptionList* node = FindSubscriptionByID(m_viewer->subscriptions, subscription.sid);
    if (!node)
        return;
    std::vector<uint32_t>& siblings = m_children[parentSid];
    // The node must be in m_nodes before lower_bound runs, since the comparator looks up the new
    // sid too. beginInsertRows is called before the insert, with the row found in sorted order.
    m_nodes[node->sid] = node;
    auto at = std::lower_bound(siblings.begin(), siblings.end(), node->sid,
                               [this](uint32_t a, uint32_t b) { return IsRowBefore(*m_nodes.at(a), *m_nodes.at(b)); });
    const int row = int(at - siblings.begin());
    beginInsertRows(IndexOf(parentSid), row, row);
    siblings.insert(at, node->sid);
    RenumberPlaces(parentSid);
    // A node that just joined the tree has no items in the global list yet:
    // only keyword rows need counting.
    if (node->siteType == kSiteTypeGroup) {
        // Only the folder's direct members are mirrored, within the same insertion.
        std::vector<uint32_t>& members = m_children[node->sid];
        for (SubscriptionList* member = node->child; member; member = member->next) {
            m_nodes[member->sid] = member;
            members.push_back(member->sid);
            if (member->siteType == kSiteTypePseudo)
                RecountOne(member);
        }
        SortChildren(members);
        RenumberPlaces(node->sid);
    }
    if (node->siteType == kSiteTypePseudo)
        RecountOne(node);
    endInsertRows();
    // The parent row is repainted so that it shows the new member.
    if (parentSid != 0)
        EmitRowChanged(parentSid);
}

void SubscriptionPaneModel::RowRemoved(uint32_t sid)
{
    auto place = m_places.find(sid);
    if (place == m_places.end())
        return;
    const Place where = place->second;
    // The records are gone already: forget them before any view asks.
    std::vector<uint32_t> gone{sid};
    for (size_t next = 0; next < gone.size(); ++next) {
        if (auto members = m_children.find(gone[next]); members != m_children.end())
            gone.insert(gone.end(), members->second.begin(), members->second.end());
    }
    // Nodes and counts are dropped before beginRemoveRows, so a view asking for data gets null
    // from SubscriptionOf, not a freed record. Places and child lists stay until after
    // beginRemoveRows, because IndexOf needs them there.
    for (uint32_t each : gone) {
        m_nodes.erase(each);
        m_counts.erase(each);
    }
    beginRemoveRows(IndexOf(where.parentSid), where.row, where.row);
    for (uint32_t each : gone) {
        m_places.erase(each);
        m_children.erase(each);
    }
    std::vector<uint32_t>& siblings = m_children[where.parentSid];
    siblings.erase(siblings.begin() + where.row);
    RenumberPlaces(where.parentSid);
    endRemoveRows();
    if (where.parentSid != 0)
        EmitRowChanged(where.parentSid);
    // The removed rows' items may have been hot, so the hot row is recounted and repainted.
    if (uint32_t hot = FindHotSubscriptionID(m_viewer->subscriptions); hot != 0)
        RowChanged(hot);
}

void SubscriptionPaneModel::CountsChanged()
{
    // Counts are recomputed, then each sibling list is repainted from its first row to its last.
    // Lists whose parent has no valid index, other than the root, are skipped.
    RecountAll();
    for (const auto& [parentSid, sids] : m_children) {
        if (sids.empty())
            continue;
        const QModelIndex parentIndex = IndexOf(parentSid);
        if (parentSid != 0 && !parentIndex.isValid())
            continue;
        emit dataChanged(index(0, 0, parentIndex), index(int(sids.size()) - 1, 0, parentIndex));
    }
}

QModelIndex SubscriptionPaneModel::IndexOf(uint32_t sid) const
{
    auto place = m_places.find(sid);
    if (place == m_places.end())
        return {};
    // The index carries the sid as its internal id. Unknown sids and 0 give an invalid index.
    return createIndex(place->second.row, 0, quintptr(sid));
}

uint32_t SubscriptionPaneModel::SidOf(const QModelIndex& index) const
{
    // An invalid index reads as sid 0, the root.
    return index.isValid() ? uint32_t(index.internalId()) : 0;
}

SubscriptionList* SubscriptionPaneModel::SubscriptionOf(const QModelIndex& index) const
{
    auto found = m_nodes.find(SidOf(index));
    return found == m_nodes.end() ? nullptr : found->second;
}

std::vector<uint32_t> SubscriptionPaneModel::RowsInOrder() const
{
    // Depth-first preorder: children are pushed in reverse so that the first child pops first.
    // Example: root [A, B] with A holding [A1] gives A, A1, B.
    std::vector<uint32_t> rows;
    std::vector<uint32_t> stack;
    auto pushChildren = [this, &stack](uint32_t parentSid) {
        auto found = m_children.find(parentSid);
        if (found == m_children.end())
            return;
        stack.insert(stack.end(), found->second.rbegin(), found->second.rend());
    };
    pushChildren(0);
    while (!stack.empty()) {
        uint32_t sid = stack.back();
        stack.pop_back();
        rows.push_back(sid);
        pushChildren(sid);
    }
    return rows;
}

QModelIndex SubscriptionPaneModel::index(int row, int column, const QModelIndex& parent) const
{
    // Only column 0 exists. A row outside the parent's list gives an invalid index.
    if (column != 0 || row < 0)
        return {};
    auto found = m_children.find(SidOf(parent));
    if (found == m_children.end() || row >= int(found->second.size()))
        return {};
    return createIndex(row, column, quintptr(found->second[size_t(row)]));
}

QModelIndex SubscriptionPaneModel::parent(const QModelIndex& child) const
{
    auto place = m_places.find(SidOf(child));
    // A top-level row's parent is the invalid root index.
    if (place == m_places.end() || place->second.parentSid == 0)
        return {};
    return IndexOf(place->second.parentSid);
}

int SubscriptionPaneModel::rowCount(const QModelIndex& parent) const
{
    // Following Qt's convention, only column 0 has children.
    if (parent.column() > 0)
        return 0;
    auto found = m_children.find(SidOf(parent));
    return found == m_children.end() ? 0 : int(found->second.size());
}

int SubscriptionPaneModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool SubscriptionPaneModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

// The info line's text for a row: its name, address and counts.
static QString MakeRowInfo(const SubscriptionList& node, uint32_t unread, uint32_t all)
{
    // A feed without a name shows kUntitledRowName. Example: a feed named X with 2 unread of 5
    // gives "X — 2 unread of 5 — " followed by its address.
    QString name = ToQString(node.name.view());
    switch (node.siteType) {
    case kSiteTypeRSS:
        return QStringLiteral("%1 — %2 unread of %3 — %4")
            .arg(name.isEmpty() ? ToQString(kUntitledRowName) : name)
            .arg(unread)
            .arg(all)
            .arg(ToQString(node.accessURL.view()));
    case kSiteTypePOP:
        return QStringLiteral("%1 — %2 items").arg(name).arg(all);
    case kSiteTypeGroup:
        return QStringLiteral("%1 — %2 unread of %3").arg(name).arg(unread).arg(all);
    case kSiteTypeHotList:
    case kSiteTypePseudo:
        return QStringLiteral("%1 — %2 unread").arg(name).arg(unread);
    case kSiteTypeCoolList:
        return name;
    }
    return name;
}

QVariant SubscriptionPaneModel::data(const QModelIndex& index, int role) const
{
    const SubscriptionList* node = SubscriptionOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        // The text is built from RowCount and the current count display.
        const std::string text = MakeRowText(*node, RowCount(*node), m_display);
        return ToQString(text);
    }
    case kIconRole:
        return int(ChooseRowIcon(*node, RowCount(*node)));
    case kSidRole:
        return node->sid;
    case kSiteTypeRole:
        return uint32_t(node->siteType);
    case Qt::ToolTipRole:
    case kInfoRole: {
        const RowCounts found = CountsOf(*node);
        // As in RowCount, the hot list's unread figure is the global unread-hot count.
        const uint32_t unread = node->siteType == kSiteTypeHotList ? m_unreadHot : found.unread;
        return MakeRowInfo(*node, unread, found.all);
    }
    default:
        return {};
    }
}

Qt::ItemFlags SubscriptionPaneModel::flags(const QModelIndex& index) const
{
    const SubscriptionList* node = SubscriptionOf(index);
    // The root accepts drops only. A row can be dragged only when IsDraggableSubscription allows
    // it.
    if (!node)
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    if (IsDraggableSubscription(*node))
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

Qt::DropActions SubscriptionPaneModel::supportedDropActions() const
{
    return Qt::MoveAction | Qt::CopyAction | Qt::LinkAction;
}

QStringList SubscriptionPaneModel::mimeTypes() const
{
    // The subscription-ID type comes first, then URI lists and plain text.
    return {QString::fromLatin1(kSubscriptionIDsMimeType), QStringLiteral("text/uri-list"),
            QStringLiteral("text/plain")};
}

Qt::DropActions SubscriptionPaneModel::supportedDragActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}
