// Times the synchronisation of an aggregator account against the fake
// reader server on 127.0.0.1 (tests/sync/fake_reader.py, its answers built
// before the clock starts): a first synchronisation of 500 feeds and 50,000
// items with nothing known, then an incremental one with everything known
// and 20 new items. Prints wall time, CPU time and the growth of peak
// resident memory of each beside the goals.
//
//     bench_sync [FEEDS ITEMS] [--miniflux]
#include "net/HttpClient.h"
#include "platform/SecretStore.h"
#include "platform/Tasks.h"
#include "sync/SyncService.h"
#include "sync/SyncStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unordered_set>

namespace {

constexpr int kDefaultFeeds = 500;
constexpr int kDefaultItems = 50000;
constexpr int kNewItems = 20;
constexpr int kServerStartMs = 60000;
constexpr double kFirstGoalSeconds = 10.0;
constexpr double kMemoryGoalMB = 200.0;
constexpr double kIncrementalGoalSeconds = 1.0;
constexpr char kPassword[] = "secret pass";

double CPUSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A line of /proc/self/status in kB ("VmRSS", "VmHWM").
double StatusMB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field) && line[std::strlen(field)] == ':')
            return std::atof(line.c_str() + std::strlen(field) + 1) / 1024.0;
    return 0;
}

// Runs one request to its end on the event loop.
OSStatus Run(std::function<NetTask()> request)
{
    bool done = false;
    OSStatus result = kNoErr;
    StartWorkerTask([](std::function<NetTask()> call, bool* finished, OSStatus* status) -> WorkerTask {
        *status = co_await call();
        *finished = true;
    }(std::move(request), &done, &result));
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return result;
}

bool Control(uint16_t port, const std::string& command)
{
    HttpExchangeRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/_control/" + command;
    HttpExchangeAnswer answer;
    return Run([&] { return HttpExchange(request, answer); }) == kNoErr && answer.body == "OK";
}

struct Round {
    double wall = 0;
    double cpu = 0;
    double peakGrowthMB = 0;
    size_t items = 0;
};

Round Synchronise(const SyncAccount& account, const std::unordered_set<std::string>& known, SyncSnapshot& snapshot)
{
    auto isKnown = [&known](std::string_view id) { return known.count(std::string(id)) != 0; };
    SyncOutcome outcome;
    double residentBefore = StatusMB("VmRSS");
    double cpuBefore = CPUSeconds();
    QElapsedTimer timer;
    timer.start();
    OSStatus status = Run([&] { return SynchroniseAccount(account, isKnown, {}, &snapshot, &outcome); });
    Round round{double(timer.nsecsElapsed()) / 1e9, CPUSeconds() - cpuBefore, StatusMB("VmHWM") - residentBefore,
                snapshot.items.size()};
    if (status != kNoErr) {
        std::fprintf(stderr, "bench_sync: the synchronisation failed: %s\n", outcome.message.c_str());
        std::exit(1);
    }
    return round;
}

void Print(const char* name, const Round& round, double goal)
{
    std::printf("%-12s %8.2f s wall %8.2f s CPU %8.1f MB more peak memory %7zu items   (goal: under %.0f s%s)\n", name,
                round.wall, round.cpu, round.peakGrowthMB, round.items, goal,
                goal == kFirstGoalSeconds ? ", under 200 MB" : "");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    int feeds = argc >= 3 ? std::atoi(argv[1]) : kDefaultFeeds;
    int items = argc >= 3 ? std::atoi(argv[2]) : kDefaultItems;
    bool miniflux = argc >= 2 && std::strcmp(argv[argc - 1], "--miniflux") == 0;
    std::string home = (std::filesystem::temp_directory_path() / "varnoke-bench-sync-XXXXXX").string();
    if (::mkdtemp(home.data()) == nullptr)
        return 1;
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    SetSecretBackend(SecretBackend::kFile);

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start("python3",
                 {VARNOKE_FAKE_READER_SCRIPT, "--flavour", miniflux ? "miniflux" : "freshrss", "--feeds",
                  QString::number(feeds), "--items", QString::number(items), "--password", kPassword});
    while (!server.canReadLine() && server.waitForReadyRead(kServerStartMs)) { }
    QByteArray line = server.readLine().trimmed();
    if (!line.startsWith("PORT ")) {
        std::fprintf(stderr, "bench_sync: the fake server did not start\n");
        return 1;
    }
    uint16_t port = uint16_t(line.mid(5).toUInt());
    SyncAccount account;
    account.server = "http://127.0.0.1:" + std::to_string(port) + (miniflux ? "" : "/api/greader.php");
    account.user = "alice";
    SaveSecret(kSecretServiceSync, SyncSecretAccount(account), kPassword);

    std::printf("bench_sync: %d feeds, %d items, the %s flavour of the fake server on 127.0.0.1\n", feeds, items,
                miniflux ? "miniflux" : "freshrss");
    SyncSnapshot first;
    Round firstRound = Synchronise(account, {}, first);
    std::unordered_set<std::string> known;
    for (const SyncItem& item : first.items)
        known.insert(item.id);
    Control(port, "add?count=" + std::to_string(kNewItems));
    SyncSnapshot later;
    Round laterRound = Synchronise(account, known, later);
    Print("first", firstRound, kFirstGoalSeconds);
    Print("incremental", laterRound, kIncrementalGoalSeconds);
    std::printf("reference: a peer reported 80-100 s for the first synchronisation of 541 feeds against a hosted "
                "service\n");
    server.kill();
    server.waitForFinished();
    std::error_code error;
    std::filesystem::remove_all(home, error);
    return 0;
}
