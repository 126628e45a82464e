// The page every web view of the program uses, between the web engine and
// the program: it hands media, archives and files the view cannot show to
// the desktop (the web core decides which, and only for navigations the
// user started in the main frame), opens a link the user clicked that asks
// for a new window in a web window and drops a pop-up no click asked for,
// shows a real web page's script dialogs and file chooser as the desktop's
// dialogs, and notes every page shown in the visited pages.
#pragma once

#include "viewer/NavigationPolicy.h"
#include "web/WebResources.h"

#include <QElapsedTimer>
#include <QUrl>
#include <QWebEnginePage>

#include <deque>
#include <optional>
#include <set>

class QMenu;
class QWebEngineDownloadRequest;
class QWebEngineView;

class WebBridgePage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit WebBridgePage(QObject* parent);

    // The program is about to load something of `kind` itself: an address,
    // or a history or reload command.
    void ExpectViewerLoad(NavigationKind kind) { m_viewerLoads.insert(kind); }
    void NoteUserPress() { m_sinceUserPress.start(); }
    std::optional<int64_t> MsSinceUserPress() const;

    // Whether a download of `url` follows a main-frame navigation the user
    // started; the note is used up.
    bool TakeUserDownload(const QUrl& url);

signals:
    // An address or answer was handed on: to a player, the download folder
    // or the desktop. `where` names it for the user (a folder, a program).
    void resourceHandled(const QUrl& url, ResourceAction action, const QString& where);
    // A line for the status: a download started, ended or failed.
    void statusMessage(const QString& text);

protected:
    // A web page's navigation: judged by JudgeNavigation as a page opened
    // from the web, then given to HandOffNavigation.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& message, const QString& defaultValue,
                          QString* result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;

    static NavigationKind KindOf(NavigationType type);
    // The request as the policy sees it, with what the page knows.
    NavigationRequest MakeRequest(const QUrl& url, NavigationType type, bool isMainFrame, bool fromGeneratedPage);
    // After the request was let through: a main-frame navigation the user
    // started to media (or a torrent) goes to the desktop instead, and the
    // answer is true (the view refuses the navigation). Otherwise it is
    // noted for the downloads it may turn into.
    bool HandOffNavigation(const QUrl& url, const NavigationRequest& request);

private:
    bool TakeViewerLoad(NavigationKind kind);
    // Only a page loaded from the web shows the desktop's dialogs.
    bool ShowsWebPage() const;
    QWidget* DialogParent() const;

    std::multiset<NavigationKind> m_viewerLoads;
    QElapsedTimer m_sinceUserPress;
    // A main-frame load the user started is under way: its redirects are
    // the user's too.
    bool m_userLoadUnderway = false;
    // The latest addresses of such loads; a download must be one of them.
    std::deque<QUrl> m_userLoads;
};

// Answers the engine's downloads (once for the whole program): a download
// no user-started navigation of a bridge page asked for is cancelled; a
// file the user asked for goes to the download agent while it runs, and is
// saved by the engine otherwise.
void InstallWebDownloadHandler();

// The view's contextual menu, trimmed to opening a link or picture in a
// web window and copying a link or picture; null when none applies.
QMenu* MakeTrimmedContextMenu(QWebEngineView* view);
// Shows the trimmed menu when the view asks for one.
void UseTrimmedContextMenu(QWebEngineView* view);

// Hands an address to the desktop: a film or song to the default player for
// its type (else the browser), any other address to the desktop's handler.
// Returns the program or place it went to, for the user; empty when none.
QString OpenOutside(const QUrl& url, ResourceAction action, const QString& mimeType);
