// Finding the feeds of a web address for the new-subscription sheet: the
// address itself when it serves a feed, else the feeds its page links, else
// the places sites usually keep one, each candidate fetched and checked. It
// runs as a worker task on the event loop through the URL download service;
// reading the link tags is feeds/FeedDiscovery.h's, and showing the result
// is the sheet's.
#pragma once

#include "platform/Clock.h"
#include "platform/Status.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Failures of a search, besides the download service's own statuses
// (kHttpResolveErr, kConnectionRefusedErr, kHttpStatusErr, kHttpMovedErr for
// a redirect loop, kHttpCertificateErr, ...; see RefreshURLService.h).
constexpr OSStatus kSiteFeedNotFoundErr = -30;  // the site answered, but no feed was found
constexpr OSStatus kSiteFeedNotPageErr = -31;   // the address serves neither a web page nor a feed
constexpr OSStatus kSiteFeedTimeLimitErr = -32; // the address did not answer within the time limit

// The default limits of one request of a search.
constexpr uint32_t kSiteFeedRequestTicks = 15 * kTicksPerSecond;
constexpr size_t kSiteFeedDocumentBytes = size_t(1) << 20;
// At most this many linked feeds are checked; a page may link hundreds.
constexpr size_t kSiteFeedMaxCandidates = 16;

// A search's state, shared by its owner and its worker task.
struct SiteFeedSearchState;

struct FoundFeed {
    std::string url;   // the address to subscribe to
    std::string title; // the page's title for it; empty for a feed found another way
};

class SiteFeedSearch {
public:
    using Done = std::function<void(OSStatus status, const std::vector<FoundFeed>& feeds)>;

    SiteFeedSearch();
    // Destroying a running search cancels it; Done is never called after.
    ~SiteFeedSearch();
    SiteFeedSearch(const SiteFeedSearch&) = delete;
    SiteFeedSearch& operator=(const SiteFeedSearch&) = delete;

    // Looks for the feeds of `address` (already normalised, http or https):
    // when the address itself answers 200 with an RSS, Atom or JSON Feed
    // document, that is the one feed; when it is a web page, every feed it
    // links (up to kSiteFeedMaxCandidates), each checked; when it links none,
    // the well-known places /feed, /rss, /atom.xml, /index.xml and /feed.xml
    // of its site, each checked. A candidate counts only when it answers 200
    // with a feed; two that end at the same address after redirects count
    // once. An https address that cannot be reached (no such host, nobody
    // listening, no TLS) is tried again with http when `bareHost` is true
    // (the user typed no scheme). A search already running is cancelled
    // first. Done is called once, later, on the event loop: kNoErr with at
    // least one feed in page order, or a failure status.
    void Start(std::string_view address, bool bareHost, Done done);

    // Stops the running search; Done is not called.
    void Cancel();

    bool IsRunning() const;

    // The time limit of each request, in ticks, and the bytes read of a page
    // or a candidate (kSiteFeedRequestTicks and kSiteFeedDocumentBytes unless
    // set; tests shorten them). Applies to searches started afterwards.
    void SetLimits(uint32_t ticksPerRequest, size_t bytesPerDocument);

private:
    std::shared_ptr<SiteFeedSearchState> m_state;
    uint32_t m_ticksPerRequest = kSiteFeedRequestTicks;
    size_t m_bytesPerDocument = kSiteFeedDocumentBytes;
};

// The text the sheet shows for a failure status of a search: short and
// plain, for a person.
std::string SiteFeedSearchMessage(OSStatus status);
