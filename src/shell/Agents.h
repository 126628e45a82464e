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
#include <functional>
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

// How long the quit waits for the download agent to tell its downloads.
constexpr uint32_t kCountLoadingsTimeoutTicks = 600; // ten seconds

// Quits every agent from a worker task, so that the event loop runs while
// the download agent is asked for its count; `finished` is called (from the
// event loop, or at once without one) after the last quit was sent. The
// download agent is quit only when it answered 0: with downloads running or
// waiting, or with no answer within `countTimeoutTicks`, it keeps running,
// since a quit would cancel downloads nobody can see from here.
void QuitAgents(std::function<void()> finished, uint32_t countTimeoutTicks = kCountLoadingsTimeoutTicks);

// Sends class/ID with no parameter to the agent, without waiting; the
// send's status (kProcessNotFoundErr when the agent does not run).
OSStatus SendSimpleEvent(FourCharCode creator, FourCharCode eventClass, FourCharCode eventID);
