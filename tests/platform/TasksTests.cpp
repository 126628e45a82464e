// Cooperative tasks on the event loop: interleaving at yields, the running
// count, exceptions, sleeping, waiting for a condition and for sockets.
#include "TestSupport.h"

#include "platform/Tasks.h"
#include "platform/UniqueFd.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <vector>

// Logs the name and step number before each yield, so the log records the order in which the loop
// resumes tasks. With steps of 0 the body logs nothing and ends at once.
static WorkerTask Take(std::vector<std::string>& log, std::string name, int steps)
{
    for (int step = 1; step <= steps; ++step) {
        log.push_back(name + std::to_string(step));
        co_await TaskYield();
    }
}

// Trace: a logs a1 and yields, b logs b1 and yields, then a2, b2 and a3. Both yield after their
// last step, and b ends after two steps while a ends after three, so only a3 follows b2.
TEST(Tasks, TwoTasksInterleaveAtYieldsAndAreCountedWhileTheyRun)
{
    std::vector<std::string> log;
    // Counts are compared with this baseline rather than with zero, so tasks other tests leave
    // running do not matter.
    uint32_t before = CountRunningThreads();
    StartWorkerTask(Take(log, "a", 3));
    StartWorkerTask(Take(log, "b", 2));
    // Both tasks count as running from the moment they are started, before either body has run.
    EXPECT_EQ(CountRunningThreads(), before + 2);
    EXPECT_TRUE(log.empty()) << "a task first runs after its starter returns";

    // The loop stops only when both tasks have ended and the count is back at its baseline.
    ASSERT_TRUE(RunEventLoopUntil([&] { return CountRunningThreads() == before; }));
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "a2", "b2", "a3"}));
}

// Yields first, so the exception is thrown from a resumed task rather than while it is being
// started.
static WorkerTask Throw(bool& reachedEnd)
{
    co_await TaskYield();
    throw std::runtime_error("feed parser broke");
    // The test checks that this assignment is never reached, because the throw ends the body.
    reachedEnd = true;
}

TEST(Tasks, AnExceptionEndsOnlyItsTask)
{
    bool reachedEnd = false;
    uint32_t before = CountRunningThreads();
    StartWorkerTask(Throw(reachedEnd));
    // The count falls back to its baseline only if the exception ended the task without stopping
    // the loop.
    ASSERT_TRUE(RunEventLoopUntil([&] { return CountRunningThreads() == before; }));
    EXPECT_FALSE(reachedEnd);
}

static WorkerTask MarkRun(bool& ran)
{
    ran = true;
    co_return;
}

// A WorkerTask made but never given to StartWorkerTask is destroyed at the end of its scope, and
// its body never runs.
TEST(Tasks, ATaskNeverStartedNeverRunsAndIsNotCounted)
{
    bool ran = false;
    uint32_t before = CountRunningThreads();
    {
        WorkerTask task = MarkRun(ran);
        EXPECT_EQ(CountRunningThreads(), before);
    }
    // Runs the pending events once, so that a start queued by mistake would have had its chance to
    // set ran.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

static WorkerTask Sleep(uint32_t ticks, bool& done)
{
    co_await TaskSleep(ticks);
    done = true;
}

// done is set only after TaskSleep resumes, so the time at which the loop sees it bounds the sleep
// from below.
TEST(Tasks, SleepLastsItsTicks)
{
    bool done = false;
    QElapsedTimer elapsed;
    elapsed.start();
    StartWorkerTask(Sleep(12, done)); // 200 ms
    ASSERT_TRUE(RunEventLoopUntil([&] { return done; }));
    EXPECT_GE(elapsed.elapsed(), 180); // timers may fire a little early
}

// The optional stays empty until the wait ends, so the test can tell a pending wait from one that
// ended false.
static WorkerTask WaitUntil(std::function<bool()> condition, uint32_t timeoutTicks, std::optional<bool>& held)
{
    held = co_await TaskWaitUntil(std::move(condition), timeoutTicks, 1);
}

TEST(Tasks, WaitUntilEndsWhenTheConditionHoldsOrTheTimeRunsOut)
{
    struct Case {
        const char* name;
        int holdsAfterMilliseconds; // -1: never
        uint32_t timeoutTicks;
        bool held;
        int longestMilliseconds; // the wait ends well before this
    };
    // Trace: "holds at once" ends true at the first check; "holds after a while" ends true near
    // 100 ms, far inside 600 ticks; "never holds" ends false after 12 ticks, about 200 ms; a
    // timeout of 0 ends false without waiting.
    const Case cases[] = {
        {"holds at once", 0, 600, true, 2000},
        {"holds after a while", 100, 600, true, 5000},
        {"never holds", -1, 12, false, 5000},
        {"no time to wait", -1, 0, false, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer elapsed;
        elapsed.start();
        // Reads the case's own timer, so the condition turns true once its delay has passed. A
        // delay of -1 keeps it false for good.
        auto holds = [&] { return c.holdsAfterMilliseconds >= 0 && elapsed.elapsed() >= c.holdsAfterMilliseconds; };
        std::optional<bool> held;
        StartWorkerTask(WaitUntil(holds, c.timeoutTicks, held));
        ASSERT_TRUE(RunEventLoopUntil([&] { return held.has_value(); }));
        EXPECT_EQ(*held, c.held);
        EXPECT_LT(elapsed.elapsed(), c.longestMilliseconds);
        // Only a wait that must run out a nonzero timeout gets a lower bound.
        if (c.holdsAfterMilliseconds < 0 && c.timeoutTicks > 0)
            EXPECT_GE(elapsed.elapsed(), 180); // its 12 ticks, give or take a timer's slack
    }
}

static WorkerTask WaitForSocket(int descriptor, SocketEvent event, uint32_t timeoutTicks,
                                const std::atomic<bool>* cancel, std::optional<SocketWaitResult>& result)
{
    result = co_await TaskWaitForSocket(descriptor, event, timeoutTicks, cancel);
}

// Each case gives the event to wait for, when the peer writes or the flag is set, the timeout in
// ticks, the result expected and the earliest time the wait may end.
struct SocketCase {
    const char* name;
    SocketEvent event;
    int writeAfterMilliseconds;  // -1: the peer never writes
    int cancelAfterMilliseconds; // -1: never cancelled
    uint32_t timeoutTicks;
    SocketWaitResult expected;
    int minimumMilliseconds; // the wait may not end before this
};

// googletest calls PrintTo to show a parameter, so a failure names its case instead of dumping the
// struct's bytes.
void PrintTo(const SocketCase& c, std::ostream* out)
{
    *out << c.name;
}

class SocketWaits : public testing::TestWithParam<SocketCase> { };

TEST_P(SocketWaits, EndAsTheirSocketTimeOrFlagSays)
{
    const SocketCase& c = GetParam();
    int pair[2];
    // A connected pair: one byte written to peer makes mine readable, and mine is writable from
    // the start.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    UniqueFd mine(pair[0]);
    UniqueFd peer(pair[1]);
    std::atomic<bool> cancel = false;
    std::optional<SocketWaitResult> result;
    if (c.writeAfterMilliseconds >= 0)
        QTimer::singleShot(c.writeAfterMilliseconds, [&] { ASSERT_EQ(::write(peer.Get(), "x", 1), 1); });
    if (c.cancelAfterMilliseconds >= 0)
        QTimer::singleShot(c.cancelAfterMilliseconds, [&] { cancel = true; });

    QElapsedTimer elapsed;
    elapsed.start();
    StartWorkerTask(WaitForSocket(mine.Get(), c.event, c.timeoutTicks, &cancel, result));
    ASSERT_TRUE(RunEventLoopUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, c.expected);
    EXPECT_GE(elapsed.elapsed(), c.minimumMilliseconds);
    // Let the other timer fire while the descriptors still exist.
    RunEventLoopUntil([] { return false; }, 150);
}

// Trace: WakesOnData gets its byte at 50 ms, long before 120 ticks; TimesOutWithoutData sees
// nothing for 6 ticks, about 100 ms; CancelledWhileWaiting would wait forever but the flag is set
// at 50 ms; DataBeatsALaterTimeOut has data at 0 ms; a new socket is writable at once.
INSTANTIATE_TEST_SUITE_P(
    Tasks, SocketWaits,
    testing::Values(
        SocketCase{"WakesOnData", SocketEvent::kReadable, 50, -1, 120, SocketWaitResult::kReady, 40},
        SocketCase{"TimesOutWithoutData", SocketEvent::kReadable, -1, -1, 6, SocketWaitResult::kTimedOut, 90},
        SocketCase{"CancelledWhileWaiting", SocketEvent::kReadable, -1, 50, kWaitForever, SocketWaitResult::kCancelled,
                   40},
        SocketCase{"DataBeatsALaterTimeOut", SocketEvent::kReadable, 0, -1, 60, SocketWaitResult::kReady, 0},
        SocketCase{"WritableAtOnce", SocketEvent::kWritable, -1, -1, 60, SocketWaitResult::kReady, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Descriptor -1 must fail even with no cancel flag, and a flag that is already set must end even
// an endless wait on descriptor 0 as cancelled.
TEST(Tasks, SocketWaitRefusesBadDescriptorsAndSetFlags)
{
    std::atomic<bool> cancelled = true;
    std::optional<SocketWaitResult> bad;
    std::optional<SocketWaitResult> early;
    StartWorkerTask(WaitForSocket(-1, SocketEvent::kReadable, 60, nullptr, bad));
    StartWorkerTask(WaitForSocket(0, SocketEvent::kReadable, kWaitForever, &cancelled, early));
    // The 1000 given here bounds the loop run, so a wait that never ends fails the test instead of
    // hanging it.
    ASSERT_TRUE(RunEventLoopUntil([&] { return bad && early; }, 1000));
    EXPECT_EQ(*bad, SocketWaitResult::kFailed);
    EXPECT_EQ(*early, SocketWaitResult::kCancelled);
}
