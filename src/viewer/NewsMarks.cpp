// Read, retained, permanent, released and downloaded marks, and the two
// files of kept items. A failed save is logged and leaves the marks in the
// model, so the next save writes them; nothing here draws but the cool
// list's arrival, which goes to the open viewer's presenter.
#include "viewer/NewsMarks.h"

#include "feeds/PermanentsFile.h"
#include "platform/Log.h"
#include "viewer/PseudoLists.h"
#include "viewer/ViewerOperations.h"

#include <filesystem>
#include <utility>
#include <vector>

constexpr uint32_t kKeptFlags = kNewsFlagPermanent | kNewsFlagRetained;

static NewsMarkObserver gMarkObserver;

void SetNewsMarkObserver(NewsMarkObserver observer)
{
    gMarkObserver = std::move(observer);
}

// The items a call changed, gathered only while someone listens.
class MarkedItems {
public:
    explicit MarkedItems(NewsMarkKind kind) : m_kind(kind) { }
    void Note(NewsList* item)
    {
        if (gMarkObserver)
            m_items.push_back(item);
    }
    // Tells the observer, after the marks were saved.
    void Tell() const
    {
        if (gMarkObserver && !m_items.empty())
            gMarkObserver(m_kind, m_items);
    }

private:
    NewsMarkKind m_kind;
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
    changed.Tell();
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
    changed.Tell();
    if (FindCoolSubscriptionID(viewer.subscriptions) != 0)
        return held;
    const uint32_t cool = AppendCoolSubscription(viewer);
    const SubscriptionList* list = FindSubscriptionByID(viewer.subscriptions, cool);
    if (ViewerPresenter* presenter = GetViewerPresenter(); presenter && list)
        presenter->DrawSubscriptionAdded(*list);
    return held;
}

uint32_t ReleaseNews(ViewerState& viewer, std::span<NewsList* const> items)
{
    uint32_t released = 0;
    MarkedItems changed(NewsMarkKind::kReleased);
    for (NewsList* item : items) {
        if (!item || !IsKeptNews(*item))
            continue;
        // Only a permanent mark is the observer's business, not retention.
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
    changed.Tell();
    return released;
}

std::vector<uint32_t> MarkEnclosureDownloaded(ViewerState& viewer, std::string_view enclosureURL)
{
    std::vector<uint32_t> nids;
    if (enclosureURL.empty())
        return nids;
    for (NewsList* item = viewer.news; item; item = item->next) {
        if (item->objectURL.view() != enclosureURL)
            continue;
        item->flags |= kNewsFlagDownloaded;
        nids.push_back(item->nid);
    }
    if (nids.empty())
        LogInfo("no item has the downloaded enclosure %.200s", std::string(enclosureURL).c_str());
    else
        MarkAutoSave(&viewer);
    return nids;
}

uint32_t MarkNewsDownloaded(ViewerState& viewer, std::string_view enclosureURL)
{
    std::vector<uint32_t> nids = MarkEnclosureDownloaded(viewer, enclosureURL);
    return nids.empty() ? 0 : nids.front();
}
