// A mirrored feed's cache document: the items its account's server gave,
// written as a JSON Feed in the feed's cache file, so that the ordinary
// parse and state merge (filters, hot news, the ticker) take them in as
// they take any feed's, and a start shows them from the cache as it shows
// any feed's. New items go first; the document keeps the newest
// kMirrorDocumentItems, since the parse lists only what the document holds.
#pragma once

#include "sync/SyncData.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

constexpr size_t kMirrorDocumentItems = 500;

// The document for a feed titled `title` at `home` with `items` before the
// items of `previous` (a document this wrote earlier; anything else, or
// nothing, counts as no items). An item of `previous` with the id of a new
// one is left out. Cost: O(previous + items).
std::string MergeMirrorDocument(std::string_view previous, std::string_view title, std::string_view home,
                                std::span<const SyncItem> items);

// "2026-12-14T08:05:09Z" for seconds since 1970; empty for 0.
std::string FormatMirrorDate(int64_t seconds);
