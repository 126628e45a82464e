// Tarvish, the upload agent: owns org.varnoke.Trvs, takes 'Trvs'/'Upld'
// orders from Varnoke and uploads each with curl. Its status window stays
// hidden until an upload fails or an order is refused.
#include "agents/common/AgentOrders.h"
#include "agents/common/AgentSkeleton.h"
#include "agents/upload/Tarvish.h"
#include "agents/upload/gui/TarvishWindow.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kUsageExitStatus = 2;
constexpr int kNameTakenExitStatus = 1;

void PrintUsage()
{
    std::printf("usage: tarvish [--form]\n"
                "Uploads the news page Varnoke orders with curl; normally started by Varnoke.\n"
                "  --form     open the form for an upload by hand\n"
                "  --help     show this text\n"
                "  --version  show the version\n");
}

} // namespace

int main(int argc, char** argv)
{
    bool openForm = false;
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--help") == 0) {
            PrintUsage();
            return 0;
        }
        if (std::strcmp(argv[index], "--version") == 0) {
            std::printf("tarvish %s\n", VARNOKE_VERSION);
            return 0;
        }
        if (std::strcmp(argv[index], "--form") == 0) {
            openForm = true;
            continue;
        }
        std::fprintf(stderr, "tarvish: unknown option %s (try --help)\n", argv[index]);
        return kUsageExitStatus;
    }

    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false); // it quits when Varnoke says so
    TarvishWindow window;
    window.FollowAgentQueue();
    SetTarvishFailureReport([&window](const std::string& text) { window.ShowFailure(QString::fromStdString(text)); });
    InstallTarvishOrders();
    if (StartAgentSkeleton(kCreatorTarvish) != NameOwnership::kOwned)
        return kNameTakenExitStatus;
    if (openForm)
        window.OpenUploadForm();
    const int status = application.exec();
    SetTarvishFailureReport(nullptr);
    StopAgentSkeleton();
    return status;
}
