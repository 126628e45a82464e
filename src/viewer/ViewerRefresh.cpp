// The refresh cycle's view of the viewer: each call is one of the viewer's
// operations or one field of its state, nothing more. Rows and headlines
// the cycle changes are drawn at the next idle tick, all together.
#include "viewer/ViewerRefresh.h"

#include "viewer/ViewerIdle.h"
#include "viewer/ViewerOperations.h"

class ViewerRefreshFace final : public RefreshViewer {
public:
    NVWStaff* ResolveWindow(NVWStaff* window) override { return ::ResolveWindow(window); }
    SubscriptionList* GetSubscriptions(NVWStaff& staff) override { return staff.subscriptions; }
    NewsList* GetNews(NVWStaff& staff) override { return staff.news; }
    uint32_t GetCurrentSubscriptionID(NVWStaff& staff) override { return staff.subscriptionID; }
    std::span<const uint32_t> GetSelections(NVWStaff& staff) override { return staff.selections; }

    uint32_t GetCheckInterval(NVWStaff& staff) override { return staff.interval; }
    void SetCheckInterval(NVWStaff& staff, uint32_t interval) override { staff.interval = interval; }
    uint32_t GetPrevCheckTicks(NVWStaff& staff) override { return staff.prevASTicks; }
    void SetPrevCheckTicks(NVWStaff& staff, uint32_t ticks) override { staff.prevASTicks = ticks; }

    uint32_t RegistStatus(NVWStaff* window, std::string_view message) override
    {
        return RegistStatusViewerWindow(window, message);
    }
    void UnregistStatus(NVWStaff* window, uint32_t kid) override { UnregistStatusViewerWindow(window, kid); }
    void UpdateSubscription(NVWStaff* window, uint32_t sid, RowReveal reveal) override
    {
        MarkSubscriptionRowViewerWindow(window, sid, reveal);
    }
    uint32_t AppendNews(NVWStaff* window, SubscriptionList& subscription, ChannelNaming naming) override
    {
        return AppendNewsInViewerWindow(window, subscription, naming);
    }
    void UpdatePreDescription(NVWStaff* window, uint32_t sid) override
    {
        UpdatePreDescriptionViewerWindow(window, sid);
    }
    void NeedDownloadCheck(NVWStaff* window) override { NeedDownloadCheckViewerWindow(window); }
    uint32_t SubscribeFeeds(NVWStaff* window, std::string_view title, SubscriptionList* feeds) override
    {
        return SubscribeFeedsInViewerWindow(window, title, feeds);
    }
    OSStatus RemoveSubscription(NVWStaff* window, uint32_t sid) override
    {
        return RemoveSubscriptionViewerWindow(window, sid);
    }
    void MarkAutoSave(NVWStaff* window) override { ::MarkAutoSave(window); }
    bool ExecAutoSave(NVWStaff& staff) override { return ::ExecAutoSave(&staff); }
};

RefreshViewer& GetViewerRefreshFace()
{
    static ViewerRefreshFace face;
    return face;
}
