// The viewer's model operations: the one open viewer, its status stack, the
// moves of parsed items into the global list (with the merge's index), the
// subscriptions added by an OPML list and their removal, and the hot-news
// announcement (subscribing by address is ViewerSubscribing.cpp's).
// Drawing is the presenter's; scheduling and fetching are the refresh
// cycle's.
#include "viewer/ViewerOperations.h"

#include "filters/Filters.h"
#include "model/ItemStore.h"
#include "model/MailPasswords.h"
#include "model/SubscriptionsFile.h"
#include "net/HttpURL.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Tasks.h"
#include "platform/UnicodeText.h"
#include "refresh/RefreshCycle.h"
#include "refresh/RefreshSchedule.h"
#include "viewer/FeedPasswords.h"
#include "viewer/NewsMarks.h"
#include "viewer/PseudoLists.h"
#include "viewer/ViewerIdle.h"
#include "viewer/ViewerRefresh.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <unordered_map>
#include <utility>

// The folder name SubscribeFeedsInViewer uses for a chain with an empty title; FindOrAddFolder
// reuses a top-level group already carrying this name instead of adding a second one.
constexpr std::string_view kUntitledOpmlFolderName = "[ OPML ]";

// Set by OpenNewsViewerCore and cleared first thing in CloseNewsViewerCore; ResolveViewer(nullptr)
// answers with it, so while it is null every operation given a null viewer does nothing.
static ViewerState* gViewerState = nullptr;
// Owned here. When no presenter is passed it is a LoggingViewerPresenter, and it is destroyed only
// after CloseViewerModel returns. Many operations test it on its own, so a viewer may briefly
// exist without drawing.
static std::unique_ptr<ViewerPresenter> gPresenter;
// A null reader makes IsShiftKeyHeld answer false.
static ShiftKeyReader gShiftKeyReader = nullptr;
// A sid waiting for the idle tick, where 0 means none. It is set only for the current subscription
// and cleared by TakeDeferredPreviewDescription and at close.
static uint32_t gDeferredPreviewDescription = 0;
// What the start read from the cache files, told once its rows are drawn.
static std::optional<CachedFeedsShown> gCachedFeedsShown;
// One slot: a second RegisterDeferredHideWindow before the tick takes the first replaces it, and
// the first never runs.
static std::function<void()> gDeferredHideWindow;

// The changes noted for the next idle tick, by sid, in the order noted; the
// maps hold each sid's place in its list.
struct PendingDrawing {
    // Counts for the same sid are summed, so one entry stands for every append since the last
    // flush.
    std::vector<std::pair<uint32_t, uint32_t>> headlines; // sid, items moved in
    // One entry per sid; a repeated mark keeps the greater RowReveal value.
    std::vector<std::pair<uint32_t, RowReveal>> rows;
    // Maps a sid to its index in `headlines`, so a repeated mark is found without a scan and
    // first-mark order is kept.
    std::unordered_map<uint32_t, size_t> headlinePlaces;
    // Same as `headlinePlaces`, for `rows`.
    std::unordered_map<uint32_t, size_t> rowPlaces;
};
// Swapped out whole by FlushViewerDrawing and reset at close, so marks never reach a later
// viewer's tree.
static PendingDrawing gPendingDrawing;

// An explicit viewer always wins; only null falls back to the open one.
ViewerState* ResolveViewer(ViewerState* viewer)
{
    return viewer ? viewer : gViewerState;
}

/* ---- The open viewer ---- */

static bool IsShiftKeyHeld()
{
    return gShiftKeyReader && gShiftKeyReader();
}

void SetShiftKeyReader(ShiftKeyReader reader)
{
    // The reader is consulted only inside OpenNewsViewerCore, so setting it after the viewer
    // opened matters only from the next open.
    gShiftKeyReader = reader;
}

// Long texts the item store now holds leave the records that carried them,
// to be read back when shown. Permanent and retained items keep theirs:
// their files are written from them, and must not depend on the store.
static void ReleaseStoredTexts(const std::vector<StoredItemKey>& keys)
{
    // Installed as the store's listener only while a viewer is open. When the index does not cover
    // the current list, nothing is released rather than walking every item.
    ViewerState* viewer = gViewerState;
    if (!viewer || !viewer->newsIndex.IsIndexing(viewer->news))
        return;
    // kNewsFlagTextInStore is in the mask, so items whose texts were already released are skipped.
    constexpr uint32_t kKeepsItsTexts = kNewsFlagPermanent | kNewsFlagRetained | kNewsFlagTextInStore;
    for (const StoredItemKey& key : keys) {
        // The index finds by headline alone, which can match items of other feeds or links; each
        // candidate must also match the link and its parent's feed address.
        for (NewsList* item : viewer->newsIndex.FindNewsByHeadline(key.headline)) {
            if (item->headline.view() != key.headline || item->linkURL.view() != key.link || !item->parent ||
                item->parent->accessURL.view() != key.feed)
                continue;
            if (!(item->flags & kKeepsItsTexts) && IsLongNewsText(*item))
                ReleaseNewsTexts(*item);
        }
    }
}

ViewerState* OpenNewsViewerCore(std::unique_ptr<ViewerPresenter> presenter)
{
    // A second open returns the existing state; the presenter argument is then destroyed with the
    // parameter, unused.
    if (gViewerState)
        return gViewerState;
    // Shift is read before the model loads, so a key held at launch counts even if loading takes
    // time.
    bool preCheck = IsShiftKeyHeld();
    ViewerState* viewer = OpenViewerModel();
    // Published before the listeners are installed: the hot-news lambda below passes nullptr and
    // relies on ResolveViewer finding this state.
    gViewerState = viewer;
    gPresenter = presenter ? std::move(presenter) : std::make_unique<LoggingViewerPresenter>();
    // The index is rebuilt from the loaded list before any append, since AppendToGlobalNews takes
    // the fast path only when IsIndexing holds for `viewer->news`.
    viewer->newsIndex.Rebuild(viewer->news);
    SetNewsStateIndex(&viewer->newsIndex);
    SetStoredTextsListener(ReleaseStoredTexts);
    SetHotNewsAnnouncer([](NewsList& news) { AnnounceHotNews(nullptr, news); });
    SetRefreshViewer(&GetViewerRefreshFace());
    // Cache files named the old way, shared by feeds whose addresses
    // hashed alike, get names of their own before any is read.
    MigrateOldCacheFiles(viewer->subscriptions);
    CheckManualSubscriptions(viewer);
    if (preCheck)
        PreCheckAutoSubscriptions(viewer);
    // The rest of what was read before is shown before anything is fetched,
    // so that a start without a network shows the news all the same.
    gCachedFeedsShown = ShowCachedSubscriptions(viewer);
    StartViewerIdleTick(viewer);
    return viewer;
}

OSStatus CloseNewsViewerCore()
{
    // Clearing the global first makes any call made during teardown with a null viewer resolve to
    // nothing; a second close just returns kNoErr.
    ViewerState* viewer = std::exchange(gViewerState, nullptr);
    if (!viewer)
        return kNoErr;
    // The listeners installed at open are removed here, before the model is closed and freed.
    StopViewerIdleTick();
    SetRefreshViewer(nullptr);
    SetHotNewsAnnouncer(nullptr);
    SetNewsStateIndex(nullptr);
    SetStoredTextsListener(nullptr);
    // Pending previews, drawings and cache reports name sids of this tree, so they are dropped
    // rather than left for a later open.
    gDeferredPreviewDescription = 0;
    gPendingDrawing = {};
    gCachedFeedsShown.reset();
    OSStatus status = CloseViewerModel(viewer);
    // The presenter outlives CloseViewerModel; GetViewerPresenter already answers null at this
    // point because the state was detached.
    gPresenter.reset();
    return status;
}

ViewerState* GetViewerState()
{
    return gViewerState;
}

ViewerPresenter* GetViewerPresenter()
{
    // Answers null whenever no viewer is open, even if a presenter object still exists during
    // close.
    return gViewerState ? gPresenter.get() : nullptr;
}

/* ---- Status line ---- */

uint32_t PushViewerStatus(ViewerState* viewer, std::string_view message)
{
    viewer = ResolveViewer(viewer);
    if (!viewer)
        return 0;
    // The key from AddNewStatus is what PopViewerStatus needs later. The chasing status is redrawn
    // so the new message shows at once.
    uint32_t kid = AddNewStatus(viewer->statusStack, message);
    ShowChasingStatus(*viewer);
    return kid;
}

void PopViewerStatus(ViewerState* viewer, uint32_t kid)
{
    viewer = ResolveViewer(viewer);
    // Key 0 is what PushViewerStatus returns without a viewer, so a push/pop pair stays harmless
    // when nothing is open.
    if (!viewer || kid == 0)
        return;
    DeleteStatus(viewer->statusStack, kid);
}

/* ---- Rows and subscriptions ---- */

void AnnounceSubscriptionChange(ViewerState* viewer, uint32_t sid, RowReveal reveal)
{
    viewer = ResolveViewer(viewer);
    // Draws now, unlike MarkSubscriptionRow, which waits for the idle tick.
    if (!viewer || !gPresenter)
        return;
    if (const SubscriptionList* subscription = FindSubscriptionByID(viewer->subscriptions, sid))
        gPresenter->DrawSubscriptionRow(*subscription, reveal);
}

void MarkSubscriptionRow(ViewerState* viewer, uint32_t sid, RowReveal reveal)
{
    // The viewer is only checked for existence; every note goes into the single global pending
    // set.
    if (!ResolveViewer(viewer) || sid == 0)
        return;
    // The first mark of a sid gets the index its entry is about to take. For example: mark 7 gives
    // place 0, mark 9 gives place 1, and marking 7 again raises rows[0] only.
    auto [place, added] = gPendingDrawing.rowPlaces.try_emplace(sid, gPendingDrawing.rows.size());
    if (added) {
        gPendingDrawing.rows.emplace_back(sid, reveal);
        return;
    }
    RowReveal& marked = gPendingDrawing.rows[place->second].second;
    // The greater RowReveal value is kept, so a weaker later mark cannot lower an earlier reveal.
    marked = std::max(marked, reveal);
}

static void MarkNewHeadlines(uint32_t sid, uint32_t count)
{
    // Counts add up: sid 4 marked with 3 and then with 2 leaves one entry (4, 5).
    auto [place, added] = gPendingDrawing.headlinePlaces.try_emplace(sid, gPendingDrawing.headlines.size());
    if (added)
        gPendingDrawing.headlines.emplace_back(sid, count);
    else
        gPendingDrawing.headlines[place->second].second += count;
}

bool FlushViewerDrawing()
{
    if (gPendingDrawing.rows.empty() && gPendingDrawing.headlines.empty())
        return false;
    // The pending set is taken before drawing, so marks made while DrawBatch runs go to the next
    // tick instead of into the vectors being read.
    PendingDrawing pending = std::exchange(gPendingDrawing, {});
    ViewerState* viewer = gViewerState;
    // Returns true even when nothing can be drawn: notes were pending and are now discarded.
    if (!viewer || !gPresenter)
        return true;
    ViewerDrawBatch batch;
    batch.headlines.reserve(pending.headlines.size());
    batch.rows.reserve(pending.rows.size());
    // Sids are resolved only now, so rows removed since they were marked drop out here.
    for (const auto& [sid, count] : pending.headlines) {
        if (const SubscriptionList* subscription = FindSubscriptionByID(viewer->subscriptions, sid))
            batch.headlines.push_back({subscription, count});
    }
    for (const auto& [sid, reveal] : pending.rows) {
        if (const SubscriptionList* subscription = FindSubscriptionByID(viewer->subscriptions, sid))
            batch.rows.push_back({subscription, reveal});
    }
    // With every noted sid removed meanwhile, the presenter is not called at all.
    if (!batch.headlines.empty() || !batch.rows.empty())
        gPresenter->DrawBatch(batch);
    return true;
}

void RefreshSubscriptionInViewer(ViewerState* viewer, uint32_t sid)
{
    viewer = ResolveViewer(viewer);
    if (!viewer)
        return;
    SubscriptionList* subscription = FindSubscriptionByID(viewer->subscriptions, sid);
    if (!subscription)
        return;
    // A zero prevCheckTime makes the feed due, and a zero interval makes the next idle tick check
    // at once. An unknown sid changes neither.
    subscription->prevCheckTime = 0;
    viewer->interval = 0;
}

void RefreshAllInViewer(ViewerState* viewer)
{
    viewer = ResolveViewer(viewer);
    if (!viewer)
        return;
    // Marks every subscription due before the tick is hurried and the installed duties run.
    RefreshAllSubscription(viewer->subscriptions);
    viewer->interval = 0;
    RunRefreshAllDuties(viewer);
}

bool IsLiveSubscription(ViewerState* viewer, uint32_t sid)
{
    viewer = ResolveViewer(viewer);
    // Answers false with no viewer open, since nothing resolves.
    return viewer && FindSubscriptionByID(viewer->subscriptions, sid);
}

// Links a fresh chain (never part of the list) after the global list's
// tail. The index knows the tail, so a feed's items cost O(items), not a
// walk of every item shown; without a usable index the checked append walks.
static NewsList* AppendToGlobalNews(ViewerState& viewer, NewsList* items)
{
    // Without an index covering this list, the checked append in AppendIndexedNewsList takes over
    // and keeps the index in step.
    if (!viewer.newsIndex.IsIndexing(viewer.news))
        return AppendIndexedNewsList(viewer.newsIndex, viewer.news, items);
    // Links the chain after the indexed tail; NoteAppended then records the new items and tail, so
    // the next append starts from them. The head is unchanged.
    viewer.newsIndex.Tail()->next = items;
    viewer.newsIndex.NoteAppended(viewer.news, items);
    return viewer.news;
}

uint32_t AppendNewsToViewer(ViewerState* viewer, SubscriptionList& subscription, ChannelNaming naming)
{
    viewer = ResolveViewer(viewer);
    if (!viewer)
        return 0;
    // The subscription's parsed chain is detached and counted before linking, so the count covers
    // only this feed's items.
    NewsList* items = TakeSubscriptionNews(&subscription);
    uint32_t count = CountNews(items);
    if (items) {
        // The item store gets the chain under the feed's address before the chain joins the global
        // list.
        StoreFeedItems(subscription.accessURL.view(), items);
        viewer->news = AppendToGlobalNews(*viewer, items);
    }
    // An auto-save is marked even when no items came, but headlines are noted only for a nonzero
    // count.
    MarkAutoSave(viewer);
    if (count > 0)
        MarkNewHeadlines(subscription.sid, count);
    switch (naming) {
    case ChannelNaming::kKept:
        break;
    case ChannelNaming::kNamedByChannel:
        // A failed save is only logged; the items stay appended and their count is still returned.
        if (OSStatus status = SaveSubscriptionsToFile(viewer->subscriptions); status != kNoErr)
            LogFailure("subscriptions not saved after naming %s (%d)", subscription.name.c_str(), int(status));
        break;
    }
    return count;
}

void ShowPreviewDescription(ViewerState* viewer, uint32_t sid)
{
    viewer = ResolveViewer(viewer);
    // sid 0 and any sid other than the current subscription are ignored.
    if (!viewer || sid == 0 || sid != viewer->subscriptionID)
        return;
    gDeferredPreviewDescription = sid;
}

std::optional<CachedFeedsShown> TakeCachedFeedsShown()
{
    // Answers the report once; later calls get nullopt until the next open.
    return std::exchange(gCachedFeedsShown, std::nullopt);
}

uint32_t TakeDeferredPreviewDescription()
{
    return std::exchange(gDeferredPreviewDescription, 0);
}

// The folder an imported chain goes into: an existing group of that name,
// or a new one at the end of the top level.
static SubscriptionList* FindOrAddFolder(ViewerState& viewer, std::string_view title)
{
    // Only groups at the top level are reused; a nested group of the same name does not count.
    if (SubscriptionList* folder = FindTopLevelGroupByName(viewer.subscriptions, title))
        return folder;
    SubscriptionList folderTemplate;
    folderTemplate.siteType = kSiteTypeGroup;
    folderTemplate.name = title;
    // One above the highest order puts the new folder after every existing row.
    folderTemplate.orderID = MaximumSubscriptionsOrder(viewer.subscriptions) + 1;
    viewer.subscriptions = AddSubscriptionList(viewer.subscriptions, folderTemplate);
    // Looked up by the sid the template carries after AddSubscriptionList; a miss returns null and
    // the caller frees the chain.
    SubscriptionList* folder = FindSubscriptionByID(viewer.subscriptions, folderTemplate.sid);
    if (folder && gPresenter)
        gPresenter->DrawSubscriptionAdded(*folder);
    return folder;
}

uint32_t SubscribeFeedsInViewer(ViewerState* viewer, std::string_view title, SubscriptionList* feeds)
{
    viewer = ResolveViewer(viewer);
    // The chain is freed on every early return, so the caller never keeps ownership of `feeds`.
    if (!viewer || !feeds) {
        DisposeSubscriptionList(feeds);
        return 0;
    }
    SubscriptionList* folder = FindOrAddFolder(*viewer, title.empty() ? kUntitledOpmlFolderName : title);
    if (!folder) {
        DisposeSubscriptionList(feeds);
        return 0;
    }
    // The offset is the tree's highest order plus one (with 12 as the highest, 13), taken before
    // the chain is linked so its own orders do not count.
    OffsetSubscriptionsOrder(feeds, MaximumSubscriptionsOrder(viewer->subscriptions) + 1);
    // Passwords leave the addresses before any feed is linked or drawn.
    MoveFeedPasswordsToSecretStore(feeds);
    // Only the chain's top-level nodes are walked: each gets the folder as parent and is made due.
    // Members of nested groups keep their own parents.
    for (SubscriptionList* feed = feeds; feed; feed = feed->next) {
        feed->parent = folder;
        feed->prevCheckTime = 0;
    }
    folder->child = AttachSubscriptionList(folder->child, feeds);
    if (gPresenter) {
        for (const SubscriptionList* feed = feeds; feed; feed = feed->next)
            gPresenter->DrawSubscriptionAdded(*feed);
    }
    viewer->interval = 0;
    MarkAutoSave(viewer);
    // Also the sid of an existing folder that was reused.
    return folder->sid;
}

OSStatus ShowImportedSubscriptions(ViewerState* viewer, std::span<const uint32_t> sids)
{
    viewer = ResolveViewer(viewer);
    if (!viewer || sids.empty())
        return kNoErr;
    // Each sid is handled alone. Sids no longer in the tree are skipped, but the file is saved
    // even when all are skipped.
    for (uint32_t sid : sids) {
        SubscriptionList* node = FindSubscriptionByID(viewer->subscriptions, sid);
        if (!node)
            continue;
        // A list may name private feeds as "user:password@host": the
        // password goes to the secret store before the file is written.
        MoveFeedPasswordsToSecretStore(node, FeedWalk::kNodeOnly);
        if (gPresenter)
            gPresenter->DrawSubscriptionAdded(*node);
    }
    viewer->interval = 0;
    OSStatus status = SaveSubscriptionsToFile(viewer->subscriptions);
    if (status != kNoErr)
        LogFailure("imported subscriptions not saved (%d)", int(status));
    return status;
}

// Takes every item of the node and of its members out of the global list.
static void RemoveSubtreeNews(ViewerState& viewer, const SubscriptionList* node)
{
    // Items leave through the index, so the merge's index stays consistent with the list.
    viewer.news = RemoveIndexedNewsByParent(viewer.newsIndex, viewer.news, node);
    if (node->siteType == kSiteTypeRSS)
        ForgetStoredFeed(node->accessURL.view());
    for (const SubscriptionList* member = node->child; member; member = member->next)
        RemoveSubtreeNews(viewer, member);
}

static void RemoveSubtreeCaches(ViewerState& viewer, const SubscriptionList* node)
{
    // Cache files are removed for feeds only; groups and other kinds have none here.
    if (node->siteType == kSiteTypeRSS)
        RemoveRssCacheByID(viewer.subscriptions, node->sid);
    for (const SubscriptionList* member = node->child; member; member = member->next)
        RemoveSubtreeCaches(viewer, member);
}

// The password keys of the mail accounts in the node and its members.
static void CollectMailPasswordAccounts(const SubscriptionList* node, std::vector<std::string>& accounts)
{
    // One key per mail account in the subtree, gathered by recursion into every member.
    if (node->siteType == kSiteTypePOP)
        accounts.push_back(MailPasswordAccount(*node));
    for (const SubscriptionList* member = node->child; member; member = member->next)
        CollectMailPasswordAccounts(member, accounts);
}

// The sign-in keys of the private feeds in the node and its members.
static void CollectFeedPasswordAccounts(const SubscriptionList* node, std::vector<std::string>& accounts)
{
    // Only feeds whose address has a user part have a sign-in; the key is built from the address
    // with the password removed.
    if (node->siteType == kSiteTypeRSS && !FeedAddressUser(node->accessURL.view()).empty())
        accounts.push_back(FeedSecretAccount(WithoutPassword(node->accessURL.view())));
    for (const SubscriptionList* member = node->child; member; member = member->next)
        CollectFeedPasswordAccounts(member, accounts);
}

OSStatus RemoveSubscriptionFromViewer(ViewerState* viewer, uint32_t sid)
{
    viewer = ResolveViewer(viewer);
    if (!viewer)
        return kGenericErr;
    SubscriptionList* node = FindSubscriptionByID(viewer->subscriptions, sid);
    if (!node)
        return kFileNotFoundErr;
    // Nothing is changed when refused, so the caller may retry once the fetch ends.
    if (IsFetchingSubscription(node)) {
        LogFailure("Subscription %u is being fetched; not removed", sid);
        return kGenericErr;
    }
    // Listeners are told before anything is removed, so they still see the node and its members.
    TellSubscriptionChanged(SubscriptionChangeKind::kRemoving, *node);
    std::vector<std::string> passwordAccounts;
    // Keys are gathered now because they are derived from nodes that are gone after
    // RemoveSubscriptionByID.
    CollectMailPasswordAccounts(node, passwordAccounts);
    std::vector<std::string> feedAccounts;
    CollectFeedPasswordAccounts(node, feedAccounts);
    RemoveSubtreeNews(*viewer, node);
    RemoveSubtreeCaches(*viewer, node);
    // Only this node's own members: its siblings must keep their histories.
    SubscriptionList* next = std::exchange(node->next, nullptr);
    DisposeLoadedHistory(node);
    // The link is restored at once, since RemoveSubscriptionByID needs it to unlink the node from
    // its siblings.
    node->next = next;
    viewer->subscriptions = RemoveSubscriptionByID(viewer->subscriptions, sid);
    // Passwords are forgotten with the tree as it is after removal.
    for (const std::string& account : passwordAccounts)
        ForgetMailPassword(viewer->subscriptions, account);
    for (const std::string& account : feedAccounts)
        ForgetFeedPassword(viewer->subscriptions, account);
    // A removed row cannot stay current or selected; the current sid becomes 0 and the sid leaves
    // the selection.
    if (viewer->subscriptionID == sid)
        viewer->subscriptionID = 0;
    std::erase(viewer->selections, sid);
    if (gPresenter)
        gPresenter->DrawSubscriptionRemoved(sid);
    MarkAutoSave(viewer);
    return kNoErr;
}

void RequestDownloadCheck(ViewerState* viewer)
{
    viewer = ResolveViewer(viewer);
    if (viewer)
        viewer->needDownloadCheck = true;
}

void MarkAutoSave(ViewerState* viewer)
{
    viewer = ResolveViewer(viewer);
    if (!viewer)
        return;
    // markTime holds the latest change and markCount their number. ForceDirectSave zeros the count
    // only after a successful save.
    viewer->markTime = GetDateTime();
    ++viewer->markCount;
}

/* ---- Watching the tree ---- */

static SubscriptionsWatcher gSubscriptionsWatcher = nullptr;

void SetSubscriptionsWatcher(SubscriptionsWatcher watcher)
{
    // Replaces any earlier watcher; null leaves none.
    gSubscriptionsWatcher = watcher;
}

void NotifySubscriptionsWatcher()
{
    // Does nothing when no watcher is set.
    if (gSubscriptionsWatcher)
        gSubscriptionsWatcher();
}

/* ---- Hot news ---- */

static void AddHotNewsList(ViewerState& viewer)
{
    // A hot-news list already in the tree is kept; at most one is added.
    if (FindHotSubscriptionID(viewer.subscriptions) != 0)
        return;
    SubscriptionList listTemplate;
    listTemplate.siteType = kSiteTypeHotList;
    listTemplate.name = kHotNewsListName;
    viewer.subscriptions = AddSubscriptionList(viewer.subscriptions, listTemplate);
    if (gPresenter) {
        if (const SubscriptionList* list = FindSubscriptionByID(viewer.subscriptions, listTemplate.sid))
            gPresenter->DrawSubscriptionAdded(*list);
    }
}

void AnnounceHotNews(ViewerState* viewer, NewsList& news)
{
    viewer = ResolveViewer(viewer);
    if (!viewer)
        return;
    if (gPresenter) {
        // The route follows the item's effect text; the announcement is skipped without a
        // presenter, but the list is still ensured below.
        switch (GetHotNewsRoute(news.effect.view())) {
        case HotNewsRoute::kSoundOnly:
            gPresenter->PlayNewsSound(news);
            break;
        case HotNewsRoute::kNotification:
            gPresenter->NotifyNews(news);
            break;
        case HotNewsRoute::kTicker: {
            std::string_view source;
            // Only feed items with a parent name their source; other items go to the ticker with
            // an empty source.
            if (news.type == kNewsTypeFeed && news.parent)
                source = news.parent->name.view();
            gPresenter->QueueNewsOnTicker(news, source);
            break;
        }
        }
    }
    // Runs on every hot item, but adds the list only the first time.
    AddHotNewsList(*viewer);
}

bool MarkNewsReadInViewer(ViewerState* viewer, uint32_t nid)
{
    viewer = ResolveViewer(viewer);
    if (!viewer || nid == 0)
        return false;
    NewsList* news = FindNewsByID(viewer->news, nid);
    // ReadNews gets a one-item span; a result of 0 means unknown or already read, which gives
    // false.
    return news && ReadNews(*viewer, std::span(&news, 1)) != 0;
}

/* ---- New rows ---- */

// Adds `node` at the top level above every order, shows and selects it.
static uint32_t AddTopLevelRow(ViewerState& viewer, SubscriptionList& rowTemplate)
{
    // Writes the order into the caller's template, so the template is changed too.
    rowTemplate.orderID = MaximumSubscriptionsOrder(viewer.subscriptions) + 1;
    viewer.subscriptions = AddSubscriptionList(viewer.subscriptions, rowTemplate);
    const SubscriptionList* row = FindSubscriptionByID(viewer.subscriptions, rowTemplate.sid);
    if (!row)
        return 0;
    // The new row becomes current, the next tick checks at once, and an auto-save is marked before
    // drawing.
    viewer.subscriptionID = row->sid;
    viewer.interval = 0;
    MarkAutoSave(&viewer);
    if (gPresenter) {
        gPresenter->DrawSubscriptionAdded(*row);
        gPresenter->DrawSubscriptionRow(*row, RowReveal::kReveal);
    }
    return row->sid;
}

uint32_t AddFolderToViewer(ViewerState* viewer, std::string_view name)
{
    viewer = ResolveViewer(viewer);
    // Trimmed before anything else, so a name of only white space gives 0 like an empty one.
    std::string cut(TrimWhiteSpace(name));
    if (!viewer || cut.empty())
        return 0;
    SubscriptionList folderTemplate;
    folderTemplate.siteType = kSiteTypeGroup;
    folderTemplate.name = std::string_view(cut);
    LogInfo("New folder : %s", folderTemplate.name.c_str());
    return AddTopLevelRow(*viewer, folderTemplate);
}

uint32_t AddKeywordListToViewer(ViewerState* viewer, std::string_view words)
{
    viewer = ResolveViewer(viewer);
    std::string name(TrimWhiteSpace(words));
    if (!viewer || name.empty())
        return 0;
    // The name is cut first, and the existing-list search below uses the cut form. Long words that
    // cut to an existing name choose that list.
    CutUTF8Text(name, kKeywordListNameBytes);
    if (SubscriptionList* existing = FindPseudoSubscriptionByName(viewer->subscriptions, name)) {
        viewer->subscriptionID = existing->sid;
        if (gPresenter)
            gPresenter->DrawSubscriptionRow(*existing, RowReveal::kReveal);
        return existing->sid;
    }
    SubscriptionList listTemplate;
    listTemplate.siteType = kSiteTypePseudo;
    listTemplate.name = std::string_view(name);
    LogInfo("New keyword list : %s", listTemplate.name.c_str());
    return AddTopLevelRow(*viewer, listTemplate);
}

// The existing row the sheet's template stands for, made current.
static uint32_t ChooseExistingRow(ViewerState& viewer, SubscriptionList& existing)
{
    viewer.subscriptionID = existing.sid;
    if (gPresenter)
        gPresenter->DrawSubscriptionRow(existing, RowReveal::kReveal);
    return existing.sid;
}

uint32_t AppendSubscriptionToViewer(ViewerState* viewer, const SubscriptionList& rowTemplate)
{
    viewer = ResolveViewer(viewer);
    if (!viewer)
        return 0;
    // Copied field by field; fields not listed here (order, sid, parent, news) start at their
    // defaults.
    SubscriptionList row;
    row.siteType = rowTemplate.siteType;
    row.checkType = rowTemplate.checkType;
    row.name = rowTemplate.name.view();
    row.accessURL = rowTemplate.accessURL.view();
    if (row.siteType == kSiteTypeRSS && FeedAddressPassword(row.accessURL.view())) {
        // A feed named by its address is named without the password too.
        const std::string kept = KeepFeedAddressPassword(row.accessURL.view());
        // Only a name that begins the password-bearing address is replaced, so a name the user
        // typed stays as it was.
        if (!row.name.empty() && row.accessURL.view().starts_with(row.name.view()))
            row.name = WithoutPassword(row.accessURL.view());
        row.accessURL = kept;
    }
    row.account = rowTemplate.account.view();
    row.password = rowTemplate.password.view();
    row.description = rowTemplate.description.view();
    row.flags = rowTemplate.flags;
    switch (row.siteType) {
    case kSiteTypeRSS:
        if (row.accessURL.empty()) {
            LogFailure("a new feed without an address is not added");
            return 0;
        }
        // A duplicate address chooses the existing row instead of adding a second feed.
        if (SubscriptionList* existing = FindSubscriptionByURL(viewer->subscriptions, row.accessURL.view()))
            return ChooseExistingRow(*viewer, *existing);
        LogInfo("Subscribe URL : %s", row.accessURL.c_str());
        break;
    case kSiteTypePseudo:
        if (SubscriptionList* existing = FindPseudoSubscriptionByName(viewer->subscriptions, row.name.view()))
            return ChooseExistingRow(*viewer, *existing);
        break;
    case kSiteTypePOP:
    case kSiteTypeGroup:
        // Mail accounts and folders are refused on a name clash with any subscription, not only
        // one of the same kind.
        if (FindSubscriptionByName(viewer->subscriptions, row.name.view())) {
            LogFailure("\"%s\" is not added: a subscription took that name meanwhile", row.name.c_str());
            return 0;
        }
        break;
    // Hot and cool lists are never added through a sheet.
    case kSiteTypeHotList:
    case kSiteTypeCoolList:
        return 0;
    }
    // Reached by feeds and folders alike; an empty name adds nothing.
    if (row.name.empty())
        return 0;
    return AddTopLevelRow(*viewer, row);
}

bool IsSubscribedName(ViewerState* viewer, std::string_view name)
{
    viewer = ResolveViewer(viewer);
    return viewer && !name.empty() && FindSubscriptionByName(viewer->subscriptions, name) != nullptr;
}

bool IsSubscribedURL(ViewerState* viewer, std::string_view url)
{
    viewer = ResolveViewer(viewer);
    // The address is compared with its password removed.
    return viewer && !url.empty() && FindSubscriptionByURL(viewer->subscriptions, WithoutPassword(url)) != nullptr;
}

/* ---- Settings changed ---- */

void AnnounceToolbarChange(ViewerState* viewer)
{
    if (ResolveViewer(viewer) && gPresenter)
        gPresenter->RedrawToolbar();
}

void AnnounceHeadlineChange(ViewerState* viewer, bool adjustHeight)
{
    if (ResolveViewer(viewer) && gPresenter)
        gPresenter->RedrawHeadlines(adjustHeight);
}

void AnnounceDescriptionChange(ViewerState* viewer)
{
    if (ResolveViewer(viewer) && gPresenter)
        gPresenter->RedrawDescription();
}

void AnnounceSubscriptionsChange(ViewerState* viewer)
{
    if (ResolveViewer(viewer) && gPresenter)
        gPresenter->RedrawSubscriptions();
}

/* ---- Work for the idle tick ---- */

bool ForceDirectSave(ViewerState* viewer)
{
    viewer = ResolveViewer(viewer);
    // Refused while any worker thread runs; markCount is left as it is, so the coalesced auto-save
    // still sees the changes.
    if (!viewer || CountRunningThreads() != 0)
        return false;
    LogInfo("DirectSaving...");
    if (OSStatus status = AutoSaveViewerModel(*viewer); status != kNoErr) {
        LogFailure("the direct save failed (%d); the changes stay marked", int(status));
        return false;
    }
    viewer->markCount = 0;
    return true;
}

void RegisterDeferredHideWindow(std::function<void()> hide)
{
    // Replaces a hide that is still waiting.
    gDeferredHideWindow = std::move(hide);
}

std::function<void()> TakeDeferredHideWindow()
{
    // Leaves the slot empty, so each registered hide is handed out once.
    return std::exchange(gDeferredHideWindow, nullptr);
}

/* ---- Diagnostics ---- */

static void DumpImageRows(const SubscriptionList* list, int depth)
{
    for (const SubscriptionList* node = list; node; node = node->next) {
        // A row is printed when it has an image, or an icon beginning with 'h'; other icons print
        // as "-".
        if (!node->imageURL.view().empty() || (!node->iconURL.view().empty() && node->iconURL.view()[0] == 'h'))
            std::printf("%*s%s : image %s icon %s\n", depth * 2, "", node->name.c_str(), node->imageURL.c_str(),
                        node->iconURL.view().starts_with('h') ? node->iconURL.c_str() : "-");
        // Members are printed below their row, one level deeper.
        DumpImageRows(node->child, depth + 1);
    }
}

void DumpImageSubscriptions(const SubscriptionList* tree)
{
    std::printf("----- Dump Image Subscriptions -----\n");
    DumpImageRows(tree, 0);
    std::fflush(stdout);
}

void DumpPermanentNews(const NewsList* list)
{
    std::printf("----- Dump Permanent News -----\n");
    for (const NewsList* item = list; item; item = item->next) {
        // Only items flagged permanent are printed, walking `next` from the given head.
        if (item->flags & kNewsFlagPermanent)
            std::printf("%u %s %s\n", unsigned(item->nid), item->headline.c_str(), item->linkURL.c_str());
    }
    std::fflush(stdout);
}
