// Where an aggregator account's files live and how they read: the accounts
// file ("Sync Accounts.plist" in the support folder) and one queue of
// changes per account in the support folder's "sync" folder. The functions
// SyncService.h declares for the rest of the program are built on these;
// the conversation uses the queue's reading and dropping.
#pragma once

#include "platform/Status.h"
#include "sync/SyncData.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

constexpr char kSyncAccountsFileName[] = "Sync Accounts.plist";
constexpr char kSyncQueueFolderName[] = "sync";

// <support folder>/Sync Accounts.plist.
std::filesystem::path GetSyncAccountsFile();

// <support folder>/sync/<digest of user@server>.queue: a name no user or
// server text can steer out of its folder.
std::filesystem::path GetSyncQueueFile(const SyncAccount& account);

// "user@server": the account's key in the secret store.
std::string SyncSecretAccount(const SyncAccount& account);

// The same account: same user on the same server.
bool IsSameSyncAccount(const SyncAccount& a, const SyncAccount& b);

/* ---- The queue ---- */

// One change as a line of the queue file: kind, target and value separated
// by tabs, each with "%", tab, CR and LF escaped, ending with LF.
std::string EncodeSyncChange(const SyncChange& change);

// The changes of a queue file's text in order. A line that does not read
// (an unknown kind, a bad escape, a last line cut short by a crash) is left
// out and counted in `damaged` (may be null).
std::vector<SyncChange> DecodeSyncQueue(std::string_view text, size_t* damaged);

// The queued changes of the account, oldest first; none when there is no
// queue file.
std::vector<SyncChange> LoadQueuedSyncChanges(const SyncAccount& account);

// Removes the oldest `count` changes once the server has taken them,
// keeping every change queued after them (also ones queued meanwhile);
// the file is rewritten atomically, and removed when nothing is left.
OSStatus DropQueuedSyncChanges(const SyncAccount& account, size_t count);
