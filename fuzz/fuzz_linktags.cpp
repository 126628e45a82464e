// fuzz-libraries: varnoke_feeds varnoke_model varnoke_platform
// The link-tag reader of feed discovery on arbitrary pages, read at a page
// address the first byte picks. Every feed link found is an http or https
// address that fits an address field, found once, with a known type and a
// UTF-8 title within its width; DetectRSSURL gives a trimmed href or
// nothing, and finds one whenever a link was found in a page short enough
// that no address outgrows its href.
#include "feeds/FeedDiscovery.h"
#include "feeds/TextEncoding.h"
#include "platform/AddressCapacity.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The page addresses a page is read at: a deep path, a bare host, a query,
// and no address at all (relative links then resolve to nothing).
constexpr std::array<std::string_view, 4> kPageURLs = {
    "http://site.example/news/index.html",
    "https://site.example",
    "http://site.example:8080/a/b?x=1",
    "",
};

constexpr std::array<std::string_view, 4> kTypes = {
    "application/rss+xml",
    "application/atom+xml",
    "application/rdf+xml",
    "application/feed+json",
};

void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz_linktags: %s\n", what);
    std::abort();
}

bool IsUTF8(std::string_view text)
{
    return DecodeTextBytes(text, kEncodingUTF8) == std::string(text);
}

bool IsTrimmed(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    return !text.empty() && !space(text.front()) && !space(text.back());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view pageURL = kPageURLs[data[0] % kPageURLs.size()];
    const std::string_view html(reinterpret_cast<const char*>(data) + 1, size - 1);

    const std::vector<FeedLink> links = FindFeedLinks(html, pageURL);
    std::set<std::string> seen;
    for (const FeedLink& link : links) {
        if (!IsHtmlURL(link.url) || link.url.size() >= kAddressCapacity)
            Fail("a link that is no http address or does not fit");
        if (!seen.insert(link.url).second)
            Fail("a link found twice");
        bool known = false;
        for (std::string_view type : kTypes)
            known = known || link.type == type;
        if (!known)
            Fail("a link of a type that is not taken");
        if (link.title.size() > kFeedLinkTitleWidth || !IsUTF8(link.title))
            Fail("a title too long or not UTF-8");
    }

    std::string rssURL = "unchanged";
    const OSStatus detected = DetectRSSURL(html, rssURL);
    if (detected != kNoErr && detected != kNoFeedLinkErr)
        Fail("an unknown result");
    if (detected == kNoFeedLinkErr && rssURL != "unchanged")
        Fail("the result changed without a link");
    if (detected == kNoErr && (!IsTrimmed(rssURL) || rssURL.size() >= kAddressCapacity))
        Fail("a found href that is empty, untrimmed or too long");
    if (!links.empty() && detected != kNoErr && html.size() < kAddressCapacity / 2)
        Fail("a link found that DetectRSSURL missed");
    return 0;
}
