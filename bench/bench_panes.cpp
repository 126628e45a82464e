// Two figures of the viewer window's panes.
// Showing an item in the description pane, timed from the click to the
// painted page: the page generated, written to the support folder, loaded
// by the web view and painted, for 50 items of varied sizes with pictures.
// Prints each time and the median. Needs a display (Xvfb in the screenshot
// script) and the web engine. Usage: bench_panes [ITEMS]
// A refresh round drawn by the open window: FEEDS feeds of ITEMS new items
// each, handed to the viewer one feed at a time through the refresh cycle's
// face, with an idle tick after every few feeds; prints the CPU time the
// presentation took, with the overview shown and with a folder listed.
// Usage: bench_panes --refresh [FEEDS [ITEMS]]
#include "model/SubscriptionsFile.h"
#include "settings/CurrentSettings.h"
#include "viewer/DescriptionPage.h"
#include "viewer/HeadlineModel.h"
#include "viewer/ShellViewer.h"
#include "viewer/SubscriptionPaneModel.h"
#include "viewer/ViewerIdle.h"
#include "viewer/ViewerOperations.h"
#include "viewer/ViewerRefresh.h"
#include "window/DescriptionView.h"
#include "window/HeadlinePane.h"
#include "window/SubscriptionPane.h"
#include "window/ViewerWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr int kDefaultItems = 50;
constexpr int kDeadlineMs = 10000;

// Notes the first paint of the web view's surface after the load ended.
class PaintWatch : public QObject {
public:
    bool armed = false;
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (armed && event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

bool SpinUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > kDeadlineMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

/* ---- A refresh round drawn by the window ---- */

constexpr int kDefaultFeeds = 500;
constexpr int kDefaultFeedItems = 50;
constexpr int kFeedGroups = 10;
constexpr int kFeedsPerTick = 6; // feeds a round typically finishes between two idle ticks
constexpr int kSettleMs = 300;   // longer than the window's badge delay

double ProcessCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void UseProfile(const QString& home)
{
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
    qputenv("XDG_CACHE_HOME", (home + "/.cache").toUtf8());
}

// `feeds` manual feeds (nothing is fetched) in ten folders.
void WriteFeedProfile(int feeds)
{
    SubscriptionList* tree = nullptr;
    for (int g = 0; g < kFeedGroups; ++g) {
        SubscriptionList group;
        group.siteType = kSiteTypeGroup;
        group.name = "Group " + std::to_string(g + 1);
        tree = AddSubscriptionList(tree, group);
        SubscriptionList* node = FindSubscriptionByID(tree, group.sid);
        for (int f = g; f < feeds; f += kFeedGroups) {
            SubscriptionList feed;
            feed.siteType = kSiteTypeRSS;
            feed.checkType = kCheckManual;
            feed.name = "Feed " + std::to_string(f + 1);
            feed.accessURL = "http://127.0.0.1:9/feed" + std::to_string(f + 1) + ".rss";
            feed.parent = node;
            node->child = AddSubscriptionList(node->child, feed);
        }
    }
    if (SaveSubscriptionsToFile(tree) != kNoErr)
        std::fprintf(stderr, "# the subscriptions were not written\n");
    DisposeSubscriptionList(tree);
}

// What a parse leaves in the feed: `items` fresh items, two in three unread.
void FillFeedNews(SubscriptionList& feed, int items)
{
    NewsList* tail = nullptr;
    for (int n = 0; n < items; ++n) {
        NewsList item;
        item.type = kNewsTypeFeed;
        item.parent = &feed;
        item.flags = n % 3 == 2 ? kNewsFlagRead : 0;
        item.dateTime = 3'900'000'000u - uint32_t(n) * 60;
        std::string text = std::string(feed.name.view()) + ", headline " + std::to_string(n);
        item.headline = text;
        item.linkURL = "http://127.0.0.1:9/" + std::to_string(feed.sid) + "/" + std::to_string(n);
        item.encodingName = "UTF-8";
        NewsList* added = AddNewsList(nullptr, item);
        (tail ? tail->next : feed.news) = added;
        tail = added;
    }
}

// Runs the event loop for `ms` without spinning, so that only the work the
// window does in that time counts.
void Settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// One round into a fresh profile; `listFolder` makes the first folder the
// current subscription, so the headline list follows the round.
void RunRefreshRound(const QString& home, int feeds, int items, bool listFolder)
{
    std::filesystem::remove_all(home.toStdString());
    UseProfile(home);
    WriteFeedProfile(feeds);
    LoadSettings();
    std::unique_ptr<ShellViewer> shell = OpenViewerWindow();
    ViewerState* viewer = GetViewerState();
    ViewerWindow* window = GetViewerWindow();
    if (!viewer || !window) {
        std::fprintf(stderr, "# no viewer window\n");
        std::exit(1);
    }
    window->show();
    if (listFolder)
        window->Pane()->SelectSubscription(viewer->subscriptions->sid);
    Settle(kSettleMs);
    // The refresh cycle's calls for one finished feed: the row as accessing,
    // the parsed items moved in, the row as done.
    std::vector<uint32_t> sids;
    for (const SubscriptionList* group = viewer->subscriptions; group; group = group->next)
        for (const SubscriptionList* feed = group->child; feed; feed = feed->next)
            sids.push_back(feed->sid);
    RefreshViewer& face = GetViewerRefreshFace();
    QElapsedTimer wall;
    wall.start();
    double cpuStart = ProcessCpuMs();
    int done = 0;
    for (uint32_t sid : sids) {
        SubscriptionList* feed = FindSubscriptionByID(viewer->subscriptions, sid);
        feed->accessState = kAccessStateAccessing;
        face.UpdateSubscription(nullptr, sid, RowReveal::kRedrawOnly);
        FillFeedNews(*feed, items);
        face.AppendNews(nullptr, *feed, ChannelNaming::kKept);
        feed->accessState = kAccessStateDone;
        face.UpdateSubscription(nullptr, sid, RowReveal::kRedrawOnly);
        if (++done % kFeedsPerTick == 0) {
            IdleEventLoop(viewer);
            QCoreApplication::processEvents();
        }
    }
    IdleEventLoop(viewer);
    QCoreApplication::processEvents();
    double cpuLoop = ProcessCpuMs() - cpuStart;
    double wallLoop = double(wall.nsecsElapsed()) / 1e6;
    Settle(kSettleMs);
    double cpuAll = ProcessCpuMs() - cpuStart;
    // What the user sees at the end, to compare runs: the first folder's row
    // and the number of headlines listed.
    QString folderRow = window->Pane()->Model()->index(0, 0).data().toString();
    std::printf("refresh round, %d feeds x %d items, %s: CPU %.0f ms (%.0f ms with the %d ms settle), wall %.0f ms; "
                "unread %u, first row \"%s\", %d headlines listed\n",
                int(sids.size()), items, listFolder ? "a folder listed" : "overview shown", cpuLoop, cpuAll, kSettleMs,
                wallLoop, CountUnreadNews(viewer->news), qPrintable(folderRow),
                window->Headlines()->Model()->rowCount());
    // Nothing of this run is worth saving.
    DisposeNewsList(std::exchange(viewer->news, nullptr));
    viewer->newsIndex.Rebuild(nullptr);
    shell->Close();
}

int RunRefreshBench(int argc, char** argv)
{
    int feeds = argc > 2 ? std::max(kFeedGroups, std::atoi(argv[2])) : kDefaultFeeds;
    int items = argc > 3 ? std::max(1, std::atoi(argv[3])) : kDefaultFeedItems;
    QTemporaryDir root;
    RunRefreshRound(root.path() + "/overview", feeds, items, false);
    RunRefreshRound(root.path() + "/folder", feeds, items, true);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--refresh") == 0)
        return RunRefreshBench(argc, argv);
    int items = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultItems;
    DescriptionView view;
    view.resize(900, 520);
    view.show();
    SubscriptionList feed;
    feed.siteType = kSiteTypeRSS;
    feed.name = "Bench";
    feed.accessURL = "http://127.0.0.1:9/feed.rss";
    DescriptionPageSettings settings;
    settings.styleSheet = "Default";
    settings.viewWidth = view.width();

    PaintWatch watch;
    bool ended = false;
    // The page counts as painted at the surface's first paint after its load
    // began, once the load has ended (paints may come before the end).
    QObject::connect(&view, &DescriptionView::pageLoadStarted, [&](const QUrl&) {
        watch.armed = true;
        if (QWidget* surface = view.WebView() ? view.WebView()->focusProxy() : nullptr)
            surface->installEventFilter(&watch);
    });
    QObject::connect(&view, &DescriptionView::pageLoadEnded, [&](const QUrl&, int, const QString&) {
        ended = true;
        // A new renderer may bring a new surface: watch the one shown now.
        if (QWidget* surface = view.WebView() ? view.WebView()->focusProxy() : nullptr) {
            surface->installEventFilter(&watch);
        }
    });
    std::vector<double> times;
    for (int i = -1; i < items; ++i) { // the first load warms the engine up
        std::string description;
        for (int p = 0; p <= i % 12; ++p)
            description += "<p>Paragraph " + std::to_string(p) +
                " of the item, with <a href=\"http://127.0.0.1:9/x\">a link</a> and <b>bold</b> words.</p>";
        std::string title = "Item " + std::to_string(i) + " of the bench";
        DescriptionPageItem item{title, "http://127.0.0.1:9/item", description, "", "UTF-8", &feed};
        ended = false;
        watch.armed = false;
        watch.painted = false;
        QElapsedTimer timer;
        timer.start();
        std::optional<std::filesystem::path> file = StoreToHTMLFile(MakeDescriptionPage(item, settings));
        if (!file) {
            std::fprintf(stderr, "# the page was not written\n");
            return 1;
        }
        view.ShowPageFile(*file);
        if (!SpinUntil([&] { return ended && (watch.painted || !view.WebView()); })) {
            std::fprintf(stderr, "# item %d was not shown within %d ms (load %s)\n", i, kDeadlineMs,
                         ended ? "ended, no paint" : "never ended");
            return 1;
        }
        double ms = double(timer.nsecsElapsed()) / 1e6;
        if (i >= 0)
            times.push_back(ms);
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    double median =
        sorted.size() % 2 ? sorted[sorted.size() / 2] : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
    std::printf("show item (click to painted page), %zu items: median %.1f ms, min %.1f ms, max %.1f ms\n",
                sorted.size(), median, sorted.front(), sorted.back());
    return 0;
}
