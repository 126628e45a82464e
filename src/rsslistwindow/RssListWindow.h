// The preset feed list window: the shipped catalogue's groups and feeds in a
// tree, a toolbar button that subscribes the selected feeds in the viewer,
// and drags of feeds into the viewer's subscription pane. The catalogue is
// read when the window opens and freed when it closes; the window's bounds
// are kept in the preferences. It reaches the viewer only through the
// viewer core's calls and is told of tree changes by its watcher hook.
#pragma once

#include "importexport/RssList.h"

#include <QWidget>

#include <filesystem>

class QAction;
class QTreeView;
class RssListModel;

class RssListWindow : public QWidget {
    Q_OBJECT
public:
    explicit RssListWindow(RssList list, QWidget* parent = nullptr);
    ~RssListWindow() override;

    QTreeView* View() const { return m_view; }
    RssListModel* Model() const { return m_model; }
    QAction* SubscribeAction() const { return m_subscribe; }

    // Subscribes every selected feed not subscribed yet, in list order, and
    // draws its group again. Returns how many were subscribed.
    int SubscribeRssListWindow();
    // Every row again, and the button's state (the viewer's tree changed).
    void UpdateRssListWindow();
    // Stores the window's bounds as the preferences' entry for this window.
    void SaveBounds() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void RestoreBounds();
    void UpdateSubscribeAction();

    RssListModel* m_model = nullptr;
    QTreeView* m_view = nullptr;
    QAction* m_subscribe = nullptr;
};

// Opens the window on the catalogue in `folder` (a window already open is
// closed first); the shipped catalogue when `folder` is empty.
RssListWindow* OpenRssListWindow(const std::filesystem::path& folder = {});
// Shows the window and brings it to the front, opening it when needed ('sRLW').
RssListWindow* ShowRssListWindow();
// The 'sRLW' command's form for the shell's openers.
void ShowRssListWindowCommand();
void HideRssListWindow();
// Saves the bounds and frees the window with its catalogue (also at quit).
void CloseRssListWindow();
// Redraws every row of the open window; nothing when none is open.
void UpdateRssListWindow();
bool IsRssListWindowVisible();
// The open window; null when none is open.
RssListWindow* GetRssListWindow();
