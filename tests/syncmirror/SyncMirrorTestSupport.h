// Snapshots of a small account built by hand, and a viewer core in a
// scratch home to apply them to.
#pragma once

#include "ViewerTestSupport.h"

#include "sync/SyncData.h"
#include "syncmirror/SyncMirror.h"

#include <string>
#include <string_view>
#include <vector>

inline SyncAccount TestAccount()
{
    return {"http://127.0.0.1:1/api/greader.php", "ann", "Home", false};
}

inline SyncFeed TestFeed(std::string_view slug, std::string_view title, std::vector<std::string> categories = {})
{
    SyncFeed feed;
    feed.url = "http://127.0.0.1:1/" + std::string(slug) + ".xml";
    feed.id = "feed/" + feed.url;
    feed.title = title;
    feed.categories = std::move(categories);
    return feed;
}

inline SyncItem TestItem(const SyncFeed& feed, int number, std::string_view title)
{
    SyncItem item;
    item.id = "tag:google.com,2005:reader/item/" + std::to_string(1000 + number);
    item.feedId = feed.id;
    item.title = title;
    item.link = "http://127.0.0.1:1/item/" + std::to_string(number);
    item.contentHtml = "<p>" + std::string(title) + "</p>";
    item.published = 1'700'000'000 + number;
    return item;
}

class SyncMirrorTest : public ViewerCoreTest {
protected:
    void TearDown() override
    {
        StopSyncMirror();
        ViewerCoreTest::TearDown();
        ForgetSyncMirrorState();
    }

    // Closes the viewer (saving everything) and opens it again, as a later
    // run would find it.
    void Reopen()
    {
        Close();
        ForgetSyncMirrorState();
        Open();
    }

    // The news of the feed named `name`, by headline.
    NewsList* FindNews(std::string_view headline) const
    {
        for (NewsList* item = fViewer->news; item; item = item->next)
            if (item->headline.view() == headline)
                return item;
        return nullptr;
    }

    // The names of the members of the top-level group `name`; a lone entry
    // "missing" when there is no such group.
    std::vector<std::string> MembersOf(std::string_view name) const
    {
        const SubscriptionList* group = FindTopLevelGroupByName(fViewer->subscriptions, name);
        if (!group)
            return {"missing"};
        std::vector<std::string> names;
        for (const SubscriptionList* member = group->child; member; member = member->next)
            names.push_back(member->name.str());
        return names;
    }

    SyncAccount fAccount = TestAccount();
};
