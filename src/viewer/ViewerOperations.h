// The viewer's operations on its model, for the refresh cycle, the shell and
// the window's commands: one viewer state for the whole run, changed
// only here and drawn through its presenter. Every operation takes the
// viewer state first; null means the viewer that is open, and with no viewer
// open each does nothing and answers false, 0 or an empty value.
// No widget code: the window implements ViewerPresenter on top of this.
#pragma once

#include "model/NewsList.h"
#include "model/SubscriptionList.h"
#include "platform/Status.h"
#include "refresh/RefreshCycle.h"
#include "viewer/ViewerListeners.h"
#include "viewer/ViewerModel.h"
#include "viewer/ViewerPresenter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

/* ---- The open viewer ---- */

// The state an operation acts on: `window` itself, or the open viewer's
// when it is null (which is null when no viewer is open).
ViewerState* ResolveViewer(ViewerState* viewer);

// Opens the viewer's core: loads the model (OpenViewerModel), makes it the
// viewer every null argument means, indexes the global list for the state
// merge, announces hot news through `presenter`, loads the manual feeds (and,
// with Shift held, every due feed) from their caches and starts the idle
// tick. Returns the state, owned by the viewer until CloseNewsViewerCore.
// A viewer already open is returned as it is.
ViewerState* OpenNewsViewerCore(std::unique_ptr<ViewerPresenter> presenter);

// Stops the idle tick, detaches the viewer (downloads still running find
// their subscription gone and end without touching it), saves and frees the
// model (CloseViewerModel). Returns the save's status.
OSStatus CloseNewsViewerCore();

// The open viewer's state; null before OpenNewsViewerCore and after close.
ViewerState* GetViewerState();

// Whether the Shift key is held; read once when the viewer opens. The
// window installs the real reader; without one it is never held.
using ShiftKeyReader = bool (*)();
void SetShiftKeyReader(ShiftKeyReader reader);

/* ---- Status line ---- */

// Pushes `message` on the status stack and shows it; returns its key, 0 when
// nothing was pushed (no viewer).
uint32_t PushViewerStatus(ViewerState* viewer, std::string_view message);
// Removes the entry with that key; key 0 and unknown keys are ignored.
void PopViewerStatus(ViewerState* viewer, uint32_t kid);

/* ---- Rows and subscriptions ---- */

// Redraws the subscription's row (nothing for an unknown `sid`).
void AnnounceSubscriptionChange(ViewerState* viewer, uint32_t sid, RowReveal reveal);
// Notes that the row changed, for the next idle tick to draw with every
// other row and headline noted meanwhile (FlushViewerDrawing): the refresh
// cycle's way, so that a round of many feeds counts and paints once a tick.
void MarkSubscriptionRow(ViewerState* viewer, uint32_t sid, RowReveal reveal);

// Makes the subscription due now: clears its `prevCheckTime`, and the next
// idle tick checks at once.
void RefreshSubscriptionInViewer(ViewerState* viewer, uint32_t sid);

// Refresh All, as every caller performs it: every feed is due now (groups'
// members too), the next idle tick checks at once, and the duties installed
// for it run (the aggregator accounts synchronise).
void RefreshAllInViewer(ViewerState* viewer);

// The subscription `sid` is still in the tree.
bool IsLiveSubscription(ViewerState* viewer, uint32_t sid);

// Moves the subscription's freshly parsed items (its `news`) to the end of
// the global list, keeping the merge's index in step, notes them for the
// next idle tick to show and marks an auto-save; with kNamedByChannel the
// subscriptions file is saved at once. Returns the number of items moved.
// O(items moved).
uint32_t AppendNewsToViewer(ViewerState* viewer, SubscriptionList& subscription, ChannelNaming naming);

// Asks for the description pane's summary of `sid` to be drawn again on the
// next idle tick, when `sid` is the current subscription.
void ShowPreviewDescription(ViewerState* viewer, uint32_t sid);

// Adds the chain `feeds` (made for this, e.g. by the OPML reader) under the
// folder named `title` ("[ OPML ]" when empty): an existing folder of that
// name, or a new one at the end of the top level. The chain's orders are
// moved above every existing order; the feeds are due at once. The chain is
// taken over, also when there is no viewer (it is then freed). Returns the
// folder's `sid`, 0 when nothing was added.
uint32_t SubscribeFeedsInViewer(ViewerState* viewer, std::string_view title, SubscriptionList* feeds);

// Rows an importer linked into the tree itself (importexport/): each drawn
// (a group before its members), the new feeds due at the next tick, and the
// subscriptions file saved at once. Returns the save's status; kNoErr when
// nothing was added or no viewer is open.
OSStatus ShowImportedSubscriptions(ViewerState* viewer, std::span<const uint32_t> sids);

// Removes the subscription `sid` (a group with its members): its items
// leave the global list, its cache file and its launch-time history are
// deleted, then the node is freed. Refused, with kGenericErr, while a fetch
// runs on it or on a member; kFileNotFoundErr for an unknown `sid`.
OSStatus RemoveSubscriptionFromViewer(ViewerState* viewer, uint32_t sid);

// Enclosures of new items wait for the automatic download check.
void RequestDownloadCheck(ViewerState* viewer);

// Notes one model change for the coalesced auto-save.
void MarkAutoSave(ViewerState* viewer);

/* ---- New rows ---- */

// A folder named `name` (cut to the name field) at the top of the order,
// at the top level; its `sid`, 0 for an empty name or no viewer.
uint32_t AddFolderToViewer(ViewerState* viewer, std::string_view name);

// The find field's words (at most 63 bytes of them) kept as a keyword list
// at the top level; a list of that name is chosen instead of a second one.
// Its `sid`, 0 for empty words or no viewer.
constexpr size_t kKeywordListNameBytes = 63;
uint32_t AddKeywordListToViewer(ViewerState* viewer, std::string_view words);

// Appends the template a new-subscription sheet filled, at the end of the
// top level, and makes it the current row. Checked again first, since the
// tree may have changed while the sheet was open: a feed whose address is
// subscribed meanwhile, or a keyword list whose name is, gives the existing
// row instead; a folder or mail account whose name is taken meanwhile, a
// feed without an address, or an empty name gives 0 (logged).
uint32_t AppendSubscriptionToViewer(ViewerState* viewer, const SubscriptionList& rowTemplate);

// Whether a subscription has that name, or that feed address.
bool IsSubscribedName(ViewerState* viewer, std::string_view name);
bool IsSubscribedURL(ViewerState* viewer, std::string_view url);

/* ---- Watching the tree ---- */

// A window other than the viewer that shows which feeds are subscribed (the
// preset feed list) is told after rows were added to the tree or removed
// from it. One watcher; null removes it. The viewer's presenter calls
// NotifySubscriptionsWatcher once the change is drawn.
using SubscriptionsWatcher = void (*)();
void SetSubscriptionsWatcher(SubscriptionsWatcher watcher);
void NotifySubscriptionsWatcher();

/* ---- Watching the user's changes ---- */

// The user's marks on items and edits of subscriptions are told to the
// viewer's listeners (ViewerListeners.h: ListenToViewer), each of them once.

/* ---- Settings changed ---- */

// The toolbar's mode and size again from the settings.
void AnnounceToolbarChange(ViewerState* viewer);
// Every headline row redrawn; their height again with `adjustHeight`.
void AnnounceHeadlineChange(ViewerState* viewer, bool adjustHeight);
// The description pane's fonts again, and the shown item's page made anew
// unless the pane shows a web page.
void AnnounceDescriptionChange(ViewerState* viewer);
// The subscription pane's rows and counts again, after a settings change.
void AnnounceSubscriptionsChange(ViewerState* viewer);

/* ---- Work for the idle tick ---- */

// Saves the subscriptions and history files now, unless a worker runs
// (then the next auto-save does); clears `markCount` when it saved.
// Prints "DirectSaving...". True when it saved.
bool ForceDirectSave(ViewerState* viewer);

// Hides a window on the next idle tick: a task between its waits must not
// hide a window itself. `hide` runs once, on the main loop.
void RegisterDeferredHideWindow(std::function<void()> hide);
// The hide waiting for the idle tick, taken; empty when none.
std::function<void()> TakeDeferredHideWindow();

/* ---- Subscribing by address ---- */

// The default interval of a feed subscribed by its address alone.
constexpr CheckType kSubscribeURLCheckType = kCheckEveryHour;

// Subscribes to the feed at `url`: an http or https address or one of its
// feed: forms ("feed://host/x", "feed:https://host/x"). When a subscription
// with that feed URL exists it becomes the current one; otherwise a feed is
// added at the end of the top level (order = highest + 1, named by its URL
// until its channel title names it, checked hourly) and is due at once.
// Returns its `sid`, 0 for an address that is not a web address.
uint32_t SubscribeURLInViewer(ViewerState* viewer, std::string_view url);

// The adding half of the above, for an address already checked.
uint32_t SubscribeFeedURL(ViewerState* viewer, std::string_view httpURL, CheckType checkType = kSubscribeURLCheckType);

// Quick subscribing to the page shown. Given the page's source, keeps as
// `quickSubscribeURL` the first feed it links (read as a browser reads its
// link tags, against `pageURL`) that no subscription reads, and returns it;
// "" when there is none.
std::string GetCurrentFeed(ViewerState* viewer, std::string_view html, std::string_view pageURL);
// Subscribes to that feed: checked at each start, at the end of the top
// level, selected and due at once. 0, with nothing added, when there is none
// or a subscription reads it by now.
uint32_t QuickSubscribeInViewer(ViewerState* viewer);

// What another program hands over after "feed:" ("//host/x", "http://...",
// "https://..."), subscribed as the matching feed address.
constexpr std::string_view kFeedMessageScheme = "feed:";
uint32_t SubscribeFeedMessageURL(ViewerState* viewer, std::string_view url);

// An address the user typed: one without a feed, http or https scheme is
// taken as an http address. Trimming is the caller's.
uint32_t SubscribeTypedURL(ViewerState* viewer, std::string_view typed);

/* ---- Diagnostics ---- */

// Print to standard output, changing nothing: the subscriptions that have
// an image, and the permanent news.
void DumpImageSubscriptions(const SubscriptionList* tree);
void DumpPermanentNews(const NewsList* list);

/* ---- Hot news ---- */

// The hot-news list's name.
constexpr std::string_view kHotNewsListName = "! Hot NEWS !";

// Announces an item a keyword filter made hot: its sound alone when it has
// no effect, a desktop notification for "Notification", otherwise a ticker entry
// named by its subscription; then makes sure the tree has the hot-news list.
// Installed as the state merge's announcer while the viewer is open.
void AnnounceHotNews(ViewerState* viewer, NewsList& news);

// Marks the item `nid` read (ReadNews: retained, and the retained items
// saved, when its subscription keeps read items, and the listeners told), as
// the ticker's F7 and F8 keys and the headline list do. False when the item
// is unknown or was read already.
bool MarkNewsReadInViewer(ViewerState* viewer, uint32_t nid);

/* ---- For the idle tick ---- */

// Draws the rows and headlines noted since the last call as one batch
// (ViewerPresenter::DrawBatch); those of subscriptions removed meanwhile are
// dropped. False when nothing was noted. O(noted rows x subscriptions).
bool FlushViewerDrawing();

// The subscription whose description summary waits to be drawn, cleared as
// it is taken; 0 when none.
uint32_t TakeDeferredPreviewDescription();

// What the viewer's opening showed from the cache files, until taken once.
std::optional<CachedFeedsShown> TakeCachedFeedsShown();

// The open viewer's presenter; null when none is open.
ViewerPresenter* GetViewerPresenter();
