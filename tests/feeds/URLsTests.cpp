// URL rewriting for redirects and favicons, and the item identity tests.
#include "FeedsTestSupport.h"

#include "feeds/URLs.h"
#include "model/NewsList.h"
#include "platform/AddressCapacity.h"

#include <gtest/gtest.h>

TEST(URLs, RedirectURLAppliesEveryKindOfTarget)
{
    struct Case {
        const char* url;
        const char* moved;
        const char* expected;
    };
    // A relative target replaces the last path component, and a "/" target keeps scheme and host.
    // A full URL replaces everything, and "//" keeps only the scheme. A URL with no path gains a
    // "/", and one with no scheme just becomes the target.
    const Case cases[] = {
        {"http://a/b/c.xml", "d.xml", "http://a/b/d.xml"},
        {"http://a/b/c.xml", "/x/y.rdf", "http://a/x/y.rdf"},
        {"http://a/b/c.xml", "http://other/feed", "http://other/feed"},
        {"http://a/b/c.xml", "https://secure/feed", "https://secure/feed"},
        {"https://a/b/c.xml", "/x", "https://a/x"},
        {"https://a/b/c.xml", "//cdn/x", "https://cdn/x"},
        {"http://a", "d.xml", "http://a/d.xml"},
        {"http://a", "/x", "http://a/x"},
        {"host-only", "d.xml", "d.xml"},
    };
    for (const Case& c : cases) {
        // Each row runs in a 255-byte buffer and also checks that RedirectURL reports kNoErr.
        EXPECT_EQ(Transformed(
                      c.url, [&](TextBuffer& url) { EXPECT_EQ(RedirectURL(url, c.moved), kNoErr); }, 255),
                  c.expected)
            << c.url << " + " << c.moved;
    }
    // A result that would not fit is refused, the URL untouched.
    const std::string longTarget(300, 'x');
    // "/" plus 300 bytes cannot fit in 255. So RedirectURL returns kParamErr and the buffer keeps
    // its old URL, as it does for an empty target below.
    EXPECT_EQ(
        Transformed(
            "http://a/b", [&](TextBuffer& url) { EXPECT_EQ(RedirectURL(url, "/" + longTarget), kParamErr); }, 255),
        "http://a/b");
    EXPECT_EQ(Transformed(
                  "http://a/b", [](TextBuffer& url) { EXPECT_EQ(RedirectURL(url, ""), kParamErr); }, 255),
              "http://a/b");
}

TEST(URLs, DeleteLastComponentAndSuffixes)
{
    // The URL is kept up to and including its last "/". A URL already ending in "/" comes back
    // unchanged, and so does one with no "/" at all.
    EXPECT_EQ(Transformed("http://a/b/c.xml", DeleteLastComponentURL), "http://a/b/");
    EXPECT_EQ(Transformed("http://a/b/", DeleteLastComponentURL), "http://a/b/");
    EXPECT_EQ(Transformed("no-slash", DeleteLastComponentURL), "no-slash");

    // The suffix match is case-sensitive, and a string shorter than the suffix never matches.
    EXPECT_TRUE(StringHasSuffix("feed.xml", ".xml"));
    EXPECT_FALSE(StringHasSuffix("feed.XML", ".xml"));
    EXPECT_FALSE(StringHasSuffix("ml", ".xml"));

    // Each of the four extensions is accepted only in all lowercase or all uppercase. Mixed case,
    // a query string, or a bare extension fails.
    for (const char* image : {"a.jpg", "a.JPG", "a.jpeg", "a.JPEG", "a.png", "a.PNG", "a.gif", "a.GIF"})
        EXPECT_TRUE(IsImageURL(image)) << image;
    for (const char* other : {"a.Jpg", "a.mp3", "a.jpg?x=1", "jpg", ""})
        EXPECT_FALSE(IsImageURL(other)) << other;
}

TEST(URLs, SameLinkAndSameDate)
{
    NewsList item;
    // A default NewsList has no link. An empty link never counts as the same link, not even
    // against an empty query.
    EXPECT_FALSE(IsSameLinkNews(item, ""));
    EXPECT_FALSE(IsSameLinkNews(item, "http://a/1"));
    item.linkURL = "http://a/1";
    EXPECT_TRUE(IsSameLinkNews(item, "http://a/1"));
    EXPECT_FALSE(IsSameLinkNews(item, "http://a/2"));
    EXPECT_FALSE(IsSameLinkNews(item, ""));

    item.dateTime = 1000;
    EXPECT_TRUE(IsSameDateNews(item, 1000));
    EXPECT_FALSE(IsSameDateNews(item, 1001));
    item.dateFlags = kDateFlagNoDate;
    // With kDateFlagNoDate set, any time counts as the same date.
    EXPECT_TRUE(IsSameDateNews(item, 1001));
}

TEST(URLs, ResolveURLReadsAReferenceAsABrowserDoes)
{
    struct Case {
        const char* base;
        const char* reference;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "./g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "g/", "http://a/b/c/g/"},
        {"http://a/b/c/d;p?q", "/g", "http://a/g"},
        {"http://a/b/c/d;p?q", "//g/x", "http://g/x"},
        {"https://a/b/c/d;p?q", "//g", "https://g"},
        {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
        {"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q#s"},
        {"http://a/b/c/d;p?q", "g?y#s", "http://a/b/c/g?y#s"},
        {"http://a/b/c/d;p?q", "..", "http://a/b/"},
        {"http://a/b/c/d;p?q", "../../../g", "http://a/g"},
        {"http://a/b/c/d;p?q", "", "http://a/b/c/d;p?q"},
        {"http://a", "g", "http://a/g"},
        {"HTTPS://A/x/", "y", "HTTPS://A/x/y"},
        {"http://a/b", "mailto:x@y", "mailto:x@y"},
        {"http://a/b", "https://other/", "https://other/"},
        {"", "g", std::nullopt},
        {"/relative/base/", "g", std::nullopt},
        {"ftp://a/b/", "g", std::nullopt},
        {"http:/no-host", "g", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveURL(c.base, c.reference), c.expected) << c.base << " + " << c.reference;
    for (const char* absolute : {"http://a/", "mailto:x", "urn:isbn:1"})
        EXPECT_TRUE(IsAbsoluteURL(absolute)) << absolute;
    // A scheme must start with a letter and come before any "/" or "?", so ":x", "1a:b" and "/a:b"
    // are relative.
    for (const char* relative : {"a/b", "/a:b", "?a:b", ":x", "1a:b", ""})
        EXPECT_FALSE(IsAbsoluteURL(relative)) << relative;
}

TEST(URLs, TypedFeedAddressesAreNormalised)
{
    struct Case {
        const char* typed;
        const char* address; // null: refused
    } const cases[] = {
        {"  http://example.org/rss.xml \r\n", "http://example.org/rss.xml"},
        {"https://example.org/feed", "https://example.org/feed"},
        {"HTTP://Example.org/Feed", "HTTP://Example.org/Feed"},
        {"feed://example.org/rss", "http://example.org/rss"},
        {"feed:https://example.org/rss", "https://example.org/rss"},
        {"FEED:http://example.org/rss", "http://example.org/rss"},
        {"example.org", "https://example.org"},
        {"example.org:8080/rss", "https://example.org:8080/rss"},
        {"http://example.org/my feed.xml", "http://example.org/my%20feed.xml"},
        {"", nullptr},
        {"  \n ", nullptr},
        {"feed:", nullptr},
        {"http://example.org/a\nhttp://example.org/b", nullptr},
        {"mailto:someone@example.org", nullptr},
        {"file:///etc/passwd", nullptr},
        {"https:///rss", nullptr},
        {"http://", nullptr},
        {"example org/rss", nullptr},
        {"http://example .org/a b", nullptr},
        {"https://example.org?q=a b", "https://example.org?q=a%20b"},
    };
    for (const Case& c : cases) {
        std::optional<std::string> address = NormaliseFeedAddress(c.typed);
        if (c.address)
            EXPECT_EQ(address.value_or("(refused)"), c.address) << c.typed;
        else
            EXPECT_FALSE(address) << c.typed << " gave " << *address;
    }
    // An address of 2019 bytes passes and one of 2119 bytes is refused.
    EXPECT_TRUE(NormaliseFeedAddress("http://example.org/" + std::string(2000, 'a')));
    EXPECT_FALSE(NormaliseFeedAddress("http://example.org/" + std::string(2100, 'a')));
    // The longest address a subscription's field keeps whole, and one byte more.
    const std::string prefix = "http://example.org/";
    // The address is built to kAddressCapacity - 1 bytes in all, and the next check adds one byte
    // more, which must be refused.
    const std::string longest = prefix + std::string(kAddressCapacity - 1 - prefix.size(), 'a');
    EXPECT_EQ(NormaliseFeedAddress(longest).value_or("(refused)"), longest);
    EXPECT_FALSE(NormaliseFeedAddress(longest + "a"));
}
