// The handlers of the messages Varnoke accepts. Each reads and limits its own
// parameter, then hands the result to the viewer or the ticker; with no
// viewer window the queries answer empty values.
#include "shell/Application.h"

#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Processes.h"
#include "platform/UnicodeText.h"
#include "shell/LaunchArguments.h"
#include "shell/ShellTargets.h"
#include "shell/SubscriptionTransfer.h"
#include "ticker/TickerMessage.h"

#include <filesystem>
#include <optional>

bool ReadTextParameter(std::string_view parameter, size_t limit, std::string& text)
{
    parameter = parameter.substr(0, std::min(parameter.find('\0'), parameter.size()));
    if (parameter.empty())
        return false;
    text.assign(parameter);
    CutUTF8Text(text, limit);
    return true;
}

/* ---- Application events ---- */

OSStatus HandleOpenApplication(std::string_view, std::string&)
{
    RunStartupSequence();
    return kNoErr;
}

OSStatus HandleQuitApplication(std::string_view, std::string&)
{
    RunQuitSequence();
    return kNoErr;
}

OSStatus HandleReopenApplication(std::string_view, std::string&)
{
    ShellViewer* viewer = GetShellViewer();
    if (viewer && !viewer->IsVisible())
        viewer->ShowAndBringToFront();
    return kNoErr;
}

OSStatus HandleGetURL(std::string_view parameter, std::string&)
{
    std::string url;
    if (!ReadTextParameter(parameter, kURLParameterLimit, url))
        return kMessageParamErr;
    RunStartupSequence();
    ShellViewer* viewer = GetShellViewer();
    std::optional<std::string> feed = FeedSubscriptionPart(url);
    if (!viewer) {
        LogInfo("no viewer window for %s %s", feed ? "subscribing" : "loading", url.c_str());
        return kNoErr;
    }
    if (feed)
        viewer->SubscribeURL(*feed);
    else
        viewer->LoadURL(url);
    return kNoErr;
}

/* ---- Varnoke's own class ---- */

OSStatus HandleDragSubscription(std::string_view, std::string&)
{
    if (ShellViewer* viewer = GetShellViewer())
        viewer->DragOutSubscription();
    return kNoErr;
}

static int32_t LookUpProcessID(std::string_view name)
{
    return GetProcessIDFromName(name);
}

OSStatus HandleShowTickerMessage(std::string_view parameter, std::string&)
{
    std::string text;
    if (!ReadTextParameter(parameter, kTickerMessageTextLimit, text))
        return kMessageParamErr;
    std::optional<TickerMessage> message = ParseTickerMessage(text, LookUpProcessID);
    if (!message)
        return kGenericErr;
    ShellTicker* ticker = GetShellTicker();
    if (!ticker) {
        LogFailure("no ticker for the message from %s", message->source.c_str());
        return kNoErr;
    }
    ticker->RegisterMessage(*message);
    return kNoErr;
}

OSStatus HandleTellTitleRJ(std::string_view, std::string& reply)
{
    if (ShellViewer* viewer = GetShellViewer())
        reply = viewer->GetCurrentTitleRJ();
    return kNoErr;
}

OSStatus HandleTellTitle(std::string_view, std::string& reply)
{
    if (ShellViewer* viewer = GetShellViewer())
        reply = viewer->GetCurrentTitle();
    return kNoErr;
}

OSStatus HandleTellURL(std::string_view, std::string& reply)
{
    if (ShellViewer* viewer = GetShellViewer())
        reply = viewer->GetCurrentURL();
    return kNoErr;
}

OSStatus HandleFilterByWord(std::string_view parameter, std::string&)
{
    std::string keyword;
    if (!ReadTextParameter(parameter, kKeywordParameterLimit, keyword))
        return kMessageParamErr;
    if (ShellViewer* viewer = GetShellViewer())
        viewer->FilterKeyword(keyword);
    else
        LogInfo("no viewer window to search for %s", keyword.c_str());
    return kNoErr;
}

// The address must arrive whole: one cut to fit, or cut at a NUL, could
// equal another item's shorter enclosure and mark the wrong item.
bool ReadDownloadedAddress(std::string_view parameter, std::string& url)
{
    if (parameter.ends_with('\0'))
        parameter.remove_suffix(1);
    if (parameter.empty() || parameter.size() > kURLParameterLimit || parameter.find('\0') != std::string_view::npos)
        return false;
    url.assign(parameter);
    return true;
}

OSStatus HandleDidDownload(std::string_view parameter, std::string&)
{
    std::string url;
    if (!ReadDownloadedAddress(parameter, url)) {
        LogFailure("a download report that is not one whole address is refused (%zu bytes)", parameter.size());
        return kMessageParamErr;
    }
    if (ShellViewer* viewer = GetShellViewer())
        viewer->MarkDownload(url);
    else
        LogInfo("no viewer window to mark %s downloaded", url.c_str());
    return kNoErr;
}

OSStatus HandleTellWebLoading(std::string_view, std::string& reply)
{
    ShellViewer* viewer = GetShellViewer();
    reply = EncodeReplyBoolean(viewer && viewer->IsWebLoading());
    return kNoErr;
}

OSStatus HandleTellWebBounds(std::string_view, std::string& reply)
{
    WebBounds bounds;
    if (ShellViewer* viewer = GetShellViewer())
        bounds = viewer->GetWebBounds();
    reply = EncodeReplyRect(bounds.top, bounds.left, bounds.bottom, bounds.right);
    return kNoErr;
}

// The path must be absolute: the sender's working folder is not ours.
static bool ReadPathParameter(std::string_view parameter, std::filesystem::path& path)
{
    std::string text;
    if (parameter.size() > kPathParameterLimit)
        return false;
    if (!ReadTextParameter(parameter, kPathParameterLimit, text) || !text.starts_with('/'))
        return false;
    path = text;
    return true;
}

// Runs `transfer` on the file the parameter names; its message is the reply.
static OSStatus HandleSubscriptionTransfer(std::string_view parameter, std::string& reply,
                                           TransferOutcome (*transfer)(const std::filesystem::path&))
{
    std::filesystem::path file;
    if (!ReadPathParameter(parameter, file))
        return kMessageParamErr;
    TransferOutcome outcome = transfer(file);
    reply = outcome.message;
    return outcome.status;
}

OSStatus HandleImportSubscriptions(std::string_view parameter, std::string& reply)
{
    return HandleSubscriptionTransfer(parameter, reply, ImportSubscriptionsFromOpml);
}

OSStatus HandleExportSubscriptions(std::string_view parameter, std::string& reply)
{
    return HandleSubscriptionTransfer(parameter, reply, ExportSubscriptionsToOpml);
}

/* ---- Installation ---- */

void InstallApplicationMessageHandlers()
{
    // Columns: class, ID, handler; in the order the table gives them.
    struct {
        FourCharCode eventClass;
        FourCharCode eventID;
        OSStatus (*handler)(std::string_view, std::string&);
    } const kHandlers[] = {
        {kEventClassAevt, kEventOpenApplication, HandleOpenApplication},
        {kEventClassAevt, kEventQuitApplication, HandleQuitApplication},
        {kEventClassAevt, kEventReopenApplication, HandleReopenApplication},
        {kEventClassRssv, kEventDragSubscription, HandleDragSubscription},
        {kEventClassRssv, kEventShowTickerMessage, HandleShowTickerMessage},
        {kEventClassRssv, kEventTellTitleRJ, HandleTellTitleRJ},
        {kEventClassRssv, kEventTellTitle, HandleTellTitle},
        {kEventClassRssv, kEventTellURL, HandleTellURL},
        {kEventClassRssv, kEventFilterByWord, HandleFilterByWord},
        {kEventClassRssv, kEventDidDownload, HandleDidDownload},
        {kEventClassGURL, kEventGetURL, HandleGetURL},
        {kEventClassRssv, kEventTellWebLoading, HandleTellWebLoading},
        {kEventClassRssv, kEventTellWebBounds, HandleTellWebBounds},
        {kEventClassRssv, kEventImportSubscriptions, HandleImportSubscriptions},
        {kEventClassRssv, kEventExportSubscriptions, HandleExportSubscriptions},
    };
    for (const auto& entry : kHandlers)
        InstallMessageHandler(entry.eventClass, entry.eventID, entry.handler);
}
