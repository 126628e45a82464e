// The bridge page: resource hand-offs, new windows, script dialogs,
// downloads (to the download agent when it runs) and the visited pages.
#include "webwindow/WebBridgePage.h"

#include "distribution/AgentMessages.h"
#include "platform/DesktopApps.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/gui/Desktop.h"
#include "viewerdistribution/EnclosureDownloads.h"
#include "web/WebHistory.h"
#include "webwindow/WebWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <ctime>

namespace {

// How many user-started addresses a page remembers for its downloads.
constexpr size_t kUserLoadMemory = 8;
// A window a click asked for gets this long to name its address.
constexpr int kNewWindowWaitMs = 10000;

bool IsWebScheme(const QUrl& url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// Log lines carry at most the first 200 characters of an address.
QString LogText(const QUrl& url)
{
    return url.toString().left(200);
}

// The page a window asked for by a click becomes: it catches the address
// the engine loads into it and opens that in a web window instead.
class NewWindowCatcher : public QWebEnginePage {
public:
    // If no navigation comes within kNewWindowWaitMs, the catcher deletes itself. Its parent is
    // the page that asked for it, so it also goes with that page.
    NewWindowCatcher(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent)
    {
        QTimer::singleShot(kNewWindowWaitMs, this, [this] { deleteLater(); });
    }

protected:
    // Only the first main-frame navigation counts; sub-frame navigations and any later ones are
    // refused. Returning false means the catcher itself never loads anything. The window opens
    // through a zero-delay timer on qApp, after this call returns. The lambda holds its own copy
    // of the URL, because the catcher is deleted right away.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (!isMainFrame || m_done)
            return false;
        m_done = true;
        if (IsWebScheme(url))
            QTimer::singleShot(0, qApp, [url] { WKOpenWebWindow(url); });
        else
            LogInfo("a new window for %s is not opened: not a web address", qPrintable(LogText(url)));
        deleteLater();
        return false;
    }

private:
    // Set once the first main-frame address is handled, so later requests before the deferred
    // deletion are refused.
    bool m_done = false;
};

QString DownloadFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Falls back to the home folder when the platform names no download location.
    return folder.isEmpty() ? QDir::homePath() : folder;
}

// Files handed to the desktop's handler wait in the cache.
QString OpenedFilesFolder()
{
    // The folder is a sibling of the user cache folder, named "opened", and not inside it.
    return QString::fromStdString((GetUserCacheFolder().parent_path() / "opened").string());
}

void ReportDownload(WebBridgePage* page, QWebEngineDownloadRequest* download, ResourceAction action)
{
    // The full file path is captured now, after the directory has been set and before accept.
    QString file = QDir(download->downloadDirectory()).filePath(download->downloadFileName());
    // The page is the connection's context, so the slot is dropped if the page goes first. Any end
    // other than DownloadCompleted, a cancel or an interruption, is reported as a failure with the
    // engine's reason.
    QObject::connect(download, &QWebEngineDownloadRequest::isFinishedChanged, page, [page, download, action, file] {
        if (download->state() != QWebEngineDownloadRequest::DownloadCompleted) {
            LogFailure("the download of %s failed: %s", qPrintable(LogText(download->url())),
                       qPrintable(download->interruptReasonString()));
            emit page->statusMessage(WebBridgePage::tr("The download of %1 failed: %2")
                                         .arg(download->downloadFileName(), download->interruptReasonString()));
            return;
        }
        if (action == ResourceAction::kDownload) {
            LogInfo("downloaded %s to %s", qPrintable(LogText(download->url())), qPrintable(file));
            emit page->statusMessage(WebBridgePage::tr("%1 was saved in %2")
                                         .arg(download->downloadFileName(), download->downloadDirectory()));
            return;
        }
        // A file that is not a plain download is opened with the handler for its served type. If
        // that fails, the desktop chooses by the file itself. The status line reports the outcome
        // either way.
        std::filesystem::path path = file.toStdString();
        OSStatus status = OpenFileAsType(path, download->mimeType().toStdString());
        if (status != kNoErr)
            status = OpenFileWithDesktop(path);
        emit page->statusMessage(status == kNoErr ? WebBridgePage::tr("%1 was opened").arg(download->downloadFileName())
                                                  : WebBridgePage::tr("No program opens %1").arg(file));
    });
}

// A file the user downloads goes to the download manager when it runs, so
// that it shows there with the enclosures and is filed the same way. The
// engine wants its decision at once and the agent answers later, so only a
// running agent is asked; otherwise the engine saves the file itself. A
// refusal arriving afterwards is told in the status line: the engine's own
// download is gone by then.
bool HandToDownloadAgent(WebBridgePage* page, QWebEngineDownloadRequest* download)
{
    // Only http(s) downloads go to the agent, and only while it already runs. Otherwise the caller
    // lets the engine save the file.
    if (!IsWebScheme(download->url()) || !IsAgentRunning(kCreatorDrovik))
        return false;
    // The address and the name are copied before cancel, because the callback outlives this
    // request.
    const QUrl url = download->url();
    const QString name = download->downloadFileName();
    download->cancel();
    LogInfo("handing %s to the download manager", qPrintable(LogText(url)));
    // The agent may answer after the page is gone. The QPointer turns null then, so the failure is
    // still logged but no signal is sent.
    QPointer<WebBridgePage> guarded(page);
    DownloadURL(url.toString(QUrl::FullyEncoded).toStdString(), [guarded, url, name](OSStatus status) {
        if (status != kNoErr)
            LogFailure("the download manager did not take %s (%d)", qPrintable(LogText(url)), int(status));
        if (!guarded)
            return;
        emit guarded->statusMessage(status == kNoErr
                                        ? WebBridgePage::tr("%1 went to the download manager").arg(name)
                                        : WebBridgePage::tr("The download manager did not take %1").arg(name));
    });
    // Emitted at once, before the agent answers. A later refusal reaches the user only through
    // statusMessage.
    emit page->resourceHandled(url, ResourceAction::kDownload, WebBridgePage::tr("the download manager"));
    return true;
}

void HandleDownload(QWebEngineDownloadRequest* download)
{
    // Refused when the page is not a WebBridgePage, when the request is a save-page download, or
    // when HandOffNavigation did not record this exact URL. TakeUserDownload uses up the record,
    // so each recorded load allows one download.
    auto* page = qobject_cast<WebBridgePage*>(download->page());
    if (!page || download->isSavePageDownload() || !page->TakeUserDownload(download->url())) {
        // A frame or a script may not put files on the disk.
        LogInfo("a download nobody asked for is refused: %s", qPrintable(LogText(download->url())));
        download->cancel();
        return;
    }
    ResourceAction action =
        DecideRefusedAnswer(download->url().toString().toStdString(), download->mimeType().toStdString());
    switch (action) {
    // The engine's download is cancelled, and the address itself goes to the player.
    case ResourceAction::kOpenWithPlayer: {
        download->cancel();
        QString where = OpenOutside(download->url(), action, download->mimeType());
        emit page->resourceHandled(download->url(), action, where);
        return;
    }
    case ResourceAction::kOpenWithSystem:
    case ResourceAction::kShow:
    case ResourceAction::kDownload: {
        // A plain download tries the agent first. Any other action, or a download with no running
        // agent, falls through to the engine saving the file.
        if (action == ResourceAction::kDownload && HandToDownloadAgent(page, download))
            return;
        // A file for the desktop's handler waits in the opened-files folder rather than among the
        // user's downloads.
        QString folder = action == ResourceAction::kDownload ? DownloadFolder() : OpenedFilesFolder();
        QDir().mkpath(folder);
        // The directory is set and ReportDownload is connected before accept. Setting the
        // directory after accept would be too late for this download, and connecting after it
        // could miss the finish.
        download->setDownloadDirectory(folder);
        ReportDownload(page, download, action);
        download->accept();
        LogInfo("downloading %s to %s", qPrintable(LogText(download->url())), qPrintable(folder));
        emit page->statusMessage(WebBridgePage::tr("Downloading %1 to %2").arg(download->downloadFileName(), folder));
        emit page->resourceHandled(download->url(), action, folder);
        return;
    }
    }
}

} // namespace

/* ---- The page ---- */

WebBridgePage::WebBridgePage(QObject* parent) : QWebEnginePage(parent)
{
    // Each page calls this, but it installs the handler only once per process, on the default
    // profile this page uses.
    InstallWebDownloadHandler();
    // A server's redirect continues the load it answers, before any page
    // shows; once the page is committed (its address shown), whatever
    // moves it on, a script even while it loads, is the page's doing.
    connect(this, &QWebEnginePage::urlChanged, this, [this] { m_userLoadUnderway = false; });
    // Only a successful load of an http(s) page is noted as a visit, stamped with the current time
    // in seconds.
    connect(this, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        m_userLoadUnderway = false;
        if (ok && IsWebScheme(url()))
            NoteWebVisit(url().toString().toStdString(), title().toStdString(), int64_t(std::time(nullptr)));
    });
    // A title that arrives after the load updates the visit noted for the current address.
    connect(this, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
        if (IsWebScheme(url()))
            NoteWebVisitTitle(url().toString().toStdString(), title.toStdString());
    });
}

std::optional<int64_t> WebBridgePage::MsSinceUserPress() const
{
    // Null until the press timer has been started.
    if (!m_sinceUserPress.isValid())
        return std::nullopt;
    return m_sinceUserPress.elapsed();
}

bool WebBridgePage::TakeUserDownload(const QUrl& url)
{
    // Matches the recorded URL exactly. Only the first match is erased, so a URL recorded twice
    // allows two downloads.
    auto found = std::find(m_userLoads.begin(), m_userLoads.end(), url);
    if (found == m_userLoads.end())
        return false;
    m_userLoads.erase(found);
    return true;
}

NavigationKind WebBridgePage::KindOf(NavigationType type)
{
    switch (type) {
    case NavigationTypeLinkClicked:
        return NavigationKind::kLinkClicked;
    case NavigationTypeTyped:
        return NavigationKind::kTyped;
    case NavigationTypeFormSubmitted:
        return NavigationKind::kFormSubmitted;
    case NavigationTypeBackForward:
        return NavigationKind::kBackForward;
    case NavigationTypeReload:
        return NavigationKind::kReload;
    case NavigationTypeRedirect:
        return NavigationKind::kRedirect;
    case NavigationTypeOther:
        return NavigationKind::kOther;
    }
    // Reached only for a value outside the listed cases; such a value is treated as kOther.
    return NavigationKind::kOther;
}

bool WebBridgePage::TakeViewerLoad(NavigationKind kind)
{
    // A mark for this kind is used up by the first main-frame request of that kind.
    auto found = m_viewerLoads.find(kind);
    if (found == m_viewerLoads.end())
        return false;
    m_viewerLoads.erase(found);
    return true;
}

NavigationRequest WebBridgePage::MakeRequest(const QUrl& url, NavigationType type, bool isMainFrame,
                                             bool fromGeneratedPage)
{
    NavigationRequest request;
    request.kind = KindOf(type);
    request.target = NavigationTargetForScheme(url.scheme().toStdString());
    request.mainFrame = isMainFrame;
    request.fromGeneratedPage = fromGeneratedPage;
    request.msSinceUserPress = MsSinceUserPress();
    // The && stops sub-frame requests before TakeViewerLoad, so they never use up a viewer mark.
    request.issuedByViewer = isMainFrame && TakeViewerLoad(request.kind);
    // Only a server redirect during a user-started load counts as part of it. urlChanged and
    // loadFinished end that window.
    request.continuesUserLoad = isMainFrame && m_userLoadUnderway && request.kind == NavigationKind::kRedirect;
    return request;
}

bool WebBridgePage::HandOffNavigation(const QUrl& url, const NavigationRequest& request)
{
    // Returns true only when the address was handed outside the view. Sub-frame navigations are
    // never handed off.
    if (!request.mainFrame)
        return false;
    if (!IsStartedByUser(request)) {
        // A navigation the user did not start ends any user load underway, so a later redirect is
        // not taken as part of it.
        m_userLoadUnderway = false;
        return false;
    }
    ResourceAction action = DecideBeforeLoad(url.toString().toStdString());
    if (action != ResourceAction::kShow) {
        QString where = OpenOutside(url, action, QString());
        emit resourceHandled(url, action, where);
        return true;
    }
    // The view loads the address, and the address is recorded so that a download it answers with
    // is accepted. The memory keeps the newest kUserLoadMemory addresses; a ninth load drops the
    // oldest.
    m_userLoadUnderway = true;
    m_userLoads.push_back(url);
    if (m_userLoads.size() > kUserLoadMemory)
        m_userLoads.pop_front();
    return false;
}

bool WebBridgePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    NavigationRequest request = MakeRequest(url, type, isMainFrame, false);
    NavigationVerdict verdict = JudgeNavigation(request);
    // A refusal from JudgeNavigation is logged with its reason, and the engine drops the
    // navigation.
    if (verdict != NavigationVerdict::kAllow) {
        LogInfo("a web window does not open %s: %s", NavigationVerdictText(verdict), qPrintable(LogText(url)));
        return false;
    }
    // A navigation handed outside is not loaded here.
    return !HandOffNavigation(url, request);
}

QWebEnginePage* WebBridgePage::createWindow(WebWindowType)
{
    // The engine lets through only pop-ups that follow a gesture; a click
    // in this view must be the one.
    NavigationRequest request;
    request.kind = NavigationKind::kLinkClicked;
    request.target = NavigationTarget::kWeb;
    request.msSinceUserPress = MsSinceUserPress();
    if (!IsStartedByUser(request)) {
        LogInfo("a window the page opened by itself is dropped (%s)", qPrintable(LogText(url())));
        return nullptr;
    }
    // The catcher is parented to this page.
    return new NewWindowCatcher(profile(), this);
}

/* ---- Script dialogs and the file chooser ---- */

bool WebBridgePage::ShowsWebPage() const
{
    // Script dialogs and the file chooser serve http(s) pages only. Any other page gets the
    // refusing answer: no dialog, false, or no files.
    return IsWebScheme(url());
}

QWidget* WebBridgePage::DialogParent() const
{
    // The top-level window of the view that shows this page, or null when no view shows it.
    QWidget* view = QWebEngineView::forPage(this);
    return view ? view->window() : nullptr;
}

void WebBridgePage::javaScriptAlert(const QUrl&, const QString& message)
{
    if (!ShowsWebPage())
        return;
    // The page's host is the dialog title, so the user sees which site speaks.
    QMessageBox::information(DialogParent(), url().host(), message);
}

bool WebBridgePage::javaScriptConfirm(const QUrl&, const QString& message)
{
    if (!ShowsWebPage())
        return false;
    // OK is the default button. Any other answer, closing the dialog included, gives false.
    return QMessageBox::question(DialogParent(), url().host(), message, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
}

bool WebBridgePage::javaScriptPrompt(const QUrl&, const QString& message, const QString& defaultValue, QString* result)
{
    if (!ShowsWebPage())
        return false;
    bool ok = false;
    QString text = QInputDialog::getText(DialogParent(), url().host(), message, QLineEdit::Normal, defaultValue, &ok);
    // The result is written only on OK, and only when the engine passed a place for it.
    if (ok && result)
        *result = text;
    return ok;
}

// The mode and the accepted types are ignored, and a cancelled chooser gives an empty list.
QStringList WebBridgePage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&)
{
    if (!ShowsWebPage())
        return {};
    // One file, as the page's upload button asks for.
    QString file = QFileDialog::getOpenFileName(DialogParent(), QApplication::applicationDisplayName());
    return file.isEmpty() ? QStringList() : QStringList{file};
}

/* ---- Downloads, menus, the desktop ---- */

void InstallWebDownloadHandler()
{
    // The flag keeps a second connection from being made, which would run HandleDownload twice for
    // each request.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QObject::connect(QWebEngineProfile::defaultProfile(), &QWebEngineProfile::downloadRequested,
                     QWebEngineProfile::defaultProfile(), &HandleDownload);
}

// The address is fully encoded before it reaches the desktop. When the player is used, the media
// type comes back as the place the resource went.
QString OpenOutside(const QUrl& url, ResourceAction action, const QString& mimeType)
{
    std::string address = url.toString(QUrl::FullyEncoded).toStdString();
    if (action == ResourceAction::kOpenWithPlayer) {
        std::string type = PlayerMediaType(address, mimeType.toStdString());
        // The player is tried only for kOpenWithPlayer with a known media type. Any failure there
        // falls through to LaunchURL.
        if (!type.empty() && OpenURLAsType(address, type) == kNoErr) {
            LogInfo("%s went to the player for %s", qPrintable(LogText(url)), type.c_str());
            return QString::fromStdString(type);
        }
    }
    // No player: the browser; anything else: the desktop's handler.
    if (LaunchURL(address) != kNoErr)
        return QString();
    LogInfo("%s went to the desktop", qPrintable(LogText(url)));
    return QStringLiteral("xdg-open");
}

QMenu* MakeTrimmedContextMenu(QWebEngineView* view)
{
    // Without a context menu request, no menu is built.
    QWebEngineContextMenuRequest* request = view->lastContextMenuRequest();
    if (!request)
        return nullptr;
    auto* menu = new QMenu(view);
    // The popup deletes itself once it is closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QUrl link = request->linkUrl();
    // Link entries appear only for http(s) links.
    if (IsWebScheme(link)) {
        menu->addAction(WebBridgePage::tr("Open Link in New Window"), view, [link] { WKOpenWebWindow(link); });
        menu->addAction(view->pageAction(QWebEnginePage::CopyLinkToClipboard));
    }
    QUrl media = request->mediaUrl();
    // Image entries appear only for images with an http(s) address.
    if (request->mediaType() == QWebEngineContextMenuRequest::MediaTypeImage && IsWebScheme(media)) {
        menu->addAction(WebBridgePage::tr("Open Image in New Window"), view, [media] { WKOpenWebWindow(media); });
        menu->addAction(view->pageAction(QWebEnginePage::CopyImageToClipboard));
    }
    // A menu with no entries is deleted and null is returned, so no empty popup shows.
    if (menu->isEmpty()) {
        delete menu;
        return nullptr;
    }
    return menu;
}

void UseTrimmedContextMenu(QWebEngineView* view)
{
    // The custom policy replaces the engine's default menu. Where MakeTrimmedContextMenu gives
    // null, a right-click shows nothing.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, view, [view](const QPoint& position) {
        if (QMenu* menu = MakeTrimmedContextMenu(view))
            menu->popup(view->mapToGlobal(position));
    });
}
