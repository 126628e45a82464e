// The feed refresh cycle: the idle tick's check that starts the next due
// download, the download tasks themselves (a conditional GET into the feed's
// cache file with redirects and retries, or the platform's URL download
// service), the parse of the fetched or cached document into the viewer's
// model, and the refresh commands. Scheduling rules and cache file names are
// RefreshSchedule.h's; the model changes go through the viewer's operations.
#pragma once

#include "model/SubscriptionList.h"
#include "platform/Status.h"

#include <cstdint>
#include <string_view>

struct ViewerState;

// Results besides the HTTP client's and the parsers'.
constexpr OSStatus kRefreshCacheUnreadableErr = -3; // the cached document is missing, empty or unreadable
constexpr OSStatus kRefreshRestrictedErr = -4;      // a restricted site, or a redirect to a status page

// The alternative path's attempts and its limit per attempt (15 s).
constexpr uint32_t kURLServiceAttempts = 3;
constexpr uint32_t kURLServiceLimitTicks = 900;

/* ---- Driven by the viewer ---- */

// The idle tick's refresh check. Nothing happens until `interval` ticks have
// passed since `prevASTicks`; then, while fewer than kMaxRunningThreads
// workers run, the next due subscription is stamped and, for a feed, its
// download started, again until the free slots are filled or nothing is
// due (`interval` = 3 ticks); with nothing due at all, the auto-save check
// runs (`interval` = 60 s). `prevASTicks` becomes now.
void CheckAutoSubscriptions(ViewerState* viewer);
// Between ticks, while the check is starting feeds: a download that ended
// freed a slot, and the next due feeds take the free slots at once, in the
// same order the tick takes them. Called on the event loop after the end.
void FillFreedFetchSlots();

// At open: every manual feed (then, for PreCheck, every due feed, which is
// stamped so that none is fetched before its interval) is parsed from its
// cache file, without network access, and its row redrawn.
void CheckManualSubscriptions(ViewerState* viewer);
void PreCheckAutoSubscriptions(ViewerState* viewer);
// Shows every feed that has a cache file and was not read yet in this run
// from that file, at once, as a start does before the first fetches; the
// feeds stay as due as they were. Returns the feeds read and the items the
// model then holds.
struct CachedFeedsShown {
    uint32_t feeds = 0;
    uint32_t items = 0;
};
CachedFeedsShown ShowCachedSubscriptions(ViewerState* viewer);

/* ---- Downloads ---- */

// Starts the download task of the feed `subscription` (in the open viewer's
// tree): sets `thread` and raises the counters. kParamErr for a node that is
// not a feed or a feed synchronised with an aggregator account (its server
// fetches it), kGenericErr while a download of it already runs, kMemFullErr
// when the task cannot be made (nothing changes then).
// The task re-finds its subscription by `sid` after every wait and ends
// without touching it once it is gone (removed, or the viewer closed).
OSStatus GetNewsFromRssSite(SubscriptionList& subscription);

// Parses the feed's cached document (Atom or RSS, never OPML) without any
// network access, as a fresh download would, and stores the result in
// `accessErrors` (0, a parser's negative result, or
// kRefreshCacheUnreadableErr); `accessState` is not changed.
OSStatus GetNewsFromRssCache(SubscriptionList& subscription);

// Feed downloads running now (gRunningRssThreads); CountRunningThreads()
// counts them with every other worker.
uint32_t CountRunningRssThreads();

// The round of downloads under way: the feeds that were due when it began
// or became due during it, and how many of them have ended. Both 0 when no
// feed is being fetched (set at each refresh check).
struct RefreshRound {
    uint32_t total = 0;
    uint32_t done = 0;
};
RefreshRound GetRefreshRound();

// Stops the round: every feed still due is stamped as checked now, so that
// none is fetched before its interval, and the running fetches are
// cancelled; their feeds keep the news and the state they had.
void StopRefreshRound(ViewerState* viewer);

// How feeds are fetched in this run: by the program's own conditional GET
// (the configuration's use-cache value set) or by the platform's URL download
// service. Chosen at the first download from UsesFeedCache(); choosing
// beforehand (tools and tests) fixes it.
enum class RefreshDownloadMethod { kConditionalGet, kURLService };
void ChooseRefreshDownloadMethod(RefreshDownloadMethod method);

/* ---- Moves ---- */

// Whether a feed that answered from `to` after permanent redirects (301,
// 308) takes that address: an http or https address that fits, and never
// from https to http. The refresh adopts it only after the document there
// parsed as a feed and when no other subscription reads it.
bool IsAcceptableMove(std::string_view from, std::string_view to);

/* ---- Refresh commands ---- */
// Each makes the next idle tick check at once (`interval` = 0).

// The selected subscriptions (a group with its whole subtree), or the current
// one, or with neither every subscription, become due now.
void RefreshSubscription(ViewerState* viewer);

// For the feed `sid`: forgets its image and icon (they are looked for
// again), clears its cache file's date and drops its cache record (the next
// request carries neither If-Modified-Since nor If-None-Match). False, with
// nothing changed, for anything but a feed.
bool ResetSubscription(ViewerState* viewer, uint32_t sid);

// For the current feed: forgets its image and icon (they are looked for
// again) and clears its cache file's date (the next request carries no
// If-Modified-Since); then refreshes as RefreshSubscription does.
void ResetOneSubscription(ViewerState* viewer);
