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

uint32_t AppendCoolSubscription(NVWStaff& staff)
{
    if (uint32_t existing = FindCoolSubscriptionID(staff.subscriptions); existing != 0)
        return existing;
    SubscriptionList listTemplate;
    listTemplate.siteType = kSiteTypeCoolList;
    listTemplate.name = kCoolNewsListName;
    listTemplate.accessURL = kCoolNewsListURL;
    staff.subscriptions = AddSubscriptionList(staff.subscriptions, listTemplate);
    SubscriptionList* list = FindSubscriptionByID(staff.subscriptions, listTemplate.sid);
    for (NewsList* item = staff.news; item; item = item->next) {
        if (!item->parent && (item->flags & kNewsFlagPermanent))
            item->parent = list;
    }
    return listTemplate.sid;
}

uint32_t AppendCoolSubscriptionIfNeeded(NVWStaff& staff)
{
    if (CountPermedNews(staff.news) == 0)
        return FindCoolSubscriptionID(staff.subscriptions);
    return AppendCoolSubscription(staff);
}

CoolListFate DropEmptyCoolSubscription(NVWStaff& staff)
{
    const uint32_t cool = FindCoolSubscriptionID(staff.subscriptions);
    if (cool == 0)
        return CoolListFate::kNone;
    if (CountPermedNews(staff.news) != 0)
        return CoolListFate::kKept;
    // Its rows are on screen; the next change of selection takes it.
    if (staff.subscriptionID == cool)
        return CoolListFate::kKeptWhileShown;
    const SubscriptionList* list = FindSubscriptionByID(staff.subscriptions, cool);
    for (NewsList* item = staff.news; item; item = item->next) {
        if (item->parent == list)
            item->parent = nullptr;
    }
    if (RemoveSubscriptionViewerWindow(&staff, cool) != kNoErr)
        return CoolListFate::kKept;
    return CoolListFate::kRemoved;
}

void DropEmptyPseudoLists(NVWStaff& staff)
{
    if (uint32_t hot = FindHotSubscriptionID(staff.subscriptions); hot != 0) {
        if (CountHotNews(staff.news) == 0)
            RemoveSubscriptionViewerWindow(&staff, hot);
        else
            UpdateSubscriptionViewerWindow(&staff, hot, RowReveal::kRedrawOnly);
    }
    DropEmptyCoolSubscription(staff);
}
