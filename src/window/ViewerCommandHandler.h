// The viewer window's command handler: the target of the core's command
// table (viewer/ViewerCommandTable.h). Each command becomes a call of the
// viewer core (marks, subscribing, refreshing, importing, distributing) or of
// one of the window's panes; the sheets and alerts it opens sit over the
// window. The handler's commands are spread over ViewerCommandHandler.cpp and
// the files of their groups (ViewerDistribution.cpp, ViewerDownloads.cpp,
// ViewerImportExport.cpp, ViewerGroupExport.cpp, ViewerHeadlineExport.cpp,
// ViewerPlayerNotes.cpp, ViewerSpoken.cpp).
#pragma once

#include "viewer/ViewerCommandTable.h"
#include "viewer/ViewerModel.h"

#include <QObject>

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

struct ImportReport;
struct ReaderSource;
struct SheetContext;

class DescriptionPane;
class DescriptionView;
class FeedFinder;
class HeadlineModel;
class HeadlinePane;
class QAction;
class QMenu;
class QTimer;
class QTreeView;
class SiteFeedFinder;
class SubscriptionPane;
class ViewerWindow;

class ViewerCommandHandler : public QObject, public ViewerCommandTarget {
    Q_OBJECT
public:
    ViewerCommandHandler(ViewerState* viewer, ViewerWindow* window, SubscriptionPane* subscriptions,
                         HeadlinePane* headlines, DescriptionPane* description);
    ~ViewerCommandHandler() override;

    // The menus the handler fills as they open, on the window's actions.
    void BuildDistributionControls();
    void BuildUndownloadMenu();
    // The readers found on this system, after the table's commands.
    void UpdateImportMenu(QMenu* importMenu);
    void DetachModel() { m_viewer = nullptr; }

    // Where the feed sheet looks for the feed behind a page: the window's
    // own search of the web unless another is set (tests script one); null:
    // an address is subscribed as typed. Not owned.
    void SetFeedFinder(FeedFinder* finder) { m_feedFinder = finder; }
    // Opens `url` in the browser; `behind`: the window takes the front back.
    void BehindLaunchURL(std::string_view url, bool behind);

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

private:
    void ShowDistributeState();
    void IdleDistributeIcon();
    void FillUndistributeMenu();
    void FillUndownloadMenu();
    void ImportFromReaderFile(const ReaderSource& source, const QString& title);
    void ImportFromFile(const ReaderSource& source, const std::filesystem::path& file, const QString& title);
    void ShowImportReport(const ImportReport& report, const QString& title);
    // Marks read the selected rows (1) or every listed row (all bits).
    void MarkAsRead(uint32_t state);
    void MarkAsPermanent();
    void MarkAsNotPermanent();
    void OpenShownInBrowser(bool alternate);
    void HomeInBrowser();
    void RemoveSelected(bool askAlways);
    // What the new-subscription sheets check against, from this window.
    SheetContext NewSubscriptionContext() const;
    // Appends what a sheet answered, checked again, and selects it.
    void AppendSheetTemplate(int answer, const SubscriptionList& rowTemplate);
    // The window's calls the commands make.
    QAction* CommandAction(FourCharCode command) const;
    void ScheduleCommandUpdate();
    void UpdateCommandStates();
    void ScheduleBadge();
    std::vector<NewsList*> SelectedNews() const;

    ViewerState* m_viewer;
    ViewerWindow* m_window;
    SubscriptionPane* m_pane;
    HeadlinePane* m_headlinePane;
    DescriptionPane* m_descriptionPane;
    HeadlineModel* m_headlines;
    QTreeView* m_headlineList;
    DescriptionView* m_description;
    QMenu* m_undownloadMenu = nullptr; // made on first use
    QMenu* m_undistributeMenu = nullptr;
    QTimer* m_distributeTimer = nullptr;   // the toolbar item's animation while distributing automatically
    std::vector<QAction*> m_readerActions; // the Import menu's installed readers, made as it opens
    std::unique_ptr<SiteFeedFinder> m_siteFeedFinder;
    FeedFinder* m_feedFinder = nullptr;
};
