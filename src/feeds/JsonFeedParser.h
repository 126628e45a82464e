// The JSON Feed parser: versions 1 and 1.1, read with the platform's JSON
// reader and registered through the same item steps, field limits and
// state merge as the RSS and Atom parsers. Results are FeedKind.h's.
#pragma once

#include <cstdint>
#include <string_view>

struct JsonValue;
struct SubscriptionList;

// Whether `root` is a JSON Feed's top object: its "version" is
// "https://jsonfeed.org/version/1" or ".../1.1" (http too).
bool IsJsonFeedObject(const JsonValue& root);

// Parses the document `data` (UTF-8; a byte-order mark is allowed) for
// `subscription`, as ParseRSSNews does:
// - the feed's title, home_page_url, description and icon (else favicon)
//   fill the subscription's name, home page, description and image where
//   they are still empty; `named` becomes true when the name was written;
// - every item is cleaned, dated and registered with RegisterNewsState:
//   its title, url (else external_url), date_published (else
//   date_modified), content_html (else content_text, else summary, as
//   escaped text), first author's name (the feed's when it names none),
//   first tag and first attachment's url. An item whose link is a
//   restricted site is left out; one without headline and text takes its
//   link as headline, and is dropped when it has none either.
// Members of the wrong type are taken as absent; an item that is not an
// object is skipped with a diagnostic.
// Returns the number of items registered as new, or kFeedNotRecognizedErr
// (not JSON, or JSON that is no JSON Feed; the subscription is not touched),
// kFeedNoItemsErr (no items array, or an empty one) or kFeedRestrictedErr
// (the feed is named kSiteProtectedName, or its home page is restricted).
// Cost: O(document) to read it into a value tree, plus the items' records.
int32_t ParseJSONFeedNews(SubscriptionList& subscription, std::string_view data, bool& named);
