// The command line's aggregator orders: "--add-account URL USER
// [--insecure]" signs in with the API password read from standard input
// and saves the account, whether or not Varnoke runs; "--sync-now" asks the
// running copy to synchronise at once. Also the two 'Rssv' messages behind
// them, and the hooks the running copy answers them through.
#pragma once

#include "platform/CommandLine.h"
#include "platform/FourCharCode.h"
#include "platform/Messages.h"

#include <functional>
#include <optional>

constexpr FourCharCode kEventSyncNow = MakeFourCharCode("SynN");             // none; reply: the outcome as text
constexpr FourCharCode kEventSyncAccountsChanged = MakeFourCharCode("SynA"); // none; no reply

// Performs the order when the line gives --add-account or --sync-now and
// returns the exit status (0, 1 on failure, 2 on a usage error); null for
// any other command line. Creates its own QCoreApplication.
std::optional<int> RunSyncOption(const CommandLine& line, int argc, char** argv);

/* ---- In the running copy ---- */

// Synchronises every account and calls `answer` once with kNoErr and a
// one-line outcome, or a failure status and its reason. Set by the shell
// once the mirror is wired; without it 'SynN' answers that nothing can
// synchronise yet.
using SyncNowHook = std::function<void(MessageAnswer answer)>;
void SetSyncNowHook(SyncNowHook hook);

// Called when another process changed the accounts file.
void SetSyncAccountsChangedHook(std::function<void()> hook);

// Installs the handlers of 'SynN' and 'SynA', which call the hooks.
void InstallSyncMessageHandlers();
