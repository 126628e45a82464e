// A plain window showing one web page: back, forward, reload and stop, an
// address line, a status line, and the page filling the rest. Opened for a
// link the user asks to see in a window of its own; every page in it goes
// through the bridge page like the description pane's web pages.
#pragma once

#include <QMainWindow>
#include <QUrl>

#include <string_view>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QWebEngineView;
class WebBridgePage;

class WebWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit WebWindow(QWidget* parent = nullptr);

    QWebEngineView* View() const { return m_view; }
    WebBridgePage* Page() const { return m_page; }
    QLineEdit* AddressLine() const { return m_address; }
    QLabel* StatusLine() const { return m_status; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildToolbar();
    void UpdateControls();
    void LoadTypedAddress();
    void WatchRenderWidget(QObject* child);

    QWebEngineView* m_view = nullptr;
    WebBridgePage* m_page = nullptr;
    QLineEdit* m_address = nullptr;
    QLabel* m_status = nullptr;
    QAction* m_back = nullptr;
    QAction* m_forward = nullptr;
    QAction* m_reload = nullptr;
    QAction* m_stop = nullptr;
    bool m_loading = false;
};

// Opens a new web window on `url` and shows it; null (nothing shown) for an
// address that is not a web address.
WebWindow* WKOpenWebWindow(const QUrl& url);
WebWindow* WKOpenWebWindow(std::string_view url);
// Loads `url` (http or https; anything else does nothing) into `window`.
void WKLoadURL(WebWindow* window, std::string_view url);
void WKLoadCFURL(WebWindow* window, const QUrl& url);
// The web windows open now, oldest first.
std::vector<WebWindow*> OpenWebWindows();
