// The mirror of aggregator accounts in the subscription tree: an account's
// categories become groups and its subscriptions feeds, by the import
// rule's one level of groups; its items enter through the ordinary parse
// and merge; the read and starred ids become read and permanent marks; and
// the user's marks and edits on mirrored feeds become changes for the
// server. Talking to the server is not this library's business: the shell
// hands it snapshots (SyncData.h) and takes its changes through a sink.
#pragma once

#include "net/NetAwait.h"
#include "platform/Status.h"
#include "sync/SyncData.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct ViewerState;
struct SubscriptionList;

/* ---- Accounts in the tree ---- */

// The short tag a mirrored node keeps in its `account` field: the same for
// the same server and user, different for different ones.
std::string SyncAccountTag(const SyncAccount& account);
// The name the account is shown by: its own, else the server's host.
std::string SyncAccountDisplayName(const SyncAccount& account);

// Whether `node` (a feed or a group) is mirrored from the account.
bool IsMirroredBy(const SubscriptionList& node, const SyncAccount& account);

// The group a category's feeds go into: the label, or "label (account)"
// when a top-level group of that name exists that is not the account's;
// cut to the name field.
std::string MirrorGroupName(const SubscriptionList* tree, const SyncAccount& account, std::string_view label);

/* ---- Applying a snapshot ---- */

struct SyncMirrorResult {
    uint32_t groupsAdded = 0;
    uint32_t feedsAdded = 0;
    uint32_t feedsRemoved = 0; // left the account
    uint32_t feedsKept = 0;    // left the account, kept for the permanent news they hold
    uint32_t feedsRenamed = 0;
    uint32_t feedsMoved = 0;
    uint32_t feedsLocal = 0;   // subscribed here already, outside the account: left as they are
    uint32_t itemsMapped = 0;  // items of the snapshot now known here
    uint32_t itemsSkipped = 0; // items of no feed mirrored here
    uint32_t markedRead = 0;
    uint32_t held = 0;     // starred there, made permanent here
    uint32_t released = 0; // permanent here, no longer starred there
};

// Makes the open viewer's tree (or `window`'s) mirror the snapshot of the
// account: groups and feeds added, renamed, moved and removed (a feed that
// left the account goes as the user's removal takes it, unless it holds
// permanent news: it then stays, and its items are no longer the account's);
// each feed's new items written to its cache document and parsed in; the
// read and starred ids applied; an item permanent here, known to come from
// the account and not starred there, released. The item map is saved. The
// changes it makes are never sent back as the user's. Nothing without a
// viewer. O(tree × feeds + news + items).
SyncMirrorResult ApplySyncSnapshot(ViewerState* viewer, const SyncAccount& account, const SyncSnapshot& snapshot);

// The same as steps of a worker task: the tree, then each feed's items,
// then the states, with a turn of the event loop between two steps, so that
// a large account's first synchronisation never holds up the window. Each
// step finds its nodes again; a change the user makes between two steps is
// the user's (it is reported). kGenericErr when no viewer is open (any more).
NetTask ApplySyncSnapshotInSteps(ViewerState* viewer, SyncAccount account, SyncSnapshot snapshot,
                                 SyncMirrorResult* result);

// Whether the item `itemId` of the account is known here (its contents need
// not be fetched again): the `isKnown` the synchronisation asks.
bool IsKnownSyncItem(const SyncAccount& account, std::string_view itemId);

// The account's item map is read again from its file at the next use (a
// test's way to see what a later run finds).
void ForgetSyncMirrorState();

/* ---- The user's changes ---- */

// Where the changes go: the shell queues them for the account's server.
using SyncChangeSink = std::function<void(const SyncAccount& account, std::vector<SyncChange> changes)>;

// Listens to the viewer's marks and subscription edits, turning those on
// the accounts' feeds into changes for `sink`: reading (mark all read too)
// gives kMarkRead, making permanent kStar, releasing kUnstar, a renamed
// feed kRename, a removed one kUnsubscribe, one moved into an account's
// group kSubscribe with the category, and one moved out of them
// kUnsubscribe (it is then an ordinary feed, fetched here). Items the
// account does not know here give nothing.
void StartSyncMirror(std::vector<SyncAccount> accounts, SyncChangeSink sink);
void StopSyncMirror();

/* ---- Progress in the status line ---- */

// "Synchronising: 1,200 of 50,000 items", or "Synchronising NAME..." before
// anything was listed.
std::string SyncProgressText(const SyncAccount& account, size_t fetched, size_t listed);

// Shows the account's progress on the viewer's status line, replacing its
// previous progress and its last failure.
void ShowSyncProgress(ViewerState* viewer, const SyncAccount& account, size_t fetched, size_t listed);
// Ends it: the progress goes; a failure (`status` not kNoErr) is logged and
// its message stays on the status line until the account's next
// synchronisation begins.
void EndSyncProgress(ViewerState* viewer, const SyncAccount& account, OSStatus status, std::string_view message);
