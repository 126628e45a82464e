// A subscription's settings as its info window and the change sheet edit
// them: read from the node (stored values out of range made valid), the
// texts of the interval menu and the days field, and applying the edits
// when the window closes (what changed is stored, its row redrawn, the
// headline list and the refresh told, the auto-save marked). No widget
// code: the windows in src/dialogs show these values.
#pragma once

#include "model/SubscriptionList.h"
#include "viewer/ViewerModel.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/* ---- The interval menu and the days field ---- */

// The interval menu's labels; item N is check type N.
std::span<const char* const> CheckTypeLabels();

// A stored check type the menu can show: one beyond the list is checked by hand.
CheckType ValidCheckType(uint32_t stored);
// A stored expiry term the days field can show: negative, infinite or not a
// number is no expiry (0).
float ValidTermDays(float stored);

// The days field's text for a term: as few decimals as show it exactly
// ("7", "0.5", "2.75"), so that reading the text back gives the same term.
std::string TermDaysText(float days);
// Whether `text` may stand in the days field: digits with at most one
// decimal point (empty too, while the user types).
bool IsTermDaysText(std::string_view text);
// The term a days field's text gives; null for a text that is not a number
// of days (empty, only a point, other characters).
std::optional<float> ParseTermDays(std::string_view text);

/* ---- The settings of one subscription ---- */

struct SubscriptionSettings {
    std::string name;
    std::string homeURL;
    std::string accessURL;      // the feed address, or the mail server
    std::string account;        // the mail account, or a search feed's engine
    std::string password;       // a feed's text encoding override (empty: the feed's own), or a mail account's password
    std::string signInUser;     // a private feed's user name, written in its address
    std::string signInPassword; // a private feed's password, kept in the secret store
    std::string description;
    CheckType checkType = kCheckManual;
    float termDays = 0.0f; // 0: read items stay listed
    uint16_t options = 0;
};

// The node's settings, with a check type and a term that the controls can
// show (ValidCheckType, ValidTermDays). A feed's sign-in comes from its
// address and, when that names a user, from the secret store (one request).
SubscriptionSettings ReadSubscriptionSettings(const SubscriptionList& subscription);

// What applying an info window's edits came to.
enum class SettingsVerdict {
    kApplied,             // the edits are stored (possibly none changed anything)
    kGone,                // the subscription was removed meanwhile: nothing stored
    kRefusedAddress,      // the feed address is not a web feed address: nothing stored
    kSubscribedAddress,   // another subscription reads that address: nothing stored
    kPasswordWithoutUser, // a password was typed for a feed without a user name: nothing stored
    kPasswordNotKept,     // the secret store could not keep the feed's password: nothing stored
};

// The feed address an edited text stands for, checked against the tree:
// `address` receives the normalised address when the verdict is kApplied.
// The subscription's own address (typed again, or normalised to it) is
// always accepted.
SettingsVerdict CheckFeedAddressSettings(ViewerState* viewer, uint32_t sid, std::string_view typed,
                                         std::string* address);

// Applies a feed window's edits to the feed `sid`, each only when it differs
// from what is stored: the name (its row redrawn), the home page, the feed
// address (the feed forgets its cache state and is due at once), the
// encoding override, the interval, the expiry term and the options (the
// headline list is listed again for either). Nothing is stored unless the
// address passes CheckFeedAddressSettings. Marks the auto-save when
// anything changed.
// The sign-in: a changed user name becomes the address's "user@"; the
// password (the one typed into the address when the password field is
// unchanged) is saved under the new address's FeedSecretAccount, and the old
// key is deleted when the address or user changed. An unchanged password
// follows a changed address; an empty one is deleted. A password never
// stays in the address.
SettingsVerdict ApplyFeedSettings(ViewerState* viewer, uint32_t sid, const SubscriptionSettings& edited);

// The same for a mail account: name, server, account and interval; a
// changed server or account makes it due at once. The password goes to the
// secret store, keyed by the account's server and account (MailPasswords.h),
// never into the subscription.
SettingsVerdict ApplyMailSettings(ViewerState* viewer, uint32_t sid, const SubscriptionSettings& edited);

// A folder's name.
SettingsVerdict ApplyFolderSettings(ViewerState* viewer, uint32_t sid, const SubscriptionSettings& edited);

// Whether the subscription has an info window: feeds (search feeds
// too), mail accounts and folders; keyword lists and the pseudo lists none.
bool HasSubscriptionInfo(const SubscriptionList& subscription);

/* ---- Several feeds at once ---- */

// What the change sheet leaves as it is.
constexpr uint32_t kLeaveCheckType = 0x7FFFFFFF;
constexpr float kLeaveTermDays = -1.0f;

// A plain feed: a web feed that is not a search feed.
bool IsPlainFeed(const SubscriptionList& subscription);

// The interval and term the change sheet starts from: those of the first
// plain feed of `selected`; null when none is one.
struct ScheduleSettings {
    CheckType checkType = kCheckManual;
    float termDays = 0.0f;
};
std::optional<ScheduleSettings> RepresentSettingSubscription(ViewerState* viewer, std::span<const uint32_t> selected);

// Gives every plain feed of `selected` the check type (unless
// kLeaveCheckType) and the term (unless negative). Returns the `sid`s of the
// feeds that changed; their open info windows are the caller's to refill.
std::vector<uint32_t> ChangeSettingSubscription(ViewerState* viewer, std::span<const uint32_t> selected,
                                                uint32_t checkType, float termDays);
