// The command table without widgets: each enabling rule with the selections
// that turn it on and off, the commands whose windows do not exist yet never
// enabled, one key for one command, and dispatch only of what is enabled.
#include "ViewerTestSupport.h"

#include "model/NewsList.h"
#include "viewer/ShellViewer.h"
#include "viewer/SubscriptionPaneRules.h"
#include "viewer/ViewerCommandTable.h"
#include "viewer/ViewerOperations.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// A feed with two items (one permanent, one with an enclosure), a search
// feed with a home page, a folder holding a feed with a retained item, and
// the keyword list "alpha".
class CommandTable : public testing::Test {
protected:
    CommandTable()
    {
        // The fixture is built in a fixed order. fFeed, fSearch, fKeywords and fFolder go to the
        // top level with orderIDs 1 to 4. The folder's member comes fifth, then the three items.
        // Tests that read order values rely on this sequence.
        fFeed = Add(kSiteTypeRSS, "Feed");
        fSearch = Add(kSiteTypeRSS, "Search");
        // Two things mark this row as a search feed: this flag and the home page set next. The
        // "cnvS" and "opnH" cases use it, and fFeed, which has neither, serves as their disabled
        // counterpart.
        fSearch->flags |= kSubscriptionFlagSearch;
        fSearch->homeURL = "http://127.0.0.1:1/";
        fKeywords = Add(kSiteTypePseudo, "alpha");
        fFolder = Add(kSiteTypeGroup, "Folder");
        // The member goes into the folder's own child list, not fViewer.subscriptions, with its
        // parent pointing back at the folder. Rules that look inside folders, and the
        // permanent-news count, depend on this.
        SubscriptionList member;
        member.siteType = kSiteTypeRSS;
        member.name = "Member";
        member.orderID = ++fOrder;
        member.parent = fFolder;
        fFolder->child = AddSubscriptionList(fFolder->child, member);
        // The pointer is read back from the folder's child list, so it refers to the stored node
        // rather than the local that goes out of scope.
        fMember = fFolder->child;
        // Each item's flags set up one rule's case. The permanent item drives hold and unhold, the
        // enclosure URL drives the enclosure commands, and the retained item sits under the
        // folder's member.
        fPermanent = AddViewerNews(fViewer, fFeed, kNewsFlagPermanent, "kept", "http://127.0.0.1:1/kept");
        fEnclosed = AddViewerNews(fViewer, fFeed, 0, "enclosed", "http://127.0.0.1:1/enclosed");
        fEnclosed->objectURL = "http://127.0.0.1:1/a.mp3";
        fRetained = AddViewerNews(fViewer, fMember, kNewsFlagRetained, "retained");
    }
    // fViewer owns both lists, so the fixture frees the news first and then the subscription tree,
    // including the folder's children.
    ~CommandTable() override
    {
        DisposeNewsList(fViewer.news);
        DisposeSubscriptionList(fViewer.subscriptions);
    }

    // Appends a top-level node with the next orderID. It returns the stored node found again by
    // sid, so callers keep a pointer into fViewer.subscriptions.
    SubscriptionList* Add(SiteType type, std::string_view name)
    {
        SubscriptionList node;
        node.siteType = type;
        node.name = name;
        node.orderID = ++fOrder;
        fViewer.subscriptions = AddSubscriptionList(fViewer.subscriptions, node);
        return FindSubscriptionByID(fViewer.subscriptions, node.sid);
    }

    // What the window would report: the rows selected, the current one
    // as the pane makes it.
    CommandContext Context(std::vector<const SubscriptionList*> rows, std::vector<const NewsList*> items = {},
                           std::function<void(ViewerSelection&)> more = {})
    {
        ViewerSelection selection;
        for (const SubscriptionList* row : rows)
            selection.subscriptions.push_back(row->sid);
        selection.headlines = items;
        selection.headlineRows = items.size();
        // The current subscription follows the row count. One row makes it that row's sid, no rows
        // make it 0, and several rows make it kSelectionSubscriptionID; {fFeed, fSearch}, for
        // example, gives kSelectionSubscriptionID.
        fViewer.subscriptionID = rows.size() == 1 ? rows.front()->sid : rows.empty() ? 0 : kSelectionSubscriptionID;
        // fViewer is shared by every Context call, so the web and news state is cleared each time.
        // Without this, a case built earlier would leak its state into a later one.
        // fMember->options is not reset here.
        fViewer.newsID = 0;
        fViewer.webMode = 0;
        fViewer.webLoading = false;
        fViewer.currentWebURL.clear();
        fViewer.currentWebTitle.clear();
        // The extra step runs after the reset and before the context is made. It can therefore
        // override both the selection and the viewer fields just cleared.
        if (more)
            more(selection);
        return MakeCommandContext(fViewer, selection);
    }

    // One viewer state is shared by all the tests of a fixture instance. It holds the subscription
    // tree and the news list that the destructor frees.
    ViewerState fViewer;
    // This counter gives each node a distinct, rising orderID; the first node gets 1.
    uint32_t fOrder = 0;
    SubscriptionList* fFeed = nullptr;
    SubscriptionList* fSearch = nullptr;
    SubscriptionList* fKeywords = nullptr;
    SubscriptionList* fFolder = nullptr;
    SubscriptionList* fMember = nullptr;
    NewsList* fPermanent = nullptr;
    NewsList* fEnclosed = nullptr;
    NewsList* fRetained = nullptr;
};

// Turns four-character text into a command code. A parse failure is reported as a non-fatal
// failure naming the text, and the 0 it leaves behind then fails the lookups that follow.
FourCharCode Code(std::string_view text)
{
    FourCharCode code = 0;
    EXPECT_TRUE(ParseFourCharCode(text, code)) << text;
    return code;
}

// Stands in for the window. Each handler only appends its own name to calls, so a test can compare
// exactly which handlers ran and in what order.
class RecordingTarget : public ViewerCommandTarget {
public:
    std::vector<std::string> calls;
// The macro writes an override that pushes the stringified handler name, so a recorded entry reads
// exactly as the method is named.
#define RECORD(name)                                                                                                   \
    void name() override                                                                                               \
    {                                                                                                                  \
        calls.push_back(#name);                                                                                        \
    }
    RECORD(NextUnread)
    RECORD(PrevUnread)
    RECORD(MarkAllRead)
    RECORD(MarkRead)
    RECORD(Hold)
    RECORD(Unhold)
    RECORD(NewSubscription)
    RECORD(NewFolder)
    RECORD(NewSearchFeed)
    RECORD(NewKeywordList)
    RECORD(SaveFindAsKeywordList)
    RECORD(Unsubscribe)
    RECORD(RemoveQuietly)
    RECORD(Refresh)
    RECORD(ResetAndRefresh)
    RECORD(RefreshAll)
    RECORD(ConvertSearchFeed)
    RECORD(OpenInBrowser)
    RECORD(OpenInBrowserAlternate)
    RECORD(OpenHomePage)
    RECORD(CopyLink)
    RECORD(Copy)
    RECORD(Find)
    RECORD(ClearFind)
    RECORD(WebBack)
    RECORD(WebForward)
    RECORD(WebStop)
    RECORD(WebReload)
    RECORD(QuickSubscribe)
    RECORD(SnapBack)
    RECORD(TextBigger)
    RECORD(TextSmaller)
    RECORD(ZoomDescription)
    RECORD(ToggleFocus)
    RECORD(CloseWindow)
    RECORD(About)
    RECORD(ProxySettings)
    RECORD(AccountSettings)
    RECORD(OpenCacheFile)
    RECORD(OpenRestrictions)
    RECORD(DumpImages)
    RECORD(DumpPermanents)
    RECORD(ShowInfo)
    RECORD(ChangeSettings)
    RECORD(ImportSubscriptions)
    RECORD(ImportNetNewsWire)
    RECORD(ImportSafari)
    RECORD(ImportFirefox)
    RECORD(ExportSubscriptions)
    RECORD(ExportFolder)
    RECORD(ExportHeadlines)
    RECORD(AddBookmark)
    RECORD(DownloadEnclosure)
    RECORD(Undownload)
    RECORD(ToggleDistribution)
    RECORD(MailNewsNow)
    RECORD(UploadNewsNow)
    RECORD(OpenUndistributeMenu)
    RECORD(SpeakNews)
    RECORD(CopyToPlayer)
    RECORD(CopyHeadlinesToPlayer)
    RECORD(CopySubscriptionsToPlayer)
    RECORD(RemoveFromPlayer)
#undef RECORD
};

} // namespace

// Each case pairs a context that must enable the command with one that must not. This shows that a
// rule depends on the selection rather than being constantly on or off.
TEST_F(CommandTable, EachRuleHasASelectionThatEnablesItAndOneThatDoesNot)
{
    // Builds an extra step that sets one boolean member of the selection through a
    // pointer-to-member, so each web case names only the flag it needs.
    auto web = [](bool ViewerSelection::*flag) { return [flag](ViewerSelection& s) { s.*flag = true; }; };
    struct Case {
        const char* command;
        CommandContext on;
        CommandContext off;
    } const cases[] = {
        {"mark", Context({fFeed}, {fEnclosed}), Context({fFeed, fSearch}, {fEnclosed})},
        {"mark", Context({fFeed}, {fEnclosed}), Context({fFeed})},
        {"nxtU", Context({fFeed}), Context({fFeed, fSearch})},
        {"prvU", Context({fFeed}), Context({})},
        {"mrkA", Context({fFolder}), Context({})},
        {"rfsh", Context({fFeed, fSearch}), Context({})},
        {"rfs1", Context({fFolder}), Context({})},
        {"rmv ", Context({fFeed, fFolder}), Context({})},
        {"rmvS", Context({fFeed}), Context({})},
        {"cnvS", Context({fSearch}), Context({fFeed})},
        {"getI", Context({fKeywords, fFolder}), Context({fKeywords})},
        {"getI", Context({fSearch}), Context({})},
        {"chgS", Context({fSearch, fMember}), Context({fSearch, fFolder})},
        {"opnH", Context({fSearch}), Context({fFeed})},
        {"opnC", Context({fFeed}), Context({fFolder})},
        {"expG", Context({fFolder}), Context({fFeed})},
        {"expG", Context({fFolder}), Context({})},
        {"hold", Context({fFeed}, {fEnclosed, fPermanent}), Context({fFeed}, {fPermanent})},
        {"uhld", Context({fFeed}, {fPermanent}), Context({fFeed}, {fEnclosed})},
        {"uhld", Context({fMember}, {fRetained}), Context({fMember})},
        {"LCpy", Context({fFeed}, {fEnclosed}), Context({fMember}, {fRetained})},
        {"lPod", Context({fFeed}, {fPermanent, fEnclosed}), Context({fFeed}, {fPermanent})},
        {"udwn", Context({}, {}, [this](ViewerSelection&) { fMember->options |= kOptionDownloadEnclosures; }),
         Context({}, {}, [this](ViewerSelection&) { fMember->options &= uint16_t(~kOptionDownloadEnclosures); })},
        {"opnB", Context({fFeed}), Context({})},
        {"opBA", Context({}, {}, [this](ViewerSelection&) { fViewer.newsID = fEnclosed->nid; }), Context({})},
        {"opnR", Context({}, {}, [this](ViewerSelection&) { fViewer.newsID = fEnclosed->nid; }), Context({})},
        {"Back", Context({}, {}, web(&ViewerSelection::canGoBack)), Context({})},
        {"Fwrd", Context({}, {}, web(&ViewerSelection::canGoForward)), Context({})},
        {"Bigg", Context({}, {}, web(&ViewerSelection::canBigger)), Context({})},
        {"Smal", Context({}, {}, web(&ViewerSelection::canSmaller)), Context({})},
        {"Snap", Context({}, {}, web(&ViewerSelection::canSnapBack)), Context({})},
        {"Rlod",
         Context({}, {}, [this](ViewerSelection&) { fViewer.webMode = 1, fViewer.currentWebURL = "https://x/"; }),
         Context({}, {}, [this](ViewerSelection&) { fViewer.currentWebURL = "https://x/"; })},
        {"Stop", Context({}, {}, [this](ViewerSelection&) { fViewer.webLoading = true; }), Context({})},
        {"expH", Context({}, {fEnclosed}), Context({fFeed})},
        // A bookmark needs a web page that has given its title.
        {"AddB",
         Context({}, {},
                 [this](ViewerSelection&) {
                     // The comma operator joins the three assignments into one expression
                     // statement inside the lambda.
                     fViewer.webMode = 1, fViewer.currentWebURL = "https://x/", fViewer.currentWebTitle = "X";
                 }),
         Context({}, {}, [this](ViewerSelection&) { fViewer.webMode = 1, fViewer.currentWebURL = "https://x/"; })},
        {"AddB",
         Context({}, {},
                 [this](ViewerSelection&) {
                     // This pair shows that an http page with a title qualifies while a file URL
                     // with the same title does not, so the scheme is part of the rule.
                     fViewer.webMode = 1, fViewer.currentWebURL = "http://x/", fViewer.currentWebTitle = "X";
                 }),
         Context({}, {},
                 [this](ViewerSelection&) {
                     fViewer.webMode = 1, fViewer.currentWebURL = "file:///x", fViewer.currentWebTitle = "X";
                 })},
    };
    // Every context in the array was built before this loop runs, in order, against the one shared
    // fViewer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        FourCharCode id = Code(c.command);
        // ASSERT_NE ends the whole test at the first code missing from the table. Checking the
        // enabling of an unknown code would say nothing.
        ASSERT_NE(FindViewerCommand(id), nullptr);
        EXPECT_TRUE(IsViewerCommandEnabled(id, c.on));
        EXPECT_FALSE(IsViewerCommandEnabled(id, c.off));
    }
    // Always there: subscribing, refreshing everything, finding, quitting.
    for (const char* command : {"newS", "newG", "rfsA", "find", "quit", "Help", "abou"})
        EXPECT_TRUE(IsViewerCommandEnabled(Code(command), Context({}))) << command;
}

// Saving a search as a keyword list: only while a search's result is
// listed, and only until a list of those words exists.
TEST_F(CommandTable, SaveSearchIsOfferedUntilTheSearchIsSaved)
{
    // Context clears the current subscription, so the step sets kKeywordSubscriptionID afterwards,
    // meaning a search result is listed, along with the words searched.
    auto searched = [this](std::string words) {
        return Context({}, {}, [this, words](ViewerSelection& s) {
            fViewer.subscriptionID = kKeywordSubscriptionID;
            s.findText = words;
        });
    };
    EXPECT_TRUE(IsViewerCommandEnabled(kCommandSaveKeywordList, searched("beta gamma")));
    // "alpha" matches the fixture's existing keyword list, so saving is refused.
    EXPECT_FALSE(IsViewerCommandEnabled(kCommandSaveKeywordList, searched("alpha"))) << "a list has that name";
    EXPECT_FALSE(IsViewerCommandEnabled(kCommandSaveKeywordList, searched(""))) << "no words";
    // The same words with a feed listed instead of a search result still leave the command
    // disabled.
    EXPECT_FALSE(IsViewerCommandEnabled(kCommandSaveKeywordList,
                                        Context({fFeed}, {}, [](ViewerSelection& s) { s.findText = "beta"; })))
        << "no search listed";

    // Saving returns the new list's sid; 0 would mean nothing was added.
    uint32_t sid = AddKeywordListToViewer(&fViewer, "beta gamma");
    ASSERT_NE(sid, 0u);
    EXPECT_EQ(FindSubscriptionByID(fViewer.subscriptions, sid)->siteType, kSiteTypePseudo);
    EXPECT_FALSE(IsViewerCommandEnabled(kCommandSaveKeywordList, searched("beta gamma")));
    // Surrounding spaces are ignored when matching, so the padded words return the sid already
    // saved instead of a second list.
    EXPECT_EQ(AddKeywordListToViewer(&fViewer, "  beta gamma "), sid) << "the same words choose the same list";

    // Longer words are cut to the name's 63 bytes, on a character boundary,
    // and the cut name is what counts as taken.
    std::string many(70, 'x');
    uint32_t cut = AddKeywordListToViewer(&fViewer, many);
    EXPECT_EQ(FindSubscriptionByID(fViewer.subscriptions, cut)->name.view(), std::string(63, 'x'));
    EXPECT_FALSE(IsViewerCommandEnabled(kCommandSaveKeywordList, searched(many)));
}

TEST_F(CommandTable, CommandsOfWindowsStillToComeAreNeverEnabled)
{
    // Sets every selection flag, the find text and a current item. Any command still disabled here
    // is disabled by its route, not by a missing selection.
    CommandContext everything = Context({fFeed}, {fEnclosed, fPermanent}, [this](ViewerSelection& s) {
        s.canGoBack = s.canGoForward = s.canBigger = s.canSmaller = s.canSnapBack = true;
        s.findText = "beta";
        fViewer.newsID = fEnclosed->nid;
    });
    size_t later = 0;
    for (const ViewerCommand& command : ViewerCommands()) {
        SCOPED_TRACE(FourCharCodeToString(command.id));
        // A kLater command must stay off even with this full context.
        if (command.route == CommandRoute::kLater) {
            ++later;
            EXPECT_FALSE(IsViewerCommandEnabled(command.id, everything));
        }
        // Who performs it is always known.
        EXPECT_EQ(command.handler != nullptr, command.route == CommandRoute::kWindow);
    }
    // Guards against the loop passing with no kLater command at all, which would check nothing.
    EXPECT_GT(later, 0u);
    // The settings window and the feed list are the shell's to open.
    for (const char* command : {"pref", "sRLW"}) {
        EXPECT_TRUE(IsViewerCommandEnabled(Code(command), everything)) << command;
        EXPECT_EQ(FindViewerCommand(Code(command))->route, CommandRoute::kApplication) << command;
    }
    // Importing and exporting need no selection.
    RecordingTarget target;
    // RunViewerCommand returns true only when the command was enabled and dispatched. An empty
    // context is enough for these five.
    for (const char* command : {"impS", "impN", "impR", "impF", "expS"})
        EXPECT_TRUE(RunViewerCommand(target, Code(command), Context({}, {}))) << command;
    // The target records the handlers in dispatch order, so each code is shown to reach its own
    // handler.
    EXPECT_EQ(target.calls,
              (std::vector<std::string>{"ImportSubscriptions", "ImportNetNewsWire", "ImportSafari", "ImportFirefox",
                                        "ExportSubscriptions"}));
}

// Two commands on one key would each leave the key to the other: the menus
// would show it and nothing would run.
TEST(CommandTableKeys, EachCommandAndEachKeyIsListedOnce)
{
    std::set<FourCharCode> ids;
    std::set<std::string> keys;
    for (const ViewerCommand& command : ViewerCommands()) {
        EXPECT_TRUE(ids.insert(command.id).second) << FourCharCodeToString(command.id);
        // A command's shortcut text may list several keys separated by "; ". An empty string adds
        // no key.
        std::string_view shortcuts = command.shortcut;
        while (!shortcuts.empty()) {
            // When no separator remains, find returns npos and substr takes the rest of the text
            // as the last key.
            size_t end = shortcuts.find("; ");
            std::string key(shortcuts.substr(0, end));
            EXPECT_TRUE(keys.insert(key).second) << key;
            // After the last key the view is emptied, which ends the loop. Otherwise it skips the
            // two separator characters.
            shortcuts = end == std::string_view::npos ? std::string_view() : shortcuts.substr(end + 2);
        }
    }
    // These standard keys must each belong to some command in the table.
    for (const char* standard : {"Ctrl+Q", "Ctrl+W", "Ctrl+F", "Ctrl+C", "F5", "Ctrl+Shift+F5", "Ctrl+N",
                                 "Ctrl+Shift+N", "Ctrl+I", "Del", "Ctrl++", "Ctrl+-", "Alt+Left", "Alt+Right"})
        EXPECT_TRUE(keys.contains(standard)) << standard;
    // The toolbar and the contextual menus offer only commands of the table.
    for (const ToolbarItem& item : ViewerToolbarItems())
        EXPECT_TRUE(item.id == 0 || FindViewerCommand(item.id)) << item.label;
    // Both contextual menus are checked the same way. Entries with id 0 are exempt from the
    // lookup.
    for (auto menu : {HeadlineMenuCommands(), SubscriptionMenuCommands()}) {
        for (FourCharCode id : menu)
            EXPECT_TRUE(id == 0 || FindViewerCommand(id)) << FourCharCodeToString(id);
    }
}

TEST_F(CommandTable, OnlyEnabledCommandsRunAndTheApplicationsGoToTheShell)
{
    RecordingTarget target;
    // Mark read needs a selected item. With items it runs once, and without any it returns false
    // without calling the target.
    EXPECT_TRUE(RunViewerCommand(target, kCommandMarkRead, Context({fFeed}, {fEnclosed})));
    EXPECT_FALSE(RunViewerCommand(target, kCommandMarkRead, Context({fFeed})));
    EXPECT_FALSE(RunViewerCommand(target, kCommandUndistribute, Context({fFeed}))) << "no subscription is distributed";
    // An unknown code is not dispatched and returns false.
    EXPECT_FALSE(RunViewerCommand(target, MakeFourCharCode("none"), Context({fFeed})));
    EXPECT_EQ(target.calls, std::vector<std::string>{"MarkRead"});

    // The handler is a lambda without captures, so it records into a static vector. The vector is
    // cleared so a repeated run starts empty.
    static std::vector<FourCharCode> shell;
    shell.clear();
    SetShellCommandHandler([](FourCharCode command) {
        shell.push_back(command);
        return true;
    });
    EXPECT_TRUE(RunViewerCommand(target, kCommandQuit, Context({})));
    // Show hot news is refused while no hot news is held, so it never reaches the shell.
    EXPECT_FALSE(RunViewerCommand(target, kCommandShowHotNews, Context({}))) << "no hot news held";
    EXPECT_TRUE(RunViewerCommand(target, kCommandShowList, Context({})));
    // The shell handler is removed so that later tests do not record into this vector.
    SetShellCommandHandler(nullptr);
    EXPECT_EQ(shell, (std::vector<FourCharCode>{kCommandQuit, kCommandShowList}));
    // Application commands go only to the shell; the target still holds its single MarkRead.
    EXPECT_EQ(target.calls.size(), 1u);
}

// Removing asks about the permanent news of the whole selection, a folder's
// members included, each item once.
TEST_F(CommandTable, PermanentNewsAreCountedOverTheWholeSelection)
{
    // The retained item under the folder's member is made permanent too. Together with the item
    // added next, the member holds two permanent items.
    fRetained->flags |= kNewsFlagPermanent;
    AddViewerNews(fViewer, fMember, kNewsFlagPermanent, "also kept");
    // fFeed alone counts only fPermanent, giving 1.
    EXPECT_EQ(CountPermanentNewsInSelection(fViewer, std::vector<uint32_t>{fFeed->sid}), 1u);
    // Adding the folder brings in its member's two items: 1 + 2 = 3.
    EXPECT_EQ(CountPermanentNewsInSelection(fViewer, std::vector<uint32_t>{fFeed->sid, fFolder->sid}), 3u);
    // The member is reached both through its folder and directly, yet its two items are counted
    // once each: 2, not 4.
    EXPECT_EQ(CountPermanentNewsInSelection(fViewer, std::vector<uint32_t>{fFolder->sid, fMember->sid}), 2u);
    // The search feed holds no items in this fixture, so its count is 0.
    EXPECT_EQ(CountPermanentNewsInSelection(fViewer, std::vector<uint32_t>{fSearch->sid}), 0u);
}

// A record from a list or a file: subscribed once, at the end of the top
// level, due at once and current; known again by its name or its address.
TEST_F(CommandTable, ARecordIsSubscribedOnceAndKnownByNameOrAddress)
{
    FeedCandidate record{"Harbour",
                         "Ships",
                         "http://127.0.0.1:1/",
                         "http://127.0.0.1:1/harbour.rss",
                         "http://127.0.0.1:1/favicon.ico",
                         kCheckEvery10Min};
    // The record is not subscribed at first.
    EXPECT_FALSE(IsSubscribedInViewer(&fViewer, record, true));
    fViewer.interval = 99;
    uint32_t sid = SubscribeFeedInViewer(&fViewer, record);
    ASSERT_NE(sid, 0u);
    const SubscriptionList* feed = FindSubscriptionByID(fViewer.subscriptions, sid);
    EXPECT_EQ(feed->parent, nullptr);
    // The new feed takes the largest orderID, so it sorts after the fixture's rows at the top
    // level.
    EXPECT_EQ(feed->orderID, MaximumSubscriptionsOrder(fViewer.subscriptions));
    EXPECT_EQ(feed->iconURL.view(), record.iconURL);
    EXPECT_EQ(feed->checkType, kCheckEvery10Min);
    // Subscribing also makes the new feed the current subscription.
    EXPECT_EQ(fViewer.subscriptionID, sid);
    EXPECT_EQ(fViewer.interval, 0u);
    // A second subscribe of the same record is refused with 0.
    EXPECT_EQ(SubscribeFeedInViewer(&fViewer, record), 0u) << "not twice";

    FeedCandidate renamed = record;
    renamed.name = "Another name";
    FeedCandidate moved = record;
    moved.feedURL = "http://127.0.0.1:1/elsewhere.rss";
    fViewer.subscriptionID = 0;
    // A record differing only in name is still found, and because the flag is false the current
    // subscription is left at 0.
    EXPECT_TRUE(IsSubscribedInViewer(&fViewer, renamed, false));
    EXPECT_EQ(fViewer.subscriptionID, 0u);
    // A record differing only in its feed address is still found, and with the flag true the match
    // becomes current.
    EXPECT_TRUE(IsSubscribedInViewer(&fViewer, moved, true));
    EXPECT_EQ(fViewer.subscriptionID, sid);
    EXPECT_TRUE(IsSubscribedName(&fViewer, "Harbour"));
    EXPECT_TRUE(IsSubscribedURL(&fViewer, record.feedURL));
    // The changed address alone is not subscribed.
    EXPECT_FALSE(IsSubscribedURL(&fViewer, moved.feedURL));
    // A record whose feed address is a mailto address is not subscribed, and 0 is returned.
    EXPECT_EQ(SubscribeFeedInViewer(&fViewer, {"No feed", "", "", "mailto:a@b", "", kCheckManual}), 0u);
}
