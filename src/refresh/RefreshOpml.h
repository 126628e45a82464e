// The feeds of an OPML subscription list held in memory, for a subscribed
// address that turns out to serve such a list. The document is read by the
// feeds layer's OPML reader (feeds/OpmlReader.h), the same one the import
// command uses; here the list's folders are left out and its feeds taken
// in one flat chain.
#pragma once

#include "model/SubscriptionList.h"

#include <string_view>

// A new chain of feed subscriptions (kSiteTypeRSS), one per outline of the
// list's body with a feed address (xmlUrl, else url) that NormaliseFeedAddress
// accepts and that no subscription of `subscribed` and no earlier outline
// has, in document order: the name from its text attribute (else its
// title), the check type from its period attribute clamped to the known
// types (else kCheckAtLaunch), orders 0, 1, 2, ... for the caller to offset.
// Character references are decoded. Null when the document cannot be read
// (ReadOpmlDocument: not a list, damaged, cut short) or lists no new feed;
// a refused address is skipped with a log line. O(document + feeds × tree).
SubscriptionList* LoadSubscriptionsFromOpml(std::string_view text, const SubscriptionList* subscribed);
