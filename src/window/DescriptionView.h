// The description pane's view: a web view that shows the generated pages
// (files the viewer writes, or text it hands over) with scripts off, no
// access to other local files and no form submission, and the pages the
// user opens by their links as any browser would. A generated page is left
// only for the viewer's own loads and the links the user clicks (the rules
// are the viewer core's NavigationPolicy); a navigation refused leaves no
// trace in the load signals. Where the web engine cannot run
// (VARNOKE_WEBVIEW=off, for tests on machines without it) a plain text
// browser stands in with the same signals.
#pragma once

#include "web/WebResources.h"

#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>

class QWebEngineLoadingInfo;
class QWebEngineView;
class QTextBrowser;
class DescriptionWebPage;

class DescriptionView : public QWidget {
    Q_OBJECT
public:
    explicit DescriptionView(QWidget* parent = nullptr);

    // A page made by the viewer; `base` resolves its relative addresses.
    // The page shown already (the same text and base, nothing loaded since)
    // is not loaded again.
    void ShowGeneratedPage(const std::string& html, const QUrl& base = {});
    bool ShowsGeneratedPage(const std::string& html, const QUrl& base = {}) const;
    // The generated pages handed to the view to load since it was made.
    int GeneratedPageLoads() const { return m_generatedLoads; }
    // A page file the viewer wrote or ships (the item's page, the fixed
    // pages): the only local files the view ever opens.
    void ShowPageFile(const std::filesystem::path& file);
    void LoadURL(const QUrl& url);
    // Hands the source of the page shown (as the engine holds it now) to
    // `done`, later; the stand-in, which loads no page, hands an empty one.
    void RequestPageSource(std::function<void(const QString& html)> done);
    void Back();
    void Forward();
    void Stop();
    void Reload();
    bool CanGoBack() const;
    bool CanGoForward() const;
    // Text size, in steps of the engine's zoom.
    void Bigger();
    void Smaller();
    bool CanBigger() const;
    bool CanSmaller() const;
    // The pane's font family (empty: the engine's), size in points (0: the
    // engine's) and default encoding (empty: the engine's).
    void SetFonts(const QString& family, int points, const QString& encoding);
    bool UsesWebEngine() const { return m_web != nullptr; }
    // The web view itself; null for the stand-in.
    QWebEngineView* WebView() const { return m_web; }
    // The widget that takes the keyboard focus for the pane.
    QWidget* FocusTarget() const;

signals:
    void titleChanged(const QString& title);
    void urlChanged(const QUrl& url);
    void loadStarted();
    void loadProgress(int percent);
    void loadFinished(bool ok);
    void linkHovered(const QString& url);
    // The main frame's load of `url` started; it ended (errorCode 0 when it
    // succeeded, -999 when it was stopped).
    void pageLoadStarted(const QUrl& url);
    void pageLoadEnded(const QUrl& url, int errorCode, const QString& errorText);
    // A navigation the pane refused: a form sent from a generated page, a
    // generated page moving on by itself, a local file, another scheme.
    void navigationRefused(const QUrl& url);
    // The user clicked a link the viewer follows itself ("varnoke:..." on a
    // generated page); nothing was loaded.
    void viewerLinkClicked(const QUrl& url);
    // An address the user started went to the desktop (a player, the
    // download folder, a handler), and where; a line for the status.
    void resourceHandled(const QUrl& url, ResourceAction action, const QString& where);
    void statusMessage(const QString& text);

protected:
    // Notes the mouse and key presses that reach the web view's render
    // widget or its context menu: a link that follows one is the user's.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WatchRenderWidget(QObject* child);
    void PageLoadingChanged(const QWebEngineLoadingInfo& info);
    void ForgetGeneratedPage();

    QWebEngineView* m_web = nullptr;
    DescriptionWebPage* m_page = nullptr;
    QTextBrowser* m_text = nullptr;
    int m_zoomStep = 0;
    // The load under way is one the page refused: its start and end are
    // not passed on.
    bool m_hidingLoad = false;
    QUrl m_startedURL; // the address of the last load start passed on
    // The generated page shown, while nothing else was loaded since.
    bool m_showsGenerated = false;
    std::string m_generatedHtml;
    QUrl m_generatedBase;
    int m_generatedLoads = 0;
};
