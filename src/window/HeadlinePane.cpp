// The viewer window's headline pane: the list and its wiring, the find row,
// the selection moving through the unread headlines, and the item chosen
// shown in the description pane and marked read. What is listed, in what
// order and with what text is the core's (viewer/HeadlineModel).
#include "window/HeadlinePane.h"

#include "model/NewsList.h"
#include "platform/Log.h"
#include "platform/QtText.h"
#include "settings/CurrentSettings.h"
#include "viewer/DescriptionPage.h"
#include "viewer/DescriptionWeb.h"
#include "viewer/HeadlineModel.h"
#include "viewer/NewsMarks.h"
#include "viewer/PseudoLists.h"
#include "viewer/SubscriptionPaneRules.h"
#include "viewer/ViewerCommandTable.h"
#include "viewer/ViewerIdle.h"
#include "viewer/ViewerOperations.h"
#include "window/ControlIDs.h"
#include "window/DescriptionPane.h"
#include "window/HeadlineDelegate.h"
#include "window/SubscriptionPane.h"
#include "window/ViewerCommands.h"
#include "window/ViewerControls.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeView>

/* ---- Construction ---- */

HeadlinePane::HeadlinePane(ViewerState* viewer, QWidget* content, QLabel* infoLine, SubscriptionPane* subscriptions,
                           QObject* parent)
    : QObject(parent), m_viewer(viewer), m_content(content), m_headInfo(infoLine), m_pane(subscriptions)
{
    m_headlines = new HeadlineModel(m_viewer, this);
    m_headlineList = new QTreeView(m_content);
    SetControlID(m_headlineList, headBrowserControlID);
    m_headlineList->setModel(m_headlines);
    m_headlineList->setRootIsDecorated(false);
    m_headlineList->setUniformRowHeights(true);
    m_headlineList->setAlternatingRowColors(true);
    QPalette listColors = m_headlineList->palette();
    listColors.setColor(QPalette::AlternateBase, HeadlineAlternateRowColor());
    m_headlineList->setPalette(listColors);
    m_headlineList->setSortingEnabled(true);
    m_headlineList->setItemDelegate(new HeadlineDelegate(m_headlineList));
    m_headlineList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_headlineList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_headlineList->setDragEnabled(true);
    m_headlineList->setDragDropMode(QAbstractItemView::DragOnly);
    m_headlineList->setDefaultDropAction(Qt::CopyAction);
    m_headlineList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_headlineList->header()->setStretchLastSection(true);
    m_headlineList->header()->setSortIndicator(HeadlineModel::kColumnDate, Qt::DescendingOrder);
    connect(m_headlineList->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        HeadlineSelectionChanged();
        emit commandStatesChanged();
    });
    connect(m_headlineList, &QTreeView::pressed, this, [this](const QModelIndex& index) {
        m_headSingleClicked = index.column() == HeadlineModel::kColumnTitle;
        m_selectionChangedByPress = false;
    });
    // A click on the headline already shown, while its web page is in the
    // pane, brings its own page back.
    connect(m_headlineList, &QTreeView::clicked, this, [this] {
        if (!m_selectionChangedByPress)
            emit commandSent(kCommandHeadlineClicked);
        m_headSingleClicked = false;
    });
    connect(m_headlineList, &QTreeView::doubleClicked, this, &HeadlinePane::HeadlineActivated);
    connect(m_headlineList, &QTreeView::customContextMenuRequested, this, &HeadlinePane::ShowHeadlineMenu);
    connect(m_headlines, &HeadlineModel::siteColumnChanged, this, &HeadlinePane::AdjustSiteColumn);
    m_findWords = ReadFindWordsFile(GetFindWordsFile());
}

HeadlinePane::~HeadlinePane() = default;

void HeadlinePane::BuildFindRow()
{
    m_findMenu = new QMenu(m_content->window());
    m_findPopup = MakeIconButton(m_content, QStyle::SP_FileDialogContentsView, tr("Recent searches"), findControlID);
    m_findPopup->setPopupMode(QToolButton::InstantPopup);
    m_findPopup->setMenu(m_findMenu);
    m_findPopup->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    connect(m_findMenu, &QMenu::triggered, this, [this](QAction* action) {
        m_findField->setText(action->text());
        RunFind(action->text());
    });
    m_findField = new QLineEdit(m_content);
    m_findField->setPlaceholderText(tr("Find in headlines"));
    SetControlID(m_findField, ftextControlID);
    // Return in the field is the window's key (ViewerMenus.cpp).
    connect(m_findField, &QLineEdit::textChanged, this, [this] { emit commandStatesChanged(); });
    m_dontFind = MakeIconButton(m_content, QStyle::SP_LineEditClearButton, tr("Clear the search"), dontFindControlID);
    connect(m_dontFind, &QToolButton::clicked, this, [this] { emit commandSent(kCommandDontFind); });
    for (const std::string& word : m_findWords)
        m_findMenu->addAction(ToQString(word));
}

void HeadlinePane::PlaceControls(const ViewerControlFrames& frames) const
{
    const std::pair<QWidget*, const ControlFrame&> placed[] = {
        {m_dontFind, frames.dontFind},         {m_findField, frames.findField}, {m_findPopup, frames.findPopup},
        {m_headlineList, frames.headlineList}, {m_headInfo, frames.headInfo},
    };
    for (const auto& [control, frame] : placed)
        SetControlFrame(control, frame);
}

void HeadlinePane::DetachModel()
{
    SaveFindWords();
    m_headlines->Clear();
    m_viewer = nullptr;
}

bool HeadlinePane::HasFocus() const
{
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == m_headlineList || m_headlineList->isAncestorOf(focus));
}

/* ---- Listing ---- */

void HeadlinePane::CurrentSubscriptionChanged(uint32_t sid)
{
    if (!m_viewer)
        return;
    // The pane selects the same row again after its rows changed (a list
    // added or removed): the item shown stays shown and selected.
    emit commandStatesChanged();
    uint32_t shown = sid != 0 && sid == m_listedSubscription ? m_shownNewsID : 0;
    m_listedSubscription = sid;
    m_viewer->newsID = 0;
    // A keyword list is a search for its words: they go into the find
    // field, ready to be changed, and its result is listed.
    const SubscriptionList* keywords = KeywordListRow();
    std::string words = keywords ? keywords->name.str() : std::string();
    if (keywords) {
        m_findField->setText(ToQString(words));
        m_viewer->selections.clear();
    }
    m_headlines->Rebuild(words);
    if (keywords)
        m_viewer->matchCount = uint32_t(m_headlines->rowCount());
    if (int row = shown ? m_headlines->RowOf(shown) : -1; row >= 0) {
        m_viewer->newsID = shown;
        m_restoringCurrent = true;
        m_headlineList->setCurrentIndex(m_headlines->index(row, 0));
        m_restoringCurrent = false;
        UpdateHeadInfo();
        return;
    }
    m_headlineList->scrollToTop();
    UpdateHeadInfo();
    const SubscriptionList* subscription = FindSubscriptionByID(m_viewer->subscriptions, sid);
    if (subscription)
        m_description->DrawPreDescription(*subscription);
    else if (sid == 0)
        m_description->ShowOverview();
    else
        m_description->SetupBlankDescription();
}

// The keyword list row that is the current subscription; null when the
// current one is anything else.
const SubscriptionList* HeadlinePane::KeywordListRow() const
{
    if (!m_viewer || m_viewer->subscriptionID != kKeywordSubscriptionID)
        return nullptr;
    std::vector<uint32_t> selected = m_pane->SelectedSubscriptions();
    const SubscriptionList* row =
        selected.size() == 1 ? FindSubscriptionByID(m_viewer->subscriptions, selected.front()) : nullptr;
    return row && row->siteType == kSiteTypePseudo ? row : nullptr;
}

void HeadlinePane::DropSubscription(uint32_t sid)
{
    // The core clears the current subscription before it tells; the list
    // still shows what it was built for.
    if (m_viewer && (m_viewer->subscriptionID == sid || m_listedSubscription == sid)) {
        m_viewer->subscriptionID = 0;
        m_listedSubscription = 0;
        m_headlines->Clear();
        ShowNews(0);
    } else if (m_viewer && m_headlines->rowCount() > 0) {
        // Its items, freed with it, may be listed under another view (a
        // folder, the hot list, a search): the rows are read again.
        RelistHeadlines([this] { m_headlines->Relist(); });
    }
}

// The list is rebuilt by `rebuild`: the reader keeps the item and the place
// they were at.
void HeadlinePane::RelistHeadlines(const std::function<void()>& rebuild)
{
    uint32_t shown = m_viewer->newsID;
    int scrolled = m_headlineList->verticalScrollBar()->value();
    rebuild();
    if (int row = shown ? m_headlines->RowOf(shown) : -1; row >= 0) {
        m_restoringCurrent = true;
        m_headlineList->setCurrentIndex(m_headlines->index(row, 0));
        m_restoringCurrent = false;
    }
    m_headlineList->verticalScrollBar()->setValue(scrolled);
}

void HeadlinePane::UpdateHeadInfo()
{
    if (!m_viewer || m_viewer->subscriptionID == 0) {
        m_headInfo->clear();
        m_headInfo->hide();
        return;
    }
    QString text = m_headlines->InfoText();
    if (m_viewer->subscriptionID == kKeywordSubscriptionID && !m_findField->text().isEmpty())
        text = m_viewer->matchCount == 1
            ? tr("1 headline matches “%1”").arg(m_findField->text().trimmed())
            : tr("%1 headlines match “%2”").arg(m_viewer->matchCount).arg(m_findField->text().trimmed());
    m_headInfo->setText(text);
    m_headInfo->setVisible(!text.isEmpty());
}

void HeadlinePane::RedrawHeadlines(bool adjustHeight)
{
    if (adjustHeight)
        m_headlineList->doItemsLayout();
    m_headlineList->viewport()->update();
}

void HeadlinePane::AdjustSiteColumn()
{
    QHeaderView* header = m_headlineList->header();
    bool hidden = m_headlines->SiteColumnRole() == HeadlineModel::SiteRole::kHidden;
    if (hidden == header->isSectionHidden(HeadlineModel::kColumnSite))
        return;
    header->setSectionHidden(HeadlineModel::kColumnSite, hidden);
    if (!hidden && header->sectionSize(HeadlineModel::kColumnSite) < kMinimumHeadWidth)
        header->resizeSection(HeadlineModel::kColumnSite, m_siteColumnWidth);
    if (m_layoutApplied)
        FitHeadlineColumns();
}

// The headline column takes what the date and site columns leave; the site
// column, last, fills any rest.
void HeadlinePane::FitHeadlineColumns()
{
    QHeaderView* header = m_headlineList->header();
    int scrollBar = m_content->window()->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_headlineList);
    int inner = m_headlineList->width() - 2 * m_headlineList->frameWidth() - scrollBar;
    header->resizeSection(
        HeadlineModel::kColumnTitle,
        FitHeadColumnWidth(inner, header->sectionSize(HeadlineModel::kColumnDate), m_siteColumnWidth));
}

void HeadlinePane::CenterShownRow()
{
    if (int row = m_viewer->newsID ? m_headlines->RowOf(m_viewer->newsID) : -1; row >= 0 && m_viewer->webZoomValue)
        m_headlineList->scrollTo(m_headlines->index(row, 0), QAbstractItemView::PositionAtCenter);
}

/* ---- The selection ---- */

void HeadlinePane::HeadlineSelectionChanged()
{
    if (m_restoringCurrent || !m_viewer || m_viewer->subscriptionID == 0)
        return;
    m_selectionChangedByPress = true;
    QModelIndexList selected = m_headlineList->selectionModel()->selectedRows();
    const NewsList* item = selected.size() == 1 ? m_headlines->NewsAt(selected.front().row()) : nullptr;
    ShowNews(item ? item->nid : 0);
}

void HeadlinePane::ShowNews(uint32_t nid)
{
    if (!m_viewer)
        return;
    NewsList* item = nid ? FindNewsByID(m_viewer->news, nid) : nullptr;
    m_viewer->newsID = item ? item->nid : 0;
    m_shownNewsID = m_viewer->newsID;
    if (!item) {
        m_description->SetupBlankDescription();
        return;
    }
    m_description->SetupDescription(*item);
    // An item with nothing to show and no page to go to keeps its own page.
    if (ShouldSwitchDescription(*item, SwitchesPaneAutomatically()) && !item->linkURL.view().empty()) {
        m_description->GotoDescription(item->linkURL.view());
        if (ExpandsFoldersAutomatically() && m_viewer->webZoomValue == 0)
            emit commandSent(kCommandZoomHorizontal);
    }
    // The window repaints the row and the counts as it hears of the mark.
    MarkNewsReadInViewer(m_viewer, item->nid);
}

void HeadlinePane::HeadlineActivated(const QModelIndex& index)
{
    m_headSingleClicked = false;
    const NewsList* item = m_headlines->NewsAt(index.row());
    if (!item || item->linkURL.view().empty())
        return;
    bool behind = KeepsBrowserInBackground() != IsAlternateKeyHeld();
    emit linkActivated(item->linkURL.str(), behind);
}

std::vector<NewsList*> HeadlinePane::SelectedNews() const
{
    std::vector<NewsList*> items;
    for (const QModelIndex& index : m_headlineList->selectionModel()->selectedRows()) {
        if (NewsList* item = m_headlines->NewsAt(index.row()))
            items.push_back(item);
    }
    return items;
}

void HeadlinePane::ReturnToShownItem()
{
    // A single click on a headline while its web page shows returns to its page.
    if (m_headSingleClicked && m_viewer->newsID && IsWebPageURL(m_viewer->currentWebURL)) {
        if (const NewsList* item = FindNewsByID(m_viewer->news, m_viewer->newsID))
            m_description->SetupDescription(*item);
    }
    m_headSingleClicked = false;
}

/* ---- Moving through the headlines ---- */

// The row the next and previous searches start from: the last selected.
int HeadlinePane::LastSelectedRow() const
{
    int last = -1;
    for (const QModelIndex& index : m_headlineList->selectionModel()->selectedRows())
        last = std::max(last, index.row());
    return last;
}

void HeadlinePane::SelectHeadlineRow(int row)
{
    QModelIndex index = m_headlines->index(row, 0);
    m_headlineList->setCurrentIndex(index);
    m_headlineList->scrollTo(index);
}

bool HeadlinePane::SelectNextUnread()
{
    if (!m_viewer)
        return false;
    int row = m_headlines->NextUnreadRow(LastSelectedRow());
    if (row >= 0) {
        SelectHeadlineRow(row);
        return true;
    }
    return GotoNextUnreadSubscription();
}

bool HeadlinePane::GotoNextUnreadSubscription()
{
    uint32_t current = GetLastCurrentSubscriptionID(m_pane->SelectedSubscriptions(), m_viewer->subscriptionID);
    uint32_t next = NextUnreadSubscription(m_viewer, current);
    const SubscriptionList* node = next ? FindSubscriptionByID(m_viewer->subscriptions, next) : nullptr;
    if (!node)
        return false;
    LogInfo("Next : %s", std::string(SubscriptionDisplayName(*node)).c_str());
    m_pane->SelectSubscription(next);
    return true;
}

bool HeadlinePane::SelectPrevUnread()
{
    int last = LastSelectedRow();
    int row = m_headlines->PrevUnreadRow(last >= 0 ? last : m_headlines->rowCount());
    if (row < 0) {
        QApplication::beep();
        return false;
    }
    SelectHeadlineRow(row);
    return true;
}

// The menu acts on the selection; the row clicked is selected first, and
// its item is remembered by its id for Copy Link, since a refresh while the
// menu is open may free it.
void HeadlinePane::ShowHeadlineMenu(const QPoint& position)
{
    QModelIndex row = m_headlineList->indexAt(position);
    const NewsList* item = row.isValid() ? m_headlines->NewsAt(row.row()) : nullptr;
    if (!item)
        return;
    if (!m_headlineList->selectionModel()->isRowSelected(row.row(), QModelIndex()))
        SelectHeadlineRow(row.row());
    m_cmNews = item->nid;
    QMenu menu(m_content->window());
    if (m_menuFiller)
        m_menuFiller(menu);
    menu.exec(m_headlineList->viewport()->mapToGlobal(position));
    m_cmNews = 0;
}

/* ---- The find field ---- */

void HeadlinePane::Find()
{
    m_findField->setFocus(Qt::ShortcutFocusReason);
    m_findField->selectAll();
}

// The headlines of the selected subscriptions (all of them with none
// selected, or when a keyword list is the current row) that hold every word.
void HeadlinePane::RunFind(const QString& text)
{
    QString keyword = text.trimmed();
    if (keyword.isEmpty())
        return ClearFind();
    std::string words = keyword.toStdString();
    if (KeywordListRow())
        m_pane->SelectSubscription(0);
    // The pane's selection stays as the user left it: the search is over it.
    m_viewer->selections = CreateSelectionArray(m_viewer->subscriptions, m_pane->SelectedSubscriptions());
    m_viewer->subscriptionID = kKeywordSubscriptionID;
    m_viewer->newsID = 0;
    m_listedSubscription = 0;
    m_headlines->Rebuild(words);
    m_viewer->matchCount = uint32_t(m_headlines->rowCount());
    if (m_viewer->matchCount > 0) {
        AppendFindWord(m_findWords, words);
        m_findMenu->clear();
        for (const std::string& word : m_findWords)
            m_findMenu->addAction(ToQString(word));
    }
    m_description->SetupBlankDescription();
    UpdateHeadInfo();
    emit commandStatesChanged();
}

// Empties the find field; a search's result gives way to the headlines of
// the selection, as if it had just been chosen.
void HeadlinePane::ClearFind()
{
    m_findField->clear();
    if (m_viewer->subscriptionID != kKeywordSubscriptionID)
        return;
    m_pane->AnnounceSelection();
}

void HeadlinePane::SaveFindWords() const
{
    if (OSStatus status = WriteFindWordsFile(GetFindWordsFile(), m_findWords); status != kNoErr)
        LogFailure("the find words were not saved (%d)", int(status));
}
