// Aggregator accounts in the running copy: the accounts are read at start
// and whenever another process changes them, the user's changes on their
// feeds are queued for the server, and every account synchronises when a
// viewer opens, on Refresh All, on 'SynN' and every 30 minutes, one run at
// a time in a worker task.
#pragma once

#include "platform/Messages.h"
#include "sync/SyncData.h"
#include "sync/SyncService.h"

#include <cstdint>
#include <functional>
#include <string>

// Ticks between two synchronisations the schedule starts.
constexpr uint32_t kSyncPeriodTicks = 60 * 60 * 30;

// Reads the accounts, starts the mirror's listening and installs the
// duties and the hooks of the 'SynN' and 'SynA' messages.
void InstallSyncDuty();

// Synchronises every account; `answer`, when given, is called once the run
// that starts after this request ends, with kNoErr and a one-line outcome
// or the first failure's status and reason. A request during a run starts
// one more run after it.
void RequestSync(MessageAnswer answer = {});
bool IsSyncRunning();

// The account sheet's sign-in: signs in, saves the account and password,
// reads the accounts again and synchronises; `done` gets the outcome.
void SignInSyncAccount(const SyncAccount& account, const std::string& password,
                       std::function<void(const SyncOutcome&)> done);
