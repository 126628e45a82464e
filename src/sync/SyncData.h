// What a synchronisation with an aggregator account exchanges, as plain
// data: the account, what the server holds (categories, subscriptions,
// items and the ids of read and starred items) and what the user changed
// here that must go back. The protocol code fills and sends these; the
// mirror turns them into the subscription tree and its news, and back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An account on a server that speaks the reader API. The API password is
// never here: it lives in the secret store under kSecretServiceSync, with
// "user@server" as its account name.
struct SyncAccount {
    std::string server;         // the API's base address, "https://host/api/greader.php"
    std::string user;           // the login name
    std::string name;           // shown in the tree; the host when empty
    bool allowInsecure = false; // plain http to a host that is not loopback
};

// A category of the account ("user/-/label/Tech", label "Tech").
struct SyncCategory {
    std::string id;
    std::string label;
};

// A subscription of the account.
struct SyncFeed {
    std::string id; // "feed/https://example.org/rss"
    std::string title;
    std::string url;                     // the feed's own address
    std::string homeURL;                 // the site, when the server gives it
    std::string iconURL;                 // when the server gives it
    std::vector<std::string> categories; // category ids; empty when it has none
};

// An item as the server gives it. Ids are always in the long form
// ("tag:google.com,2005:reader/item/000000000000001f") whichever form the
// server used.
struct SyncItem {
    std::string id;
    std::string feedId;
    std::string title;
    std::string link;
    std::string author;
    std::string contentHtml;
    std::string enclosureURL;
    int64_t published = 0; // seconds since 1970 (UTC); 0 when unknown
    bool read = false;
    bool starred = false;
};

// One synchronisation's harvest. `items` holds only the items whose
// contents were fetched this time (new to this device); the state lists
// cover the recent window the server was asked for, and `starredIds` every
// starred item.
struct SyncSnapshot {
    std::vector<SyncCategory> categories;
    std::vector<SyncFeed> feeds;
    std::vector<SyncItem> items;
    std::vector<std::string> readIds;
    std::vector<std::string> starredIds;
    int64_t windowStart = 0; // seconds since 1970: the state lists cover items from here on
};

// What the user did here that the server must learn. Item changes name an
// item id; subscription changes a feed id ("feed/URL"), with the new name
// or the category label in `value`.
enum class SyncChangeKind : uint32_t {
    kMarkRead = 1,
    kMarkUnread = 2,
    kStar = 3,
    kUnstar = 4,
    kSubscribe = 5,   // value: the category label, or empty
    kRename = 6,      // value: the new name
    kUnsubscribe = 7, // value: empty
};

struct SyncChange {
    SyncChangeKind kind = SyncChangeKind::kMarkRead;
    std::string target; // item id or feed id
    std::string value;
};
