// What the feed sheet asks when it needs the feed behind an address: a
// finder looks at a page (or a bare host) and tells the feeds it announces.
// The sheet owns this face; the program installs the finder that searches
// the web, the tests a scripted one.
#pragma once

#include "platform/Status.h"
#include "refresh/SiteFeedSearch.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class FeedFinder {
public:
    virtual ~FeedFinder() = default;

    // `status` kNoErr: the address was read and `feeds` are what it offers
    // (none when it offers none; `message` then says why). Any other status:
    // the address could not be reached at all; `message` says how.
    using Done = std::function<void(OSStatus status, const std::vector<FoundFeed>& feeds, std::string message)>;

    // Starts looking for the feeds of `address` (an http or https address;
    // `bareHost` when the user typed only a host name, so that the finder may
    // try its usual feed places). `done` is called once, later, on the main
    // loop, unless Cancel comes first.
    virtual void Find(std::string_view address, bool bareHost, Done done) = 0;

    // Stops the search that runs; its `done` is not called afterwards.
    // Nothing happens when none runs.
    virtual void Cancel() = 0;
};

// The finder that searches the web (SiteFeedSearch). A site that cannot be
// reached at all (no such name, refused, silent, busy) counts as not read,
// so the sheet takes the address as typed and the refresh reports it; any
// other failure (nothing found, not a page, an error page, a redirect
// loop, a certificate refused) is a reading that offers no feed.
class SiteFeedFinder final : public FeedFinder {
public:
    void Find(std::string_view address, bool bareHost, Done done) override;
    void Cancel() override;

    // Whether a search's failure `status` means the site was never reached.
    static bool IsUnreachable(OSStatus status);

private:
    SiteFeedSearch m_search;
};
