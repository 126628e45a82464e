// Starting Varnoke's own programs and finding running programs by name.
// Talking to them is Messages.h's business.
#pragma once

#include "platform/FourCharCode.h"
#include "platform/Status.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

// Runs `<agent folder>/<executableName>` detached (it outlives Varnoke and
// is not its child to wait for), with no arguments, in that folder (the
// install folder unless GetAgentFolder names another).
// kParamErr for an empty name or one holding '/' or naming "." or "..";
// kFileNotFoundErr (-43) when the program is missing or not executable;
// kGenericErr when it could not be started. Cost: one fork and exec.
OSStatus LaunchApplicationInInstallFolder(std::string_view executableName);

// Whether the bus's service file for `creator`'s name is installed beside
// this program: <install folder>/../share/dbus-1/services/<name>.service,
// naming that name and <install folder>/<executableName> as its program. A
// file that names another copy (an older install) does not count. Cost:
// reads one small file.
bool IsOwnServiceFileInstalled(const std::filesystem::path& installFolder, std::string_view executableName,
                               FourCharCode creator);

// Starts one of the system's agents. When its service file is installed
// beside this program and the bus knows it, the bus starts it, so that two
// programs asking at once never start two copies; otherwise it runs as
// LaunchApplicationInInstallFolder runs it. $VARNOKE_AGENT_FOLDER, when set,
// always wins: the program is run from there. Statuses as
// LaunchApplicationInInstallFolder; it does not wait for the agent.
OSStatus LaunchAgentProgram(std::string_view executableName, FourCharCode creator);

// The process id of the first running program of this user (in process-id
// order) whose name is `name`, ignoring case and diacritical marks ("varnoke"
// finds "Värnoke"). A program's names are its command name (which the kernel
// cuts to 15 bytes) and the last part of its argv[0]. Kernel threads and
// other users' processes are not considered. 0 for an empty name or no match.
// Cost: reads two small /proc files for every process.
int32_t GetProcessIDFromName(std::string_view name);
