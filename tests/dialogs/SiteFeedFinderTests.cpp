// The feed sheet with the program's own finder against a site on 127.0.0.1:
// a page's feed is found and taken, a page without one keeps the sheet open
// with the reason, and a site that cannot be reached is taken as typed.
#include "NetTestSupport.h"
#include "SheetTestSupport.h"

#include "dialogs/NewSubscriptionSheets.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>

namespace {

// The page names its feed with a relative href. The finder has to resolve /news.rss against the
// page's address for FeedURL to equal m_site.URL("/news.rss").
constexpr char kPage[] = "<html><head><title>Harbour</title>"
                         "<link type='application/rss+xml' href='/news.rss' rel='alternate' title='News'>"
                         "</head><body>Harbour news</body></html>";
constexpr char kBarePage[] = "<html><head><title>Quay</title></head><body>Nothing to follow</body></html>";
constexpr char kFeed[] = "<?xml version='1.0'?><rss version='2.0'><channel><title>News</title>"
                         "<item><title>Ferry late</title><link>http://127.0.0.1/1</link></item></channel></rss>";

// Serves the page with a feed at /, the page without one at /quay.html, the feed at /news.rss and
// a 404 for anything else. The space after each path keeps a longer path such as /news.rss2 from
// matching.
std::string Answer(const std::string& request)
{
    const bool html = request.starts_with("GET / ") || request.starts_with("GET /quay.html ");
    if (request.starts_with("GET /news.rss "))
        return OkResponse(kFeed, "Content-Type: application/rss+xml\r\n");
    if (html)
        return OkResponse(request.starts_with("GET / ") ? kPage : kBarePage, "Content-Type: text/html\r\n");
    return "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
}

class SiteFeedFinderSheet : public SheetTest {
protected:
    // The sheet takes its finder from the context. Pointing the context at a real SiteFeedFinder
    // sends the searches over the network to m_site.
    SiteFeedFinderSheet() { m_context.finder = &m_finder; }

    // Types `address`, presses OK and waits until the search is over.
    std::unique_ptr<FeedSheet> Submit(const std::string& address)
    {
        auto sheet = std::make_unique<FeedSheet>(nullptr, m_context);
        sheet->show();
        sheet->findChild<QLineEdit*>("address")->setText(QString::fromStdString(address));
        sheet->OkButton()->click();
        QElapsedTimer clock;
        clock.start();
        // The wait ends when OK is enabled again after the search, when the sheet has a result, or
        // after ten seconds. qWait keeps the event loop running so the finder's replies can
        // arrive.
        while (!sheet->OkButton()->isEnabled() && sheet->result() == 0 && clock.elapsed() < 10'000)
            QTest::qWait(10);
        return sheet;
    }

    // m_site is declared first, so the server is up before the finder and context are built and is
    // destroyed after them.
    TestServer m_site{[](TestExchange& exchange) { exchange.SendAndClose(Answer(exchange.Request())); }};
    SiteFeedFinder m_finder;
    SheetContext m_context;
};

} // namespace

TEST_F(SiteFeedFinderSheet, APagesFeedIsFoundAndTaken)
{
    auto sheet = Submit(m_site.URL("/"));
    EXPECT_EQ(sheet->result(), kSheetOK) << sheet->StatusText().toStdString();
    EXPECT_EQ(sheet->FeedURL(), m_site.URL("/news.rss"));
}

TEST_F(SiteFeedFinderSheet, APageWithoutAFeedKeepsTheSheetOpenWithTheReason)
{
    auto sheet = Submit(m_site.URL("/quay.html"));
    // A result of 0 means the sheet was neither accepted nor rejected.
    EXPECT_EQ(sheet->result(), 0);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->StatusText().toStdString(), SiteFeedSearchMessage(kSiteFeedNotFoundErr));
}

TEST_F(SiteFeedFinderSheet, ASiteThatCannotBeReachedIsTakenAsTyped)
{
    // Nothing listens on the port UnusedPort gives. The connection fails, and the sheet takes the
    // address exactly as typed.
    const std::string address = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/news.rss";
    auto sheet = Submit(address);
    EXPECT_EQ(sheet->result(), kSheetOK) << sheet->StatusText().toStdString();
    EXPECT_EQ(sheet->FeedURL(), address);
}
