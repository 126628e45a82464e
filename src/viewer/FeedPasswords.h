// The sign-in of private feeds: a feed address carries the user name
// ("https://joe@example.org/feed") and the secret store keeps the password
// under FeedSecretAccount of that address. Addresses typed, imported or
// read from an older subscriptions file with "user:password@" in them lose
// the password to the secret store here, and only once it is safely kept.
// The HTTP client reads the password back when it signs in.
#pragma once

#include "model/SubscriptionList.h"
#include "platform/Status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/* ---- The user name in an address ---- */

// The user name written before the host, %-escapes decoded; empty when the
// address names none or is no web address.
std::string FeedAddressUser(std::string_view address);

// The password written after "user:", decoded; null when the address holds
// none (an empty one, "joe:@host", is an empty text).
std::optional<std::string> FeedAddressPassword(std::string_view address);

// The address with `user` as its user name (every byte but letters, digits
// and "-._~" %-escaped) and no password; an empty `user` takes the user name
// out. The text itself when it has no "scheme://".
std::string FeedAddressWithUser(std::string_view address, std::string_view user);

// NormaliseFeedAddress for an address that may name a user: a user name
// with a space or "%20" in it ("https://joe%20k@host/feed") is not taken
// for a host with a space. Null where NormaliseFeedAddress refuses the
// address without its "user[:password]@".
std::optional<std::string> NormaliseFeedAddressWithUser(std::string_view typed);

/* ---- The password in the secret store ---- */

// The password kept for the feed at `address`; empty when none is kept or
// the address has no user name.
std::string LoadFeedPassword(std::string_view address);

// The address as it may be stored: without its password, which is saved
// under FeedSecretAccount first. When the secret store cannot keep it, the
// address comes back as it was (logged, without the password), so that the
// password is never lost. An address without a password is itself.
std::string KeepFeedAddressPassword(std::string_view address);

// Deletes the password kept under `account` (a FeedSecretAccount) unless a
// feed of `tree` other than `exceptSid` still signs in with it. Cost: a walk
// of the whole tree.
void ForgetFeedPassword(const SubscriptionList* tree, const std::string& account, uint32_t exceptSid = 0);

/* ---- Many feeds ---- */

// KeepFeedAddressPassword on the address of every feed of `node`, its
// members and, with kWithSiblings, the nodes after it. Returns how many
// addresses lost a password. Called on the tree read from an older
// subscriptions file, and on rows an import adds.
enum class FeedWalk { kNodeOnly, kWithSiblings };
uint32_t MoveFeedPasswordsToSecretStore(SubscriptionList* node, FeedWalk walk = FeedWalk::kWithSiblings);
