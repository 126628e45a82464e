// The web view with its two behaviours, or its plain stand-in.
#include "window/DescriptionView.h"

#include "platform/Files.h"
#include "platform/Log.h"
#include "viewer/DescriptionPage.h"
#include "viewer/NavigationPolicy.h"
#include "webwindow/WebBridgePage.h"

#include <QChildEvent>
#include <QFile>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace {

constexpr std::array kZoomFactors{0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
constexpr int kZoomNormal = 4; // index of 1.0
constexpr int kMinimumFontPoints = 8;
constexpr int kMaximumFontPoints = 27;
constexpr int kStoppedLoadError = -999;

bool IsWebScheme(const QUrl& url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

bool IsViewerLinkURL(const QUrl& url)
{
    return url.scheme() == QLatin1String(kViewerLinkScheme.data(), qsizetype(kViewerLinkScheme.size()));
}

bool IsWebEngineWanted()
{
    const char* wanted = std::getenv("VARNOKE_WEBVIEW");
    return !(wanted && std::strcmp(wanted, "off") == 0);
}

} // namespace

// Generated pages run without scripts and send no forms; a web page the
// user opens runs as it would in a browser. Each navigation request is put
// to JudgeNavigation with what the page knows: whether a generated page
// shows, when the user last pressed a mouse button or key in the view,
// whether the viewer asked for the load, and whether it continues a load
// already let through (a server's redirect). What the bridge page hands to
// the desktop (media the user clicked) is not loaded here.
class DescriptionWebPage : public WebBridgePage {
public:
    explicit DescriptionWebPage(QObject* parent) : WebBridgePage(parent) { }

    // The viewer is about to show a generated page (a page file or text);
    // the page shown until it arrives runs no more scripts either.
    void ExpectGeneratedPage()
    {
        ExpectViewerLoad(NavigationKind::kTyped);
        SetScripts(false);
    }
    // The address shown changed: the main frame committed a page.
    void NoteURLChanged(const QUrl& url)
    {
        m_generated = !IsWebScheme(url);
        if (!m_generated)
            m_leaving = false;
    }
    // A main-frame load ended. A page left for the web that is still shown
    // (the answer was empty, a download, or the load was stopped) gets its
    // scripts switched off again.
    void NoteLoadEnded(const QUrl& url)
    {
        if (m_leaving && url == m_leavingURL)
            m_leaving = false;
        if (m_generated && !m_leaving)
            SetScripts(false);
    }
    // Whether the main-frame load of `url` just reported started is one
    // this page refused. Refusals older than this start are forgotten.
    bool TakeRefusedLoad(const QUrl& url)
    {
        bool refusedLoad = std::find(m_refusedLoads.begin(), m_refusedLoads.end(), url) != m_refusedLoads.end();
        m_refusedLoads.clear();
        return refusedLoad;
    }

    std::function<void(const QUrl&)> refused;
    std::function<void(const QUrl&)> viewerLink;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        NavigationRequest request = MakeRequest(url, type, isMainFrame, m_generated);
        request.continuesAllowedLoad = isMainFrame && m_leaving && request.kind == NavigationKind::kRedirect;
        if (IsViewerLinkURL(url) && IsViewerLinkFollowed(request)) {
            // A command of the viewer's own: the pane keeps what it shows.
            m_refusedLoads.push_back(url);
            if (viewerLink)
                viewerLink(url);
            return false;
        }
        NavigationVerdict verdict = JudgeNavigation(request);
        if (verdict != NavigationVerdict::kAllow)
            return Refuse(url, verdict, isMainFrame);
        if (HandOffNavigation(url, request)) {
            // Gone to the desktop: the pane keeps what it shows.
            m_refusedLoads.push_back(url);
            return false;
        }
        if (isMainFrame)
            NoteMainFrameAllowed(url, request.target);
        return true;
    }

private:
    void NoteMainFrameAllowed(const QUrl& url, NavigationTarget target)
    {
        std::erase(m_refusedLoads, url);
        if (target != NavigationTarget::kWeb) {
            m_generated = true;
            m_leaving = false;
            SetScripts(false);
            return;
        }
        // The web page needs its scripts from its first line on, so they go
        // on before it arrives; the redirects of this load follow it.
        if (m_generated) {
            m_leaving = true;
            m_leavingURL = url;
        }
        SetScripts(true);
    }

    bool Refuse(const QUrl& url, NavigationVerdict verdict, bool isMainFrame)
    {
        LogInfo("the description pane does not open %s: %s", NavigationVerdictText(verdict),
                url.toString().left(200).toUtf8().constData());
        if (isMainFrame) {
            // The engine still reports the refused load's start and end.
            m_refusedLoads.push_back(url);
            // A refused main-frame request ends whatever load it belonged to.
            m_leaving = false;
            if (m_generated)
                SetScripts(false);
        }
        if (refused)
            refused(url);
        return false;
    }

    void SetScripts(bool on) { settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, on); }

    // The main frame shows a generated page, or the viewer's load of one is under way.
    bool m_generated = true;
    // A load leaving a generated page was let through and has not ended or
    // shown its page; m_leavingURL is its latest address.
    bool m_leaving = false;
    QUrl m_leavingURL;
    std::vector<QUrl> m_refusedLoads;
};

DescriptionView::DescriptionView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_zoomStep = kZoomNormal;
    if (IsWebEngineWanted()) {
        m_web = new QWebEngineView(this);
        m_page = new DescriptionWebPage(m_web);
        m_page->refused = [this](const QUrl& url) { emit navigationRefused(url); };
        m_page->viewerLink = [this](const QUrl& url) { emit viewerLinkClicked(url); };
        QWebEngineSettings* settings = m_page->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        // The item's page is a local file whose pictures, players and
        // frames come from the web; with scripts off nothing can read them.
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        m_web->setPage(m_page);
        UseTrimmedContextMenu(m_web);
        layout->addWidget(m_web);
        connect(m_web, &QWebEngineView::titleChanged, this, &DescriptionView::titleChanged);
        connect(m_web, &QWebEngineView::urlChanged, this, [this](const QUrl& url) {
            m_page->NoteURLChanged(url);
            emit urlChanged(url);
        });
        connect(m_web, &QWebEngineView::loadProgress, this, [this](int percent) {
            if (!m_hidingLoad)
                emit loadProgress(percent);
        });
        connect(m_page, &QWebEnginePage::linkHovered, this, &DescriptionView::linkHovered);
        connect(m_page, &WebBridgePage::statusMessage, this, &DescriptionView::statusMessage);
        connect(m_page, &WebBridgePage::resourceHandled, this, &DescriptionView::resourceHandled);
        connect(m_page, &QWebEnginePage::loadingChanged, this, &DescriptionView::PageLoadingChanged);
        // Presses go to the engine's render widget, which it may replace, or
        // to the view's context menu: both are children of the view.
        m_web->installEventFilter(this);
        for (QObject* child : m_web->children())
            WatchRenderWidget(child);
        return;
    }
    m_text = new QTextBrowser(this);
    m_text->setOpenLinks(false);
    m_text->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_text);
    connect(m_text, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (IsWebScheme(url))
            LoadURL(url);
        else if (IsViewerLinkURL(url))
            emit viewerLinkClicked(url);
        else
            emit navigationRefused(url);
    });
    connect(m_text, &QTextBrowser::highlighted, this, [this](const QUrl& url) { emit linkHovered(url.toString()); });
}

void DescriptionView::PageLoadingChanged(const QWebEngineLoadingInfo& info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        m_hidingLoad = m_page->TakeRefusedLoad(info.url());
        if (m_hidingLoad)
            return;
        // Text handed to the engine loads as a data: address; anything else
        // takes the generated page's place.
        if (info.url().scheme() != QLatin1String("data"))
            ForgetGeneratedPage();
        m_startedURL = info.url();
        emit loadStarted();
        emit pageLoadStarted(info.url());
        return;
    }
    m_page->NoteLoadEnded(info.url());
    if (m_hidingLoad) {
        m_hidingLoad = false;
        return;
    }
    // A load that took over from one still under way, or a redirect, ends at
    // an address whose start was never reported: it is, before its end.
    if (info.url() != m_startedURL) {
        m_startedURL = info.url();
        emit loadStarted();
        emit pageLoadStarted(info.url());
    }
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        emit loadFinished(true);
        emit pageLoadEnded(info.url(), 0, QString());
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        ForgetGeneratedPage();
        emit loadFinished(false);
        emit pageLoadEnded(info.url(), kStoppedLoadError, QString());
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        ForgetGeneratedPage();
        emit loadFinished(false);
        emit pageLoadEnded(info.url(), info.errorCode() ? info.errorCode() : -1, info.errorString());
        return;
    }
}

void DescriptionView::WatchRenderWidget(QObject* child)
{
    if (child->isWidgetType())
        child->installEventFilter(this);
}

bool DescriptionView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_web && event->type() == QEvent::ChildAdded) {
        WatchRenderWidget(static_cast<QChildEvent*>(event)->child());
    } else if (m_web && watched->parent() == m_web) {
        QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress || type == QEvent::TouchBegin)
            m_page->NoteUserPress();
    }
    return QWidget::eventFilter(watched, event);
}

bool DescriptionView::ShowsGeneratedPage(const std::string& html, const QUrl& base) const
{
    return m_showsGenerated && base == m_generatedBase && html == m_generatedHtml;
}

void DescriptionView::ForgetGeneratedPage()
{
    m_showsGenerated = false;
    m_generatedHtml.clear();
    m_generatedBase.clear();
}

void DescriptionView::ShowGeneratedPage(const std::string& html, const QUrl& base)
{
    // Loading the same page again would cost the engine a new document and
    // the user the scroll position, for nothing.
    if (ShowsGeneratedPage(html, base))
        return;
    m_showsGenerated = true;
    m_generatedHtml = html;
    m_generatedBase = base;
    ++m_generatedLoads;
    QString text = QString::fromStdString(html);
    if (m_web) {
        // Relative addresses resolve through a <base> element: a base given
        // to the engine would become the page's own address, and the pane
        // would pass for showing that web page.
        qsizetype head = text.indexOf(QLatin1String("<head>"));
        if (IsWebScheme(base) && head >= 0)
            text.insert(head + 6,
                        QStringLiteral("<base href=\"%1\">").arg(base.toString(QUrl::FullyEncoded).toHtmlEscaped()));
        m_page->ExpectGeneratedPage();
        m_web->setHtml(text);
        return;
    }
    m_text->setHtml(text);
    emit urlChanged(QUrl());
    emit titleChanged(QString());
}

void DescriptionView::ShowPageFile(const std::filesystem::path& file)
{
    ForgetGeneratedPage();
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));
    if (m_web) {
        m_page->ExpectGeneratedPage();
        m_web->load(url);
        return;
    }
    // The stand-in reads the bytes as they are; it knows no charset header.
    std::optional<std::string> bytes = GetDataFromFile(file);
    emit pageLoadStarted(url);
    m_text->setHtml(bytes ? QString::fromUtf8(bytes->data(), qsizetype(bytes->size())) : QString());
    emit urlChanged(url);
    emit titleChanged(QString());
    emit pageLoadEnded(url, 0, QString());
}

void DescriptionView::LoadURL(const QUrl& url)
{
    if (!IsWebScheme(url))
        return;
    ForgetGeneratedPage();
    if (m_web) {
        m_page->ExpectViewerLoad(NavigationKind::kTyped);
        m_web->load(url);
        return;
    }
    // Without a web engine the address is all there is to show.
    emit loadStarted();
    emit pageLoadStarted(url);
    m_text->setHtml(QStringLiteral("<p>%1</p>").arg(url.toString().toHtmlEscaped()));
    emit urlChanged(url);
    emit titleChanged(url.toString());
    emit loadProgress(100);
    emit loadFinished(true);
    emit pageLoadEnded(url, 0, QString());
}

void DescriptionView::RequestPageSource(std::function<void(const QString& html)> done)
{
    if (m_web) {
        m_web->page()->toHtml(std::move(done));
        return;
    }
    QTimer::singleShot(0, this, [done = std::move(done)] { done(QString()); });
}

void DescriptionView::Back()
{
    if (!CanGoBack())
        return;
    ForgetGeneratedPage();
    m_page->ExpectViewerLoad(NavigationKind::kBackForward);
    m_web->back();
}

void DescriptionView::Forward()
{
    if (!CanGoForward())
        return;
    ForgetGeneratedPage();
    m_page->ExpectViewerLoad(NavigationKind::kBackForward);
    m_web->forward();
}

void DescriptionView::Stop()
{
    if (m_web)
        m_web->stop();
}

void DescriptionView::Reload()
{
    if (!m_web)
        return;
    ForgetGeneratedPage();
    m_page->ExpectViewerLoad(NavigationKind::kReload);
    m_web->reload();
}

bool DescriptionView::CanGoBack() const
{
    return m_web && m_web->history()->canGoBack();
}

bool DescriptionView::CanGoForward() const
{
    return m_web && m_web->history()->canGoForward();
}

void DescriptionView::Bigger()
{
    if (!CanBigger())
        return;
    ++m_zoomStep;
    if (m_web)
        m_web->setZoomFactor(kZoomFactors[size_t(m_zoomStep)]);
    else
        m_text->zoomIn(1);
}

void DescriptionView::Smaller()
{
    if (!CanSmaller())
        return;
    --m_zoomStep;
    if (m_web)
        m_web->setZoomFactor(kZoomFactors[size_t(m_zoomStep)]);
    else
        m_text->zoomOut(1);
}

bool DescriptionView::CanBigger() const
{
    return m_zoomStep + 1 < int(kZoomFactors.size());
}

bool DescriptionView::CanSmaller() const
{
    return m_zoomStep > 0;
}

void DescriptionView::SetFonts(const QString& family, int points, const QString& encoding)
{
    if (!m_web) {
        QFont font = m_text->font();
        if (!family.isEmpty())
            font.setFamily(family);
        if (points >= kMinimumFontPoints && points <= kMaximumFontPoints)
            font.setPointSize(points);
        m_text->setFont(font);
        return;
    }
    QWebEngineSettings* settings = m_page->settings();
    if (!family.isEmpty())
        settings->setFontFamily(QWebEngineSettings::StandardFont, family);
    // The engine counts CSS pixels: a point is 4/3 of one.
    if (points >= kMinimumFontPoints && points <= kMaximumFontPoints)
        settings->setFontSize(QWebEngineSettings::DefaultFontSize, points * 4 / 3);
    if (!encoding.isEmpty())
        settings->setDefaultTextEncoding(encoding);
}

QWidget* DescriptionView::FocusTarget() const
{
    return m_web ? static_cast<QWidget*>(m_web) : static_cast<QWidget*>(m_text);
}
