// Sending the account's queued changes: item states through edit-tag in
// batches, subscriptions through quickadd and subscription/edit one by
// one, each batch leaving the queue on disk only once the server took it.
#pragma once

#include "net/NetAwait.h"
#include "sync/SyncConversation.h"

#include <cstddef>

// Item ids one edit-tag call carries.
constexpr size_t kEditTagBatch = 250;

// Sends the queue oldest first. A batch the server refuses for good (a 4xx
// answer other than a refused sign-in) is dropped with a log line, so one
// bad change cannot hold back the rest; any other failure stops the sending
// and keeps that batch and everything after it for the next time.
NetTask SendQueuedSyncChanges(SyncSession& session);
