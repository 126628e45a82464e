// Saves pictures of an aggregator account into the folder named by the only
// argument: the account sheet signing in (sync-sheet.png) and after the
// server refused (sync-sheet-refused.png), and the viewer window with the
// account mirrored beside the user's own feeds and the synchronisation's
// progress on the status line (sync-group.png). Needs a scratch home: it
// writes a subscriptions file there.
#include "ShotSupport.h"

#include "dialogs/AccountSheet.h"
#include "model/SubscriptionsFile.h"
#include "settings/CurrentSettings.h"
#include "syncmirror/SyncMirror.h"
#include "viewer/ViewerOperations.h"
#include "window/SubscriptionPane.h"
#include "window/ViewerWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>

namespace {

int Save(QWidget& window, const QString& file)
{
    window.show();
    window.raise();
    QTest::qWait(300);
    if (!SaveShot(window, file))
        return 1;
    std::printf("%s\n", qPrintable(file));
    return 0;
}

// The user's own tree: a group named like one of the account's categories,
// and a feed.
void WriteOwnSubscriptions()
{
    SubscriptionList* tree = nullptr;
    SubscriptionList group;
    group.siteType = kSiteTypeGroup;
    group.name = "Science";
    group.orderID = 1;
    tree = AddSubscriptionList(tree, group);
    SubscriptionList feed;
    feed.siteType = kSiteTypeRSS;
    feed.name = "Harbour Gazette";
    feed.accessURL = "http://127.0.0.1:9/gazette.rss";
    feed.checkType = kCheckManual;
    feed.orderID = 2;
    tree = AddSubscriptionList(tree, feed);
    SaveSubscriptionsToFile(tree);
    DisposeSubscriptionList(tree);
}

SyncFeed Feed(const char* slug, const char* title, const char* category)
{
    SyncFeed feed;
    feed.url = std::string("https://") + slug + ".example.org/feed.xml";
    feed.id = "feed/" + feed.url;
    feed.title = title;
    feed.homeURL = std::string("https://") + slug + ".example.org/";
    if (*category)
        feed.categories = {std::string("user/-/label/") + category};
    return feed;
}

SyncSnapshot SampleSnapshot()
{
    SyncSnapshot snapshot;
    snapshot.categories = {{"user/-/label/Science", "Science"}, {"user/-/label/Town", "Town"}};
    snapshot.feeds = {Feed("stars", "Night Sky Notes", "Science"), Feed("tides", "Tide Tables", "Science"),
                      Feed("council", "Town Council", "Town"), Feed("market", "Fish Market Prices", "Town"),
                      Feed("ferry", "Ferry Timetable", "")};
    const char* const titles[] = {"Meteor shower peaks on Friday night", "Spring tides expected this weekend",
                                  "Council approves the new harbour wall", "Cod prices fall for a third week",
                                  "Winter timetable starts on Monday"};
    int number = 0;
    for (const SyncFeed& feed : snapshot.feeds) {
        SyncItem item;
        item.id = "tag:google.com,2005:reader/item/" + std::to_string(4000 + number);
        item.feedId = feed.id;
        item.title = titles[number];
        item.link = feed.homeURL + "item/" + std::to_string(number);
        item.contentHtml = "<p>" + item.title + ".</p>";
        item.published = 1'765'000'000 + number * 3600;
        snapshot.items.push_back(item);
        ++number;
    }
    snapshot.readIds = {snapshot.items[1].id};
    snapshot.starredIds = {snapshot.items[2].id};
    return snapshot;
}

int SaveSheets(const QString& folder)
{
    AccountSignInDone pending;
    SetAccountSignIn(
        [&pending](const SyncAccount&, const std::string&, AccountSignInDone done) { pending = std::move(done); });
    AccountSheet sheet(nullptr);
    sheet.findChild<QLineEdit*>("server")->setText("https://news.example.org/api/greader.php");
    sheet.findChild<QLineEdit*>("user")->setText("ann");
    sheet.findChild<QLineEdit*>("password")->setText("correct horse");
    sheet.findChild<QLineEdit*>("name")->setText("Home");
    sheet.show();
    sheet.OkButton()->click();
    int failures = Save(sheet, folder + "/sync-sheet.png");
    if (pending)
        pending({-1, "the server refused the user name or password"});
    failures += Save(sheet, folder + "/sync-sheet-refused.png");
    SetAccountSignIn({});
    return failures;
}

int SaveWindow(const QString& folder)
{
    WriteOwnSubscriptions();
    LoadSettings();
    std::unique_ptr<ShellViewer> shell = OpenViewerWindow();
    ViewerWindow* window = GetViewerWindow();
    if (!shell || !window) {
        std::fprintf(stderr, "sync_shots: the viewer window did not open\n");
        return 1;
    }
    window->resize(900, 560);
    window->show();
    const SyncAccount account{"https://news.example.org/api/greader.php", "ann", "Home", false};
    ApplySyncSnapshot(nullptr, account, SampleSnapshot());
    for (SubscriptionList* node = GetViewerState()->subscriptions; node; node = node->next)
        if (node->siteType == kSiteTypeGroup)
            node->flags |= kSubscriptionFlagExpanded;
    window->Pane()->Reload();
    if (SubscriptionList* group = FindTopLevelGroupByName(GetViewerState()->subscriptions, "Science (Home)"))
        window->Pane()->SelectSubscription(group->sid);
    ShowSyncProgress(nullptr, account, 1200, 50000);
    const int failures = Save(*window, folder + "/sync-group.png");
    EndSyncProgress(nullptr, account, kNoErr, "");
    shell->Close();
    return failures;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: sync_shots FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int failures = SaveSheets(folder) + SaveWindow(folder);
    return failures == 0 ? 0 : 1;
}
