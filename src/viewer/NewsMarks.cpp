// Read, retained, permanent, released and downloaded marks, and the two
// files of kept items. A failed save is logged and leaves the marks in the
// model, so the next save writes them. Nothing here draws: the cool list's
// arrival goes to the open viewer's presenter, and every change of marks to
// the viewer's listeners (ViewerListeners.h), who repaint what they show.
#include "viewer/NewsMarks.h"

#include "feeds/PermanentsFile.h"
#include "platform/Log.h"
#include "viewer/PseudoLists.h"
#include "viewer/ViewerOperations.h"

#include <filesystem>
#include <unordered_set>
#include <vector>

constexpr uint32_t kKeptFlags = kNewsFlagPermanent | kNewsFlagRetained;

// The lists that gather items from the whole tree (the hot, cool and keyword
// lists), wherever they sit, with a keyword list's words split once.
struct GatheringList {
    const SubscriptionList* node;
    std::vector<std::string_view> words;
};

static void FindGatheringLists(const SubscriptionList* list, std::vector<GatheringList>& lists)
{
    for (const SubscriptionList* node = list; node; node = node->next) {
        switch (node->siteType) {
        case kSiteTypeHotList:
        case kSiteTypeCoolList:
            lists.push_back({node, {}});
            break;
        case kSiteTypePseudo:
            lists.push_back({node, SplitNewsKeywords(node->name.view())});
            break;
        case kSiteTypeGroup:
            FindGatheringLists(node->child, lists);
            break;
        case kSiteTypeRSS:
        case kSiteTypePOP:
            break;
        }
    }
}

// The rows that list the changed items (NewsMarkChange::rows): the rule of
// IsConditionalNews, from each item's side. O(items x gathering lists).
static std::vector<uint32_t> FindRowsListing(const ViewerState& viewer, NewsMarkKind kind,
                                             std::span<NewsList* const> items)
{
    std::vector<uint32_t> rows;
    std::unordered_set<uint32_t> seen;
    auto add = [&](uint32_t sid) {
        if (seen.insert(sid).second)
            rows.push_back(sid);
    };
    std::vector<GatheringList> lists;
    FindGatheringLists(viewer.subscriptions, lists);
    for (const NewsList* item : items) {
        for (const SubscriptionList* node = item->parent; node; node = node->parent)
            add(node->sid);
        for (const GatheringList& list : lists) {
            const bool listed = list.node->siteType == kSiteTypePseudo ? IsMatchedKeywordNews(item, list.words)
                                                                       : IsConditionalNews(item, list.node);
            if (listed)
                add(list.node->sid);
        }
    }
    // Items joined the cool list, or left it.
    if (kind == NewsMarkKind::kHeld || kind == NewsMarkKind::kReleased) {
        if (const uint32_t cool = FindCoolSubscriptionID(viewer.subscriptions); cool != 0)
            add(cool);
    }
    return rows;
}

// The items a call changed, gathered only while someone listens.
class MarkedItems {
public:
    explicit MarkedItems(NewsMarkKind kind) : m_kind(kind), m_listened(HasViewerListeners()) { }
    void Note(NewsList* item)
    {
        if (m_listened)
            m_items.push_back(item);
    }
    // Tells the listeners, once the call's work is done.
    void Tell(const ViewerState& viewer) const
    {
        if (m_items.empty())
            return;
        const std::vector<uint32_t> rows = FindRowsListing(viewer, m_kind, m_items);
        TellNewsMarked({m_kind, m_items, rows});
    }

private:
    NewsMarkKind m_kind;
    bool m_listened;
    std::vector<NewsList*> m_items;
};

static void SaveRetainedNews(const ViewerState& viewer)
{
    if (OSStatus status = SaveRetainsAsRdf(GetRetainRdfFile(), viewer.news); status != kNoErr)
        LogFailure("the retained news were not saved (%d)", int(status));
}

static void SavePermanentNews(const ViewerState& viewer)
{
    if (OSStatus status = SavePermanentsAsRdf(GetPermanentRdfFile(), viewer.news); status != kNoErr)
        LogFailure("the permanent news were not saved (%d)", int(status));
}

// A kept-items file with nothing left to keep is deleted, else written again.
static void SaveOrDeleteKeptFile(const ViewerState& viewer, uint32_t count, const std::filesystem::path& file,
                                 void (*save)(const ViewerState&))
{
    if (count != 0)
        return save(viewer);
    std::error_code error;
    std::filesystem::remove(file, error);
}

bool IsKeptNews(const NewsList& item)
{
    return (item.flags & kKeptFlags) != 0;
}

// Reading an item retains it when its subscription keeps read items.
static bool MarkNewsRead(NewsList& item)
{
    item.flags |= kNewsFlagRead;
    if (!item.parent || !(item.parent->options & kOptionRetainRead))
        return false;
    item.flags |= kNewsFlagRetained;
    return true;
}

uint32_t ReadNews(ViewerState& viewer, std::span<NewsList* const> items)
{
    uint32_t marked = 0;
    uint32_t retained = 0;
    MarkedItems changed(NewsMarkKind::kRead);
    for (NewsList* item : items) {
        if (!item || (item->flags & kNewsFlagRead))
            continue;
        retained += MarkNewsRead(*item) ? 1 : 0;
        ++marked;
        changed.Note(item);
        MarkAutoSave(&viewer);
    }
    if (retained > 0)
        SaveRetainedNews(viewer);
    changed.Tell(viewer);
    return marked;
}

uint32_t HoldNews(ViewerState& viewer, std::span<NewsList* const> items)
{
    uint32_t held = 0;
    MarkedItems changed(NewsMarkKind::kHeld);
    for (NewsList* item : items) {
        if (!item || (item->flags & kNewsFlagPermanent))
            continue;
        item->flags |= kNewsFlagPermanent;
        ++held;
        changed.Note(item);
    }
    if (held == 0)
        return 0;
    SavePermanentNews(viewer);
    if (FindCoolSubscriptionID(viewer.subscriptions) == 0) {
        const uint32_t cool = AppendCoolSubscription(viewer);
        const SubscriptionList* list = FindSubscriptionByID(viewer.subscriptions, cool);
        if (ViewerPresenter* presenter = GetViewerPresenter(); presenter && list)
            presenter->DrawSubscriptionAdded(*list);
    }
    changed.Tell(viewer);
    return held;
}

uint32_t ReleaseNews(ViewerState& viewer, std::span<NewsList* const> items)
{
    uint32_t released = 0;
    MarkedItems changed(NewsMarkKind::kReleased);
    for (NewsList* item : items) {
        if (!item || !IsKeptNews(*item))
            continue;
        // Only a permanent mark is the listeners' business, not retention.
        if (item->flags & kNewsFlagPermanent)
            changed.Note(item);
        item->flags &= ~kKeptFlags;
        ++released;
    }
    if (released == 0)
        return 0;
    MarkAutoSave(&viewer);
    SaveOrDeleteKeptFile(viewer, CountAllPermanentNews(viewer.news), GetPermanentRdfFile(), SavePermanentNews);
    DropEmptyCoolSubscription(viewer);
    SaveOrDeleteKeptFile(viewer, CountRetainedNews(viewer.news), GetRetainRdfFile(), SaveRetainedNews);
    changed.Tell(viewer);
    return released;
}

std::vector<uint32_t> MarkEnclosureDownloaded(ViewerState& viewer, std::string_view enclosureURL)
{
    std::vector<uint32_t> nids;
    if (enclosureURL.empty())
        return nids;
    MarkedItems changed(NewsMarkKind::kDownloaded);
    for (NewsList* item = viewer.news; item; item = item->next) {
        if (item->objectURL.view() != enclosureURL)
            continue;
        if (!(item->flags & kNewsFlagDownloaded))
            changed.Note(item);
        item->flags |= kNewsFlagDownloaded;
        nids.push_back(item->nid);
    }
    if (nids.empty()) {
        LogInfo("no item has the downloaded enclosure %.200s", std::string(enclosureURL).c_str());
        return nids;
    }
    MarkAutoSave(&viewer);
    changed.Tell(viewer);
    return nids;
}

uint32_t MarkNewsDownloaded(ViewerState& viewer, std::string_view enclosureURL)
{
    std::vector<uint32_t> nids = MarkEnclosureDownloaded(viewer, enclosureURL);
    return nids.empty() ? 0 : nids.front();
}
