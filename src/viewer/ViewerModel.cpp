// Loading and saving the viewer's model: the tree, the history and the
// permanent and retained news. The order of the quit-time saves
// matters: every file is replaced atomically, and history files that no
// subscription names any more are removed only after the new ones exist.
#include "viewer/ViewerModel.h"

#include "feeds/PermanentsFile.h"
#include "model/HistoryFiles.h"
#include "model/ItemStore.h"
#include "model/SubscriptionsFile.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "viewer/FeedPasswords.h"

// Older files may hold a private feed's password in its address: it moves
// to the secret store, and the file is written again at once so that it no
// longer holds it. An address whose password could not be kept stays as it
// was.
static void MoveLoadedFeedPasswords(const ViewerState& viewer)
{
    if (MoveFeedPasswordsToSecretStore(viewer.subscriptions) == 0)
        return;
    if (OSStatus status = SaveSubscriptionsToFile(viewer.subscriptions); status != kNoErr)
        LogFailure("the subscriptions file still holds feed passwords: it could not be saved (%d)", int(status));
}

ViewerState* OpenViewerModel()
{
    auto* viewer = new ViewerState;
    viewer->subscriptions = LoadSubscriptionsFromFile();
    MoveLoadedFeedPasswords(*viewer);
    // The store is filled from what is read from here on: the saved news
    // now, each feed's items as they are listed.
    OpenItemStore(GetUserSupportFolder() / kItemStoreFileName);
    if (viewer->subscriptions) {
        LoadHistoryFromFiles(viewer->subscriptions);
        viewer->news = GetSavedNewsFromRdfFiles(viewer->subscriptions, GetPermanentRdfFile(), GetRetainRdfFile());
    }
    StoreKeptItems(viewer->news);
    LogInfo("loaded %u subscriptions and %u saved news", CountSubscriptions(viewer->subscriptions),
            CountNews(viewer->news));
    return viewer;
}

OSStatus SaveViewerModel(const ViewerState& viewer)
{
    if (!viewer.subscriptions) {
        // No tree and no file is what an empty list should leave.
        OSStatus status = DeleteSubscriptionsFile();
        return status == kFileNotFoundErr ? kNoErr : status;
    }
    OSStatus status = SaveSubscriptionsToFile(viewer.subscriptions);
    OSStatus historyStatus = SaveHistoryToFiles(viewer.subscriptions, viewer.news);
    if (historyStatus == kNoErr)
        DeleteUnusedHistoryFiles(viewer.subscriptions);
    else
        LogFailure("history not saved (%d); the old files are kept", int(historyStatus));
    OSStatus permanentsStatus = SavePermanentsAtQuit(GetPermanentRdfFile(), viewer.news);
    for (OSStatus each : {status, historyStatus, permanentsStatus}) {
        if (each != kNoErr)
            return each;
    }
    return kNoErr;
}

OSStatus AutoSaveViewerModel(const ViewerState& viewer)
{
    if (!viewer.subscriptions)
        return kNoErr;
    OSStatus status = SaveSubscriptionsToFile(viewer.subscriptions);
    OSStatus historyStatus = SaveHistoryToFiles(viewer.subscriptions, viewer.news);
    return status != kNoErr ? status : historyStatus;
}

// A `history` read at launch belongs to nobody until the feed's first parse
// disposes of it. A fetched feed's `history` only ever points at the global
// list while a parse runs, so it is never freed here.
void DisposeLoadedHistory(SubscriptionList* list)
{
    for (SubscriptionList* node = list; node; node = node->next) {
        if (node->history && !(node->flags & kSubscriptionFlagFetched))
            DisposeNewsList(node->history);
        node->history = nullptr;
        DisposeLoadedHistory(node->child);
    }
}

OSStatus CloseViewerModel(ViewerState* viewer)
{
    if (!viewer)
        return kNoErr;
    OSStatus status = SaveViewerModel(*viewer);
    if (status != kNoErr)
        LogFailure("saving at quit failed (%d)", int(status));
    CloseItemStore();
    DisposeLoadedHistory(viewer->subscriptions);
    DisposeSubscriptionList(viewer->subscriptions);
    DisposeNewsList(viewer->news);
    delete viewer;
    return status;
}
