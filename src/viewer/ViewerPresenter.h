// The drawing side of the viewer's operations: what the window shows when
// the model changes. The operations (ViewerOperations.h) change the model
// and then tell the presenter; the window implements it with its panes, and
// until the window exists a logging presenter writes what it would show.
#pragma once

#include "model/NewsList.h"
#include "model/SubscriptionList.h"
#include "refresh/RefreshViewer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the refresh cycle changed since the last idle tick, drawn together:
// the feeds whose items were moved into the global list (in the order they
// arrived, a feed once with its counts summed), then the rows to redraw (in
// the order first asked for, a row once; a reveal asked for once is kept).
struct ViewerDrawBatch {
    struct Headlines {
        const SubscriptionList* subscription;
        uint32_t count;
    };
    struct Row {
        const SubscriptionList* subscription;
        RowReveal reveal;
    };
    std::vector<Headlines> headlines;
    std::vector<Row> rows;
};

class ViewerPresenter {
public:
    virtual ~ViewerPresenter() = default;

    // A subscription's row changed (name, state, counts, icon).
    virtual void DrawSubscriptionRow(const SubscriptionList& subscription, RowReveal reveal) = 0;
    // A row was added to the list, or removed from it (`sid` no longer exists).
    virtual void DrawSubscriptionAdded(const SubscriptionList& subscription) = 0;
    virtual void DrawSubscriptionRemoved(uint32_t sid) = 0;
    // `count` items of `subscription` were just moved into the global list.
    virtual void DrawNewHeadlines(const SubscriptionList& subscription, uint32_t count) = 0;
    // The busy indicator and the status line: `message` is the top of the
    // status stack, null when no worker runs (both hidden).
    virtual void DrawStatus(const std::string* message) = 0;
    // The description pane's summary of the current subscription (its last
    // access failure included) must be drawn again.
    virtual void DrawPreDescription(const SubscriptionList& subscription) = 0;
    // The subscription's expiry term or options changed: a headline list
    // that may show its items lists them again (its column role too).
    virtual void DrawSubscriptionSettings(const SubscriptionList& subscription) { (void)subscription; }
    // The changes of one idle tick. By default each is drawn by its own call
    // above; a window draws them at once, counting and painting once.
    virtual void DrawBatch(const ViewerDrawBatch& batch);

    // The settings changed: the toolbar's mode and size, the headline rows
    // (their height too with `adjustHeight`), the description pane's fonts
    // and page. A presenter without these parts ignores them.
    virtual void RedrawToolbar() { }
    virtual void RedrawHeadlines(bool adjustHeight) { (void)adjustHeight; }
    virtual void RedrawDescription() { }
    // The subscription pane's rows again (the count setting may have changed).
    virtual void RedrawSubscriptions() { }

    // The three ways of announcing a hot item.
    virtual void PlayNewsSound(const NewsList& news) = 0;
    virtual void NotifyNews(const NewsList& news) = 0;
    virtual void QueueNewsOnTicker(const NewsList& news, std::string_view sourceName) = 0;
};

// Writes what a window would show as log lines: new headlines, failures,
// hot news and subscriptions added or removed. Row redraws and status
// changes are too frequent to be worth a line each and are dropped.
class LoggingViewerPresenter : public ViewerPresenter {
public:
    void DrawSubscriptionRow(const SubscriptionList&, RowReveal) override { }
    void DrawSubscriptionAdded(const SubscriptionList& subscription) override;
    void DrawSubscriptionRemoved(uint32_t sid) override;
    void DrawNewHeadlines(const SubscriptionList& subscription, uint32_t count) override;
    void DrawStatus(const std::string*) override { }
    void DrawPreDescription(const SubscriptionList& subscription) override;
    void PlayNewsSound(const NewsList& news) override;
    void NotifyNews(const NewsList& news) override;
    void QueueNewsOnTicker(const NewsList& news, std::string_view sourceName) override;
};
