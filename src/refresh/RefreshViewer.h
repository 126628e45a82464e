// What the refresh cycle asks of the viewer whose model it fills. The cycle
// sits below the viewer: it never includes the viewer's headers, and reaches
// it only through this face, which the viewer installs when it opens and
// removes when it closes. With no face installed there is no model: the
// checks and commands do nothing and a running download ends quietly.
#pragma once

#include "model/NewsList.h"
#include "model/SubscriptionList.h"
#include "platform/Status.h"

#include <cstdint>
#include <span>
#include <string_view>

// The viewer's state. The cycle only hands it back; null means the open viewer.
struct ViewerState;

// What a redrawn subscription row needs, from least to most: only its
// state changed (a fetch began or ended, its items and counts stand); its
// items changed too, so its counts are taken again; or it is also
// scrolled into view. Marks of one row in a tick add up to the most.
enum class RowReveal { kStateOnly, kRedrawOnly, kReveal };

// Whether a fresh parse's channel title gave the subscription its name.
enum class ChannelNaming { kKept, kNamedByChannel };

class RefreshViewer {
public:
    virtual ~RefreshViewer() = default;

    /* ---- The model ---- */

    // `window` itself, or the open viewer's state when it is null; null when
    // no viewer is open.
    virtual ViewerState* ResolveViewer(ViewerState* viewer) = 0;
    virtual SubscriptionList* GetSubscriptions(ViewerState& viewer) = 0; // the tree
    virtual NewsList* GetNews(ViewerState& viewer) = 0;                  // the global list
    virtual uint32_t GetCurrentSubscriptionID(ViewerState& viewer) = 0;  // 0 = none
    virtual std::span<const uint32_t> GetSelections(ViewerState& viewer) = 0;

    // The refresh check's bookkeeping: ticks between two checks, and the
    // tick count of the last one.
    virtual uint32_t GetCheckInterval(ViewerState& viewer) = 0;
    virtual void SetCheckInterval(ViewerState& viewer, uint32_t interval) = 0;
    virtual uint32_t GetPrevCheckTicks(ViewerState& viewer) = 0;
    virtual void SetPrevCheckTicks(ViewerState& viewer, uint32_t ticks) = 0;

    /* ---- The viewer's operations ---- */

    virtual uint32_t RegisterStatus(ViewerState* viewer, std::string_view message) = 0;
    virtual void UnregisterStatus(ViewerState* viewer, uint32_t kid) = 0;
    virtual void UpdateSubscription(ViewerState* viewer, uint32_t sid, RowReveal reveal) = 0;
    virtual uint32_t AppendNews(ViewerState* viewer, SubscriptionList& subscription, ChannelNaming naming) = 0;
    virtual void UpdatePreDescription(ViewerState* viewer, uint32_t sid) = 0;
    virtual void NeedDownloadCheck(ViewerState* viewer) = 0;
    virtual uint32_t SubscribeFeeds(ViewerState* viewer, std::string_view title, SubscriptionList* feeds) = 0;
    virtual OSStatus RemoveSubscription(ViewerState* viewer, uint32_t sid) = 0;
    virtual void MarkAutoSave(ViewerState* viewer) = 0;
    virtual bool ExecAutoSave(ViewerState& viewer) = 0;
};

// Installs the viewer's face (null removes it). The face must outlive its
// installation; the viewer removes it before its state is freed.
void SetRefreshViewer(RefreshViewer* viewer);
RefreshViewer* GetRefreshViewer();
