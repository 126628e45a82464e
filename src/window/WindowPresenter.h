// The viewer core's presenter once the window exists: each model change is
// drawn into the viewer window (when there is one) after the logging
// presenter's line, and hot news go to the ticker, the alert sounds and the
// desktop notifications. It is the window's listener too: marks, whoever
// makes them, are repainted in the window.
#pragma once

#include "viewer/ViewerListeners.h"
#include "viewer/ViewerPresenter.h"

#include <QPointer>

class ViewerWindow;

class WindowPresenter : public LoggingViewerPresenter, public ViewerListener {
public:
    // Listens from its making until the viewer's core lets it go.
    WindowPresenter();

    void SetWindow(ViewerWindow* window);

    void DrawSubscriptionRow(const SubscriptionList& subscription, RowReveal reveal) override;
    void DrawSubscriptionAdded(const SubscriptionList& subscription) override;
    void DrawSubscriptionRemoved(uint32_t sid) override;
    void DrawNewHeadlines(const SubscriptionList& subscription, uint32_t count) override;
    void DrawStatus(const std::string* message) override;
    void DrawPreDescription(const SubscriptionList& subscription) override;
    void DrawSubscriptionSettings(const SubscriptionList& subscription) override;
    void DrawBatch(const ViewerDrawBatch& batch) override;
    void RedrawToolbar() override;
    void RedrawSubscriptions() override;
    void RedrawHeadlines(bool adjustHeight) override;
    void RedrawDescription() override;

    void PlayNewsSound(const NewsList& news) override;
    void NotifyNews(const NewsList& news) override;
    void QueueNewsOnTicker(const NewsList& news, std::string_view sourceName) override;

    void NewsMarked(const NewsMarkChange& change) override;

private:
    QPointer<ViewerWindow> m_window;
    ViewerListening m_listening;
};
