// The logging presenter: one line per thing a window would show that a user
// would notice, so that a windowless run (and its tests) can be followed in
// the log.
#include "viewer/ViewerPresenter.h"

#include "platform/Log.h"

// Returns the view's byte length as the int that the %.*s precision expects, so a name that is not
// null-terminated is printed only up to its length.
static int LogWidth(std::string_view text)
{
    return int(text.size());
}

// Draws every headline count first, in batch order, and then every row with its reveal. Each one
// goes through the single-item virtual call, so a subclass that overrides only those calls still
// sees each change in the batch.
void ViewerPresenter::DrawBatch(const ViewerDrawBatch& batch)
{
    for (const ViewerDrawBatch::Headlines& headlines : batch.headlines)
        DrawNewHeadlines(*headlines.subscription, headlines.count);
    for (const ViewerDrawBatch::Row& row : batch.rows)
        DrawSubscriptionRow(*row.subscription, row.reveal);
}

void LoggingViewerPresenter::DrawSubscriptionAdded(const SubscriptionList& subscription)
{
    // The name is a view, so each format below bounds it with LogWidth instead of reading up to a
    // terminator.
    std::string_view name = SubscriptionDisplayName(subscription);
    LogInfo("subscription %u added: %.*s", subscription.sid, LogWidth(name), name.data());
}

void LoggingViewerPresenter::DrawSubscriptionRemoved(uint32_t sid)
{
    LogInfo("subscription %u removed", sid);
}

void LoggingViewerPresenter::DrawNewHeadlines(const SubscriptionList& subscription, uint32_t count)
{
    std::string_view name = SubscriptionDisplayName(subscription);
    LogInfo("%u new headlines in %.*s", count, LogWidth(name), name.data());
}

// A subscription with no recorded access errors has no failure to report, so it produces no line.
void LoggingViewerPresenter::DrawPreDescription(const SubscriptionList& subscription)
{
    if (subscription.accessErrors == 0)
        return;
    std::string_view name = SubscriptionDisplayName(subscription);
    LogInfo("%.*s could not be read (%d)", LogWidth(name), name.data(), int(subscription.accessErrors));
}

// An empty sound name means there is nothing to play, so nothing is logged.
void LoggingViewerPresenter::PlayNewsSound(const NewsList& news)
{
    if (!news.sound.empty())
        LogInfo("sound '%s' for hot news : %s", news.sound.c_str(), news.headline.c_str());
}

void LoggingViewerPresenter::NotifyNews(const NewsList& news)
{
    LogInfo("notification of hot news : %s", news.headline.c_str());
}

// The effect is printed in brackets ahead of the source, which is a view and so is bounded by
// LogWidth.
void LoggingViewerPresenter::QueueNewsOnTicker(const NewsList& news, std::string_view sourceName)
{
    LogInfo("ticker [%s] from %.*s : %s", news.effect.c_str(), LogWidth(sourceName), sourceName.data(),
            news.headline.c_str());
}
