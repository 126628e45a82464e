// The viewer's commands as data: every command's code, its menu label, the
// menu it sits in, its keyboard shortcut, when it can be chosen and who
// performs it. The window builds its menu bar, toolbar, contextual menus and
// shortcuts from this table and asks it, whenever the selection or the focus
// changes, which commands are enabled; it performs a chosen command through
// RunViewerCommand. No widget code: the window implements ViewerCommandTarget.
#pragma once

#include "platform/FourCharCode.h"
#include "viewer/ShellViewer.h"
#include "viewer/ViewerModel.h"
#include "viewer/WindowLayout.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

/* ---- Command codes ---- */

constexpr FourCharCode kCommandNextUnread = MakeFourCharCode("nxtU");
constexpr FourCharCode kCommandPrevUnread = MakeFourCharCode("prvU");
constexpr FourCharCode kCommandMarkAllRead = MakeFourCharCode("mrkA");
constexpr FourCharCode kCommandMarkRead = MakeFourCharCode("mark");
constexpr FourCharCode kCommandHold = MakeFourCharCode("hold");
constexpr FourCharCode kCommandUnhold = MakeFourCharCode("uhld");
constexpr FourCharCode kCommandSubscribe = MakeFourCharCode("newS");
constexpr FourCharCode kCommandSearch = MakeFourCharCode("newE");
constexpr FourCharCode kCommandNewKeywordList = MakeFourCharCode("newP");
constexpr FourCharCode kCommandNewFolder = MakeFourCharCode("newG");
constexpr FourCharCode kCommandSaveKeywordList = MakeFourCharCode("keyS");
constexpr FourCharCode kCommandUnsubscribe = MakeFourCharCode("rmv ");
constexpr FourCharCode kCommandRemove = MakeFourCharCode("rmvS");
constexpr FourCharCode kCommandRefresh = MakeFourCharCode("rfsh");
constexpr FourCharCode kCommandResetRefresh = MakeFourCharCode("rfs1");
constexpr FourCharCode kCommandRefreshAll = MakeFourCharCode("rfsA");
constexpr FourCharCode kCommandShowInfo = MakeFourCharCode("getI");
constexpr FourCharCode kCommandChangeSettings = MakeFourCharCode("chgS");
constexpr FourCharCode kCommandConvert = MakeFourCharCode("cnvS");
constexpr FourCharCode kCommandOpenInBrowser = MakeFourCharCode("opnB");
constexpr FourCharCode kCommandOpenInBrowserAlter = MakeFourCharCode("opBA");
constexpr FourCharCode kCommandHomeInBrowser = MakeFourCharCode("opnH");
constexpr FourCharCode kCommandCopyLink = MakeFourCharCode("LCpy");
constexpr FourCharCode kCommandAddBookmark = MakeFourCharCode("AddB");
constexpr FourCharCode kCommandBack = MakeFourCharCode("Back");
constexpr FourCharCode kCommandForward = MakeFourCharCode("Fwrd");
constexpr FourCharCode kCommandStop = MakeFourCharCode("Stop");
constexpr FourCharCode kCommandReload = MakeFourCharCode("Rlod");
constexpr FourCharCode kCommandSnapBack = MakeFourCharCode("Snap");
constexpr FourCharCode kCommandBigger = MakeFourCharCode("Bigg");
constexpr FourCharCode kCommandSmaller = MakeFourCharCode("Smal");
// A click on the headline list (no control of its own sends it).
constexpr FourCharCode kCommandHeadlineClicked = MakeFourCharCode("HLst");
constexpr FourCharCode kCommandDontFind = MakeFourCharCode("Dfnd");
constexpr FourCharCode kCommandQuickSubscribe = MakeFourCharCode("webS");
constexpr FourCharCode kCommandDistribute = MakeFourCharCode("Mobl");
constexpr FourCharCode kCommandUndistribute = MakeFourCharCode("udis");
constexpr FourCharCode kCommandUndownload = MakeFourCharCode("udwn");
constexpr FourCharCode kCommandProxy = MakeFourCharCode("Prxy");
constexpr FourCharCode kCommandAccount = MakeFourCharCode("Acnt"); // the aggregator account sheet
constexpr FourCharCode kCommandImport = MakeFourCharCode("impS");
constexpr FourCharCode kCommandImportNetNewsWire = MakeFourCharCode("impN");
constexpr FourCharCode kCommandImportSafari = MakeFourCharCode("impR");
constexpr FourCharCode kCommandImportFirefox = MakeFourCharCode("impF");
constexpr FourCharCode kCommandExport = MakeFourCharCode("expS");
constexpr FourCharCode kCommandExportFolder = MakeFourCharCode("expG");
constexpr FourCharCode kCommandExportHeadlines = MakeFourCharCode("expH");
constexpr FourCharCode kCommandDownloadEnclosure = MakeFourCharCode("lPod");
constexpr FourCharCode kCommandToPlayer = MakeFourCharCode("iPod");
constexpr FourCharCode kCommandNewsToPlayer = MakeFourCharCode("nPod");
constexpr FourCharCode kCommandSubscriptionsToPlayer = MakeFourCharCode("sPod");
constexpr FourCharCode kCommandRemoveFromPlayer = MakeFourCharCode("dPod");
constexpr FourCharCode kCommandSpeak = MakeFourCharCode("iAud");
constexpr FourCharCode kCommandShowList = MakeFourCharCode("sRLW");

// The desktop's own commands, which only the menus carry.
constexpr FourCharCode kCommandCloseWindow = MakeFourCharCode("clsW");
constexpr FourCharCode kCommandAbout = MakeFourCharCode("abou");
constexpr FourCharCode kCommandPreferences = MakeFourCharCode("pref");
constexpr FourCharCode kCommandCopy = MakeFourCharCode("copy");
constexpr FourCharCode kCommandFind = MakeFourCharCode("find");
constexpr FourCharCode kCommandToggleFocus = MakeFourCharCode("tglF");
// The control-key commands, on Ctrl+Shift so they keep clear of the standard shortcuts.
constexpr FourCharCode kCommandOpenCacheFile = MakeFourCharCode("opnC");
constexpr FourCharCode kCommandDumpImages = MakeFourCharCode("dmpI");
constexpr FourCharCode kCommandOpenRestrictions = MakeFourCharCode("opnR");
constexpr FourCharCode kCommandUploadNow = MakeFourCharCode("uplN");
constexpr FourCharCode kCommandDumpPermanents = MakeFourCharCode("dmpP");
constexpr FourCharCode kCommandMailNow = MakeFourCharCode("mlNw");
// The split bars' 'AdjW', 'AdjD', 'ZomH' and 'ZomV' are the layout's (viewer/WindowLayout.h).

/* ---- What the rules look at ---- */

// What the window tells about its panes.
struct ViewerSelection {
    std::vector<uint32_t> subscriptions;    // the selected subscription rows
    std::vector<const NewsList*> headlines; // the items of the selected headline rows
    size_t headlineRows = 0;                // rows the headline list shows
    bool headlineFocus = false;             // the keyboard focus is in the headline list
    std::string findText;                   // the find field, trimmed
    bool canGoBack = false;
    bool canGoForward = false;
    bool canBigger = false;
    bool canSmaller = false;
    bool canSnapBack = false; // the shown item's own page can be brought back
};

// The facts the enabling rules decide on, drawn once from the model and
// the selection.
struct CommandContext {
    size_t selectedSubscriptions = 0;
    size_t selectedHeadlines = 0;
    size_t headlineRows = 0;
    bool hasCurrentSubscription = false;
    bool currentIsFeed = false;
    bool currentIsGroup = false; // the one current row is a folder: its feeds can be exported
    bool currentIsSearchFeed = false;
    bool currentHasHomePage = false;
    bool currentIsKeywordSearch = false; // the list shows a keyword search's result
    bool selectionHasPlainFeed = false;
    bool selectionHasInfo = false; // a selected row has an info window (not a keyword or pseudo list)
    bool selectedHeadlineNotPermanent = false;
    bool selectedHeadlineKept = false; // permanent or retained
    bool selectedHeadlineHasEnclosure = false;
    bool selectedHeadlineHasLink = false;
    bool itemShown = false;
    bool webPageShown = false;
    bool webPageTitled = false;     // the web page shown has given its title
    bool quickSubscribable = false; // the page shown links a feed no subscription reads
    bool webLoading = false;
    bool findTextNew = false; // the find field holds words no keyword list is named by
    bool holdsHotNews = false;
    bool hasDistributedSubscription = false; // some subscription is marked for distribution
    bool headlineFocus = false;
    bool canGoBack = false;
    bool canGoForward = false;
    bool canBigger = false;
    bool canSmaller = false;
    bool canSnapBack = false;
    bool refreshRoundRunning = false;     // several feeds are being fetched: Refresh stops them
    bool hasDownloadSubscription = false; // a subscription downloads its enclosures
};

CommandContext MakeCommandContext(const ViewerState& viewer, const ViewerSelection& selection);

/* ---- The table ---- */

// The window's menus, in menu bar order; kNone: no menu bar item (a
// shortcut, the toolbar or a contextual menu only). kFileImport is the File
// menu's Import submenu, which stands where its first command's row is
// (that row's separator goes before the submenu).
enum class CommandMenu {
    kNone,
    kFile,
    kFileImport,
    kEdit,
    kView,
    kSubscriptions,
    kHeadlines,
    kWeb,
    kHistory,   // the visited pages follow the table's entries
    kBookmarks, // the bookmarks follow the table's entries
    kWindow,
    kHelp,
};

// What the window does for each command that is its own.
class ViewerCommandTarget {
public:
    virtual ~ViewerCommandTarget() = default;

    virtual void NextUnread() = 0;
    virtual void PrevUnread() = 0;
    virtual void MarkAllRead() = 0;
    virtual void MarkRead() = 0;
    virtual void Hold() = 0;
    virtual void Unhold() = 0;
    virtual void NewSubscription() = 0;
    virtual void NewFolder() = 0;
    virtual void NewSearchFeed() = 0;
    virtual void NewKeywordList() = 0;
    virtual void SaveFindAsKeywordList() = 0;
    virtual void Unsubscribe() = 0;   // asks first
    virtual void RemoveQuietly() = 0; // asks only when permanent news would go
    virtual void Refresh() = 0;
    virtual void ResetAndRefresh() = 0;
    virtual void RefreshAll() = 0;
    virtual void ConvertSearchFeed() = 0;
    virtual void OpenInBrowser() = 0; // Alt held: the alternate way
    virtual void OpenInBrowserAlternate() = 0;
    virtual void OpenHomePage() = 0;
    virtual void CopyLink() = 0;
    virtual void Copy() = 0;
    virtual void Find() = 0;
    virtual void ClearFind() = 0;
    virtual void WebBack() = 0;
    virtual void WebForward() = 0;
    virtual void WebStop() = 0;
    virtual void WebReload() = 0;
    virtual void QuickSubscribe() = 0;
    virtual void SnapBack() = 0;
    virtual void TextBigger() = 0;
    virtual void TextSmaller() = 0;
    virtual void ZoomDescription() = 0;
    virtual void ToggleFocus() = 0;
    virtual void CloseWindow() = 0;
    virtual void About() = 0;
    virtual void ProxySettings() = 0;
    virtual void AccountSettings() = 0; // the aggregator account sheet
    virtual void OpenCacheFile() = 0;
    virtual void OpenRestrictions() = 0;
    virtual void DumpImages() = 0;
    virtual void DumpPermanents() = 0;
    virtual void ShowInfo() = 0;            // an info window for each selected row that has one
    virtual void ChangeSettings() = 0;      // the change sheet over the selected plain feeds
    virtual void ImportSubscriptions() = 0; // an OPML file chosen, its feeds added
    virtual void ImportNetNewsWire() = 0;   // another reader's file chosen, its feeds added
    virtual void ImportSafari() = 0;
    virtual void ImportFirefox() = 0;
    virtual void ExportSubscriptions() = 0;       // the tree (or the current group) saved as OPML
    virtual void ExportFolder() = 0;              // the current group's feeds saved as a feed list
    virtual void ExportHeadlines() = 0;           // the listed headlines saved as a page of links
    virtual void AddBookmark() = 0;               // the web page shown joins the bookmarks
    virtual void DownloadEnclosure() = 0;         // the selected headlines' enclosures go to the download agent
    virtual void Undownload() = 0;                // the menu of the subscriptions that download their enclosures
    virtual void ToggleDistribution() = 0;        // automatic distribution on or off
    virtual void MailNewsNow() = 0;               // the collected news mailed at once
    virtual void UploadNewsNow() = 0;             // the news page uploaded at once
    virtual void OpenUndistributeMenu() = 0;      // the distributed subscriptions, to take one out
    virtual void SpeakNews() = 0;                 // the listed or selected news made spoken tracks
    virtual void CopyToPlayer() = 0;              // the focused headlines, else the subscriptions, as notes
    virtual void CopyHeadlinesToPlayer() = 0;     // the selected headlines as clippings on the player
    virtual void CopySubscriptionsToPlayer() = 0; // the selected subscriptions as notes on the player
    virtual void RemoveFromPlayer() = 0;          // Varnoke's notes taken off the player
};

// Who performs a command.
enum class CommandRoute {
    kWindow,      // the window, through `handler`
    kApplication, // the shell (PerformShellCommand)
    kLater,       // a window or agent this program does not have yet: always disabled
};

using CommandRule = bool (*)(const CommandContext& context);
using CommandHandler = void (ViewerCommandTarget::*)();

struct ViewerCommand {
    FourCharCode id;
    const char* label;      // English; the window translates it
    CommandMenu menu;       // where the menu bar shows it
    bool separatorBefore;   // a separator goes before it in its menu
    const char* shortcut;   // portable key sequences, "; " between them; "" for none
    CommandRoute route;     // who performs it
    CommandRule enabled;    // null: always enabled (unless kLater)
    CommandHandler handler; // for kWindow
};

// Every command, menu by menu in menu order.
std::span<const ViewerCommand> ViewerCommands();

// The entry of `id`, null when the table has none.
const ViewerCommand* FindViewerCommand(FourCharCode id);

// Whether `id` can be chosen in `context`; false for an unknown code.
bool IsViewerCommandEnabled(FourCharCode id, const CommandContext& context);

// Performs `id` when it is enabled in `context`: the target's handler, or
// the application's command handler. False, with nothing changed, when the
// code is unknown or the command is disabled (a kLater command always is).
bool RunViewerCommand(ViewerCommandTarget& target, FourCharCode id, const CommandContext& context);

/* ---- The toolbar and the contextual menus ---- */

// A toolbar item: its command and short label; command 0 is the flexible space.
struct ToolbarItem {
    FourCharCode id;
    const char* label;
};
std::span<const ToolbarItem> ViewerToolbarItems();

// The contextual menus' commands in order; 0 is a separator.
std::span<const FourCharCode> HeadlineMenuCommands();
std::span<const FourCharCode> SubscriptionMenuCommands();
