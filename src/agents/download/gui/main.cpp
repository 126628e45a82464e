// Drovik, the enclosure download agent: owns org.varnoke.Drvk, takes
// Varnoke's download orders into its list and shows them in its window.
// Quitting cancels what runs and deletes only the unfinished files it made.
#include "agents/common/AgentSkeleton.h"
#include "agents/download/DownloadAgent.h"
#include "agents/download/DownloadList.h"
#include "agents/download/gui/DownloadWindow.h"
#include "net/NetworkAccess.h"
#include "platform/CommandLine.h"
#include "platform/EventLoop.h"
#include "platform/Log.h"

#include <QApplication>

constexpr CommandLineSyntax kDrovikSyntax{
    "drovik", "", 0, 0, "Downloads the enclosures Varnoke orders; normally started by Varnoke.", {}};

int main(int argc, char** argv)
{
    if (std::optional<int> status = AnswerCommandLine(ParseCommandLine(kDrovikSyntax, argc, argv)))
        return *status;
    QApplication application(argc, argv);
    QApplication::setApplicationName("drovik");
    // Closing the window leaves Drovik running; Varnoke quits it.
    QApplication::setQuitOnLastWindowClosed(false);

    // The proxies, read as the reader reads them; their credentials are read
    // when a proxy asks for them.
    (void)ReadProxySettings();
    DownloadList list(DownloadSettings{GetUserDownloadFolders()});
    DownloadWindow window(list);
    InstallDownloadAgent(list, [&window] { window.BringForward(); });
    InstallMessageHandler(kCreatorDrovik, kEventShow, [&window](std::string_view, std::string&) {
        window.BringForward();
        return kNoErr;
    });
    if (StartAgentSkeleton(kCreatorDrovik) != NameOwnership::kOwned)
        return 1;
    // A log-out or a kill ends like a quit: the unfinished files go.
    InstallQuitSignalHandler([] { QuitApplicationEventLoop(); });
    window.show();
    const int result = application.exec();
    list.CancelAll();
    StopAgentSkeleton();
    LogInfo("Drovik ends");
    return result;
}
