// Due subscriptions, refresh marks, the retry rule and the cache files'
// names. Everything here is a pure walk of the tree or a file operation on
// the cache folder, so that it can be tested without an event loop.
#include "refresh/RefreshSchedule.h"

#include "net/HttpResponse.h"
#include "platform/Clock.h"
#include "platform/Digests.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <sys/stat.h>
#include <vector>

// Seconds between checks, by check type (index = CheckType); 0 = no interval.
constexpr uint32_t kCheckIntervals[] = {
    0,     // kCheckManual
    0,     // kCheckAtLaunch
    600,   // kCheckEvery10Min
    1800,  // kCheckEvery30Min
    3600,  // kCheckEveryHour
    10800, // kCheckEvery3Hours
};

constexpr uint32_t kHashShiftCycle = 16;

// A Unix time before 1904 (1 January 1900), which FSpGetFileDate reads as 0.
constexpr time_t kUnixTimeBefore1904 = -2208988800;

/* ---- Scheduling ---- */

uint32_t GetCheckInterval(CheckType checkType)
{
    if (checkType >= std::size(kCheckIntervals))
        return 0;
    return kCheckIntervals[checkType];
}

// A feed mirrored from an aggregator account is read from its server by the
// account's synchronisation, never fetched here.
static bool IsScheduledKind(const SubscriptionList& node)
{
    if (IsSynchronisedSubscription(node))
        return false;
    return node.siteType == kSiteTypeRSS || node.siteType == kSiteTypePOP;
}

static bool IsTimeUp(const SubscriptionList& node, uint32_t now)
{
    // A server that asked to be left alone is, until then (a day at most,
    // so a clock set back cannot hold the feed for long).
    if (node.notBeforeTime > now && node.notBeforeTime - now <= kMaxRetryAfterSeconds)
        return false;
    if (node.prevCheckTime == 0)
        return true;
    uint32_t interval = GetCheckInterval(node.checkType);
    if (interval == 0)
        return false;
    // A pick stamped in the future means the clock was set back.
    return node.prevCheckTime > now || uint64_t(now) > uint64_t(node.prevCheckTime) + interval;
}

// The first node of the tree, depth-first in list order, that `due` accepts.
template <typename Due> static SubscriptionList* FindFirstScheduled(SubscriptionList* list, const Due& due)
{
    for (SubscriptionList* node = list; node; node = node->next) {
        if (node->siteType == kSiteTypeGroup) {
            if (SubscriptionList* member = FindFirstScheduled(node->child, due))
                return member;
            continue;
        }
        if (IsScheduledKind(*node) && due(*node))
            return node;
    }
    return nullptr;
}

SubscriptionList* FindTimeUpSubscription(SubscriptionList* list, uint32_t now)
{
    SubscriptionList* found =
        FindFirstScheduled(list, [now](const SubscriptionList& node) { return IsTimeUp(node, now); });
    if (found)
        found->prevCheckTime = now;
    return found;
}

uint32_t CountTimeUpSubscriptions(SubscriptionList* list, uint32_t now)
{
    uint32_t count = 0;
    for (SubscriptionList* node = list; node; node = node->next) {
        if (node->siteType == kSiteTypeGroup)
            count += CountTimeUpSubscriptions(node->child, now);
        else if (IsScheduledKind(*node) && IsTimeUp(*node, now))
            ++count;
    }
    return count;
}

SubscriptionList* FindTimeUpSubscription(SubscriptionList* list)
{
    return FindTimeUpSubscription(list, GetDateTime());
}

SubscriptionList* FindManualSubscription(SubscriptionList* list, uint32_t now)
{
    SubscriptionList* found = FindFirstScheduled(
        list, [](const SubscriptionList& node) { return node.checkType == kCheckManual && node.prevCheckTime == 0; });
    if (found)
        found->prevCheckTime = now;
    return found;
}

SubscriptionList* FindManualSubscription(SubscriptionList* list)
{
    return FindManualSubscription(list, GetDateTime());
}

void BrowserItemRefreshProc(SubscriptionList* item)
{
    if (!item)
        return;
    if (item->siteType == kSiteTypeGroup) {
        RefreshAllSubscription(item->child);
        return;
    }
    if (IsScheduledKind(*item))
        item->prevCheckTime = 0;
}

void RefreshAllSubscription(SubscriptionList* list)
{
    for (SubscriptionList* node = list; node; node = node->next)
        BrowserItemRefreshProc(node);
}

bool IsWorthRetrying(OSStatus err, uint32_t retry)
{
    if (err == kNoErr || err == kHttpResolveErr)
        return false;
    if (err == kHttpUnavailableErr)
        return retry < kUnavailableAttempts;
    return retry < kOtherAttempts;
}

/* ---- Cache files ---- */

int32_t CalculateURLHash(std::string_view url)
{
    uint32_t sum = 0;
    uint32_t shift = 0;
    for (char byte : url) {
        sum += uint32_t(uint8_t(byte)) << shift;
        shift = (shift + 1) % kHashShiftCycle;
    }
    return int32_t(sum);
}

// The URL's bytes 8 to 25 as a file name can hold them.
static std::string ReadableCacheNamePrefix(std::string_view url)
{
    std::string name;
    if (url.size() > kCacheNameSkippedBytes) {
        for (char byte : url.substr(kCacheNameSkippedBytes, kCacheNameURLBytes)) {
            switch (byte) {
            case '/':
                name += "%2F";
                break;
            case '\0':
                name += "%00";
                break;
            case '%':
                name += "%25";
                break;
            default:
                name += byte;
            }
        }
    }
    return name;
}

std::string MakeRssCacheFileName(std::string_view url)
{
    return ReadableCacheNamePrefix(url) + "-" + MD5Hex(url);
}

std::string MakeOldRssCacheFileName(std::string_view url)
{
    return ReadableCacheNamePrefix(url) + std::to_string(CalculateURLHash(url));
}

static void CollectFeedURLs(const SubscriptionList* list, std::vector<std::string_view>& urls)
{
    for (const SubscriptionList* node = list; node; node = node->next) {
        if (node->siteType == kSiteTypeRSS && !node->accessURL.empty())
            urls.push_back(node->accessURL.view());
        CollectFeedURLs(node->child, urls);
    }
}

uint32_t MigrateOldCacheFiles(const SubscriptionList* tree)
{
    std::filesystem::path folder = GetUserCacheFolder();
    std::vector<std::string_view> urls;
    CollectFeedURLs(tree, urls);
    std::map<std::string, std::vector<std::string_view>> byOldName;
    for (std::string_view url : urls)
        byOldName[MakeOldRssCacheFileName(url)].push_back(url);
    uint32_t changed = 0;
    for (auto& [oldName, owners] : byOldName) {
        std::filesystem::path oldFile = folder / oldName;
        if (!IsExistFile(oldFile))
            continue;
        std::sort(owners.begin(), owners.end());
        owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
        std::error_code error;
        if (owners.size() == 1) {
            std::filesystem::path newFile = folder / MakeRssCacheFileName(owners.front());
            if (IsExistFile(newFile))
                continue;
            // A rename keeps the file's date: the next request still asks
            // only for what changed since.
            std::filesystem::rename(oldFile, newFile, error);
        } else {
            LogInfo("The cache file %s was shared by %zu feeds; it is dropped", oldName.c_str(), owners.size());
            std::filesystem::remove(oldFile, error);
        }
        if (error)
            LogFailure("Cannot move the cache file %s: %s", oldName.c_str(), error.message().c_str());
        else
            ++changed;
    }
    return changed;
}

std::optional<std::filesystem::path> GetSiteIconFile(std::string_view iconURL)
{
    if (!iconURL.starts_with("http://") && !iconURL.starts_with("https://"))
        return std::nullopt;
    return GetUserImageCacheFolder() / ("icon-" + MD5Hex(iconURL));
}

OSStatus GetRdfCacheFile(std::string_view url, std::filesystem::path& file)
{
    if (url.empty())
        return kParamErr;
    std::filesystem::path folder = GetUserCacheFolder();
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return kFileNotFoundErr;
    file = folder / MakeRssCacheFileName(url);
    return kNoErr;
}

static std::filesystem::path CacheRecordFile(const std::filesystem::path& cacheFile)
{
    std::filesystem::path record = cacheFile;
    record += ".record";
    return record;
}

CacheRecord ReadCacheRecord(const std::filesystem::path& cacheFile)
{
    constexpr size_t kMaxRecordBytes = 8192;
    CacheRecord record;
    std::optional<std::string> text = GetDataFromFile(CacheRecordFile(cacheFile));
    if (!text || text->size() > kMaxRecordBytes)
        return record;
    std::string_view rest = *text;
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        size_t space = line.find(' ');
        if (space == std::string_view::npos)
            continue;
        std::string_view key = line.substr(0, space);
        std::string value(line.substr(space + 1));
        if (key == "etag")
            record.etag = std::move(value);
        else if (key == "charset")
            record.charset = std::move(value);
        else if (key == "fingerprint")
            record.fingerprint = std::move(value);
    }
    return record;
}

OSStatus WriteCacheRecord(const std::filesystem::path& cacheFile, const CacheRecord& record)
{
    auto line = [](std::string_view key, std::string value) {
        std::erase_if(value, [](char c) { return c == '\r' || c == '\n'; });
        return value.empty() ? std::string() : std::string(key) + " " + value + "\n";
    };
    std::string text =
        line("etag", record.etag) + line("charset", record.charset) + line("fingerprint", record.fingerprint);
    if (text.empty()) {
        DeleteCacheRecord(cacheFile);
        return kNoErr;
    }
    return PutDataToFile(CacheRecordFile(cacheFile), text);
}

OSStatus DeleteCacheRecord(const std::filesystem::path& cacheFile)
{
    return DeleteFile(CacheRecordFile(cacheFile));
}

OSStatus RemoveRssCacheByID(SubscriptionList* list, uint32_t sid)
{
    const SubscriptionList* subscription = FindSubscriptionByID(list, sid);
    if (!subscription || subscription->siteType != kSiteTypeRSS)
        return kFileNotFoundErr;
    std::filesystem::path file;
    if (OSStatus status = GetRdfCacheFile(subscription->accessURL.view(), file); status != kNoErr)
        return status;
    DeleteCacheRecord(file);
    return DeleteFile(file);
}

OSStatus ClearRssCacheDate(const std::filesystem::path& file)
{
    // FSpSetFileDate takes 0 as "unchanged", so the time is set here.
    timespec times[2] = {{0, UTIME_OMIT}, {kUnixTimeBefore1904, 0}};
    if (::utimensat(AT_FDCWD, file.c_str(), times, 0) == 0)
        return kNoErr;
    if (errno == ENOENT)
        return kFileNotFoundErr;
    LogFailure("Cannot clear the date of %s: %s", file.c_str(), std::strerror(errno));
    return kIOErr;
}
