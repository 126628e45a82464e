// Web addresses as the HTTP client and everything that accepts a feed address
// see them: which texts are web addresses at all (http and https, and the
// feed: forms that stand for them), and how an address splits into the server
// to connect to and the path to ask for.
#pragma once

#include "platform/Status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class HttpScheme { kHttp, kHttps };

constexpr uint16_t kHttpPort = 80;
constexpr uint16_t kHttpsPort = 443;

// The text with its ASCII letters in lower case (host names, schemes).
std::string AsciiLowerCase(std::string_view text);

// True for an address beginning with "http://" or "https://", in any case.
// Wherever the program recognises a feed or page address, both are accepted.
bool IsHttpURL(std::string_view url);

// The http or https address a feed address stands for: "feed://host/x" is
// "http://host/x", "feed:https://host/x" is "https://host/x", "feed:http://..."
// is "http://...", and "feed:host/x" is "http://host/x"; an http or https
// address is itself (its scheme in lower case). Null for anything else
// ("ftp://...", "file://...", "feed:ftp://...", plain words).
std::optional<std::string> FeedURLToHttpURL(std::string_view text);

// Splits a URL the way the client always has: skip to the first "/", skip
// the run of "/" after it; the server is what follows up to the next "/",
// "?" or "#" (a "user:password@" before the host is dropped); the path is the
// rest from its "/", without a "#fragment", which is never sent. A URL with
// no path gives "/", and a query right after the server gives "/?query".
// http://host:8080/a/b.xml gives "host:8080" and "/a/b.xml".
void GetServerAndPath(std::string_view url, std::string& server, std::string& path);

// When `name` holds ":", cuts it there and reads the decimal port after it
// into `port`; callers set `port` to 80 (or 443) first. Returns kNoErr, or
// kParamErr when the text after ":" is not a number from 1 to 65535 (`name`
// is cut all the same, `port` is unchanged).
OSStatus ParsePortNumber(std::string& name, uint16_t& port);

// An http or https URL taken apart for a request.
struct HttpURL {
    HttpScheme scheme = HttpScheme::kHttp;
    std::string server;        // host[:port] as written (host in its ASCII form, an IPv6 address in brackets)
    std::string host;          // the host name, dotted address or IPv6 address (without brackets) alone
    std::string user;          // the user name before "@", %-escapes decoded; empty when none
    std::string password;      // a password written after "user:", decoded; empty when none
    uint16_t port = kHttpPort; // the port written, else 80 or 443
    std::string path;          // what a server is asked for: "/..." with spaces and non-ASCII bytes %-escaped
    std::string absolute;      // scheme://server + path: what a proxy is asked for
};

// Null when the text is not an http, https or feed: address, when its host
// is empty or holds characters no host name has (an IPv6 address is written
// in brackets: "http://[::1]:8080/feed"), when its port is not a
// number from 1 to 65535, or when it holds control characters (which could
// end a request line early). A host written in another script is turned into
// its ASCII (punycode) form.
std::optional<HttpURL> ParseHttpURL(std::string_view url);

// The key of a private feed's password in the secret store: the address
// without a password, a "#fragment" or a feed: prefix, with the scheme and
// host in lower case ("https://joe@example.org/feed"). Empty for a text
// ParseHttpURL refuses.
std::string FeedSecretAccount(std::string_view url);

// The address with any password taken out of its "user:password@" part,
// which then reads "user@"; the text itself when it holds none.
std::string WithoutPassword(std::string_view url);

// `target` with the user name of `from` put before its host when `from` has
// one, `target` has none, and both name the same scheme, host and port: a
// private feed's redirect within its own server keeps its sign-in, one to
// another server never carries it. `target` itself otherwise.
std::string CarryUserName(std::string_view target, std::string_view from);
