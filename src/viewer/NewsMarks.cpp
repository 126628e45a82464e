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

constexpr uint32_t kKeptFlags = kNewsFlagPermanent | kNewsFlagRetained;

static void SaveRetainedNews(const NVWStaff& staff)
{
    if (OSStatus status = SaveRetainsAsRdf(GetRetainRdfFile(), staff.news); status != kNoErr)
        LogFailure("the retained news were not saved (%d)", int(status));
}

static void SavePermanentNews(const NVWStaff& staff)
{
    if (OSStatus status = SavePermanentsAsRdf(GetPermanentRdfFile(), staff.news); status != kNoErr)
        LogFailure("the permanent news were not saved (%d)", int(status));
}

// A kept-items file with nothing left to keep is deleted, else written again.
static void SaveOrDeleteKeptFile(const NVWStaff& staff, uint32_t count, const std::filesystem::path& file,
                                 void (*save)(const NVWStaff&))
{
    if (count != 0)
        return save(staff);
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

uint32_t ReadNews(NVWStaff& staff, std::span<NewsList* const> items)
{
    uint32_t marked = 0;
    uint32_t retained = 0;
    for (NewsList* item : items) {
        if (!item || (item->flags & kNewsFlagRead))
            continue;
        retained += MarkNewsRead(*item) ? 1 : 0;
        ++marked;
        MarkAutoSave(&staff);
    }
    if (retained > 0)
        SaveRetainedNews(staff);
    return marked;
}

uint32_t HoldNews(NVWStaff& staff, std::span<NewsList* const> items)
{
    uint32_t held = 0;
    for (NewsList* item : items) {
        if (!item || (item->flags & kNewsFlagPermanent))
            continue;
        item->flags |= kNewsFlagPermanent;
        ++held;
    }
    if (held == 0)
        return 0;
    SavePermanentNews(staff);
    if (FindCoolSubscriptionID(staff.subscriptions) != 0)
        return held;
    const uint32_t cool = AppendCoolSubscription(staff);
    const SubscriptionList* list = FindSubscriptionByID(staff.subscriptions, cool);
    if (ViewerPresenter* presenter = GetViewerPresenter(); presenter && list)
        presenter->DrawSubscriptionAdded(*list);
    return held;
}

uint32_t ReleaseNews(NVWStaff& staff, std::span<NewsList* const> items)
{
    uint32_t released = 0;
    for (NewsList* item : items) {
        if (!item || !IsKeptNews(*item))
            continue;
        item->flags &= ~kKeptFlags;
        ++released;
    }
    if (released == 0)
        return 0;
    MarkAutoSave(&staff);
    SaveOrDeleteKeptFile(staff, CountPermedNews(staff.news), GetPermanentRdfFile(), SavePermanentNews);
    DropEmptyCoolSubscription(staff);
    SaveOrDeleteKeptFile(staff, CountRetainedNews(staff.news), GetRetainRdfFile(), SaveRetainedNews);
    return released;
}

std::vector<uint32_t> MarkEnclosureDownloaded(NVWStaff& staff, std::string_view enclosureURL)
{
    std::vector<uint32_t> nids;
    if (enclosureURL.empty())
        return nids;
    for (NewsList* item = staff.news; item; item = item->next) {
        if (item->objectURL.view() != enclosureURL)
            continue;
        item->flags |= kNewsFlagDownloaded;
        nids.push_back(item->nid);
    }
    if (nids.empty())
        LogInfo("no item has the downloaded enclosure %.200s", std::string(enclosureURL).c_str());
    else
        MarkAutoSave(&staff);
    return nids;
}

uint32_t MarkNewsDownloaded(NVWStaff& staff, std::string_view enclosureURL)
{
    std::vector<uint32_t> nids = MarkEnclosureDownloaded(staff, enclosureURL);
    return nids.empty() ? 0 : nids.front();
}
