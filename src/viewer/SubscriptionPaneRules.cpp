// The subscription pane's rules: texts, counts and icons per row, the
// order, the selection's meaning, moves, drops and removal. Tree edits go
// through the tree's own operations and the viewer's; the pseudo lists are
// PseudoLists.cpp's.
#include "viewer/SubscriptionPaneRules.h"

#include "feeds/SubscriptionFiles.h"
#include "model/NewsList.h"
#include "net/HttpURL.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/QtText.h"
#include "viewer/HeadlineModel.h"
#include "viewer/ViewerOperations.h"

#include <algorithm>
#include <cctype>
#include <fstream>

// The channel text's delimiters: MakeRssChannelText puts the name, description, home address, feed
// address and check type between them, and ParseRssChannelText reads that same layout back.
constexpr std::string_view kRssChannelOpen = "<rss-channel>";
constexpr std::string_view kRssChannelClose = "</rss-channel>";
// Suffix of a desktop link file, whose "URL" and "Name" entries ReadFeedCandidateFromFile reads
// instead of parsing the file as channel text or an address list.
constexpr std::string_view kLinkFileSuffix = ".desktop";
// The largest check type a dropped channel text may carry; ParseRssChannelText ignores a digit
// above it and keeps the candidate's default.
constexpr uint32_t kHighestCheckType = kCheckEvery3Hours;

using NameField = decltype(SubscriptionList::name);

/* ---- Row content ---- */

SubscriptionIcon ChooseFeedIcon(const SubscriptionList& feed, uint32_t unread)
{
    // The order of the tests sets precedence. An access error shows even on a feed with a site
    // icon. A site icon wins over the never-accessed, accessing and read states. Any access state
    // above done counts as accessing.
    if (feed.accessErrors != 0)
        return SubscriptionIcon::kRssError;
    if (feed.iconRef)
        return SubscriptionIcon::kSiteIcon;
    if (feed.accessState == kAccessStateNever)
        return SubscriptionIcon::kRssInit;
    const bool search = (feed.flags & kSubscriptionFlagSearch) != 0;
    if (feed.accessState > kAccessStateDone)
        return search ? SubscriptionIcon::kRssSearchAccessing : SubscriptionIcon::kRssAccessing;
    // A search feed keeps its own family of icons: with 0 unread it gets kRssSearchAllRead, and
    // with 3 unread it gets kRssSearch.
    if (unread == 0)
        return search ? SubscriptionIcon::kRssSearchAllRead : SubscriptionIcon::kRssAllRead;
    return search ? SubscriptionIcon::kRssSearch : SubscriptionIcon::kRss;
}

// `count` is the row's unread count, and only RSS and pseudo rows use it. A site type outside the
// switch falls through to kNone.
SubscriptionIcon ChooseRowIcon(const SubscriptionList& subscription, uint32_t count)
{
    switch (subscription.siteType) {
    case kSiteTypeRSS:
        return ChooseFeedIcon(subscription, count);
    case kSiteTypePOP:
        return SubscriptionIcon::kMail;
    case kSiteTypeHotList:
        return SubscriptionIcon::kRssHot;
    case kSiteTypeCoolList:
        return SubscriptionIcon::kRssCool;
    case kSiteTypeGroup:
        return SubscriptionIcon::kFolder;
    case kSiteTypePseudo:
        return count > 0 ? SubscriptionIcon::kPseudoFeedIcon : SubscriptionIcon::kRssAllRead;
    }
    return SubscriptionIcon::kNone;
}

// With kShown and a nonzero count, "News" and 3 give "News (3)". A zero count or kHidden returns
// the text bare.
static std::string WithCount(std::string text, uint32_t count, CountDisplay display)
{
    switch (display) {
    case CountDisplay::kHidden:
        return text;
    case CountDisplay::kShown:
        break;
    }
    if (count == 0)
        return text;
    return text + " (" + std::to_string(count) + ")";
}

// A pseudo row's name is wrapped in quotes and spaces, so "rust" with 2 gives "\" rust \" (2)". A
// cool list row never shows a count.
std::string MakeRowText(const SubscriptionList& subscription, uint32_t count, CountDisplay display)
{
    const std::string name(subscription.name.view());
    switch (subscription.siteType) {
    case kSiteTypeRSS:
        // An unnamed feed shows kUntitledRowName with no count, even when it has unread items.
        if (name.empty())
            return std::string(kUntitledRowName);
        return WithCount(name, count, display);
    case kSiteTypePseudo:
        return WithCount("\" " + name + " \"", count, display);
    case kSiteTypeCoolList:
        return name;
    case kSiteTypePOP:
    case kSiteTypeHotList:
    case kSiteTypeGroup:
        return WithCount(name, count, display);
    }
    return name;
}

// The sign of the result is the order: IsRowBefore reads a negative value as `a` first and 0 as
// equal names.
int CompareNamesNaturally(std::string_view a, std::string_view b)
{
    // The headline list's order: case folded over Unicode, digit runs by value.
    return CompareHeadlineText(ToQString(a), ToQString(b));
}

// Rows sort by orderID, then by name, then by sid. Two rows with orderID 5 named "Feed 10" and
// "Feed 2" put "Feed 2" first, because digit runs compare by value.
bool IsRowBefore(const SubscriptionList& a, const SubscriptionList& b)
{
    if (a.orderID != b.orderID)
        return a.orderID < b.orderID;
    int order = CompareNamesNaturally(a.name.view(), b.name.view());
    if (order != 0)
        return order < 0;
    return a.sid < b.sid; // a stable tie-break keeps equal rows from swapping
}

/* ---- Selection ---- */

static bool IsSelectableSource(const SubscriptionList& node)
{
    // Feeds and mail rows are the rows that hold items of their own, so only they enter a
    // selection array.
    return node.siteType == kSiteTypeRSS || node.siteType == kSiteTypePOP;
}

// Hot, cool and pseudo rows, which FindLoneRowsInSelection reports when they are selected together
// with other rows.
static bool IsLoneRow(const SubscriptionList& node)
{
    return node.siteType == kSiteTypeHotList || node.siteType == kSiteTypeCoolList || node.siteType == kSiteTypePseudo;
}

// Turns the selected sids into source sids. Feeds and mail rows stay, and a folder gives its
// direct members that are feeds or mail rows; the folder itself is left out. Unknown sids are
// skipped. A feed selected along with its folder appears once, at its first position.
std::vector<uint32_t> CreateSelectionArray(SubscriptionList* tree, std::span<const uint32_t> selected)
{
    std::vector<uint32_t> array;
    auto add = [&array](uint32_t sid) {
        // The linear search keeps the sids in the order they first appeared.
        if (std::find(array.begin(), array.end(), sid) == array.end())
            array.push_back(sid);
    };
    for (uint32_t sid : selected) {
        const SubscriptionList* node = FindSubscriptionByID(tree, sid);
        if (!node)
            continue;
        if (IsSelectableSource(*node))
            add(sid);
        if (node->siteType != kSiteTypeGroup)
            continue;
        // Only the folder's direct members are walked.
        for (const SubscriptionList* member = node->child; member; member = member->next) {
            if (IsSelectableSource(*member))
                add(member->sid);
        }
    }
    return array;
}

std::vector<uint32_t> FindLoneRowsInSelection(SubscriptionList* tree, std::span<const uint32_t> selected)
{
    std::vector<uint32_t> lone;
    // A single hot, cool or pseudo row is an ordinary selection, so fewer than two selected rows
    // report nothing.
    if (selected.size() < 2)
        return lone;
    for (uint32_t sid : selected) {
        const SubscriptionList* node = FindSubscriptionByID(tree, sid);
        if (node && IsLoneRow(*node))
            lone.push_back(sid);
    }
    return lone;
}

// The id the viewer shows for a selection: 0 for none or for an unknown sid,
// kSelectionSubscriptionID for several rows, kKeywordSubscriptionID for one pseudo row, and
// otherwise the row's own sid.
uint32_t ResolveCurrentSubscription(SubscriptionList* tree, std::span<const uint32_t> selected)
{
    if (selected.empty())
        return 0;
    if (selected.size() > 1)
        return kSelectionSubscriptionID;
    const SubscriptionList* node = FindSubscriptionByID(tree, selected.front());
    if (!node)
        return 0;
    if (node->siteType == kSiteTypePseudo)
        return kKeywordSubscriptionID;
    return node->sid;
}

uint32_t GetLastCurrentSubscriptionID(std::span<const uint32_t> selected, uint32_t id)
{
    // Maps the two shared ids back to a real row, the last selected sid. Any other id, or an empty
    // selection, returns `id` unchanged.
    if ((id == kSelectionSubscriptionID || id == kKeywordSubscriptionID) && !selected.empty())
        return selected.back();
    return id;
}

uint32_t GetOneCurrentSubscriptionID(std::span<const uint32_t> selected, uint32_t id)
{
    // Only the keyword id with exactly one selected row is mapped back to that row.
    if (id == kKeywordSubscriptionID && selected.size() == 1)
        return selected.front();
    return id;
}

/* ---- Removal ---- */

bool IsRemovableSubscription(const SubscriptionList* subscription)
{
    // A null node, such as a stale sid, counts as unremovable. Hot and cool lists are fixed, and a
    // subscription that is fetching is refused.
    if (!subscription)
        return false;
    if (subscription->siteType == kSiteTypeHotList || subscription->siteType == kSiteTypeCoolList)
        return false;
    return !IsFetchingSubscription(subscription);
}

RemovalCheck CheckRemovableSelection(SubscriptionList* tree, std::span<const uint32_t> selected)
{
    if (selected.empty())
        return RemovalCheck::kNothingSelected;
    // The first unremovable row makes the whole selection kUnremovable.
    for (uint32_t sid : selected) {
        if (!IsRemovableSubscription(FindSubscriptionByID(tree, sid)))
            return RemovalCheck::kUnremovable;
    }
    return RemovalCheck::kRemovable;
}

// Counts each permanent item once, even when several selected rows hold it (a folder and its
// member). The check goes by IsInSubscription. When no selected sid resolves, the loop condition
// skips the news walk and the count is 0.
uint32_t CountPermanentNewsInSelection(const ViewerState& viewer, std::span<const uint32_t> selected)
{
    std::vector<const SubscriptionList*> nodes;
    for (uint32_t sid : selected) {
        if (const SubscriptionList* node = FindSubscriptionByID(viewer.subscriptions, sid))
            nodes.push_back(node);
    }
    uint32_t count = 0;
    for (const NewsList* item = viewer.news; item && !nodes.empty(); item = item->next) {
        if (!(item->flags & kNewsFlagPermanent))
            continue;
        auto holds = [item](const SubscriptionList* node) { return IsInSubscription(item->parent, node); };
        if (std::any_of(nodes.begin(), nodes.end(), holds))
            ++count;
    }
    return count;
}

uint32_t RemoveSubscriptions(ViewerState& viewer, std::span<const uint32_t> selected)
{
    // The loop runs over its own copy of the sids, so it does not depend on the caller's storage
    // while the tree is edited.
    const std::vector<uint32_t> sids(selected.begin(), selected.end());
    uint32_t removed = 0;
    for (uint32_t sid : sids) {
        // A folder removed earlier in the loop took its selected members along.
        SubscriptionList* node = FindSubscriptionByID(viewer.subscriptions, sid);
        if (!node)
            continue;
        // A busy or fixed row is logged and skipped, and the rest are still removed. Only removals
        // that return kNoErr are counted.
        if (!IsRemovableSubscription(node)) {
            LogInfo("Subscription %s is busy or fixed; not removed", node->name.c_str());
            continue;
        }
        if (RemoveSubscriptionFromViewer(&viewer, sid) == kNoErr)
            ++removed;
    }
    // After removal the current item, the current subscription and the selection are cleared,
    // since any of them may name a removed row.
    DropEmptyPseudoLists(viewer);
    viewer.newsID = 0;
    viewer.subscriptionID = 0;
    viewer.selections.clear();
    return removed;
}

/* ---- Moves inside the pane ---- */

bool IsDraggableSubscription(const SubscriptionList& subscription)
{
    // Feeds that are not search feeds, mail rows and folders can be dragged. Search feeds, hot,
    // cool and pseudo rows stay put.
    switch (subscription.siteType) {
    case kSiteTypeRSS:
        return (subscription.flags & kSubscriptionFlagSearch) == 0;
    case kSiteTypePOP:
    case kSiteTypeGroup:
        return true;
    case kSiteTypeHotList:
    case kSiteTypeCoolList:
    case kSiteTypePseudo:
        return false;
    }
    return false;
}

std::vector<uint32_t> CreateDraggingArray(SubscriptionList* tree, std::span<const uint32_t> selected)
{
    // Keeps the selection's order and drops unknown or undraggable sids.
    std::vector<uint32_t> draggings;
    for (uint32_t sid : selected) {
        const SubscriptionList* node = FindSubscriptionByID(tree, sid);
        if (node && IsDraggableSubscription(*node))
            draggings.push_back(sid);
    }
    return draggings;
}

bool AcceptsSubscriptionMove(SubscriptionList* tree, uint32_t targetSid)
{
    const SubscriptionList* target = FindSubscriptionByID(tree, targetSid);
    // A target takes a move only when it exists and has a nonzero orderID.
    return target && target->orderID != 0;
}

// Moves a non-folder into `folder` (null: the top level) unless it is there.
static void MoveIntoFolder(ViewerState& viewer, SubscriptionList* node, SubscriptionList* folder)
{
    // A folder is never moved into a folder, and a node already in `folder` is left alone.
    // Otherwise the node is detached from the tree and attached to the folder's members or to the
    // top level.
    if (node->parent == folder || node->siteType == kSiteTypeGroup)
        return;
    viewer.subscriptions = DetachSubscriptionByID(viewer.subscriptions, node->sid);
    if (folder) {
        folder->child = AttachSubscriptionList(folder->child, node);
        node->parent = folder;
    } else {
        viewer.subscriptions = AttachSubscriptionList(viewer.subscriptions, node);
    }
    TellSubscriptionChanged(SubscriptionChangeKind::kMovedIntoGroup, *node);
}

static std::vector<SubscriptionList*> CollectMovable(ViewerState& viewer, std::span<const uint32_t> dragged)
{
    std::vector<SubscriptionList*> moving;
    for (uint32_t sid : dragged) {
        SubscriptionList* node = FindSubscriptionByID(viewer.subscriptions, sid);
        // Keeps each existing, draggable row with a nonzero orderID once, even when its sid
        // repeats in `dragged`.
        if (node && node->orderID != 0 && IsDraggableSubscription(*node) &&
            std::find(moving.begin(), moving.end(), node) == moving.end())
            moving.push_back(node);
    }
    return moving;
}

// Before `target` (null: at the end), at the top level, in increasing order.
static DragMoveResult MoveBeforeRow(ViewerState& viewer, std::vector<SubscriptionList*>& moving,
                                    SubscriptionList* target)
{
    // A before-row drop only lands at the top level, so a target inside a folder refuses it.
    if (target && target->parent) {
        LogInfo("Cannot drop in group");
        return DragMoveResult::kCannotDropInGroup;
    }
    // Ascending order, with target->orderID read again on each pass after the previous pass made
    // room, keeps the moved rows in their old relative order before the target.
    std::sort(moving.begin(), moving.end(),
              [](const SubscriptionList* a, const SubscriptionList* b) { return a->orderID < b->orderID; });
    for (SubscriptionList* node : moving) {
        if (!target) {
            // With no target, each node goes after the current highest order, so the rows are
            // appended in their old order.
            node->orderID = MaximumSubscriptionsOrder(viewer.subscriptions) + 1;
        } else {
            // A target with order 0 is treated as 1, at the front. This also keeps `order - 1`
            // from wrapping below 0.
            const uint32_t order = target->orderID != 0 ? target->orderID : 1;
            IncreaseSubscriptionsOrder(viewer.subscriptions, order - 1);
            node->orderID = order;
        }
        MoveIntoFolder(viewer, node, nullptr);
    }
    return DragMoveResult::kMoved;
}

// Just after `target` and into its folder, in decreasing order so that each
// lands before the ones already moved. A folder goes after the folder that
// holds the target, since folders never nest.
static DragMoveResult MoveOntoRow(ViewerState& viewer, std::vector<SubscriptionList*>& moving, SubscriptionList* target)
{
    // A target with order 0 takes nothing.
    if (target->orderID == 0)
        return DragMoveResult::kNothingMoved;
    SubscriptionList* container = FindContainerSubscription(viewer.subscriptions, target->sid);
    std::sort(moving.begin(), moving.end(),
              [](const SubscriptionList* a, const SubscriptionList* b) { return a->orderID > b->orderID; });
    // Descending order, with each node placed at anchor + 1. Moving orders 3 and 7 onto a target
    // at 10 puts 7 at 11, then puts 3 at 11 and pushes 7 to 12. The old relative order is kept.
    for (SubscriptionList* node : moving) {
        // A folder dropped onto a folder member is anchored after that member's folder.
        // MoveIntoFolder leaves folders where they are, so only its order changes.
        const SubscriptionList* anchor = (node->siteType == kSiteTypeGroup && container) ? container : target;
        const uint32_t order = anchor->orderID;
        IncreaseSubscriptionsOrder(viewer.subscriptions, order);
        node->orderID = order + 1;
        MoveIntoFolder(viewer, node, container);
    }
    return DragMoveResult::kMoved;
}

// kOutside ignores `targetSid` and appends at the end. kBeforeRow with an unknown target also
// appends, while kOnRow with an unknown target moves nothing. A target that is itself being
// dragged is refused. Only a completed move marks an autosave.
DragMoveResult DragMoveSubscriptionList(ViewerState& viewer, std::span<const uint32_t> dragged, DropPlace place,
                                        uint32_t targetSid)
{
    std::vector<SubscriptionList*> moving = CollectMovable(viewer, dragged);
    if (moving.empty())
        return DragMoveResult::kNothingMoved;
    SubscriptionList* target = nullptr;
    if (place != DropPlace::kOutside) {
        target = FindSubscriptionByID(viewer.subscriptions, targetSid);
        if (!target && place == DropPlace::kOnRow)
            return DragMoveResult::kNothingMoved;
    }
    if (target && std::find(dragged.begin(), dragged.end(), target->sid) != dragged.end()) {
        LogInfo("Dropped on themselves");
        return DragMoveResult::kDroppedOnThemselves;
    }
    DragMoveResult result = DragMoveResult::kNothingMoved;
    switch (place) {
    case DropPlace::kOnRow:
        result = MoveOntoRow(viewer, moving, target);
        break;
    case DropPlace::kBeforeRow:
    case DropPlace::kOutside:
        result = MoveBeforeRow(viewer, moving, target);
        break;
    }
    if (result == DragMoveResult::kMoved)
        MarkAutoSave(&viewer);
    return result;
}

// Only an RSS search feed converts. Every order is shifted up from 0, then the feed takes order 1,
// checks at launch and loses its search flag. Any other row returns false.
bool ConvertSubscription(ViewerState& viewer, uint32_t sid)
{
    SubscriptionList* feed = FindSubscriptionByID(viewer.subscriptions, sid);
    if (!feed || feed->siteType != kSiteTypeRSS || !(feed->flags & kSubscriptionFlagSearch))
        return false;
    IncreaseSubscriptionsOrder(viewer.subscriptions, 0);
    feed->flags &= ~kSubscriptionFlagSearch;
    feed->checkType = kCheckAtLaunch;
    feed->orderID = 1;
    MarkAutoSave(&viewer);
    return true;
}

/* ---- Drops from outside, drags out ---- */

// Keeps a field on its one line of the channel text.
static std::string OneLine(std::string_view text)
{
    // Fields are separated by '\r', so CR and LF inside a field become spaces.
    std::string line(text);
    std::replace(line.begin(), line.end(), '\r', ' ');
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
}

// Layout: the open tag, then '\r' before each of the name, description, home address and feed
// address, then the check type as a decimal number followed by '\r', then the close tag.
std::string MakeRssChannelText(const SubscriptionList& subscription)
{
    std::string text(kRssChannelOpen);
    for (std::string_view field : {subscription.name.view(), subscription.description.view(),
                                   subscription.homeURL.view(), subscription.accessURL.view()}) {
        text += '\r';
        text += OneLine(field);
    }
    // ParseRssChannelText reads the check type back only when it is a single digit.
    text += '\r' + std::to_string(uint32_t(subscription.checkType)) + '\r';
    text += kRssChannelClose;
    return text;
}

// Trims spaces, tabs, CR and LF from both ends. Empty or all-blank text gives an empty view.
static std::string_view TrimText(std::string_view text)
{
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Splits at CR, LF or CRLF. "a\n" gives "a" and "", and empty text gives one empty line.
static std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    // The `<=` lets a text that ends in a break still yield its final empty line.
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
        // "\r\n" ends one line, not two.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

// The address must convert through FeedURLToHttpURL, fit within accessURL's kMaxBytes, and contain
// no space or tab after conversion. The name is only trimmed.
static std::optional<FeedCandidate> MakeCandidate(std::string_view feedURL, std::string_view name = {})
{
    std::optional<std::string> httpURL = FeedURLToHttpURL(TrimText(feedURL));
    if (!httpURL || httpURL->size() > decltype(SubscriptionList::accessURL)::kMaxBytes)
        return std::nullopt;
    if (httpURL->find_first_of(" \t") != std::string::npos)
        return std::nullopt;
    FeedCandidate candidate;
    candidate.feedURL = *httpURL;
    candidate.name = std::string(TrimText(name));
    return candidate;
}

// Expects text that starts with the open tag, as ParseFeedCandidateText checks. It reads up to the
// first close tag and needs at least four fields; the check type is optional.
static std::optional<FeedCandidate> ParseRssChannelText(std::string_view text)
{
    size_t close = text.find(kRssChannelClose);
    if (close == std::string_view::npos)
        return std::nullopt;
    std::vector<std::string_view> fields =
        SplitLines(text.substr(kRssChannelOpen.size(), close - kRssChannelOpen.size()));
    // The opening tag's line break leaves an empty first field.
    if (!fields.empty() && fields.front().empty())
        fields.erase(fields.begin());
    if (fields.size() < 4)
        return std::nullopt;
    // fields[3] is the feed address and fields[0] the name. An invalid address rejects the whole
    // text. The description is kept untrimmed, while the home address is trimmed.
    std::optional<FeedCandidate> candidate = MakeCandidate(fields[3], fields[0]);
    if (!candidate)
        return std::nullopt;
    candidate->description = std::string(fields[1]);
    candidate->homeURL = std::string(TrimText(fields[2]));
    if (fields.size() > 4) {
        std::string_view check = TrimText(fields[4]);
        // "2" is accepted. "12", a letter, or a digit above kHighestCheckType is ignored, and the
        // candidate keeps its default check type.
        if (check.size() == 1 && check[0] >= '0' && check[0] <= '9' && uint32_t(check[0] - '0') <= kHighestCheckType)
            candidate->checkType = CheckType(check[0] - '0');
    }
    return candidate;
}

std::optional<FeedCandidate> ParseFeedCandidateText(std::string_view text)
{
    text = TrimText(text);
    if (text.starts_with(kRssChannelOpen))
        return ParseRssChannelText(text);
    // A lone address, or the first of a list of them ("#" lines are comments
    // in a URI list).
    for (std::string_view line : SplitLines(text)) {
        line = TrimText(line);
        if (line.empty() || line.starts_with("#"))
            continue;
        // The first line that is neither blank nor a comment decides. If its address is invalid
        // the result is nullopt, and later lines are not tried.
        return MakeCandidate(line);
    }
    return std::nullopt;
}

// Reads at most kDroppedTextLimit bytes and shrinks the string to what was read. A file that
// cannot be opened gives an empty string.
static std::string ReadFileStart(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return {};
    std::string text(kDroppedTextLimit, '\0');
    stream.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(stream.gcount()));
    return text;
}

// "Key=value" of a desktop entry, first occurrence.
static std::string_view FindEntryValue(std::string_view text, std::string_view key)
{
    for (std::string_view line : SplitLines(text)) {
        line = TrimText(line);
        // The key must be followed directly by '=', so "URLX=..." does not match "URL". "URL="
        // matches with an empty value. A missing key gives an empty view.
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=')
            return line.substr(key.size() + 1);
    }
    return {};
}

// A candidate from a web location or podcast file; a file without a name
// for its feed names it after itself.
static std::optional<FeedCandidate> CandidateFromRecord(const SubscriptionFileRecord& record,
                                                        const std::filesystem::path& file)
{
    // A file with no name for its feed is named after its stem, so "news.webloc" gives "news". The
    // other record fields are copied as they are, untrimmed.
    std::optional<FeedCandidate> candidate =
        MakeCandidate(record.rssURL, record.name.empty() ? file.stem().string() : record.name);
    if (!candidate)
        return std::nullopt;
    candidate->description = record.description;
    candidate->homeURL = record.homeURL;
    candidate->checkType = record.checkType;
    candidate->options = record.options;
    return candidate;
}

static std::optional<FeedCandidate> ReadPcastCandidate(const std::filesystem::path& file)
{
    PcastReading reading = GetRssRecordFromPcast(file);
    // Only kRead yields a candidate. Every other status returns nothing, and only the unreadable
    // case is not logged.
    switch (reading.status) {
    case PcastStatus::kRead:
        return CandidateFromRecord(reading.record, file);
    case PcastStatus::kUnreadable:
        return std::nullopt;
    case PcastStatus::kNoPcastMarker:
        LogInfo("%s is no podcast file", file.c_str());
        return std::nullopt;
    case PcastStatus::kNoFeedAddress:
        LogInfo("%s names no feed address", file.c_str());
        return std::nullopt;
    }
    return std::nullopt;
}

// Dispatches on the exact extension: web locations, podcast files, desktop links, and otherwise
// the file's opening text. A directory or a missing path gives nothing. The error code keeps
// is_regular_file from throwing.
std::optional<FeedCandidate> ReadFeedCandidateFromFile(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return std::nullopt;
    const std::string suffix = file.extension().string();
    if (suffix == kWeblocSuffix || suffix == kInetlocSuffix) {
        std::optional<SubscriptionFileRecord> record = GetRssRecordFromWebloc(file);
        return record ? CandidateFromRecord(*record, file) : std::nullopt;
    }
    if (suffix == kPcastSuffix)
        return ReadPcastCandidate(file);
    const std::string text = ReadFileStart(file);
    if (suffix == kLinkFileSuffix)
        return MakeCandidate(FindEntryValue(text, "URL"), FindEntryValue(text, "Name"));
    return ParseFeedCandidateText(text);
}

bool HasEnclosureNews(const ViewerState& viewer, const SubscriptionList& subscription)
{
    for (const NewsList* item = viewer.news; item; item = item->next) {
        // Compares each item's parent with this node itself, so a folder's members' items do not
        // count for the folder.
        if (item->parent == &subscription && !item->objectURL.empty())
            return true;
    }
    return false;
}

std::optional<std::filesystem::path> WriteSubscriptionFile(const ViewerState& viewer,
                                                           const SubscriptionList& subscription,
                                                           const std::filesystem::path& folder)
{
    // A subscription with any enclosure item is written as a podcast file, and any other as a web
    // location. On failure the error is logged and nullopt returned.
    NewFileResult written = HasEnclosureNews(viewer, subscription) ? SaveSubscriptionAsPcast(folder, subscription)
                                                                   : SaveSubscriptionAsWebloc(folder, subscription);
    if (written.status != kNoErr) {
        LogFailure("Cannot write the file of %s into %s (%d)", subscription.name.str().c_str(), folder.c_str(),
                   int(written.status));
        return std::nullopt;
    }
    return written.path;
}

// Gives `node` the place just after `targetSid` (into its folder).
static void PlaceAfterRow(ViewerState& viewer, SubscriptionList* node, uint32_t targetSid)
{
    SubscriptionList* target = FindSubscriptionByID(viewer.subscriptions, targetSid);
    // An unknown target (such as sid 0) or the node itself leaves the node where it already is.
    if (!target || target == node)
        return;
    SubscriptionList* container = FindContainerSubscription(viewer.subscriptions, targetSid);
    // Opens room after the target, so a target at order 4 puts the node at 5, in the target's
    // folder.
    IncreaseSubscriptionsOrder(viewer.subscriptions, target->orderID);
    node->orderID = target->orderID + 1;
    MoveIntoFolder(viewer, node, container);
}

// The candidate's address is checked again. An existing subscription, found by address or else by
// name, is returned with its sid instead of being added. A new feed is added at the end and then
// moved after the target.
DropResult AddDroppedFeed(ViewerState& viewer, const FeedCandidate& candidate, uint32_t targetSid)
{
    std::optional<FeedCandidate> checked = MakeCandidate(candidate.feedURL, candidate.name);
    if (!checked)
        return {DropOutcome::kNoFeed, 0};
    const std::string& url = checked->feedURL;
    const SubscriptionList* existing = FindSubscriptionByURL(viewer.subscriptions, url);
    if (!existing && !checked->name.empty())
        existing = FindSubscriptionByName(viewer.subscriptions, NameField(checked->name).view());
    if (existing)
        return {DropOutcome::kAlreadySubscribed, existing->sid};

    SubscriptionList feedTemplate;
    feedTemplate.siteType = kSiteTypeRSS;
    feedTemplate.checkType = candidate.checkType;
    // Named by its address until its channel names it.
    feedTemplate.name = checked->name.empty() ? std::string_view(url) : std::string_view(checked->name);
    feedTemplate.description = candidate.description;
    feedTemplate.homeURL = candidate.homeURL;
    feedTemplate.iconURL = candidate.iconURL;
    feedTemplate.options = candidate.options;
    feedTemplate.accessURL = url;
    // Appended after the highest order, unless PlaceAfterRow then moves it after the target.
    feedTemplate.orderID = MaximumSubscriptionsOrder(viewer.subscriptions) + 1;
    viewer.subscriptions = AddSubscriptionList(viewer.subscriptions, feedTemplate);
    // If no node with the template's sid is found, the drop reports kNoFeed.
    SubscriptionList* feed = FindSubscriptionByID(viewer.subscriptions, feedTemplate.sid);
    if (!feed)
        return {DropOutcome::kNoFeed, 0};
    LogInfo("Dragging URL : %s", url.c_str());
    PlaceAfterRow(viewer, feed, targetSid);
    viewer.interval = 0;
    MarkAutoSave(&viewer);
    return {DropOutcome::kAdded, feed->sid};
}

// Adds with target 0, so the feed stays at the end of the top level, then makes it current and
// draws it revealed. Returns 0 when the feed is invalid or already subscribed.
uint32_t SubscribeFeedInViewer(ViewerState* viewer, const FeedCandidate& record)
{
    viewer = ResolveViewer(viewer);
    if (!viewer)
        return 0;
    const DropResult result = AddDroppedFeed(*viewer, record, 0);
    if (result.outcome != DropOutcome::kAdded)
        return 0;
    viewer->subscriptionID = result.sid;
    const SubscriptionList* feed = FindSubscriptionByID(viewer->subscriptions, result.sid);
    if (ViewerPresenter* presenter = GetViewerPresenter(); presenter && feed) {
        presenter->DrawSubscriptionAdded(*feed);
        presenter->DrawSubscriptionRow(*feed, RowReveal::kReveal);
    }
    return result.sid;
}

bool IsSubscribedInViewer(ViewerState* viewer, const FeedCandidate& record, bool select)
{
    viewer = ResolveViewer(viewer);
    if (!viewer)
        return false;
    // Looks by name first, then by address, the reverse of AddDroppedFeed. The address is compared
    // as the record holds it.
    SubscriptionList* found =
        record.name.empty() ? nullptr : FindSubscriptionByName(viewer->subscriptions, NameField(record.name).view());
    if (!found && !record.feedURL.empty())
        found = FindSubscriptionByURL(viewer->subscriptions, record.feedURL);
    if (!found)
        return false;
    // Only with `select` does the found row become current and get revealed; otherwise the check
    // has no effect.
    if (select) {
        viewer->subscriptionID = found->sid;
        if (ViewerPresenter* presenter = GetViewerPresenter())
            presenter->DrawSubscriptionRow(*found, RowReveal::kReveal);
    }
    return true;
}

// Only a duplicate address is refused here, not a duplicate name. SubscribeURLInViewer adds the
// feed, and the new node is then placed after the target.
DropResult SubscribeDroppedURL(ViewerState& viewer, std::string_view url, uint32_t targetSid)
{
    std::optional<FeedCandidate> checked = MakeCandidate(url);
    if (!checked)
        return {DropOutcome::kNoFeed, 0};
    if (const SubscriptionList* existing = FindSubscriptionByURL(viewer.subscriptions, checked->feedURL))
        return {DropOutcome::kAlreadySubscribed, existing->sid};
    const uint32_t sid = SubscribeURLInViewer(&viewer, checked->feedURL);
    SubscriptionList* feed = FindSubscriptionByID(viewer.subscriptions, sid);
    if (!feed)
        return {DropOutcome::kNoFeed, 0};
    LogInfo("Dragging URL : %s", checked->feedURL.c_str());
    PlaceAfterRow(viewer, feed, targetSid);
    return {DropOutcome::kAdded, sid};
}
