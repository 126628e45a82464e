// An account's synchronisation on the viewer's status line: its progress
// while it runs, and its failure until the next one begins.
#include "syncmirror/SyncMirror.h"

#include "platform/Log.h"
#include "viewer/ViewerOperations.h"

#include <map>
#include <utility>

// The status entries of each account (by tag): its progress and its failure.
struct AccountStatus {
    uint32_t progressKid = 0;
    uint32_t failureKid = 0;
};
static std::map<std::string, AccountStatus> gStatus;

// "50,000" for 50000.
static std::string GroupDigits(size_t number)
{
    std::string digits = std::to_string(number);
    for (size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

std::string SyncProgressText(const SyncAccount& account, size_t fetched, size_t listed)
{
    if (listed == 0)
        return "Synchronising " + SyncAccountDisplayName(account) + "...";
    return "Synchronising: " + GroupDigits(fetched) + " of " + GroupDigits(listed) + " items";
}

void ShowSyncProgress(ViewerState* viewer, const SyncAccount& account, size_t fetched, size_t listed)
{
    AccountStatus& status = gStatus[SyncAccountTag(account)];
    PopViewerStatus(viewer, std::exchange(status.failureKid, 0));
    PopViewerStatus(viewer, std::exchange(status.progressKid, 0));
    status.progressKid = PushViewerStatus(viewer, SyncProgressText(account, fetched, listed));
}

void EndSyncProgress(ViewerState* viewer, const SyncAccount& account, OSStatus result, std::string_view message)
{
    AccountStatus& status = gStatus[SyncAccountTag(account)];
    PopViewerStatus(viewer, std::exchange(status.progressKid, 0));
    PopViewerStatus(viewer, std::exchange(status.failureKid, 0));
    if (result == kNoErr)
        return;
    const std::string line = "Synchronising " + SyncAccountDisplayName(account) +
        " failed: " + (message.empty() ? "error " + std::to_string(result) : std::string(message));
    LogFailure("%s", line.c_str());
    status.failureKid = PushViewerStatus(viewer, line);
}
