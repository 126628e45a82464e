// Starting and quitting the agents, and the one question Varnoke asks the
// download agent before quitting it.
#include "shell/Agents.h"

#include "distribution/AgentMessages.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Processes.h"
#include "platform/Tasks.h"

#include <utility>

// Columns: executable, creator, when started, when quit.
static constexpr AgentRecord kAgentTable[] = {
    {"morvane", kCreatorMorvane, AgentStart::kNever, AgentQuit::kAlways},
    {"saffrel", kCreatorSaffrel, AgentStart::kAtStartUp, AgentQuit::kAlways},
    {"quenlo", kCreatorQuenlo, AgentStart::kAtStartUp, AgentQuit::kAlways},
    {"pellick", kCreatorPellick, AgentStart::kAtStartUp, AgentQuit::kAlways},
    {"tarvish", kCreatorTarvish, AgentStart::kAtStartUp, AgentQuit::kAlways},
    {"drovik", kCreatorDrovik, AgentStart::kAtStartUp, AgentQuit::kWhenNoDownloadsRun},
};

std::span<const AgentRecord> GetAgentTable()
{
    return kAgentTable;
}

void StartAgents()
{
    for (const AgentRecord& agent : kAgentTable) {
        if (agent.start == AgentStart::kNever)
            continue;
        // A second copy of an agent would only find its name taken; starting
        // an agent that runs is the old "bring it forward", which it needs not.
        if (IsMessageNameOwned(agent.creator))
            continue;
        LaunchAgentProgram(agent.executable, agent.creator);
    }
}

OSStatus SendSimpleEvent(FourCharCode creator, FourCharCode eventClass, FourCharCode eventID)
{
    return SendMessageNoReply(creator, eventClass, eventID);
}

// Whether the download agent may be quit: it runs nothing and keeps no
// order waiting. An agent that does not answer is left running.
static bool MayQuitDownloadAgent(bool answered, int16_t count)
{
    if (!answered) {
        LogFailure("the download agent did not tell its downloads; it keeps running");
        return false;
    }
    if (count != 0) {
        LogInfo("download agent keeps running for its %d downloads", int(count));
        return false;
    }
    return true;
}

static WorkerTask QuitAgentsTask(std::function<void()> finished, uint32_t countTimeoutTicks)
{
    for (const AgentRecord& agent : kAgentTable) {
        switch (agent.quit) {
        case AgentQuit::kAlways:
            break;
        case AgentQuit::kWhenNoDownloadsRun: {
            // Not running: nothing to ask, and nothing is started to ask it.
            if (!IsAgentRunning(agent.creator))
                continue;
            CountLoadingsAwaiter ask = AskDownloadsInProgress(countTimeoutTicks);
            int16_t count = co_await ask;
            if (!MayQuitDownloadAgent(ask.Answered(), count))
                continue;
            break;
        }
        }
        SendSimpleEvent(agent.creator, kAgentClassAevt, kAgentEventQuit);
    }
    if (finished)
        finished();
}

void QuitAgents(std::function<void()> finished, uint32_t countTimeoutTicks)
{
    StartWorkerTask(QuitAgentsTask(std::move(finished), countTimeoutTicks));
}
