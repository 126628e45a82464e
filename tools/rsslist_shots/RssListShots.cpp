// Saves a picture of the preset feed list window: the shipped catalogue
// with its first group expanded, one feed of it subscribed in a viewer
// opened over a scratch home, and another selected. rsslist.png goes into
// the folder named by the first argument.
#include "rsslistwindow/RssListModel.h"
#include "rsslistwindow/RssListWindow.h"
#include "settings/CurrentSettings.h"
#include "viewer/ViewerIdle.h"
#include "viewer/ViewerOperations.h"

#include <QAction>
#include <QApplication>
#include <QTreeView>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: rsslist_shots <folder>\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/rsslist.png");
    LoadSettings();
    OpenNewsViewerCore(std::make_unique<LoggingViewerPresenter>());
    // Nothing is fetched: the picture needs the tree, not the news.
    StopViewerIdleTick();

    RssListWindow* window = OpenRssListWindow();
    window->resize(720, 560);
    window->show();
    RssListModel* model = window->Model();
    if (model->rowCount() == 0) {
        std::fprintf(stderr, "rsslist_shots: no catalogue beside the program\n");
        return 1;
    }
    const QModelIndex group = model->index(0, 0);
    window->View()->expand(group);
    QItemSelectionModel* selection = window->View()->selectionModel();
    selection->select(model->index(1, 0, group), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    window->SubscribeRssListWindow();
    selection->select(model->index(3, 0, group), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QApplication::processEvents();
    const bool saved = window->grab().save(file);
    if (!saved)
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    CloseRssListWindow();
    CloseNewsViewerCore();
    return saved ? 0 : 1;
}
