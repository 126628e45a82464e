// Varnoke's side of talking to its agents: finding one by the owner of its
// name, starting it from the install folder, quitting and showing it, and
// the orders (mail, upload, downloads, the converter's settings and file).
// Every order is built by the property-list writer and sent with a reply
// awaited in the calling worker task: 0 means the agent took the order;
// anything else is a refusal, a missing agent or a time-out, logged here.
// A caller marks its items only after a 0.
#pragma once

#include "agents/common/AgentOrders.h"
#include "platform/FourCharCode.h"
#include "platform/Messages.h"
#include "platform/PropertyList.h"
#include "platform/Status.h"
#include "platform/Tasks.h"

#include <coroutine>
#include <cstdint>
#include <string>
#include <string_view>

// How long an order waits for its answer: ten seconds, and minutes for the
// converter, which answers 'odoc' only when the file is converted.
constexpr uint32_t kAgentOrderTimeoutTicks = 600;
constexpr uint32_t kConverterTimeoutTicks = 10 * 60 * 60;

/* ---- Finding, starting, quitting ---- */

// Whether the agent's name has an owner on the bus; nothing is remembered
// between calls.
bool IsAgentRunning(FourCharCode creator);

// The Unix process id of the agent, as the bus knows its name's owner; 0
// when it does not run.
uint32_t GetAgentProcessID(FourCharCode creator);

// Starts the agent unless it runs already (kNoErr then): through the bus when
// its service file is installed beside Varnoke, else `executable` from the
// agent folder (LaunchAgentProgram). It does not wait for the agent to come up.
OSStatus LaunchAgent(std::string_view executable, FourCharCode creator);

// How long a started agent may take to own its name.
constexpr uint32_t kAgentStartTicks = 10 * 60;

// Starts the agent as LaunchAgent does and waits in the calling task, at most
// `timeoutTicks`, for it to own its name; co_await answers whether it runs.
TaskConditionAwaiter AwaitAgentRunning(std::string_view executable, FourCharCode creator,
                                       uint32_t timeoutTicks = kAgentStartTicks);

// 'aevt'/'quit' without a reply; kProcessNotFoundErr when it does not run.
OSStatus QuitAgent(FourCharCode creator);

// Brings the download agent's window forward; kProcessNotFoundErr when it
// does not run.
OSStatus ShowBackgroundDownloader();

/* ---- Orders ---- */

class AgentOrderAwaiter {
public:
    AgentOrderAwaiter(FourCharCode target, FourCharCode eventClass, FourCharCode eventID, std::string order,
                      uint32_t timeoutTicks);

    bool await_ready() { return m_reply.await_ready(); }
    void await_suspend(std::coroutine_handle<> handle) { m_reply.await_suspend(handle); }
    // The order's result: 0 taken, otherwise the agent's refusal, kProcessNotFoundErr
    // or kMessageTimeoutErr. A refusal's reason is logged.
    OSStatus await_resume();

private:
    FourCharCode m_target;
    FourCharCode m_eventClass;
    FourCharCode m_eventID;
    MessageReplyAwaiter m_reply;
};

// Sends any order: the common path of the ones below.
AgentOrderAwaiter SendAgentOrder(FourCharCode target, FourCharCode eventClass, FourCharCode eventID, std::string order,
                                 uint32_t timeoutTicks);

AgentOrderAwaiter SendMailOrder(const MailOrder& order);
AgentOrderAwaiter SendUploadOrder(const UploadOrder& order);
AgentOrderAwaiter SendDownloadOrder(const DownloadOrder& order);
// The converter's settings, written as a property list.
AgentOrderAwaiter SetConverterParams(const PlistValue& settings);
// Asks the converter to convert the text file at `filePath`; waits minutes.
AgentOrderAwaiter RunConverter(std::string_view filePath);

class CountLoadingsAwaiter {
public:
    explicit CountLoadingsAwaiter(uint32_t timeoutTicks);
    bool await_ready() { return m_reply.await_ready(); }
    void await_suspend(std::coroutine_handle<> handle) { m_reply.await_suspend(handle); }
    // The number of downloads the agent runs; 0 when it does not run, does
    // not answer within the time-out or answers something else.
    int16_t await_resume();
    // Whether the count came from the agent; false after a time-out, a
    // refusal or a malformed answer (the agent is there, its count unknown).
    // Not running counts as answered: nothing runs then. Read after the await.
    bool Answered() const { return m_answered; }

private:
    MessageReplyAwaiter m_reply;
    bool m_answered = false;
};

// Awaited on an lvalue when the caller must tell "0" from "no answer":
//     CountLoadingsAwaiter ask = AskDownloadsInProgress();
//     int16_t count = co_await ask;  ... ask.Answered()
CountLoadingsAwaiter AskDownloadsInProgress(uint32_t timeoutTicks = kAgentOrderTimeoutTicks);
