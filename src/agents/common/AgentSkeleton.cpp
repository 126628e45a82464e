// The agent skeleton's queue and handlers. One agent per process, so the
// queue is this file's state. Work runs one order at a time, each started on
// a later turn of the event loop so that the order's answer leaves first.
#include "agents/common/AgentSkeleton.h"

#include "agents/common/AgentOrders.h"
#include "platform/EventLoop.h"
#include "platform/Log.h"

#include <QCoreApplication>

#include <deque>

// Holds the orders waiting to run. The order at work is not in it; gAgentWorking accounts for that
// one.
static std::deque<AgentWork> gAgentQueue;
// True from the moment work leaves the queue until its finished runs. It keeps RunNextAgentOrder
// from starting a second order.
static bool gAgentWorking = false;
// Set when a quit arrives while orders remain. RunNextAgentOrder quits once it finds the queue
// empty with nothing at work.
static bool gAgentQuitPending = false;
static std::function<void()> gAgentQuitAction;
static std::function<void(size_t)> gAgentQueueObserver;

static void TellQueueObserver()
{
    if (gAgentQueueObserver)
        gAgentQueueObserver(CountAgentOrders());
}

static void PostAgentAction(std::function<void()> action)
{
    // A queued connection runs the action on a later turn of the event loop, after the current
    // handler has returned its answer.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(action), Qt::QueuedConnection);
}

static void QuitAgentNow()
{
    // Cleared before quitting, so IsAgentQuitPending reads false from inside the quit action.
    gAgentQuitPending = false;
    if (gAgentQuitAction)
        gAgentQuitAction();
    else
        QuitApplicationEventLoop();
}

// Each queue change posts this call, so several may be waiting at once. The working guard and the
// empty check make the extra calls do nothing.
static void RunNextAgentOrder()
{
    if (gAgentWorking)
        return;
    if (gAgentQueue.empty()) {
        if (gAgentQuitPending)
            QuitAgentNow();
        return;
    }
    AgentWork work = std::move(gAgentQueue.front());
    gAgentQueue.pop_front();
    gAgentWorking = true;
    // All copies of finished share one flag, so only the first call counts. A work that calls
    // finished and then throws cannot free the queue twice.
    auto finishedOnce = std::make_shared<bool>(false);
    auto finished = [finishedOnce] {
        if (*finishedOnce)
            return;
        *finishedOnce = true;
        // The working flag is cleared before the observer is told, so the count already excludes
        // this order. The next order is posted rather than called, so it starts after the current
        // call stack unwinds.
        gAgentWorking = false;
        TellQueueObserver();
        PostAgentAction(RunNextAgentOrder);
    };
    // Only std::exception is caught. It is logged and finished is called, which does nothing if
    // the work already called finished itself.
    try {
        work(finished);
    } catch (const std::exception& failure) {
        LogFailure("an order's work stopped: %s", failure.what());
        finished();
    }
}

void InstallAgentQuitHandler()
{
    InstallMessageHandler(kAgentClassAevt, kAgentEventQuit, [](std::string_view, std::string&) {
        // Both branches answer kNoErr. When there are orders, the quit happens later inside
        // RunNextAgentOrder.
        if (gAgentQueue.empty() && !gAgentWorking) {
            // After the answer has gone out.
            PostAgentAction(QuitAgentNow);
            return kNoErr;
        }
        LogInfo("quitting once %zu orders are done", CountAgentOrders());
        gAgentQuitPending = true;
        return kNoErr;
    });
}

NameOwnership StartAgentSkeleton(FourCharCode creator)
{
    InstallAgentQuitHandler();
    NameOwnership owned = OwnMessageName(creator);
    if (owned == NameOwnership::kOwnedByOther)
        LogFailure("%s is already running", MessageServiceName(creator).c_str());
    return owned;
}

void StopAgentSkeleton()
{
    ReleaseMessageName();
}

// Runs an order's reader. A reader that throws, or takes an order with
// nothing to do, refuses it.
template <typename Work>
static Result<Work> RunAgentOrderReader(const std::function<Result<Work>(std::string_view)>& reader,
                                        std::string_view order)
{
    try {
        Result<Work> read = reader(order);
        // Work is a std::function, so an empty one tests false and is refused with a reason.
        if (read && !*read)
            return RefuseOrder("the order has nothing to do");
        return read;
    } catch (const std::exception& failure) {
        return RefuseOrder(std::string("the order could not be read: ") + failure.what());
    }
}

// The order's work, or its refusal, logged, with a reason that is never empty.
template <typename Work>
static Result<Work> ReadAgentOrder(const std::string& name, const std::function<Result<Work>(std::string_view)>& reader,
                                   std::string_view order)
{
    Result<Work> read = RunAgentOrderReader(reader, order);
    if (read)
        return read;
    Failure refusal = read.GetFailure();
    // An empty reason becomes "refused", so the reply of a refusal is never empty.
    if (refusal.reason.empty())
        refusal.reason = "refused";
    LogFailure("refused the order %s (%d): %s", name.c_str(), int(refusal.status), refusal.reason.c_str());
    return refusal;
}

void InstallAgentOrder(FourCharCode eventClass, FourCharCode eventID, AgentOrderReader reader)
{
    const std::string name = FourCharCodeToString(eventClass) + "/" + FourCharCodeToString(eventID);
    InstallMessageHandler(eventClass, eventID,
                          [name, reader = std::move(reader)](std::string_view order, std::string& reply) {
                              Result<AgentWork> work = ReadAgentOrder(name, reader, order);
                              // A refusal returns its status with the reason as the reply. A taken
                              // order returns kNoErr at once, since QueueAgentWork only posts its
                              // start.
                              if (!work) {
                                  reply = work.Reason();
                                  return work.Status();
                              }
                              QueueAgentWork(std::move(*work));
                              return kNoErr;
                          });
}

void QueueAgentWork(AgentWork work)
{
    // Queue, then tell the observer, then post the run, so the observer sees the new count before
    // the work can begin.
    gAgentQueue.push_back(std::move(work));
    TellQueueObserver();
    PostAgentAction(RunNextAgentOrder);
}

void InstallAgentOrderAnsweredWhenDone(FourCharCode eventClass, FourCharCode eventID, AgentAnsweredOrderReader reader)
{
    const std::string name = FourCharCodeToString(eventClass) + "/" + FourCharCodeToString(eventID);
    InstallDeferredMessageHandler(
        eventClass, eventID, [name, reader = std::move(reader)](std::string_view order, MessageAnswer answer) {
            Result<AgentAnsweredWork> read = ReadAgentOrder(name, reader, order);
            if (!read) {
                answer(read.Status(), read.Reason());
                return;
            }
            QueueAgentWork([work = std::move(*read), answer, name](std::function<void()> finished) {
                try {
                    // The answer goes out before finished, so the reply leaves before the next
                    // order is posted.
                    work([answer, finished, name](OSStatus done, std::string reply) {
                        if (done != kNoErr)
                            LogFailure("the order %s failed (%d): %s", name.c_str(), int(done), reply.c_str());
                        answer(done, std::move(reply));
                        finished();
                    });
                } catch (const std::exception& failure) {
                    // The sender must not wait out its time-out for work that stopped.
                    answer(kGenericErr, failure.what());
                    // The rethrow reaches the catch in RunNextAgentOrder, which logs the failure
                    // and calls finished.
                    throw;
                }
            });
        });
}

size_t CountAgentOrders()
{
    // The order at work counts as one, so a single order counts 1 both while it waits and while it
    // runs.
    return gAgentQueue.size() + (gAgentWorking ? 1 : 0);
}

bool IsAgentQuitPending()
{
    return gAgentQuitPending;
}

void SetAgentQuitAction(std::function<void()> quit)
{
    gAgentQuitAction = std::move(quit);
}

void SetAgentQueueObserver(std::function<void(size_t count)> observer)
{
    gAgentQueueObserver = std::move(observer);
}
