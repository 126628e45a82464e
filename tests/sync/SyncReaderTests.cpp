// The response readers and the id forms on their own: what the two servers
// send is read into the same data, and every kind of bad answer is refused
// with a reason instead of reaching the mirror.
#include "sync/SyncIds.h"
#include "sync/SyncReaders.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

/* ---- Ids ---- */

TEST(SyncIds, BothFormsGiveTheLongForm)
{
    // Columns: the id as a server may write it, its long form.
    const struct {
        const char* given;
        const char* expected;
    } kCases[] = {
        {"31", "tag:google.com,2005:reader/item/000000000000001f"},
        {"tag:google.com,2005:reader/item/000000000000001F", "tag:google.com,2005:reader/item/000000000000001f"},
        {"tag:google.com,2005:reader/item/1f", "tag:google.com,2005:reader/item/000000000000001f"},
        {"162170919393841362", "tag:google.com,2005:reader/item/024025978b5e50d2"},
        {"-355401917359550817", "tag:google.com,2005:reader/item/fb115bd6d34a8e9f"},
        {"18446744073709551615", "tag:google.com,2005:reader/item/ffffffffffffffff"},
        {"1649880011123456", "tag:google.com,2005:reader/item/0005dc8e9ffc2b00"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(LongItemId(c.given).value_or("none"), c.expected) << c.given;
}

TEST(SyncIds, IdsThatDoNotParseAreRefused)
{
    for (const char* bad : {"", "abc", "1.5", "+3", " 3", "3 ", "18446744073709551616", "-9223372036854775809",
                            "tag:google.com,2005:reader/item/", "tag:google.com,2005:reader/item/00000000000000001f",
                            "tag:google.com,2005:reader/item/xyz", "tag:google.com,2005:reader/item/-1", "0x1f"})
        EXPECT_FALSE(LongItemId(bad).has_value()) << "'" << bad << "'";
}

TEST(SyncIds, FormFieldsEscapeWhatAFormCannotCarry)
{
    EXPECT_EQ(FormField("Passwd", "a b&c=d%+é"), "Passwd=a+b%26c%3Dd%25%2B%C3%A9");
    EXPECT_EQ(FormField("s", "feed/http://x.org/?a=1"), "s=feed%2Fhttp%3A%2F%2Fx.org%2F%3Fa%3D1");
}

/* ---- Titles ---- */

TEST(SyncReaders, TitleReferencesAreDecodedOnce)
{
    // Columns: a title as a server sent it, as the reader shows it.
    const struct {
        const char* sent;
        const char* shown;
    } kCases[] = {
        {"Tom &amp; Jerry &lt;3 &gt;", "Tom & Jerry <3 >"},
        {"&amp;amp;", "&amp;"},
        {"&#233;t&#xE9; &quot;&apos;", "\xC3\xA9t\xC3\xA9 \"'"},
        {"AT&T; & more", "AT&T; & more"},
        {"&#0; &#xD800; &#x110000; &#; &unknown;", "&#0; &#xD800; &#x110000; &#; &unknown;"},
        {"a &", "a &"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(DecodeTitleReferences(c.sent), c.shown) << c.sent;
}

/* ---- Sign-in ---- */

TEST(SyncReaders, SignInAnswers)
{
    std::string reason;
    EXPECT_EQ(ReadClientLogin("SID=alice/abc\nLSID=null\nAuth=alice/abc\n", &reason).value_or(""), "alice/abc");
    EXPECT_EQ(ReadClientLogin("SID=x\r\nLSID=x\r\nAuth=tok123\r\n", &reason).value_or(""), "tok123");
    for (const char* bad : {"", "SID=x\n", "Auth=\n", "<html><body>Login</body></html>", "Auth=a b\n"}) {
        reason.clear();
        EXPECT_FALSE(ReadClientLogin(bad, &reason)) << bad;
        EXPECT_FALSE(reason.empty()) << bad;
    }
    EXPECT_EQ(ReadWriteToken("  abcZZZ\n", &reason).value_or(""), "abcZZZ");
    for (const char* bad : {"", "\n", "<!DOCTYPE html><p>Error</p>", "two words", "a&T=b"})
        EXPECT_FALSE(ReadWriteToken(bad, &reason)) << bad;
}

/* ---- Bad answers ---- */

TEST(SyncReaders, AnswersThatAreNoAnswersAreRefusedWithAReason)
{
    using Reader = std::function<bool(std::string_view, std::string*)>;
    // Columns: the call, its reader.
    const std::pair<const char*, Reader> kReaders[] = {
        {"subscription/list", [](auto body, auto reason) { return ReadSubscriptionList(body, reason).has_value(); }},
        {"tag/list", [](auto body, auto reason) { return ReadTagList(body, reason).has_value(); }},
        {"ids", [](auto body, auto reason) { return ReadItemIds(body, reason).has_value(); }},
        {"contents", [](auto body, auto reason) { return ReadItemContents(body, reason).has_value(); }},
        {"quickadd", [](auto body, auto reason) { return ReadQuickAdd(body, reason).has_value(); }},
    };
    const char* kBad[] = {
        "",
        "<html><head><title>502 Bad Gateway</title></head></html>",
        "{\"subscriptions\":[{\"id\":\"feed/1\"",                           // cut off
        "[1,2,3]",                                                          // not an object
        "{\"subscriptions\":5,\"tags\":\"x\",\"itemRefs\":{},\"items\":7}", // wrong types
        "\xEF\xBB\xBF{\"a\":1,}",                                           // not JSON
    };
    for (const auto& [call, reader] : kReaders) {
        for (const char* body : kBad) {
            std::string reason;
            EXPECT_FALSE(reader(body, &reason)) << call << ": " << body;
            EXPECT_FALSE(reason.empty()) << call << ": " << body;
            EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
        }
    }
    std::string huge = "{\"items\":[" + std::string(kMaxSyncAnswerBytes, ' ') + "]}";
    std::string reason;
    EXPECT_FALSE(ReadItemContents(huge, &reason));
    EXPECT_NE(reason.find("larger"), std::string::npos) << reason;
    EXPECT_FALSE(ReadEditAnswer("<html>500</html>", &reason));
    EXPECT_TRUE(ReadEditAnswer("OK\n", &reason));
}

/* ---- Lists ---- */

TEST(SyncReaders, SubscriptionsAndLabels)
{
    std::string reason;
    std::optional<std::vector<SyncFeed>> feeds = ReadSubscriptionList(R"({"subscriptions":[
        {"id":"feed/1","title":"News &amp; Views","url":"https://a.org/rss","htmlUrl":"https://a.org/",
         "iconUrl":"https://a.org/i.png","categories":[{"id":"user/-/label/Tech","label":"Tech"},
         {"id":"user/-/state/com.google/starred"}]},
        {"id":"feed/https://b.org/atom","title":7,"categories":null},
        {"title":"no id"}]})",
                                                                      &reason);
    ASSERT_TRUE(feeds) << reason;
    ASSERT_EQ(feeds->size(), 2u);
    EXPECT_EQ((*feeds)[0].title, "News & Views");
    EXPECT_EQ((*feeds)[0].url, "https://a.org/rss");
    EXPECT_EQ((*feeds)[0].categories, std::vector<std::string>{"user/-/label/Tech"});
    EXPECT_EQ((*feeds)[1].url, "https://b.org/atom"); // named by its address
    EXPECT_EQ((*feeds)[1].title, "");                 // a number is no title
    EXPECT_TRUE((*feeds)[1].categories.empty());

    std::optional<std::vector<SyncCategory>> tags = ReadTagList(R"({"tags":[
        {"id":"user/-/state/com.google/starred"},{"id":"user/-/label/Tech","type":"folder"},
        {"id":"user/1/label/R&amp;D","label":"R&amp;D","type":"folder"},{"type":"folder"}]})",
                                                                &reason);
    ASSERT_TRUE(tags) << reason;
    ASSERT_EQ(tags->size(), 2u);
    EXPECT_EQ((*tags)[0].label, "Tech");
    EXPECT_EQ((*tags)[1].id, "user/1/label/R&amp;D");
    EXPECT_EQ((*tags)[1].label, "R&D");
}

/* ---- Items ---- */

TEST(SyncReaders, ItemIdPages)
{
    std::string reason;
    std::optional<SyncIdPage> page = ReadItemIds(
        R"({"itemRefs":[{"id":"31"},{"id":"tag:google.com,2005:reader/item/20"},{"id":"x"},{"id":5},{}],
            "continuation":"abc"})",
        &reason);
    ASSERT_TRUE(page) << reason;
    EXPECT_EQ(page->ids,
              (std::vector<std::string>{"tag:google.com,2005:reader/item/000000000000001f",
                                        "tag:google.com,2005:reader/item/0000000000000020"}));
    EXPECT_EQ(page->continuation, "abc");
    page = ReadItemIds(R"({"itemRefs":null,"continuation":1234})", &reason);
    ASSERT_TRUE(page) << reason;
    EXPECT_TRUE(page->ids.empty());
    EXPECT_EQ(page->continuation, "1234");
    page = ReadItemIds("{}", &reason); // an empty stream: no itemRefs at all
    ASSERT_TRUE(page) << reason;
    EXPECT_TRUE(page->ids.empty() && page->continuation.empty());
}

TEST(SyncReaders, ItemsAsEitherServerWritesThem)
{
    std::string reason;
    std::optional<std::vector<SyncItem>> items = ReadItemContents(R"({"items":[
        {"id":"tag:google.com,2005:reader/item/0000000000000003","published":1700000000,
         "title":"A &lt;b&gt; &amp; c","canonical":[{"href":"https://a.org/3"}],"author":"Ann",
         "summary":{"content":"<p>three</p>"},"enclosure":[{"href":"https://a.org/3.mp3","type":"audio/mpeg"}],
         "origin":{"streamId":"feed/1"},
         "categories":["user/-/state/com.google/reading-list","user/-/state/com.google/read"]},
        {"id":"4","timestampUsec":"1700000001000000","title":"B","alternate":[{"href":"https://a.org/4"}],
         "content":{"direction":"ltr","content":"<p>four</p>"},"origin":{"streamId":"feed/2"},
         "categories":["user/1/state/com.google/starred"]},
        {"id":"not an id","title":"lost"},
        {"title":"no id"}]})",
                                                                  &reason);
    ASSERT_TRUE(items) << reason;
    ASSERT_EQ(items->size(), 2u);
    const SyncItem& first = (*items)[0];
    EXPECT_EQ(first.id, "tag:google.com,2005:reader/item/0000000000000003");
    EXPECT_EQ(first.title, "A <b> & c");
    EXPECT_EQ(first.link, "https://a.org/3");
    EXPECT_EQ(first.contentHtml, "<p>three</p>");
    EXPECT_EQ(first.enclosureURL, "https://a.org/3.mp3");
    EXPECT_EQ(first.feedId, "feed/1");
    EXPECT_EQ(first.published, 1700000000);
    EXPECT_TRUE(first.read);
    EXPECT_FALSE(first.starred);
    const SyncItem& second = (*items)[1];
    EXPECT_EQ(second.id, "tag:google.com,2005:reader/item/0000000000000004");
    EXPECT_EQ(second.link, "https://a.org/4");
    EXPECT_EQ(second.contentHtml, "<p>four</p>");
    EXPECT_EQ(second.published, 1700000001);
    EXPECT_FALSE(second.read);
    EXPECT_TRUE(second.starred);
}
