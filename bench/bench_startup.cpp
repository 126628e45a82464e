// The viewer window's start-up and listing figures: the time from process
// start to the window shown with its counts, with 500 subscriptions and
// 100,000 history items beside a fresh profile's, and the time selecting a
// subscription of 10,000 items takes to list them. Prints the figures and
// the ratio to the goals (1.5 s and 3x the fresh start; 100 ms).
#include "support/ScratchEnvironment.h"

#include "model/HistoryFiles.h"
#include "model/NewsList.h"
#include "model/SubscriptionList.h"
#include "model/SubscriptionsFile.h"
#include "platform/Clock.h"
#include "settings/CurrentSettings.h"
#include "viewer/HeadlineModel.h"
#include "viewer/ViewerOperations.h"
#include "window/HeadlinePane.h"
#include "window/SubscriptionPane.h"
#include "window/ViewerWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <unistd.h>

namespace {

// Integer division gives 50 feeds to each of the ten groups; numbers that do not divide evenly
// would drop the remainder, because the inner loop of WriteLargeProfile runs kSubscriptions /
// kGroups times.
constexpr int kSubscriptions = 500;
constexpr int kGroups = 10;
// TimeSelection gives the large subscription every item whose number is a multiple of 100,000 /
// 10,000 = 10, so exactly kListedItems rows are expected in the listing.
constexpr int kHistoryItems = 100'000;
constexpr int kListedItems = 10'000;
// Median takes the middle of three sorted runs, so one slow or failed run out of three does not
// move the figure.
constexpr int kRuns = 3;
constexpr int kStartTimeoutMs = 30'000;

// Points HOME and the three XDG folders of this process at `home`, so that anything in this
// process that resolves its paths from them lands under that profile.
void UseProfile(const QString& home)
{
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
    qputenv("XDG_CACHE_HOME", (home + "/.cache").toUtf8());
}

// Item `number` is unread when the number is a multiple of three and read otherwise, so 0, 3 and 6
// are unread. Each step of one in the number moves the date back 60 s, so item 4 lies 240 s before
// item 0. The number in the headline and link keeps every item distinct.
NewsList MakeItem(SubscriptionList* parent, int number)
{
    NewsList item;
    item.type = kNewsTypeFeed;
    item.parent = parent;
    item.flags = number % 3 == 0 ? 0 : kNewsFlagRead;
    item.dateTime = 3'900'000'000u - uint32_t(number) * 60;
    std::string text = "Headline number " + std::to_string(number) + " of a long day of news";
    item.headline = text;
    item.headlineRef = text;
    item.linkURL = "http://127.0.0.1:9/item/" + std::to_string(number);
    item.encodingName = "UTF-8";
    return item;
}

// 500 manual feeds in ten groups (nothing is fetched), each with its share
// of the history.
void WriteLargeProfile()
{
    // AddSubscriptionList returns the list's head, so `tree` starts empty and is reassigned on
    // every add.
    SubscriptionList* tree = nullptr;
    std::vector<SubscriptionList*> feeds;
    for (int g = 0; g < kGroups; ++g) {
        SubscriptionList group;
        group.siteType = kSiteTypeGroup;
        group.name = "Group " + std::to_string(g + 1);
        tree = AddSubscriptionList(tree, group);
        // The group is looked up again by its sid so that its feeds hang under the node that is in
        // the tree.
        SubscriptionList* node = FindSubscriptionByID(tree, group.sid);
        for (int f = 0; f < kSubscriptions / kGroups; ++f) {
            SubscriptionList feed;
            feed.siteType = kSiteTypeRSS;
            feed.checkType = kCheckManual;
            // Feeds are numbered 1 to 500 across all the groups: group g = 2, feed f = 3 gives 2 *
            // 50 + 3 + 1 = 104.
            int number = g * (kSubscriptions / kGroups) + f + 1;
            feed.name = "Feed " + std::to_string(number);
            feed.accessURL = "http://127.0.0.1:9/feed" + std::to_string(number) + ".rss";
            feed.parent = node;
            node->child = AddSubscriptionList(node->child, feed);
            // The feeds are collected in creation order so that the history can be dealt to them
            // in turn.
            feeds.push_back(FindSubscriptionByID(tree, feed.sid));
        }
    }
    NewsList* news = nullptr;
    NewsList* tail = nullptr;
    // Item n goes to feed n % 500, so each feed gets 100,000 / 500 = 200 items.
    for (int n = 0; n < kHistoryItems; ++n) {
        NewsList item = MakeItem(feeds[size_t(n) % feeds.size()], n);
        // Each item is made as a one-item list and linked after the tail. This keeps each append
        // constant-time and keeps the list in the order 0 to 99,999.
        NewsList* added = AddNewsList(nullptr, item);
        (tail ? tail->next : news) = added;
        tail = added;
    }
    // Because of the short-circuit, the history is not saved when the subscriptions fail. Either
    // failure only prints a note, and the benchmark still goes on to time the profile.
    if (SaveSubscriptionsToFile(tree) != kNoErr || SaveHistoryToFiles(tree, news) != kNoErr)
        std::fprintf(stderr, "# the large profile was not written whole\n");
    // From here on the profile exists only on disk; the child processes read it from there.
    DisposeNewsList(news);
    DisposeSubscriptionList(tree);
}

// Milliseconds from the start of `program` to its "viewer window shown"
// line; -1 when it did not come.
double TimeStartUp(const QString& program, const QString& home)
{
    QProcessEnvironment environment = ScratchEnvironment(home);
    // No bus: a Varnoke that runs already must not take over the run.
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    // The program starts as users run it, web view included; its engine
    // refuses its sandbox under root.
    environment.remove("VARNOKE_WEBVIEW");
    // The sandbox flags are added only when running as root, and only when the caller has not set
    // flags of its own.
    if (geteuid() == 0 && !environment.contains("QTWEBENGINE_CHROMIUM_FLAGS"))
        environment.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    // Silences the web engine's info lines in the merged output that is searched for the marker.
    environment.insert("QT_LOGGING_RULES", "qt.webenginecontext.info=false");
    QProcess process;
    process.setProcessEnvironment(environment);
    // With the channels merged, the marker is found whether the program writes it to stdout or
    // stderr.
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    // The clock starts before the process does, so the figure includes launching it.
    clock.start();
    process.start(program, {});
    QByteArray output;
    double elapsed = -1;
    // Polls in 5 ms waits until the marker appears, the process exits, or 30 s pass. Output
    // accumulates across reads because the marker can arrive split between two reads.
    while (clock.elapsed() < kStartTimeoutMs && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(5);
        output += process.readAll();
        if (output.contains("viewer window shown")) {
            // Nanoseconds divided by 1e6 give milliseconds with a fraction, finer than elapsed()'s
            // whole milliseconds.
            elapsed = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    // The process is killed in every case, and reaped before the next run starts so that it cannot
    // overlap the next timing.
    process.kill();
    process.waitForFinished();
    if (elapsed < 0)
        std::fprintf(stderr, "# no window from %s:\n%s\n", qPrintable(program), output.constData());
    return elapsed;
}

// Takes the element at size / 2 after sorting. For three runs that is the middle one; for an even
// count it is the upper of the two middle values.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Selecting a subscription of 10,000 items among 100,000 in the window.
double TimeSelection(const QString& home)
{
    // The settings are loaded from the listing profile, apart from the fresh and large ones that
    // the child processes use.
    UseProfile(home);
    LoadSettings();
    std::unique_ptr<ShellViewer> shell = OpenViewerWindow();
    ViewerState* viewer = GetViewerState();
    ViewerWindow* window = GetViewerWindow();
    SubscriptionList big;
    big.siteType = kSiteTypeRSS;
    big.name = "Ten thousand";
    big.accessURL = "http://127.0.0.1:9/big.rss";
    // An orderID one past the highest places the large subscription after every existing one.
    big.orderID = MaximumSubscriptionsOrder(viewer->subscriptions) + 1;
    viewer->subscriptions = AddSubscriptionList(viewer->subscriptions, big);
    SubscriptionList* node = FindSubscriptionByID(viewer->subscriptions, big.sid);
    // "Other" starts as a copy of the large subscription and is ordered right after it.
    SubscriptionList other = big;
    other.name = "Other";
    other.orderID += 1;
    viewer->subscriptions = AddSubscriptionList(viewer->subscriptions, other);
    SubscriptionList* otherNode = FindSubscriptionByID(viewer->subscriptions, other.sid);
    NewsList* tail = nullptr;
    for (int n = 0; n < kHistoryItems; ++n) {
        // Numbers 0, 10, 20 and so on go to the large subscription (10,000 items), and the other
        // 90,000 go to "Other". The listing therefore has to pick its items out of all 100,000.
        NewsList item = MakeItem(n % (kHistoryItems / kListedItems) == 0 ? node : otherNode, n);
        NewsList* added = AddNewsList(nullptr, item);
        (tail ? tail->next : viewer->news) = added;
        tail = added;
    }
    // The index is rebuilt from the new list before the pane reloads, so the pane sees the added
    // items.
    viewer->newsIndex.Rebuild(viewer->news);
    window->Pane()->Reload();
    window->show();
    // Showing the window and processing events before the clock starts keeps the first layout and
    // paint out of the timing.
    QApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    // The timing covers the selection, a synchronous repaint of the headline list's viewport, and
    // the events queued by both.
    window->Pane()->SelectSubscription(node->sid);
    window->Headlines()->List()->viewport()->repaint();
    QApplication::processEvents();
    double elapsed = double(clock.nsecsElapsed()) / 1e6;
    // A wrong row count is reported, but the time is still returned.
    int listed = window->Headlines()->Model()->rowCount();
    if (listed != kListedItems)
        std::fprintf(stderr, "# listed %d items, not %d\n", listed, kListedItems);
    // Nothing of this run is worth saving.
    DisposeNewsList(std::exchange(viewer->news, nullptr));
    viewer->newsIndex.Rebuild(nullptr);
    shell.reset();
    return elapsed;
}

} // namespace

int main(int argc, char** argv)
{
    // With overwrite 0, values already set by the caller win. Offscreen lets the window in this
    // process run without a display; TimeStartUp removes the web-view setting from the children's
    // environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("VARNOKE_WEBVIEW", "off", 0);
    QApplication application(argc, argv);
    QString program = QString::fromUtf8(VARNOKE_BINARY);
    // QTemporaryDir removes the folder and all three profiles when main returns.
    QTemporaryDir root;
    QString fresh = root.path() + "/fresh";
    QString large = root.path() + "/large";
    QString listing = root.path() + "/listing";

    // The large profile is written once, by this process, before any timed run.
    UseProfile(large);
    WriteLargeProfile();

    std::vector<double> freshTimes;
    std::vector<double> largeTimes;
    for (int run = 0; run < kRuns; ++run) {
        // A fresh profile each time: the first run writes the preset list.
        std::filesystem::remove_all(fresh.toStdString());
        // Fresh and large starts alternate within each run, so both sets of runs meet the same
        // conditions over time.
        freshTimes.push_back(TimeStartUp(program, fresh));
        largeTimes.push_back(TimeStartUp(program, large));
    }
    double freshMs = Median(freshTimes);
    double largeMs = Median(largeTimes);
    std::printf("start-up, fresh profile:                         %8.1f ms (median of %d)\n", freshMs, kRuns);
    std::printf("start-up, %d subscriptions, %d history items: %8.1f ms (median of %d)\n", kSubscriptions,
                kHistoryItems, largeMs, kRuns);
    // The ratio is 0 when the fresh start never produced its marker, rather than dividing by -1.
    std::printf("ratio to the fresh start:                        %8.2fx (goal: under 3x and 1500 ms)\n",
                freshMs > 0 ? largeMs / freshMs : 0.0);

    double selectMs = TimeSelection(listing);
    std::printf("selecting a subscription of %d items:         %8.1f ms (goal: under 100 ms)\n", kListedItems,
                selectMs);
    // The benchmark passes only when both starts produced the marker, the large start is under
    // 1500 ms and under three times the fresh one, and selection takes under 100 ms. For example,
    // fresh 400 ms and large 1100 ms passes, since 1100 < 1200 and 1100 < 1500.
    bool met = freshMs > 0 && largeMs > 0 && largeMs < 1500 && largeMs < 3 * freshMs && selectMs < 100;
    return met ? 0 : 1;
}
