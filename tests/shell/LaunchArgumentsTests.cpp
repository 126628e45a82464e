// What the arguments of a start ask: OPML lists by path or file: address
// become imports with an absolute path, everything else an address, and the
// feed schemes a browser hands become subscriptions.
#include "shell/Application.h"
#include "shell/LaunchArguments.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(LaunchArguments, ListsAreImportedAndEverythingElseIsAnAddress)
{
    const LaunchMessage kAddress{kEventClassGURL, kEventGetURL, {}};
    struct Case {
        std::string argument;
        std::string importPath; // empty: the argument goes on as an address
    } const cases[] = {
        {"/home/jo/list.opml", "/home/jo/list.opml"},
        {"list.OPML", "/work/dir/list.OPML"},
        {"../up/list.opml", "/work/up/list.opml"},
        {"file:///home/jo/My%20Lists/r%C3%A9sum%C3%A9.opml", "/home/jo/My Lists/résumé.opml"},
        {"FILE://localhost/tmp/a.opml", "/tmp/a.opml"},
        {"file:///tmp/a.opml?x=1#top", "/tmp/a.opml"},
        // A decoded NUL would cut the name: it stays as written.
        {"file:///tmp/a%00b.opml", "/tmp/a%00b.opml"},
        {"file:///tmp/50%.opml", "/tmp/50%.opml"},
        // Not lists: addresses, another host's file, other files.
        {"feed://127.0.0.1:8080/f.opml", ""},
        {"http://example.org/list.opml", ""},
        {"file://otherhost/tmp/a.opml", ""},
        {"file:///tmp/feed.xml", ""},
        {"/tmp/opml", ""},
        {"example.org/rss", ""},
    };
    for (const Case& c : cases) {
        LaunchMessage message = ReadLaunchArgument(c.argument, "/work/dir");
        if (c.importPath.empty()) {
            LaunchMessage expected = kAddress;
            expected.parameter = c.argument;
            EXPECT_EQ(message, expected) << c.argument;
        } else {
            EXPECT_EQ(message, (LaunchMessage{kEventClassRssv, kEventImportSubscriptions, c.importPath}))
                << c.argument << " gave " << message.parameter;
        }
    }
    EXPECT_EQ(ReadLaunchArguments({"a.opml", "feed://h/x"}, "/w").size(), 2u);
}

TEST(LaunchArguments, FeedSchemesAskForASubscription)
{
    struct Case {
        std::string url;
        std::optional<std::string> subscribed;
    } const cases[] = {
        {"feed://h.example/rss.xml", "//h.example/rss.xml"},
        {"FEED://h.example/rss.xml", "//h.example/rss.xml"},
        {"feed:https://h.example/rss.xml", "https://h.example/rss.xml"},
        {"feeds://h.example/rss.xml", "https://h.example/rss.xml"},
        {"Feeds://h.example:8443/a?b=c", "https://h.example:8443/a?b=c"},
        {"feeds:https://h.example/rss.xml", "https://h.example/rss.xml"},
        {"http://h.example/page.html", std::nullopt},
        {"feedback://h.example/", std::nullopt},
        {"fee", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FeedSubscriptionPart(c.url), c.subscribed) << c.url;
}

} // namespace
