// The viewer window's description pane: the web view under the headline list
// with its frame, the navigation row over it (back, forward, stop, reload,
// back to the news, subscribe to the page's feed), the relay pop-up and the
// loading bar. It shows the item's generated page, the fixed pages and the
// overview, loads web addresses in place with the row kept in step, and moves
// the keyboard into a page. The pages are made by the core
// (viewer/DescriptionPage); the window places the controls.
#pragma once

#include "viewer/ShellViewer.h"
#include "viewer/ViewerModel.h"
#include "viewer/ViewerPresenter.h"
#include "viewer/WindowLayout.h"

#include <QObject>
#include <QUrl>

#include <optional>
#include <string>
#include <string_view>

struct DescriptionPageSettings;

class DescriptionView;
class QEvent;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QTimer;
class QToolButton;

class DescriptionPane : public QObject {
    Q_OBJECT
public:
    // The lines it shares with the window: the info line over the page (the
    // headline list's counts, or the page's status), the mouse-over line
    // and the loading bar.
    struct SharedLines {
        QLabel* info = nullptr;
        QLabel* mouseOver = nullptr;
        QProgressBar* loading = nullptr;
    };
    DescriptionPane(ViewerState* viewer, QWidget* content, const SharedLines& lines, QObject* parent);
    ~DescriptionPane() override;

    // The navigation row and the relay pop-up are made after the split bars,
    // in the window's order of controls (their stacking order).
    void BuildNavigationRow();
    void BuildRelayPopup();
    void PlaceControls(const ViewerControlFrames& frames) const;
    // A page's title moves the keyboard into the page, never out of `field`.
    void KeepKeyboardIn(const QWidget* field) { m_keptFocus = field; }
    void DetachModel();

    DescriptionView* View() const { return m_description; }
    QMenu* RelayMenu() const { return m_relayMenu; }
    const std::string& SnapBackURL() const { return m_snapBackURL; }
    WebBounds BoundsOnScreen() const;

    /* The pages. */
    // The item's generated page, written to the support folder and shown.
    void SetupDescription(const NewsList& item);
    // A fixed page of the resources ("blank.html", an error's page).
    void SetupPreDescription(std::string_view fileName);
    void SetupBlankDescription();
    // Loads a web address into the pane.
    void GotoDescription(std::string_view url);
    // The current subscription's summary, or why its last check failed.
    void DrawPreDescription(const SubscriptionList& subscription);
    void RedrawSummary();
    // The page while no subscription is chosen, and that page again where it
    // shows; a hidden pane's waits until it shows.
    void ShowOverview();
    void UpdateOverview();
    void SetupDescriptionFontSize();
    // The settings changed: the fonts, and the item's page made again.
    void RedrawDescription();
    // The relay menu again from its folders, and one of its items chosen.
    void SetupRelayMenu();
    void TranslatePopupAction(const QString& name);

    /* The keyboard. */
    // Enter's work: the shown item's web page loaded, or the keyboard moved
    // into the page already shown. False when there was nothing to do.
    bool LoadInWebView(bool headlineFocus);
    bool IsWebFocused() const;
    // Watches the window's events: the pane shown, the space bar held.
    void NoteEvent(QObject* watched, QEvent* event);
    void SetDescriptionStatus(const QString& text);
    void DisableQuickSubscribe();

signals:
    // What the commands' enabling rules look at changed.
    void commandStatesChanged();
    // The info line is free again for the headline list's counts.
    void infoLineReleased();
    // The space bar was held down in the page: on to the next unread.
    void spaceBarHeld();
    // The page's link to a feed's info window, or to the proxy settings,
    // was clicked.
    void feedInfoRequested(uint32_t sid);
    void proxySettingsRequested();

private:
    void ShowDescription(const std::string& html, const QUrl& base);
    DescriptionPageSettings DescriptionSettings(const NewsList& item) const;
    void ConnectDescriptionHandOffs();
    void ResetWebControls(std::optional<std::string> link);
    void WebLoadStarted(const QUrl& url);
    void WebTitleReceived(const QString& title);
    void WebLoadEnded(const QUrl& url, int errorCode, const QString& errorText);
    void ShowWebLoadEnded();
    void FindQuickSubscribeFeed();
    void WebIdle();

    ViewerState* m_viewer;
    QWidget* m_content;
    QLabel* m_headInfo;
    QLabel* m_mouseOver;
    QProgressBar* m_loading;
    QFrame* m_descFrame = nullptr;
    DescriptionView* m_description = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_forward = nullptr;
    QToolButton* m_stop = nullptr;
    QToolButton* m_reload = nullptr;
    QToolButton* m_snap = nullptr;
    QToolButton* m_quickSubscribe = nullptr;
    QToolButton* m_transPopup = nullptr;
    QMenu* m_relayMenu = nullptr;
    QTimer* m_webIdleTimer = nullptr;
    const QWidget* m_keptFocus = nullptr;
    std::string m_snapBackURL;       // the shown item's link; "" after a fixed page
    bool m_blankDescription = false; // the blank page is shown
    uint32_t m_webFocusTicks = 0;    // when a page's title arrived; 0 = no focus move pending
    uint32_t m_holdSpaceTicks = 0;   // when the space bar went down in the web view; 0 = up
    bool m_overviewStale = false;    // the counts changed while the overview was hidden
};
