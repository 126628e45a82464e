// Pictures of the subscription dialogs: a feed, a mail account, a folder
// and a search feed in their info windows, and the change sheet, each
// filled from a small sample tree and saved as info-*.png into the folder
// given as the only argument.
#include "dialogs/ChangeSettingsSheet.h"
#include "dialogs/InfoWindows.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QTest>
#include <QWidget>

#include <cstdio>

namespace {

uint32_t AddSample(ViewerState& viewer, SubscriptionList node)
{
    node.orderID = MaximumSubscriptionsOrder(viewer.subscriptions) + 1;
    viewer.subscriptions = AddSubscriptionList(viewer.subscriptions, node);
    return node.sid;
}

bool Save(QWidget& window, const QDir& folder, const char* name)
{
    window.show();
    window.raise();
    window.activateWindow();
    // Let the window server map it and the style paint it.
    QTest::qWait(300);
    QString file = folder.filePath(QString::fromLatin1(name));
    if (!window.grab().save(file)) {
        std::fprintf(stderr, "info_shots: could not write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: info_shots FOLDER\n");
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    ViewerState viewer;

    SubscriptionList feed;
    feed.siteType = kSiteTypeRSS;
    feed.name = "Harbour Gazette";
    feed.homeURL = "https://harbour.example.org/";
    feed.accessURL = "https://harbour.example.org/news/rss.xml";
    feed.password = "ISO-8859-15";
    feed.checkType = kCheckEveryHour;
    feed.termDays = 2.75f;
    feed.options = kOptionRetainRead | kOptionShowCategory;
    feed.description = "News of the harbour, the ferries and the fish market, from the quay every morning.";
    uint32_t feedID = AddSample(viewer, feed);

    SubscriptionList mail;
    mail.siteType = kSiteTypePOP;
    mail.name = "Letters";
    mail.accessURL = "pop.example.org";
    mail.account = "reader";
    mail.checkType = kCheckEvery30Min;
    uint32_t mailID = AddSample(viewer, mail);

    SubscriptionList group;
    group.siteType = kSiteTypeGroup;
    group.name = "Coast";
    group.description = "Feeds about the coast and its weather.";
    uint32_t groupID = AddSample(viewer, group);

    SubscriptionList search;
    search.siteType = kSiteTypeRSS;
    search.flags = kSubscriptionFlagSearch;
    search.name = "Lighthouses";
    search.description = "lighthouse keeper";
    search.account = "Coast Search";
    search.accessURL = "https://search.example.org/rss?q=lighthouse+keeper";
    uint32_t searchID = AddSample(viewer, search);

    bool saved = true;
    struct Shot {
        uint32_t sid;
        const char* file;
    } const shots[] = {
        {feedID, "info-feed.png"},
        {mailID, "info-mail.png"},
        {groupID, "info-folder.png"},
        {searchID, "info-search.png"},
    };
    for (const Shot& shot : shots) {
        QWidget* window = OpenInfoWindow(&viewer, shot.sid);
        saved = window && Save(*window, folder, shot.file) && saved;
        CloseAllInfoWindows();
    }
    ChangeSettingsSheet sheet(nullptr, ScheduleSettings{kCheckEveryHour, 7.0f});
    sheet.ScheduleGroup()->setChecked(true);
    saved = Save(sheet, folder, "info-change.png") && saved;

    DisposeSubscriptionList(viewer.subscriptions);
    return saved ? 0 : 1;
}
