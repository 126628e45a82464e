// Saves a picture of each pane of the settings window, filled from the
// settings of a scratch home: settings-<pane>.png into the folder named by
// the first argument.
#include "settings/CurrentSettings.h"
#include "settingswindow/SettingsWindow.h"

#include <QApplication>
#include <QTabWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: settings_shots <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    LoadSettings();
    SettingsWindow* window = OpenSettingsWindow();
    const char* const names[] = {"general", "headlines", "description", "ticker", "distribution"};
    int failures = 0;
    for (int pane = 0; pane < window->Tabs()->count(); ++pane) {
        window->Tabs()->setCurrentIndex(pane);
        QApplication::processEvents();
        QString file = folder + QStringLiteral("/settings-%1.png").arg(QLatin1String(names[pane]));
        if (!window->grab().save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            ++failures;
        }
    }
    delete window;
    return failures == 0 ? 0 : 1;
}
