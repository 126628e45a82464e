// Saves pictures of Tarvish's windows into the folder named by the first
// argument: the status window showing a refused order (tarvish-status.png)
// and the upload form filled in (tarvish-form.png). The refusal is a real
// one: an order for a file:// address read by the controller.
#include "ShotSupport.h"
#include "agents/common/AgentOrders.h"
#include "agents/upload/Tarvish.h"
#include "agents/upload/gui/TarvishUploadForm.h"
#include "agents/upload/gui/TarvishWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tarvish_shots <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QTemporaryFile page;
    if (!page.open()) {
        std::fprintf(stderr, "cannot make a page to upload\n");
        return 1;
    }

    TarvishWindow window;
    SetTarvishFailureReport([&window](const std::string& text) { window.ShowFailure(QString::fromStdString(text)); });
    // Only the refusal's report matters here: it fills the window.
    (void)ReadUploadOrder(BuildUploadOrder({page.fileName().toStdString(), "file:///home/joe/.profile", "joe"}));
    window.SetOrderCount(2);
    int failures = SaveShot(window, folder + "/tarvish-status.png") ? 0 : 1;

    TarvishUploadForm* form = window.OpenUploadForm();
    form->FileField()->setText("~/.local/share/varnoke/varnoke.html");
    form->UploadField()->setText("ftp://ftp.example.org/public_html/news.html");
    form->UserField()->setText("joe");
    form->PasswordField()->setText("not shown");
    failures += SaveShot(*form, folder + "/tarvish-form.png") ? 0 : 1;
    SetTarvishFailureReport(nullptr);
    return failures == 0 ? 0 : 1;
}
