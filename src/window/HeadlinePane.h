// The viewer window's headline pane: the headline list with its model and
// delegate, the find row over it (recent searches, the field, the clear
// button) and the info line's counts. It lists the current subscription's
// headlines or a search's, keeps the shown item selected through rebuilds,
// moves to the next and previous unread, and shows the item chosen in the
// description pane. What the rows hold and how they sort is the core's
// (viewer/HeadlineModel); the window places the controls.
#pragma once

#include "platform/FourCharCode.h"
#include "viewer/ViewerModel.h"
#include "viewer/WindowLayout.h"

#include <QObject>

#include <functional>
#include <string>
#include <vector>

class DescriptionPane;
class HeadlineModel;
class QLabel;
class QLineEdit;
class QMenu;
class QModelIndex;
class QPoint;
class QToolButton;
class QTreeView;
class SubscriptionPane;

class HeadlinePane : public QObject {
    Q_OBJECT
public:
    HeadlinePane(ViewerState* viewer, QWidget* content, QLabel* infoLine, SubscriptionPane* subscriptions,
                 QObject* parent);
    ~HeadlinePane() override;

    // The find row is made after the navigation row, in the window's order
    // of controls (their stacking and focus order).
    void BuildFindRow();
    // Where the item chosen is shown; made after the list (the stacking order).
    void SetDescriptionPane(DescriptionPane* description) { m_description = description; }
    void PlaceControls(const ViewerControlFrames& frames) const;
    // The headline menu's items: the window's actions, which act on the selection.
    void SetContextMenuFiller(std::function<void(QMenu&)> filler) { m_menuFiller = std::move(filler); }
    // The find words saved, the rows let go of.
    void DetachModel();

    HeadlineModel* Model() const { return m_headlines; }
    QTreeView* List() const { return m_headlineList; }
    QLineEdit* FindField() const { return m_findField; }
    bool HasFocus() const;

    /* Listing. */
    // The current subscription's headlines (a keyword list's search), the
    // shown item kept when it is listed again, else its summary shown.
    void CurrentSubscriptionChanged(uint32_t sid);
    // The subscription left the tree: the list let go of its items.
    void DropSubscription(uint32_t sid);
    // The list is rebuilt by `rebuild`, keeping the shown item and the place.
    void RelistHeadlines(const std::function<void()>& rebuild);
    void UpdateHeadInfo();
    // The settings changed: the rows drawn again (and their height measured).
    void RedrawHeadlines(bool adjustHeight);
    void FitHeadlineColumns();
    // The columns were sized from the saved layout: from now on they follow the list's width.
    void SetLayoutApplied() { m_layoutApplied = true; }
    bool IsLayoutApplied() const { return m_layoutApplied; }
    int SiteColumnWidth() const { return m_siteColumnWidth; }
    void SetSiteColumnWidth(int width) { m_siteColumnWidth = width; }
    // The shown item's row brought to the middle of a maximised pane.
    void CenterShownRow();

    /* The selection. */
    std::vector<NewsList*> SelectedNews() const;
    // Shows the item's description (marking it read), or clears the pane.
    void ShowNews(uint32_t nid);
    // Goes to the next unread headline of the list, or else to the next
    // subscription with unread news; false when there is none.
    bool SelectNextUnread();
    // Goes to the previous unread headline; beeps and is false when none.
    bool SelectPrevUnread();
    // A click on the headline already shown brings its own page back.
    void ReturnToShownItem();
    // The item the headline menu was opened on; 0 outside the menu.
    uint32_t MenuNewsID() const { return m_cmNews; }
    void ForgetMenuNews() { m_cmNews = 0; }

    /* The find row. */
    void Find();
    // The headlines of the selected subscriptions that hold every word.
    void RunFind(const QString& text);
    void ClearFind();
    // The keyword list row that is the current subscription, or null.
    const SubscriptionList* KeywordListRow() const;

signals:
    // A command for the window: a click on a headline, the pane maximised.
    void commandSent(FourCharCode command);
    void commandStatesChanged();
    // A double click: the item's link for the browser.
    void linkActivated(const std::string& url, bool behind);

private:
    void HeadlineSelectionChanged();
    void HeadlineActivated(const QModelIndex& index);
    void AdjustSiteColumn();
    int LastSelectedRow() const;
    void SelectHeadlineRow(int row);
    bool GotoNextUnreadSubscription();
    void ShowHeadlineMenu(const QPoint& position);
    void SaveFindWords() const;

    ViewerState* m_viewer;
    QWidget* m_content;
    QLabel* m_headInfo;
    SubscriptionPane* m_pane;
    DescriptionPane* m_description = nullptr;
    HeadlineModel* m_headlines = nullptr;
    QTreeView* m_headlineList = nullptr;
    QToolButton* m_findPopup = nullptr;
    QMenu* m_findMenu = nullptr;
    QLineEdit* m_findField = nullptr;
    QToolButton* m_dontFind = nullptr;
    std::function<void(QMenu&)> m_menuFiller;
    std::vector<std::string> m_findWords;
    bool m_headSingleClicked = false;       // the mouse went down on a headline cell
    bool m_selectionChangedByPress = false; // that press changed the selection
    uint32_t m_cmNews = 0;                  // the item the headline menu was opened on
    uint32_t m_listedSubscription = 0;      // the subscription the headline list was built for
    uint32_t m_shownNewsID = 0;             // the item last shown from the list (the pane clears `newsID` first)
    bool m_layoutApplied = false;
    bool m_restoringCurrent = false; // the shown item's row is selected again after a rebuild
    int m_siteColumnWidth = 128;     // the site column's own width; as the last column it may show wider
};
