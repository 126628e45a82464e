// What every agent program shares: owning its name on the bus, one handler
// per order it takes, the queue that answers an order at once and works it
// later, and quitting only once the queue is empty. An agent installs its
// orders, calls StartAgentSkeleton and runs the event loop.
#pragma once

#include "platform/FourCharCode.h"
#include "platform/Messages.h"
#include "platform/Result.h"
#include "platform/Status.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The slow part of an order; it calls `finished` (once, from the event loop)
// when done, and the queue then starts the next order.
using AgentWork = std::function<void(std::function<void()> finished)>;

// Reads and checks an order. Taking it: answer its work. Refusing it: answer
// a failure; its status and reason are the order's answer.
using AgentOrderReader = std::function<Result<AgentWork>(std::string_view order)>;

// Installs 'aevt'/'quit': quit at once with an empty queue, else once the
// queue is empty. StartAgentSkeleton calls it.
void InstallAgentQuitHandler();

// Owns the agent's name and installs 'aevt'/'quit'. kOwnedByOther or kNoBus
// mean the agent should end at once.
NameOwnership StartAgentSkeleton(FourCharCode creator);

// Releases the name; the agent calls it after its event loop has ended.
void StopAgentSkeleton();

// Installs the order of class and ID. Every order is answered: a refusal
// with its reason as the reply (and logged), a taken order with 0 before its
// work starts. A reader that throws counts as a refusal.
void InstallAgentOrder(FourCharCode eventClass, FourCharCode eventID, AgentOrderReader reader);

// Queues work the agent gave itself (a form filled by hand) behind the
// orders, so that it runs in turn and quitting waits for it too.
void QueueAgentWork(AgentWork work);

// The slow part of an order whose answer waits for it: it calls `finished`
// once, from the event loop, with the order's result and reply.
using AgentAnsweredWork = std::function<void(std::function<void(OSStatus result, std::string reply)> finished)>;
using AgentAnsweredOrderReader = std::function<Result<AgentAnsweredWork>(std::string_view order)>;

// Like InstallAgentOrder, but a taken order is answered only when its work
// has finished, with the work's result; it waits in the same queue. A
// refusal is answered at once.
void InstallAgentOrderAnsweredWhenDone(FourCharCode eventClass, FourCharCode eventID, AgentAnsweredOrderReader reader);

// Orders taken and not yet finished, the one at work included.
size_t CountAgentOrders();

// Whether 'aevt'/'quit' came while orders were still waiting.
bool IsAgentQuitPending();

// Called from the event loop with the number of orders waiting or at work
// each time it changes (the status window shows it); null to stop.
void SetAgentQueueObserver(std::function<void(size_t count)> observer);

// What quitting does once the queue is empty; the event loop's quit unless
// replaced (tests watch it).
void SetAgentQuitAction(std::function<void()> quit);
