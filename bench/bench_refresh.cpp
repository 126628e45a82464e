// Times the real refresh cycle headless: the viewer core opened on a
// subscriptions file of 500 feeds (50 items each) served by a local server,
// one full round of downloads paced by the idle tick (six workers at most),
// then a second round after the refresh-all command in which every feed
// answers 304. Prints each round's wall time, CPU seconds and items, and
// what the item store holds after the first round; a round ends when the
// store's thread has written what it was given, so its CPU is counted. With
// --without-store a folder takes the store's file name in the support
// folder, the store cannot be opened, and the program runs without it, as
// it would where the file cannot be made. The script bench_refresh.sh runs
// the same rounds with newsboat beside it, and
// bench_refresh_window.sh uses the server and the subscriptions file to time
// the real program with its window; it also writes the same feeds as files
// for a web server of its own and subscribes to any list of addresses.
//
//     bench_refresh --serve FEEDS ITEMS [LOG]   the local server: prints its port, serves until killed;
//                                               with LOG, appends "TIME STATUS PATH" per request to it
//     bench_refresh --client PORT FOLDER FEEDS [--without-store]
//                                               the two rounds, files under FOLDER; figures on stderr
//     bench_refresh --subscribe PORT FEEDS       writes the subscriptions file of $XDG_CONFIG_HOME
//     bench_refresh --subscribe-list FILE        the same for the addresses in FILE, one a line
//     bench_refresh --write FOLDER ORIGIN FIRST COUNT ITEMS
//                                               writes feeds FIRST.. as FOLDER/feed/N (their links
//                                               under ORIGIN, e.g. http://127.0.0.2) and FOLDER/page
#include "model/ItemStore.h"
#include "model/SubscriptionsFile.h"
#include "platform/Folders.h"
#include "platform/Tasks.h"
#include "refresh/RefreshCycle.h"
#include "refresh/RefreshSchedule.h"
#include "viewer/ViewerOperations.h"

#include "LoopbackServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kListenBacklog = 256;
constexpr int kRoundCheckMs = 50;
constexpr char kLastModified[] = "Mon, 15 Jan 2024 12:30:00 GMT";
constexpr char kNotModified[] = "HTTP/1.0 304 Not Modified\r\nServer: bench\r\n\r\n";
constexpr char kNotFound[] = "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 9\r\n\r\nnot here\n";
constexpr char kFeedPath[] = "/feed/";
constexpr char kPagePath[] = "/page";
constexpr char kWithoutStore[] = "--without-store";
// The page a window benchmark opens to see that its web view still draws:
// coloured blocks and text, nothing fetched from elsewhere.
constexpr char kPage[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Bench page</title><style>"
    "body{font-family:sans-serif;margin:24px}div{display:inline-block;width:120px;height:80px;margin:4px}"
    "</style></head><body><h1>The web view draws</h1><p>Three blocks: red, green, blue.</p>"
    "<div style=\"background:#d62828\"></div><div style=\"background:#2a9d8f\"></div>"
    "<div style=\"background:#1d3557\"></div></body></html>\n";

/* ---- The local server ---- */

// Feed N: an RSS 2.0 channel of `items` items with the texts a news site has;
// its links lead under `origin` ("http://host:port").
std::string MakeFeed(const std::string& origin, int number, int items)
{
    std::string site = origin + "/site/" + std::to_string(number) + "/";
    std::string feed =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\">\n<channel>\n<title>Bench feed " +
        std::to_string(number) + "</title>\n<link>" + site +
        "</link>\n<description>A feed of the refresh benchmark</description>\n";
    for (int item = 0; item < items; ++item) {
        std::string id = std::to_string(number) + "-" + std::to_string(item);
        feed += "<item>\n<title>Headline " + id + ": council approves the new harbour &amp; rail plan</title>\n<link>" +
            site + "story/" + id + ".html</link>\n<guid>" + site + "story/" + id +
            ".html</guid>\n<description><![CDATA[<p>Story " + id +
            ". The council voted on Tuesday to approve the long-debated plan, which will link the harbour to "
            "the main line by 2027. Opponents said the cost had doubled since the first estimate; the mayor "
            "replied that the <b>benefits</b> had grown as well.</p>]]></description>\n<pubDate>Mon, " +
            std::to_string(1 + item % 28) + " Jan 2024 " + std::to_string(10 + item % 12) +
            ":30:00 GMT</pubDate>\n<category>Local</category>\n</item>\n";
    }
    return feed + "</channel>\n</rss>\n";
}

// /feed/N answers 200 with Last-Modified, or 304 to a conditional request;
// /page the page above; anything else (favicons) 404. Returns the status.
int PrepareAnswer(ServerConnection& connection, const std::string& path, const std::vector<std::string>& feeds)
{
    if (path == kPagePath) {
        connection.body = kPage;
        connection.head = "HTTP/1.0 200 OK\r\nServer: bench\r\nContent-Type: text/html; charset=utf-8\r\n"
                          "Content-Length: " +
            std::to_string(connection.body.size()) + "\r\n\r\n";
        return 200;
    }
    // Only /feed/ and digits: a reader looking for /feed/favicon.ico gets 404, not feed 0.
    int number = -1;
    if (path.starts_with(kFeedPath)) {
        const char* digits = path.c_str() + sizeof kFeedPath - 1;
        const char* end = path.c_str() + path.size();
        auto [rest, error] = std::from_chars(digits, end, number);
        if (error != std::errc() || rest != end)
            number = -1;
    }
    if (number < 0 || number >= int(feeds.size())) {
        connection.head = kNotFound;
        return 404;
    }
    if (::strcasestr(connection.request.c_str(), "\nIf-Modified-Since:") != nullptr) {
        connection.head = kNotModified;
        return 304;
    }
    connection.body = feeds[size_t(number)];
    connection.head = "HTTP/1.0 200 OK\r\nServer: bench\r\nContent-Type: application/rss+xml\r\nLast-Modified: " +
        std::string(kLastModified) + "\r\nContent-Length: " + std::to_string(connection.body.size()) + "\r\n\r\n";
    return 200;
}

std::string GetRequestPath(const std::string& request)
{
    size_t start = request.find(' ') + 1;
    return request.substr(start, request.find(' ', start) - start);
}

// One line per request, written at once: the window benchmark reads the
// round's first request from it while the server runs.
void LogRequest(FILE* log, int status, const std::string& path)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::fprintf(log, "%lld.%06ld %d %s\n", (long long)now.tv_sec, now.tv_nsec / 1000, status, path.c_str());
    std::fflush(log);
}

int RunServer(int feedCount, int items, const char* logPath)
{
    FILE* log = nullptr;
    if (logPath != nullptr && (log = std::fopen(logPath, "a")) == nullptr) {
        std::fprintf(stderr, "bench_refresh: cannot open the request log %s\n", logPath);
        return 1;
    }
    std::vector<std::string> feeds;
    return ServeLoopback(
        kListenBacklog,
        [&](uint16_t port) {
            for (int number = 0; number < feedCount; ++number)
                feeds.push_back(MakeFeed("http://127.0.0.1:" + std::to_string(port), number, items));
        },
        [&feeds, log](ServerConnection& connection) {
            std::string path = GetRequestPath(connection.request);
            int status = PrepareAnswer(connection, path, feeds);
            if (log != nullptr)
                LogRequest(log, status, path);
        });
}

/* ---- The refresh rounds ---- */

double CPUSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Feed N of the list is named "Bench feed N" and checked every 10 minutes.
void WriteSubscriptions(const std::vector<std::string>& addresses)
{
    SubscriptionList* tree = nullptr;
    for (size_t number = 0; number < addresses.size(); ++number) {
        SubscriptionList feed;
        feed.siteType = kSiteTypeRSS;
        feed.checkType = kCheckEvery10Min;
        feed.name = "Bench feed " + std::to_string(number);
        feed.accessURL = addresses[number];
        feed.orderID = uint32_t(number + 1);
        tree = AddSubscriptionList(tree, feed);
    }
    SaveSubscriptionsToFile(tree, GetSubscriptionsFile());
    DisposeSubscriptionList(tree);
}

// The feeds of the local server on `port`.
std::vector<std::string> LoopbackFeedAddresses(uint16_t port, int feedCount)
{
    std::vector<std::string> addresses;
    for (int number = 0; number < feedCount; ++number)
        addresses.push_back("http://127.0.0.1:" + std::to_string(port) + kFeedPath + std::to_string(number));
    return addresses;
}

// A round is over when every feed was picked and no download runs.
bool IsRoundOver(const SubscriptionList* list)
{
    if (CountRunningRssThreads() != 0)
        return false;
    for (const SubscriptionList* node = list; node; node = node->next) {
        if (node->siteType == kSiteTypeRSS && node->prevCheckTime == 0)
            return false;
    }
    return true;
}

struct RoundFigures {
    double wall = 0;
    double cpu = 0;
    uint32_t items = 0;  // items the round added to the global list
    uint32_t failed = 0; // feeds whose last access failed
};

RoundFigures RunRound(const std::function<void()>& start)
{
    RoundFigures figures;
    QElapsedTimer clock;
    clock.start();
    double cpu = CPUSeconds();
    start();
    ViewerState* viewer = GetViewerState();
    uint32_t itemsBefore = CountNews(viewer->news);
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (IsRoundOver(viewer->subscriptions))
            loop.quit();
    });
    check.start(kRoundCheckMs);
    loop.exec();
    // The store writes on a thread of its own; its work is part of the round.
    WaitForItemStore();
    figures.wall = double(clock.nsecsElapsed()) / 1e9;
    figures.cpu = CPUSeconds() - cpu;
    figures.items = CountNews(viewer->news) - itemsBefore;
    for (const SubscriptionList* node = viewer->subscriptions; node; node = node->next)
        figures.failed += node->siteType == kSiteTypeRSS && node->accessErrors != 0;
    return figures;
}

void PrintRound(const char* name, const RoundFigures& figures)
{
    std::fprintf(stderr, "%s %.3f %.3f %u %u\n", name, figures.wall, figures.cpu, figures.items, figures.failed);
}

enum class StoreUse { kWithStore, kWithoutStore };

int RunClient(int argc, char** argv, uint16_t port, const fs::path& given, int feedCount, StoreUse use)
{
    // A relative XDG folder is ignored for the default one in the home
    // folder, and the rounds would run in the user's own files.
    const fs::path folder = fs::absolute(given);
    for (const char* name : {"config", "data", "cache"})
        fs::create_directories(folder / name);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
    switch (use) {
    case StoreUse::kWithStore:
        break;
    case StoreUse::kWithoutStore:
        // SQLite cannot open a folder as a database, so the store stays closed.
        fs::create_directories(GetUserSupportFolder() / kItemStoreFileName);
        break;
    }
    QCoreApplication application(argc, argv);
    WriteSubscriptions(LoopbackFeedAddresses(port, feedCount));
    ChooseRefreshDownloadMethod(RefreshDownloadMethod::kConditionalGet);

    RoundFigures first = RunRound([] { OpenNewsViewerCore(std::make_unique<LoggingViewerPresenter>()); });
    const bool storeOpen = IsItemStoreOpen();
    const int64_t stored = CountStoredItems().value_or(0);
    RoundFigures second = RunRound([] { RefreshSubscription(nullptr); });
    CloseNewsViewerCore();
    PrintRound("round1", first);
    PrintRound("round2", second);
    std::fprintf(stderr, "store %d %lld\n", storeOpen ? 1 : 0, (long long)stored);
    return first.failed == 0 && second.failed == 0 ? 0 : 1;
}

// The profile named by XDG_CONFIG_HOME gets the feeds at `addresses`.
int RunSubscribe(const std::vector<std::string>& addresses)
{
    if (std::getenv("XDG_CONFIG_HOME") == nullptr) {
        std::fprintf(stderr, "bench_refresh: --subscribe writes under $XDG_CONFIG_HOME, which is not set\n");
        return 2;
    }
    WriteSubscriptions(addresses);
    return fs::exists(GetSubscriptionsFile()) ? 0 : 1;
}

// The addresses of a list file, one a line; blank lines are skipped. Nothing
// when the file cannot be read, is empty or holds a line that is no web address.
std::optional<std::vector<std::string>> ReadAddressList(const char* path)
{
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "bench_refresh: cannot read the address list %s\n", path);
        return std::nullopt;
    }
    std::vector<std::string> addresses;
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (!line.starts_with("http://") && !line.starts_with("https://")) {
            std::fprintf(stderr, "bench_refresh: line %d of %s is not an http:// or https:// address\n", number, path);
            return std::nullopt;
        }
        addresses.push_back(line);
    }
    if (addresses.empty()) {
        std::fprintf(stderr, "bench_refresh: the address list %s is empty\n", path);
        return std::nullopt;
    }
    return addresses;
}

/* ---- Feed files for another server ---- */

bool WriteWholeFile(const fs::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), std::streamsize(text.size()));
    file.close();
    if (file)
        return true;
    std::fprintf(stderr, "bench_refresh: cannot write %s\n", path.c_str());
    return false;
}

// Feeds first..first+count-1 as FOLDER/feed/N, the same texts --serve sends,
// and the web view's test page as FOLDER/page.
int RunWrite(const fs::path& folder, const std::string& origin, int first, int count, int items)
{
    if (!origin.starts_with("http://") && !origin.starts_with("https://")) {
        std::fprintf(stderr, "bench_refresh: the origin \"%s\" is not an http:// or https:// address\n",
                     origin.c_str());
        return 2;
    }
    std::error_code error;
    fs::create_directories(folder / "feed", error);
    if (error) {
        std::fprintf(stderr, "bench_refresh: cannot make %s: %s\n", (folder / "feed").c_str(), error.message().c_str());
        return 1;
    }
    for (int number = first; number < first + count; ++number) {
        if (!WriteWholeFile(folder / "feed" / std::to_string(number), MakeFeed(origin, number, items)))
            return 1;
    }
    return WriteWholeFile(folder / "page", kPage) ? 0 : 1;
}

// A whole number from `lowest` to below `limit`, or nothing.
std::optional<int> ReadNumber(const char* text, int limit, int lowest = 1)
{
    int value = 0;
    const char* end = text + std::strlen(text);
    auto [rest, error] = std::from_chars(text, end, value);
    if (error != std::errc() || rest != end || value < lowest || value >= limit)
        return std::nullopt;
    return value;
}

constexpr int kCountLimit = 100000; // feeds, items
constexpr int kPortLimit = 65536;

} // namespace

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--serve" && (argc == 4 || argc == 5)) {
        std::optional<int> feeds = ReadNumber(argv[2], kCountLimit);
        std::optional<int> items = ReadNumber(argv[3], kCountLimit);
        if (feeds && items)
            return RunServer(*feeds, *items, argc == 5 ? argv[4] : nullptr);
    }
    const bool withoutStore = mode == "--client" && argc == 6 && std::strcmp(argv[5], kWithoutStore) == 0;
    if (mode == "--client" && (argc == 5 || withoutStore)) {
        std::optional<int> port = ReadNumber(argv[2], kPortLimit);
        std::optional<int> feeds = ReadNumber(argv[4], kCountLimit);
        if (port && feeds)
            return RunClient(argc, argv, uint16_t(*port), argv[3], *feeds,
                             withoutStore ? StoreUse::kWithoutStore : StoreUse::kWithStore);
    }
    if (mode == "--subscribe" && argc == 4) {
        std::optional<int> port = ReadNumber(argv[2], kPortLimit);
        std::optional<int> feeds = ReadNumber(argv[3], kCountLimit);
        if (port && feeds)
            return RunSubscribe(LoopbackFeedAddresses(uint16_t(*port), *feeds));
    }
    if (mode == "--subscribe-list" && argc == 3) {
        std::optional<std::vector<std::string>> addresses = ReadAddressList(argv[2]);
        return addresses ? RunSubscribe(*addresses) : 2;
    }
    if (mode == "--write" && argc == 7) {
        std::optional<int> first = ReadNumber(argv[4], kCountLimit, 0);
        std::optional<int> count = ReadNumber(argv[5], kCountLimit);
        std::optional<int> items = ReadNumber(argv[6], kCountLimit);
        if (first && count && items)
            return RunWrite(argv[2], argv[3], *first, *count, *items);
    }
    std::fprintf(stderr,
                 "usage: bench_refresh --serve FEEDS ITEMS [LOG] | --client PORT FOLDER FEEDS [--without-store]\n"
                 "         | --subscribe PORT FEEDS | --subscribe-list FILE | --write FOLDER ORIGIN FIRST COUNT ITEMS\n"
                 "  (bench/bench_refresh.sh runs --serve and --client with newsboat beside them;\n"
                 "   bench/bench_refresh_window.sh the real program and its peers)\n");
    return 2;
}
