// The checks and commands the viewer drives: the idle tick's refresh check,
// the start's reading of the cache files, and the refresh and reset commands.
#include "refresh/RefreshCycle.h"

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Tasks.h"
#include "refresh/RefreshSchedule.h"
#include "refresh/RefreshViewerCalls.h"

#include <filesystem>
#include <optional>
#include <span>

// The viewer's face; only called once FindViewerStaff found its state.
static RefreshViewer& Viewer()
{
    return *GetRefreshViewer();
}

/* ---- Checks driven by the viewer ---- */

// Starts a download for each due feed, in tree order, until every worker
// slot is taken or nothing is due; true when something was due.
static bool StartDueSubscriptions(NVWStaff* staff)
{
    bool due = false;
    while (CountRunningThreads() < kMaxRunningThreads) {
        SubscriptionList* subscription = FindTimeUpSubscription(Viewer().GetSubscriptions(*staff));
        if (!subscription)
            break;
        due = true;
        if (subscription->siteType == kSiteTypeRSS && GetNewsFromRssSite(*subscription) == kNoErr)
            MarkAutoSave(staff);
    }
    return due;
}

void CheckAutoSubscriptions(NVWStaff* window)
{
    NVWStaff* staff = FindViewerStaff(window);
    if (!staff)
        return;
    const uint32_t now = TickCount();
    if (now - Viewer().GetPrevCheckTicks(*staff) < Viewer().GetCheckInterval(*staff))
        return;
    NoteRefreshCheck(CountTimeUpSubscriptions(Viewer().GetSubscriptions(*staff), GetDateTime()));
    if (CountRunningThreads() < kMaxRunningThreads) {
        if (StartDueSubscriptions(staff)) {
            Viewer().SetCheckInterval(*staff, kRefreshStartedTicks);
        } else {
            Viewer().ExecAutoSave(*staff);
            Viewer().SetCheckInterval(*staff, kRefreshIdleTicks);
        }
    }
    Viewer().SetPrevCheckTicks(*staff, now);
}

void FillFreedFetchSlots()
{
    NVWStaff* staff = FindViewerStaff(nullptr);
    // Only while the tick's check is starting feeds: a check that found
    // nothing due, or one still to come after a pause, is the tick's.
    if (staff && Viewer().GetCheckInterval(*staff) == kRefreshStartedTicks)
        StartDueSubscriptions(staff);
}

// Parses the cached document of every subscription `next` hands out.
template <typename Next> static void LoadFromCaches(NVWStaff* staff, const Next& next)
{
    while (SubscriptionList* subscription = next(Viewer().GetSubscriptions(*staff))) {
        if (subscription->siteType != kSiteTypeRSS)
            continue;
        GetNewsFromRssCache(*subscription);
        UpdateSubscriptionViewerWindow(staff, subscription->sid, RowReveal::kRedrawOnly);
    }
}

void CheckManualSubscriptions(NVWStaff* window)
{
    if (NVWStaff* staff = FindViewerStaff(window))
        LoadFromCaches(staff, [](SubscriptionList* list) { return FindManualSubscription(list); });
}

void PreCheckAutoSubscriptions(NVWStaff* window)
{
    if (NVWStaff* staff = FindViewerStaff(window))
        LoadFromCaches(staff, [](SubscriptionList* list) { return FindTimeUpSubscription(list); });
}

// Every feed of the tree, depth-first in list order.
template <typename Visit> static void ForEachFeed(SubscriptionList* list, const Visit& visit)
{
    for (SubscriptionList* node = list; node; node = node->next) {
        if (node->siteType == kSiteTypeGroup)
            ForEachFeed(node->child, visit);
        else if (node->siteType == kSiteTypeRSS)
            visit(*node);
    }
}

CachedFeedsShown ShowCachedSubscriptions(NVWStaff* window)
{
    NVWStaff* staff = FindViewerStaff(window);
    if (!staff)
        return {};
    uint32_t feeds = 0;
    ForEachFeed(Viewer().GetSubscriptions(*staff), [&](SubscriptionList& subscription) {
        std::filesystem::path file;
        if ((subscription.flags & kSubscriptionFlagFetched) ||
            GetRdfCacheFile(subscription.accessURL.view(), file) != kNoErr || !IsExistFile(file))
            return;
        // The fetch stays due: only its result so far is shown. A cache
        // that cannot be read leaves the feed as it was.
        const int32_t errors = subscription.accessErrors;
        if (GetNewsFromRssCache(subscription) == kNoErr)
            ++feeds;
        else
            subscription.accessErrors = errors;
        UpdateSubscriptionViewerWindow(staff, subscription.sid, RowReveal::kRedrawOnly);
    });
    return {feeds, CountNews(Viewer().GetNews(*staff))};
}

/* ---- Refresh commands ---- */

void RefreshSubscription(NVWStaff* window)
{
    NVWStaff* staff = FindViewerStaff(window);
    if (!staff)
        return;
    SubscriptionList* subscriptions = Viewer().GetSubscriptions(*staff);
    std::span<const uint32_t> selections = Viewer().GetSelections(*staff);
    if (!selections.empty()) {
        for (uint32_t sid : selections)
            BrowserItemRefreshProc(FindSubscriptionByID(subscriptions, sid));
    } else if (SubscriptionList* current =
                   FindSubscriptionByID(subscriptions, Viewer().GetCurrentSubscriptionID(*staff))) {
        BrowserItemRefreshProc(current);
    } else {
        RefreshAllSubscription(subscriptions);
    }
    Viewer().SetCheckInterval(*staff, 0);
}

bool ResetSubscription(NVWStaff* window, uint32_t sid)
{
    NVWStaff* staff = FindViewerStaff(window);
    if (!staff)
        return false;
    SubscriptionList* feed = FindSubscriptionByID(Viewer().GetSubscriptions(*staff), sid);
    if (!feed || feed->siteType != kSiteTypeRSS)
        return false;
    feed->imageURL = std::string_view();
    feed->notBeforeTime = 0;
    if (std::optional<std::filesystem::path> iconFile = GetSiteIconFile(feed->iconURL.view()))
        DeleteFile(*iconFile);
    feed->iconURL = std::string_view();
    ForgetSiteIconChecks();
    std::filesystem::path file;
    if (GetRdfCacheFile(feed->accessURL.view(), file) == kNoErr) {
        ClearRssCacheDate(file);
        DeleteCacheRecord(file);
    }
    MarkAutoSave(staff);
    return true;
}

void ResetOneSubscription(NVWStaff* window)
{
    NVWStaff* staff = FindViewerStaff(window);
    if (!staff)
        return;
    ResetSubscription(staff, Viewer().GetCurrentSubscriptionID(*staff));
    RefreshSubscription(staff);
}
