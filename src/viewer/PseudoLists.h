// The tree's two pseudo lists: the hot list (every hot item; added by the
// hot-news announcement, dropped with the last hot item) and the cool list
// (every permanent item, and the home of permanent items whose feed is
// gone). Finding them, adding the cool list and the rule by which each goes
// live here; neither is ever saved with the subscriptions.
#pragma once

#include "model/SubscriptionList.h"
#include "viewer/ViewerModel.h"

#include <cstdint>
#include <string_view>

// The cool-news list's name.
constexpr std::string_view kCoolNewsListName = "! Cool NEWS !";
// What the cool-news list stands for in place of a feed URL.
constexpr std::string_view kCoolNewsListURL = "Permanents.rdf";

// The top-level hot (cool) list's sid, 0 when none. O(top-level rows).
uint32_t FindHotSubscriptionID(const SubscriptionList* tree);
uint32_t FindCoolSubscriptionID(const SubscriptionList* tree);

// Creates the cool-news list (once) and gives it every permanent item
// without a subscription; returns its sid. Draws nothing: the caller tells
// its presenter or builds its rows after.
uint32_t AppendCoolSubscription(ViewerState& viewer);
// The cool list exists whenever a permanent item does (at open, at reload);
// returns its sid, 0 when there is none.
uint32_t AppendCoolSubscriptionIfNeeded(ViewerState& viewer);

// What became of the cool list when asked to go.
enum class CoolListFate {
    kNone,           // there is no cool list
    kKept,           // it still holds a permanent item
    kKeptWhileShown, // it is the current subscription: it goes at the next change of selection
    kRemoved,        // it went (the presenter was told)
};

// The cool list goes when no item is permanent and it is not the current
// subscription. Items it adopted stay in the global list without a
// subscription (they are no longer kept and go at quit), so no headline list
// showing one holds a freed item, and none keeps a pointer to the freed
// list. O(items).
CoolListFate DropEmptyCoolSubscription(ViewerState& viewer);

// After subscriptions were removed: the hot list goes when no hot item is
// left (else its count is redrawn), the cool list by the rule above.
void DropEmptyPseudoLists(ViewerState& viewer);
