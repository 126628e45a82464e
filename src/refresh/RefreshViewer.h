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
struct NVWStaff;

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
    virtual NVWStaff* ResolveWindow(NVWStaff* window) = 0;
    virtual SubscriptionList* GetSubscriptions(NVWStaff& staff) = 0; // the tree
    virtual NewsList* GetNews(NVWStaff& staff) = 0;                  // the global list
    virtual uint32_t GetCurrentSubscriptionID(NVWStaff& staff) = 0;  // 0 = none
    virtual std::span<const uint32_t> GetSelections(NVWStaff& staff) = 0;

    // The refresh check's bookkeeping: ticks between two checks, and the
    // tick count of the last one.
    virtual uint32_t GetCheckInterval(NVWStaff& staff) = 0;
    virtual void SetCheckInterval(NVWStaff& staff, uint32_t interval) = 0;
    virtual uint32_t GetPrevCheckTicks(NVWStaff& staff) = 0;
    virtual void SetPrevCheckTicks(NVWStaff& staff, uint32_t ticks) = 0;

    /* ---- The viewer's operations ---- */

    virtual uint32_t RegistStatus(NVWStaff* window, std::string_view message) = 0;
    virtual void UnregistStatus(NVWStaff* window, uint32_t kid) = 0;
    virtual void UpdateSubscription(NVWStaff* window, uint32_t sid, RowReveal reveal) = 0;
    virtual uint32_t AppendNews(NVWStaff* window, SubscriptionList& subscription, ChannelNaming naming) = 0;
    virtual void UpdatePreDescription(NVWStaff* window, uint32_t sid) = 0;
    virtual void NeedDownloadCheck(NVWStaff* window) = 0;
    virtual uint32_t SubscribeFeeds(NVWStaff* window, std::string_view title, SubscriptionList* feeds) = 0;
    virtual OSStatus RemoveSubscription(NVWStaff* window, uint32_t sid) = 0;
    virtual void MarkAutoSave(NVWStaff* window) = 0;
    virtual bool ExecAutoSave(NVWStaff& staff) = 0;
};

// Installs the viewer's face (null removes it). The face must outlive its
// installation; the viewer removes it before its state is freed.
void SetRefreshViewer(RefreshViewer* viewer);
RefreshViewer* GetRefreshViewer();
