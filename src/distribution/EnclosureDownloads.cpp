// Enclosure downloads on Varnoke's side: orders built with the shared order
// writer, given from worker tasks, and the items marked only once the
// download agent took them.
#include "distribution/EnclosureDownloads.h"

#include "distribution/AgentMessages.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Tasks.h"
#include "viewer/ViewerIdle.h"
#include "viewer/ViewerOperations.h"

#include <unordered_set>
#include <utility>

// The executable name every hand-over passes to AwaitAgentRunning, together with kCreatorDrovik,
// when the download agent has to be started.
static constexpr std::string_view kDownloadAgentExecutable = "drovik";
// How long a hand-over waits for an agent it started to take its name.

// The nids whose enclosures were sent and not yet answered.
static std::unordered_set<uint32_t> gOnTheirWay;

/* ---- Orders ---- */

static std::string_view HeadlineOf(const NewsList& item)
{
    // The referenced headline is used whenever it is set; otherwise the item's own headline stands
    // in.
    return item.headlineRef ? item.headlineRef.view() : item.headline.view();
}

// Null items and items without an enclosure URL are dropped, so the order can come out empty. Each
// entry carries the URL, the headline and the parent subscription's name, which is empty for an
// item with no parent.
static DownloadOrder EnclosureOrder(std::span<NewsList* const> items)
{
    DownloadOrder order;
    for (const NewsList* item : items) {
        if (!item || item->objectURL.view().empty())
            continue;
        std::string site = item->parent ? std::string(item->parent->name.view()) : std::string();
        order.push_back({std::string(item->objectURL.view()), std::string(HeadlineOf(*item)), std::move(site)});
    }
    return order;
}

// An empty string means there is nothing to order. Callers test for emptiness instead of sending
// an order with no entries.
std::string BuildEnclosurePlist(std::span<NewsList* const> items)
{
    DownloadOrder order = EnclosureOrder(items);
    return order.empty() ? std::string() : BuildDownloadOrder(order);
}

// Follows the same rule: an empty URL gives an empty string. Otherwise the order holds one entry,
// titled and sited with the web-download constants.
std::string BuildURLPlist(std::string_view url)
{
    if (url.empty())
        return {};
    return BuildDownloadOrder({{std::string(url), std::string(kWebDownloadTitle), std::string(kWebViewSite)}});
}

// Sets the queued flag on each non-null item. The auto-save is requested once, and only when at
// least one item was marked, so an empty or all-null span saves nothing.
void MarkNewsForDownload(ViewerState* viewer, std::span<NewsList* const> items)
{
    bool marked = false;
    for (NewsList* item : items) {
        if (!item)
            continue;
        item->flags |= kNewsFlagDownloadQueued;
        marked = true;
    }
    if (marked)
        MarkAutoSave(viewer);
}

/* ---- Handing over ---- */

// Starts the agent when it does not run and waits for it to own its name.
static WorkerTask GiveDownloadOrder(std::string order, std::vector<uint32_t> nids, DownloadDone done)
{
    OSStatus status = kNoErr;
    // An agent that cannot be brought up yields kDownloadAgentMissingErr and skips sending. The
    // nids are still released and `done` is still told below.
    if (!co_await AwaitAgentRunning(kDownloadAgentExecutable, kCreatorDrovik)) {
        LogFailure("the download agent does not run; nothing was ordered");
        status = kDownloadAgentMissingErr;
    }
    if (status == kNoErr)
        status = co_await SendAgentOrder(kCreatorDrovik, kCreatorDrovik, kEventDownload, std::move(order),
                                         kAgentOrderTimeoutTicks);
    // The nids are released whatever the outcome, so a failed order can be retried. After a
    // success, the queued flag set below keeps the automatic collection off these items.
    for (uint32_t nid : nids)
        gOnTheirWay.erase(nid);
    if (status == kNoErr) {
        LogInfo("  Succeeded in AESendDownloadMessage.");
        // The list may have changed while the order travelled: the items
        // are looked up again, and one that left it is not marked.
        std::vector<NewsList*> items;
        if (ViewerState* viewer = GetViewerState()) {
            for (uint32_t nid : nids) {
                if (NewsList* item = FindNewsByID(viewer->news, nid))
                    items.push_back(item);
            }
            MarkNewsForDownload(viewer, items);
        }
        // For example, 3 nids are sent and one item is deleted meanwhile: 2 items are marked and
        // the log reads "1 of 3".
        if (items.size() != nids.size())
            LogInfo("%zu of %zu ordered items left the list before the agent answered", nids.size() - items.size(),
                    nids.size());
    } else if (!nids.empty()) {
        LogFailure("# Failed in AESendDownloadMessage (%d); %zu items stay unmarked", int(status), nids.size());
    } else {
        LogFailure("# Failed in AESendDownloadMessage (%d)", int(status));
    }
    if (done)
        done(status);
}

// Calls `done` only when a callback was given. Both entry points use it for their early exits.
static void Finish(const DownloadDone& done, OSStatus status)
{
    if (done)
        done(status);
}

// Skips null items, items without an enclosure and items whose order is still travelling. Answers
// kDownloadNothingErr when nothing is left or no viewer resolves.
void DownloadEnclosures(ViewerState* viewer, std::span<NewsList* const> items, DownloadDone done)
{
    std::vector<NewsList*> chosen;
    std::vector<uint32_t> nids;
    for (NewsList* item : items) {
        if (!item || item->objectURL.view().empty() || gOnTheirWay.contains(item->nid))
            continue;
        chosen.push_back(item);
        nids.push_back(item->nid);
    }
    std::string order = BuildEnclosurePlist(chosen);
    if (order.empty() || !ResolveViewer(viewer)) {
        Finish(done, kDownloadNothingErr);
        return;
    }
    // Recorded before the task starts, so a second call made while this order travels skips these
    // items instead of ordering them twice.
    gOnTheirWay.insert(nids.begin(), nids.end());
    StartWorkerTask(GiveDownloadOrder(std::move(order), std::move(nids), std::move(done)));
}

void DownloadURL(std::string_view url, DownloadDone done)
{
    std::string order = BuildURLPlist(url);
    if (order.empty()) {
        Finish(done, kDownloadNothingErr);
        return;
    }
    // No nids are passed, so a URL download marks no item.
    StartWorkerTask(GiveDownloadOrder(std::move(order), {}, std::move(done)));
}

/* ---- Choosing the items ---- */

static constexpr uint32_t kNotAgainFlags = kNewsFlagOld | kNewsFlagDownloadQueued | kNewsFlagDownloaded;

// Skips items with no enclosure, items that are old, queued or downloaded, and items already sent.
// Takes only items whose parent subscription asks for enclosures, so an item without a parent is
// never taken.
std::vector<NewsList*> CollectNewsForDownload(ViewerState* viewer)
{
    std::vector<NewsList*> items;
    viewer = ResolveViewer(viewer);
    if (!viewer)
        return items;
    for (NewsList* item = viewer->news; item; item = item->next) {
        if (item->objectURL.view().empty() || (item->flags & kNotAgainFlags) || gOnTheirWay.contains(item->nid))
            continue;
        if (item->parent && (item->parent->options & kOptionDownloadEnclosures))
            items.push_back(item);
    }
    return items;
}

void CheckAutoDownload(ViewerState* viewer)
{
    viewer = ResolveViewer(viewer);
    // Runs only while needDownloadCheck is set. Once a pass gets past the quiet period, the time
    // is stored and the flag is cleared even when nothing was ordered.
    if (!viewer || !viewer->subscriptions || !viewer->needDownloadCheck)
        return;
    const uint32_t now = GetDateTime();
    // A clock set back does not hold the pass off for ever.
    if (now >= viewer->prevDownloadCheck && now - viewer->prevDownloadCheck <= kAutoDownloadQuietSeconds)
        return;
    std::vector<NewsList*> items = CollectNewsForDownload(viewer);
    if (items.empty())
        LogInfo("# No news to download PodCastings.");
    else
        DownloadEnclosures(viewer, items);
    viewer->prevDownloadCheck = now;
    viewer->needDownloadCheck = false;
}

void DownloadPodCastings(ViewerState* viewer, std::span<NewsList* const> items)
{
    // Unlike the automatic pass, this ignores the old, queued and downloaded flags and the
    // subscription option. Only the in-flight check inside DownloadEnclosures filters further, and
    // no callback is given.
    std::vector<NewsList*> enclosed;
    for (NewsList* item : items) {
        if (item && !item->objectURL.view().empty())
            enclosed.push_back(item);
    }
    if (enclosed.empty())
        return;
    DownloadEnclosures(viewer, enclosed);
}

/* ---- The subscriptions that download ---- */

static void CollectDownloadSubscriptions(const SubscriptionList* node, std::vector<DownloadSubscription>& list)
{
    for (; node; node = node->next) {
        // A subscription marked for downloads is listed without visiting its children. An unmarked
        // one with children is searched recursively, and siblings are walked through `next`.
        if (node->options & kOptionDownloadEnclosures)
            list.push_back({node->sid, std::string(node->name.view())});
        else if (node->child)
            CollectDownloadSubscriptions(node->child, list);
    }
}

std::vector<DownloadSubscription> ListDownloadSubscriptions(const SubscriptionList* tree)
{
    std::vector<DownloadSubscription> list;
    CollectDownloadSubscriptions(tree, list);
    return list;
}

bool UndownloadSubscription(ViewerState* viewer, uint32_t sid)
{
    viewer = ResolveViewer(viewer);
    SubscriptionList* subscription = viewer ? FindSubscriptionByID(viewer->subscriptions, sid) : nullptr;
    // Answers false, and saves nothing, when there is no viewer, the sid is unknown or the option
    // is already off. Only that one bit is cleared.
    if (!subscription || !(subscription->options & kOptionDownloadEnclosures))
        return false;
    subscription->options &= uint16_t(~kOptionDownloadEnclosures);
    MarkAutoSave(viewer);
    return true;
}

/* ---- The agent's count ---- */

std::string DownloadingStatusText(int16_t count)
{
    // Zero or a negative count gives an empty string, which means no status line. A count of 1
    // gives "Downloading 1 enclosure"; 3 gives "Downloading 3 enclosures".
    if (count <= 0)
        return {};
    return "Downloading " + std::to_string(count) + (count == 1 ? " enclosure" : " enclosures");
}

// Keeps a single question outstanding; the reply callback clears it.
static bool gCountAsked = false;
static uint32_t gPrevCountTicks = 0;
static uint32_t gCountStatus = 0; // key of the status line's entry; 0 when none

static void ShowDownloadCount(int16_t count)
{
    ViewerState* viewer = GetViewerState();
    // The previous entry is popped first and the key reset to 0, so at most one count line stands.
    // A new one is pushed only with a viewer and a nonzero count.
    PopViewerStatus(viewer, std::exchange(gCountStatus, 0));
    if (std::string text = DownloadingStatusText(count); viewer && !text.empty())
        gCountStatus = PushViewerStatus(viewer, text);
}

// Asked without a worker task: a task would count as running work, and the
// busy status and the auto-save would follow every question.
static void AskDownloadCount()
{
    // When the agent is not running, the line is cleared instead of asking.
    if (!IsAgentRunning(kCreatorDrovik)) {
        ShowDownloadCount(0);
        return;
    }
    gCountAsked = true;
    SendMessageAsync(kCreatorDrovik, kCreatorDrovik, kAgentEventCountLoadings, {}, kAgentOrderTimeoutTicks,
                     [](const MessageReply& answer) {
                         gCountAsked = false;
                         int16_t count = 0;
                         // A failed or undecodable reply counts as 0, which removes the line.
                         if (answer.result != kNoErr || !DecodeReplyShort(answer.reply, count))
                             count = 0;
                         ShowDownloadCount(count);
                     });
}

void CheckDownloadStatus(ViewerState* viewer)
{
    if (!ResolveViewer(viewer) || gCountAsked)
        return;
    const uint32_t now = TickCount();
    // The unsigned difference stays right across a TickCount wrap: 0xFFFFFFF0 to 0x10 gives 0x20.
    if (now - gPrevCountTicks < kDownloadCountTicks)
        return;
    gPrevCountTicks = now;
    AskDownloadCount();
}

static void RunDownloadDuties(ViewerState* viewer)
{
    // The automatic download pass runs before the count question on each idle tick.
    CheckAutoDownload(viewer);
    CheckDownloadStatus(viewer);
}

void InstallEnclosureDownloads()
{
    InstallViewerIdleDuty(RunDownloadDuties);
}
