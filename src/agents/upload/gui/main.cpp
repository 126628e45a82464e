// Tarvish, the upload agent: owns org.varnoke.Trvs, takes 'Trvs'/'Upld'
// orders from Varnoke and uploads each with curl. Its status window stays
// hidden until an upload fails or an order is refused.
#include "agents/common/AgentOrders.h"
#include "agents/common/AgentSkeleton.h"
#include "agents/upload/Tarvish.h"
#include "agents/upload/gui/TarvishWindow.h"
#include "platform/CommandLine.h"

#include <QApplication>

namespace {

constexpr int kNameTakenExitStatus = 1;

constexpr CommandLineOption kOptions[] = {{"--form", "", "open the form for an upload by hand"}};
constexpr CommandLineSyntax kSyntax{
    "tarvish", "", 0, 0, "Uploads the news page Varnoke orders with curl; normally started by Varnoke.", kOptions};

} // namespace

int main(int argc, char** argv)
{
    const CommandLine line = ParseCommandLine(kSyntax, argc, argv);
    if (std::optional<int> status = AnswerCommandLine(line))
        return *status;
    const bool openForm = line.Has("--form");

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
