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

// The viewer's face; only called once FindViewerState found its state.
static RefreshViewer& Viewer()
{
    return *GetRefreshViewer();
}

/* ---- Checks driven by the viewer ---- */

// Starts a download for each due feed, in tree order, until every worker
// slot is taken or nothing is due; true when something was due.
static bool StartDueSubscriptions(ViewerState* viewer)
{
    bool due = false;
    while (CountRunningThreads() < kMaxRunningThreads) {
        SubscriptionList* subscription = FindTimeUpSubscription(Viewer().GetSubscriptions(*viewer));
        if (!subscription)
            break;
        due = true;
        if (subscription->siteType == kSiteTypeRSS && GetNewsFromRssSite(*subscription) == kNoErr)
            MarkAutoSave(viewer);
    }
    return due;
}

void CheckAutoSubscriptions(ViewerState* viewer)
{
    viewer = FindViewerState(viewer);
    if (!viewer)
        return;
    const uint32_t now = TickCount();
    if (now - Viewer().GetPrevCheckTicks(*viewer) < Viewer().GetCheckInterval(*viewer))
        return;
    NoteRefreshCheck(CountTimeUpSubscriptions(Viewer().GetSubscriptions(*viewer), GetDateTime()));
    if (CountRunningThreads() < kMaxRunningThreads) {
        if (StartDueSubscriptions(viewer)) {
            Viewer().SetCheckInterval(*viewer, kRefreshStartedTicks);
        } else {
            Viewer().ExecAutoSave(*viewer);
            Viewer().SetCheckInterval(*viewer, kRefreshIdleTicks);
        }
    }
    Viewer().SetPrevCheckTicks(*viewer, now);
}

void FillFreedFetchSlots()
{
    ViewerState* viewer = FindViewerState(nullptr);
    // Only while the tick's check is starting feeds: a check that found
    // nothing due, or one still to come after a pause, is the tick's.
    if (viewer && Viewer().GetCheckInterval(*viewer) == kRefreshStartedTicks)
        StartDueSubscriptions(viewer);
}

// Parses the cached document of every subscription `next` hands out.
template <typename Next> static void LoadFromCaches(ViewerState* viewer, const Next& next)
{
    while (SubscriptionList* subscription = next(Viewer().GetSubscriptions(*viewer))) {
        if (subscription->siteType != kSiteTypeRSS)
            continue;
        GetNewsFromRssCache(*subscription);
        AnnounceSubscriptionChange(viewer, subscription->sid, RowReveal::kRedrawOnly);
    }
}

void CheckManualSubscriptions(ViewerState* viewer)
{
    viewer = FindViewerState(viewer);
    if (viewer)
        LoadFromCaches(viewer, [](SubscriptionList* list) { return FindManualSubscription(list); });
}

void PreCheckAutoSubscriptions(ViewerState* viewer)
{
    viewer = FindViewerState(viewer);
    if (viewer)
        LoadFromCaches(viewer, [](SubscriptionList* list) { return FindTimeUpSubscription(list); });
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

CachedFeedsShown ShowCachedSubscriptions(ViewerState* viewer)
{
    viewer = FindViewerState(viewer);
    if (!viewer)
        return {};
    uint32_t feeds = 0;
    ForEachFeed(Viewer().GetSubscriptions(*viewer), [&](SubscriptionList& subscription) {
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
        AnnounceSubscriptionChange(viewer, subscription.sid, RowReveal::kRedrawOnly);
    });
    return {feeds, CountNews(Viewer().GetNews(*viewer))};
}

/* ---- Refresh commands ---- */

void RefreshSubscription(ViewerState* viewer)
{
    viewer = FindViewerState(viewer);
    if (!viewer)
        return;
    SubscriptionList* subscriptions = Viewer().GetSubscriptions(*viewer);
    std::span<const uint32_t> selections = Viewer().GetSelections(*viewer);
    if (!selections.empty()) {
        for (uint32_t sid : selections)
            BrowserItemRefreshProc(FindSubscriptionByID(subscriptions, sid));
    } else if (SubscriptionList* current =
                   FindSubscriptionByID(subscriptions, Viewer().GetCurrentSubscriptionID(*viewer))) {
        BrowserItemRefreshProc(current);
    } else {
        RefreshAllSubscription(subscriptions);
    }
    Viewer().SetCheckInterval(*viewer, 0);
}

bool ResetSubscription(ViewerState* viewer, uint32_t sid)
{
    viewer = FindViewerState(viewer);
    if (!viewer)
        return false;
    SubscriptionList* feed = FindSubscriptionByID(Viewer().GetSubscriptions(*viewer), sid);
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
    MarkAutoSave(viewer);
    return true;
}

void ResetOneSubscription(ViewerState* viewer)
{
    viewer = FindViewerState(viewer);
    if (!viewer)
        return;
    ResetSubscription(viewer, Viewer().GetCurrentSubscriptionID(*viewer));
    RefreshSubscription(viewer);
}
