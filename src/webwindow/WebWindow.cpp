// The web window and the functions that open and load it.
#include "webwindow/WebWindow.h"

#include "platform/Log.h"
#include "webwindow/WebBridgePage.h"

#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QWebEngineHistory>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>

namespace {

constexpr QSize kWebWindowSize(900, 700);
constexpr int kStatusTimeoutMs = 8000;

// Every window registers itself here as it is built and leaves when it is destroyed, so
// OpenWebWindows lists them oldest first.
std::vector<WebWindow*> gWebWindows;

// Compares the scheme exactly: http and https pass, while file, data, about and an empty scheme (a
// relative or invalid address) do not.
bool IsWebScheme(const QUrl& url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

} // namespace

WebWindow::WebWindow(QWidget* parent) : QMainWindow(parent)
{
    // Closing the window deletes it, and its destroyed signal then takes it out of gWebWindows.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("WebWindow"));
    resize(kWebWindowSize);
    m_view = new QWebEngineView(this);
    // The page's parent is the view, so it is deleted with the view. Its settings are set before
    // setPage hands it over.
    m_page = new WebBridgePage(m_view);
    // Only pop-ups a click asked for reach the page; it decides the rest.
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    m_page->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    m_view->setPage(m_page);
    UseTrimmedContextMenu(m_view);
    // The view fills the content area, and follows it when it is resized.
    setCentralWidget(m_view);
    // The toolbar must exist before the connections below and UpdateControls run, because they use
    // its actions and the address line.
    BuildToolbar();
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("WebWindow.status"));
    statusBar()->addWidget(m_status, 1);

    connect(m_view, &QWebEngineView::titleChanged, this, [this](const QString& title) {
        setWindowTitle(title.isEmpty() ? m_view->url().toDisplayString() : title);
    });
    connect(m_view, &QWebEngineView::urlChanged, this, [this](const QUrl& url) {
        m_address->setText(url.toDisplayString());
        UpdateControls();
    });
    connect(m_view, &QWebEngineView::loadStarted, this, [this] {
        m_loading = true;
        m_status->setText(tr("Loading %1...").arg(m_view->url().toDisplayString()));
        UpdateControls();
    });
    connect(m_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
        m_loading = false;
        // A successful load clears the line; a hovered link or a message from the page may fill it
        // again.
        m_status->setText(ok ? QString() : tr("The page could not be loaded"));
        UpdateControls();
    });
    // Leaving a link gives an empty string, which clears the line.
    connect(m_page, &QWebEnginePage::linkHovered, this, [this](const QString& link) { m_status->setText(link); });
    connect(m_page, &WebBridgePage::statusMessage, this, [this](const QString& text) {
        m_status->setText(text);
        statusBar()->showMessage(QString(), kStatusTimeoutMs);
    });
    connect(m_page, &WebBridgePage::resourceHandled, this,
            [this](const QUrl& url, ResourceAction, const QString& where) {
                m_status->setText(where.isEmpty() ? tr("Nothing opens %1").arg(url.toDisplayString())
                                                  : tr("%1 was handed to %2").arg(url.fileName(), where));
            });
    // Presses reach the engine's render widget, which it may replace.
    m_view->installEventFilter(this);
    // These are the children the view has now; children added later arrive as ChildAdded in
    // eventFilter.
    for (QObject* child : m_view->children())
        WatchRenderWidget(child);
    gWebWindows.push_back(this);
    connect(this, &QObject::destroyed, [this] { std::erase(gWebWindows, this); });
    // At the start the view has no history and no address, so back, forward, stop and reload are
    // all off.
    UpdateControls();
}

void WebWindow::BuildToolbar()
{
    QToolBar* bar = addToolBar(tr("Navigation"));
    bar->setObjectName(QStringLiteral("WebWindow.toolbar"));
    bar->setMovable(false);
    // Each history or reload command tells the page first. When the engine then asks about the
    // navigation, the page counts it as the program's own load, not a web page's.
    m_back = bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), tr("Back"), this, [this] {
        m_page->ExpectViewerLoad(NavigationKind::kBackForward);
        m_view->back();
    });
    m_forward = bar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), tr("Forward"), this, [this] {
        m_page->ExpectViewerLoad(NavigationKind::kBackForward);
        m_view->forward();
    });
    m_reload = bar->addAction(style()->standardIcon(QStyle::SP_BrowserReload), tr("Reload"), this, [this] {
        m_page->ExpectViewerLoad(NavigationKind::kReload);
        m_view->reload();
    });
    // Stop starts no navigation, so it notes nothing on the page.
    m_stop = bar->addAction(style()->standardIcon(QStyle::SP_BrowserStop), tr("Stop"), m_view, &QWebEngineView::stop);
    m_back->setShortcut(QKeySequence::Back);
    m_forward->setShortcut(QKeySequence::Forward);
    m_reload->setShortcut(QKeySequence::Refresh);
    m_address = new QLineEdit(bar);
    m_address->setObjectName(QStringLiteral("WebWindow.address"));
    m_address->setPlaceholderText(tr("Web address"));
    bar->addWidget(m_address);
    connect(m_address, &QLineEdit::returnPressed, this, &WebWindow::LoadTypedAddress);
}

void WebWindow::UpdateControls()
{
    m_back->setEnabled(m_view->history()->canGoBack());
    m_forward->setEnabled(m_view->history()->canGoForward());
    m_stop->setEnabled(m_loading);
    // Reload is on only between loads and only for a web address. An empty address at the start or
    // a data: page leaves it off.
    m_reload->setEnabled(!m_loading && IsWebScheme(m_view->url()));
}

void WebWindow::LoadTypedAddress()
{
    // fromUserInput adds a scheme to a bare host, so "example.org" becomes an http address. A
    // local path becomes a file address and is refused below.
    QUrl url = QUrl::fromUserInput(m_address->text().trimmed());
    if (!IsWebScheme(url)) {
        m_status->setText(tr("Only web addresses (http, https) open here"));
        return;
    }
    // The load goes through WKLoadCFURL, so the page notes it as a typed load by the program.
    WKLoadCFURL(this, url);
}

void WebWindow::WatchRenderWidget(QObject* child)
{
    // Only widgets are watched, because presses arrive at widget children of the view.
    if (child->isWidgetType())
        child->installEventFilter(this);
}

bool WebWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A child added to the view is watched at once, so presses in a replacement render widget
    // still count.
    if (watched == m_view && event->type() == QEvent::ChildAdded) {
        WatchRenderWidget(static_cast<QChildEvent*>(event)->child());
    } else if (watched->parent() == m_view) {
        QEvent::Type type = event->type();
        // A mouse press, key press or touch start in a child of the view counts as the user's
        // press; the page reports its age through MsSinceUserPress.
        if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress || type == QEvent::TouchBegin)
            m_page->NoteUserPress();
    }
    return QMainWindow::eventFilter(watched, event);
}

/* ---- Opening and loading ---- */

WebWindow* WKOpenWebWindow(const QUrl& url)
{
    if (!IsWebScheme(url)) {
        // The address is cut to 200 characters in the log.
        LogInfo("no web window opens for %s", qPrintable(url.toString().left(200)));
        return nullptr;
    }
    // With no parent this is a top-level window, freed when it is closed.
    auto* window = new WebWindow;
    WKLoadCFURL(window, url);
    window->show();
    return window;
}

WebWindow* WKOpenWebWindow(std::string_view url)
{
    // The text is converted using its size, so the view need not end in a null character. The
    // tolerant parser is used here.
    return WKOpenWebWindow(QUrl(QString::fromUtf8(url.data(), qsizetype(url.size()))));
}

void WKLoadURL(WebWindow* window, std::string_view url)
{
    // Strict parsing turns a malformed address into an invalid QUrl, which WKLoadCFURL then drops
    // without a word.
    WKLoadCFURL(window, QUrl(QString::fromUtf8(url.data(), qsizetype(url.size())), QUrl::StrictMode));
}

void WKLoadCFURL(WebWindow* window, const QUrl& url)
{
    // A null window, an invalid address or an address that is not http or https is ignored, and
    // nothing is logged.
    if (!window || !url.isValid() || !IsWebScheme(url))
        return;
    window->AddressLine()->setText(url.toDisplayString());
    // The note is made before load, so the page finds it when the engine asks about this
    // navigation.
    window->Page()->ExpectViewerLoad(NavigationKind::kTyped);
    window->View()->load(url);
}

std::vector<WebWindow*> OpenWebWindows()
{
    return gWebWindows;
}
