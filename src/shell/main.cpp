// Varnoke's entry point: installs the message handlers, claims the program's
// name on the session bus (or hands the arguments to the copy that already
// runs), prepares the support folder and runs the event loop.
#include "feeds/Restrictions.h"
#include "net/HttpClient.h"
#include "platform/Desktop.h"
#include "platform/EventLoop.h"
#include "platform/Graphics.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Tasks.h"
#include "rsslistwindow/RssListWindow.h"
#include "settings/Environs.h"
#include "settingswindow/SettingsWindow.h"
#include "shell/Agents.h"
#include "shell/Application.h"
#include "shell/ShellTargets.h"
#include "shell/ShellTray.h"
#include "shell/SubscriptionTransfer.h"
#include "shell/SupportFolder.h"
#include "shell/SyncOptions.h"
#include "ticker/Filters.h"
#include "tickerwindow/NewsFilterWindow.h"
#include "tickerwindow/TickerWindow.h"
#include "window/ViewerWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>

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

// Each argument becomes a 'GURL' message; none at all means "open" and "show".
static int HandOverToRunningCopy(const QStringList& arguments)
{
    std::vector<std::pair<FourCharCode, std::string>> messages;
    for (const QString& argument : arguments)
        messages.emplace_back(kEventGetURL, argument.toStdString());
    if (messages.empty()) {
        messages.emplace_back(kEventOpenApplication, std::string());
        messages.emplace_back(kEventReopenApplication, std::string());
    }
    for (const auto& [eventID, text] : messages) {
        FourCharCode eventClass = eventID == kEventGetURL ? kEventClassGURL : kEventClassAevt;
        MessageReply answer = SendMessageWithReply(kCreatorVarnoke, eventClass, eventID, text, kHandOverTimeoutTicks);
        if (answer.result != kNoErr) {
            LogFailure("the running Varnoke did not take %s (%d)", FourCharCodeToString(eventID).c_str(),
                       int(answer.result));
            return 1;
        }
    }
    return 0;
}

/* ---- --import and --export ---- */

constexpr int kUsageExitStatus = 2;
constexpr uint32_t kTransferTimeoutTicks = 60 * 120; // a large list in a busy copy

// The order of "--import FILE" or "--export FILE": the message it becomes.
static std::optional<FourCharCode> TransferOption(std::string_view option)
{
    if (option == "--import")
        return kEventImportSubscriptions;
    if (option == "--export")
        return kEventExportSubscriptions;
    return std::nullopt;
}

// Performs the order without opening a window: handed to the running copy
// when there is one (it holds the tree and would save over a changed file),
// else on the subscriptions file directly. Exit status 0 on success.
static int RunTransferOrder(int argc, char** argv, FourCharCode order)
{
    if (argc != 3 || argv[2][0] == '\0') {
        std::fprintf(stderr, "varnoke: %s needs one file name: varnoke %s FILE.opml\n", argv[1], argv[1]);
        return kUsageExitStatus;
    }
    QCoreApplication application(argc, argv);
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(argv[2], error);
    if (error) {
        std::fprintf(stderr, "varnoke: %s: %s\n", argv[2], error.message().c_str());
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
    if (std::optional<int> status = RunSyncOption(argc, argv))
        return *status;
    if (argc >= 2) {
        if (std::optional<FourCharCode> order = TransferOption(argv[1]))
            return RunTransferOrder(argc, argv, *order);
    }
    AllowWebViewUnderRoot();
    ChooseWebViewDrawing();
    // The web view shares its graphics context with the window's.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnoke"));
    QApplication::setApplicationVersion(QStringLiteral(VARNOKE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("varnoke"));
    QApplication::setQuitOnLastWindowClosed(false);
    QStringList arguments = QApplication::arguments().mid(1);

    ShellOpeners openers;
    openers.initSettings = InitEnvirons;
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
    switch (OwnMessageName(kCreatorVarnoke)) {
    case NameOwnership::kOwnedByOther:
        return HandOverToRunningCopy(arguments);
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

    // The desktop sends no "open" event: give it to ourselves, or the first URL.
    PostToEventLoop([arguments] {
        if (arguments.isEmpty()) {
            DispatchMessage(kEventClassAevt, kEventOpenApplication, {});
            return;
        }
        for (const QString& argument : arguments)
            DispatchMessage(kEventClassGURL, kEventGetURL, argument.toStdString());
    });

    application.exec();
    SetUnreadBadgeDrawer(nullptr);
    ReleaseMessageName();
    return 0;
}
