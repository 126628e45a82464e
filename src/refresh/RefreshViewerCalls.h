// The refresh cycle's calls on the viewer that fills its model, each doing
// nothing without one, and the bookkeeping its two files share. Private to
// RefreshCycle.cpp (the tasks) and RefreshChecks.cpp (the checks and
// commands the viewer drives).
#pragma once

#include "refresh/RefreshViewer.h"

#include <cstdint>
#include <string_view>

// The open viewer's state (or `window`), null when no viewer is open.
static inline NVWStaff* FindViewerStaff(NVWStaff* window)
{
    return GetRefreshViewer() ? GetRefreshViewer()->ResolveWindow(window) : nullptr;
}

/* ---- The viewer's operations, nothing without a viewer ---- */

static inline uint32_t RegistStatusViewerWindow(NVWStaff* window, std::string_view message)
{
    return GetRefreshViewer() ? GetRefreshViewer()->RegistStatus(window, message) : 0;
}

static inline void UnregistStatusViewerWindow(NVWStaff* window, uint32_t kid)
{
    if (GetRefreshViewer())
        GetRefreshViewer()->UnregistStatus(window, kid);
}

static inline void UpdateSubscriptionViewerWindow(NVWStaff* window, uint32_t sid, RowReveal reveal)
{
    if (GetRefreshViewer())
        GetRefreshViewer()->UpdateSubscription(window, sid, reveal);
}

static inline void AppendNewsInViewerWindow(NVWStaff* window, SubscriptionList& subscription, ChannelNaming naming)
{
    if (GetRefreshViewer())
        GetRefreshViewer()->AppendNews(window, subscription, naming);
}

static inline void UpdatePreDescriptionViewerWindow(NVWStaff* window, uint32_t sid)
{
    if (GetRefreshViewer())
        GetRefreshViewer()->UpdatePreDescription(window, sid);
}

static inline void NeedDownloadCheckViewerWindow(NVWStaff* window)
{
    if (GetRefreshViewer())
        GetRefreshViewer()->NeedDownloadCheck(window);
}

static inline void SubscribeFeedsInViewerWindow(NVWStaff* window, std::string_view title, SubscriptionList* feeds)
{
    if (GetRefreshViewer())
        GetRefreshViewer()->SubscribeFeeds(window, title, feeds);
    else
        DisposeSubscriptionList(feeds);
}

static inline OSStatus RemoveSubscriptionViewerWindow(NVWStaff* window, uint32_t sid)
{
    return GetRefreshViewer() ? GetRefreshViewer()->RemoveSubscription(window, sid) : kFileNotFoundErr;
}

static inline void MarkAutoSave(NVWStaff* window)
{
    if (GetRefreshViewer())
        GetRefreshViewer()->MarkAutoSave(window);
}

// The round's bookkeeping at a refresh check, with `dueNow` feeds due: the
// round ends when nothing is due or running, else counts what it holds.
void NoteRefreshCheck(uint32_t dueNow);

// Forgets this run's site icon checks, so that a reset feed asks again.
void ForgetSiteIconChecks();
