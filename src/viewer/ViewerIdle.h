// The viewer's idle tick: every 3 ticks, while the program runs, it shows or
// hides the busy status, draws deferred work, runs the refresh check of the
// refresh cycle and, when nothing is due, the coalesced auto-save.
#pragma once

#include "viewer/ViewerModel.h"

#include <cstdint>
#include <string>

// Ticks between two idle ticks.
constexpr uint32_t kIdleTickTicks = 3;

// Starts (or restarts) the repeating idle tick for `viewer`: the first runs on
// the next turn of the event loop, then one every kIdleTickTicks ticks of real
// time. Without an event loop nothing runs.
void StartViewerIdleTick(ViewerState* viewer);
void StopViewerIdleTick();

// One idle tick, in order: the busy status (shown while a worker runs,
// hidden otherwise), the rows and headlines the refresh cycle changed since
// the last tick (FlushViewerDrawing), the deferred description summary, the
// refresh check (CheckAutoSubscriptions), then the installed duties. The
// status line stays shown while a worker runs or a message is on the stack.
// Cost: a few comparisons unless a threshold passed or something waits to be drawn. Run by the timer, a tick
// that comes more than 100 ms after the one before logs "The window paused
// for <ms> ms".
void IdleEventLoop(ViewerState* viewer);

// A duty of a higher layer run at the end of every idle tick (the
// distribution's checks). Installing one twice runs it once.
using ViewerIdleDuty = void (*)(ViewerState* viewer);
void InstallViewerIdleDuty(ViewerIdleDuty duty);

// A duty of a higher layer run when the idle tick starts, that is when a
// viewer opens (the distribution's timer starts over). Installing one twice
// runs it once.
void InstallViewerStartDuty(ViewerIdleDuty duty);

// A duty of a higher layer run when the user asks to refresh everything
// (the aggregator accounts synchronise). Installing one twice runs it once.
void InstallRefreshAllDuty(ViewerIdleDuty duty);
void RunRefreshAllDuties(ViewerState* viewer);

// The auto-save check: nothing while a worker runs or nothing changed;
// otherwise, E seconds after the last change, saves the subscriptions and
// history files when E >= 3 and 20 changes are pending, E >= 15 and 5, or
// E >= 300 and any, printing "AutoSaving <count> - [ <E> sec ]". True when
// it saved.
bool ExecAutoSave(ViewerState* viewer);

// Shows the status line with the top of the status stack when it changed
// (ShowChasingControl); HideChasingStatus hides it.
void ShowChasingStatus(ViewerState& viewer);
// While more than one feed is being fetched: "Checking 37 of 200 feeds",
// the feeds started of the round's; drawn over the per-feed lines. Empty
// otherwise.
std::string RefreshRoundStatus();
// Whether RefreshRoundStatus has a line to show, without making it.
bool IsRefreshRoundShown();
void HideChasingStatus(ViewerState& viewer);
