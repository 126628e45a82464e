// Orders to the agents: each sent with a reply awaited in a worker task, the
// answer turned into one status and a logged line.
#include "distribution/AgentMessages.h"

#include "platform/Log.h"
#include "platform/Processes.h"

/* ---- Finding, starting, quitting ---- */

bool IsAgentRunning(FourCharCode creator)
{
    return IsMessageNameOwned(creator);
}

uint32_t GetAgentProcessID(FourCharCode creator)
{
    return GetMessageNameOwnerPID(creator);
}

// How often a caller looks whether a started agent owns its name yet.
constexpr uint32_t kAgentStartPollTicks = 6;

OSStatus LaunchAgent(std::string_view executable, FourCharCode creator)
{
    // A running agent is not started again, and that counts as success.
    if (IsAgentRunning(creator))
        return kNoErr;
    OSStatus status = LaunchAgentProgram(executable, creator);
    // Only a failed start is logged here.
    if (status != kNoErr)
        LogFailure("cannot start the agent %.*s (%d)", int(executable.size()), executable.data(), int(status));
    return status;
}

TaskConditionAwaiter AwaitAgentRunning(std::string_view executable, FourCharCode creator, uint32_t timeoutTicks)
{
    // Nothing to wait for when the program could not even be started.
    if (LaunchAgent(executable, creator) != kNoErr)
        timeoutTicks = 0;
    // The condition is looked at every 6 ticks, so the default of 600 ticks allows up to 100
    // looks.
    return TaskWaitUntil([creator] { return IsAgentRunning(creator); }, timeoutTicks, kAgentStartPollTicks);
}

OSStatus QuitAgent(FourCharCode creator)
{
    return SendMessageNoReply(creator, kAgentClassAevt, kAgentEventQuit);
}

OSStatus ShowBackgroundDownloader()
{
    // The download agent's creator serves as both the target and the event class.
    return SendMessageNoReply(kCreatorDrovik, kCreatorDrovik, kEventShow);
}

/* ---- Orders ---- */

AgentOrderAwaiter::AgentOrderAwaiter(FourCharCode target, FourCharCode eventClass, FourCharCode eventID,
                                     std::string order, uint32_t timeoutTicks)
    : m_target(target),
      m_eventClass(eventClass),
      m_eventID(eventID),
      m_reply(target, eventClass, eventID, std::move(order), timeoutTicks)
{
}

OSStatus AgentOrderAwaiter::await_resume()
{
    // One switch turns each outcome into one log line, so callers only need to compare the
    // returned status with kNoErr.
    MessageReply answer = m_reply.await_resume();
    const std::string agent = MessageServiceName(m_target);
    // Names the order in the log lines below as its class, a slash, then its id.
    const std::string order = FourCharCodeToString(m_eventClass) + "/" + FourCharCodeToString(m_eventID);
    switch (answer.result) {
    case kNoErr:
        LogInfo("%s took the order %s", agent.c_str(), order.c_str());
        break;
    case kProcessNotFoundErr:
        LogFailure("%s does not run; the order %s was not given", agent.c_str(), order.c_str());
        break;
    case kMessageTimeoutErr:
        LogFailure("%s did not answer the order %s in time", agent.c_str(), order.c_str());
        break;
    default:
        // The reason is the agent's text; a short cut of it is enough to log.
        LogFailure("%s refused the order %s (%d): %.200s", agent.c_str(), order.c_str(), int(answer.result),
                   answer.reply.empty() ? "no reason given" : answer.reply.c_str());
        break;
    }
    return answer.result;
}

AgentOrderAwaiter SendAgentOrder(FourCharCode target, FourCharCode eventClass, FourCharCode eventID, std::string order,
                                 uint32_t timeoutTicks)
{
    return AgentOrderAwaiter(target, eventClass, eventID, std::move(order), timeoutTicks);
}

AgentOrderAwaiter SendMailOrder(const MailOrder& order)
{
    // Mail, upload and download orders use the agent's creator as both the target and the event
    // class, with the ten-second limit of 600 ticks.
    return SendAgentOrder(kCreatorQuenlo, kCreatorQuenlo, kEventSendMail, BuildMailOrder(order),
                          kAgentOrderTimeoutTicks);
}

AgentOrderAwaiter SendUploadOrder(const UploadOrder& order)
{
    return SendAgentOrder(kCreatorTarvish, kCreatorTarvish, kEventUpload, BuildUploadOrder(order),
                          kAgentOrderTimeoutTicks);
}

AgentOrderAwaiter SendDownloadOrder(const DownloadOrder& order)
{
    return SendAgentOrder(kCreatorDrovik, kCreatorDrovik, kEventDownload, BuildDownloadOrder(order),
                          kAgentOrderTimeoutTicks);
}

AgentOrderAwaiter SetConverterParams(const PlistValue& settings)
{
    // The converter's settings go under their own event class, unlike the other orders.
    return SendAgentOrder(kCreatorSaffrel, kEventClassConverter, kEventSetParams, WritePropertyList(settings),
                          kAgentOrderTimeoutTicks);
}

AgentOrderAwaiter RunConverter(std::string_view filePath)
{
    // This is the standard open-documents event with the path as its body. The converter answers
    // only after converting, so it gets 36000 ticks, which is ten minutes at 600 ticks per ten
    // seconds.
    return SendAgentOrder(kCreatorSaffrel, kAgentClassAevt, kEventOpenDocuments, std::string(filePath),
                          kConverterTimeoutTicks);
}

// The count question carries no body.
CountLoadingsAwaiter::CountLoadingsAwaiter(uint32_t timeoutTicks)
    : m_reply(kCreatorDrovik, kCreatorDrovik, kAgentEventCountLoadings, {}, timeoutTicks)
{
}

int16_t CountLoadingsAwaiter::await_resume()
{
    MessageReply answer = m_reply.await_resume();
    int16_t count = 0;
    // Not running is tested before the general failure test, so it is not logged and still marks
    // the count as answered.
    if (answer.result == kProcessNotFoundErr) {
        m_answered = true;
        return 0;
    }
    // A time-out, a refusal or a reply that does not decode as a short leaves m_answered false, so
    // Answered tells this 0 from a real one.
    if (answer.result != kNoErr || !DecodeReplyShort(answer.reply, count)) {
        LogFailure("the download agent did not tell its downloads (%d)", int(answer.result));
        return 0;
    }
    m_answered = true;
    return count;
}

CountLoadingsAwaiter AskDownloadsInProgress(uint32_t timeoutTicks)
{
    return CountLoadingsAwaiter(timeoutTicks);
}
