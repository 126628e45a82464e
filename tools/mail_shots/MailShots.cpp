// Saves pictures of Quenlo's windows: the status window showing a failed
// delivery (quenlo-status.png) and the manual form filled in
// (quenlo-form.png), into the folder named by the first argument.
#include "ShotSupport.h"
#include "agents/mail/MailAgent.h"
#include "agents/mail/gui/MailFormWindow.h"
#include "agents/mail/gui/QuenloStatusWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <cstdio>

static int Save(QWidget* window, const QString& file)
{
    window->show();
    window->raise();
    return SaveShot(*window, file) ? 0 : 1;
}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: mail_shots <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QuenloStatusWindow window;
    window.SetOrderCount(2);
    window.ShowFailure(QString::fromStdString(FormatMailFailure(kSmtpTLSErr)));
    int failures = Save(&window, folder + "/quenlo-status.png");

    MailFormWindow* form = window.MailForm();
    form->findChild<QLineEdit*>("hostField")->setText("smtp.example.org:587");
    form->findChild<QLineEdit*>("fromField")->setText("reader@example.org");
    form->findChild<QLineEdit*>("toField")->setText("phone@example.net");
    form->findChild<QLineEdit*>("subjectField")->setText("Today's news");
    form->findChild<QPlainTextEdit*>("bodyField")
        ->setPlainText("Rain expected over the weekend\nhttps://news.example.org/weather\n\n"
                       "Library opens a new reading room\nhttps://news.example.org/library\n");
    failures += Save(form, folder + "/quenlo-form.png");
    return failures == 0 ? 0 : 1;
}
