// The shell's own targets: how the modules that open windows at start-up are
// opened, and the application commands the shell answers itself. The viewer
// and the ticker it talks to through their faces (ShellViewer, ShellTicker);
// until they open, the shell answers as it does when no viewer window exists.
#pragma once

#include "platform/FourCharCode.h"
#include "platform/Status.h"
#include "ticker/ShellTicker.h"
#include "viewer/ShellViewer.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

// The modules that open windows at start-up register how to open them.
struct ShellOpeners {
    std::unique_ptr<ShellViewer> (*openViewer)() = nullptr;
    std::unique_ptr<ShellTicker> (*openTicker)() = nullptr;
    void (*initSettings)() = nullptr;
    void (*initFilters)() = nullptr;
    void (*initProxy)() = nullptr;
    void (*openPresetList)() = nullptr; // the 'sRLW' command: shows the preset feed list
    void (*closePresetList)() = nullptr;
    void (*openNewsFilterWindow)() = nullptr; // the 'sNFW' command
    void (*openSettingsWindow)() = nullptr;   // the 'pref' command
    // Applies and closes the settings window before the viewer closes at
    // quit, so that edits still open are kept.
    void (*closeSettingsWindow)() = nullptr;
    // The desktop's services for the commands that open pages and files;
    // without them those commands log what they would have opened.
    OSStatus (*launchURL)(std::string_view url) = nullptr;
    OSStatus (*openFile)(const std::filesystem::path& file) = nullptr;
};

void SetShellOpeners(const ShellOpeners& openers);
const ShellOpeners& GetShellOpeners();

// The application commands are the viewer face's (viewer/ShellViewer.h).

// Performs an application command. Answers whether the event counts as
// handled: 'sNFW', 'pref', 'sRLW', 'sNVW' and the syndication links are, the others are
// performed and still left to other handlers, as is every command not listed.
bool ProcessShellCommand(FourCharCode command);
// Whether the command can be chosen now ('sHOT' only while the viewer holds hot news).
bool IsShellCommandEnabled(FourCharCode command);

// Null until the start-up sequence opened them (or when no module provides
// them). The shell owns both and deletes them after their Close at quit.
ShellViewer* GetShellViewer();
// Puts `viewer` where the start-up sequence puts the one it opens, for a
// process that opens its viewer core itself and still wants the shell's
// messages to reach it; null drops the one in place.
void SetShellViewer(std::unique_ptr<ShellViewer> viewer);
ShellTicker* GetShellTicker();
