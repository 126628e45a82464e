// What the rest of Varnoke asks of an aggregator account: the accounts kept
// in the support folder, the queue of changes waiting for the server, and
// the two conversations with it (adding an account, synchronising one).
// Both conversations run as steps of a worker task and never block the
// event loop; the mirror of the account in the subscription tree is not
// their business (they hand over plain data, SyncData.h).
#pragma once

#include "net/NetAwait.h"
#include "platform/Status.h"
#include "sync/SyncData.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The accounts as saved in the support folder; none when the file is
// missing, and a diagnostic when it is damaged.
std::vector<SyncAccount> LoadSyncAccounts();
OSStatus SaveSyncAccounts(const std::vector<SyncAccount>& accounts);

// Appends changes to the account's queue on disk at once; they are sent at
// the start of the next synchronisation, and leave the queue only once the
// server has taken them, so that nothing the user did is lost while the
// server cannot be reached.
OSStatus QueueSyncChanges(const SyncAccount& account, const std::vector<SyncChange>& changes);
size_t CountQueuedSyncChanges(const SyncAccount& account);

// The outcome of a conversation: kNoErr, or a status with a one-line
// reason fit for the status line and the command line ("the server refused
// the user name or password").
struct SyncOutcome {
    OSStatus status = kNoErr;
    std::string message;
};

// Items whose contents were fetched, of the items listed as new.
struct SyncProgress {
    size_t fetched = 0;
    size_t listed = 0;
};

// Signs in with `password`; on success saves the account (replacing one of
// the same user and server) and keeps the password in the secret store.
NetTask AddSyncAccount(SyncAccount account, std::string password, SyncOutcome* outcome);

// Sends the queued changes, then reads the account into `snapshot`:
// categories, subscriptions, the contents of the items `isKnown` does not
// know (by long-form id), and the read and starred ids of the recent
// window. `progress` is called as batches of contents arrive.
NetTask SynchroniseAccount(SyncAccount account, std::function<bool(std::string_view itemId)> isKnown,
                           std::function<void(const SyncProgress&)> progress, SyncSnapshot* snapshot,
                           SyncOutcome* outcome);
