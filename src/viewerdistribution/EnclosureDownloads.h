// Varnoke's side of enclosure downloads: the items whose enclosures go to
// the download agent (automatically after a refresh of a subscription that
// asks for it, or on the user's command), the addresses the web view hands
// over, the agent's report of a finished file, and the status line that
// counts the agent's downloads while it runs. Items are marked queued only
// after the agent answered 0; a refusal, a missing agent or a time-out
// leaves them unmarked (logged), so the next pass offers them again.
#pragma once

#include "model/NewsList.h"
#include "model/SubscriptionList.h"
#include "platform/Status.h"
#include "viewer/ViewerModel.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The site given with an address the web view hands over.
constexpr std::string_view kWebViewSite = "WebView";
// The title given with it.
constexpr std::string_view kWebDownloadTitle = "Download item";

// Results beside the message statuses: nothing to order (no item had an
// enclosure, or the address was empty), and the agent could not be started
// or did not come up in time.
constexpr OSStatus kDownloadNothingErr = -2;
constexpr OSStatus kDownloadAgentMissingErr = -4;

// An automatic pass runs no sooner than this after the one before, so that
// refreshes finishing close together share one pass.
constexpr uint32_t kAutoDownloadQuietSeconds = 5;
// How often the status line asks the agent for its count while it runs.
constexpr uint32_t kDownloadCountTicks = 120;

/* ---- Orders ---- */

// The order for the items' enclosures, in the order given: the address, the
// headline (UTF-8, the plain headline when the feed gave none) and the name
// of the item's subscription. Items without an enclosure, and nulls, are
// left out; empty text when none is left.
std::string BuildEnclosurePlist(std::span<NewsList* const> items);

// The order for one address the web view hands over; empty text for an
// empty address.
std::string BuildURLPlist(std::string_view url);

// Marks the items queued for download (nulls skipped) and notes the change.
void MarkNewsForDownload(ViewerState* viewer, std::span<NewsList* const> items);

/* ---- Handing over ---- */

// Called with the hand-over's result: 0 taken, kDownloadNothingErr,
// kDownloadAgentMissingErr, or the agent's refusal, kProcessNotFoundErr or
// kMessageTimeoutErr. May be called from the event loop after the caller
// returned.
using DownloadDone = std::function<void(OSStatus)>;

// Hands the items' enclosures to the download agent from a worker task,
// starting the agent (and waiting up to ten seconds for it) when it does not
// run. The items are remembered by their nid: an item the news list lost
// meanwhile is simply not marked. Items already on their way to the agent
// are left out, so no enclosure is ordered twice at once.
void DownloadEnclosures(ViewerState* viewer, std::span<NewsList* const> items, DownloadDone done = {});

// Hands one address to the agent the same way; no item is marked.
void DownloadURL(std::string_view url, DownloadDone done = {});

/* ---- Choosing the items ---- */

// The items of the news list, in list order, with an enclosure, none of the
// old, queued and downloaded marks, not on their way to the agent, and of a
// subscription that downloads its enclosures. Empty without a viewer.
std::vector<NewsList*> CollectNewsForDownload(ViewerState* viewer);

// The automatic pass, on every idle tick: nothing unless a refresh asked
// for it (needDownloadCheck) and more than kAutoDownloadQuietSeconds passed
// since the last pass; then the collected items go to the agent.
void CheckAutoDownload(ViewerState* viewer);

// The download command: the enclosures of `items` (the selected headlines)
// whatever their marks, since a command downloads again on purpose.
void DownloadPodCastings(ViewerState* viewer, std::span<NewsList* const> items);

/* ---- The subscriptions that download ---- */

struct DownloadSubscription {
    uint32_t sid = 0;
    std::string name;
};

// Every subscription of the tree that downloads its enclosures, depth first
// in tree order: the Undownload menu's items.
std::vector<DownloadSubscription> ListDownloadSubscriptions(const SubscriptionList* tree);

// Stops the subscription `sid` from downloading its enclosures and notes
// the change; false for an unknown `sid` or one that did not download.
bool UndownloadSubscription(ViewerState* viewer, uint32_t sid);

/* ---- The agent's count ---- */

// The status line's text for `count` downloads; empty for none.
std::string DownloadingStatusText(int16_t count);

// On every idle tick: every kDownloadCountTicks, while the agent runs, asks
// it for its count (without a worker task) and keeps "Downloading 3 enclosures"
// on the status stack while it is not 0. One question at a time.
void CheckDownloadStatus(ViewerState* viewer);

// Installs CheckAutoDownload and CheckDownloadStatus on the viewer's idle tick.
void InstallEnclosureDownloads();
