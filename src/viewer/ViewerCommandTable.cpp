// The command table and its enabling rules.
#include "viewer/ViewerCommandTable.h"

#include "platform/UnicodeText.h"
#include "viewer/DescriptionWeb.h"
#include "viewer/NewsMarks.h"
#include "viewer/PseudoLists.h"
#include "viewer/SubscriptionPaneRules.h"
#include "viewer/SubscriptionSettings.h"
#include "viewer/ViewerIdle.h"
#include "viewer/ViewerOperations.h"

#include <algorithm>

namespace {

// Each rule reads one or two facts that MakeCommandContext has already drawn, and the table points
// at it. This one needs exactly one selected row, so Next Unread, Previous Unread and Mark All as
// Read are off for zero rows and for several.
bool HasOneSubscription(const CommandContext& c)
{
    return c.selectedSubscriptions == 1;
}
bool HasSubscriptions(const CommandContext& c)
{
    return c.selectedSubscriptions > 0;
}
// Refresh stays on with nothing selected while a refresh round is running, because the same
// command then stops the round.
bool CanRefreshOrStop(const CommandContext& c)
{
    return c.selectedSubscriptions > 0 || c.refreshRoundRunning;
}
bool HasHeadlines(const CommandContext& c)
{
    return c.selectedHeadlines > 0;
}
// Needs both exactly one subscription and at least one headline: headlines selected while two
// subscriptions are selected leave Mark as Read off.
bool CanMarkRead(const CommandContext& c)
{
    return c.selectedSubscriptions == 1 && c.selectedHeadlines > 0;
}
// selectedHeadlineNotPermanent is an OR over the selection, so a selection mixing a permanent and
// a plain headline turns on both Keep Permanently and Release (see CanRelease).
bool CanHold(const CommandContext& c)
{
    return c.selectedHeadlines > 0 && c.selectedHeadlineNotPermanent;
}
bool CanRelease(const CommandContext& c)
{
    return c.selectedHeadlines > 0 && c.selectedHeadlineKept;
}
// True when any node in the whole tree downloads its enclosures, not only the selected ones (see
// HasDownloadingNode).
bool HasDownloadSubscription(const CommandContext& c)
{
    return c.hasDownloadSubscription;
}

bool HasEnclosure(const CommandContext& c)
{
    return c.selectedHeadlineHasEnclosure;
}
bool HasLink(const CommandContext& c)
{
    return c.selectedHeadlineHasLink;
}
// Also an OR over the selected rows: one plain feed among folders is enough to turn on Change
// Settings.
bool HasPlainFeed(const CommandContext& c)
{
    return c.selectionHasPlainFeed;
}
bool HasInfo(const CommandContext& c)
{
    return c.selectionHasInfo;
}
// Counts the rows the headline list shows, not the selected ones, so Export Headlines and Speak
// work with no selection.
bool HasListedHeadlines(const CommandContext& c)
{
    return c.headlineRows > 0;
}
bool HasHeadlineOrSubscription(const CommandContext& c)
{
    return c.selectedHeadlines > 0 || c.selectedSubscriptions > 0;
}
// Both facts must hold. findTextNew stays false for an empty find field, so an empty search can
// never be saved as a keyword list.
bool CanSaveKeywordList(const CommandContext& c)
{
    return c.currentIsKeywordSearch && c.findTextNew;
}
// Either a current subscription or a shown item is enough; which of the two is opened is the
// handler's choice.
bool CanOpenInBrowser(const CommandContext& c)
{
    return c.hasCurrentSubscription || c.itemShown;
}
bool IsSearchFeed(const CommandContext& c)
{
    return c.currentIsSearchFeed;
}
bool HasHomePage(const CommandContext& c)
{
    return c.currentHasHomePage;
}
bool IsItemShown(const CommandContext& c)
{
    return c.itemShown;
}
bool IsWebPageShown(const CommandContext& c)
{
    return c.webPageShown;
}
// webPageTitled is only set when webPageShown is, so a title left over from a page no longer shown
// does not enable Add Bookmark.
bool CanAddBookmark(const CommandContext& c)
{
    return c.webPageTitled;
}
bool CanQuickSubscribe(const CommandContext& c)
{
    return c.quickSubscribable;
}
bool IsWebLoading(const CommandContext& c)
{
    return c.webLoading;
}
bool CanGoBack(const CommandContext& c)
{
    return c.canGoBack;
}
bool CanGoForward(const CommandContext& c)
{
    return c.canGoForward;
}
bool CanBigger(const CommandContext& c)
{
    return c.canBigger;
}
bool CanSmaller(const CommandContext& c)
{
    return c.canSmaller;
}
bool CanSnapBack(const CommandContext& c)
{
    return c.canSnapBack;
}
bool HoldsHotNews(const CommandContext& c)
{
    return c.holdsHotNews;
}

bool HasDistributedSubscription(const CommandContext& c)
{
    return c.hasDistributedSubscription;
}
bool IsCurrentFeed(const CommandContext& c)
{
    return c.currentIsFeed;
}
bool IsCurrentGroup(const CommandContext& c)
{
    return c.currentIsGroup;
}

using T = ViewerCommandTarget;
using M = CommandMenu;
using R = CommandRoute;

// clang-format off
constexpr ViewerCommand kCommands[] = {
    // File
    {kCommandSubscribe, "New Subscription…", M::kFile, false, "Ctrl+N", R::kWindow, nullptr, &T::NewSubscription},
    {kCommandNewFolder, "New Folder…", M::kFile, false, "Ctrl+Shift+N", R::kWindow, nullptr, &T::NewFolder},
    {kCommandSearch, "New Search Feed…", M::kFile, false, "", R::kWindow, nullptr, &T::NewSearchFeed},
    {kCommandNewKeywordList, "New Keyword List…", M::kFile, false, "", R::kWindow, nullptr, &T::NewKeywordList},
    {kCommandSaveKeywordList, "Save Search as Keyword List", M::kFile, false, "", R::kWindow, CanSaveKeywordList, &T::SaveFindAsKeywordList},
    {kCommandImport, "Subscription List (OPML)…", M::kFileImport, true, "", R::kWindow, nullptr, &T::ImportSubscriptions},
    {kCommandImportNetNewsWire, "NetNewsWire Subscriptions…", M::kFileImport, false, "", R::kWindow, nullptr, &T::ImportNetNewsWire},
    {kCommandImportSafari, "Safari Bookmarks…", M::kFileImport, false, "", R::kWindow, nullptr, &T::ImportSafari},
    {kCommandImportFirefox, "Firefox Bookmarks…", M::kFileImport, false, "", R::kWindow, nullptr, &T::ImportFirefox},
    {kCommandExport, "Export Subscriptions…", M::kFile, false, "", R::kWindow, nullptr, &T::ExportSubscriptions},
    {kCommandExportFolder, "Export Folder as Feed List…", M::kFile, false, "", R::kWindow, IsCurrentGroup, &T::ExportFolder},
    {kCommandExportHeadlines, "Export Headlines…", M::kFile, false, "", R::kWindow, HasListedHeadlines, &T::ExportHeadlines},
    {kCommandCloseWindow, "Close Window", M::kFile, true, "Ctrl+W", R::kWindow, nullptr, &T::CloseWindow},
    {kCommandQuit, "Quit", M::kFile, false, "Ctrl+Q", R::kApplication, nullptr, nullptr},
    // Edit
    {kCommandCopy, "Copy", M::kEdit, false, "Ctrl+C", R::kWindow, nullptr, &T::Copy},
    {kCommandCopyLink, "Copy Link", M::kEdit, false, "Ctrl+Shift+C", R::kWindow, HasLink, &T::CopyLink},
    {kCommandFind, "Find…", M::kEdit, true, "Ctrl+F", R::kWindow, nullptr, &T::Find},
    {kCommandDontFind, "Clear Search", M::kEdit, false, "", R::kWindow, nullptr, &T::ClearFind},
    {kCommandPreferences, "Preferences…", M::kEdit, true, "Ctrl+,", R::kApplication, nullptr, nullptr},
    {kCommandProxy, "Proxy Settings…", M::kEdit, false, "", R::kWindow, nullptr, &T::ProxySettings},
    {kCommandAccount, "Aggregator Account…", M::kEdit, false, "", R::kWindow, nullptr, &T::AccountSettings},
    // View
    {kCommandZoomHorizontal, "Maximise Description", M::kView, false, "Ctrl+Shift+E", R::kWindow, nullptr, &T::ZoomDescription},
    {kCommandBigger, "Larger Text", M::kView, true, "Ctrl++; Ctrl+=", R::kWindow, CanBigger, &T::TextBigger},
    {kCommandSmaller, "Smaller Text", M::kView, false, "Ctrl+-", R::kWindow, CanSmaller, &T::TextSmaller},
    {kCommandToggleFocus, "Switch Focus", M::kView, true, "Ctrl+Tab", R::kWindow, nullptr, &T::ToggleFocus},
    // Subscriptions
    {kCommandRefresh, "Refresh", M::kSubscriptions, false, "F5", R::kWindow, CanRefreshOrStop, &T::Refresh},
    {kCommandResetRefresh, "Reset and Refresh", M::kSubscriptions, false, "Ctrl+F5", R::kWindow, HasSubscriptions, &T::ResetAndRefresh},
    {kCommandRefreshAll, "Refresh All", M::kSubscriptions, false, "Ctrl+Shift+F5", R::kWindow, nullptr, &T::RefreshAll},
    {kCommandShowInfo, "Show Info…", M::kSubscriptions, true, "Ctrl+I", R::kWindow, HasInfo, &T::ShowInfo},
    {kCommandChangeSettings, "Change Settings…", M::kSubscriptions, false, "", R::kWindow, HasPlainFeed, &T::ChangeSettings},
    {kCommandConvert, "Convert to Ordinary Feed", M::kSubscriptions, false, "", R::kWindow, IsSearchFeed, &T::ConvertSearchFeed},
    {kCommandHomeInBrowser, "Open Home Page", M::kSubscriptions, false, "Ctrl+Shift+H", R::kWindow, HasHomePage, &T::OpenHomePage},
    {kCommandUnsubscribe, "Unsubscribe…", M::kSubscriptions, true, "Del", R::kWindow, HasSubscriptions, &T::Unsubscribe},
    {kCommandRemove, "Remove", M::kSubscriptions, false, "Shift+Del", R::kWindow, HasSubscriptions, &T::RemoveQuietly},
    {kCommandOpenCacheFile, "Open Cache File", M::kSubscriptions, true, "Ctrl+Shift+S", R::kWindow, IsCurrentFeed, &T::OpenCacheFile},
    {kCommandOpenRestrictions, "Edit Site Restrictions", M::kSubscriptions, false, "Ctrl+Shift+R", R::kWindow, IsItemShown, &T::OpenRestrictions},
    {kCommandDistribute, "Start Distribution", M::kSubscriptions, true, "", R::kWindow, nullptr, &T::ToggleDistribution},
    {kCommandMailNow, "Mail News Now", M::kSubscriptions, false, "Ctrl+Shift+M", R::kWindow, nullptr, &T::MailNewsNow},
    {kCommandUploadNow, "Upload News Now", M::kSubscriptions, false, "Ctrl+Shift+U", R::kWindow, nullptr, &T::UploadNewsNow},
    {kCommandUndistribute, "Undistribute", M::kSubscriptions, false, "", R::kWindow, HasDistributedSubscription, &T::OpenUndistributeMenu},
    {kCommandUndownload, "Undownload", M::kSubscriptions, false, "", R::kWindow, HasDownloadSubscription, &T::Undownload},
    // Headlines
    {kCommandNextUnread, "Next Unread", M::kHeadlines, false, "Ctrl+Down", R::kWindow, HasOneSubscription, &T::NextUnread},
    {kCommandPrevUnread, "Previous Unread", M::kHeadlines, false, "Ctrl+Up", R::kWindow, HasOneSubscription, &T::PrevUnread},
    {kCommandMarkRead, "Mark as Read", M::kHeadlines, true, "Ctrl+M", R::kWindow, CanMarkRead, &T::MarkRead},
    {kCommandMarkAllRead, "Mark All as Read", M::kHeadlines, false, "Ctrl+Shift+A", R::kWindow, HasOneSubscription, &T::MarkAllRead},
    {kCommandHold, "Keep Permanently", M::kHeadlines, true, "Ctrl+K", R::kWindow, CanHold, &T::Hold},
    {kCommandUnhold, "Release", M::kHeadlines, false, "Ctrl+Shift+K", R::kWindow, CanRelease, &T::Unhold},
    {kCommandOpenInBrowser, "Open in Browser", M::kHeadlines, true, "Ctrl+B", R::kWindow, CanOpenInBrowser, &T::OpenInBrowser},
    {kCommandOpenInBrowserAlter, "Open in Browser Behind", M::kHeadlines, false, "Ctrl+Alt+B", R::kWindow, CanOpenInBrowser, &T::OpenInBrowserAlternate},
    {kCommandDownloadEnclosure, "Download Enclosure", M::kHeadlines, true, "", R::kWindow, HasEnclosure, &T::DownloadEnclosure},
    {kCommandToPlayer, "Copy to Music Player", M::kHeadlines, false, "", R::kWindow, HasHeadlineOrSubscription, &T::CopyToPlayer},
    {kCommandNewsToPlayer, "Copy Headlines to Music Player", M::kHeadlines, false, "", R::kWindow, HasHeadlines, &T::CopyHeadlinesToPlayer},
    {kCommandSubscriptionsToPlayer, "Copy Subscriptions to Music Player", M::kHeadlines, false, "", R::kWindow, HasSubscriptions, &T::CopySubscriptionsToPlayer},
    {kCommandRemoveFromPlayer, "Remove from Music Player", M::kHeadlines, false, "", R::kWindow, nullptr, &T::RemoveFromPlayer},
    {kCommandSpeak, "Speak…", M::kHeadlines, false, "", R::kWindow, HasListedHeadlines, &T::SpeakNews},
    // Web
    {kCommandBack, "Back", M::kWeb, false, "Alt+Left", R::kWindow, CanGoBack, &T::WebBack},
    {kCommandForward, "Forward", M::kWeb, false, "Alt+Right", R::kWindow, CanGoForward, &T::WebForward},
    {kCommandStop, "Stop", M::kWeb, false, "", R::kWindow, IsWebLoading, &T::WebStop},
    {kCommandReload, "Reload", M::kWeb, false, "Ctrl+R", R::kWindow, IsWebPageShown, &T::WebReload},
    {kCommandSnapBack, "Back to the News", M::kWeb, false, "Alt+Home", R::kWindow, CanSnapBack, &T::SnapBack},
    {kCommandQuickSubscribe, "Subscribe to This Page's Feed", M::kWeb, false, "", R::kWindow, CanQuickSubscribe, &T::QuickSubscribe},
    {kCommandAddBookmark, "Add Bookmark", M::kBookmarks, false, "Ctrl+D", R::kWindow, CanAddBookmark, &T::AddBookmark},
    // Window
    {kCommandShowViewer, "News Viewer", M::kWindow, false, "", R::kApplication, nullptr, nullptr},
    {kCommandShowHotNews, "Hot News", M::kWindow, false, "", R::kApplication, HoldsHotNews, nullptr},
    {kCommandOpenNewsFilter, "Keyword Filters", M::kWindow, false, "Ctrl+Shift+F", R::kApplication, nullptr, nullptr},
    {kCommandShowList, "Feed List", M::kWindow, false, "", R::kApplication, nullptr, nullptr},
    {kCommandShowDownloads, "Downloads", M::kWindow, false, "", R::kLater, nullptr, nullptr},
    // Help
    {kCommandHelp, "Varnoke Help", M::kHelp, false, "F1", R::kApplication, nullptr, nullptr},
    {kCommandGoHome, "Varnoke Home Page", M::kHelp, false, "", R::kApplication, nullptr, nullptr},
    {kCommandGoSubmit, "Submit a Site", M::kHelp, false, "", R::kApplication, nullptr, nullptr},
    {kCommandAbout, "About Varnoke", M::kHelp, true, "", R::kWindow, nullptr, &T::About},
    // No menu bar item: diagnostics on their keys.
    {kCommandDumpImages, "List Subscriptions with an Image", M::kNone, false, "Ctrl+Shift+D", R::kWindow, nullptr, &T::DumpImages},
    {kCommandDumpPermanents, "List Permanent News", M::kNone, false, "Ctrl+Shift+P", R::kWindow, nullptr, &T::DumpPermanents},
};
// clang-format on

} // namespace

// Walks the sibling chain through `next` and recurses into each `child`. It returns true at the
// first node anywhere in the tree with kOptionDownloadEnclosures set, and false for a null tree.
static bool HasDownloadingNode(const SubscriptionList* node)
{
    for (; node; node = node->next) {
        if ((node->options & kOptionDownloadEnclosures) || HasDownloadingNode(node->child))
            return true;
    }
    return false;
}

// Copies the pane facts from `selection` and derives the rest from the model. Each boolean starts
// false and is only set when its case applies, so a missing node or an empty list leaves the
// commands that depend on it off.
CommandContext MakeCommandContext(const ViewerState& viewer, const ViewerSelection& selection)
{
    CommandContext c;
    c.selectedSubscriptions = selection.subscriptions.size();
    c.selectedHeadlines = selection.headlines.size();
    c.headlineRows = selection.headlineRows;
    c.headlineFocus = selection.headlineFocus;
    c.canGoBack = selection.canGoBack;
    c.canGoForward = selection.canGoForward;
    c.canBigger = selection.canBigger;
    c.canSmaller = selection.canSmaller;
    c.canSnapBack = selection.canSnapBack;
    c.refreshRoundRunning = IsRefreshRoundShown();
    // A subscription ID of 0 means nothing is current.
    c.hasCurrentSubscription = viewer.subscriptionID != 0;
    c.currentIsKeywordSearch = viewer.subscriptionID == kKeywordSubscriptionID;
    c.itemShown = viewer.newsID != 0;
    // A page only counts when the web mode is on and its address passes IsWebPageURL. The two
    // facts below are built on this one, so they are false whenever it is.
    c.webPageShown = viewer.webMode != 0 && IsWebPageURL(viewer.currentWebURL);
    c.webPageTitled = c.webPageShown && !viewer.currentWebTitle.empty();
    c.quickSubscribable = c.webPageShown && !viewer.quickSubscribeURL.empty();
    c.webLoading = viewer.webLoading;
    c.holdsHotNews = FindHotSubscriptionID(viewer.subscriptions) != 0;
    c.hasDownloadSubscription = HasDownloadingNode(viewer.subscriptions);
    c.hasDistributedSubscription = HasDistributableSubscriptionList(viewer.subscriptions);

    // The four current* facts describe one subscription, chosen by GetOneCurrentSubscriptionID
    // from the selection and the viewer's current ID. A result of 0, or an ID the tree no longer
    // holds, leaves all four false.
    const uint32_t current = GetOneCurrentSubscriptionID(selection.subscriptions, viewer.subscriptionID);
    if (const SubscriptionList* node = current ? FindSubscriptionByID(viewer.subscriptions, current) : nullptr) {
        c.currentIsFeed = node->siteType == kSiteTypeRSS;
        c.currentIsGroup = node->siteType == kSiteTypeGroup;
        // A search feed must first be an RSS site. The home page is also only checked for feeds,
        // so a folder's homeURL never enables Open Home Page.
        c.currentIsSearchFeed = c.currentIsFeed && (node->flags & kSubscriptionFlagSearch);
        c.currentHasHomePage = c.currentIsFeed && IsWebPageURL(node->homeURL.view());
    }
    // Selection facts are ORed row by row. A sid that is no longer in the tree, such as a row
    // removed since the selection was taken, is skipped rather than treated as an error.
    for (uint32_t sid : selection.subscriptions) {
        const SubscriptionList* node = FindSubscriptionByID(viewer.subscriptions, sid);
        if (!node)
            continue;
        c.selectionHasPlainFeed |= IsPlainFeed(*node);
        c.selectionHasInfo |= HasSubscriptionInfo(*node);
    }
    // The item pointers are dereferenced without a check, so every entry in selection.headlines
    // must point to a live item for the length of this call.
    for (const NewsList* item : selection.headlines) {
        c.selectedHeadlineNotPermanent |= !(item->flags & kNewsFlagPermanent);
        c.selectedHeadlineKept |= IsKeptNews(*item);
        // An empty objectURL means no enclosure and an empty linkURL means no link.
        c.selectedHeadlineHasEnclosure |= !item->objectURL.view().empty();
        c.selectedHeadlineHasLink |= !item->linkURL.view().empty();
    }
    // The find text is cut by CutUTF8Text to kKeywordListNameBytes before the lookup. A long text
    // is therefore compared by its cut form, and it counts as new only when no pseudo subscription
    // has that name.
    if (!selection.findText.empty()) {
        std::string name = selection.findText;
        CutUTF8Text(name, kKeywordListNameBytes);
        c.findTextNew = FindPseudoSubscriptionByName(viewer.subscriptions, name) == nullptr;
    }
    return c;
}

// A view of the static table. It stays valid for the whole run and follows the table's
// menu-by-menu order.
std::span<const ViewerCommand> ViewerCommands()
{
    return kCommands;
}

// Linear search in table order, so the first entry with the code wins. A code that has no entry,
// such as kCommandHeadlineClicked, gives null.
const ViewerCommand* FindViewerCommand(FourCharCode id)
{
    const ViewerCommand* found =
        std::find_if(std::begin(kCommands), std::end(kCommands), [id](const ViewerCommand& c) { return c.id == id; });
    return found == std::end(kCommands) ? nullptr : found;
}

// An unknown code and a kLater entry (Downloads) are both off whatever their rule says. A null
// rule means the command is always on.
bool IsViewerCommandEnabled(FourCharCode id, const CommandContext& context)
{
    const ViewerCommand* command = FindViewerCommand(id);
    if (!command || command->route == CommandRoute::kLater)
        return false;
    return !command->enabled || command->enabled(context);
}

// The enabled check runs first, and it also proves that FindViewerCommand finds the entry, so
// `command` is not null below. The route check must come before the handler call, because the
// kApplication entries carry a null handler.
bool RunViewerCommand(ViewerCommandTarget& target, FourCharCode id, const CommandContext& context)
{
    if (!IsViewerCommandEnabled(id, context))
        return false;
    const ViewerCommand* command = FindViewerCommand(id);
    if (command->route == CommandRoute::kApplication) {
        // Hot News is enabled by HoldsHotNews but is still performed by the shell, not by the
        // window.
        PerformShellCommand(id);
        return true;
    }
    (target.*command->handler)();
    return true;
}

namespace {

// The {0, ""} entry is the flexible space, so Distribute sits apart at the far end, after the
// filter button.
constexpr ToolbarItem kToolbar[] = {
    {kCommandNextUnread, "Next Unread"},     {kCommandMarkAllRead, "Mark All Read"},
    {kCommandSubscribe, "Subscribe"},        {kCommandRefresh, "Refresh"},
    {kCommandUnsubscribe, "Unsubscribe"},    {kCommandSearch, "Search"},
    {kCommandShowInfo, "Show Info"},         {kCommandShowList, "Show List"},
    {kCommandOpenNewsFilter, "Show Filter"}, {0, ""},
    {kCommandDistribute, "Distribute"},
};

// A 0 is a separator. The other entries are table codes, which a caller can look up with
// FindViewerCommand and test with IsViewerCommandEnabled like menu bar items.
constexpr FourCharCode kHeadlineMenu[] = {
    kCommandOpenInBrowser, kCommandCopyLink, 0, kCommandMarkRead,
    kCommandHold,          kCommandUnhold,   0, kCommandDownloadEnclosure,
};

// Same layout as the headline menu. The subscription commands are grouped as open and info, then
// refresh and convert, then Unsubscribe.
constexpr FourCharCode kSubscriptionMenu[] = {
    kCommandHomeInBrowser, kCommandShowInfo, 0, kCommandRefresh,
    kCommandResetRefresh,  kCommandConvert,  0, kCommandUnsubscribe,
};

} // namespace

// Views of static arrays, valid for the whole run. Their order is the display order.
std::span<const ToolbarItem> ViewerToolbarItems()
{
    return kToolbar;
}

std::span<const FourCharCode> HeadlineMenuCommands()
{
    return kHeadlineMenu;
}

std::span<const FourCharCode> SubscriptionMenuCommands()
{
    return kSubscriptionMenu;
}
