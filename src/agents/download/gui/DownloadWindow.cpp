// The download window's table, buttons and their calls into the list.
#include "agents/download/gui/DownloadWindow.h"

#include "agents/download/DownloadList.h"
#include "agents/download/gui/DownloadCells.h"
#include "agents/download/gui/DownloadListModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// The icon column stays at 28 px; the progress column starts at 190 px and can be resized by the
// user; the title stretches over the rest.
constexpr int kIconColumnWidth = 28;
constexpr int kProgressColumnWidth = 190;

DownloadWindow::DownloadWindow(DownloadList& list, QWidget* parent) : AgentStatusWindow("Drovik", parent), m_list(list)
{
    setObjectName("downloadWindow");
    // Parented to the window, so it is deleted with it, and its destructor then drops the list's
    // observer.
    m_model = new DownloadListModel(list, this);
    m_table = new QTableView(Body());
    m_table->setObjectName("downloadTable");
    m_table->setModel(m_model);
    // Only the title and progress columns are custom painted; the icon column uses the default
    // delegate with its DecorationRole icon.
    m_table->setItemDelegateForColumn(DownloadListModel::kTitleColumn, new TwoLineTextDelegate(m_table));
    m_table->setItemDelegateForColumn(DownloadListModel::kProgressColumn, new ProgressCellDelegate(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row at most, since RemoveSelected acts on the first selected row.
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    // Room for two text lines plus 6 px: with a 16 px font height rows are 38 px.
    m_table->verticalHeader()->setDefaultSectionSize(2 * fontMetrics().height() + 6);
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionResizeMode(DownloadListModel::kIconColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(DownloadListModel::kTitleColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(DownloadListModel::kProgressColumn, QHeaderView::Interactive);
    header->resizeSection(DownloadListModel::kIconColumn, kIconColumnWidth);
    header->resizeSection(DownloadListModel::kProgressColumn, kProgressColumnWidth);

    m_remove = new QPushButton(tr("Remove"), Body());
    m_remove->setObjectName("removeDownload");
    m_test = new QPushButton(tr("Test Download"), Body());
    m_test->setObjectName("testDownload");
    connect(m_remove, &QPushButton::clicked, this, &DownloadWindow::RemoveSelected);
    connect(m_test, &QPushButton::clicked, this, &DownloadWindow::AddTestDownload);
    // Remove follows the selection, and also a selected row that vanishes when its entry leaves
    // the list.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &DownloadWindow::UpdateButtons);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &DownloadWindow::UpdateButtons);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_remove);
    buttons->addWidget(m_test);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    resize(560, 360);
    // Remove starts disabled, as nothing is selected yet.
    UpdateButtons();
}

void DownloadWindow::BringForward()
{
    // Shows a closed window again, since closing it does not end the program.
    show();
    raise();
    activateWindow();
}

void DownloadWindow::RemoveSelected()
{
    // Rows first in line with the list, so the selected row is its entry.
    m_model->Follow();
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    // The row number is used as the list index, which holds because Follow has just matched the
    // rows to the list's order.
    const int row = rows.first().row();
    // The list may have shrunk, so the index is checked before removing.
    if (row >= 0 && size_t(row) < m_list.Size())
        m_list.Remove(size_t(row));
    m_model->Follow();
    // A second click must not remove the row that moved up into its place.
    m_table->clearSelection();
    UpdateButtons();
}

void DownloadWindow::AddTestDownload()
{
    // The new row shows once the model's timer follows the change.
    m_list.Add({{kTestDownloadURL, tr("Test Download").toStdString(), "Test Site"}});
}

void DownloadWindow::UpdateButtons()
{
    m_remove->setEnabled(m_table->selectionModel()->hasSelection());
}
