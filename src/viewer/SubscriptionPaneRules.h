// The subscription pane's rules without widgets or item model: each row's
// text and icon, the pane's order, what a selection means, removal with its
// refusals, moves inside the pane and drops from outside. The item model
// (SubscriptionPaneModel) shows the rows; the widget turns events into these
// calls.
#pragma once

#include "platform/Status.h"
#include "viewer/PseudoLists.h"
#include "viewer/ViewerModel.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A feed row without a name shows this.
constexpr std::string_view kUntitledRowName = "Untitled";

/* ---- Row content ---- */

// The state icons of the rows; the widget maps each to an image.
enum class SubscriptionIcon : uint8_t {
    kNone,
    kRss,                // feed, normal
    kRssError,           // feed, last access failed
    kRssAllRead,         // feed, nothing unread
    kRssAccessing,       // feed, being fetched
    kRssInit,            // feed, never fetched in this run
    kRssSearch,          // search feed, normal
    kRssSearchAllRead,   // search feed, nothing unread
    kRssSearchAccessing, // search feed, being fetched
    kRssHot,             // the hot-news list
    kRssCool,            // the cool-news list
    kPseudoFeedIcon,     // keyword row with unread matches
    kSiteIcon,           // the feed's own icon (its `iconRef`)
    kMail,               // mail account
    kFolder,             // folder
};
constexpr int kSubscriptionIconCount = int(SubscriptionIcon::kFolder) + 1;

// Whether rows show their counts (the show-counts setting).
enum class CountDisplay { kHidden, kShown };

// The icon of a feed row with `unread` unread items, first rule that holds:
// failed access, own icon, never fetched, accessing, all read, normal (the
// search feed's set for a search feed).
SubscriptionIcon ChooseFeedIcon(const SubscriptionList& feed, uint32_t unread);

// The row's icon given its count (unread, or all news for a mail account;
// a keyword row's count is its unread matches, 0 when counts are hidden).
SubscriptionIcon ChooseRowIcon(const SubscriptionList& subscription, uint32_t count);

// The row's text given its count: the name (a feed without one is
// "Untitled"), "name (count)" when there is a count to show; a keyword row is
// the keywords in quotes; the cool-news list never has a count.
std::string MakeRowText(const SubscriptionList& subscription, uint32_t count, CountDisplay display);

// Case-insensitive comparison with runs of digits compared by value
// ("Feed 9" before "Feed 10"). Negative, 0 or positive.
int CompareNamesNaturally(std::string_view a, std::string_view b);

// The pane's order: smaller `orderID` first, equal orders by name.
bool IsRowBefore(const SubscriptionList& a, const SubscriptionList& b);

/* ---- Selection ---- */

// The subscriptions the selected rows stand for: a feed or mail account
// itself, a folder's direct feeds and mail accounts; other kinds are
// skipped. Tree order of the selection, no duplicates.
std::vector<uint32_t> CreateSelectionArray(SubscriptionList* tree, std::span<const uint32_t> selected);

// The rows to deselect when several are selected and the hot, cool or keyword
// rows are among them (those stand alone); empty otherwise.
std::vector<uint32_t> FindLoneRowsInSelection(SubscriptionList* tree, std::span<const uint32_t> selected);

// The current subscription for a selection: 0 for none, the row's sid for
// one row (kKeywordSubscriptionID for a keyword row), kSelectionSubscriptionID
// for several.
uint32_t ResolveCurrentSubscription(SubscriptionList* tree, std::span<const uint32_t> selected);

// The last selected row when `id` is one of the markers, else `id`.
uint32_t GetLastCurrentSubscriptionID(std::span<const uint32_t> selected, uint32_t id);
// The one selected row when `id` is kKeywordSubscriptionID, else `id`.
uint32_t GetOneCurrentSubscriptionID(std::span<const uint32_t> selected, uint32_t id);

/* ---- Removal ---- */

// Not while a fetch runs on it (or, for a folder, on a member), and never the
// hot or cool list.
bool IsRemovableSubscription(const SubscriptionList* subscription);

enum class RemovalCheck { kRemovable, kNothingSelected, kUnremovable };
// Every selected row must be removable.
RemovalCheck CheckRemovableSelection(SubscriptionList* tree, std::span<const uint32_t> selected);

// The permanent news that removing the selected rows would delete (folders
// with their members); each item counted once.
uint32_t CountPermanentNewsInSelection(const ViewerState& viewer, std::span<const uint32_t> selected);

// Removes every selected row that is removable now (rows, news, cache files,
// records), then the pseudo lists that are left empty (DropEmptyPseudoLists);
// the current subscription and item are cleared.
// Returns the number of rows removed.
uint32_t RemoveSubscriptions(ViewerState& viewer, std::span<const uint32_t> selected);

/* ---- Moves inside the pane ---- */

// Feeds, mail accounts and folders can be dragged; not search feeds.
bool IsDraggableSubscription(const SubscriptionList& subscription);
// The draggable rows of a selection.
std::vector<uint32_t> CreateDraggingArray(SubscriptionList* tree, std::span<const uint32_t> selected);

// Where a drag inside the pane ended.
enum class DropPlace {
    kOnRow,     // on the target row: the rows go just after it (into its folder)
    kBeforeRow, // in the gap above the target row: the rows go just before it
    kOutside,   // below every row: the rows go to the end
};
enum class DragMoveResult { kMoved, kNothingMoved, kDroppedOnThemselves, kCannotDropInGroup };

// A drop of a move may land on a row unless the row is fixed (order 0).
bool AcceptsSubscriptionMove(SubscriptionList* tree, uint32_t targetSid);

// Moves the dragged rows (`dragged`, as CreateDraggingArray gives them),
// keeping their relative order: on a row, just after it and into its folder
// (folders only reorder: after the folder holding the target); before a row,
// just before it at the top level (refused as a whole inside a folder);
// outside, to the end. Orders are renumbered by the tree's insertion rule.
DragMoveResult DragMoveSubscriptionList(ViewerState& viewer, std::span<const uint32_t> dragged, DropPlace place,
                                        uint32_t targetSid);

// Turns a search feed into an ordinary feed at the top of the list, checked
// at launch. False for any other subscription.
bool ConvertSubscription(ViewerState& viewer, uint32_t sid);

/* ---- Drops from outside, drags out ---- */

// A feed offered by a drop.
struct FeedCandidate {
    std::string name;
    std::string description;
    std::string homeURL;
    std::string feedURL; // http or https
    std::string iconURL; // the site's icon, when the source knows it
    CheckType checkType = kCheckAtLaunch;
    uint16_t options = 0; // the subscription options a web location file carries
};

// The text a dragged subscription carries, and its reading back:
// "<rss-channel>\r name \r description \r home \r feed URL \r check type \r</rss-channel>".
std::string MakeRssChannelText(const SubscriptionList& subscription);
// Also reads a lone feed address (http, https or feed: forms). Null for text
// that holds no feed.
std::optional<FeedCandidate> ParseFeedCandidateText(std::string_view text);
// A dropped file: a web location file (".webloc", ".inetloc"), a podcast
// file (".pcast"), a desktop link file (its URL), or else its first
// kDroppedTextLimit bytes read as text. Null when it names no feed.
std::optional<FeedCandidate> ReadFeedCandidateFromFile(const std::filesystem::path& file);
constexpr size_t kDroppedTextLimit = 4096;

// Whether any listed item of `subscription` has an enclosure. Cost: one
// pass over the global list.
bool HasEnclosureNews(const ViewerState& viewer, const SubscriptionList& subscription);
// A subscription dragged out: a podcast file when any of its items has an
// enclosure, else a web location file, named after it in `folder` without
// replacing a file there. Its path; null on failure.
std::optional<std::filesystem::path> WriteSubscriptionFile(const ViewerState& viewer,
                                                           const SubscriptionList& subscription,
                                                           const std::filesystem::path& folder);

enum class DropOutcome { kAdded, kAlreadySubscribed, kNoFeed };
struct DropResult {
    DropOutcome outcome = DropOutcome::kNoFeed;
    uint32_t sid = 0;
};

// Adds the candidate as a feed, due at once: after the target row when there
// is one (into its folder), else at the end of the top level. A feed of the
// same name or feed URL is not added again.
DropResult AddDroppedFeed(ViewerState& viewer, const FeedCandidate& candidate, uint32_t targetSid);

// A candidate from a list or a file subscribed: a feed at the end of the
// top level (order above every other), due at once, drawn, revealed and
// made the current subscription. Its `sid`; 0 when it names no feed or a
// subscription of its name or feed address exists.
uint32_t SubscribeFeedInViewer(ViewerState* viewer, const FeedCandidate& record);
// Whether a subscription has the record's name, or else its feed address;
// with `select` that subscription is drawn revealed and made current.
bool IsSubscribedInViewer(ViewerState* viewer, const FeedCandidate& record, bool select);

// Subscribes to a dropped address (http, https or a feed: form) through the
// viewer's subscribe operation, then moves it just after the target row.
DropResult SubscribeDroppedURL(ViewerState& viewer, std::string_view url, uint32_t targetSid);
