// The feed search as one worker task. The task owns a share of the search's
// state, so that the owner may cancel or go away at any suspension point:
// the task then finds its state marked cancelled, ends without calling
// Done, and the state (with its transfer, already aborted) goes with it.
#include "refresh/SiteFeedSearch.h"

#include "feeds/FeedDiscovery.h"
#include "feeds/FeedKind.h"
#include "net/HttpResponse.h"
#include "net/NetAwait.h"
#include "platform/Log.h"
#include "platform/Tasks.h"
#include "refresh/RefreshURLService.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

// Where sites without a feed link usually keep their feed, in the order they
// are tried; each is read against the site's root.
constexpr std::array<std::string_view, 5> kWellKnownFeedPaths = {"/feed", "/rss", "/atom.xml", "/index.xml",
                                                                 "/feed.xml"};

constexpr std::string_view kHTTPSScheme = "https://";
constexpr std::string_view kHTTPScheme = "http://";

// How much of a document's start is looked at to tell a web page that
// names no content type.
constexpr size_t kPageSniffBytes = 4096;

struct SiteFeedSearchState {
    SiteFeedSearch::Done done;
    bool cancelled = false;
    bool running = true;
    uint32_t ticksPerRequest = kSiteFeedRequestTicks;
    size_t bytesPerDocument = kSiteFeedDocumentBytes;
    URLDownload download;
};

/* ---- One document ---- */

struct FetchedDocument {
    std::string body; // converted to UTF-8 when it came in UTF-16 or UTF-32
    std::string finalURL;
    std::string contentType;
};

// Fetches `url` into `document` within the state's limits. kNoErr, the
// download service's failure, kSiteFeedTimeLimitErr, or
// kURLDownloadAbortedErr when the search was cancelled meanwhile.
static NetTask FetchDocument(SiteFeedSearchState& state, std::string url, FetchedDocument& document)
{
    // A search cancelled before its task first ran sends nothing.
    if (state.cancelled)
        co_return kURLDownloadAbortedErr;
    URLDownload& download = state.download;
    OSStatus status = download.StartInMemory(url, state.bytesPerDocument);
    if (status != kNoErr)
        co_return status;
    const uint32_t start = TickCount();
    bool timedOut = false;
    while (!download.IsFinished()) {
        co_await download.Wait();
        if (state.cancelled)
            co_return kURLDownloadAbortedErr;
        // A page that keeps coming is read as far as it came.
        if (!download.IsFinished() && TickCount() - start > state.ticksPerRequest) {
            timedOut = true;
            download.StopKeepingBody();
        }
    }
    status = download.Result();
    if (timedOut && status != kNoErr)
        status = kSiteFeedTimeLimitErr;
    if (status != kNoErr) {
        LogInfo("Feed search could not read %s [%d]", url.c_str(), int(status));
        co_return status;
    }
    document.body = download.Body();
    ConvertUnicodeDocument(document.body);
    document.finalURL = download.FinalURL().empty() ? url : download.FinalURL();
    document.contentType = download.ContentType();
    if (download.IsCut())
        LogInfo("Feed search read the first %zu bytes of %s", document.body.size(), url.c_str());
    co_return kNoErr;
}

static bool IsFeedDocument(const FetchedDocument& document)
{
    switch (GetFeedKind(document.body, DocumentSource::kNetwork)) {
    case FeedKind::kAtom:
    case FeedKind::kJsonFeed:
    case FeedKind::kRss:
        return true;
    case FeedKind::kOpml:
    case FeedKind::kUnknown:
        return false;
    }
    return false;
}

// A web page by what the server said it is, or, when it said nothing
// useful, by an html element or document type near its start.
static bool IsWebPage(const FetchedDocument& document)
{
    if (FindCaseless(document.contentType, "html") != std::string_view::npos)
        return true;
    const std::string_view start = std::string_view(document.body).substr(0, kPageSniffBytes);
    return FindCaseless(start, "<html") != std::string_view::npos ||
        FindCaseless(start, "<!doctype html") != std::string_view::npos;
}

// The failures after which an https address the user typed without a scheme
// is worth asking again over plain http: the site was never reached.
static bool IsUnreachable(OSStatus status)
{
    switch (status) {
    case kHttpResolveErr:
    case kConnectionRefusedErr:
    case kHostUnreachableErr:
    case kHttpCertificateErr:
    case kHttpSecureChannelErr:
    case kTransportErr:
        return true;
    default:
        return false;
    }
}

/* ---- The search ---- */

struct Candidate {
    std::string url;
    std::string title;
};

// The candidates when the page links no feed: the well-known places of its site.
static std::vector<Candidate> WellKnownCandidates(std::string_view pageURL)
{
    std::vector<Candidate> candidates;
    for (std::string_view path : kWellKnownFeedPaths) {
        if (std::optional<std::string> url = AbsoluteURL(pageURL, path))
            candidates.push_back(Candidate{std::move(*url), {}});
    }
    return candidates;
}

// Fetches each candidate and keeps those that serve a feed, each final
// address once. kURLDownloadAbortedErr when cancelled.
static NetTask CheckCandidates(SiteFeedSearchState& state, std::vector<Candidate> candidates,
                               std::vector<FoundFeed>& feeds)
{
    std::unordered_set<std::string> answered;
    for (Candidate& candidate : candidates) {
        FetchedDocument document;
        const OSStatus status = co_await FetchDocument(state, candidate.url, document);
        if (state.cancelled)
            co_return kURLDownloadAbortedErr;
        if (status != kNoErr)
            continue;
        if (!IsFeedDocument(document)) {
            LogInfo("Not a feed : %s", candidate.url.c_str());
            continue;
        }
        if (!answered.insert(document.finalURL).second)
            continue;
        LogInfo("Checked feed : %s", candidate.url.c_str());
        feeds.push_back(FoundFeed{std::move(candidate.url), std::move(candidate.title)});
    }
    co_return kNoErr;
}

// The page at `address`, with the http retry for a bare host name; the
// address that answered is left in `address`.
static NetTask FetchStartPage(SiteFeedSearchState& state, std::string& address, bool bareHost, FetchedDocument& page)
{
    OSStatus status = co_await FetchDocument(state, address, page);
    if (state.cancelled || status == kNoErr || !bareHost || !address.starts_with(kHTTPSScheme) ||
        !IsUnreachable(status))
        co_return status;
    address = std::string(kHTTPScheme) + address.substr(kHTTPSScheme.size());
    LogInfo("Feed search tries plain http : %s", address.c_str());
    co_return co_await FetchDocument(state, address, page);
}

static NetTask RunSearch(SiteFeedSearchState& state, std::string address, bool bareHost, std::vector<FoundFeed>& feeds)
{
    if (!IsHtmlURL(address))
        co_return kParamErr;
    LogInfo("Searching feeds of %s", address.c_str());
    FetchedDocument page;
    if (OSStatus status = co_await FetchStartPage(state, address, bareHost, page); status != kNoErr)
        co_return status;
    if (IsFeedDocument(page)) {
        LogInfo("The address is a feed : %s", address.c_str());
        feeds.push_back(FoundFeed{address, {}});
        co_return kNoErr;
    }
    std::vector<Candidate> candidates;
    for (FeedLink& link : FindFeedLinks(page.body, page.finalURL))
        candidates.push_back(Candidate{std::move(link.url), std::move(link.title)});
    if (candidates.size() > kSiteFeedMaxCandidates) {
        LogInfo("Feed search checks the first %zu of %zu feed links", kSiteFeedMaxCandidates, candidates.size());
        candidates.resize(kSiteFeedMaxCandidates);
    }
    if (candidates.empty()) {
        if (!IsWebPage(page))
            co_return kSiteFeedNotPageErr;
        LogInfo("No feed link in %s; trying the usual places", page.finalURL.c_str());
        candidates = WellKnownCandidates(page.finalURL);
    }
    if (OSStatus status = co_await CheckCandidates(state, std::move(candidates), feeds); status != kNoErr)
        co_return status;
    co_return feeds.empty() ? kSiteFeedNotFoundErr : kNoErr;
}

static WorkerTask SearchTask(std::shared_ptr<SiteFeedSearchState> state, std::string address, bool bareHost)
{
    std::vector<FoundFeed> feeds;
    const OSStatus status = co_await RunSearch(*state, address, bareHost, feeds);
    if (state->cancelled)
        co_return;
    state->running = false;
    LogInfo("Feed search of %s ended [%d] with %zu feeds", address.c_str(), int(status), feeds.size());
    // Done may destroy or restart the search; the state stays ours until the end.
    SiteFeedSearch::Done done = std::exchange(state->done, nullptr);
    if (done)
        done(status, feeds);
}

/* ---- The search object ---- */

SiteFeedSearch::SiteFeedSearch() = default;

SiteFeedSearch::~SiteFeedSearch()
{
    Cancel();
}

void SiteFeedSearch::Start(std::string_view address, bool bareHost, Done done)
{
    Cancel();
    m_state = std::make_shared<SiteFeedSearchState>();
    m_state->done = std::move(done);
    m_state->ticksPerRequest = m_ticksPerRequest;
    m_state->bytesPerDocument = m_bytesPerDocument;
    StartWorkerTask(SearchTask(m_state, std::string(address), bareHost));
}

void SiteFeedSearch::Cancel()
{
    if (!m_state)
        return;
    m_state->cancelled = true;
    m_state->running = false;
    m_state->done = nullptr;
    m_state->download.Abort();
    m_state.reset();
}

bool SiteFeedSearch::IsRunning() const
{
    return m_state && m_state->running;
}

void SiteFeedSearch::SetLimits(uint32_t ticksPerRequest, size_t bytesPerDocument)
{
    m_ticksPerRequest = ticksPerRequest;
    m_bytesPerDocument = std::max<size_t>(bytesPerDocument, 1);
}

/* ---- Messages ---- */

std::string SiteFeedSearchMessage(OSStatus status)
{
    switch (status) {
    case kNoErr:
        return {};
    case kSiteFeedNotFoundErr:
        return "No feed found at this address.";
    case kSiteFeedNotPageErr:
        return "The page is not a web page or a feed.";
    case kSiteFeedTimeLimitErr:
    case kHttpTimeoutErr:
        return "The site did not answer in time.";
    case kParamErr:
        return "This is not a web address.";
    case kHttpResolveErr:
    case kResolveBadNameErr:
        return "No site with this name was found.";
    case kConnectionRefusedErr:
    case kHostUnreachableErr:
    case kTransportErr:
        return "The site could not be reached.";
    case kHttpStatusErr:
        return "The site answered with an error.";
    case kHttpUnavailableErr:
        return "The site is busy. Try again later.";
    case kHttpMovedErr:
        return "The site sends its visitors round in a circle of redirects.";
    case kHttpCertificateErr:
        return "The site's identity could not be verified.";
    case kHttpSecureChannelErr:
        return "No secure connection could be made to the site.";
    default:
        return "The site could not be read (error " + std::to_string(status) + ").";
    }
}
