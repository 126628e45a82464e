// Quenlo, the mail agent: owns its name on the bus, takes Varnoke's mail
// orders, and shows its status window only when a mail fails (or when
// started by hand with --form, the manual form).
#include "agents/mail/MailAgent.h"
#include "agents/mail/gui/MailFormWindow.h"
#include "agents/mail/gui/QuenloStatusWindow.h"
#include "platform/CommandLine.h"

#include <QApplication>

constexpr CommandLineOption kQuenloOptions[] = {{"--form", "", "open the form for a mail by hand"}};
constexpr CommandLineSyntax kQuenloSyntax{
    "quenlo", "", 0, 0, "Sends the news mail Varnoke orders; normally started by Varnoke.", kQuenloOptions};

int main(int argc, char** argv)
{
    const CommandLine line = ParseCommandLine(kQuenloSyntax, argc, argv);
    if (std::optional<int> status = AnswerCommandLine(line))
        return *status;
    QApplication application(argc, argv);
    application.setApplicationName("Quenlo");
    application.setQuitOnLastWindowClosed(false);

    QuenloStatusWindow window;
    window.FollowAgentQueue();
    MailAgentHooks hooks;
    hooks.deliver = DeliverMailPart;
    hooks.failed = [&window](int32_t, const std::string& text) { window.ShowFailure(QString::fromStdString(text)); };
    InstallMailOrder(std::move(hooks));

    if (StartAgentSkeleton(kCreatorQuenlo) != NameOwnership::kOwned)
        return 1;
    if (line.Has("--form"))
        window.ShowMailForm();
    const int result = application.exec();
    StopAgentSkeleton();
    return result;
}
