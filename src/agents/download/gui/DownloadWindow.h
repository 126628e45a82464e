// Drovik's window: the table of downloads (type icon, title and file name,
// progress or state) with Remove and a test download, on the agents'
// status window. It turns clicks into download list calls.
#pragma once

#include "agents/common/gui/AgentStatusWindow.h"

class DownloadList;
class DownloadListModel;
class QPushButton;
class QTableView;

// The test action's download: a small, long-standing sample audio file.
constexpr char kTestDownloadURL[] = "https://upload.wikimedia.org/wikipedia/commons/c/c8/Example.ogg";

class DownloadWindow : public AgentStatusWindow {
    Q_OBJECT

public:
    explicit DownloadWindow(DownloadList& list, QWidget* parent = nullptr);

    // 'Show' and new orders: to the front, as the active window.
    void BringForward();
    void RemoveSelected();
    void AddTestDownload();

    QTableView* Table() const { return m_table; }
    DownloadListModel* Model() const { return m_model; }

private:
    void UpdateButtons();

    DownloadList& m_list;
    DownloadListModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_test = nullptr;
};
