// The feed sheet's finder on the program's own search for a site's feeds.
#include "dialogs/FeedFinder.h"

#include "net/HttpResponse.h"

#include <utility>

// These statuses mean the site or the network gave no answer at all, including the search's own
// time limit.
bool SiteFeedFinder::IsUnreachable(OSStatus status)
{
    switch (status) {
    case kSiteFeedTimeLimitErr:
    case kHttpTimeoutErr:
    case kHttpResolveErr:
    case kResolveBadNameErr:
    case kConnectionRefusedErr:
    case kHostUnreachableErr:
    case kTransportErr:
    case kHttpUnavailableErr:
        return true;
    default:
        return false;
    }
}

void SiteFeedFinder::Find(std::string_view address, bool bareHost, Done done)
{
    m_search.Start(address, bareHost, [done = std::move(done)](OSStatus status, const std::vector<FoundFeed>& feeds) {
        std::string message = SiteFeedSearchMessage(status);
        // Any other failure reaches done as kNoErr with an empty list and its message, so the
        // sheet shows the text rather than an error; unreachable statuses pass through unchanged.
        if (status == kNoErr || !IsUnreachable(status))
            done(kNoErr, status == kNoErr ? feeds : std::vector<FoundFeed>(), std::move(message));
        else
            done(status, {}, std::move(message));
    });
}

void SiteFeedFinder::Cancel()
{
    m_search.Cancel();
}
