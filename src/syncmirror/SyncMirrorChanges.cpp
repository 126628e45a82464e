// The user's marks and edits on mirrored feeds, turned into changes for the
// accounts' servers. The viewer tells its listeners (ViewerListeners.h)
// without knowing who listens; this is one of them.
#include "syncmirror/SyncMirror.h"

#include "model/NewsList.h"
#include "model/SubscriptionList.h"
#include "platform/Log.h"
#include "syncmirror/SyncMirrorState.h"
#include "viewer/ViewerListeners.h"
#include "viewer/ViewerOperations.h"

#include <map>
#include <optional>
#include <utility>

constexpr std::string_view kFeedIDPrefix = "feed/";

static SyncChangeSink gSink;

// The changes of one observed call, gathered by account and handed over
// together.
class ChangeBatch {
public:
    void Add(MirrorAccount& entry, SyncChangeKind kind, std::string target, std::string value = {})
    {
        m_changes[&entry].push_back({kind, std::move(target), std::move(value)});
    }
    ~ChangeBatch()
    {
        if (!gSink)
            return;
        for (auto& [entry, changes] : m_changes)
            gSink(entry->account, std::move(changes));
    }

private:
    std::map<MirrorAccount*, std::vector<SyncChange>> m_changes;
};

static MirrorAccount* AccountOf(const SubscriptionList& node)
{
    return IsSynchronisedSubscription(node) ? FindMirrorAccountByTag(node.account.view()) : nullptr;
}

static std::string FeedID(const SubscriptionList& feed)
{
    return std::string(kFeedIDPrefix) + feed.accessURL.str();
}

/* ---- Marks ---- */

// The server's change for a mark; none for a mark the server does not keep.
static std::optional<SyncChangeKind> ChangeOfMark(NewsMarkKind kind)
{
    switch (kind) {
    case NewsMarkKind::kRead:
        return SyncChangeKind::kMarkRead;
    case NewsMarkKind::kHeld:
        return SyncChangeKind::kStar;
    case NewsMarkKind::kReleased:
        return SyncChangeKind::kUnstar;
    case NewsMarkKind::kDownloaded:
        return std::nullopt;
    }
    return std::nullopt;
}

static void ObserveMarks(const NewsMarkChange& change)
{
    const std::optional<SyncChangeKind> kind = ChangeOfMark(change.kind);
    if (!kind || IsMirrorApplying())
        return;
    ChangeBatch batch;
    for (const NewsList* item : change.items) {
        MirrorAccount* entry = item && item->parent ? AccountOf(*item->parent) : nullptr;
        const std::string* id = entry ? entry->items.FindID(SyncPlaceKey(*item)) : nullptr;
        if (id)
            batch.Add(*entry, *kind, *id);
    }
}

/* ---- Subscriptions ---- */

// The category a group of the account stands for: none for the group named
// after the account, else its name without the "(account)" it may carry.
static std::string CategoryOfGroup(const MirrorAccount& entry, const SubscriptionList& group)
{
    const std::string accountName = SyncAccountDisplayName(entry.account);
    std::string_view name = group.name.view();
    if (name == accountName)
        return {};
    const std::string suffix = " (" + accountName + ")";
    if (name.size() > suffix.size() && name.ends_with(suffix))
        name.remove_suffix(suffix.size());
    return std::string(name);
}

static void Unsubscribe(ChangeBatch& batch, MirrorAccount& entry, const SubscriptionList& feed)
{
    batch.Add(entry, SyncChangeKind::kUnsubscribe, FeedID(feed));
    entry.items.ForgetFeed(feed.accessURL.view());
    SaveMirrorItems(entry);
}

static void ObserveMove(ChangeBatch& batch, const SubscriptionList& feed)
{
    MirrorAccount* from = AccountOf(feed);
    MirrorAccount* to = feed.parent ? AccountOf(*feed.parent) : nullptr;
    if (from && from == to) {
        batch.Add(*to, SyncChangeKind::kSubscribe, FeedID(feed), CategoryOfGroup(*to, *feed.parent));
        return;
    }
    // The node is the tree's; the observer hears of it as const only so
    // that it cannot unlink it.
    SubscriptionList& node = const_cast<SubscriptionList&>(feed);
    if (from) {
        Unsubscribe(batch, *from, feed);
        node.options &= uint16_t(~kOptionSynchronised);
        node.account = std::string_view();
    }
    if (to) {
        batch.Add(*to, SyncChangeKind::kSubscribe, FeedID(feed), CategoryOfGroup(*to, *feed.parent));
        node.options |= kOptionSynchronised;
        node.account = std::string_view(to->tag);
    }
    MarkAutoSave(nullptr);
}

static void ObserveSubscription(SubscriptionChangeKind kind, const SubscriptionList& node)
{
    if (IsMirrorApplying())
        return;
    ChangeBatch batch;
    switch (kind) {
    case SubscriptionChangeKind::kRenamed:
        if (MirrorAccount* entry = AccountOf(node); entry && node.siteType == kSiteTypeRSS)
            batch.Add(*entry, SyncChangeKind::kRename, FeedID(node), node.name.str());
        break;
    case SubscriptionChangeKind::kRemoving:
        if (node.siteType == kSiteTypeRSS) {
            if (MirrorAccount* entry = AccountOf(node))
                Unsubscribe(batch, *entry, node);
            break;
        }
        for (const SubscriptionList* member = node.child; member; member = member->next)
            if (MirrorAccount* entry = member->siteType == kSiteTypeRSS ? AccountOf(*member) : nullptr)
                Unsubscribe(batch, *entry, *member);
        break;
    case SubscriptionChangeKind::kMovedIntoGroup:
        if (node.siteType == kSiteTypeRSS)
            ObserveMove(batch, node);
        break;
    }
}

/* ---- Listening ---- */

class MirrorListener final : public ViewerListener {
public:
    void NewsMarked(const NewsMarkChange& change) override { ObserveMarks(change); }
    void SubscriptionChanged(SubscriptionChangeKind kind, const SubscriptionList& node) override
    {
        ObserveSubscription(kind, node);
    }
};

static MirrorListener gListener;
static ViewerListening gListening;

void StartSyncMirror(std::vector<SyncAccount> accounts, SyncChangeSink sink)
{
    for (const SyncAccount& account : accounts)
        GetMirrorAccount(account);
    gSink = std::move(sink);
    // Started again (the accounts changed), it still listens once.
    if (!gListening.IsListening())
        gListening = ListenToViewer(gListener);
}

void StopSyncMirror()
{
    gListening.Stop();
    gSink = {};
}
