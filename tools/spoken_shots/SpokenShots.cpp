// Draws the spoken-news progress window in two states and saves a picture
// of each into the folder given: spoken-progress.png while the third of
// five items is spoken, spoken-progress-failed.png after a run whose items
// failed (OK in place of Stop). Usage: spoken_shots FOLDER
#include "ShotSupport.h"
#include "dialogs/SpokenProgressWindow.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

namespace {

bool Save(SpokenProgressWindow& window, const QString& path)
{
    window.adjustSize();
    if (!SaveShot(window, path))
        return false;
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: spoken_shots FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.path());
    SpokenProgressWindow window;
    window.show();

    SpokenProgress progress;
    progress.total = 5;
    progress.done = 2;
    progress.step = 1;
    progress.errors = 1;
    progress.errorMessage = "Failed to transform text to sound.";
    progress.headline = "Port strike ends after nine days: dock workers return on Wednesday";
    window.ShowProgress(progress);
    if (!Save(window, folder.filePath("spoken-progress.png")))
        return 1;

    progress.done = progress.errors = 5;
    progress.status = SpokenRunStatus::kFailed;
    progress.converterMissing = true;
    progress.ended = true;
    progress.headline.clear();
    window.ShowProgress(progress);
    return Save(window, folder.filePath("spoken-progress-failed.png")) ? 0 : 1;
}
