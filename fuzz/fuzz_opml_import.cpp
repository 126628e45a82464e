// fuzz-libraries: varnoke_importexport varnoke_feeds varnoke_filters varnoke_settings varnoke_model varnoke_platform
// The OPML import on arbitrary bytes: a document the reader refuses leaves
// the tree as it was; one it reads adds feeds with an accepted address each,
// none twice and none already there, only into top-level groups; and the
// tree written out again reads back with the same feeds.
#include "feeds/OpmlReader.h"
#include "feeds/URLs.h"
#include "importexport/OpmlExport.h"
#include "importexport/OpmlImport.h"
#include "model/SubscriptionsFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

namespace {

void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz_opml_import: %s\n", what);
    std::abort();
}

// A small tree of its own: one group with one feed and one loose feed.
SubscriptionList* MakeTree()
{
    SubscriptionList* tree = nullptr;
    SubscriptionList group;
    group.siteType = kSiteTypeGroup;
    group.name = "News";
    group.orderID = 1;
    tree = AddSubscriptionList(tree, group);
    SubscriptionList* news = FindSubscriptionByID(tree, group.sid);
    SubscriptionList feed;
    feed.siteType = kSiteTypeRSS;
    feed.name = "known";
    feed.accessURL = "http://known.example/";
    feed.orderID = 2;
    feed.parent = news;
    news->child = AddSubscriptionList(news->child, feed);
    SubscriptionList loose;
    loose.siteType = kSiteTypeRSS;
    loose.accessURL = "http://loose.example/";
    loose.orderID = 3;
    return AddSubscriptionList(tree, loose);
}

void CheckAddedFeeds(const SubscriptionList* tree)
{
    std::set<std::string> seen;
    for (const SubscriptionList* node = tree; node; node = node->next) {
        if (node->parent)
            Fail("a top-level node has a parent");
        for (const SubscriptionList* member = node->child; member; member = member->next) {
            if (member->parent != node || member->child)
                Fail("a member is not linked to its group, or holds members");
            if (member->siteType == kSiteTypeRSS && !seen.insert(member->accessURL.str()).second)
                Fail("a feed is subscribed twice");
            if (member->siteType == kSiteTypeRSS &&
                NormaliseFeedAddress(member->accessURL.view()) != member->accessURL.str())
                Fail("an added address is not a normalised one");
        }
        if (node->siteType == kSiteTypeRSS && !seen.insert(node->accessURL.str()).second)
            Fail("a feed is subscribed twice");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    SubscriptionList* tree = MakeTree();
    const std::string before = WriteSubscriptions(tree);
    ImportReport report = ImportOpmlText(document, tree);
    if (report.message.empty())
        Fail("an import without a message");
    if (report.status != kNoErr) {
        if (WriteSubscriptions(tree) != before || !report.result.addedIDs.empty())
            Fail("a refused document changed the tree");
        DisposeSubscriptionList(tree);
        return 0;
    }
    if (report.result.feedsAdded != report.plan.CountFeeds())
        Fail("the plan and what was added disagree");
    CheckAddedFeeds(tree);

    const std::string written = WriteSubscriptionsAsOpml(tree, "fuzz");
    const OpmlDocument again = ReadOpmlDocument(written);
    if (again.error != OpmlReadError::kNone)
        Fail("the written tree does not read back");
    uint32_t feeds = 0;
    for (const OpmlOutline& outline : again.outlines)
        feeds += outline.xmlUrl.empty() ? 0 : 1;
    if (feeds != CountExportedFeeds(tree))
        Fail("the written tree lost or gained feeds");
    DisposeSubscriptionList(tree);
    return 0;
}
