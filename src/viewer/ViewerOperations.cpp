// The viewer's model operations: the one open viewer, its status stack, the
// moves of parsed items into the global list (with the merge's index), the
// subscriptions added by address or by an OPML list and their removal, and
// the hot-news announcement. Drawing is the presenter's; scheduling and
// fetching are the refresh cycle's.
#include "viewer/ViewerOperations.h"

#include "feeds/FeedDiscovery.h"
#include "model/MailPasswords.h"
#include "model/SubscriptionsFile.h"
#include "net/HttpURL.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Tasks.h"
#include "platform/UnicodeText.h"
#include "refresh/RefreshCycle.h"
#include "refresh/RefreshSchedule.h"
#include "ticker/Filters.h"
#include "viewer/NewsMarks.h"
#include "viewer/PseudoLists.h"
#include "viewer/ViewerIdle.h"
#include "viewer/ViewerRefresh.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <unordered_map>
#include <utility>

constexpr std::string_view kUntitledOpmlFolderName = "[ OPML ]";

static NVWStaff* gNVWindow = nullptr;
static std::unique_ptr<ViewerPresenter> gPresenter;
static ShiftKeyReader gShiftKeyReader = nullptr;
static uint32_t gDeferedPreDescription = 0;
// What the start read from the cache files, told once its rows are drawn.
static std::optional<CachedFeedsShown> gCachedFeedsShown;
static std::function<void()> gDeferedHideWindow;

// The changes noted for the next idle tick, by sid, in the order noted; the
// maps hold each sid's place in its list.
struct PendingDrawing {
    std::vector<std::pair<uint32_t, uint32_t>> headlines; // sid, items moved in
    std::vector<std::pair<uint32_t, RowReveal>> rows;
    std::unordered_map<uint32_t, size_t> headlinePlaces;
    std::unordered_map<uint32_t, size_t> rowPlaces;
};
static PendingDrawing gPendingDrawing;

NVWStaff* ResolveWindow(NVWStaff* window)
{
    return window ? window : gNVWindow;
}

/* ---- The open viewer ---- */

static bool IsShiftKeyHeld()
{
    return gShiftKeyReader && gShiftKeyReader();
}

void SetShiftKeyReader(ShiftKeyReader reader)
{
    gShiftKeyReader = reader;
}

NVWStaff* OpenNewsViewerCore(std::unique_ptr<ViewerPresenter> presenter)
{
    if (gNVWindow)
        return gNVWindow;
    bool preCheck = IsShiftKeyHeld();
    NVWStaff* staff = OpenViewerModel();
    gNVWindow = staff;
    gPresenter = presenter ? std::move(presenter) : std::make_unique<LoggingViewerPresenter>();
    staff->newsIndex.Rebuild(staff->news);
    SetNewsStateIndex(&staff->newsIndex);
    SetHotNewsAnnouncer([](NewsList& news) { HotNewsViewerWindow(nullptr, news); });
    SetRefreshViewer(&GetViewerRefreshFace());
    // Cache files named the old way, shared by feeds whose addresses
    // hashed alike, get names of their own before any is read.
    MigrateOldCacheFiles(staff->subscriptions);
    CheckManualSubscriptions(staff);
    if (preCheck)
        PreCheckAutoSubscriptions(staff);
    // The rest of what was read before is shown before anything is fetched,
    // so that a start without a network shows the news all the same.
    gCachedFeedsShown = ShowCachedSubscriptions(staff);
    StartViewerIdleTick(staff);
    return staff;
}

OSStatus CloseNewsViewerCore()
{
    NVWStaff* staff = std::exchange(gNVWindow, nullptr);
    if (!staff)
        return kNoErr;
    StopViewerIdleTick();
    SetRefreshViewer(nullptr);
    SetHotNewsAnnouncer(nullptr);
    SetNewsStateIndex(nullptr);
    gDeferedPreDescription = 0;
    gPendingDrawing = {};
    gCachedFeedsShown.reset();
    OSStatus status = CloseViewerModel(staff);
    gPresenter.reset();
    return status;
}

NVWStaff* GetNewsViewerStaff()
{
    return gNVWindow;
}

ViewerPresenter* GetViewerPresenter()
{
    return gNVWindow ? gPresenter.get() : nullptr;
}

/* ---- Status line ---- */

uint32_t RegistStatusViewerWindow(NVWStaff* window, std::string_view message)
{
    NVWStaff* staff = ResolveWindow(window);
    if (!staff)
        return 0;
    uint32_t kid = AddNewStatus(staff->statusStack, message);
    ShowChasingStatus(*staff);
    return kid;
}

void UnregistStatusViewerWindow(NVWStaff* window, uint32_t kid)
{
    NVWStaff* staff = ResolveWindow(window);
    if (!staff || kid == 0)
        return;
    DeleteStatus(staff->statusStack, kid);
}

/* ---- Rows and subscriptions ---- */

void UpdateSubscriptionViewerWindow(NVWStaff* window, uint32_t sid, RowReveal reveal)
{
    NVWStaff* staff = ResolveWindow(window);
    if (!staff || !gPresenter)
        return;
    if (const SubscriptionList* subscription = FindSubscriptionByID(staff->subscriptions, sid))
        gPresenter->DrawSubscriptionRow(*subscription, reveal);
}

void MarkSubscriptionRowViewerWindow(NVWStaff* window, uint32_t sid, RowReveal reveal)
{
    if (!ResolveWindow(window) || sid == 0)
        return;
    auto [place, added] = gPendingDrawing.rowPlaces.try_emplace(sid, gPendingDrawing.rows.size());
    if (added) {
        gPendingDrawing.rows.emplace_back(sid, reveal);
        return;
    }
    RowReveal& marked = gPendingDrawing.rows[place->second].second;
    marked = std::max(marked, reveal);
}

static void MarkNewHeadlines(uint32_t sid, uint32_t count)
{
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
    PendingDrawing pending = std::exchange(gPendingDrawing, {});
    NVWStaff* staff = gNVWindow;
    if (!staff || !gPresenter)
        return true;
    ViewerDrawBatch batch;
    batch.headlines.reserve(pending.headlines.size());
    batch.rows.reserve(pending.rows.size());
    for (const auto& [sid, count] : pending.headlines) {
        if (const SubscriptionList* subscription = FindSubscriptionByID(staff->subscriptions, sid))
            batch.headlines.push_back({subscription, count});
    }
    for (const auto& [sid, reveal] : pending.rows) {
        if (const SubscriptionList* subscription = FindSubscriptionByID(staff->subscriptions, sid))
            batch.rows.push_back({subscription, reveal});
    }
    if (!batch.headlines.empty() || !batch.rows.empty())
        gPresenter->DrawBatch(batch);
    return true;
}

void RefreshSubscriptionViewerWindow(NVWStaff* window, uint32_t sid)
{
    NVWStaff* staff = ResolveWindow(window);
    if (!staff)
        return;
    SubscriptionList* subscription = FindSubscriptionByID(staff->subscriptions, sid);
    if (!subscription)
        return;
    subscription->prevCheckTime = 0;
    staff->interval = 0;
}

bool IsAliveSubscriptionViewerWindow(NVWStaff* window, uint32_t sid)
{
    NVWStaff* staff = ResolveWindow(window);
    return staff && FindSubscriptionByID(staff->subscriptions, sid);
}

// Links a fresh chain (never part of the list) after the global list's
// tail. The index knows the tail, so a feed's items cost O(items), not a
// walk of every item shown; without a usable index the checked append walks.
static NewsList* AppendToGlobalNews(NVWStaff& staff, NewsList* items)
{
    if (!staff.newsIndex.IsIndexing(staff.news))
        return AppendIndexedNewsList(staff.newsIndex, staff.news, items);
    staff.newsIndex.Tail()->next = items;
    staff.newsIndex.NoteAppended(staff.news, items);
    return staff.news;
}

uint32_t AppendNewsInViewerWindow(NVWStaff* window, SubscriptionList& subscription, ChannelNaming naming)
{
    NVWStaff* staff = ResolveWindow(window);
    if (!staff)
        return 0;
    NewsList* items = TakeSubscriptionNews(&subscription);
    uint32_t count = CountNews(items);
    if (items)
        staff->news = AppendToGlobalNews(*staff, items);
    MarkAutoSave(staff);
    if (count > 0)
        MarkNewHeadlines(subscription.sid, count);
    switch (naming) {
    case ChannelNaming::kKept:
        break;
    case ChannelNaming::kNamedByChannel:
        if (OSStatus status = SaveSubscriptionsToFile(staff->subscriptions); status != kNoErr)
            LogFailure("subscriptions not saved after naming %s (%d)", subscription.name.c_str(), int(status));
        break;
    }
    return count;
}

void UpdatePreDescriptionViewerWindow(NVWStaff* window, uint32_t sid)
{
    NVWStaff* staff = ResolveWindow(window);
    if (!staff || sid == 0 || sid != staff->subscriptionID)
        return;
    gDeferedPreDescription = sid;
}

std::optional<CachedFeedsShown> TakeCachedFeedsShown()
{
    return std::exchange(gCachedFeedsShown, std::nullopt);
}

uint32_t TakeDeferedPreDescription()
{
    return std::exchange(gDeferedPreDescription, 0);
}

// The folder an imported chain goes into: an existing group of that name,
// or a new one at the end of the top level.
static SubscriptionList* FindOrAddFolder(NVWStaff& staff, std::string_view title)
{
    if (SubscriptionList* folder = FindTopLevelGroupByName(staff.subscriptions, title))
        return folder;
    SubscriptionList folderTemplate;
    folderTemplate.siteType = kSiteTypeGroup;
    folderTemplate.name = title;
    folderTemplate.orderID = MaximumSubscriptionsOrder(staff.subscriptions) + 1;
    staff.subscriptions = AddSubscriptionList(staff.subscriptions, folderTemplate);
    SubscriptionList* folder = FindSubscriptionByID(staff.subscriptions, folderTemplate.sid);
    if (folder && gPresenter)
        gPresenter->DrawSubscriptionAdded(*folder);
    return folder;
}

uint32_t SubscribeFeedsInViewerWindow(NVWStaff* window, std::string_view title, SubscriptionList* feeds)
{
    NVWStaff* staff = ResolveWindow(window);
    if (!staff || !feeds) {
        DisposeSubscriptionList(feeds);
        return 0;
    }
    SubscriptionList* folder = FindOrAddFolder(*staff, title.empty() ? kUntitledOpmlFolderName : title);
    if (!folder) {
        DisposeSubscriptionList(feeds);
        return 0;
    }
    OffsetSubscriptionsOrder(feeds, MaximumSubscriptionsOrder(staff->subscriptions) + 1);
    for (SubscriptionList* feed = feeds; feed; feed = feed->next) {
        feed->parent = folder;
        feed->prevCheckTime = 0;
    }
    folder->child = AttachSubscriptionList(folder->child, feeds);
    if (gPresenter) {
        for (const SubscriptionList* feed = feeds; feed; feed = feed->next)
            gPresenter->DrawSubscriptionAdded(*feed);
    }
    staff->interval = 0;
    MarkAutoSave(staff);
    return folder->sid;
}

OSStatus ShowImportedSubscriptionsViewerWindow(NVWStaff* window, std::span<const uint32_t> sids)
{
    NVWStaff* staff = ResolveWindow(window);
    if (!staff || sids.empty())
        return kNoErr;
    for (uint32_t sid : sids) {
        const SubscriptionList* node = FindSubscriptionByID(staff->subscriptions, sid);
        if (node && gPresenter)
            gPresenter->DrawSubscriptionAdded(*node);
    }
    staff->interval = 0;
    OSStatus status = SaveSubscriptionsToFile(staff->subscriptions);
    if (status != kNoErr)
        LogFailure("imported subscriptions not saved (%d)", int(status));
    return status;
}

// Takes every item of the node and of its members out of the global list.
static void RemoveSubtreeNews(NVWStaff& staff, const SubscriptionList* node)
{
    staff.news = RemoveIndexedNewsByParent(staff.newsIndex, staff.news, node);
    for (const SubscriptionList* member = node->child; member; member = member->next)
        RemoveSubtreeNews(staff, member);
}

static void RemoveSubtreeCaches(NVWStaff& staff, const SubscriptionList* node)
{
    if (node->siteType == kSiteTypeRSS)
        RemoveRssCacheByID(staff.subscriptions, node->sid);
    for (const SubscriptionList* member = node->child; member; member = member->next)
        RemoveSubtreeCaches(staff, member);
}

// The password keys of the mail accounts in the node and its members.
static void CollectMailPasswordAccounts(const SubscriptionList* node, std::vector<std::string>& accounts)
{
    if (node->siteType == kSiteTypePOP)
        accounts.push_back(MailPasswordAccount(*node));
    for (const SubscriptionList* member = node->child; member; member = member->next)
        CollectMailPasswordAccounts(member, accounts);
}

OSStatus RemoveSubscriptionViewerWindow(NVWStaff* window, uint32_t sid)
{
    NVWStaff* staff = ResolveWindow(window);
    if (!staff)
        return kGenericErr;
    SubscriptionList* node = FindSubscriptionByID(staff->subscriptions, sid);
    if (!node)
        return kFileNotFoundErr;
    if (IsFetchingSubscription(node)) {
        LogFailure("Subscription %u is being fetched; not removed", sid);
        return kGenericErr;
    }
    NotifySubscriptionChange(SubscriptionChangeKind::kRemoving, *node);
    std::vector<std::string> passwordAccounts;
    CollectMailPasswordAccounts(node, passwordAccounts);
    RemoveSubtreeNews(*staff, node);
    RemoveSubtreeCaches(*staff, node);
    // Only this node's own members: its siblings must keep their histories.
    SubscriptionList* next = std::exchange(node->next, nullptr);
    DisposeLoadedHistory(node);
    node->next = next;
    staff->subscriptions = RemoveSubscriptionByID(staff->subscriptions, sid);
    for (const std::string& account : passwordAccounts)
        ForgetMailPassword(staff->subscriptions, account);
    if (staff->subscriptionID == sid)
        staff->subscriptionID = 0;
    std::erase(staff->selections, sid);
    if (gPresenter)
        gPresenter->DrawSubscriptionRemoved(sid);
    MarkAutoSave(staff);
    return kNoErr;
}

void NeedDownloadCheckViewerWindow(NVWStaff* window)
{
    if (NVWStaff* staff = ResolveWindow(window))
        staff->needDownloadCheck = true;
}

void MarkAutoSave(NVWStaff* window)
{
    NVWStaff* staff = ResolveWindow(window);
    if (!staff)
        return;
    staff->markTime = GetDateTime();
    ++staff->markCount;
}

/* ---- Watching the tree ---- */

static SubscriptionsWatcher gSubscriptionsWatcher = nullptr;

static SubscriptionChangeObserver gChangeObserver;

void SetSubscriptionChangeObserver(SubscriptionChangeObserver observer)
{
    gChangeObserver = std::move(observer);
}

void NotifySubscriptionChange(SubscriptionChangeKind kind, const SubscriptionList& node)
{
    if (gChangeObserver)
        gChangeObserver(kind, node);
}

void SetSubscriptionsWatcher(SubscriptionsWatcher watcher)
{
    gSubscriptionsWatcher = watcher;
}

void NotifySubscriptionsWatcher()
{
    if (gSubscriptionsWatcher)
        gSubscriptionsWatcher();
}

/* ---- Subscribing by address ---- */

uint32_t SubscribeFeedURL(NVWStaff* window, std::string_view httpURL, CheckType checkType)
{
    NVWStaff* staff = ResolveWindow(window);
    if (!staff)
        return 0;
    LogInfo("Subscribe URL : %.*s", int(httpURL.size()), httpURL.data());
    SubscriptionList feedTemplate;
    feedTemplate.siteType = kSiteTypeRSS;
    feedTemplate.checkType = checkType;
    feedTemplate.accessURL = httpURL;
    // Named by its address until the channel title names it.
    feedTemplate.name = httpURL;
    feedTemplate.orderID = MaximumSubscriptionsOrder(staff->subscriptions) + 1;
    staff->subscriptions = AddSubscriptionList(staff->subscriptions, feedTemplate);
    staff->subscriptionID = feedTemplate.sid;
    staff->interval = 0;
    MarkAutoSave(staff);
    if (gPresenter) {
        if (const SubscriptionList* feed = FindSubscriptionByID(staff->subscriptions, feedTemplate.sid)) {
            gPresenter->DrawSubscriptionAdded(*feed);
            gPresenter->DrawSubscriptionRow(*feed, RowReveal::kReveal);
        }
    }
    return feedTemplate.sid;
}

uint32_t SubscribeURLInViewerWindow(NVWStaff* window, std::string_view url)
{
    NVWStaff* staff = ResolveWindow(window);
    if (!staff)
        return 0;
    std::optional<std::string> httpURL = FeedURLToHttpURL(url);
    if (!httpURL || !ParseHttpURL(*httpURL) || httpURL->size() > decltype(SubscriptionList::accessURL)::kMaxBytes) {
        LogFailure("Cannot subscribe to %.*s: not a feed address", int(url.size()), url.data());
        return 0;
    }
    if (SubscriptionList* existing = FindSubscriptionByURL(staff->subscriptions, *httpURL)) {
        staff->subscriptionID = existing->sid;
        if (gPresenter)
            gPresenter->DrawSubscriptionRow(*existing, RowReveal::kReveal);
        return existing->sid;
    }
    return SubscribeFeedURL(staff, *httpURL);
}

uint32_t SubscribeFeedMessageURL(NVWStaff* window, std::string_view url)
{
    return SubscribeURLInViewerWindow(window, std::string(kFeedMessageScheme) + std::string(url));
}

uint32_t SubscribeTypedURL(NVWStaff* window, std::string_view typed)
{
    std::string address(typed);
    if (!address.starts_with(kFeedMessageScheme) && !address.starts_with("http://") && !address.starts_with("https://"))
        address = "http://" + address;
    return SubscribeURLInViewerWindow(window, address);
}

std::string GetCurrentRSSInViewerWindow(NVWStaff* window, std::string_view html, std::string_view pageURL)
{
    NVWStaff* staff = ResolveWindow(window);
    if (!staff)
        return {};
    staff->quickSubscribeURL.clear();
    for (const FeedLink& link : FindFeedLinks(html, pageURL)) {
        if (!FindSubscriptionByURL(staff->subscriptions, link.url)) {
            LogInfo("Got Absolute URL : %s", link.url.c_str());
            staff->quickSubscribeURL = link.url;
            break;
        }
    }
    return staff->quickSubscribeURL;
}

uint32_t QuickSubscribeViewerWindow(NVWStaff* window)
{
    NVWStaff* staff = ResolveWindow(window);
    if (!staff || staff->quickSubscribeURL.empty() ||
        FindSubscriptionByURL(staff->subscriptions, staff->quickSubscribeURL))
        return 0;
    const std::string url = std::exchange(staff->quickSubscribeURL, {});
    return SubscribeFeedURL(staff, url, kCheckAtLaunch);
}

/* ---- Hot news ---- */

static void AddHotNewsList(NVWStaff& staff)
{
    if (FindHotSubscriptionID(staff.subscriptions) != 0)
        return;
    SubscriptionList listTemplate;
    listTemplate.siteType = kSiteTypeHotList;
    listTemplate.name = kHotNewsListName;
    staff.subscriptions = AddSubscriptionList(staff.subscriptions, listTemplate);
    if (gPresenter) {
        if (const SubscriptionList* list = FindSubscriptionByID(staff.subscriptions, listTemplate.sid))
            gPresenter->DrawSubscriptionAdded(*list);
    }
}

void HotNewsViewerWindow(NVWStaff* window, NewsList& news)
{
    NVWStaff* staff = ResolveWindow(window);
    if (!staff)
        return;
    if (gPresenter) {
        switch (GetHotNewsRoute(news.effect.view())) {
        case HotNewsRoute::kSoundOnly:
            gPresenter->PlayNewsSound(news);
            break;
        case HotNewsRoute::kNotification:
            gPresenter->NotifyNews(news);
            break;
        case HotNewsRoute::kTicker: {
            std::string_view source;
            if (news.type == kNewsTypeFeed && news.parent)
                source = news.parent->name.view();
            gPresenter->QueueNewsOnTicker(news, source);
            break;
        }
        }
    }
    AddHotNewsList(*staff);
}

bool ReadNewsViewerWindow(NVWStaff* window, uint32_t nid)
{
    NVWStaff* staff = ResolveWindow(window);
    if (!staff || nid == 0)
        return false;
    NewsList* news = FindNewsByID(staff->news, nid);
    if (!news || ReadNews(*staff, std::span(&news, 1)) == 0)
        return false;
    if (news->parent)
        UpdateSubscriptionViewerWindow(staff, news->parent->sid, RowReveal::kRedrawOnly);
    return true;
}

/* ---- New rows ---- */

// Adds `node` at the top level above every order, shows and selects it.
static uint32_t AddTopLevelRow(NVWStaff& staff, SubscriptionList& rowTemplate)
{
    rowTemplate.orderID = MaximumSubscriptionsOrder(staff.subscriptions) + 1;
    staff.subscriptions = AddSubscriptionList(staff.subscriptions, rowTemplate);
    const SubscriptionList* row = FindSubscriptionByID(staff.subscriptions, rowTemplate.sid);
    if (!row)
        return 0;
    staff.subscriptionID = row->sid;
    staff.interval = 0;
    MarkAutoSave(&staff);
    if (gPresenter) {
        gPresenter->DrawSubscriptionAdded(*row);
        gPresenter->DrawSubscriptionRow(*row, RowReveal::kReveal);
    }
    return row->sid;
}

uint32_t AddFolderViewerWindow(NVWStaff* window, std::string_view name)
{
    NVWStaff* staff = ResolveWindow(window);
    std::string cut(TrimWhiteSpace(name));
    if (!staff || cut.empty())
        return 0;
    SubscriptionList folderTemplate;
    folderTemplate.siteType = kSiteTypeGroup;
    folderTemplate.name = std::string_view(cut);
    LogInfo("New folder : %s", folderTemplate.name.c_str());
    return AddTopLevelRow(*staff, folderTemplate);
}

uint32_t AddKeywordListViewerWindow(NVWStaff* window, std::string_view words)
{
    NVWStaff* staff = ResolveWindow(window);
    std::string name(TrimWhiteSpace(words));
    if (!staff || name.empty())
        return 0;
    CutUTF8Text(name, kKeywordListNameBytes);
    if (SubscriptionList* existing = FindPsedoSubscriptionByName(staff->subscriptions, name)) {
        staff->subscriptionID = existing->sid;
        if (gPresenter)
            gPresenter->DrawSubscriptionRow(*existing, RowReveal::kReveal);
        return existing->sid;
    }
    SubscriptionList listTemplate;
    listTemplate.siteType = kSiteTypePsedo;
    listTemplate.name = std::string_view(name);
    LogInfo("New keyword list : %s", listTemplate.name.c_str());
    return AddTopLevelRow(*staff, listTemplate);
}

// The existing row the sheet's template stands for, made current.
static uint32_t ChooseExistingRow(NVWStaff& staff, SubscriptionList& existing)
{
    staff.subscriptionID = existing.sid;
    if (gPresenter)
        gPresenter->DrawSubscriptionRow(existing, RowReveal::kReveal);
    return existing.sid;
}

uint32_t AppendSubscriptionViewerWindow(NVWStaff* window, const SubscriptionList& rowTemplate)
{
    NVWStaff* staff = ResolveWindow(window);
    if (!staff)
        return 0;
    SubscriptionList row;
    row.siteType = rowTemplate.siteType;
    row.checkType = rowTemplate.checkType;
    row.name = rowTemplate.name.view();
    row.accessURL = rowTemplate.accessURL.view();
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
        if (SubscriptionList* existing = FindSubscriptionByURL(staff->subscriptions, row.accessURL.view()))
            return ChooseExistingRow(*staff, *existing);
        LogInfo("Subscribe URL : %s", row.accessURL.c_str());
        break;
    case kSiteTypePsedo:
        if (SubscriptionList* existing = FindPsedoSubscriptionByName(staff->subscriptions, row.name.view()))
            return ChooseExistingRow(*staff, *existing);
        break;
    case kSiteTypePOP:
    case kSiteTypeGroup:
        if (FindSubscriptionByName(staff->subscriptions, row.name.view())) {
            LogFailure("\"%s\" is not added: a subscription took that name meanwhile", row.name.c_str());
            return 0;
        }
        break;
    case kSiteTypeHotList:
    case kSiteTypeCoolList:
        return 0;
    }
    if (row.name.empty())
        return 0;
    return AddTopLevelRow(*staff, row);
}

bool IsSubscribedNameInViewerWindow(NVWStaff* window, std::string_view name)
{
    NVWStaff* staff = ResolveWindow(window);
    return staff && !name.empty() && FindSubscriptionByName(staff->subscriptions, name) != nullptr;
}

bool IsSubscribedURLInViewerWindow(NVWStaff* window, std::string_view url)
{
    NVWStaff* staff = ResolveWindow(window);
    return staff && !url.empty() && FindSubscriptionByURL(staff->subscriptions, url) != nullptr;
}

/* ---- Settings changed ---- */

void UpdateToolbarViewerWindow(NVWStaff* window)
{
    if (ResolveWindow(window) && gPresenter)
        gPresenter->RedrawToolbar();
}

void UpdateHeadlineViewerWindow(NVWStaff* window, bool adjustHeight)
{
    if (ResolveWindow(window) && gPresenter)
        gPresenter->RedrawHeadlines(adjustHeight);
}

void UpdateDescriptionViewerWindow(NVWStaff* window)
{
    if (ResolveWindow(window) && gPresenter)
        gPresenter->RedrawDescription();
}

void UpdateSubscriptionsViewerWindow(NVWStaff* window)
{
    if (ResolveWindow(window) && gPresenter)
        gPresenter->RedrawSubscriptions();
}

/* ---- Work for the idle tick ---- */

bool ForceDirectSave(NVWStaff* window)
{
    NVWStaff* staff = ResolveWindow(window);
    if (!staff || CountRunningThreads() != 0)
        return false;
    LogInfo("DirectSaving...");
    if (OSStatus status = AutoSaveViewerModel(*staff); status != kNoErr) {
        LogFailure("the direct save failed (%d); the changes stay marked", int(status));
        return false;
    }
    staff->markCount = 0;
    return true;
}

void RegisteDeferedHideWindow(std::function<void()> hide)
{
    gDeferedHideWindow = std::move(hide);
}

std::function<void()> TakeDeferedHideWindow()
{
    return std::exchange(gDeferedHideWindow, nullptr);
}

/* ---- Diagnostics ---- */

static void DumpImageRows(const SubscriptionList* list, int depth)
{
    for (const SubscriptionList* node = list; node; node = node->next) {
        if (!node->imageURL.view().empty() || (!node->iconURL.view().empty() && node->iconURL.view()[0] == 'h'))
            std::printf("%*s%s : image %s icon %s\n", depth * 2, "", node->name.c_str(), node->imageURL.c_str(),
                        node->iconURL.view().starts_with('h') ? node->iconURL.c_str() : "-");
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
        if (item->flags & kNewsFlagPermanent)
            std::printf("%u %s %s\n", unsigned(item->nid), item->headline.c_str(), item->linkURL.c_str());
    }
    std::fflush(stdout);
}
