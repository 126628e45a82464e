// The refresh cycle's view of the viewer: each call is one of the viewer's
// operations or one field of its state, nothing more. Rows and headlines
// the cycle changes are drawn at the next idle tick, all together.
#include "viewer/ViewerRefresh.h"

#include "viewer/ViewerIdle.h"
#include "viewer/ViewerOperations.h"

// Maps the RefreshViewer interface onto ViewerState and the viewer's free operations. The getters
// and setters read or write one ViewerState field directly. Every other call forwards its
// arguments unchanged to the matching viewer operation. The object holds no state of its own.
class ViewerRefreshFace final : public RefreshViewer {
public:
    // The qualified name calls the free function of the same name and does not recurse into this
    // override.
    ViewerState* ResolveViewer(ViewerState* viewer) override { return ::ResolveViewer(viewer); }
    SubscriptionList* GetSubscriptions(ViewerState& viewer) override { return viewer.subscriptions; }
    NewsList* GetNews(ViewerState& viewer) override { return viewer.news; }
    uint32_t GetCurrentSubscriptionID(ViewerState& viewer) override { return viewer.subscriptionID; }
    // The span views the viewer's selections in place and copies nothing, so it is only good while
    // they stay unchanged.
    std::span<const uint32_t> GetSelections(ViewerState& viewer) override { return viewer.selections; }

    uint32_t GetCheckInterval(ViewerState& viewer) override { return viewer.interval; }
    void SetCheckInterval(ViewerState& viewer, uint32_t interval) override { viewer.interval = interval; }
    uint32_t GetPrevCheckTicks(ViewerState& viewer) override { return viewer.prevASTicks; }
    void SetPrevCheckTicks(ViewerState& viewer, uint32_t ticks) override { viewer.prevASTicks = ticks; }

    uint32_t RegisterStatus(ViewerState* viewer, std::string_view message) override
    {
        return PushViewerStatus(viewer, message);
    }
    void UnregisterStatus(ViewerState* viewer, uint32_t kid) override { PopViewerStatus(viewer, kid); }
    // This only marks the row. Per the file's own rule, the marked rows are drawn together at the
    // next idle tick.
    void UpdateSubscription(ViewerState* viewer, uint32_t sid, RowReveal reveal) override
    {
        MarkSubscriptionRow(viewer, sid, reveal);
    }
    uint32_t AppendNews(ViewerState* viewer, SubscriptionList& subscription, ChannelNaming naming) override
    {
        return AppendNewsToViewer(viewer, subscription, naming);
    }
    void UpdatePreDescription(ViewerState* viewer, uint32_t sid) override { ShowPreviewDescription(viewer, sid); }
    void NeedDownloadCheck(ViewerState* viewer) override { RequestDownloadCheck(viewer); }
    uint32_t SubscribeFeeds(ViewerState* viewer, std::string_view title, SubscriptionList* feeds) override
    {
        return SubscribeFeedsInViewer(viewer, title, feeds);
    }
    OSStatus RemoveSubscription(ViewerState* viewer, uint32_t sid) override
    {
        return RemoveSubscriptionFromViewer(viewer, sid);
    }
    // Qualified for the same reason as ResolveViewer: it reaches the free function, not this
    // override.
    void MarkAutoSave(ViewerState* viewer) override { ::MarkAutoSave(viewer); }
    // The interface passes a reference, but the free function takes a pointer, so the address is
    // passed on.
    bool ExecAutoSave(ViewerState& viewer) override { return ::ExecAutoSave(&viewer); }
};

// A function-local static, built on the first call and shared by every caller after that. The
// returned reference therefore stays valid for the rest of the run.
RefreshViewer& GetViewerRefreshFace()
{
    static ViewerRefreshFace face;
    return face;
}
