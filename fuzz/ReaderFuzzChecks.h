// What every fuzz target of another reader's file checks: a refused text
// says why and gives nothing to import; a read one gives outlines that the
// import rule takes into a tree of its own without a feed twice, with
// normalised addresses only, in top-level groups only.
#pragma once

#include "feeds/URLs.h"
#include "importexport/ReaderImport.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

namespace readerfuzz {

inline void Fail(const char* what)
{
    std::fprintf(stderr, "reader fuzz: %s\n", what);
    std::abort();
}

inline void CheckTree(const SubscriptionList* tree)
{
    std::set<std::string> seen;
    for (const SubscriptionList* group = tree; group; group = group->next) {
        if (group->siteType != kSiteTypeGroup || group->parent)
            Fail("an import put something other than a group at the top");
        for (const SubscriptionList* feed = group->child; feed; feed = feed->next) {
            if (feed->siteType != kSiteTypeRSS || feed->parent != group || feed->child)
                Fail("a group member is not a feed linked to its group");
            if (!seen.insert(feed->accessURL.str()).second)
                Fail("a feed is subscribed twice");
            if (NormaliseFeedAddress(feed->accessURL.view()) != feed->accessURL.str())
                Fail("an added address is not a normalised one");
            if (feed->name.view().empty())
                Fail("an added feed has no name");
        }
    }
}

using TextReader = bool (*)(std::string_view, ReaderDocument&, std::string&);

inline int CheckReader(TextReader read, const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ReaderDocument document;
    std::string error;
    if (!read(text, document, error)) {
        if (error.empty())
            Fail("a refused text without a reason");
        return 0;
    }
    if (!error.empty())
        Fail("a text read with an error");
    SubscriptionList* tree = nullptr;
    ImportReport report = ImportOutlinesIntoTree(document.outlines, "[ fuzz ]", tree);
    if (report.result.feedsAdded != report.plan.CountFeeds())
        Fail("the plan and what was added disagree");
    CheckTree(tree);
    DisposeSubscriptionList(tree);
    return 0;
}

} // namespace readerfuzz
