// The viewer window: the subscription, headline and description panes, the
// split bars, menus, toolbar, status lines and busy indicator, placed by the
// core's layout rules. It routes the presenter's and the shell's calls to the
// parts; ViewerCommandHandler performs the commands. Closing it hides it where
// a system tray can bring it back, and quits the program where none can.
#pragma once

#include "platform/FourCharCode.h"
#include "viewer/ShellViewer.h"
#include "viewer/ViewerCommandTable.h"
#include "viewer/ViewerModel.h"
#include "viewer/ViewerPresenter.h"
#include "viewer/WindowLayout.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

class DescriptionPane;
struct NewsMarkChange;
class HeadlinePane;
class QKeyEvent;
class QLabel;
class QMenu;
class QProgressBar;
class QTimer;
class QToolBar;
class SplitBar;
class SubscriptionPane;
class ViewerCommandHandler;

// Receives the unread count whenever it may have changed (tray, launcher).
using UnreadBadgeDrawer = std::function<void(uint32_t unread)>;
void SetUnreadBadgeDrawer(UnreadBadgeDrawer drawer);
// Whether the desktop shows tray icons (closing hides or quits); null: ask it.
using TrayProbe = bool (*)();
void SetTrayProbe(TrayProbe probe);

class ViewerWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ViewerWindow(ViewerState* viewer);
    ~ViewerWindow() override;

    /* The presenter's calls (WindowPresenter calls a single pane itself). */
    void DrawSubscriptionRow(const SubscriptionList& subscription, RowReveal reveal);
    void DrawSubscriptionAdded(const SubscriptionList& subscription);
    void DrawSubscriptionRemoved(uint32_t sid);
    void DrawNewHeadlines(const SubscriptionList& subscription, uint32_t count);
    void DrawStatus(const std::string* message);
    void DrawSubscriptionSettings(const SubscriptionList& subscription);
    void DrawMarkedNews(const NewsMarkChange& change);
    // A refresh round's changes of one idle tick, each part drawn once.
    void DrawBatch(const ViewerDrawBatch& batch);
    // The settings changed: the toolbar's mode and size.
    void RedrawToolbar();

    /* The shell's calls. */
    void ShowAndBringToFront();
    void ShowHotNews();
    void SubscribeURL(std::string_view url);
    void LoadURL(std::string_view url);
    void FilterKeyword(std::string_view keyword);
    void MarkDownload(std::string_view enclosureURL);
    std::string CurrentTitle() const;
    std::string CurrentURL() const;
    WebBounds WebBoundsOnScreen() const;

    // The saved layout applied (once, before the first show); the layout now.
    void ApplySavedLayout();
    ViewerLayoutParams CurrentParams() const;
    Rect CurrentBounds() const;
    void DetachModel(); // lets go of the model before it is saved and freed

    // A command ('AdjW', 'ZomH', 'mrkA', ...), performed when enabled.
    void ProcessCommand(FourCharCode command);
    // The action the menus, toolbar and keys share for a command; null for others.
    QAction* CommandAction(FourCharCode command) const;
    // Now, or once after a burst of changes: the enabling rules, the unread count.
    void UpdateCommandStates();
    void ScheduleCommandUpdate();
    void ScheduleBadge();

    // Lays the controls out; with `content` after a resize.
    void AdjustWindowControls(const QRect* content);
    void ZoomDescription(); // the description maximised over the headlines, or back

    SubscriptionPane* Pane() const { return m_pane; }
    HeadlinePane* Headlines() const { return m_headlines; }
    DescriptionPane* Description() const { return m_description; }
    ViewerCommandHandler* Commands() const { return m_commands; }

signals:
    // The window is on screen with its counts drawn (once per run).
    void shownWithCounts();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void ConnectParts();
    bool ProcessLayoutCommand(FourCharCode command);
    void BuildToolbar();
    void BuildActions();
    void BuildMenuBar();
    QMenu* MenuOfCommand(QMenu& menuBarMenu, CommandMenu barMenu, const ViewerCommand& command);
    void AddSyndicationMenu(QMenu& help);
    void BuildWebMenus(QMenu& history, QMenu& bookmarks); // ViewerWebMenus.cpp
    void FillMenu(QMenu& menu, std::span<const FourCharCode> commands);
    bool HandleViewerKey(QObject* watched, QKeyEvent* key); // true: the key was used up
    void DrawBadge(uint32_t unread);
    void UpdateSiteInfo();
    // What the enabling rules decide on, as things stand.
    CommandContext CurrentCommandContext() const;

    ViewerState* m_viewer;
    QWidget* m_content = nullptr;
    SubscriptionPane* m_pane = nullptr;
    HeadlinePane* m_headlines = nullptr;
    DescriptionPane* m_description = nullptr;
    ViewerCommandHandler* m_commands = nullptr;
    SplitBar* m_vsplit = nullptr;
    SplitBar* m_hsplit = nullptr;
    QToolBar* m_toolbar = nullptr;
    QLabel* m_siteInfo = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_mouseOver = nullptr;
    QProgressBar* m_chasing = nullptr;
    QTimer* m_badgeTimer = nullptr;
    QTimer* m_commandTimer = nullptr;
    bool m_roundShown = false; // the status line counts a round: Refresh is Stop
    std::map<FourCharCode, QAction*> m_actions;
    QMenu* m_importMenu = nullptr;
    bool m_shownOnce = false;
};

// The ShellOpeners entry: the viewer's core with this window as its presenter.
std::unique_ptr<ShellViewer> OpenViewerWindow();
// The open viewer window, null when none.
ViewerWindow* GetViewerWindow();
