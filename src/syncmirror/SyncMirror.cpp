// Applying an account's snapshot to the tree and the news: the groups and
// feeds by the import rule, the items through each feed's cache document
// and the ordinary parse, then the read and starred states. The tree is
// changed through the viewer's operations, so that it is drawn and saved
// as any change is.
#include "syncmirror/SyncMirror.h"

#include "feeds/URLs.h"
#include "importexport/ImportMapping.h"
#include "platform/Digests.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Tasks.h"
#include "refresh/RefreshCycle.h"
#include "refresh/RefreshSchedule.h"
#include "syncmirror/SyncMirrorDocument.h"
#include "syncmirror/SyncMirrorState.h"
#include "viewer/NewsMarks.h"
#include "viewer/ViewerOperations.h"

#include <algorithm>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

using NameField = decltype(SubscriptionList::name);

// Bytes of the account digest a mirrored node keeps as its tag.
constexpr size_t kAccountTagDigits = 16;
constexpr std::string_view kAccountTagPrefix = "sync:";
constexpr std::string_view kLabelMarker = "/label/";

/* ---- Module state ---- */

// A list keeps each entry where it is while others are added.
static std::list<MirrorAccount> gAccounts;
static bool gApplying = false;

MirrorAccount& GetMirrorAccount(const SyncAccount& account)
{
    const std::string tag = SyncAccountTag(account);
    if (MirrorAccount* entry = FindMirrorAccountByTag(tag)) {
        entry->account = account;
        return *entry;
    }
    gAccounts.push_back({account, tag, LoadSyncItemMap(GetSyncItemMapFile(tag.substr(kAccountTagPrefix.size())))});
    return gAccounts.back();
}

MirrorAccount* FindMirrorAccountByTag(std::string_view tag)
{
    for (MirrorAccount& entry : gAccounts)
        if (entry.tag == tag)
            return &entry;
    return nullptr;
}

void SaveMirrorItems(const MirrorAccount& entry)
{
    SaveSyncItemMap(GetSyncItemMapFile(std::string_view(entry.tag).substr(kAccountTagPrefix.size())), entry.items);
}

bool IsMirrorApplying()
{
    return gApplying;
}

void ForgetSyncMirrorState()
{
    gAccounts.clear();
}

bool IsKnownSyncItem(const SyncAccount& account, std::string_view itemId)
{
    return GetMirrorAccount(account).items.Contains(itemId);
}

/* ---- Accounts in the tree ---- */

std::string SyncAccountTag(const SyncAccount& account)
{
    return std::string(kAccountTagPrefix) + MD5Hex(account.server + '\n' + account.user).substr(0, kAccountTagDigits);
}

std::string SyncAccountDisplayName(const SyncAccount& account)
{
    if (!account.name.empty())
        return account.name;
    std::string_view host = account.server;
    if (size_t scheme = host.find("://"); scheme != std::string_view::npos)
        host.remove_prefix(scheme + 3);
    host = host.substr(0, host.find('/'));
    return host.empty() ? account.user : std::string(host);
}

bool IsMirroredBy(const SubscriptionList& node, const SyncAccount& account)
{
    return IsSynchronisedSubscription(node) && node.account == SyncAccountTag(account);
}

std::string MirrorGroupName(const SubscriptionList* tree, const SyncAccount& account, std::string_view label)
{
    std::string name = CutTextToWidth(label, NameField::kMaxBytes);
    SubscriptionList* group = FindTopLevelGroupByName(const_cast<SubscriptionList*>(tree), name);
    if (!group || IsMirroredBy(*group, account))
        return name;
    return CutTextToWidth(std::string(label) + " (" + SyncAccountDisplayName(account) + ")", NameField::kMaxBytes);
}

// The account's top-level group named `name`; null when none.
static SubscriptionList* FindMirrorGroup(SubscriptionList* tree, const SyncAccount& account, std::string_view name)
{
    for (SubscriptionList* node = tree; node; node = node->next)
        if (node->siteType == kSiteTypeGroup && node->name == name && IsMirroredBy(*node, account))
            return node;
    return nullptr;
}

static void MarkMirrored(SubscriptionList& node, const SyncAccount& account)
{
    node.options |= kOptionSynchronised;
    node.account = SyncAccountTag(account);
}

template <typename Visit>
static void ForEachMirroredFeed(SubscriptionList* list, const SyncAccount& account, Visit visit)
{
    for (SubscriptionList* node = list; node; node = node->next) {
        if (node->siteType == kSiteTypeGroup)
            ForEachMirroredFeed(node->child, account, visit);
        else if (node->siteType == kSiteTypeRSS && IsMirroredBy(*node, account))
            visit(*node);
    }
}

/* ---- The tree ---- */

// A label as the id gives it ("user/-/label/Tech" is "Tech").
static std::string LabelFromCategoryID(std::string_view id)
{
    if (size_t marker = id.rfind(kLabelMarker); marker != std::string_view::npos)
        return std::string(id.substr(marker + kLabelMarker.size()));
    return std::string(id.substr(id.rfind('/') + 1));
}

// Where the snapshot puts a feed: its normalised address and its group.
struct WantedFeed {
    const SyncFeed* feed = nullptr;
    std::string url;
    std::string group;
};

static std::vector<WantedFeed> PlaceSnapshotFeeds(const SubscriptionList* tree, const SyncAccount& account,
                                                  const SyncSnapshot& snapshot)
{
    std::unordered_map<std::string_view, std::string_view> labels;
    for (const SyncCategory& category : snapshot.categories)
        labels.emplace(category.id, category.label);
    const std::string loose = MirrorGroupName(tree, account, SyncAccountDisplayName(account));
    std::vector<WantedFeed> wanted;
    std::unordered_set<std::string> seen;
    for (const SyncFeed& feed : snapshot.feeds) {
        std::optional<std::string> url = NormaliseFeedAddress(feed.url);
        if (!url) {
            LogFailure("The account %s lists a feed whose address is refused: %.200s",
                       SyncAccountDisplayName(account).c_str(), feed.url.c_str());
            continue;
        }
        if (!seen.insert(*url).second)
            continue;
        std::string label;
        if (!feed.categories.empty()) {
            auto known = labels.find(feed.categories.front());
            label = known != labels.end() && !known->second.empty() ? std::string(known->second)
                                                                    : LabelFromCategoryID(feed.categories.front());
        }
        wanted.push_back({&feed, std::move(*url), label.empty() ? loose : MirrorGroupName(tree, account, label)});
    }
    return wanted;
}

// The account's group `name`, made at the end of the top level when missing.
static SubscriptionList* EnsureMirrorGroup(ViewerState& viewer, const SyncAccount& account, std::string_view name,
                                           std::vector<uint32_t>& added)
{
    if (SubscriptionList* group = FindMirrorGroup(viewer.subscriptions, account, name))
        return group;
    SubscriptionList groupTemplate;
    groupTemplate.siteType = kSiteTypeGroup;
    groupTemplate.name = name;
    groupTemplate.orderID = MaximumSubscriptionsOrder(viewer.subscriptions) + 1;
    MarkMirrored(groupTemplate, account);
    viewer.subscriptions = AddSubscriptionList(viewer.subscriptions, groupTemplate);
    added.push_back(groupTemplate.sid);
    return FindSubscriptionByID(viewer.subscriptions, groupTemplate.sid);
}

// The items of the feed the user made permanent.
static uint32_t CountPermanentNews(const ViewerState& viewer, const SubscriptionList* feed)
{
    uint32_t count = 0;
    for (const NewsList* item = viewer.news; item; item = item->next)
        if (item->parent == feed && (item->flags & kNewsFlagPermanent))
            ++count;
    return count;
}

// Feeds that left the account go, unless the user keeps news of theirs
// here: those stay, no longer tied to the account's items, until the user
// releases the news or removes the feed (an account's list that came back
// short must never take them). The others take the name and group the
// server gives them.
static void UpdateMirroredFeeds(ViewerState& viewer, MirrorAccount& entry, const std::vector<WantedFeed>& wanted,
                                std::vector<uint32_t>& added, SyncMirrorResult& result)
{
    std::unordered_map<std::string_view, const WantedFeed*> byURL;
    for (const WantedFeed& feed : wanted)
        byURL.emplace(feed.url, &feed);
    std::vector<std::pair<uint32_t, std::string>> leaving;
    std::vector<std::pair<SubscriptionList*, const WantedFeed*>> staying;
    ForEachMirroredFeed(viewer.subscriptions, entry.account, [&](SubscriptionList& node) {
        auto found = byURL.find(node.accessURL.view());
        if (found == byURL.end())
            leaving.emplace_back(node.sid, node.accessURL.str());
        else
            staying.emplace_back(&node, found->second);
    });
    for (const auto& [sid, url] : leaving) {
        entry.items.ForgetFeed(url);
        if (uint32_t kept = CountPermanentNews(viewer, FindSubscriptionByID(viewer.subscriptions, sid))) {
            LogInfo("%s left the account and stays for its %u permanent items", url.c_str(), unsigned(kept));
            ++result.feedsKept;
            continue;
        }
        if (RemoveSubscriptionFromViewer(&viewer, sid) != kNoErr)
            continue;
        ++result.feedsRemoved;
    }
    for (auto [node, feed] : staying) {
        const std::string title = CutTextToWidth(feed->feed->title, NameField::kMaxBytes);
        if (!title.empty() && node->name != title) {
            node->name = title;
            ++result.feedsRenamed;
            AnnounceSubscriptionChange(&viewer, node->sid, RowReveal::kRedrawOnly);
        }
        if (node->parent && node->parent->name == feed->group && IsMirroredBy(*node->parent, entry.account))
            continue;
        SubscriptionList* group = EnsureMirrorGroup(viewer, entry.account, feed->group, added);
        viewer.subscriptions = DetachSubscriptionByID(viewer.subscriptions, node->sid);
        group->child = AttachSubscriptionList(group->child, node);
        node->parent = group;
        ++result.feedsMoved;
    }
}

// Feeds new to the tree, by the import rule: a folder outline for each
// group, its feeds below it.
static void AddNewFeeds(ViewerState& viewer, const SyncAccount& account, const std::vector<WantedFeed>& wanted,
                        std::vector<uint32_t>& added, SyncMirrorResult& result)
{
    std::map<std::string, std::vector<const WantedFeed*>> byGroup;
    std::vector<std::string> groupOrder;
    for (const WantedFeed& feed : wanted) {
        if (FindSubscriptionByURL(viewer.subscriptions, feed.url)) {
            const SubscriptionList* node = FindSubscriptionByURL(viewer.subscriptions, feed.url);
            if (!IsMirroredBy(*node, account))
                ++result.feedsLocal;
            continue;
        }
        auto [slot, isNew] = byGroup.try_emplace(feed.group);
        if (isNew)
            groupOrder.push_back(feed.group);
        slot->second.push_back(&feed);
    }
    std::vector<ImportOutline> outlines;
    for (const std::string& group : groupOrder) {
        outlines.push_back({group, {}, {}, kCheckEvery30Min, 0});
        for (const WantedFeed* feed : byGroup[group])
            outlines.push_back({feed->feed->title, feed->url, feed->feed->homeURL, kCheckEvery30Min, 1});
    }
    if (outlines.empty())
        return;
    const ImportPlan plan = MapImportedOutlines(outlines, SyncAccountDisplayName(account), viewer.subscriptions);
    const ImportResult imported = ApplyImportPlan(viewer.subscriptions, plan);
    for (uint32_t sid : imported.addedIDs) {
        SubscriptionList* node = FindSubscriptionByID(viewer.subscriptions, sid);
        MarkMirrored(*node, account);
        if (node->siteType != kSiteTypeRSS)
            continue;
        for (const WantedFeed& feed : wanted)
            if (feed.url == node->accessURL.view() && !feed.feed->iconURL.empty())
                node->iconURL = feed.feed->iconURL;
    }
    result.feedsAdded += imported.feedsAdded;
    result.groupsAdded += imported.groupsAdded;
    added.insert(added.end(), imported.addedIDs.begin(), imported.addedIDs.end());
}

// The account's groups that were left without members go.
static void RemoveEmptyMirrorGroups(ViewerState& viewer, const SyncAccount& account, std::vector<uint32_t>& added)
{
    std::vector<uint32_t> empty;
    for (SubscriptionList* node = viewer.subscriptions; node; node = node->next)
        if (node->siteType == kSiteTypeGroup && !node->child && IsMirroredBy(*node, account))
            empty.push_back(node->sid);
    for (uint32_t sid : empty) {
        std::erase(added, sid);
        RemoveSubscriptionFromViewer(&viewer, sid);
    }
}

/* ---- Items ---- */

// Writes the feed's new items into its cache document and parses it as a
// fetched document is; then notes where each item landed.
static void TakeFeedItems(ViewerState& viewer, MirrorAccount& entry, SubscriptionList& node, const SyncFeed& feed,
                          std::span<const SyncItem> items, SyncMirrorResult& result)
{
    std::filesystem::path file;
    if (GetRdfCacheFile(node.accessURL.view(), file) != kNoErr)
        return;
    std::optional<std::string> previous = GetDataFromFile(file);
    const std::string document =
        MergeMirrorDocument(previous ? *previous : std::string(), feed.title, feed.homeURL, items);
    if (OSStatus status = PutDataToFile(file, document); status != kNoErr) {
        LogFailure("The items of %s were not written (%d)", node.accessURL.c_str(), int(status));
        return;
    }
    const OSStatus parsed = GetNewsFromRssCache(node);
    AnnounceSubscriptionChange(&viewer, node.sid, RowReveal::kRedrawOnly);
    if (parsed != kNoErr)
        LogFailure("The items of %s from its account did not parse (%d)", node.accessURL.c_str(), int(parsed));

    // The records of this feed by link and by headline, to find each item.
    std::unordered_map<std::string_view, NewsList*> byLink;
    std::unordered_map<std::string_view, NewsList*> byHeadline;
    for (NewsList* record = viewer.news; record; record = record->next) {
        if (record->parent != &node)
            continue;
        if (!record->linkURL.empty())
            byLink.emplace(record->linkURL.view(), record);
        byHeadline.emplace(record->headline.view(), record);
    }
    for (const SyncItem& item : items) {
        auto found = item.link.empty() ? byLink.end() : byLink.find(item.link);
        NewsList* record = found != byLink.end() ? found->second : nullptr;
        if (!record) {
            auto named = byHeadline.find(CutTextToWidth(item.title, decltype(NewsList::headline)::kMaxBytes));
            record = named != byHeadline.end() ? named->second : nullptr;
        }
        if (!record)
            continue;
        entry.items.Note(item.id, {node.accessURL.str(), record->linkURL.str(), record->headline.str()});
        ++result.itemsMapped;
    }
}

// The snapshot's items by the feed they belong to, in the feeds' order;
// items of no feed of the snapshot are counted as skipped.
using FeedItems = std::vector<std::pair<const SyncFeed*, std::vector<SyncItem>>>;

static FeedItems GroupItemsByFeed(const SyncSnapshot& snapshot, SyncMirrorResult& result)
{
    std::unordered_map<std::string_view, size_t> feeds;
    FeedItems byFeed;
    for (const SyncFeed& feed : snapshot.feeds)
        if (feeds.emplace(feed.id, byFeed.size()).second)
            byFeed.emplace_back(&feed, std::vector<SyncItem>());
    for (const SyncItem& item : snapshot.items) {
        auto feed = feeds.find(item.feedId);
        if (feed == feeds.end() || item.id.empty()) {
            ++result.itemsSkipped;
            continue;
        }
        byFeed[feed->second].second.push_back(item);
    }
    std::erase_if(byFeed, [](const auto& entry) { return entry.second.empty(); });
    return byFeed;
}

// One feed's items, on whichever node mirrors the feed now.
static void TakeItemsOfFeed(ViewerState& viewer, MirrorAccount& entry, const SyncFeed& feed,
                            std::span<const SyncItem> items, SyncMirrorResult& result)
{
    std::optional<std::string> url = NormaliseFeedAddress(feed.url);
    SubscriptionList* node = url ? FindSubscriptionByURL(viewer.subscriptions, *url) : nullptr;
    if (!node || !IsMirroredBy(*node, entry.account)) {
        result.itemsSkipped += uint32_t(items.size());
        return;
    }
    TakeFeedItems(viewer, entry, *node, feed, items, result);
}

/* ---- States ---- */

static void ApplyStates(ViewerState& viewer, MirrorAccount& entry, const SyncSnapshot& snapshot,
                        SyncMirrorResult& result)
{
    std::unordered_map<std::string, NewsList*> records;
    for (NewsList* record = viewer.news; record; record = record->next)
        if (record->parent && IsMirroredBy(*record->parent, entry.account))
            records.emplace(SyncPlaceKey(*record), record);
    auto recordsOf = [&](const std::vector<std::string>& ids) {
        std::vector<NewsList*> found;
        for (const std::string& id : ids) {
            const SyncItemPlace* place = entry.items.Find(id);
            auto record = place ? records.find(SyncPlaceKey(*place)) : records.end();
            if (record != records.end())
                found.push_back(record->second);
        }
        return found;
    };
    result.markedRead = ReadNews(viewer, recordsOf(snapshot.readIds));
    result.held = HoldNews(viewer, recordsOf(snapshot.starredIds));

    const std::unordered_set<std::string_view> starred(snapshot.starredIds.begin(), snapshot.starredIds.end());
    std::vector<NewsList*> unstarred;
    for (const auto& [key, record] : records) {
        const std::string* id = (record->flags & kNewsFlagPermanent) ? entry.items.FindID(key) : nullptr;
        if (id && starred.count(*id) == 0)
            unstarred.push_back(record);
    }
    result.released = ReleaseNews(viewer, unstarred);
}

/* ---- The whole ---- */

// The mirror's own changes are never reported as the user's; what the user
// does between two steps is.
class ApplyingScope {
public:
    ApplyingScope() : m_was(std::exchange(gApplying, true)) { }
    ~ApplyingScope() { gApplying = m_was; }
    ApplyingScope(const ApplyingScope&) = delete;
    ApplyingScope& operator=(const ApplyingScope&) = delete;

private:
    bool m_was;
};

// The groups and feeds.
static void ApplyTree(ViewerState& viewer, MirrorAccount& entry, const SyncSnapshot& snapshot, SyncMirrorResult& result)
{
    const std::vector<WantedFeed> wanted = PlaceSnapshotFeeds(viewer.subscriptions, entry.account, snapshot);
    std::vector<uint32_t> added;
    UpdateMirroredFeeds(viewer, entry, wanted, added, result);
    AddNewFeeds(viewer, entry.account, wanted, added, result);
    RemoveEmptyMirrorGroups(viewer, entry.account, added);
    if (!added.empty())
        ShowImportedSubscriptions(&viewer, added);
    if (result.feedsMoved > 0 || result.feedsRemoved > 0)
        if (ViewerPresenter* presenter = GetViewerPresenter())
            presenter->RedrawSubscriptions();
}

// The map saved, and the account's line in the log.
static void FinishApplying(ViewerState& viewer, MirrorAccount& entry, SyncMirrorResult& result)
{
    if (result.itemsSkipped > 0)
        LogInfo("%u items of %s belong to no feed mirrored here", unsigned(result.itemsSkipped),
                SyncAccountDisplayName(entry.account).c_str());
    SaveMirrorItems(entry);
    MarkAutoSave(&viewer);
    LogInfo("Synchronised %s: %u feeds added, %u removed, %u moved, %u items, %u read, %u held, %u released",
            SyncAccountDisplayName(entry.account).c_str(), unsigned(result.feedsAdded), unsigned(result.feedsRemoved),
            unsigned(result.feedsMoved), unsigned(result.itemsMapped), unsigned(result.markedRead),
            unsigned(result.held), unsigned(result.released));
}

SyncMirrorResult ApplySyncSnapshot(ViewerState* viewer, const SyncAccount& account, const SyncSnapshot& snapshot)
{
    SyncMirrorResult result;
    viewer = ResolveViewer(viewer);
    if (!viewer)
        return result;
    MirrorAccount& entry = GetMirrorAccount(account);
    ApplyingScope applying;
    ApplyTree(*viewer, entry, snapshot, result);
    for (const auto& [feed, items] : GroupItemsByFeed(snapshot, result))
        TakeItemsOfFeed(*viewer, entry, *feed, items, result);
    ApplyStates(*viewer, entry, snapshot, result);
    FinishApplying(*viewer, entry, result);
    return result;
}

NetTask ApplySyncSnapshotInSteps(ViewerState* viewer, SyncAccount account, SyncSnapshot snapshot,
                                 SyncMirrorResult* result)
{
    *result = {};
    viewer = ResolveViewer(viewer);
    if (!viewer)
        co_return kGenericErr;
    {
        ApplyingScope applying;
        ApplyTree(*viewer, GetMirrorAccount(account), snapshot, *result);
    }
    const FeedItems byFeed = GroupItemsByFeed(snapshot, *result);
    for (size_t next = 0; next < byFeed.size(); ++next) {
        co_await TaskYield();
        // The viewer may have closed, or its tree changed, meanwhile.
        if (!(viewer = ResolveViewer(viewer)))
            co_return kGenericErr;
        ApplyingScope applying;
        TakeItemsOfFeed(*viewer, GetMirrorAccount(account), *byFeed[next].first, byFeed[next].second, *result);
    }
    co_await TaskYield();
    if (!(viewer = ResolveViewer(viewer)))
        co_return kGenericErr;
    {
        ApplyingScope applying;
        ApplyStates(*viewer, GetMirrorAccount(account), snapshot, *result);
    }
    // Saving a large account's map takes a step of its own.
    co_await TaskYield();
    if (!(viewer = ResolveViewer(viewer)))
        co_return kGenericErr;
    FinishApplying(*viewer, GetMirrorAccount(account), *result);
    co_return kNoErr;
}
