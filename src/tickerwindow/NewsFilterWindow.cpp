// The filter editor's widgets and operations. Every operation changes the
// run's filter list first and the rows after, so the list is the truth and
// the rows only show it.
#include "tickerwindow/NewsFilterWindow.h"

#include "filters/Filters.h"
#include "platform/Log.h"
#include "platform/QtText.h"
#include "platform/UnicodeText.h"
#include "settings/PreferencesFile.h"
#include "ticker/TickerSounds.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <QPointer>

// Null until the first open, and null again if the window is ever destroyed, since a QPointer
// clears itself then; OpenNewsFilterWindow makes a new window whenever it finds it null.
static QPointer<NewsFilterWindow> gFilterWindow;

static constexpr int kKeywordColumn = 0;
static constexpr int kSoundColumn = 1;
static constexpr int kEffectColumn = 2;
// Each row carries its filter's fid in the keyword cell under this role; rows are found by fid,
// not by position, because sorting moves them.
static constexpr int kFilterIDRole = Qt::UserRole;
// Used when no bounds were saved, and as the starting size before saved bounds are applied.
static constexpr QSize kDefaultWindowSize(520, 360);

namespace {

// A filter's row: rows sort by keyword text as a reader expects, ignoring case.
class FilterRow : public QTreeWidgetItem {
public:
    // Compares the current sort column's text case-insensitively, so "apple" sorts before
    // "Banana"; a row that is not yet in a tree compares by keyword.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        int column = treeWidget() ? treeWidget()->sortColumn() : kKeywordColumn;
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
};

} // namespace

// Searches from the last item down to item 1, ignoring case, so the last of any duplicate names
// wins; a name that is not found, or that matches only item 0, gives 0. With {"None", "Glass",
// "Ping"}, "ping" gives 2 and "Beep" gives 0.
int GetMenuValueByName(const QStringList& menu, const QString& stored)
{
    for (int item = int(menu.size()) - 1; item > 0; --item) {
        if (menu[item].compare(stored, Qt::CaseInsensitive) == 0)
            return item;
    }
    return 0;
}

QString GetNameByMenuValue(const QStringList& menu, int item)
{
    // Item 0, and any index outside the menu, reads back as kFilterNone rather than as the menu's
    // text.
    if (item <= 0 || item >= menu.size())
        return ToQString(kFilterNone);
    return menu[item];
}

/* ---- The window ---- */

NewsFilterWindow::NewsFilterWindow() : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("FilterWindow"));
    setWindowTitle(tr("Keyword Filters"));

    // Item 0 of the sound menu is the none entry, matching GetMenuValueByName's 0 for unknown or
    // absent sounds.
    m_soundMenu << ToQString(kFilterNone);
    for (const std::string& name : SetupSoundMenu())
        m_soundMenu << QString::fromStdString(name);
    for (std::string_view name : kFilterEffectNames)
        m_effectMenu << ToQString(name);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("FLst"));
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({tr("Keyword"), tr("Sound"), tr("Effect")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With sorting on, each row added by AddFilterRow lands in keyword order rather than at the
    // end.
    m_list->setSortingEnabled(true);
    m_list->sortByColumn(kKeywordColumn, Qt::AscendingOrder);
    m_list->header()->resizeSection(kKeywordColumn, kFilterKeywordColumnWidth);
    m_list->header()->setStretchLastSection(true);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &NewsFilterWindow::SelectionChanged);

    m_keyword = new QLineEdit(this);
    m_keyword->setObjectName(QStringLiteral("Keyw"));
    m_keyword->setPlaceholderText(tr("Keywords, separated by spaces"));
    // Key presses and input-method events in the field go through eventFilter first.
    m_keyword->installEventFilter(this);

    auto makeButton = [this](const char* command, QStyle::StandardPixmap icon, const QString& label) {
        auto* button = new QPushButton(style()->standardIcon(icon), label, this);
        button->setObjectName(QLatin1String(command));
        return button;
    };
    QPushButton* add = makeButton("AddK", QStyle::SP_FileDialogNewFolder, tr("Add"));
    QPushButton* change = makeButton("ChgK", QStyle::SP_BrowserReload, tr("Change"));
    QPushButton* remove = makeButton("DelK", QStyle::SP_TrashIcon, tr("Remove"));
    connect(add, &QPushButton::clicked, this, &NewsFilterWindow::AddKeywordFilterList);
    connect(change, &QPushButton::clicked, this, &NewsFilterWindow::ChangeKeywordFilterList);
    connect(remove, &QPushButton::clicked, this, &NewsFilterWindow::RemoveFilterList);

    auto* fieldRow = new QHBoxLayout;
    fieldRow->addWidget(m_keyword, 1);
    fieldRow->addWidget(add);
    fieldRow->addWidget(change);
    fieldRow->addWidget(remove);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(fieldRow);

    // Quitting closes no window: edits still open are saved as a close would.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        // Saves even a hidden window with unsaved edits; a window that is neither visible nor
        // dirty has nothing to save.
        if (isVisible() || m_dirty)
            SaveFilterWindow();
    });

    resize(kDefaultWindowSize);
    if (std::optional<Rect> bounds = LoadWindowBounds(kFilterWindowID)) {
        // Saved bounds have exclusive right and bottom edges, while QRect's two-point form is
        // inclusive, hence the minus one; SaveFilterWindow adds it back. Left 10 and right 530
        // give a width of 520.
        QRect saved(QPoint(bounds->left, bounds->top), QPoint(bounds->right - 1, bounds->bottom - 1));
        QScreen* screen = QGuiApplication::screenAt(saved.center());
        // When no screen holds the saved centre, only the size is kept, so the window does not
        // open off-screen.
        if (screen)
            setGeometry(saved);
        else
            resize(saved.size());
    }
    // Must come after the menus are filled, because each row's combo boxes copy m_soundMenu and
    // m_effectMenu.
    SetupFilterList();
}

NewsFilterWindow::~NewsFilterWindow() = default;

void NewsFilterWindow::Beep()
{
    // Every refusal is counted in m_beeps as well as sounded.
    ++m_beeps;
    QApplication::beep();
}

QComboBox* NewsFilterWindow::MakeMenu(const QStringList& items, const QString& stored)
{
    auto* menu = new QComboBox;
    menu->addItems(items);
    // A stored name that is not in the menu shows as item 0.
    menu->setCurrentIndex(GetMenuValueByName(items, stored));
    return menu;
}

QTreeWidgetItem* NewsFilterWindow::AddFilterRow(FilterList& filter)
{
    auto* row = new FilterRow;
    row->setText(kKeywordColumn, ToQString(filter.keyword.view()));
    row->setData(kKeywordColumn, kFilterIDRole, filter.fid);
    row->setSizeHint(kKeywordColumn, QSize(kFilterKeywordColumnWidth, kFilterRowHeight));
    m_list->addTopLevelItem(row);
    const uint32_t fid = filter.fid;
    QComboBox* sound = MakeMenu(m_soundMenu, ToQString(filter.sound.view()));
    QComboBox* effect = MakeMenu(m_effectMenu, ToQString(filter.effect.view()));
    // The fid is captured rather than the filter, so each choice looks the filter up again; if the
    // filter was removed meanwhile, the choice does nothing.
    connect(sound, qOverload<int>(&QComboBox::activated), this,
            [this, fid](int item) { ChooseFilterSound(fid, item); });
    connect(effect, qOverload<int>(&QComboBox::activated), this,
            [this, fid](int item) { ChooseFilterEffect(fid, item); });
    // The tree takes ownership of the combo boxes, which is why MakeMenu creates them without a
    // parent.
    m_list->setItemWidget(row, kSoundColumn, sound);
    m_list->setItemWidget(row, kEffectColumn, effect);
    return row;
}

QTreeWidgetItem* NewsFilterWindow::FindRow(uint32_t fid) const
{
    // A linear scan over the rows, matching on the fid stored in the keyword cell.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_list->topLevelItem(i);
        if (row->data(kKeywordColumn, kFilterIDRole).toUInt() == fid)
            return row;
    }
    return nullptr;
}

void NewsFilterWindow::SetupFilterList()
{
    // Clearing deletes the old rows and their combo boxes; the rows are then rebuilt from the
    // run's filter list in its own order, and sorting reorders them.
    m_list->clear();
    for (FilterList* filter = GetNewsFilterList(); filter; filter = filter->next)
        AddFilterRow(*filter);
}

QString NewsFilterWindow::TakeKeywordText() const
{
    std::string text = m_keyword->text().toStdString();
    // Cut to the field's byte limit without splitting a UTF-8 character.
    CutUTF8Text(text, kFilterKeywordFieldLimit);
    return QString::fromStdString(text);
}

/* ---- Operations ---- */

void NewsFilterWindow::AddKeywordFilterList()
{
    std::string text = TakeKeywordText().toStdString();
    FilterList* list = GetNewsFilterList();
    // An empty keyword, or one that a filter already has, changes nothing and beeps.
    if (text.empty() || FindFilterListByKeyword(list, text)) {
        Beep();
        return;
    }
    FilterList data;
    data.keyword = text;
    data.sound = kFilterNone;
    data.effect = kFilterNone;
    // The head may change, so it is stored back before anything else reads the list.
    list = AddFilterList(list, nullptr, data);
    SetNewsFilterListHead(list);
    m_dirty = true;
    // The row is built from the list's own entry, which is found by fid.
    FilterList* added = FindFilterListByID(list, data.fid);
    QTreeWidgetItem* row = AddFilterRow(*added);
    // Selecting only the new row makes SelectionChanged set m_select and put its keyword in the
    // field, so a following Enter changes that filter.
    m_list->clearSelection();
    row->setSelected(true);
    m_list->setCurrentItem(row);
}

void NewsFilterWindow::ChangeKeywordFilterList()
{
    std::string text = TakeKeywordText().toStdString();
    FilterList* list = GetNewsFilterList();
    // m_select is nonzero only while exactly one row is selected.
    FilterList* filter = m_select ? FindFilterListByID(list, m_select) : nullptr;
    FilterList* same = FindFilterListByKeyword(list, text);
    // Re-entering a filter's own keyword is allowed; taking another filter's keyword is refused.
    if (!filter || text.empty() || (same && same != filter)) {
        Beep();
        return;
    }
    SetFilterKeyword(*filter, text);
    m_dirty = true;
    if (QTreeWidgetItem* row = FindRow(filter->fid))
        row->setText(kKeywordColumn, ToQString(filter->keyword.view()));
}

void NewsFilterWindow::RemoveFilterList()
{
    const QList<QTreeWidgetItem*> rows = m_list->selectedItems();
    FilterList* list = GetNewsFilterList();
    for (QTreeWidgetItem* row : rows) {
        // A row whose filter is no longer in the list is still deleted, so no row stays without a
        // filter.
        if (FilterList* filter = FindFilterListByID(list, row->data(kKeywordColumn, kFilterIDRole).toUInt()))
            list = DeleteFilterList(list, filter);
        delete row;
    }
    SetNewsFilterListHead(list);
    // Stays unchanged when nothing was selected.
    m_dirty = m_dirty || !rows.isEmpty();
    m_select = 0;
    m_keyword->clear();
}

void NewsFilterWindow::ChooseFilterSound(uint32_t fid, int item)
{
    FilterList* filter = FindFilterListByID(GetNewsFilterList(), fid);
    if (!filter)
        return;
    QString name = GetNameByMenuValue(m_soundMenu, item);
    filter->sound = name.toStdString();
    m_dirty = true;
    // Previews the chosen sound; PlaySound does nothing while another sound is still playing.
    // Choosing item 0 stores kFilterNone silently.
    if (item > 0)
        PlaySound(name.toStdString());
}

void NewsFilterWindow::ChooseFilterEffect(uint32_t fid, int item)
{
    FilterList* filter = FindFilterListByID(GetNewsFilterList(), fid);
    if (!filter)
        return;
    filter->effect = GetNameByMenuValue(m_effectMenu, item).toStdString();
    m_dirty = true;
}

void NewsFilterWindow::SelectionChanged()
{
    const QList<QTreeWidgetItem*> rows = m_list->selectedItems();
    // A single selected row fills the field and becomes the target of Change and of Enter.
    if (rows.size() == 1) {
        m_select = rows.first()->data(kKeywordColumn, kFilterIDRole).toUInt();
        m_keyword->setText(rows.first()->text(kKeywordColumn));
        return;
    }
    // The field is emptied only when a selection was dropped, so text typed with nothing selected
    // survives; selecting several rows keeps the field but clears m_select.
    if (rows.isEmpty() && m_select != 0)
        m_keyword->clear();
    m_select = 0;
}

/* ---- The keyword field's keys ---- */

bool NewsFilterWindow::HandleKeywordKey(QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // During input-method composition, Enter is left to the field to commit the text rather
        // than adding or changing a filter.
        if (m_useTextInput)
            return false;
        if (m_select)
            ChangeKeywordFilterList();
        else
            AddKeywordFilterList();
        return true;
    case Qt::Key_Escape:
        return true; // refused by the field
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Editing and navigation keys are passed to the field.
        return false;
    default:
        break;
    }
    const QString text = key->text();
    // Other control characters are swallowed with a beep; with Ctrl held they pass, so the field's
    // shortcuts still work.
    if (!text.isEmpty() && text.at(0).category() == QChar::Other_Control && !(key->modifiers() & Qt::ControlModifier)) {
        Beep();
        return true;
    }
    return false;
}

bool NewsFilterWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_keyword && event->type() == QEvent::InputMethod)
        m_useTextInput = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
    if (watched == m_keyword && event->type() == QEvent::KeyPress)
        return HandleKeywordKey(static_cast<QKeyEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

void NewsFilterWindow::SaveFilterWindow()
{
    // Saves on every call, whether dirty or not; a failure is only logged, and m_dirty is still
    // cleared below.
    OSStatus status = SaveFilterList(GetNewsFilterList());
    if (status != kNoErr)
        LogFailure("keyword filters not saved: %d", int(status));
    QRect bounds = geometry();
    SaveWindowBounds(
        kFilterWindowID,
        Rect{int16_t(bounds.top()), int16_t(bounds.left()), int16_t(bounds.bottom() + 1), int16_t(bounds.right() + 1)});
    m_dirty = false;
}

void NewsFilterWindow::closeEvent(QCloseEvent* event)
{
    // Every close saves the filters and the bounds.
    SaveFilterWindow();
    event->accept();
}

NewsFilterWindow* OpenNewsFilterWindow()
{
    // The window is kept when closed and shows the list afresh when reopened.
    if (!gFilterWindow)
        gFilterWindow = new NewsFilterWindow();
    else if (gFilterWindow->isHidden())
        gFilterWindow->SetupFilterList();
    gFilterWindow->show();
    gFilterWindow->raise();
    gFilterWindow->activateWindow();
    return gFilterWindow.data();
}

void OpenNewsFilterWindowCommand()
{
    OpenNewsFilterWindow();
}
