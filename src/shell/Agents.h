// The agent programs Varnoke starts at start-up and quits at quit: found on
// the session bus by their creator code, started from Varnoke's own install
// folder. A missing agent is skipped silently; Varnoke works without it.
// No order to an agent carries a password: an agent that needs one (mail,
// upload) reads it from the secret store itself (platform/SecretStore.h).
#pragma once

#include "agents/common/AgentOrders.h"
#include "platform/FourCharCode.h"
#include "platform/Status.h"

#include <cstdint>
#include <span>

constexpr FourCharCode kCreatorVarnoke = MakeFourCharCode("Rssv");
constexpr FourCharCode kCreatorMorvane = MakeFourCharCode("Mrvn");
constexpr FourCharCode kCreatorPellick = MakeFourCharCode("Plck");

enum class AgentStart {
    kAtStartUp, // started with every start-up
    kNever,     // the old-systems browser: never needed here
};

enum class AgentQuit {
    kAlways,             // quit at quit
    kWhenNoDownloadsRun, // kept alive while it still downloads
};

struct AgentRecord {
    const char* executable; // file name in the install folder
    FourCharCode creator;
    AgentStart start;
    AgentQuit quit;
};

// The agents in their start order.
std::span<const AgentRecord> GetAgentTable();

// Starts every agent that should run and does not run yet.
void StartAgents();

// Quits every agent; the download agent only when it has no download running.
void QuitAgents();

// Number of downloads the download agent runs: 0 when it does not run or does
// not answer within ten seconds.
int16_t CountPodLoadings();

// Sends class/ID with no parameter to the agent, without waiting; the
// send's status (kProcessNotFoundErr when the agent does not run).
OSStatus AESendSimpleEvent(FourCharCode creator, FourCharCode eventClass, FourCharCode eventID);
