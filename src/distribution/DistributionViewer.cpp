// Distribution as the open viewer drives it.
#include "distribution/DistributionViewer.h"

#include "platform/Log.h"
#include "platform/Tasks.h"
#include "viewer/ViewerIdle.h"
#include "viewer/ViewerOperations.h"

DistributionViewer MakeDistributionViewer()
{
    ViewerState* state = GetViewerState();
    DistributionViewer viewer;
    viewer.subscriptions = state ? state->subscriptions : nullptr;
    // Looked up again when the agent answers: the viewer may have closed.
    viewer.news = [] {
        ViewerState* open = GetViewerState();
        return open ? open->news : nullptr;
    };
    viewer.saveMarks = [] {
        ViewerState* open = GetViewerState();
        if (!open)
            return;
        // A failed save leaves the change to the auto-save's next try.
        if (OSStatus status = AutoSaveViewerModel(*open); status != kNoErr) {
            LogFailure("the distributed marks were not saved (%d)", int(status));
            MarkAutoSave(open);
        }
    };
    return viewer;
}

static void StartDistributionTimer(ViewerState*)
{
    InitDistributionState();
}

static void CheckDistributionDue(ViewerState*)
{
    if (CountRunningThreads() == 0)
        CheckAutoDistribute(MakeDistributionViewer());
}

void InstallAutoDistribution()
{
    InstallViewerStartDuty(StartDistributionTimer);
    InstallViewerIdleDuty(CheckDistributionDue);
}
