// Draws the core's changes into the viewer window, or straight into the one
// pane a change concerns; the log lines of the
// headless presenter stay, so a run reads the same in the log with or
// without a window. A closed window (null) draws nothing.
#include "window/WindowPresenter.h"

#include "dialogs/InfoWindows.h"
#include "ticker/Notifications.h"
#include "ticker/Ticker.h"
#include "ticker/TickerSounds.h"
#include "viewer/ViewerOperations.h"
#include "window/DescriptionPane.h"
#include "window/HeadlinePane.h"
#include "window/SubscriptionPane.h"
#include "window/ViewerWindow.h"

#include <QTimer>

// Listening begins during construction, before any window is set. Marks reported before SetWindow
// are dropped by the null check in NewsMarked.
WindowPresenter::WindowPresenter() : m_listening(ListenToViewer(*this))
{
}

void WindowPresenter::SetWindow(ViewerWindow* window)
{
    // A QPointer becomes null when the window is destroyed, so every draw after that skips the
    // window.
    m_window = window;
}

void WindowPresenter::NewsMarked(const NewsMarkChange& change)
{
    if (m_window)
        m_window->DrawMarkedNews(change);
}

void WindowPresenter::DrawSubscriptionRow(const SubscriptionList& subscription, RowReveal reveal)
{
    // With no window, a row change is neither drawn nor logged, since the logging base class is
    // not called here.
    if (m_window)
        m_window->DrawSubscriptionRow(subscription, reveal);
}

void WindowPresenter::DrawSubscriptionAdded(const SubscriptionList& subscription)
{
    // The log line comes first, then the window draw. The subscriptions watcher is notified
    // whether or not a window exists.
    LoggingViewerPresenter::DrawSubscriptionAdded(subscription);
    if (m_window)
        m_window->DrawSubscriptionAdded(subscription);
    NotifySubscriptionsWatcher();
}

void WindowPresenter::DrawSubscriptionRemoved(uint32_t sid)
{
    LoggingViewerPresenter::DrawSubscriptionRemoved(sid);
    if (m_window)
        m_window->DrawSubscriptionRemoved(sid);
    NotifySubscriptionsWatcher();
    // Once the removal is done: a group's members go with it.
    QTimer::singleShot(0, [] { CloseInfoWindowsOfRemoved(); });
}

void WindowPresenter::DrawNewHeadlines(const SubscriptionList& subscription, uint32_t count)
{
    LoggingViewerPresenter::DrawNewHeadlines(subscription, count);
    if (m_window)
        m_window->DrawNewHeadlines(subscription, count);
}

void WindowPresenter::DrawStatus(const std::string* message)
{
    if (m_window)
        m_window->DrawStatus(message);
}

void WindowPresenter::DrawPreDescription(const SubscriptionList& subscription)
{
    // Here it is either the pane or the log line, never both, unlike the methods that always log.
    if (m_window)
        m_window->Description()->DrawPreDescription(subscription);
    else
        LoggingViewerPresenter::DrawPreDescription(subscription);
}

void WindowPresenter::DrawSubscriptionSettings(const SubscriptionList& subscription)
{
    if (m_window)
        m_window->DrawSubscriptionSettings(subscription);
}

void WindowPresenter::DrawBatch(const ViewerDrawBatch& batch)
{
    // Each group of headlines in the batch gets its own log line, but the window receives the
    // whole batch in a single DrawBatch call.
    for (const ViewerDrawBatch::Headlines& headlines : batch.headlines)
        LoggingViewerPresenter::DrawNewHeadlines(*headlines.subscription, headlines.count);
    if (m_window)
        m_window->DrawBatch(batch);
}

void WindowPresenter::RedrawToolbar()
{
    if (m_window)
        m_window->RedrawToolbar();
}

void WindowPresenter::RedrawHeadlines(bool adjustHeight)
{
    if (m_window)
        m_window->Headlines()->RedrawHeadlines(adjustHeight);
}

void WindowPresenter::RedrawSubscriptions()
{
    if (m_window)
        m_window->Pane()->DrawCounts();
}

void WindowPresenter::RedrawDescription()
{
    if (m_window)
        m_window->Description()->RedrawDescription();
}

void WindowPresenter::PlayNewsSound(const NewsList& news)
{
    LoggingViewerPresenter::PlayNewsSound(news);
    // Sound, notification and ticker run even without a window, since they do not go through
    // m_window.
    PlaySound(news.sound.view());
}

void WindowPresenter::NotifyNews(const NewsList& news)
{
    LoggingViewerPresenter::NotifyNews(news);
    SendNewsNotification(news);
}

void WindowPresenter::QueueNewsOnTicker(const NewsList& news, std::string_view sourceName)
{
    LoggingViewerPresenter::QueueNewsOnTicker(news, sourceName);
    AddNewsToTicker(news, sourceName);
}
