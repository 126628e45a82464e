// The hot and cool lists: found at the top level of the tree, the cool list
// made and dropped by its one rule. Removal goes through the viewer's own
// operation so that the presenter draws it and the auto-save notes it.
#include "viewer/PseudoLists.h"

#include "model/NewsList.h"
#include "viewer/ViewerOperations.h"

static uint32_t FindTopLevelOfType(const SubscriptionList* tree, SiteType type)
{
    for (const SubscriptionList* node = tree; node; node = node->next) {
        if (node->siteType == type)
            return node->sid;
    }
    return 0;
}

uint32_t FindHotSubscriptionID(const SubscriptionList* tree)
{
    return FindTopLevelOfType(tree, kSiteTypeHotList);
}

uint32_t FindCoolSubscriptionID(const SubscriptionList* tree)
{
    return FindTopLevelOfType(tree, kSiteTypeCoolList);
}

uint32_t AppendCoolSubscription(ViewerState& viewer)
{
    if (uint32_t existing = FindCoolSubscriptionID(viewer.subscriptions); existing != 0)
        return existing;
    SubscriptionList listTemplate;
    listTemplate.siteType = kSiteTypeCoolList;
    listTemplate.name = kCoolNewsListName;
    listTemplate.accessURL = kCoolNewsListURL;
    viewer.subscriptions = AddSubscriptionList(viewer.subscriptions, listTemplate);
    SubscriptionList* list = FindSubscriptionByID(viewer.subscriptions, listTemplate.sid);
    for (NewsList* item = viewer.news; item; item = item->next) {
        if (!item->parent && (item->flags & kNewsFlagPermanent))
            item->parent = list;
    }
    return listTemplate.sid;
}

uint32_t AppendCoolSubscriptionIfNeeded(ViewerState& viewer)
{
    if (CountAllPermanentNews(viewer.news) == 0)
        return FindCoolSubscriptionID(viewer.subscriptions);
    return AppendCoolSubscription(viewer);
}

CoolListFate DropEmptyCoolSubscription(ViewerState& viewer)
{
    const uint32_t cool = FindCoolSubscriptionID(viewer.subscriptions);
    if (cool == 0)
        return CoolListFate::kNone;
    if (CountAllPermanentNews(viewer.news) != 0)
        return CoolListFate::kKept;
    // Its rows are on screen; the next change of selection takes it.
    if (viewer.subscriptionID == cool)
        return CoolListFate::kKeptWhileShown;
    const SubscriptionList* list = FindSubscriptionByID(viewer.subscriptions, cool);
    for (NewsList* item = viewer.news; item; item = item->next) {
        if (item->parent == list)
            item->parent = nullptr;
    }
    if (RemoveSubscriptionFromViewer(&viewer, cool) != kNoErr)
        return CoolListFate::kKept;
    return CoolListFate::kRemoved;
}

void DropEmptyPseudoLists(ViewerState& viewer)
{
    if (uint32_t hot = FindHotSubscriptionID(viewer.subscriptions); hot != 0) {
        if (CountHotNews(viewer.news) == 0)
            RemoveSubscriptionFromViewer(&viewer, hot);
        else
            AnnounceSubscriptionChange(&viewer, hot, RowReveal::kRedrawOnly);
    }
    DropEmptyCoolSubscription(viewer);
}
