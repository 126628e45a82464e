// Finding the feeds a web page announces: the link tags of its HTML that
// name an alternate RSS, RDF, Atom or JSON Feed version of it, read as a
// browser reads tags, and the address tests and case-free searches that go
// with them. Pure text; fetching the page and checking each feed is
// refresh/SiteFeedSearch.h's.
#pragma once

#include "platform/Status.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/* ---- Case-free search ---- */

// The first occurrence of `needle` in `haystack` (both NUL-terminated),
// ASCII letters compared without regard to case; null when there is none.
// An empty needle is found at the start. Cost: O(length of haystack x length
// of needle) at worst.
const char* stristr(const char* haystack, const char* needle);

// The same on views: the position of the first occurrence of `needle` at or
// after `from`, or npos.
std::string_view::size_type FindCaseless(std::string_view haystack, std::string_view needle,
                                         std::string_view::size_type from = 0);

/* ---- Address tests ---- */

// True when `url` begins with "http:" or "https:", in any case.
bool IsHtmlURL(std::string_view url);

// True when `url` begins with "feed:", in any case ("feed://host/x",
// "feed:https://host/x").
bool IsFeedURL(std::string_view url);

// `link` read against the page address `pageURL`, as a browser resolves it
// (ResolveURL): "//host/x" takes the page's scheme, "/x" and "?q" replace its
// path or query, "x" its last path segment. Null when `link` is relative and
// the page address is not an absolute http or https address.
std::optional<std::string> AbsoluteURL(std::string_view pageURL, std::string_view link);

/* ---- Link tags ---- */

// DetectRSSURL's result for a page that announces no feed.
constexpr OSStatus kNoFeedLinkErr = -1;

// Only this much of a page is searched: feed links sit near the top, and a
// page of many megabytes must not hold the reader up.
constexpr size_t kFeedDiscoveryScanLimit = size_t(1) << 20;

// The widest link title kept, in bytes of UTF-8 (cut on a character boundary).
constexpr size_t kFeedLinkTitleWidth = 255;

struct FeedLink {
    std::string url;   // absolute http or https address, shorter than kAddressCapacity
    std::string title; // the tag's title, references decoded, white space folded; may be empty
    std::string type;  // the media type in lower case, without parameters ("application/rss+xml")
};

// Every feed that the first kFeedDiscoveryScanLimit bytes of `html` announce
// with a link tag, in page order, each address once. A tag counts when its
// "rel" holds the word "alternate" and its "type" is application/rss+xml,
// application/atom+xml, application/rdf+xml or application/feed+json.
// Attributes may come in any order, in double, single or no quotes, in any
// case, with any white space between them. The href has its character
// references decoded and its surrounding white space dropped, and is read
// against `pageURL` (the page's address after redirects); an empty href, one
// that does not make an http or https address, or one that does not fit an
// address field (kAddressCapacity with its NUL) is passed over. Tags inside comments and scripts do not
// count. Cost: one pass over the text, however its tags are broken.
std::vector<FeedLink> FindFeedLinks(std::string_view html, std::string_view pageURL);

// The href of the first feed link tag of `html` (the tags FindFeedLinks
// takes), references decoded and white space trimmed but not resolved:
// kNoErr with it in `rssURL`, or kNoFeedLinkErr (-1) with `rssURL` unchanged
// when the page has none.
OSStatus DetectRSSURL(std::string_view html, std::string& rssURL);
