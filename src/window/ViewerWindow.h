// The viewer window: the subscription pane on the left, the headline list
// top right and the description pane below, the two split bars, the
// toolbar, the web navigation row, the find field, the status and mouse-over
// lines and the busy indicators, placed by the core's layout rules. It draws
// the viewer core's model (through WindowPresenter), turns the user's
// actions into core calls (ViewerCommands.cpp) and answers the shell
// (through ViewerWindowShell). Closing it hides it where the desktop has a
// system tray to bring it back from, and quits the program where it has none.
#pragma once

#include "platform/FourCharCode.h"
#include "viewer/ShellViewer.h"
#include "viewer/ViewerCommandTable.h"
#include "viewer/ViewerListeners.h"
#include "viewer/ViewerModel.h"
#include "viewer/ViewerPresenter.h"
#include "viewer/WindowLayout.h"

#include <QMainWindow>
#include <QPointer>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct DescriptionPageSettings;
struct ImportReport;
struct ReaderSource;

class DescriptionView;
class HeadlineModel;
class QAction;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;
class SplitBar;
class SubscriptionPane;

// Receives the unread count whenever it may have changed (the tray icon
// and the launcher count draw it).
using UnreadBadgeDrawer = std::function<void(uint32_t unread)>;
void SetUnreadBadgeDrawer(UnreadBadgeDrawer drawer);

// Whether the desktop shows tray icons (the window's close box hides or
// quits by it); null: ask the desktop.
using TrayProbe = bool (*)();
void SetTrayProbe(TrayProbe probe);

class FeedFinder;
class SiteFeedFinder;
struct SheetContext;

class ViewerWindow : public QMainWindow, public ViewerCommandTarget {
    Q_OBJECT
public:
    explicit ViewerWindow(ViewerState* viewer);
    ~ViewerWindow() override;

    /* The presenter's calls. */
    void DrawSubscriptionRow(const SubscriptionList& subscription, RowReveal reveal);
    void DrawSubscriptionAdded(const SubscriptionList& subscription);
    void DrawSubscriptionRemoved(uint32_t sid);
    void DrawNewHeadlines(const SubscriptionList& subscription, uint32_t count);
    void DrawStatus(const std::string* message);
    void DrawPreDescription(const SubscriptionList& subscription);
    // The subscription's term or options changed: the headline list again
    // when it may show its items.
    void DrawSubscriptionSettings(const SubscriptionList& subscription);
    // Marks changed on items (by any command, the ticker's keys or the
    // aggregator mirror): their headlines and rows repainted, the counts and
    // the summary brought up to date. Heard as the viewer's listener.
    void DrawMarkedNews(const NewsMarkChange& change);
    // A refresh round's changes of one idle tick: the headline list relisted
    // once, the rows counted in one walk, the badge, the overview and the
    // current subscription's summary brought up to date once.
    void DrawBatch(const ViewerDrawBatch& batch);
    // The settings changed: the toolbar's mode and size, the headline rows
    // (and their height), the description pane's fonts and item page.
    void RedrawToolbar();
    void RedrawHeadlines(bool adjustHeight);
    void RedrawDescription();
    void RedrawSubscriptions();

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

    // The saved layout applied (once, before the first show), and the
    // layout as it is now, for saving at quit.
    void ApplySavedLayout();
    ViewerLayoutParams CurrentParams() const;
    Rect CurrentBounds() const;
    // Lets go of the model before it is saved and freed.
    void DetachModel();

    // The window's commands ('AdjW', 'ZomH', 'mrkA', ...: ViewerCommands.h),
    // performed when enabled.
    void ProcessCommand(FourCharCode command);
    // The action every menu, the toolbar and the keys share for a command
    // of the table; null for any other code.
    QAction* CommandAction(FourCharCode command) const;
    // The enabling rules applied to every action now (also done on its own
    // soon after the selection, the focus or the page changes).
    void UpdateCommandStates();
    // What the enabling rules decide on, as things stand.
    CommandContext CurrentCommandContext() const;

    /* The commands (ViewerCommandTarget). */
    void NextUnread() override;
    void PrevUnread() override;
    void MarkAllRead() override;
    void MarkRead() override;
    void Hold() override;
    void Unhold() override;
    void NewSubscription() override;
    void NewFolder() override;
    void NewSearchFeed() override;
    void NewKeywordList() override;
    void SaveFindAsKeywordList() override;
    void Unsubscribe() override;
    void RemoveQuietly() override;
    void Refresh() override;
    void ResetAndRefresh() override;
    void RefreshAll() override;
    void ConvertSearchFeed() override;
    void DownloadEnclosure() override;
    void Undownload() override;
    void OpenInBrowser() override;
    void OpenInBrowserAlternate() override;
    void OpenHomePage() override;
    void CopyLink() override;
    void Copy() override;
    void Find() override;
    void ClearFind() override;
    void WebBack() override;
    void WebForward() override;
    void WebStop() override;
    void WebReload() override;
    void QuickSubscribe() override;
    void FindQuickSubscribeFeed();
    void SnapBack() override;
    void TextBigger() override;
    void TextSmaller() override;
    void ZoomDescription() override;
    void ToggleFocus() override;
    void CloseWindow() override;
    void About() override;
    void ProxySettings() override;
    void AccountSettings() override;
    void OpenCacheFile() override;
    void OpenRestrictions() override;
    void DumpImages() override;
    void DumpPermanents() override;
    void ShowInfo() override;
    void ChangeSettings() override;
    void ImportSubscriptions() override;
    void ImportNetNewsWire() override;
    void ImportSafari() override;
    void ImportFirefox() override;
    void ExportSubscriptions() override;
    void ExportFolder() override; // ViewerGroupExport.cpp
    void ExportHeadlines() override;
    // ViewerDistribution.cpp
    void ToggleDistribution() override;
    void MailNewsNow() override;
    void UploadNewsNow() override;
    void OpenUndistributeMenu() override;
    void AddBookmark() override;
    void SpeakNews() override; // ViewerSpoken.cpp
    // ViewerPlayerNotes.cpp
    void CopyToPlayer() override;
    void CopyHeadlinesToPlayer() override;
    void CopySubscriptionsToPlayer() override;
    void RemoveFromPlayer() override;

    // Enter's work: the shown item's web page loaded (from the headline
    // list or the generated page), or the keyboard moved into the page
    // already shown. False when there was nothing to do.
    bool LoadInWebView();
    // Lays the controls out; with `content` after a resize.
    void AdjustWindowControls(const QRect* content);

    SubscriptionPane* Pane() const { return m_pane; }
    HeadlineModel* Headlines() const { return m_headlines; }
    QTreeView* HeadlineList() const { return m_headlineList; }
    DescriptionView* Description() const { return m_description; }

    // Shows the item's description (marking it read), or clears the pane.
    void ShowNews(uint32_t nid);
    // Goes to the next unread headline of the list, or else to the next
    // subscription with unread news; false when there is none.
    bool SelectNextUnread();
    // Goes to the previous unread headline; beeps and is false when none.
    bool SelectPrevUnread();

    /* The description pane. */
    // The item's generated page, written to the support folder and shown.
    void SetupDescription(const NewsList& item);
    // A fixed page of the resources ("blank.html", an error's page).
    void SetupPreDescription(std::string_view fileName);
    void SetupBlankDescription();
    // Loads a web address into the pane.
    void GotoDescription(std::string_view url);
    // The relay menu again from its folders.
    void SetupRelayMenu();
    void TranslatePopupAction(const QString& name);
    QMenu* RelayMenu() const { return m_relayMenu; }
    const std::string& SnapBackURL() const { return m_snapBackURL; }

    // Where the feed sheet looks for the feed behind a page: the window's
    // own search of the web unless another is set (tests script one); null:
    // an address is subscribed as typed. Not owned.
    void SetFeedFinder(FeedFinder* finder) { m_feedFinder = finder; }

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
    bool ProcessLayoutCommand(FourCharCode command);
    bool ProcessWebCommand(FourCharCode command);
    void BuildToolbar();
    void BuildActions();
    void BuildMenuBar();
    void BuildDistributionControls();
    void ShowDistributeState();
    void IdleDistributeIcon();
    void FillUndistributeMenu();
    QMenu* MenuOfCommand(QMenu& menuBarMenu, CommandMenu barMenu, const ViewerCommand& command);
    void AddSyndicationMenu(QMenu& help);
    void UpdateImportMenu();
    void ImportFromReaderFile(const ReaderSource& source, const QString& title);
    void ImportFromFile(const ReaderSource& source, const std::filesystem::path& file, const QString& title);
    void ShowImportReport(const ImportReport& report, const QString& title);
    // The History and Bookmarks menus and the pane's hand-off messages
    // (ViewerWebMenus.cpp); the lists are loaded here.
    void BuildWebMenus(QMenu& history, QMenu& bookmarks);
    void ConnectDescriptionHandOffs();
    void FillMenu(QMenu& menu, std::span<const FourCharCode> commands);
    void ScheduleCommandUpdate();
    // The viewer's keys (ViewerMenus.cpp); true when the key was used up.
    bool HandleViewerKey(QObject* watched, QKeyEvent* key);
    void CurrentSubscriptionChanged(uint32_t sid);
    void HeadlineActivated(const QModelIndex& index);
    void UpdateHeadInfo();
    void RelistHeadlines(const std::function<void()>& rebuild);
    void FitHeadlineColumns();
    // The description pane while no subscription is chosen.
    void ShowOverview();
    // The overview again where it shows; a hidden pane's waits until it shows.
    void UpdateOverview();
    void DrawBadge(uint32_t unread);
    void RedrawSummary();
    const SubscriptionList* KeywordListRow() const;
    void UpdateSiteInfo();
    void ScheduleBadge();
    void ShowDescription(const std::string& html, const QUrl& base);
    void WebIdle();
    bool IsWebFocused() const;
    void SubscribeAsked();
    void HeadlineSelectionChanged();
    int LastSelectedRow() const;
    void SelectHeadlineRow(int row);
    bool GotoNextUnreadSubscription();
    std::vector<NewsList*> SelectedNews() const;
    // Marks read the selected rows (1) or every listed row (all bits).
    void MarkAsRead(uint32_t state);
    void MarkAsPermanent();
    void MarkAsNotPermanent();
    void ShowHeadlineMenu(const QPoint& position);
    void AdjustSiteColumn();
    DescriptionPageSettings DescriptionSettings(const NewsList& item) const;
    void ResetWebControls(std::optional<std::string> link);
    void WebLoadStarted(const QUrl& url);
    void WebTitleReceived(const QString& title);
    void WebLoadEnded(const QUrl& url, int errorCode, const QString& errorText);
    void ShowWebLoadEnded();
    void SetDescriptionStatus(const QString& text);
    void SetupDescriptionFontSize();
    void BehindLaunchURL(std::string_view url, bool behind);
    void OpenShownInBrowser(bool alternate);
    void HomeInBrowser();
    void RemoveSelected(bool askAlways);
    // What the new-subscription sheets check against, from this window.
    SheetContext NewSubscriptionContext() const;
    // Appends what a sheet answered, checked again, and selects it.
    void AppendSheetTemplate(int answer, const SubscriptionList& rowTemplate);
    void RunFind(const QString& text);
    void SaveFindWords() const;

    ViewerState* m_viewer;
    QWidget* m_content = nullptr;
    SubscriptionPane* m_pane = nullptr;
    HeadlineModel* m_headlines = nullptr;
    QTreeView* m_headlineList = nullptr;
    DescriptionView* m_description = nullptr;
    QFrame* m_descFrame = nullptr;
    SplitBar* m_vsplit = nullptr;
    SplitBar* m_hsplit = nullptr;
    QToolBar* m_toolbar = nullptr;
    QToolButton* m_findPopup = nullptr;
    QMenu* m_findMenu = nullptr;
    QToolButton* m_transPopup = nullptr;
    QLineEdit* m_findField = nullptr;
    QToolButton* m_dontFind = nullptr;
    QLabel* m_siteInfo = nullptr;
    QLabel* m_headInfo = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_mouseOver = nullptr;
    QProgressBar* m_chasing = nullptr;
    QProgressBar* m_loading = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_forward = nullptr;
    QToolButton* m_stop = nullptr;
    QToolButton* m_reload = nullptr;
    QToolButton* m_snap = nullptr;
    QToolButton* m_quickSubscribe = nullptr;
    QTimer* m_badgeTimer = nullptr;
    QTimer* m_webIdleTimer = nullptr;
    QTimer* m_commandTimer = nullptr;
    bool m_roundShown = false; // the status line counts a round: Refresh is Stop
    std::map<FourCharCode, QAction*> m_actions;
    std::vector<std::string> m_findWords;
    QMenu* m_relayMenu = nullptr;
    QMenu* m_importMenu = nullptr;
    QMenu* m_undownloadMenu = nullptr; // made on first use
    void BuildUndownloadMenu();
    void FillUndownloadMenu();
    QMenu* m_undistributeMenu = nullptr;
    QTimer* m_distributeTimer = nullptr;   // the toolbar item's animation while distributing automatically
    std::vector<QAction*> m_readerActions; // the Import menu's installed readers, made as it opens
    std::unique_ptr<SiteFeedFinder> m_siteFeedFinder;
    FeedFinder* m_feedFinder = nullptr;
    std::string m_snapBackURL;              // the shown item's link; "" after a fixed page
    bool m_blankDescription = false;        // the blank page is shown
    bool m_headSingleClicked = false;       // the mouse went down on a headline cell
    bool m_selectionChangedByPress = false; // that press changed the selection
    uint32_t m_cmNews = 0;                  // the item the headline menu was opened on
    uint32_t m_listedSubscription = 0;      // the subscription the headline list was built for
    uint32_t m_shownNewsID = 0;             // the item last shown from the list (the pane clears `newsID` first)
    uint32_t m_webFocusTicks = 0;           // when a page's title arrived; 0 = no focus move pending
    uint32_t m_holdSpaceTicks = 0;          // when the space bar went down in the web view; 0 = up
    bool m_layoutApplied = false;
    bool m_restoringCurrent = false; // the shown item's row is selected again after a rebuild
    int m_siteColumnWidth = 128;     // the site column's own width; as the last column it may show wider
    bool m_shownOnce = false;
    bool m_overviewStale = false; // the counts changed while the overview was hidden
};

// The ShellOpeners entry: opens the viewer's core with this window as its
// presenter, shows the window when the settings say so.
std::unique_ptr<ShellViewer> OpenViewerWindow();

// The open viewer window, null when none.
ViewerWindow* GetViewerWindow();
