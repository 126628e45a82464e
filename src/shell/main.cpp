// Varnoke's entry point: installs the message handlers, claims the program's
// name on the session bus (or hands the arguments to the copy that already
// runs), prepares the support folder and runs the event loop.
#include "dialogs/AccountSheet.h"
#include "feeds/Restrictions.h"
#include "filters/Filters.h"
#include "net/HttpClient.h"
#include "platform/CommandLine.h"
#include "platform/EventLoop.h"
#include "platform/Graphics.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Tasks.h"
#include "platform/gui/Desktop.h"
#include "rsslistwindow/RssListWindow.h"
#include "settings/CurrentSettings.h"
#include "settingswindow/SettingsWindow.h"
#include "shell/Agents.h"
#include "shell/Application.h"
#include "shell/LaunchArguments.h"
#include "shell/ShellTargets.h"
#include "shell/ShellTray.h"
#include "shell/SubscriptionTransfer.h"
#include "shell/SupportFolder.h"
#include "shell/SyncDuty.h"
#include "shell/SyncOptions.h"
#include "tickerwindow/NewsFilterWindow.h"
#include "tickerwindow/TickerWindow.h"
#include "window/ViewerWindow.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unistd.h>

// Reads the proxy settings in a worker: resolving the proxy host waits on the
// network, and requests started meanwhile wait for it.
static WorkerTask InitProxyTask()
{
    co_await HttpInitProxy();
    HttpInitProxyAuth();
}

static void InitProxy()
{
    StartWorkerTask(InitProxyTask());
}

static constexpr uint32_t kHandOverTimeoutTicks = 60 * 30; // the running copy may be starting up

// Each argument becomes its message (an address 'GURL', a list an import);
// none at all means "open" and "show".
static int HandOverToRunningCopy(std::vector<LaunchMessage> messages)
{
    if (messages.empty()) {
        messages.push_back({kEventClassAevt, kEventOpenApplication, {}});
        messages.push_back({kEventClassAevt, kEventReopenApplication, {}});
    }
    for (const LaunchMessage& message : messages) {
        MessageReply answer = SendMessageWithReply(kCreatorVarnoke, message.eventClass, message.eventID,
                                                   message.parameter, kHandOverTimeoutTicks);
        if (answer.result != kNoErr) {
            LogFailure("the running Varnoke did not take %s (%d) %s", FourCharCodeToString(message.eventID).c_str(),
                       int(answer.result), answer.reply.c_str());
            return 1;
        }
    }
    return 0;
}

/* ---- The command line ---- */

constexpr CommandLineOption kVarnokeOptions[] = {
    {"--import", "FILE.opml", "add the feeds of an OPML list to the subscriptions"},
    {"--export", "FILE.opml", "write every subscribed feed to an OPML list"},
    {"--add-account", "URL USER", "add an aggregator account (the API password is read from standard input)"},
    {"--insecure", "", "let the account being added use plain http to a server that is not this machine"},
    {"--sync-now", "", "ask the running Varnoke to synchronise its aggregator accounts at once"},
};
constexpr CommandLineSyntax kVarnokeSyntax{
    "varnoke",
    "[ADDRESS|FILE.opml...]",
    0,
    kAnyOperandCount,
    "Reads news feeds. A feed: or feeds: address subscribes, a web address is shown, an OPML list is\n"
    "imported; a Varnoke that runs already is handed the arguments.",
    kVarnokeOptions};

constexpr uint32_t kTransferTimeoutTicks = 60 * 120; // a large list in a busy copy

// The order of "--import FILE" or "--export FILE" and its file; null when
// neither was given.
struct TransferOrder {
    FourCharCode order;
    std::string file;
};

static std::optional<TransferOrder> ReadTransferOrder(const CommandLine& line)
{
    for (const GivenOption& option : line.options) {
        if (option.name == "--import")
            return TransferOrder{kEventImportSubscriptions, option.values.front()};
        if (option.name == "--export")
            return TransferOrder{kEventExportSubscriptions, option.values.front()};
    }
    return std::nullopt;
}

// Performs the order without opening a window: handed to the running copy
// when there is one (it holds the tree and would save over a changed file),
// else on the subscriptions file directly. Exit status 0 on success.
static int RunTransferOrder(int argc, char** argv, const CommandLine& line, const TransferOrder& transfer)
{
    if (line.options.size() != 1 || !line.operands.empty() || transfer.file.empty()) {
        std::fprintf(stderr, "varnoke: --import and --export take one file name and nothing else (try --help)\n");
        return kUsageExitStatus;
    }
    const FourCharCode order = transfer.order;
    QCoreApplication application(argc, argv);
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(transfer.file, error);
    if (error) {
        std::fprintf(stderr, "varnoke: %s: %s\n", transfer.file.c_str(), error.message().c_str());
        return 1;
    }
    TransferOutcome outcome;
    switch (OwnMessageName(kCreatorVarnoke)) {
    case NameOwnership::kOwnedByOther: {
        MessageReply answer =
            SendMessageWithReply(kCreatorVarnoke, kEventClassRssv, order, file.string(), kTransferTimeoutTicks);
        outcome.status = answer.result;
        outcome.message =
            answer.reply.empty() ? "the running Varnoke answered " + std::to_string(answer.result) : answer.reply;
        break;
    }
    case NameOwnership::kNoBus:
    case NameOwnership::kOwned:
        outcome =
            order == kEventImportSubscriptions ? ImportSubscriptionsFromOpml(file) : ExportSubscriptionsToOpml(file);
        ReleaseMessageName();
        break;
    }
    if (outcome.status != kNoErr) {
        std::fprintf(stderr, "varnoke: %s\n", outcome.message.c_str());
        return 1;
    }
    std::printf("%s\n", outcome.message.c_str());
    return 0;
}

// The web view's page processes cannot run in their sandbox under root (in a
// container, say): without this the web engine stops the whole program.
static void AllowWebViewUnderRoot()
{
    if (::geteuid() != 0 || std::getenv("QTWEBENGINE_DISABLE_SANDBOX"))
        return;
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    LogInfo("running as root: the web view runs without its sandbox");
}

// Without a graphics device Qt draws the window's web view through software
// OpenGL, which costs a core while pages change (a refresh redraws the
// overview page); its own software renderer draws the same pages for a
// sixth of that. A choice made in the environment is left alone.
static void ChooseWebViewDrawing()
{
    if (std::getenv("QT_QUICK_BACKEND") || std::getenv("QSG_RHI_BACKEND") || HasRenderNode())
        return;
    ::setenv("QT_QUICK_BACKEND", "software", 1);
    LogInfo("no graphics device: the web view is drawn in software");
}

int main(int argc, char** argv)
{
    const CommandLine line = ParseCommandLine(kVarnokeSyntax, argc, argv);
    if (std::optional<int> status = AnswerCommandLine(line))
        return *status;
    if (std::optional<int> status = RunSyncOption(line, argc, argv))
        return *status;
    if (std::optional<TransferOrder> transfer = ReadTransferOrder(line))
        return RunTransferOrder(argc, argv, line, *transfer);
    AllowWebViewUnderRoot();
    ChooseWebViewDrawing();
    // The web view shares its graphics context with the window's.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnoke"));
    QApplication::setApplicationVersion(QString::fromUtf8(GetVarnokeVersion()));
    QApplication::setDesktopFileName(QStringLiteral("varnoke"));
    QApplication::setQuitOnLastWindowClosed(false);
    std::error_code noFolder;
    const std::vector<LaunchMessage> messages =
        ReadLaunchArguments(line.operands, std::filesystem::current_path(noFolder));

    ShellOpeners openers;
    openers.initSettings = LoadSettings;
    openers.initFilters = InitNewsFilter;
    openers.initProxy = InitProxy;
    openers.openViewer = OpenViewerWindow;
    openers.openTicker = OpenTickerWindow;
    openers.openNewsFilterWindow = OpenNewsFilterWindowCommand;
    openers.openSettingsWindow = OpenSettingsWindowCommand;
    openers.closeSettingsWindow = CloseSettingsWindow;
    openers.openPresetList = ShowRssListWindowCommand;
    openers.closePresetList = CloseRssListWindow;
    openers.launchURL = LaunchURL;
    openers.openFile = OpenFileWithDesktop;
    SetShellOpeners(openers);
    InstallApplicationMessageHandlers();
    InstallSyncMessageHandlers();
    SetAccountSignIn(SignInSyncAccount);
    switch (OwnMessageName(kCreatorVarnoke)) {
    case NameOwnership::kOwnedByOther:
        return HandOverToRunningCopy(messages);
    case NameOwnership::kNoBus:
        LogFailure("other programs cannot reach Varnoke without a session bus");
        break;
    case NameOwnership::kOwned:
        break;
    }

    SetupSupportFolder();
    LoadRestrictions();
    InstallQuitSignalHandler([] { DispatchMessage(kEventClassAevt, kEventQuitApplication, {}); });
    ShellTray tray;
    SetUnreadBadgeDrawer([&tray](uint32_t unread) { tray.SetUnreadCount(unread); });

    // The desktop sends no "open" event: give it to ourselves, then the
    // arguments' messages, so that a list is imported into the open tree.
    PostToEventLoop([messages] {
        DispatchMessage(kEventClassAevt, kEventOpenApplication, {});
        for (const LaunchMessage& message : messages) {
            MessageReply answer = DispatchMessage(message.eventClass, message.eventID, message.parameter);
            if (answer.result != kNoErr)
                LogFailure("%s not taken (%d) %s", message.parameter.c_str(), int(answer.result), answer.reply.c_str());
            else if (!answer.reply.empty())
                LogInfo("%s", answer.reply.c_str());
        }
    });

    application.exec();
    SetUnreadBadgeDrawer(nullptr);
    ReleaseMessageName();
    return 0;
}
