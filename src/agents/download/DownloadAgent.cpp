// The order handlers over the download list. An order is taken whole or
// refused whole by its reader; its work only appends to the list, so the
// skeleton's queue empties at once and the list does the waiting.
#include "agents/download/DownloadAgent.h"

#include "agents/common/AgentSkeleton.h"
#include "platform/Log.h"
#include "platform/Messages.h"

#include <algorithm>
#include <cstdint>
#include <limits>

OSStatus TellVarnokeDownloadFinished(const std::string& url)
{
    const OSStatus result = SendMessageNoReply(kCreatorVarnokeApp, kCreatorVarnokeApp, kEventDidDownloadEnclosure, url);
    if (result == kProcessNotFoundErr)
        LogInfo("Varnoke is not running to hear of %s", url.c_str());
    else if (result != kNoErr)
        LogFailure("could not tell Varnoke of %s (%d)", url.c_str(), int(result));
    return result;
}

void InstallDownloadAgent(DownloadList& list, std::function<void()> ordered)
{
    list.SetFinishedAction([](const DownloadEntry& entry) { TellVarnokeDownloadFinished(entry.item.url); });
    InstallAgentOrder(kCreatorDrovik, kEventDownload, [&list, ordered](std::string_view bytes) -> Result<AgentWork> {
        Result<DownloadOrder> order = ParseDownloadOrder(bytes);
        if (!order)
            return RefuseOrder(order.Reason());
        return [&list, ordered, order = std::move(*order)](std::function<void()> finished) {
            list.Add(order);
            if (ordered)
                ordered();
            finished();
        };
    });
    InstallMessageHandler(kCreatorDrovik, kAgentEventCountLoadings, [&list](std::string_view, std::string& reply) {
        // Waiting downloads count too: Varnoke must not quit them away.
        const size_t count = std::min<size_t>(list.CountActive(), std::numeric_limits<int16_t>::max());
        reply = EncodeReplyShort(int16_t(count));
        return kNoErr;
    });
}
