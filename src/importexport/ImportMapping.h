// The one rule that puts another program's tree of folders and feeds into
// our one level of groups, for every importer: the OPML reader and any
// later one hand it a list of outlines with their depths. It decides
// (MapImportedOutlines) without touching the tree, so that a caller can
// refuse a whole document before anything changes, then applies the
// decision (ApplyImportPlan).
#pragma once

#include "model/SubscriptionList.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The group that feeds outside every folder go into when the document has
// no title.
constexpr std::string_view kUntitledImportGroupName = "[ OPML ]";

// One entry of the source's tree in document order (a folder before its
// members). An entry without an address is a folder.
struct ImportOutline {
    std::string name;
    std::string url; // the feed's address as written; empty for a folder
    std::string homeURL;
    CheckType checkType = kCheckAtLaunch;
    uint32_t depth = 0; // 0 at the top of the source's tree
};

struct ImportedFeed {
    std::string name; // never empty: named from its address when the source gave no name
    std::string url;  // normalised (NormaliseFeedAddress)
    std::string homeURL;
    CheckType checkType = kCheckAtLaunch;
};

struct ImportedGroup {
    std::string name; // cut to the name field, so that equal names compare equal
    std::vector<ImportedFeed> feeds;
};

// What an import will add, and what it leaves out.
struct ImportPlan {
    std::vector<ImportedGroup> groups; // in order of first appearance; none empty
    uint32_t alreadySubscribed = 0;    // feeds the tree reads already
    uint32_t repeated = 0;             // later listings of a feed listed earlier
    uint32_t refused = 0;              // addresses NormaliseFeedAddress refuses

    uint32_t CountFeeds() const;
};

// The rule: each folder at the top of the source becomes a group of its
// name (folders of one name become one group), and everything below it, at
// any depth, goes into that group; feeds at the top, and folders without a
// name, go into the group named `looseGroupName` (kUntitledImportGroupName
// when empty). A feed listed twice is taken at its first place; a feed
// `tree` already reads is left out; a refused address is left out with a
// log line. O(outlines × (tree + groups)).
ImportPlan MapImportedOutlines(std::span<const ImportOutline> outlines, std::string_view looseGroupName,
                               const SubscriptionList* tree);

// What ApplyImportPlan added to the tree.
struct ImportResult {
    uint32_t feedsAdded = 0;
    uint32_t groupsAdded = 0;
    std::vector<uint32_t> addedIDs; // every new node, each group before its feeds
};

// Adds the plan to `tree`: each group merges into the top-level group of
// the same name (groups deeper down are not looked at), or is appended at
// the end of the top level; its feeds follow the group's members, ordered
// after everything in the tree, due at once. A feed the tree has come to
// read since the plan was made is left out. O(feeds × tree).
ImportResult ApplyImportPlan(SubscriptionList*& tree, const ImportPlan& plan);

// The name a feed without one gets: its address without the scheme and a
// final "/", cut to the name field.
std::string NameFromFeedAddress(std::string_view url);
