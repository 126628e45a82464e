// The import rule's two steps: deciding where each outline goes, and
// linking the decision into the tree.
#include "importexport/ImportMapping.h"

#include "feeds/URLs.h"
#include "platform/Log.h"

#include <unordered_set>

namespace {

using NameField = decltype(SubscriptionList::name);

// Group names go through the same cut as feed names, so two folder names that differ only past the
// field's limit end up in one group.
std::string CutName(std::string_view name)
{
    return CutTextToWidth(name, NameField::kMaxBytes);
}

// A linear search that appends a group on first use, so groups keep their order of first
// appearance. It is only called for a feed being added, so no group stays empty. The reference is
// used before the next push_back can move it.
ImportedGroup& GroupNamed(ImportPlan& plan, std::string_view name)
{
    for (ImportedGroup& group : plan.groups) {
        if (group.name == name)
            return group;
    }
    plan.groups.push_back(ImportedGroup{std::string(name), {}});
    return plan.groups.back();
}

} // namespace

uint32_t ImportPlan::CountFeeds() const
{
    uint32_t count = 0;
    for (const ImportedGroup& group : groups)
        count += uint32_t(group.feeds.size());
    return count;
}

std::string NameFromFeedAddress(std::string_view url)
{
    if (size_t scheme = url.find("://"); scheme != std::string_view::npos)
        url.remove_prefix(scheme + 3);
    if (url.ends_with('/'))
        url.remove_suffix(1);
    return CutName(url);
}

ImportPlan MapImportedOutlines(std::span<const ImportOutline> outlines, std::string_view looseGroupName,
                               const SubscriptionList* tree)
{
    // Every feed outside a named top-level folder goes into this group.
    const std::string looseGroup = CutName(looseGroupName.empty() ? kUntitledImportGroupName : looseGroupName);
    ImportPlan plan;
    std::unordered_set<std::string> seen;
    std::string currentGroup = looseGroup; // the group of the top-level entry last seen
    for (const ImportOutline& outline : outlines) {
        // Each depth-0 entry resets the group. A named folder opens its own group, while a feed or
        // an unnamed folder falls back to the loose group.
        if (outline.depth == 0)
            currentGroup = outline.url.empty() && !outline.name.empty() ? CutName(outline.name) : looseGroup;
        if (outline.url.empty())
            continue;
        std::optional<std::string> url = NormaliseFeedAddress(outline.url);
        if (!url) {
            LogFailure("import: the feed address %.80s is refused, skipped", outline.url.c_str());
            ++plan.refused;
            continue;
        }
        // The check runs before the tree lookup, so a second listing of a feed the tree already
        // reads counts as repeated. The set holds normalised addresses, so differently written
        // forms of one address also count as repeated.
        if (!seen.insert(*url).second) {
            ++plan.repeated;
            continue;
        }
        if (FindSubscriptionByURL(const_cast<SubscriptionList*>(tree), *url)) {
            ++plan.alreadySubscribed;
            continue;
        }
        ImportedFeed feed;
        feed.name = outline.name.empty() ? NameFromFeedAddress(*url) : CutName(outline.name);
        feed.url = std::move(*url);
        feed.homeURL = outline.homeURL;
        feed.checkType = outline.checkType;
        GroupNamed(plan, currentGroup).feeds.push_back(std::move(feed));
    }
    return plan;
}

ImportResult ApplyImportPlan(SubscriptionList*& tree, const ImportPlan& plan)
{
    ImportResult result;
    // Every group and feed added here gets an order after everything already in the tree, in the
    // plan's order.
    uint32_t nextOrder = MaximumSubscriptionsOrder(tree) + 1;
    for (const ImportedGroup& imported : plan.groups) {
        SubscriptionList* group = FindTopLevelGroupByName(tree, imported.name);
        if (!group) {
            SubscriptionList groupTemplate;
            groupTemplate.siteType = kSiteTypeGroup;
            groupTemplate.name = imported.name;
            groupTemplate.orderID = nextOrder++;
            tree = AddSubscriptionList(tree, groupTemplate);
            // The group is found again by the sid its template carries after the add.
            group = FindSubscriptionByID(tree, groupTemplate.sid);
            ++result.groupsAdded;
            result.addedIDs.push_back(groupTemplate.sid);
        }
        for (const ImportedFeed& imported : imported.feeds) {
            if (FindSubscriptionByURL(tree, imported.url))
                continue;
            SubscriptionList feed;
            feed.siteType = kSiteTypeRSS;
            feed.name = imported.name;
            feed.accessURL = imported.url;
            feed.homeURL = imported.homeURL;
            feed.checkType = imported.checkType;
            feed.orderID = nextOrder++;
            feed.parent = group;
            // New feeds are linked under the group's child list, so they follow its existing
            // members.
            group->child = AddSubscriptionList(group->child, feed);
            ++result.feedsAdded;
            result.addedIDs.push_back(feed.sid);
        }
    }
    return result;
}
