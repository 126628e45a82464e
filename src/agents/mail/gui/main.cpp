// Quenlo, the mail agent: owns its name on the bus, takes Varnoke's mail
// orders, and shows its status window only when a mail fails (or when
// started by hand with --form, the manual form).
#include "agents/mail/MailAgent.h"
#include "agents/mail/gui/MailFormWindow.h"
#include "agents/mail/gui/QuenloStatusWindow.h"

#include <QApplication>

int main(int argc, char** argv)
{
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
    if (application.arguments().contains("--form"))
        window.ShowMailForm();
    const int result = application.exec();
    StopAgentSkeleton();
    return result;
}
