// What a refresh round costs the open window: the feeds that finish between
// two idle ticks are drawn at the tick, counted in one walk of the global
// list, with the counts a fresh count gives; the description pane loads a
// generated page only when its text changed, and a hidden overview waits
// until it shows. The idle timer is stopped: each test ticks by hand.
#include "ViewerTestSupport.h"

#include "model/NewsList.h"
#include "refresh/RefreshCycle.h"
#include "settings/CurrentSettings.h"
#include "viewer/DescriptionPage.h"
#include "viewer/HeadlineModel.h"
#include "viewer/SubscriptionPaneModel.h"
#include "viewer/ViewerIdle.h"
#include "window/DescriptionPane.h"
#include "window/DescriptionView.h"
#include "window/HeadlinePane.h"
#include "window/SubscriptionPane.h"
#include "window/ViewerWindow.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RefreshDrawingWindow : public ViewerCoreTest {
protected:
    void SetUp() override
    {
        WriteSubscriptions({{"Alpha", fSite.URL("/alpha.rss"), kCheckManual},
                            {"Beta", fSite.URL("/beta.rss"), kCheckManual},
                            {"Gamma", fSite.URL("/gamma.rss"), kCheckManual}});
        LoadSettings();
        fShell = OpenViewerWindow();
        fViewer = GetViewerState();
        fWindow = GetViewerWindow();
        StopViewerIdleTick();
        SetUnreadBadgeDrawer([this](uint32_t unread) { fBadge = int(unread); });
        AddKeywordListToViewer(nullptr, "Harbour");
        // Nothing selected: the description pane shows the overview.
        fWindow->Pane()->SelectSubscription(Find("Alpha")->sid);
        fWindow->Pane()->SelectSubscription(0);
    }
    void TearDown() override
    {
        SetUnreadBadgeDrawer(nullptr);
        if (fShell)
            fShell->Close();
        fShell.reset();
        fViewer = nullptr;
        ViewerCoreTest::TearDown();
    }

    // Serves each feed a document of `count` fresh headlines (every other
    // one about the harbour) and runs their downloads side by side, as one
    // round would between two ticks.
    void FinishFeeds(const std::vector<std::string>& names, int count)
    {
        ++fRound;
        for (const std::string& name : names) {
            std::vector<std::string> headlines;
            for (int n = 0; n < count; ++n)
                headlines.push_back(name + (n % 2 ? " harbour " : " market ") + std::to_string(fRound * 100 + n));
            std::string path = "/" + std::string(1, char(std::tolower(name[0]))) + name.substr(1) + ".rss";
            fSite.ServeDocument(path, RssDocument(name, headlines));
            ASSERT_EQ(GetNewsFromRssSite(*Find(name)), kNoErr);
        }
        WaitForDownloads();
    }

    // The pane's rows (text and info line) as a fresh count draws them.
    std::vector<std::string> PaneRows(const SubscriptionPaneModel& model)
    {
        std::vector<std::string> rows;
        for (uint32_t sid : model.RowsInOrder()) {
            QModelIndex index = model.IndexOf(sid);
            rows.push_back(index.data().toString().toStdString() + " | " +
                           index.data(SubscriptionPaneModel::kInfoRole).toString().toStdString());
        }
        return rows;
    }

    std::vector<uint32_t> ListedNews(const HeadlineModel& model)
    {
        std::vector<uint32_t> nids;
        for (int row = 0; row < model.rowCount(); ++row)
            nids.push_back(model.NewsAt(row)->nid);
        return nids;
    }

    std::unique_ptr<ShellViewer> fShell;
    ViewerWindow* fWindow = nullptr;
    int fBadge = -1;
    int fRound = 0;
};

TEST_F(RefreshDrawingWindow, FeedsFinishingInOneTickAreCountedInOneWalkAsAFreshCountWould)
{
    struct Round {
        const char* current; // the row listed; null: none (the overview)
        std::vector<std::string> feeds;
        int items;
    } const rounds[] = {
        {nullptr, {"Alpha", "Beta", "Gamma"}, 3},
        {"Alpha", {"Alpha", "Beta"}, 2},
        {"Harbour", {"Gamma", "Beta"}, 4},
        {"Beta", {"Gamma"}, 1},
    };
    SubscriptionPaneModel* pane = fWindow->Pane()->Model();
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.current ? round.current : "overview");
        fWindow->Pane()->SelectSubscription(round.current ? Find(round.current)->sid : 0);
        FinishFeeds(round.feeds, round.items);
        const uint32_t walks = pane->CountWalks();
        fBadge = -1;
        IdleEventLoop(fViewer);
        EXPECT_EQ(pane->CountWalks(), walks + 1);
        IdleEventLoop(fViewer);
        EXPECT_EQ(pane->CountWalks(), walks + 1) << "nothing left to draw";

        SubscriptionPaneModel fresh(fViewer);
        fresh.SetCountDisplay(pane->GetCountDisplay());
        EXPECT_EQ(PaneRows(*pane), PaneRows(fresh));
        EXPECT_EQ(fBadge, int(CountUnreadNews(fViewer->news)));
        HeadlineModel listed(fViewer);
        listed.Rebuild(fViewer->subscriptionID == kKeywordSubscriptionID ? "Harbour" : "");
        EXPECT_EQ(ListedNews(*fWindow->Headlines()->Model()), ListedNews(listed));
    }
}

// A fetch that brings the document already shown (a 304, or the same
// bytes again) changes the row's state alone: the row is redrawn without a
// walk of the list, and the badge and the overview stand.
TEST_F(RefreshDrawingWindow, AFetchThatChangesNoItemRedrawsItsRowWithoutCounting)
{
    fSite.ServeDocument("/alpha.rss", RssDocument("Alpha", {"Alpha one", "Alpha two"}));
    SubscriptionPaneModel* pane = fWindow->Pane()->Model();
    DescriptionView* description = fWindow->Description()->View();
    fWindow->show();
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "the same document again" : "first fetch");
        IdleEventLoop(fViewer);
        const uint32_t walks = pane->CountWalks();
        const int loads = description->GeneratedPageLoads();
        fBadge = -1;
        ASSERT_EQ(GetNewsFromRssSite(*Find("Alpha")), kNoErr);
        // The task's first turn begins the fetch; the tick draws that state.
        QCoreApplication::processEvents();
        IdleEventLoop(fViewer);
        // (Before its first fetch the feed shows its missing cache file.)
        if (again) {
            EXPECT_EQ(pane->IndexOf(Find("Alpha")->sid).data(SubscriptionPaneModel::kIconRole).toInt(),
                      int(SubscriptionIcon::kRssAccessing));
        }
        WaitForDownloads();
        IdleEventLoop(fViewer);
        EXPECT_EQ(pane->CountWalks(), walks + (again ? 0 : 1));
        EXPECT_EQ(fBadge, again ? -1 : 2);
        EXPECT_EQ(description->GeneratedPageLoads(), loads + (again ? 0 : 1));
        SubscriptionPaneModel fresh(fViewer);
        fresh.SetCountDisplay(pane->GetCountDisplay());
        EXPECT_EQ(PaneRows(*pane), PaneRows(fresh));
        EXPECT_EQ(pane->IndexOf(Find("Alpha")->sid).data(SubscriptionPaneModel::kIconRole).toInt(),
                  int(SubscriptionIcon::kRss));
    }
    EXPECT_EQ(fSite.CountRequests("/alpha.rss"), 2u);
}

// A feed removed before the tick is dropped from it; the others are drawn.
TEST_F(RefreshDrawingWindow, AFeedRemovedBeforeTheTickIsNotDrawn)
{
    FinishFeeds({"Alpha", "Beta"}, 2);
    uint32_t beta = Find("Beta")->sid;
    ASSERT_EQ(RemoveSubscriptionFromViewer(nullptr, beta), kNoErr);
    IdleEventLoop(fViewer);
    SubscriptionPaneModel fresh(fViewer);
    fresh.SetCountDisplay(fWindow->Pane()->Model()->GetCountDisplay());
    EXPECT_EQ(PaneRows(*fWindow->Pane()->Model()), PaneRows(fresh));
    EXPECT_FALSE(fWindow->Pane()->Model()->IndexOf(beta).isValid());
}

// The overview counts every subscription's news: loaded again when its
// numbers change and it shows, not for a redraw that changes nothing, and
// not while the window is hidden.
TEST_F(RefreshDrawingWindow, TheOverviewLoadsOnlyWhenItsTextChangesAndWhileItShows)
{
    DescriptionView* pane = fWindow->Description()->View();
    auto overview = [this] {
        return MakeOverviewPage(CountSubscriptions(fViewer->subscriptions), CountUnreadNews(fViewer->news),
                                CountUnreadHotNews(fViewer->news));
    };
    enum class Change { kRowOnly, kNewItems, kShowWindow };
    struct Step {
        const char* what;
        bool visible;
        Change change;
        int loads;
    } const steps[] = {
        {"a row redrawn, nothing counted differently", true, Change::kRowOnly, 0},
        {"new items while it shows", true, Change::kNewItems, 1},
        {"the same redraw again", true, Change::kRowOnly, 0},
        {"new items while hidden", false, Change::kNewItems, 0},
        {"more new items while hidden", false, Change::kNewItems, 0},
        {"shown again", true, Change::kShowWindow, 1},
        {"nothing new after showing", true, Change::kRowOnly, 0},
    };
    fWindow->show();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int loads = pane->GeneratedPageLoads();
        switch (step.change) {
        case Change::kRowOnly:
            MarkSubscriptionRow(nullptr, Find("Alpha")->sid, RowReveal::kRedrawOnly);
            IdleEventLoop(fViewer);
            break;
        case Change::kNewItems:
            if (!step.visible)
                fWindow->hide();
            FinishFeeds({"Alpha"}, 2);
            IdleEventLoop(fViewer);
            break;
        case Change::kShowWindow:
            fWindow->show();
            break;
        }
        EXPECT_EQ(fWindow->isVisible(), step.visible);
        EXPECT_EQ(pane->GeneratedPageLoads(), loads + step.loads);
        if (step.visible) {
            EXPECT_TRUE(pane->ShowsGeneratedPage(overview()));
        }
    }
}

TEST(GeneratedPages, TheSamePageIsNotLoadedAgainUntilAnotherWasShown)
{
    ScratchFolder home;
    ScopedVariable data{"XDG_DATA_HOME", (home / "data").string()};
    const std::string page = MakeOverviewPage(3, 2, 1);
    std::optional<std::filesystem::path> file = StoreToHTMLFile(MakeOverviewPage(1, 1, 1));
    ASSERT_TRUE(file);
    struct Case {
        const char* what;
        std::function<void(DescriptionView&)> before;
        QUrl base;
        int loads;
    } const cases[] = {
        {"the same text and base", [](DescriptionView&) {}, QUrl(), 0},
        {"another base", [](DescriptionView&) {}, QUrl("http://127.0.0.1:1/"), 1},
        {"after a web address", [](DescriptionView& view) { view.LoadURL(QUrl("http://127.0.0.1:1/x")); }, QUrl(), 1},
        {"after a page file", [&](DescriptionView& view) { view.ShowPageFile(*file); }, QUrl(), 1},
        {"after another text", [](DescriptionView& view) { view.ShowGeneratedPage("<html></html>"); }, QUrl(), 1},
    };
    for (const Case& c : cases) {
        DescriptionView view;
        view.ShowGeneratedPage(page);
        c.before(view);
        const int loads = view.GeneratedPageLoads();
        view.ShowGeneratedPage(page, c.base);
        EXPECT_EQ(view.GeneratedPageLoads(), loads + c.loads) << c.what;
        EXPECT_TRUE(view.ShowsGeneratedPage(page, c.base)) << c.what;
    }
}

} // namespace
