// The running copy's side of aggregator accounts: the protocol library
// talks to the server and the mirror turns its snapshots into the tree;
// this file decides when, keeps one run at a time and answers the
// messages and the sheet.
#include "shell/SyncDuty.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Tasks.h"
#include "shell/SyncOptions.h"
#include "syncmirror/SyncMirror.h"
#include "viewer/ViewerIdle.h"

#include <utility>
#include <vector>

namespace {

struct SyncSchedule {
    std::vector<SyncAccount> accounts;
    bool running = false;
    bool again = false;                 // a request came during the run
    std::vector<MessageAnswer> waiting; // answers for the next run
    uint32_t lastStartTicks = 0;
    bool started = false; // a run has started in this process
};

SyncSchedule gSync;

} // namespace

// The user's marks and edits on an account's feeds wait on disk for the
// next run.
static void QueueChanges(const SyncAccount& account, std::vector<SyncChange> changes)
{
    if (changes.empty())
        return;
    if (OSStatus status = QueueSyncChanges(account, changes); status != kNoErr)
        LogFailure("%zu changes for %s could not be queued (%d)", changes.size(),
                   SyncAccountDisplayName(account).c_str(), int(status));
}

static void ReadAccounts()
{
    gSync.accounts = LoadSyncAccounts();
    StopSyncMirror();
    StartSyncMirror(gSync.accounts, QueueChanges);
}

static WorkerTask SyncAllTask()
{
    do {
        gSync.again = false;
        gSync.lastStartTicks = TickCount();
        std::vector<MessageAnswer> answers = std::exchange(gSync.waiting, {});
        OSStatus result = kNoErr;
        std::string outcome;
        const std::vector<SyncAccount> accounts = gSync.accounts;
        if (accounts.empty()) {
            result = kFileNotFoundErr;
            outcome = "there is no aggregator account: add one with varnoke --add-account";
        }
        for (const SyncAccount& account : accounts) {
            ShowSyncProgress(nullptr, account, 0, 0);
            SyncSnapshot snapshot;
            SyncOutcome conversation;
            // Named, not temporaries of the co_await: g++ 12 destroys such
            // temporaries twice when the coroutine resumes.
            std::function<bool(std::string_view)> isKnown = [account](std::string_view itemId) {
                return IsKnownSyncItem(account, itemId);
            };
            std::function<void(const SyncProgress&)> progress = [account](const SyncProgress& step) {
                ShowSyncProgress(nullptr, account, step.fetched, step.listed);
            };
            co_await SynchroniseAccount(account, std::move(isKnown), std::move(progress), &snapshot, &conversation);
            std::string line = SyncAccountDisplayName(account) + ": ";
            if (conversation.status == kNoErr) {
                // In steps: a large account's first harvest would hold up
                // the window for seconds.
                SyncMirrorResult mirrored;
                SyncAccount mirroredAccount = account;
                const size_t feeds = snapshot.feeds.size();
                OSStatus applied = co_await ApplySyncSnapshotInSteps(nullptr, std::move(mirroredAccount),
                                                                     std::move(snapshot), &mirrored);
                line += std::to_string(feeds) + " feeds, " + std::to_string(mirrored.itemsMapped) + " new items, " +
                    std::to_string(mirrored.markedRead) + " read here";
                if (applied != kNoErr)
                    line += " (the viewer closed before all were shown)";
                LogInfo("synchronised %s", line.c_str());
            } else {
                line += conversation.message;
                if (result == kNoErr)
                    result = conversation.status;
            }
            EndSyncProgress(nullptr, account, conversation.status, conversation.message);
            outcome += (outcome.empty() ? "" : "; ") + line;
        }
        for (MessageAnswer& answer : answers)
            answer(result, outcome);
    } while (gSync.again);
    gSync.running = false;
}

void RequestSync(MessageAnswer answer)
{
    if (answer)
        gSync.waiting.push_back(std::move(answer));
    if (gSync.running) {
        gSync.again = true;
        return;
    }
    gSync.running = true;
    gSync.started = true;
    StartWorkerTask(SyncAllTask());
}

bool IsSyncRunning()
{
    return gSync.running;
}

// A viewer opened (at start, or again later), or the user asked to
// refresh everything: the accounts catch up.
static void SyncAccountsNow(ViewerState*)
{
    if (!gSync.accounts.empty())
        RequestSync();
}

static void SyncOnSchedule(ViewerState*)
{
    if (gSync.accounts.empty() || gSync.running || !gSync.started)
        return;
    if (TickCount() - gSync.lastStartTicks >= kSyncPeriodTicks)
        RequestSync();
}

static WorkerTask SignInTask(SyncAccount account, std::string password, std::function<void(const SyncOutcome&)> done)
{
    SyncOutcome outcome;
    co_await AddSyncAccount(std::move(account), std::move(password), &outcome);
    if (outcome.status == kNoErr) {
        ReadAccounts();
        RequestSync();
    }
    if (done)
        done(outcome);
}

void SignInSyncAccount(const SyncAccount& account, const std::string& password,
                       std::function<void(const SyncOutcome&)> done)
{
    StartWorkerTask(SignInTask(account, password, std::move(done)));
}

void InstallSyncDuty()
{
    ReadAccounts();
    InstallViewerStartDuty(SyncAccountsNow);
    InstallViewerIdleDuty(SyncOnSchedule);
    InstallRefreshAllDuty(SyncAccountsNow);
    SetSyncNowHook([](MessageAnswer answer) { RequestSync(std::move(answer)); });
    SetSyncAccountsChangedHook([] {
        ReadAccounts();
        SyncAccountsNow(nullptr);
    });
}
