// Drovik's messages: the download order ('Drvk'/'Drvk') read with
// ParseDownloadOrder into the download list, 'Cntd' answering how many
// downloads run or wait, and the report 'Rssv'/'DLdn' to Varnoke after each
// finished download. The window's 'Show' is installed by the window.
#pragma once

#include "agents/download/DownloadList.h"
#include "platform/FourCharCode.h"

#include <functional>

// Varnoke's creator and the class and ID of its "downloaded" message. The
// message's direct parameter is the order's address, byte for byte (Varnoke
// matches its items by their whole enclosure address), with no reply.
constexpr FourCharCode kCreatorVarnokeApp = MakeFourCharCode("Rssv");
constexpr FourCharCode kEventDidDownloadEnclosure = MakeFourCharCode("DLdn");

// Installs the order and 'Cntd' for `list` (which must outlive them) and
// reports each finished download to Varnoke. `ordered` is called after each
// order taken (the window comes forward).
void InstallDownloadAgent(DownloadList& list, std::function<void()> ordered);

// Sends 'Rssv'/'DLdn' with `url`; a Varnoke that is not running is logged.
OSStatus TellVarnokeDownloadFinished(const std::string& url);
