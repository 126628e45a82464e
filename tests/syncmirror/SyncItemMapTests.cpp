// The pieces without a viewer: the item map's file, the cache document the
// items are written as, and the progress line's text and its place on the
// status stack.
#include "SyncMirrorTestSupport.h"

#include "feeds/JsonFeedParser.h"
#include "platform/Json.h"
#include "syncmirror/SyncItemMap.h"
#include "syncmirror/SyncMirrorDocument.h"

#include <gtest/gtest.h>

namespace {

TEST(SyncItemMap, FileKeepsEveryFieldWhateverItHolds)
{
    struct Case {
        const char* what;
        SyncItemPlace place;
    } const cases[] = {
        {"plain", {"http://h/feed", "http://h/1", "Title"}},
        {"no link", {"http://h/feed", "", "Only a headline"}},
        {"tabs and breaks", {"http://h/feed", "", "a\tb\nc\\d"}},
        {"backslash before t", {"http://h/feed", "http://h/\\t", ""}},
    };
    SyncItemMap map;
    int number = 0;
    for (const Case& c : cases)
        map.Note("id" + std::to_string(++number), c.place);
    SyncItemMap::Reading reading = SyncItemMap::Read(map.Write());
    EXPECT_TRUE(reading.isIntact);
    number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SyncItemPlace* place = reading.map.Find("id" + std::to_string(++number));
        ASSERT_NE(place, nullptr);
        EXPECT_EQ(place->link, c.place.link);
        EXPECT_EQ(place->headline, c.place.headline);
        ASSERT_NE(reading.map.FindID(SyncPlaceKey(c.place)), nullptr);
        EXPECT_EQ(*reading.map.FindID(SyncPlaceKey(c.place)), "id" + std::to_string(number));
    }
}

TEST(SyncItemMap, DamageDropsOnlyTheBadLines)
{
    struct Case {
        const char* what;
        std::string data;
        size_t kept;
        size_t dropped;
        bool intact;
    } const cases[] = {
        {"empty", "", 0, 0, false},
        {"wrong first line", "other format\nid\tfeed\tlink\thead\n", 1, 0, false},
        {"too few fields", "varnoke sync items 1\nid\tfeed\tlink\nid2\tfeed\tlink\thead\n", 1, 1, false},
        {"unknown escape", "varnoke sync items 1\nid\tfe\\qed\tlink\thead\n", 0, 1, false},
        {"neither link nor headline", "varnoke sync items 1\nid\tfeed\t\t\n", 0, 1, false},
        {"cut short", "varnoke sync items 1\nid\tfeed\tlink\thead\nid2\tfe", 1, 1, false},
        {"whole", "varnoke sync items 1\nid\tfeed\tlink\thead\n", 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SyncItemMap::Reading reading = SyncItemMap::Read(c.data);
        EXPECT_EQ(reading.map.size(), c.kept);
        EXPECT_EQ(reading.linesDropped, c.dropped);
        EXPECT_EQ(reading.isIntact, c.intact);
    }
}

TEST(SyncMirrorDocument, NewItemsComeFirstOnceAndTheDocumentStaysAJsonFeed)
{
    SyncFeed feed = TestFeed("a", "Alpha \"quoted\"");
    SyncItem hostile = TestItem(feed, 1, "Tab\there & <b>bold</b> \"q\" \\ \x01");
    std::vector<SyncItem> first{hostile, TestItem(feed, 2, "Two")};
    const std::string one = MergeMirrorDocument("", feed.title, "http://h/", first);
    std::optional<JsonValue> root = ParseJson(one);
    ASSERT_TRUE(root);
    EXPECT_TRUE(IsJsonFeedObject(*root));
    EXPECT_EQ(*root->FindString("title"), feed.title);
    const JsonArray* items = root->Find("items")->AsArray();
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ(*(*items)[0].FindString("title"), hostile.title);
    EXPECT_EQ(*(*items)[0].FindString("date_published"), "2023-11-14T22:13:21Z");

    // A later harvest: new items first, an item given again only once.
    std::vector<SyncItem> second{TestItem(feed, 3, "Three"), TestItem(feed, 2, "Two again")};
    root = ParseJson(MergeMirrorDocument(one, feed.title, "", second));
    ASSERT_TRUE(root);
    std::vector<std::string> titles;
    for (const JsonValue& item : *root->Find("items")->AsArray())
        titles.push_back(*item.FindString("title"));
    EXPECT_EQ(titles, (std::vector<std::string>{"Three", "Two again", hostile.title}));

    // A broken previous document counts as none; the newest are kept.
    std::vector<SyncItem> many;
    for (int n = 0; n < int(kMirrorDocumentItems) + 5; ++n)
        many.push_back(TestItem(feed, n, "Item " + std::to_string(n)));
    root = ParseJson(MergeMirrorDocument("{\"items\": [trunc", feed.title, "", many));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->Find("items")->AsArray()->size(), kMirrorDocumentItems);
}

TEST(SyncMirrorProgress, TextGroupsDigits)
{
    const SyncAccount account = TestAccount();
    struct Case {
        size_t fetched;
        size_t listed;
        const char* text;
    } const cases[] = {
        {0, 0, "Synchronising Home..."},
        {0, 7, "Synchronising: 0 of 7 items"},
        {1200, 50000, "Synchronising: 1,200 of 50,000 items"},
        {999, 1000, "Synchronising: 999 of 1,000 items"},
        {1234567, 12345678, "Synchronising: 1,234,567 of 12,345,678 items"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SyncProgressText(account, c.fetched, c.listed), c.text);
    SyncAccount unnamed = account;
    unnamed.name.clear();
    EXPECT_EQ(SyncProgressText(unnamed, 0, 0), "Synchronising 127.0.0.1:1...");
}

using SyncMirrorStatusLine = SyncMirrorTest;

TEST_F(SyncMirrorStatusLine, ProgressReplacesItselfAndAFailureStaysUntilTheNextRun)
{
    WriteSubscriptions({{"Local", "http://127.0.0.1:1/local.rss", kCheckManual}});
    Open();
    auto top = [this] {
        const std::string* message = GetTopStatus(fViewer->statusStack);
        return message ? *message : std::string("(none)");
    };
    ShowSyncProgress(nullptr, fAccount, 0, 50000);
    ShowSyncProgress(nullptr, fAccount, 1200, 50000);
    EXPECT_EQ(top(), "Synchronising: 1,200 of 50,000 items");
    EXPECT_EQ(fViewer->statusStack.size(), 1u);
    EndSyncProgress(nullptr, fAccount, kNoErr, "");
    EXPECT_EQ(top(), "(none)");

    ShowSyncProgress(nullptr, fAccount, 0, 0);
    EndSyncProgress(nullptr, fAccount, -1, "the server refused the user name or password");
    EXPECT_EQ(top(), "Synchronising Home failed: the server refused the user name or password");
    ShowSyncProgress(nullptr, fAccount, 0, 0);
    EXPECT_EQ(top(), "Synchronising Home...");
    EXPECT_EQ(fViewer->statusStack.size(), 1u);
    EndSyncProgress(nullptr, fAccount, kNoErr, "");
}

} // namespace
