// Private feeds: the user name in a feed address edited and read, and a
// password written into an address (an older subscriptions file, an address
// subscribed, a row added) moved to the secret store, only once the store
// has kept it; removing the feed forgets it.
#include "ViewerTestSupport.h"

#include "model/SubscriptionsFile.h"
#include "net/HttpURL.h"
#include "platform/Files.h"
#include "platform/SecretStore.h"
#include "refresh/RefreshSchedule.h"
#include "viewer/FeedPasswords.h"
#include "viewer/ViewerOperations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

/* ---- The user name in an address ---- */

TEST(FeedAddressUserName, IsReadAndReplacedWithoutThePassword)
{
    struct Case {
        const char* address;
        const char* user;                   // FeedAddressUser
        std::optional<std::string> written; // FeedAddressPassword
        const char* newUser;
        const char* withNewUser; // FeedAddressWithUser(address, newUser)
    };
    const Case cases[] = {
        {"https://example.org/feed", "", std::nullopt, "joe", "https://joe@example.org/feed"},
        {"https://joe@example.org/feed", "joe", std::nullopt, "ann", "https://ann@example.org/feed"},
        {"https://joe:tide@example.org/feed", "joe", "tide", "joe", "https://joe@example.org/feed"},
        {"https://joe:@example.org/feed", "joe", "", "", "https://example.org/feed"},
        {"http://j%40e:p%3Aw@127.0.0.1:8080/f?q=a@b", "j@e", "p:w", "mary ann@home",
         "http://mary%20ann%40home@127.0.0.1:8080/f?q=a@b"},
        {"https://example.org/feed?who=joe:x@y", "", std::nullopt, "", "https://example.org/feed?who=joe:x@y"},
        {"http://[::1]:8080/feed", "", std::nullopt, "zoë", "http://zo%C3%AB@[::1]:8080/feed"},
        {"not an address", "", std::nullopt, "joe", "not an address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(FeedAddressUser(c.address), c.user);
        EXPECT_EQ(FeedAddressPassword(c.address), c.written);
        const std::string changed = FeedAddressWithUser(c.address, c.newUser);
        EXPECT_EQ(changed, c.withNewUser);
        if (std::string_view(c.newUser).empty() || changed == c.address)
            continue;
        // The client finds the password under the key the stored address gives.
        EXPECT_EQ(FeedAddressUser(changed), c.newUser);
        EXPECT_EQ(FeedSecretAccount(changed), FeedSecretAccount(FeedAddressWithUser(changed, c.newUser)));
    }
}

/* ---- Moving passwords to the secret store ---- */

using FeedPasswords = ViewerCoreTest;

std::string ReadSubscriptionsFileText()
{
    return ReadBytes(GetSubscriptionsFile()).value_or(std::string());
}

// A file written before passwords left addresses: at load the password goes
// to the secret store, the address loses it, the file is written again
// without it, and the feed keeps its cached document.
TEST_F(FeedPasswords, AnOlderFilesPasswordMovesToTheSecretStoreAtLoad)
{
    const std::string written = fSite.URL("/private.rss").insert(7, "joe:tide%20table@");
    const std::string stripped = fSite.URL("/private.rss").insert(7, "joe@");
    WriteSubscriptions({{"Private", written, kCheckManual}, {"Public", fSite.URL("/public.rss"), kCheckManual}});
    WriteCache(written, RssDocument("Private", {"Locks inspected"}));
    ASSERT_NE(ReadSubscriptionsFileText().find("tide%20table"), std::string::npos);

    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Find("Private")->accessURL.view(), stripped);
    EXPECT_EQ(Find("Public")->accessURL.view(), fSite.URL("/public.rss"));
    EXPECT_EQ(LoadSecret(kSecretServiceFeed, FeedSecretAccount(stripped)), "tide table");
    EXPECT_EQ(LoadFeedPassword(stripped), "tide table");
    const std::string file = ReadSubscriptionsFileText();
    EXPECT_EQ(file.find("tide"), std::string::npos) << "written again at once";
    EXPECT_NE(file.find(stripped), std::string::npos);
    std::filesystem::path cache;
    ASSERT_EQ(GetRdfCacheFile(stripped, cache), kNoErr);
    EXPECT_TRUE(std::filesystem::exists(cache)) << "the cached document follows the address";
    EXPECT_EQ(HeadlinesOf(Find("Private")), std::vector<std::string>{"Locks inspected"});
}

// When the secret store cannot write, the address keeps its password: the
// user's password is never lost.
TEST_F(FeedPasswords, APasswordTheStoreCannotKeepStaysInTheAddress)
{
    const std::string written = fSite.URL("/private.rss").insert(7, "joe:tide@");
    WriteSubscriptions({{"Private", written, kCheckManual}});
    // A folder where the secrets file belongs makes every save fail.
    std::filesystem::create_directories(GetSecretsFile() / "blocked");
    ASSERT_NE(SaveSecret(kSecretServiceFeed, "probe", "x"), kNoErr);

    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Find("Private")->accessURL.view(), written);
    EXPECT_NE(ReadSubscriptionsFileText().find("joe:tide@"), std::string::npos);
    // Nor does a new subscription lose what was typed.
    const std::string typed = fSite.URL("/other.rss").insert(7, "ann:reed@");
    const uint32_t sid = SubscribeURLInViewer(fViewer, typed);
    ASSERT_NE(sid, 0u);
    EXPECT_EQ(FindSubscriptionByID(fViewer->subscriptions, sid)->accessURL.view(), typed);
}

// Every way an address comes in stores it without its password, saved first
// under the stripped address's key; removing the feed deletes the password.
TEST_F(FeedPasswords, AddedAddressesLoseTheirPasswordToTheSecretStore)
{
    WriteSubscriptions({});
    ASSERT_NE(Open(), nullptr);
    auto withUser = [this](const char* path, const char* userInfo) { return fSite.URL(path).insert(7, userInfo); };

    // By address, as another program or a typed address hands it over.
    const uint32_t typed = SubscribeURLInViewer(fViewer, "feed:" + withUser("/a.rss", "joe:reed@"));
    ASSERT_NE(typed, 0u);
    const SubscriptionList* feed = FindSubscriptionByID(fViewer->subscriptions, typed);
    EXPECT_EQ(feed->accessURL.view(), withUser("/a.rss", "joe@"));
    EXPECT_EQ(feed->name.view(), withUser("/a.rss", "joe@")) << "named by the address without the password";
    EXPECT_EQ(LoadFeedPassword(feed->accessURL.view()), "reed");
    EXPECT_EQ(SubscribeURLInViewer(fViewer, withUser("/a.rss", "joe:reed@")), typed) << "the same feed";

    // The new-subscription sheet's row, named by its address.
    SubscriptionList row;
    row.siteType = kSiteTypeRSS;
    row.accessURL = withUser("/b.rss", "ann:sedge@");
    row.name = row.accessURL.view();
    const uint32_t sheet = AppendSubscriptionToViewer(fViewer, row);
    ASSERT_NE(sheet, 0u);
    feed = FindSubscriptionByID(fViewer->subscriptions, sheet);
    EXPECT_EQ(feed->accessURL.view(), withUser("/b.rss", "ann@"));
    EXPECT_EQ(feed->name.view().find("sedge"), std::string_view::npos);
    EXPECT_EQ(LoadFeedPassword(feed->accessURL.view()), "sedge");
    EXPECT_TRUE(IsSubscribedURL(fViewer, withUser("/b.rss", "ann:other@")));

    // A list of feeds (an OPML document at a feed's address).
    SubscriptionList listed;
    listed.siteType = kSiteTypeRSS;
    listed.name = "Listed";
    listed.accessURL = withUser("/c.rss", "kim:rush@");
    SubscriptionList* chain = AddSubscriptionList(nullptr, listed);
    ASSERT_NE(SubscribeFeedsInViewer(fViewer, "Imported", chain), 0u);
    EXPECT_EQ(Find("Listed")->accessURL.view(), withUser("/c.rss", "kim@"));
    EXPECT_EQ(LoadFeedPassword(withUser("/c.rss", "kim@")), "rush");

    ASSERT_EQ(SaveSubscriptionsToFile(fViewer->subscriptions), kNoErr);
    const std::string file = ReadSubscriptionsFileText();
    for (const char* password : {"reed", "sedge", "rush"})
        EXPECT_EQ(file.find(password), std::string::npos) << password;

    ASSERT_EQ(RemoveSubscriptionFromViewer(fViewer, typed), kNoErr);
    EXPECT_EQ(LoadSecret(kSecretServiceFeed, FeedSecretAccount(withUser("/a.rss", "joe@"))), std::nullopt);
    EXPECT_EQ(LoadFeedPassword(withUser("/b.rss", "ann@")), "sedge") << "the others keep theirs";
}

} // namespace
