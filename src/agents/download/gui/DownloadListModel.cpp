// Follows the download list by entry id: rows of entries that left are
// removed, new entries are appended, so the selection stays on its entry.
#include "agents/download/gui/DownloadListModel.h"

#include <QApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QStyle>
#include <QUrl>

#include <algorithm>

// The timer calls RedrawProgress every 100 ms, so rows and cells are refreshed at most ten times a
// second.
constexpr int kRedrawIntervalMs = 100;

// Waiting reads "Idling"; failed reads the error text with ": detail" added when there is a
// detail; running reads kilobytes done when the length is unknown, else the whole percentage; a
// state outside these three gives an empty string.
QString DownloadProgressText(const DownloadEntry& entry)
{
    switch (entry.state) {
    case DownloadState::kWaiting:
        return QObject::tr("Idling");
    case DownloadState::kFailed:
        if (!entry.errorDetail.empty())
            return QString::fromStdString(DownloadErrorText(entry.errorCode) + ": " + entry.errorDetail);
        return QString::fromStdString(DownloadErrorText(entry.errorCode));
    case DownloadState::kRunning:
        if (entry.IsIndeterminate())
            return QString::number(entry.doneLength / 1024) + " KB";
        // Truncated, not rounded: 0.999 reads "99%".
        return QString::number(int(entry.DonePercent() * 100)) + "%";
    }
    return {};
}

// The last segment of the URL's path, e.g. "Example.ogg"; empty when the path ends in "/".
static QString AddressFileName(const std::string& url)
{
    return QUrl(QString::fromStdString(url)).fileName();
}

static QIcon TypeIcon(const std::string& url)
{
    // Built once and shared by every call.
    static QMimeDatabase database;
    // Matches by the name's extension only; no file is read, so it works before anything has been
    // downloaded.
    const QMimeType type = database.mimeTypeForFile(AddressFileName(url), QMimeDatabase::MatchExtension);
    // The theme's icon for the type, then its generic icon, then the style's plain file icon when
    // both are missing.
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    return icon.isNull() ? QApplication::style()->standardIcon(QStyle::SP_FileIcon) : icon;
}

DownloadListModel::DownloadListModel(DownloadList& list, QObject* parent) : QAbstractTableModel(parent), m_list(list)
{
    // The observer only sets a flag; the rows follow on the next timer tick, so a burst of changes
    // costs one Follow.
    m_list.SetChangeObserver([this] { m_needUpdate = true; });
    m_redrawTimer.setInterval(kRedrawIntervalMs);
    connect(&m_redrawTimer, &QTimer::timeout, this, &DownloadListModel::RedrawProgress);
    m_redrawTimer.start();
    Follow();
}

DownloadListModel::~DownloadListModel()
{
    // The list may outlive the window and still change while it cancels.
    m_list.SetChangeObserver(nullptr);
}

int DownloadListModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DownloadListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant DownloadListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display text is given; the icon column's header stays blank.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case kIconColumn:
        return QString();
    case kTitleColumn:
        return tr("Title");
    case kProgressColumn:
        return tr("Progress");
    }
    return {};
}

QVariant DownloadListModel::data(const QModelIndex& index, int role) const
{
    // The view may ask before Follow has caught up: rows map to list entries
    // only when the list holds the same entry at that place.
    if (!index.isValid() || size_t(index.row()) >= m_list.Size() || m_list.At(index.row()).id != m_rows[index.row()])
        return {};
    const DownloadEntry& entry = m_list.At(size_t(index.row()));
    // These two roles are answered for any column; the progress delegate reads them.
    if (role == kStateRole)
        return int(entry.state);
    if (role == kPercentRole)
        return entry.IsIndeterminate() ? -1.0 : entry.DonePercent();
    switch (index.column()) {
    case kIconColumn:
        // The icon column gives only a decoration, no text.
        return role == Qt::DecorationRole ? QVariant(TypeIcon(entry.item.url)) : QVariant();
    case kTitleColumn:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return QString::fromStdString(entry.item.title) + "\n" + AddressFileName(entry.item.url);
        return {};
    case kProgressColumn:
        return role == Qt::DisplayRole ? QVariant(DownloadProgressText(entry)) : QVariant();
    }
    return {};
}

void DownloadListModel::Follow()
{
    std::vector<uint64_t> now;
    for (size_t i = 0; i < m_list.Size(); ++i)
        now.push_back(m_list.At(i).id);
    // The list only appends and removes: drop the rows that left, from the
    // end so the indexes hold, then append the newcomers.
    for (size_t row = m_rows.size(); row-- > 0;) {
        // A linear search for each row, so the cost grows with rows times entries.
        if (std::find(now.begin(), now.end(), m_rows[row]) != now.end())
            continue;
        beginRemoveRows({}, int(row), int(row));
        m_rows.erase(m_rows.begin() + long(row));
        endRemoveRows();
    }
    // After the removals m_rows is the list's older entries in order, so only a tail can be new:
    // rows [1,2,3] and list [1,3,4,5] drop 2, then rows 2 and 3 are inserted and m_rows becomes
    // [1,3,4,5].
    if (now.size() > m_rows.size()) {
        beginInsertRows({}, int(m_rows.size()), int(now.size() - 1));
        m_rows = now;
        endInsertRows();
    }
    // Every cell is marked changed so progress text and bars repaint even when no row came or
    // went.
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(int(m_rows.size() - 1), kColumnCount - 1));
}

void DownloadListModel::RedrawProgress()
{
    // A running entry of unknown length has a busy bar that moves only when repainted, so it keeps
    // the refresh going even without a list change.
    bool busy = false;
    for (size_t i = 0; i < m_list.Size(); ++i)
        busy = busy || (m_list.At(i).state == DownloadState::kRunning && m_list.At(i).IsIndeterminate());
    if (!m_needUpdate && !busy)
        return;
    m_needUpdate = false;
    Follow();
}
