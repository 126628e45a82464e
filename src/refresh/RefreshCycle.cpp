// The refresh cycle's tasks and checks. A download task holds its
// subscription's `sid` and its own thread number, never a pointer across a
// wait: after every wait it finds the subscription again and ends quietly
// when it is gone, so neither a replacement by an OPML list nor the viewer
// closing at quit can leave it writing into freed memory.
#include "refresh/RefreshCycle.h"

#include "feeds/AtomParser.h"
#include "feeds/FeedKind.h"
#include "feeds/JsonFeedParser.h"
#include "feeds/NewsState.h"
#include "feeds/Restrictions.h"
#include "feeds/RssParser.h"
#include "feeds/TextBuffer.h"
#include "feeds/TextTools.h"
#include "feeds/URLs.h"
#include "filters/Filters.h"
#include "net/HttpClient.h"
#include "net/HttpURL.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/SecretStore.h"
#include "platform/Tasks.h"
#include "refresh/RefreshDocuments.h"
#include "refresh/RefreshOpml.h"
#include "refresh/RefreshSchedule.h"
#include "refresh/RefreshURLService.h"
#include "refresh/RefreshViewer.h"
#include "refresh/RefreshViewerCalls.h"
#include "settings/Configuration.h"

#include <algorithm>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <utility>

// Redirect targets that name an administrator's status page, not a feed.
constexpr std::string_view kStatusPageNames[] = {"/status17.html", "/status02.html"};
constexpr std::string_view kFileScheme = "file://";
// Room for a redirected address: every address the program keeps, so that
// a long redirect target is followed whole rather than cut.
constexpr size_t kWorkingURLWidth = kAddressCapacity;

// A site's icon is asked for at most this long: the worker that asks holds
// one of the few download slots meanwhile.
constexpr uint32_t kSiteIconTimeLimit = 5 * kTicksPerSecond;

static uint32_t gRunningRssThreads = 0;
// The round of downloads under way: how many feeds it holds and how many
// have ended. Empty while no feed is being fetched.
static RefreshRound gRound;
// A call to FillFreedFetchSlots waits on the event loop.
static bool gFillPosted = false;
// Counts the rounds stopped: a download begun under another count ends
// without touching its feed.
static uint32_t gStopGeneration = 0;
// The answers of this run's site icon checks, by the icon's address.
static std::map<std::string, FaviconCheck, std::less<>> gSiteIconChecks;
static uint32_t gLastThreadID = 0;
static std::optional<RefreshDownloadMethod> gDownloadMethod;

static RefreshViewer* gViewer = nullptr;

void SetRefreshViewer(RefreshViewer* viewer)
{
    gViewer = viewer;
    // A round belongs to the viewer whose feeds it fetches.
    gRound = {};
}

RefreshViewer* GetRefreshViewer()
{
    return gViewer;
}

uint32_t CountRunningRssThreads()
{
    return gRunningRssThreads;
}

RefreshRound GetRefreshRound()
{
    return gRound;
}

void NoteRefreshCheck(uint32_t dueNow)
{
    if (dueNow == 0 && gRunningRssThreads == 0)
        gRound = {};
    else
        gRound.total = std::max(gRound.total, gRound.done + gRunningRssThreads + dueNow);
}

void ForgetSiteIconChecks()
{
    gSiteIconChecks.clear();
}

void StopRefreshRound(ViewerState* given)
{
    ViewerState* viewer = FindViewerState(given);
    if (!viewer)
        return;
    uint32_t held = 0;
    while (FindTimeUpSubscription(gViewer->GetSubscriptions(*viewer)))
        ++held;
    ++gStopGeneration;
    CancelFeedRequests();
    LogInfo("Refresh stopped: %u feeds running, %u not started", unsigned(gRunningRssThreads), unsigned(held));
    gRound = {};
    MarkAutoSave(viewer);
}

void ChooseRefreshDownloadMethod(RefreshDownloadMethod method)
{
    gDownloadMethod = method;
}

/* ---- Parsing a document into the model ---- */

// A subscription added by its address carries the address as its name until
// its channel title names it.
static bool IsNamedByAddress(const SubscriptionList& subscription)
{
    using NameField = decltype(SubscriptionList::name);
    return !subscription.name.empty() && subscription.name == NameField(subscription.accessURL.view()).view();
}

struct ParseOutcome {
    int32_t count = kFeedNotRecognizedErr;
    ChannelNaming naming = ChannelNaming::kKept;
};

// Runs the parser `kind` names on `data` for the subscription, comparing with
// its launch-time history before its first parse and with the global list
// after it. New items go to the viewer. Only a parse that read the feed
// (count 0 or more) retires the launch-time history and marks the feed
// fetched: a broken document must not cost the read marks the history holds.
// `httpCharset` is the charset the server named for the document, kept in
// its cache record: it comes before the document's own declaration.
static ParseOutcome ParseIntoSubscription(SubscriptionList& subscription, std::string_view data, FeedKind kind,
                                          std::string_view httpCharset)
{
    ViewerState* viewer = FindViewerState(nullptr);
    const bool fetched = subscription.flags & kSubscriptionFlagFetched;
    // Pointed at the global list only while the parse runs: the list's head
    // may change between parses, and a stale `history` must never remain.
    if (fetched)
        subscription.history = viewer ? gViewer->GetNews(*viewer) : nullptr;
    const bool namedByAddress = IsNamedByAddress(subscription);
    if (namedByAddress)
        subscription.name = std::string_view();

    bool named = false;
    ParseOutcome outcome;
    outcome.count = kind == FeedKind::kAtom ? ParseAtomNews(subscription, data, named, httpCharset)
        : kind == FeedKind::kJsonFeed       ? ParseJSONFeedNews(subscription, data, named)
                                            : ParseRSSNews(subscription, data, named, httpCharset);
    if (namedByAddress && subscription.name.empty())
        subscription.name = subscription.accessURL.view();
    if (fetched)
        subscription.history = nullptr;
    outcome.naming = named ? ChannelNaming::kNamedByChannel : ChannelNaming::kKept;

    if (outcome.count > 0 || (outcome.count == 0 && subscription.news))
        AppendNewsToViewer(nullptr, subscription, outcome.naming);
    else if (named)
        MarkAutoSave(nullptr);
    if (outcome.count < 0) {
        DisposeNewsList(TakeSubscriptionNews(&subscription));
        return outcome;
    }
    if (!fetched && subscription.history) {
        DisposeNewsList(subscription.history);
        subscription.history = nullptr;
    }
    subscription.flags |= kSubscriptionFlagFetched;
    return outcome;
}

OSStatus GetNewsFromRssCache(SubscriptionList& subscription)
{
    std::filesystem::path file;
    OSStatus result = GetRdfCacheFile(subscription.accessURL.view(), file);
    std::optional<std::string> data;
    std::string digest;
    if (result == kNoErr)
        data = ReadCachedDocument(file, &digest);
    if (!data) {
        result = kRefreshCacheUnreadableErr;
    } else {
        CacheRecord record = ReadCacheRecord(file);
        std::string fingerprint = ParseFingerprint(subscription, digest, record.charset);
        ParseOutcome outcome =
            ParseIntoSubscription(subscription, *data, GetFeedKind(*data, DocumentSource::kCache), record.charset);
        result = outcome.count < 0 ? outcome.count : kNoErr;
        if (outcome.count >= 0)
            NoteParsedDocument(file, record, std::move(fingerprint));
    }
    subscription.accessErrors = result;
    return result;
}

/* ---- A download task's bookkeeping ---- */

// What a download task keeps across its waits. Its end removes the status
// line and lowers the feed download counter, on every way out.
class DownloadRun {
public:
    // `stopGeneration`: the count of stopped rounds when the task was made.
    DownloadRun(uint32_t sid, uint32_t tid, uint32_t stopGeneration)
        : m_sid(sid), m_tid(tid), m_stopGeneration(stopGeneration)
    {
    }
    ~DownloadRun()
    {
        PopViewerStatus(nullptr, statusKid);
        if (gRunningRssThreads > 0)
            --gRunningRssThreads;
        if (m_stopGeneration == gStopGeneration && gRound.done < gRound.total)
            ++gRound.done;
        // The slot is free once the task is gone: the next due feed need
        // not wait for a tick. One call serves every download that ended.
        if (gRound.done < gRound.total && !gFillPosted) {
            gFillPosted = PostToEventLoop([] {
                gFillPosted = false;
                FillFreedFetchSlots();
            });
        }
    }
    DownloadRun(const DownloadRun&) = delete;
    DownloadRun& operator=(const DownloadRun&) = delete;

    // The subscription, found again in the open viewer's tree; null once it
    // was removed, the viewer closed, or another fetch took it over.
    SubscriptionList* Subscription() const
    {
        ViewerState* viewer = FindViewerState(nullptr);
        if (!viewer)
            return nullptr;
        SubscriptionList* subscription = FindSubscriptionByID(gViewer->GetSubscriptions(*viewer), m_sid);
        return subscription && subscription->thread == m_tid ? subscription : nullptr;
    }

    uint32_t SID() const { return m_sid; }
    uint32_t TID() const { return m_tid; }
    // Whether the round it belongs to was stopped.
    bool Stopped() const { return m_stopGeneration != gStopGeneration; }

    uint32_t statusKid = 0;
    std::filesystem::path cacheFile;
    ChannelNaming naming = ChannelNaming::kKept;
    // Whether the feed's items may have changed: its row's counts are
    // taken again at its end.
    bool itemsTouched = false;

private:
    uint32_t m_sid;
    uint32_t m_tid;
    uint32_t m_stopGeneration;
};

// Whether the end of a download shows failures and asks for enclosure
// downloads (the conditional GET path) or only records the outcome.
enum class DownloadEnd { kFull, kRecordOnly };

static void EndDownload(DownloadRun& run, SubscriptionList& subscription, OSStatus result, DownloadEnd end)
{
    const int32_t failedBefore = subscription.accessErrors;
    subscription.accessState = kAccessStateDone;
    subscription.accessErrors = result;
    subscription.thread = 0;
    RowReveal row = run.itemsTouched ? RowReveal::kRedrawOnly : RowReveal::kStateOnly;
    if (run.naming == ChannelNaming::kNamedByChannel)
        row = RowReveal::kReveal;
    AnnounceSubscriptionChange(nullptr, subscription.sid, row);
    PopViewerStatus(nullptr, std::exchange(run.statusKid, 0));
    switch (end) {
    case DownloadEnd::kRecordOnly:
        break;
    case DownloadEnd::kFull:
        // A failure is shown, and so is the end of one.
        if (result != kNoErr || failedBefore != kNoErr)
            ShowPreviewDescription(nullptr, subscription.sid);
        if (result == kNoErr && (subscription.options & kOptionDownloadEnclosures))
            RequestDownloadCheck(nullptr);
        break;
    }
}

// The end of a download the user stopped: the feed is left in the state it
// had before, its news untouched.
static void EndStoppedDownload(DownloadRun& run, SubscriptionList& subscription, OSStatus errorsBefore,
                               AccessState stateBefore)
{
    EndDownload(run, subscription, errorsBefore, DownloadEnd::kRecordOnly);
    subscription.accessState = stateBefore;
}

// The status line, the cache file and the accessing state.
static OSStatus BeginDownload(DownloadRun& run, SubscriptionList& subscription)
{
    std::string message = "Checking " + std::string(SubscriptionDisplayName(subscription));
    run.statusKid = PushViewerStatus(nullptr, message);
    OSStatus status = GetRdfCacheFile(subscription.accessURL.view(), run.cacheFile);
    if (status != kNoErr) {
        LogFailure("No cache file for %s (%d)", subscription.accessURL.c_str(), int(status));
        return status;
    }
    subscription.accessState = kAccessStateAccessing;
    AnnounceSubscriptionChange(nullptr, subscription.sid, RowReveal::kStateOnly);
    return kNoErr;
}

static uint32_t CacheFileDate(const std::filesystem::path& file)
{
    std::optional<FileDates> dates = FSpGetFileDate(file);
    return dates ? dates->modificationDate : 0;
}

/* ---- One attempt's outcome ---- */

enum class AttemptVerdict {
    kParse,     // the cache holds the document to parse
    kRetryRule, // IsWorthRetrying decides
    kStop,      // the download ends with the result
};

static bool IsStatusPage(std::string_view target)
{
    for (std::string_view page : kStatusPageNames) {
        if (target.find(page) != std::string_view::npos)
            return true;
    }
    return false;
}

static AttemptVerdict FollowRedirect(TextBuffer& workingURL, std::string_view moved, OSStatus& result)
{
    LogFailure("Http URL Moved Err : %.*s -> %.*s", int(workingURL.size()), workingURL.data(), int(moved.size()),
               moved.data());
    if (IsStatusPage(moved)) {
        result = kRefreshRestrictedErr;
        return AttemptVerdict::kStop;
    }
    if (moved.starts_with(kFileScheme) || RedirectURL(workingURL, moved) != kNoErr)
        return AttemptVerdict::kStop;
    LogFailure("Http URL Redirect  : %.*s", int(workingURL.size()), workingURL.data());
    // The restrictions hold for wherever a feed leads, not only its own address.
    if (IsRestrictedURL(workingURL.view())) {
        result = kRefreshRestrictedErr;
        return AttemptVerdict::kStop;
    }
    return AttemptVerdict::kRetryRule;
}

// Logs the attempt's result and decides what follows; a redirect moves
// `workingURL`, a new Last-Modified dates the cache file, 304 becomes 0.
static AttemptVerdict JudgeAttempt(SubscriptionList& subscription, const std::filesystem::path& cacheFile,
                                   TextBuffer& workingURL, const FeedAnswer& answer, OSStatus& result)
{
    const std::string_view moved = answer.moved;
    const uint32_t newDate = answer.date;
    const char* feedURL = subscription.accessURL.c_str();
    switch (result) {
    case kHttpStatusErr:
        LogFailure("Http Not Found Err : %s", feedURL);
        return AttemptVerdict::kStop;
    case kHttpMovedErr:
        return FollowRedirect(workingURL, moved, result);
    case kHttpUnavailableErr:
        LogFailure("Http Unavailable Err : %.*s", int(workingURL.size()), workingURL.data());
        // Told when to come back: not before then, and no task waits for it.
        if (answer.retryAfter != 0) {
            subscription.notBeforeTime = GetDateTime() + answer.retryAfter;
            LogInfo("Http Retry After %u s : %s", unsigned(answer.retryAfter), feedURL);
            return AttemptVerdict::kStop;
        }
        return AttemptVerdict::kRetryRule;
    case kNoErr:
        if (newDate != 0) {
            FSpSetFileDate(cacheFile, newDate, newDate);
            LogInfo("Http Gotton Newly  : %s", feedURL);
        } else {
            LogInfo("Http Gotton Every  : %s", feedURL);
        }
        return AttemptVerdict::kParse;
    case kHttpNotModifiedErr:
        LogInfo("Http Not Modified  : %s", feedURL);
        result = kNoErr;
        return AttemptVerdict::kParse;
    default:
        LogFailure("Http Error [%d] : %s", int(result), feedURL);
        return AttemptVerdict::kRetryRule;
    }
}

/* ---- The downloaded document ---- */

// An OPML list at a feed's address: its feeds are subscribed in a folder
// named by its title and the subscription itself is removed. True when the
// subscription is gone (the task must not touch it again). The list and the
// cache file are deleted in both cases.
static bool ReplaceWithOpmlFeeds(DownloadRun& run, SubscriptionList& subscription, std::string_view data)
{
    ViewerState* viewer = FindViewerState(nullptr);
    SubscriptionList* feeds = LoadSubscriptionsFromOpml(data, viewer ? gViewer->GetSubscriptions(*viewer) : nullptr);
    DeleteFile(run.cacheFile);
    if (!feeds)
        return false;
    std::string title = ParseOpmlTitle(data);
    LogInfo("%s is a subscription list: %u feeds subscribed in \"%s\"", subscription.accessURL.c_str(),
            CountSubscriptions(feeds), title.c_str());
    SubscribeFeedsInViewer(nullptr, title, feeds);
    // The fetch ends here, so that the removal is not refused for it.
    subscription.thread = 0;
    return RemoveSubscriptionFromViewer(nullptr, run.SID()) == kNoErr;
}

/* ---- A feed that moved for good ---- */

bool IsAcceptableMove(std::string_view from, std::string_view to)
{
    if (to == from || to.empty() || to.size() >= kAddressCapacity)
        return false;
    if (!to.starts_with("http://") && !to.starts_with("https://"))
        return false;
    // Never from an encrypted address to a plain one.
    return !(from.starts_with("https://") && to.starts_with("http://"));
}

// The subscription takes the address its feed answered from after
// permanent redirects, with its cache file and record, unless the move is
// a downgrade or another subscription already reads that address.
// A private feed's password follows it to its new address.
static void MoveFeedPassword(const std::string& from, std::string_view to)
{
    const std::string oldAccount = FeedSecretAccount(from);
    const std::string newAccount = FeedSecretAccount(to);
    std::optional<HttpURL> source = ParseHttpURL(from);
    std::optional<HttpURL> target = ParseHttpURL(to);
    if (!source || !target || source->user.empty() || target->user.empty() || oldAccount == newAccount)
        return;
    std::optional<std::string> password = LoadSecret(kSecretServiceFeed, oldAccount);
    if (!password || SaveSecret(kSecretServiceFeed, newAccount, *password) != kNoErr)
        return;
    DeleteSecret(kSecretServiceFeed, oldAccount);
}

static void AdoptMovedAddress(DownloadRun& run, SubscriptionList& subscription, std::string_view movedTo)
{
    const std::string from = subscription.accessURL.str();
    // A private feed moved within its server keeps its user name.
    const std::string carried = CarryUserName(movedTo, from);
    const std::string_view to = carried;
    ViewerState* viewer = FindViewerState(nullptr);
    if (!IsAcceptableMove(from, to)) {
        LogInfo("%s moved to %.*s; the address is kept", from.c_str(), int(to.size()), to.data());
        return;
    }
    if (viewer && FindSubscriptionByURL(gViewer->GetSubscriptions(*viewer), to)) {
        LogInfo("%s moved to %.*s, which another subscription reads; the address is kept", from.c_str(), int(to.size()),
                to.data());
        return;
    }
    std::filesystem::path newCache;
    if (GetRdfCacheFile(to, newCache) != kNoErr)
        return;
    std::error_code error;
    std::filesystem::rename(run.cacheFile, newCache, error);
    if (error) {
        LogFailure("Cannot move the cache file of %s: %s", from.c_str(), error.message().c_str());
        return;
    }
    CacheRecord record = ReadCacheRecord(run.cacheFile);
    DeleteCacheRecord(run.cacheFile);
    WriteCacheRecord(newCache, record);
    run.cacheFile = newCache;
    MoveFeedPassword(from, to);
    subscription.accessURL = to;
    LogInfo("Moved for good : %s -> %s", from.c_str(), subscription.accessURL.c_str());
    MarkAutoSave(viewer);
}

/* ---- The site's icon ---- */

// The feed's site icon: its address checked (once a run for each address:
// the feeds of one site share it), then the icon itself fetched once into
// the image cache for the row; each request bounded by kSiteIconTimeLimit.
// `gone` tells that the subscription went away meanwhile.
static NetTask FetchSiteIcon(DownloadRun& run, bool& gone)
{
    SubscriptionList* subscription = run.Subscription();
    if (!subscription) {
        gone = true;
        co_return kGenericErr;
    }
    if (std::optional<std::string> iconURL = BeginSubscriptionFavicon(*subscription)) {
        auto known = gSiteIconChecks.find(*iconURL);
        FaviconCheck check;
        if (known != gSiteIconChecks.end()) {
            check = known->second;
        } else {
            std::string checkURL = *iconURL;
            std::string* contentType = &check.contentType;
            check.status = co_await HttpSimpleCheck(checkURL, contentType, kSiteIconTimeLimit);
            gSiteIconChecks[*iconURL] = check;
            if (!(subscription = run.Subscription())) {
                gone = true;
                co_return kGenericErr;
            }
        }
        EndSubscriptionFavicon(*subscription, *iconURL, check);
    }
    std::optional<std::filesystem::path> iconFile = GetSiteIconFile(subscription->iconURL.view());
    if (!iconFile || IsExistFile(*iconFile))
        co_return kNoErr;
    std::string iconURL = subscription->iconURL.str();
    OSStatus got = co_await HttpSimpleGet(iconURL, *iconFile, kSiteIconTimeLimit);
    if (got != kNoErr || !IsExistFile(*iconFile)) {
        LogInfo("No site icon from %s (%d)", iconURL.c_str(), int(got));
        // Not asked again until the feed is reset.
        PutDataToFile(*iconFile, {});
    }
    if (!run.Subscription())
        gone = true;
    co_return got;
}

/* ---- The conditional GET task ---- */

static WorkerTask DownloadRSSThread(uint32_t sid, uint32_t tid, uint32_t stopGeneration)
{
    DownloadRun run(sid, tid, stopGeneration);
    SubscriptionList* subscription = run.Subscription();
    if (!subscription)
        co_return;
    if (IsRestrictedURL(subscription->accessURL.view())) {
        EndDownload(run, *subscription, kRefreshRestrictedErr, DownloadEnd::kFull);
        co_return;
    }
    const OSStatus errorsBefore = subscription->accessErrors;
    const AccessState stateBefore = subscription->accessState;
    OSStatus result = BeginDownload(run, *subscription);
    TextScratch<kWorkingURLWidth> workingURL(subscription->accessURL.view());
    // The validators of the document the cache holds: its date, and the
    // ETag the server gave with it.
    FeedValidators validators;
    validators.date = CacheFileDate(run.cacheFile);
    CacheRecord record = ReadCacheRecord(run.cacheFile);
    if (IsExistFile(run.cacheFile))
        validators.etag = record.etag;
    const std::string subscribedURL = subscription->accessURL.str();
    validators.signInAccount = FeedSecretAccount(subscribedURL);
    uint32_t attempt = 0;
    bool attempting = result == kNoErr;
    bool redirected = false;
    bool movedForGood = true; // every redirect on the way was permanent
    while (attempting) {
        FeedAnswer answer;
        // A redirect within a private feed's server keeps its sign-in.
        std::string url = CarryUserName(workingURL.view(), subscribedURL);
        std::filesystem::path file = run.cacheFile;
        if (!run.Stopped())
            result = co_await HttpFeedGet(tid, url, validators, file, answer);
        ++attempt;
        if (!(subscription = run.Subscription()))
            co_return;
        if (run.Stopped()) {
            // Stopped by the user: the feed stays as it was before the fetch.
            LogInfo("Fetch stopped : %s", subscription->accessURL.c_str());
            EndStoppedDownload(run, *subscription, errorsBefore, stateBefore);
            co_return;
        }
        if (result == kNoErr) {
            // A new document: what came with it is kept beside it.
            record.etag = answer.etag;
            record.charset = answer.charset;
            if (OSStatus written = WriteCacheRecord(run.cacheFile, record); written != kNoErr)
                LogFailure("The cache record of %s was not written (%d)", subscription->accessURL.c_str(),
                           int(written));
        }
        AttemptVerdict verdict = JudgeAttempt(*subscription, run.cacheFile, workingURL, answer, result);
        if (!answer.moved.empty()) {
            redirected = true;
            movedForGood = movedForGood && answer.movedForGood;
        }
        if (verdict == AttemptVerdict::kRetryRule) {
            attempting = IsWorthRetrying(result, attempt);
            continue;
        }
        if (verdict == AttemptVerdict::kStop)
            break;

        // Parsed already in this run to the items shown, from a document
        // with the same fingerprint: not parsed again. A file this run read
        // and that has not changed since (a 304's) is not even read again.
        const bool parsedBefore =
            (subscription->flags & kSubscriptionFlagFetched) && !(subscription->flags & kSubscriptionFlagSearch);
        std::optional<std::string> digest = UnchangedDocumentDigest(run.cacheFile);
        bool unchanged =
            parsedBefore && digest && ParseFingerprint(*subscription, *digest, record.charset) == record.fingerprint;
        std::optional<std::string> data;
        FeedKind kind = FeedKind::kUnknown;
        if (!unchanged) {
            digest.emplace();
            data = ReadCachedDocument(run.cacheFile, &*digest);
            if (!data) {
                LogFailure("Cannot read the document of %s", subscription->accessURL.c_str());
                result = kRefreshCacheUnreadableErr;
                break;
            }
            kind = GetFeedKind(*data, DocumentSource::kNetwork);
            if (kind == FeedKind::kOpml) {
                if (ReplaceWithOpmlFeeds(run, *subscription, *data))
                    co_return;
                break;
            }
        }
        std::string fingerprint = ParseFingerprint(*subscription, *digest, record.charset);
        unchanged = parsedBefore && fingerprint == record.fingerprint;
        bool read = unchanged;
        if (unchanged) {
            // Only the filters' announcements of its unread hot items are
            // made again.
            data.reset();
            LogInfo("Unchanged, not parsed again : %s", subscription->accessURL.c_str());
            if (ViewerState* viewer = FindViewerState(nullptr))
                run.itemsTouched = RefilterSubscriptionNews(*subscription, gViewer->GetNews(*viewer)) > 0;
            result = kNoErr;
        } else {
            run.itemsTouched = true;
            ParseOutcome outcome = ParseIntoSubscription(*subscription, *data, kind, record.charset);
            data.reset();
            read = outcome.count >= 0;
            if (read)
                NoteParsedDocument(run.cacheFile, record, std::move(fingerprint));
            run.naming = outcome.naming;
            result = read ? kNoErr : outcome.count;
            // Without a window nothing else tells that a server sent
            // something that is not a feed.
            if (!read)
                LogFailure("Feed Not Read [%d] : %s", int(outcome.count), subscription->accessURL.c_str());
            // The feed has moved for good and its new address served a feed.
            if (read && redirected && movedForGood)
                AdoptMovedAddress(run, *subscription, workingURL.view());
        }
        if (read) {
            bool gone = false;
            co_await FetchSiteIcon(run, gone);
            if (gone || !(subscription = run.Subscription()))
                co_return;
        }
        if (subscription->flags & kSubscriptionFlagSearch)
            DeleteFile(run.cacheFile);
        break;
    }
    EndDownload(run, *subscription, result, DownloadEnd::kFull);
}

/* ---- The URL download service task ---- */

// Up to kURLServiceAttempts transfers, each given up after
// kURLServiceLimitTicks; `gone` tells that the subscription went away meanwhile.
static NetTask TransferWithURLService(DownloadRun& run, URLDownload& download, bool& gone)
{
    OSStatus result = kNoErr;
    for (uint32_t attempt = 0; attempt < kURLServiceAttempts; ++attempt) {
        SubscriptionList* subscription = run.Subscription();
        if (!subscription) {
            gone = true;
            co_return kGenericErr;
        }
        result = download.Start(subscription->accessURL.view(), run.cacheFile);
        if (result == kNoErr) {
            subscription->accessState = kAccessStateAccessing;
            AnnounceSubscriptionChange(nullptr, run.SID(), RowReveal::kStateOnly);
            const uint32_t start = TickCount();
            while (!download.IsFinished()) {
                co_await download.Wait();
                if (!(subscription = run.Subscription())) {
                    gone = true;
                    co_return kGenericErr;
                }
                if (!download.IsFinished() && (run.Stopped() || TickCount() - start > kURLServiceLimitTicks))
                    download.Abort();
            }
            result = download.Result();
        }
        if (result == kNoErr || run.Stopped())
            break;
        LogFailure("URL download of %s failed [%d]", subscription->accessURL.c_str(), int(result));
    }
    co_return result;
}

static WorkerTask UADownloadRSSThread(uint32_t sid, uint32_t tid, uint32_t stopGeneration)
{
    DownloadRun run(sid, tid, stopGeneration);
    SubscriptionList* subscription = run.Subscription();
    if (!subscription)
        co_return;
    std::string message = "Checking " + std::string(SubscriptionDisplayName(*subscription));
    run.statusKid = PushViewerStatus(nullptr, message);
    const OSStatus errorsBefore = subscription->accessErrors;
    const AccessState stateBefore = subscription->accessState;
    OSStatus result = GetRdfCacheFile(subscription->accessURL.view(), run.cacheFile);
    if (result == kNoErr) {
        URLDownload download;
        bool gone = false;
        result = co_await TransferWithURLService(run, download, gone);
        if (gone || !(subscription = run.Subscription()))
            co_return;
    }
    if (run.Stopped()) {
        EndStoppedDownload(run, *subscription, errorsBefore, stateBefore);
        co_return;
    }
    if (result == kNoErr) {
        std::optional<std::string> data = ReadCachedDocument(run.cacheFile);
        ParseOutcome outcome;
        run.itemsTouched = data.has_value();
        if (data)
            outcome = ParseIntoSubscription(*subscription, *data, FeedKind::kRss, {});
        run.naming = outcome.naming;
        result = !data ? kRefreshCacheUnreadableErr : outcome.count < 0 ? kFeedNotRecognizedErr : kNoErr;
    }
    EndDownload(run, *subscription, result, DownloadEnd::kRecordOnly);
}

/* ---- Starting downloads ---- */

static RefreshDownloadMethod GetDownloadMethod()
{
    if (!gDownloadMethod)
        gDownloadMethod = UsesFeedCache() ? RefreshDownloadMethod::kConditionalGet : RefreshDownloadMethod::kURLService;
    return *gDownloadMethod;
}

static uint32_t NextThreadID()
{
    if (++gLastThreadID == 0)
        ++gLastThreadID;
    return gLastThreadID;
}

OSStatus GetNewsFromRssSite(SubscriptionList& subscription)
{
    if (subscription.siteType != kSiteTypeRSS)
        return kParamErr;
    // Its items come from its account's server; its own address is never asked.
    if (IsSynchronisedSubscription(subscription)) {
        LogInfo("%s is synchronised with its account, not fetched", subscription.accessURL.c_str());
        return kParamErr;
    }
    // A refresh command can make a feed due while its download still runs:
    // a second task would write the same cache file and subscription.
    if (subscription.thread != 0) {
        LogInfo("%s is already being fetched", subscription.accessURL.c_str());
        return kGenericErr;
    }
    uint32_t tid = NextThreadID();
    std::optional<WorkerTask> task;
    try {
        switch (GetDownloadMethod()) {
        case RefreshDownloadMethod::kConditionalGet:
            task.emplace(DownloadRSSThread(subscription.sid, tid, gStopGeneration));
            break;
        case RefreshDownloadMethod::kURLService:
            task.emplace(UADownloadRSSThread(subscription.sid, tid, gStopGeneration));
            break;
        }
    } catch (const std::bad_alloc&) {
        LogFailure("No memory for the download of %s", subscription.accessURL.c_str());
        return kMemFullErr;
    }
    // Marked before the start: without an event loop the task runs at once.
    subscription.thread = tid;
    ++gRunningRssThreads;
    StartWorkerTask(std::move(*task));
    return kNoErr;
}
