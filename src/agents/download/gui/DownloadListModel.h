// The table model of Drovik's window over the download list: one row per
// entry, columns icon, title (two lines: title and file name) and progress.
// It follows the list's rows as they come and go, and repaints progress at
// most ten times a second however fast bytes arrive.
#pragma once

#include "agents/download/DownloadList.h"

#include <QAbstractTableModel>
#include <QTimer>

#include <cstdint>
#include <vector>

class DownloadListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { kIconColumn, kTitleColumn, kProgressColumn, kColumnCount };
    enum Role {
        kStateRole = Qt::UserRole + 1, // DownloadState as int
        kPercentRole,                  // 0 to 1, or -1 while the length is unknown
    };

    explicit DownloadListModel(DownloadList& list, QObject* parent = nullptr);
    ~DownloadListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Brings the rows in line with the list now (the timer does it otherwise).
    void Follow();

private:
    void RedrawProgress();

    DownloadList& m_list;
    std::vector<uint64_t> m_rows; // the entry ids the view shows, in order
    QTimer m_redrawTimer;
    bool m_needUpdate = false;
};

// "Idling", the error text, or the percentage, as the progress cell reads.
QString DownloadProgressText(const DownloadEntry& entry);
