// The desktop's default applications, as the freedesktop.org files record
// them: which application opens a type (mimeapps.list, then the
// mimeinfo.cache of the installed applications) and how to start it on a
// file (its desktop entry's Exec line). For opening a file as a type it is
// not named as: the feed cache as plain text, never in this program.
#pragma once

#include "platform/Status.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The desktop entry file of the default application for `mimeType`,
// skipping the entries named in `skip` (desktop ids such as
// "varnoke.desktop"); null when none is installed.
std::optional<std::filesystem::path> FindDefaultApplication(std::string_view mimeType,
                                                            const std::vector<std::string>& skip = {});

// The command line the desktop entry `entry` (the file's text) gives for
// opening `file`: its Exec line split as the entry format quotes it, with
// %f, %F, %u and %U standing for the file and the other field codes
// dropped. Empty when the entry has no usable Exec line.
std::vector<std::string> DesktopEntryCommand(std::string_view entry, const std::filesystem::path& file);

// Opens `file` with the default application for `mimeType` (never with
// this program's own entry). kFileNotFoundErr for a missing file,
// kGenericErr when no application is set or it cannot start.
OSStatus OpenFileAsType(const std::filesystem::path& file, std::string_view mimeType);

// The desktop id ("vlc.desktop") `xdg-mime query default mimeType` names,
// run with an argument list (no shell) and given at most a few seconds;
// null when the tool is missing, fails or names none.
std::optional<std::string> QueryDefaultDesktopID(std::string_view mimeType);

// Starts the desktop's default application for `mimeType` on the address
// `url` (a player streaming a film from the web): the application xdg-mime
// names, else the one the desktop's files name, never this program.
// kParamErr for an empty address or type, kGenericErr when no application
// is set or it cannot start.
OSStatus OpenURLAsType(std::string_view url, std::string_view mimeType);
