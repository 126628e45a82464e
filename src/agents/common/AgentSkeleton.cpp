// The agent skeleton's queue and handlers. One agent per process, so the
// queue is this file's state. Work runs one order at a time, each started on
// a later turn of the event loop so that the order's answer leaves first.
#include "agents/common/AgentSkeleton.h"

#include "agents/common/AgentOrders.h"
#include "platform/EventLoop.h"
#include "platform/Log.h"

#include <QCoreApplication>

#include <deque>

static std::deque<AgentWork> gAgentQueue;
static bool gAgentWorking = false;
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
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(action), Qt::QueuedConnection);
}

static void QuitAgentNow()
{
    gAgentQuitPending = false;
    if (gAgentQuitAction)
        gAgentQuitAction();
    else
        QuitApplicationEventLoop();
}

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
    auto finishedOnce = std::make_shared<bool>(false);
    auto finished = [finishedOnce] {
        if (*finishedOnce)
            return;
        *finishedOnce = true;
        gAgentWorking = false;
        TellQueueObserver();
        PostAgentAction(RunNextAgentOrder);
    };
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

// Runs an order's reader: kNoErr with its work, or the refusal with its
// reason (logged). A reader that throws, or takes an order with nothing to
// do, refuses it.
template <typename Reader, typename Work>
static OSStatus ReadAgentOrder(const std::string& name, const Reader& reader, std::string_view order,
                               std::string& reason, Work& work)
{
    OSStatus result = kOrderRefusedErr;
    try {
        result = reader(order, reason, work);
    } catch (const std::exception& failure) {
        result = kOrderRefusedErr;
        reason = std::string("the order could not be read: ") + failure.what();
    }
    if (result == kNoErr && !work) {
        result = kOrderRefusedErr;
        reason = "the order has nothing to do";
    }
    if (result != kNoErr) {
        if (reason.empty())
            reason = "refused";
        LogFailure("refused the order %s (%d): %s", name.c_str(), int(result), reason.c_str());
    }
    return result;
}

void InstallAgentOrder(FourCharCode eventClass, FourCharCode eventID, AgentOrderReader reader)
{
    const std::string name = FourCharCodeToString(eventClass) + "/" + FourCharCodeToString(eventID);
    InstallMessageHandler(
        eventClass, eventID, [name, reader = std::move(reader)](std::string_view order, std::string& reply) {
            std::string reason;
            AgentWork work;
            if (OSStatus result = ReadAgentOrder(name, reader, order, reason, work); result != kNoErr) {
                reply = reason;
                return result;
            }
            QueueAgentWork(std::move(work));
            return kNoErr;
        });
}

void QueueAgentWork(AgentWork work)
{
    gAgentQueue.push_back(std::move(work));
    TellQueueObserver();
    PostAgentAction(RunNextAgentOrder);
}

void InstallAgentOrderAnsweredWhenDone(FourCharCode eventClass, FourCharCode eventID, AgentAnsweredOrderReader reader)
{
    const std::string name = FourCharCodeToString(eventClass) + "/" + FourCharCodeToString(eventID);
    InstallDeferredMessageHandler(
        eventClass, eventID, [name, reader = std::move(reader)](std::string_view order, MessageAnswer answer) {
            std::string reason;
            AgentAnsweredWork work;
            if (OSStatus result = ReadAgentOrder(name, reader, order, reason, work); result != kNoErr) {
                answer(result, reason);
                return;
            }
            QueueAgentWork([work = std::move(work), answer, name](std::function<void()> finished) {
                try {
                    work([answer, finished, name](OSStatus done, std::string reply) {
                        if (done != kNoErr)
                            LogFailure("the order %s failed (%d): %s", name.c_str(), int(done), reply.c_str());
                        answer(done, std::move(reply));
                        finished();
                    });
                } catch (const std::exception& failure) {
                    // The sender must not wait out its time-out for work that stopped.
                    answer(kGenericErr, failure.what());
                    throw;
                }
            });
        });
}

size_t CountAgentOrders()
{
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
