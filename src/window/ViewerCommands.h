// The viewer window's command codes. Every control that commands the
// window sends one of these to ViewerWindow::ProcessCommand (ViewerCommands.cpp),
// which maps each to a call of the viewer core or of a pane: the toolbar
// (ViewerWindow::BuildToolbar), the headline menu, the subscription pane's
// menu and the split bars do so today, and a menu bar or keyboard shortcut
// is added the same way, as an item of its own builder sending a code here.
#pragma once

#include "platform/FourCharCode.h"
#include "viewer/WindowLayout.h"

constexpr FourCharCode kCommandNextUnread = MakeFourCharCode("nxtU");
constexpr FourCharCode kCommandPrevUnread = MakeFourCharCode("prvU");
constexpr FourCharCode kCommandMarkAllRead = MakeFourCharCode("mrkA");
constexpr FourCharCode kCommandMarkRead = MakeFourCharCode("mark");
constexpr FourCharCode kCommandHold = MakeFourCharCode("hold");
constexpr FourCharCode kCommandUnhold = MakeFourCharCode("uhld");
constexpr FourCharCode kCommandSubscribe = MakeFourCharCode("newS");
constexpr FourCharCode kCommandRefresh = MakeFourCharCode("rfsh");
constexpr FourCharCode kCommandUnsubscribe = MakeFourCharCode("rmv ");
constexpr FourCharCode kCommandSearch = MakeFourCharCode("newE");
constexpr FourCharCode kCommandDontFind = MakeFourCharCode("Dfnd");
constexpr FourCharCode kCommandShowInfo = MakeFourCharCode("getI");
constexpr FourCharCode kCommandShowList = MakeFourCharCode("sRLW");
// The shell answers this one: its keyword filter window.
constexpr FourCharCode kCommandShowFilter = MakeFourCharCode("sNFW");
constexpr FourCharCode kCommandDistribute = MakeFourCharCode("Mobl");
constexpr FourCharCode kCommandBack = MakeFourCharCode("Back");
constexpr FourCharCode kCommandForward = MakeFourCharCode("Fwrd");
constexpr FourCharCode kCommandStop = MakeFourCharCode("Stop");
constexpr FourCharCode kCommandReload = MakeFourCharCode("Rlod");
constexpr FourCharCode kCommandSnapBack = MakeFourCharCode("Snap");
constexpr FourCharCode kCommandOpenInBrowser = MakeFourCharCode("opnB");
constexpr FourCharCode kCommandOpenInBrowserAlter = MakeFourCharCode("opBA");
constexpr FourCharCode kCommandHomeInBrowser = MakeFourCharCode("opnH");
constexpr FourCharCode kCommandCopyLink = MakeFourCharCode("LCpy");
constexpr FourCharCode kCommandBigger = MakeFourCharCode("Bigg");
constexpr FourCharCode kCommandSmaller = MakeFourCharCode("Smal");
constexpr FourCharCode kCommandDownloadEnclosure = MakeFourCharCode("lPod");
// A click on the headline list (not a command of any control of its own).
constexpr FourCharCode kCommandHeadlineClicked = MakeFourCharCode("HLst");
// The split bars' 'AdjW', 'AdjD', 'ZomH' and 'ZomV' are the core's (viewer/WindowLayout.h).

// The alternate way of a command: Alt held.
bool IsAlternateKeyHeld();
