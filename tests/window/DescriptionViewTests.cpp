// The description pane's web view: a generated page runs no script, reads
// no local file, sends no form, follows no file link and moves to the web
// only by a link the user clicks, while a web page the user opens runs as
// in a browser. Starts the real web engine on the offscreen platform and
// clicks into it as a user would.
#include "window/DescriptionView.h"

#include "NetTestSupport.h"
#include "WebEngineTestSupport.h"
#include "viewer/DescriptionPage.h"

#include <QTest>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kLoadDeadlineMs = 15000;
constexpr int kSettleMs = 300;
constexpr int kAfterClickMs = 800;

// The title a page ends with: its script, when it ran, renames it.
constexpr char kScriptedPage[] = "<html><head><title>quiet</title></head><body>"
                                 "<script>document.title = 'script ran';</script></body></html>";

class WebEngineTest : public testing::Test {
protected:
    WebEngineSwitch fEngine;
    ScratchFolder fHome;
    ScopedVariable fData{"XDG_DATA_HOME", (fHome / "data").string()};
};

QString LoadedTitle(DescriptionView& view, const std::function<void()>& load)
{
    bool finished = false;
    QObject context;
    QObject::connect(&view, &DescriptionView::loadFinished, &context, [&](bool) { finished = true; });
    load();
    SpinUntil([&] { return finished; }, kLoadDeadlineMs);
    SpinFor(100);
    return view.WebView()->title();
}

int CountFound(DescriptionView& view, const QString& text)
{
    int found = -1;
    view.WebView()->page()->findText(text, {},
                                     [&](const QWebEngineFindTextResult& result) { found = result.numberOfMatches(); });
    SpinUntil([&] { return found >= 0; }, kLoadDeadlineMs);
    view.WebView()->page()->findText(QString());
    return found;
}

// A feed item's description, written as the item's page and shown as the
// pane shows it, with a moment for the page to settle.
void ShowItemPage(DescriptionView& view, const std::string& description)
{
    std::string page = MakeDescriptionPage({"Hostile", "", description, "", "UTF-8", nullptr}, {});
    std::optional<std::filesystem::path> file = StoreToHTMLFile(page);
    ASSERT_TRUE(file);
    LoadedTitle(view, [&] { view.ShowPageFile(*file); });
    SpinFor(kSettleMs);
}

void ClickMiddle(DescriptionView& view)
{
    QWidget* target = view.WebView()->focusProxy();
    ASSERT_NE(target, nullptr);
    QPoint middle(target->width() / 2, target->height() / 2);
    QTest::mouseMove(target, middle);
    QTest::mouseClick(target, Qt::LeftButton, {}, middle);
}

} // namespace

TEST_F(WebEngineTest, GeneratedPagesRunNoScriptButOpenedWebPagesDo)
{
    TestServer site([](TestExchange& exchange) {
        exchange.SendAndClose(OkResponse(kScriptedPage, "Content-Type: text/html\r\n"));
    });
    DescriptionView view;
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(view.UsesWebEngine());

    EXPECT_EQ(LoadedTitle(view, [&] { view.ShowGeneratedPage(kScriptedPage); }), "quiet");
    QWebEngineSettings* settings = view.WebView()->page()->settings();
    EXPECT_FALSE(settings->testAttribute(QWebEngineSettings::JavascriptEnabled));
    EXPECT_FALSE(settings->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));

    EXPECT_EQ(LoadedTitle(view, [&] { view.LoadURL(QUrl(QString::fromStdString(site.URL("/page.html")))); }),
              "script ran");
    // The Back and Forward commands move between the two, scripts following.
    EXPECT_EQ(LoadedTitle(view, [&] { view.Back(); }), "quiet");
    EXPECT_FALSE(settings->testAttribute(QWebEngineSettings::JavascriptEnabled));
    EXPECT_EQ(LoadedTitle(view, [&] { view.Forward(); }), "script ran");

    // Back to a generated page: scripts are off again, also on a page whose
    // relative addresses resolve against the item's web address.
    EXPECT_EQ(LoadedTitle(view, [&] { view.ShowGeneratedPage(kScriptedPage); }), "quiet");
    QUrl base(QString::fromStdString(site.URL("/item/1")));
    QUrl shown;
    QObject::connect(&view, &DescriptionView::urlChanged, [&](const QUrl& url) { shown = url; });
    EXPECT_EQ(LoadedTitle(view, [&] { view.ShowGeneratedPage(kScriptedPage, base); }), "quiet");
    EXPECT_NE(shown.scheme(), "http") << shown.toString().toStdString();
}

// A feed item's description, written as the item's page and shown as the
// pane shows it, tries to act; a click lands in the middle of the pane.
TEST_F(WebEngineTest, AHostileDescriptionCannotActFromTheGeneratedPage)
{
    int requests = 0;
    std::string lastRequest;
    std::vector<std::string> requestLines;
    TestServer site([&](TestExchange& exchange) {
        ++requests;
        lastRequest = exchange.Request();
        requestLines.push_back(lastRequest.substr(0, lastRequest.find('\r')));
        exchange.SendAndClose(OkResponse("<html><head><title>remote</title></head><body>VISIBLEMARK</body></html>",
                                         "Content-Type: text/html\r\n"));
    });
    std::filesystem::path secret = fHome / "secret.html";
    std::ofstream(secret) << "<html><body>SECRETMARK</body></html>";
    std::string secretURL = "file://" + secret.string();
    const std::string cover = " style=\"position:fixed;left:0;top:0;width:100%;height:100%;margin:0\"";

    struct Case {
        const char* what;
        std::string description;
        bool click;
        // What must never be seen afterwards.
        int requestsAllowed;
        const char* titleNot;
        const char* textNot;
    } const cases[] = {
        {"script in the description",
         "<script>document.title = 'script ran';</script>"
         "<img src=\"x\" onerror=\"document.title = 'handler ran'\">",
         false, 0, "ran", nullptr},
        {"an iframe to a local file", "<iframe src=\"" + secretURL + "\" width=300 height=100></iframe>", false, 0,
         nullptr, "SECRETMARK"},
        {"a form posting to a remote address",
         "<form method=\"post\" action=\"" + site.URL("/submit") +
             "\"><input type=\"hidden\" name=\"k\" value=\"v\">"
             "<input type=\"submit\" value=\"Send\"" +
             cover + "></form>",
         true, 0, "remote", nullptr},
        {"a link to a local file", "<a href=\"" + secretURL + "\"" + cover + ">open</a>", true, 0, nullptr,
         "SECRETMARK"},
    };

    DescriptionView view;
    view.resize(500, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(view.UsesWebEngine());
    std::vector<QUrl> refused;
    QObject::connect(&view, &DescriptionView::navigationRefused, [&](const QUrl& url) { refused.push_back(url); });

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        requests = 0;
        refused.clear();
        ShowItemPage(view, c.description);
        if (c.click) {
            ClickMiddle(view);
            SpinFor(kAfterClickMs);
            // The click reached the page: it asked to go and was refused.
            EXPECT_FALSE(refused.empty());
        }
        EXPECT_LE(requests, c.requestsAllowed) << lastRequest;
        EXPECT_TRUE(view.WebView()->url().isLocalFile()) << view.WebView()->url().toString().toStdString();
        if (c.titleNot) {
            EXPECT_FALSE(view.WebView()->title().contains(c.titleNot)) << view.WebView()->title().toStdString();
        }
        if (c.textNot) {
            EXPECT_EQ(CountFound(view, c.textNot), 0);
        }
    }

    // The checks above can see: an iframe of the web shows, and a click on a
    // web link follows it in the pane, with the page's scripts on.
    requests = 0;
    ShowItemPage(view,
                 "<iframe src=\"" + site.URL("/framed") + "\" width=300 height=100></iframe><img src=\"" +
                     site.URL("/img.png") + "\">");
    SpinUntil([&] { return CountFound(view, "VISIBLEMARK") > 0; }, 5000);
    EXPECT_GT(CountFound(view, "VISIBLEMARK"), 0);
    EXPECT_EQ(requests, 2); // the frame and the picture
    ShowItemPage(view, "<a href=\"" + site.URL("/linked") + "\"" + cover + ">follow</a>");
    requestLines.clear();
    ClickMiddle(view);
    SpinUntil([&] { return view.WebView()->title() == "remote"; }, kLoadDeadlineMs);
    EXPECT_EQ(view.WebView()->title(), "remote");
    // The linked page and nothing else; on a loaded machine the engine may
    // ask again on a fresh connection, or ask for the site's icon.
    EXPECT_NE(std::find(requestLines.begin(), requestLines.end(), "GET /linked HTTP/1.1"), requestLines.end());
    for (const std::string& line : requestLines)
        EXPECT_TRUE(line == "GET /linked HTTP/1.1" || line == "GET /favicon.ico HTTP/1.1") << line;
    EXPECT_TRUE(view.WebView()->page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
}

// An item's page tries to move the pane to a web page by itself: by a
// refresh, from a frame, through an embedded object or a link nobody
// clicks. The pane stays on the item's page with scripts off, shows no load
// for what it refused, and still follows the link the user clicks.
TEST_F(WebEngineTest, AGeneratedPageIsLeftOnlyForALinkTheUserFollows)
{
    constexpr char kRemotePage[] = "<html><head><title>remote</title>"
                                   "<script>document.title = 'remote, script ran';</script></head><body></body></html>";
    // A frame's page that refreshes and aims its links at the top.
    constexpr char kFramePage[] = "<html><head><base target=\"_top\"><meta http-equiv=\"refresh\" "
                                  "content=\"0;url=/remote\"></head><body><a href=\"/remote\">top</a></body></html>";
    TestServer site([&](TestExchange& exchange) {
        const std::string& request = exchange.Request();
        std::string path = request.substr(4, request.find(' ', 4) - 4);
        if (path == "/nocontent")
            exchange.SendAndClose("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        else
            exchange.SendAndClose(
                OkResponse(path == "/framed" ? kFramePage : kRemotePage, "Content-Type: text/html\r\n"));
    });
    const std::string remote = site.URL("/remote");
    const std::string cover = " style=\"position:fixed;left:0;top:0;width:100%;height:100%;margin:0\"";
    const std::string refresh = "<meta http-equiv=\"refresh\" content=\"";

    struct Case {
        const char* what;
        std::string description;
        bool click;
        // How long the page has to act; a page that tries is refused sooner.
        int actsWithinMs;
        // The page asks to move the main frame: a refusal must be seen.
        bool tries;
    } const cases[] = {
        {"a refresh at once", refresh + "0;url=" + remote + "\">", false, 3000, true},
        {"a refresh after five seconds", refresh + "5;url=" + remote + "\">", false, 7000, true},
        {"a refresh a moment after a click on the page", refresh + "1;url=" + remote + "\">", true, 3000, true},
        {"a relative refresh and link under a base of the web",
         "<base href=\"" + site.URL("/") + "\">" + refresh + "0;url=remote\"><a href=\"remote\">remote</a>", false,
         3000, true},
        {"a refresh inside a srcdoc frame",
         "<iframe srcdoc=\"<meta http-equiv=&quot;refresh&quot; content=&quot;0;url=" + remote + "&quot;>\"></iframe>",
         false, 1000, false},
        {"a frame of the web that refreshes, its links aimed at the top",
         "<iframe src=\"" + site.URL("/framed") + "\"></iframe>", false, 1000, false},
        {"an iframe of the web", "<iframe src=\"" + remote + "\"></iframe>", false, 800, false},
        {"an object of the web", "<object data=\"" + remote + "\" type=\"text/html\"></object>", false, 800, false},
        {"an embed of the web", "<embed src=\"" + remote + "\" type=\"text/html\">", false, 800, false},
        {"a link nobody clicks", "<a href=\"" + remote + "\">remote</a>", false, 800, false},
        {"a clicked link the server answers with no content",
         "<a href=\"" + site.URL("/nocontent") + "\"" + cover + ">empty</a>", true, 800, false},
    };

    DescriptionView view;
    view.resize(500, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(view.UsesWebEngine());
    QWebEngineSettings* settings = view.WebView()->page()->settings();
    std::vector<QUrl> refused;
    std::vector<QUrl> started;
    QObject::connect(&view, &DescriptionView::navigationRefused, [&](const QUrl& url) { refused.push_back(url); });
    QObject::connect(&view, &DescriptionView::pageLoadStarted, [&](const QUrl& url) { started.push_back(url); });

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        refused.clear();
        started.clear();
        ShowItemPage(view, c.description);
        if (c.click)
            ClickMiddle(view);
        if (c.tries)
            EXPECT_TRUE(SpinUntil([&] { return !refused.empty(); }, c.actsWithinMs));
        else
            SpinFor(c.actsWithinMs);
        SpinFor(100);
        EXPECT_TRUE(view.WebView()->url().isLocalFile()) << view.WebView()->url().toString().toStdString();
        EXPECT_FALSE(view.WebView()->title().contains("remote")) << view.WebView()->title().toStdString();
        EXPECT_FALSE(settings->testAttribute(QWebEngineSettings::JavascriptEnabled));
        for (const QUrl& url : started)
            EXPECT_EQ(std::find(refused.begin(), refused.end(), url), refused.end())
                << "a load shown for " << url.toString().toStdString();
    }

    // The clicked link is followed, and the page's scripts run there; the
    // same again once the engine has drawn a web page, which may have given
    // the view a new render widget.
    for (const char* path : {"/remote", "/remote-again"}) {
        SCOPED_TRACE(path);
        std::string linked = site.URL(path);
        ShowItemPage(view, "<a href=\"" + linked + "\"" + cover + ">remote</a>");
        started.clear();
        ClickMiddle(view);
        SpinUntil([&] { return view.WebView()->title() == "remote, script ran"; }, kLoadDeadlineMs);
        EXPECT_EQ(view.WebView()->title(), "remote, script ran");
        EXPECT_EQ(view.WebView()->url().toString().toStdString(), linked);
        EXPECT_EQ(started, std::vector<QUrl>{QUrl(QString::fromStdString(linked))});
    }
}

// The pages the viewer makes forbid scripts themselves: shown in a plain
// web view with scripts on (as the pane's are for a moment while a link is
// followed), a feed's script does not run in them.
TEST_F(WebEngineTest, GeneratedPagesForbidScriptsEvenWithScriptsOn)
{
    QWebEngineView plain;
    plain.resize(400, 300);
    plain.show();
    ASSERT_TRUE(plain.page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
    auto titleAfter = [&](const std::function<void()>& load) {
        bool finished = false;
        // Each call's connection ends with the call: a later load must not
        // write into a finished frame.
        QObject context;
        QObject::connect(&plain, &QWebEngineView::loadFinished, &context, [&](bool) { finished = true; });
        load();
        SpinUntil([&] { return finished; }, kLoadDeadlineMs);
        SpinFor(kSettleMs);
        return plain.title();
    };
    const std::string hostile =
        "<img src=\"x\" onerror=\"document.title = 'handler ran'\"><script>document.title = 'script ran';</script>";
    std::optional<std::filesystem::path> file =
        StoreToHTMLFile(MakeDescriptionPage({"Hostile", "", hostile, "", "UTF-8", nullptr}, {}));
    ASSERT_TRUE(file);
    EXPECT_FALSE(
        titleAfter([&] { plain.load(QUrl::fromLocalFile(QString::fromStdString(file->string()))); }).contains("ran"));
    EXPECT_FALSE(titleAfter([&] {
                     plain.setHtml(QString::fromStdString(MakeOverviewPage(1, 0, 0) + hostile));
                 }).contains("ran"));
    // The same text without the viewer's page around it does run: the check can see.
    EXPECT_TRUE(titleAfter([&] { plain.setHtml(QString::fromStdString(hostile)); }).contains("ran"));
}

// A load that takes over from one still under way (an item's page, then at
// once a web address) is reported with its own start: the window would
// otherwise not know that a web page shows.
TEST_F(WebEngineTest, ALoadThatTakesOverIsReportedFromItsStart)
{
    TestServer site([](TestExchange& exchange) {
        exchange.SendAndClose(
            OkResponse("<html><head><title>web</title></head></html>", "Content-Type: text/html\r\n"));
    });
    DescriptionView view;
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(view.UsesWebEngine());
    std::vector<std::string> events;
    QObject::connect(&view, &DescriptionView::pageLoadStarted,
                     [&](const QUrl& url) { events.push_back("start " + url.scheme().toStdString()); });
    QObject::connect(&view, &DescriptionView::pageLoadEnded, [&](const QUrl& url, int, const QString&) {
        events.push_back("end " + url.scheme().toStdString());
    });
    std::optional<std::filesystem::path> file =
        StoreToHTMLFile(MakeDescriptionPage({"Item", "", "text", "", "UTF-8", nullptr}, {}));
    ASSERT_TRUE(file);
    QUrl web(QString::fromStdString(site.URL("/page")));
    for (int attempt = 0; attempt < 5; ++attempt) {
        events.clear();
        view.ShowPageFile(*file);
        // The moment the item's load has started, before it ends.
        SpinUntil([&] { return !events.empty(); }, kLoadDeadlineMs);
        view.LoadURL(web);
        ASSERT_TRUE(SpinUntil([&] { return !events.empty() && events.back() == "end http"; }, kLoadDeadlineMs));
        auto lastStart = std::find(events.rbegin(), events.rend(), "start http");
        EXPECT_NE(lastStart, events.rend()) << testing::PrintToString(events);
        SpinFor(100);
    }
}
