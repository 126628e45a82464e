// The idle tick on a Qt timer of the event loop, and the auto-save it runs.
// Each duty compares TickCount() or GetDateTime() with its own threshold, so
// that a test clock drives them; the timer itself reads the real clock once
// a tick, to report the event loop stalling.
#include "viewer/ViewerIdle.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Tasks.h"
#include "refresh/RefreshCycle.h"
#include "viewer/ViewerOperations.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

constexpr int kIdleTickMilliseconds = int(kIdleTickTicks * 1000 / kTicksPerSecond);

// Auto-save thresholds: seconds of quiet after the last change, and the
// number of pending changes that is then enough.
struct AutoSaveRule {
    uint32_t quietSeconds;
    uint32_t minimumCount;
};
// Longest quiet first; below the last row nothing is saved.
constexpr AutoSaveRule kAutoSaveRules[] = {
    {300, 1},
    {15, 5},
    {3, 20},
};

// A gap between two timer ticks longer than this means the window did not
// answer input meanwhile, and is reported.
constexpr std::chrono::milliseconds kPauseReportThreshold{100};

static std::unique_ptr<QTimer> gIdleTimer;
static bool gStatusShown = false;
static std::string gRoundStatusShown; // the round's line drawn last; empty when none
static std::chrono::steady_clock::time_point gPrevTimerTick;
static std::vector<ViewerIdleDuty> gIdleDuties;
static std::vector<ViewerIdleDuty> gStartDuties;
static std::vector<ViewerIdleDuty> gRefreshAllDuties;

static void InstallDuty(std::vector<ViewerIdleDuty>& duties, ViewerIdleDuty duty)
{
    if (duty && std::find(duties.begin(), duties.end(), duty) == duties.end())
        duties.push_back(duty);
}

void InstallViewerIdleDuty(ViewerIdleDuty duty)
{
    InstallDuty(gIdleDuties, duty);
}

void InstallViewerStartDuty(ViewerIdleDuty duty)
{
    InstallDuty(gStartDuties, duty);
}

void InstallRefreshAllDuty(ViewerIdleDuty duty)
{
    InstallDuty(gRefreshAllDuties, duty);
}

void RunRefreshAllDuties(ViewerState* viewer)
{
    for (ViewerIdleDuty duty : gRefreshAllDuties)
        duty(viewer);
}

// One clock read a tick: the event loop was held up when the timer came late.
static void NoteTimerTick()
{
    const auto now = std::chrono::steady_clock::now();
    const auto previous = std::exchange(gPrevTimerTick, now);
    if (previous == std::chrono::steady_clock::time_point{})
        return;
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(now - previous);
    if (gap > kPauseReportThreshold)
        LogInfo("The window paused for %u ms", unsigned(gap.count()));
}

void StartViewerIdleTick(ViewerState* viewer)
{
    StopViewerIdleTick();
    if (!viewer || !QCoreApplication::instance())
        return;
    for (ViewerIdleDuty duty : gStartDuties)
        duty(viewer);
    gIdleTimer = std::make_unique<QTimer>();
    gIdleTimer->setTimerType(Qt::PreciseTimer);
    auto tick = [viewer] {
        NoteTimerTick();
        IdleEventLoop(viewer);
    };
    QObject::connect(gIdleTimer.get(), &QTimer::timeout, tick);
    gIdleTimer->start(kIdleTickMilliseconds);
    QTimer::singleShot(0, gIdleTimer.get(), tick);
}

void StopViewerIdleTick()
{
    gIdleTimer.reset();
    gStatusShown = false;
    gRoundStatusShown.clear();
    gPrevTimerTick = {};
}

/* ---- Status line ---- */

bool IsRefreshRoundShown()
{
    return GetRefreshRound().total > 1;
}

std::string RefreshRoundStatus()
{
    const RefreshRound round = GetRefreshRound();
    if (!IsRefreshRoundShown())
        return {};
    const uint32_t started = std::min(round.total, round.done + CountRunningRssThreads());
    return "Checking " + std::to_string(started) + " of " + std::to_string(round.total) + " feeds";
}

void ShowChasingStatus(ViewerState& viewer)
{
    uint32_t top = viewer.statusStack.empty() ? 0 : viewer.statusStack.back().kid;
    std::string round = RefreshRoundStatus();
    if (gStatusShown && top == viewer.prevStatus && round == gRoundStatusShown)
        return;
    viewer.prevStatus = top;
    gStatusShown = true;
    gRoundStatusShown = std::move(round);
    static const std::string kNoMessage;
    // The round's progress over the line of the feed being fetched.
    const std::string* message = !gRoundStatusShown.empty() ? &gRoundStatusShown : GetTopStatus(viewer.statusStack);
    if (ViewerPresenter* presenter = GetViewerPresenter())
        presenter->DrawStatus(message ? message : &kNoMessage);
}

void HideChasingStatus(ViewerState& viewer)
{
    if (!gStatusShown)
        return;
    gStatusShown = false;
    gRoundStatusShown.clear();
    viewer.prevStatus = 0;
    if (ViewerPresenter* presenter = GetViewerPresenter())
        presenter->DrawStatus(nullptr);
}

/* ---- Auto-save ---- */

bool ExecAutoSave(ViewerState* viewer)
{
    if (!viewer || viewer->markCount == 0 || CountRunningThreads() != 0)
        return false;
    uint32_t now = GetDateTime();
    // A clock set back counts as a long quiet: the changes are old.
    uint32_t elapsed = now >= viewer->markTime ? now - viewer->markTime : kAutoSaveRules[0].quietSeconds;
    bool due = false;
    for (const AutoSaveRule& rule : kAutoSaveRules) {
        if (elapsed >= rule.quietSeconds) {
            due = viewer->markCount >= rule.minimumCount;
            break;
        }
    }
    if (!due)
        return false;
    LogInfo("AutoSaving %u - [ %u sec ]", viewer->markCount, elapsed);
    OSStatus status = AutoSaveViewerModel(*viewer);
    if (status != kNoErr)
        LogFailure("auto-save failed (%d); the changes stay marked", int(status));
    else
        viewer->markCount = 0;
    return status == kNoErr;
}

/* ---- The tick ---- */

void IdleEventLoop(ViewerState* viewer)
{
    if (!viewer)
        return;
    // A message on the stack with no worker running is a long-lived one
    // (the download agent's count); it stays shown.
    if (CountRunningThreads() == 0 && viewer->statusStack.empty())
        HideChasingStatus(*viewer);
    else
        ShowChasingStatus(*viewer);
    // The rows first: the summary below counts what they show.
    FlushViewerDrawing();
    if (std::optional<CachedFeedsShown> shown = TakeCachedFeedsShown())
        LogInfo("All cached feeds are shown: %u feeds, %u items, drawn %u ms after start", unsigned(shown->feeds),
                unsigned(shown->items), unsigned(MillisecondsSinceProcessStart()));
    if (uint32_t sid = TakeDeferredPreviewDescription()) {
        const SubscriptionList* subscription = FindSubscriptionByID(viewer->subscriptions, sid);
        ViewerPresenter* presenter = GetViewerPresenter();
        if (subscription && presenter)
            presenter->DrawPreDescription(*subscription);
    }
    if (std::function<void()> hide = TakeDeferredHideWindow())
        hide();
    CheckAutoSubscriptions(viewer);
    for (ViewerIdleDuty duty : gIdleDuties)
        duty(viewer);
}
