// The flat reading of an OPML list: every outline with a feed address
// becomes a feed, whatever folder holds it.
#include "refresh/RefreshOpml.h"

#include "feeds/OpmlReader.h"
#include "feeds/URLs.h"
#include "platform/Log.h"

SubscriptionList* LoadSubscriptionsFromOpml(std::string_view text, const SubscriptionList* subscribed)
{
    const OpmlDocument document = ReadOpmlDocument(text);
    if (document.error != OpmlReadError::kNone) {
        LogInfo("OPML list not read: %s", DescribeOpmlError(document).c_str());
        return nullptr;
    }
    SubscriptionList* feeds = nullptr;
    uint32_t added = 0;
    for (const OpmlOutline& outline : document.outlines) {
        if (outline.xmlUrl.empty())
            continue;
        const std::optional<std::string> url = NormaliseFeedAddress(outline.xmlUrl);
        if (!url) {
            LogFailure("OPML feed address refused, skipped: %.64s", outline.xmlUrl.c_str());
            continue;
        }
        if (FindSubscriptionByURL(const_cast<SubscriptionList*>(subscribed), *url) ||
            FindSubscriptionByURL(feeds, *url))
            continue;
        SubscriptionList feed;
        feed.siteType = kSiteTypeRSS;
        feed.accessURL = *url;
        feed.name = outline.Name();
        feed.checkType = ClampOpmlPeriod(outline.period);
        feed.orderID = added++;
        feeds = AddSubscriptionList(feeds, feed);
    }
    return feeds;
}
