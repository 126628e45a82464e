// The refresh cycle's calls on the viewer that fills its model, each doing
// nothing without one, and the bookkeeping its two files share. Private to
// RefreshCycle.cpp (the tasks) and RefreshChecks.cpp (the checks and
// commands the viewer drives).
#pragma once

#include "refresh/RefreshViewer.h"

#include <cstdint>
#include <string_view>

// The open viewer's state (or `given`), null when no viewer is open.
static inline ViewerState* FindViewerState(ViewerState* viewer)
{
    return GetRefreshViewer() ? GetRefreshViewer()->ResolveViewer(viewer) : nullptr;
}

/* ---- The viewer's operations, nothing without a viewer ---- */

static inline uint32_t PushViewerStatus(ViewerState* viewer, std::string_view message)
{
    return GetRefreshViewer() ? GetRefreshViewer()->RegisterStatus(viewer, message) : 0;
}

static inline void PopViewerStatus(ViewerState* viewer, uint32_t kid)
{
    if (GetRefreshViewer())
        GetRefreshViewer()->UnregisterStatus(viewer, kid);
}

static inline void AnnounceSubscriptionChange(ViewerState* viewer, uint32_t sid, RowReveal reveal)
{
    if (GetRefreshViewer())
        GetRefreshViewer()->UpdateSubscription(viewer, sid, reveal);
}

static inline void AppendNewsToViewer(ViewerState* viewer, SubscriptionList& subscription, ChannelNaming naming)
{
    if (GetRefreshViewer())
        GetRefreshViewer()->AppendNews(viewer, subscription, naming);
}

static inline void ShowPreviewDescription(ViewerState* viewer, uint32_t sid)
{
    if (GetRefreshViewer())
        GetRefreshViewer()->UpdatePreDescription(viewer, sid);
}

static inline void RequestDownloadCheck(ViewerState* viewer)
{
    if (GetRefreshViewer())
        GetRefreshViewer()->NeedDownloadCheck(viewer);
}

static inline void SubscribeFeedsInViewer(ViewerState* viewer, std::string_view title, SubscriptionList* feeds)
{
    if (GetRefreshViewer())
        GetRefreshViewer()->SubscribeFeeds(viewer, title, feeds);
    else
        DisposeSubscriptionList(feeds);
}

static inline OSStatus RemoveSubscriptionFromViewer(ViewerState* viewer, uint32_t sid)
{
    return GetRefreshViewer() ? GetRefreshViewer()->RemoveSubscription(viewer, sid) : kFileNotFoundErr;
}

static inline void MarkAutoSave(ViewerState* viewer)
{
    if (GetRefreshViewer())
        GetRefreshViewer()->MarkAutoSave(viewer);
}

// The round's bookkeeping at a refresh check, with `dueNow` feeds due: the
// round ends when nothing is due or running, else counts what it holds.
void NoteRefreshCheck(uint32_t dueNow);

// Forgets this run's site icon checks, so that a reset feed asks again.
void ForgetSiteIconChecks();
