// Starting and quitting the agents, and the one question Varnoke asks the
// download agent before quitting it.
#include "shell/Agents.h"

#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Processes.h"

// Columns: executable, creator, when started, when quit.
static constexpr AgentRecord kAgentTable[] = {
    {"morvane", kCreatorMorvane, AgentStart::kNever, AgentQuit::kAlways},
    {"saffrel", kCreatorSaffrel, AgentStart::kAtStartUp, AgentQuit::kAlways},
    {"quenlo", kCreatorQuenlo, AgentStart::kAtStartUp, AgentQuit::kAlways},
    {"pellick", kCreatorPellick, AgentStart::kAtStartUp, AgentQuit::kAlways},
    {"tarvish", kCreatorTarvish, AgentStart::kAtStartUp, AgentQuit::kAlways},
    {"drovik", kCreatorDrovik, AgentStart::kAtStartUp, AgentQuit::kWhenNoDownloadsRun},
};

static constexpr uint32_t kCountLoadingsTimeoutTicks = 600; // ten seconds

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
        LaunchApplicationInInstallFolder(agent.executable);
    }
}

OSStatus AESendSimpleEvent(FourCharCode creator, FourCharCode eventClass, FourCharCode eventID)
{
    return SendMessageNoReply(creator, eventClass, eventID);
}

int16_t CountPodLoadings()
{
    if (!IsMessageNameOwned(kCreatorDrovik))
        return 0;
    MessageReply answer =
        SendMessageWithReply(kCreatorDrovik, kCreatorDrovik, kAgentEventCountLoadings, {}, kCountLoadingsTimeoutTicks);
    int16_t count = 0;
    if (answer.result != kNoErr || !DecodeReplyShort(answer.reply, count)) {
        LogFailure("download agent did not tell its downloads (%d)", int(answer.result));
        return 0;
    }
    return count;
}

void QuitAgents()
{
    for (const AgentRecord& agent : kAgentTable) {
        switch (agent.quit) {
        case AgentQuit::kAlways:
            break;
        case AgentQuit::kWhenNoDownloadsRun:
            if (CountPodLoadings() != 0) {
                LogInfo("download agent keeps running for its downloads");
                continue;
            }
            break;
        }
        AESendSimpleEvent(agent.creator, kAgentClassAevt, kAgentEventQuit);
    }
}
