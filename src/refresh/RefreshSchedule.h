// The refresh cycle's decisions that need no network: which subscription is
// due next, the refresh commands' marks, whether a failed fetch is worth
// another attempt, and where each feed's cached document lives. The fetching
// itself is RefreshCycle.h's.
#pragma once

#include "model/SubscriptionList.h"
#include "platform/Status.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

/* ---- Scheduling ---- */

// The refresh check starts no download while this many workers run.
constexpr uint32_t kMaxRunningThreads = 6;
// The viewer's `interval` after a check that started a fetch (3 ticks) and
// after one that found nothing due (60 s).
constexpr uint32_t kRefreshStartedTicks = 3;
constexpr uint32_t kRefreshIdleTicks = 3600;

// Seconds between two checks of a feed: 600, 1800, 3600 and 10800 for the
// four timed check types; 0 (no interval) for manual, at-launch and any
// unknown check type.
uint32_t GetCheckInterval(CheckType checkType);

// The first subscription, walking the tree depth-first in list order (a
// group's members at the group's place), that is due at `now` (seconds since
// 1904): a feed or mail account whose `prevCheckTime` is 0, or whose check
// type has an interval that has passed (now > prevCheckTime + interval) or
// whose `prevCheckTime` lies in the future (the clock was set back). It is
// stamped with `now` before it is returned. Null when none is due. O(n).
SubscriptionList* FindTimeUpSubscription(SubscriptionList* list, uint32_t now);
SubscriptionList* FindTimeUpSubscription(SubscriptionList* list); // now = GetDateTime()
// How many feeds FindTimeUpSubscription would hand out now, none stamped.
uint32_t CountTimeUpSubscriptions(SubscriptionList* list, uint32_t now);

// The first manual feed or mail account not yet picked in this run
// (`prevCheckTime` 0), stamped with `now`. O(n).
SubscriptionList* FindManualSubscription(SubscriptionList* list, uint32_t now);
SubscriptionList* FindManualSubscription(SubscriptionList* list);

// The refresh commands' marks: every feed and mail account of the tree (or
// of the node and, for a group, its whole subtree) becomes due now.
void RefreshAllSubscription(SubscriptionList* list);
void BrowserItemRefreshProc(SubscriptionList* item);

// Whether attempt number `retry` + 1 follows a failed attempt whose result
// was `err`: never after 0 or a name that did not resolve; after 503 while
// fewer than 15 attempts were made; after anything else while fewer than 3.
constexpr uint32_t kUnavailableAttempts = 15;
constexpr uint32_t kOtherAttempts = 3;
bool IsWorthRetrying(OSStatus err, uint32_t retry);

/* ---- Cache files ---- */

// The sum over the URL's bytes (read unsigned) of each byte shifted left by
// a counter that runs 0, 1, ..., 15 and starts again at 0, wrapping at 32 bits.
int32_t CalculateURLHash(std::string_view url);

// How many bytes of the URL, after its first seven, name its cache file.
constexpr size_t kCacheNameURLBytes = 18;
constexpr size_t kCacheNameSkippedBytes = 7;

// The cache file's name: the URL's bytes 8 to 25 (fewer for a short URL),
// for a person looking in the folder, then "-" and the MD5 of the whole URL,
// so that two addresses never share a file. The bytes a file name cannot
// hold are written as "%2F" ("/") and "%00" (NUL), and "%" itself as "%25".
std::string MakeRssCacheFileName(std::string_view url);

// The name cache files had before: the same bytes followed by the decimal
// CalculateURLHash, which many addresses share.
std::string MakeOldRssCacheFileName(std::string_view url);

// Once, when the viewer opens: each feed's cache file of the old name moves
// to its new name when no other feed of the tree had that old name; an old
// file that several feeds shared is deleted, since whose document it holds
// cannot be told. A feed whose new file exists is left alone. Returns the
// number of files moved and deleted.
uint32_t MigrateOldCacheFiles(const SubscriptionList* tree);

// The cache file of `url` in the cache folder, which is created when missing.
// kFileNotFoundErr when the folder cannot be made; kParamErr for an empty URL.
// The site icon at `iconURL`, as the image cache keeps it: one file per
// address, fetched once. An empty file records an icon that could not be
// fetched. Null for an address that is not http(s).
std::optional<std::filesystem::path> GetSiteIconFile(std::string_view iconURL);

OSStatus GetRdfCacheFile(std::string_view url, std::filesystem::path& file);

// What the refresh keeps beside a feed's cache file, in "<file>.record":
// the ETag and charset of the last answer that brought the document, and
// the fingerprint of the document last parsed. A cache file without one
// works as before: nothing is sent but its date.
struct CacheRecord {
    std::string etag;
    std::string charset;
    std::string fingerprint;
};
// The record of `cacheFile`; empty fields when there is none or it is damaged.
CacheRecord ReadCacheRecord(const std::filesystem::path& cacheFile);
// Replaces it (one atomic write); a field's line ends are dropped.
OSStatus WriteCacheRecord(const std::filesystem::path& cacheFile, const CacheRecord& record);
// Removes it (kFileNotFoundErr when there was none).
OSStatus DeleteCacheRecord(const std::filesystem::path& cacheFile);

// Deletes the cache file of the feed `sid`. kFileNotFoundErr when the
// subscription is unknown, is not a feed, or has no cache file.
OSStatus RemoveRssCacheByID(SubscriptionList* list, uint32_t sid);

// Makes the cache file's modification date read as 0 (FSpGetFileDate), so
// that the next request carries no If-Modified-Since; the document stays.
OSStatus ClearRssCacheDate(const std::filesystem::path& file);
