// Subscribing by address: a feed address given by the user, a feed message
// or a page's feed link becomes a new subscription, or shows the one that
// already has it. The rest of the viewer's operations are
// ViewerOperations.cpp's.
#include "viewer/ViewerOperations.h"

#include "feeds/FeedDiscovery.h"
#include "model/SubscriptionList.h"
#include "net/HttpURL.h"
#include "platform/Log.h"
#include "viewer/FeedPasswords.h"
#include "viewer/ViewerPresenter.h"

#include <optional>
#include <string>
#include <utility>

// Adds a new subscription for an address that the callers have already checked is not subscribed,
// makes it current, and returns its sid. Returns 0 when no viewer resolves.
uint32_t SubscribeFeedURL(ViewerState* viewer, std::string_view givenURL, CheckType checkType)
{
    viewer = ResolveViewer(viewer);
    if (!viewer)
        return 0;
    // Both the log line and the provisional name go through WithoutPassword. Any password kept in
    // accessURL therefore never reaches the log or the row's name.
    const std::string httpURL = KeepFeedAddressPassword(givenURL);
    LogInfo("Subscribe URL : %s", WithoutPassword(httpURL).c_str());
    SubscriptionList feedTemplate;
    feedTemplate.siteType = kSiteTypeRSS;
    feedTemplate.checkType = checkType;
    feedTemplate.accessURL = httpURL;
    // Named by its address until the channel title names it.
    feedTemplate.name = WithoutPassword(httpURL);
    // Places the new subscription after all the others; for example, existing orders 1, 2 and 5
    // give it 6.
    feedTemplate.orderID = MaximumSubscriptionsOrder(viewer->subscriptions) + 1;
    viewer->subscriptions = AddSubscriptionList(viewer->subscriptions, feedTemplate);
    viewer->subscriptionID = feedTemplate.sid;
    viewer->interval = 0;
    MarkAutoSave(viewer);
    if (ViewerPresenter* presenter = GetViewerPresenter()) {
        // The entry is looked up in the list again, so the presenter draws the copy the list holds
        // rather than the local template.
        if (const SubscriptionList* feed = FindSubscriptionByID(viewer->subscriptions, feedTemplate.sid)) {
            presenter->DrawSubscriptionAdded(*feed);
            presenter->DrawSubscriptionRow(*feed, RowReveal::kReveal);
        }
    }
    return feedTemplate.sid;
}

// Accepts only an address that converts to http form, parses, and fits within accessURL's byte
// limit. Anything else is logged without its password and returns 0.
uint32_t SubscribeURLInViewer(ViewerState* viewer, std::string_view url)
{
    viewer = ResolveViewer(viewer);
    if (!viewer)
        return 0;
    std::optional<std::string> httpURL = FeedURLToHttpURL(url);
    if (!httpURL || !ParseHttpURL(*httpURL) || httpURL->size() > decltype(SubscriptionList::accessURL)::kMaxBytes) {
        LogFailure("Cannot subscribe to %s: not a feed address", WithoutPassword(url).c_str());
        return 0;
    }
    *httpURL = KeepFeedAddressPassword(*httpURL);
    // A feed that is already subscribed is never added twice. It becomes current, its row is
    // revealed, and its existing sid is returned.
    if (SubscriptionList* existing = FindSubscriptionByURL(viewer->subscriptions, *httpURL)) {
        viewer->subscriptionID = existing->sid;
        if (ViewerPresenter* presenter = GetViewerPresenter())
            presenter->DrawSubscriptionRow(*existing, RowReveal::kReveal);
        return existing->sid;
    }
    return SubscribeFeedURL(viewer, *httpURL);
}

uint32_t SubscribeFeedMessageURL(ViewerState* viewer, std::string_view url)
{
    // The scheme is prepended so that a bare address from a feed message takes the same conversion
    // and checks as any other.
    return SubscribeURLInViewer(viewer, std::string(kFeedMessageScheme) + std::string(url));
}

uint32_t SubscribeTypedURL(ViewerState* viewer, std::string_view typed)
{
    std::string address(typed);
    if (!address.starts_with(kFeedMessageScheme) && !address.starts_with("http://") && !address.starts_with("https://"))
        address = "http://" + address;
    return SubscribeURLInViewer(viewer, address);
}

// Clears the remembered address, then keeps the first feed link on the page that is not yet
// subscribed. The empty string is returned when no link qualifies or no viewer resolves.
std::string GetCurrentFeed(ViewerState* viewer, std::string_view html, std::string_view pageURL)
{
    viewer = ResolveViewer(viewer);
    if (!viewer)
        return {};
    viewer->quickSubscribeURL.clear();
    for (const FeedLink& link : FindFeedLinks(html, pageURL)) {
        if (!FindSubscriptionByURL(viewer->subscriptions, link.url)) {
            LogInfo("Got Absolute URL : %s", link.url.c_str());
            viewer->quickSubscribeURL = link.url;
            break;
        }
    }
    return viewer->quickSubscribeURL;
}

uint32_t QuickSubscribeInViewer(ViewerState* viewer)
{
    viewer = ResolveViewer(viewer);
    if (!viewer || viewer->quickSubscribeURL.empty() ||
        FindSubscriptionByURL(viewer->subscriptions, viewer->quickSubscribeURL))
        return 0;
    // The exchange empties the remembered address before subscribing, so a repeated call returns 0
    // instead of subscribing again.
    const std::string url = std::exchange(viewer->quickSubscribeURL, {});
    return SubscribeFeedURL(viewer, url, kCheckAtLaunch);
}
