// Starting Varnoke when the user logs in: the desktop's autostart entry
// $XDG_CONFIG_HOME/autostart/varnoke.desktop, written to run this install's
// varnoke and removed again. The setting that asks for it is the settings
// layer's; this file only writes and removes the entry.
#pragma once

#include "platform/Status.h"

#include <filesystem>
#include <string>

// $XDG_CONFIG_HOME/autostart/varnoke.desktop.
std::filesystem::path GetLoginStartEntryPath();

// The entry's text for the program at `program`, quoted as the desktop's
// Exec key wants it.
std::string MakeLoginStartEntry(const std::filesystem::path& program);

// Writes the entry (atomically, creating the folder) when `start`, else
// removes it; a missing entry is already removed. kFileNotFoundErr when the
// program's folder is unknown; otherwise the write's or the removal's status.
OSStatus SetStartAtLogin(bool start);

// Whether the entry is there now.
bool IsStartAtLoginEntryPresent();
