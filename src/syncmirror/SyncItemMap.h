// Where each item of an aggregator account lives here: its long-form id
// mapped to the feed that holds it and the link (or, without one, the
// headline) of its record, and back. The mirror answers "is this item
// known?" from it, finds the record a read or starred id names, and names
// the item a local mark is about. One file per account in the support
// folder, written as plain lines; a damaged file is kept aside and loads
// what it can, since losing the map costs a second download, never news.
#pragma once

#include "platform/Status.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

struct NewsList;

// The record an item became: the feed's address and the record's link and
// headline as the parser stored them.
struct SyncItemPlace {
    std::string feedURL;
    std::string link;
    std::string headline;
};

// The key a place is found by: the feed and the link, or the headline for an
// item without link. The same for a record and for the place noted from it.
std::string SyncPlaceKey(std::string_view feedURL, std::string_view link, std::string_view headline);
std::string SyncPlaceKey(const SyncItemPlace& place);
// The key of a record of the global list; empty for one without a feed.
std::string SyncPlaceKey(const NewsList& record);

class SyncItemMap {
public:
    // The place of the item `id`; null when unknown. O(1).
    const SyncItemPlace* Find(std::string_view id) const;
    bool Contains(std::string_view id) const { return Find(id) != nullptr; }
    // The id of the item at the place with `key`; null when none. O(1).
    const std::string* FindID(std::string_view key) const;

    // Notes (or moves) the item `id` to `place`.
    void Note(const std::string& id, SyncItemPlace place);
    // Forgets every item of the feed; returns how many.
    size_t ForgetFeed(std::string_view feedURL);
    size_t size() const { return m_places.size(); }

    // The file's bytes: a first line naming the format, then one item a line.
    std::string Write() const;

    // What Read made of a file's bytes.
    struct Reading;
    static Reading Read(std::string_view data);

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, SyncItemPlace, Hash, std::equal_to<>> m_places; // id -> place
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> m_ids;      // place key -> id
};

struct SyncItemMap::Reading {
    SyncItemMap map;
    size_t linesDropped = 0; // lines that were not an item
    bool isIntact = true;    // false when the first line was wrong or a line was dropped
};

// "<support folder>/sync/<tag>.items" for the account with that tag.
std::filesystem::path GetSyncItemMapFile(std::string_view accountTag);

// The map in `file`; empty when there is none. A damaged file is logged,
// kept as "<file>.damaged" and loads what could be read.
SyncItemMap LoadSyncItemMap(const std::filesystem::path& file);
// Replaces `file` atomically (the folder is made when missing).
OSStatus SaveSyncItemMap(const std::filesystem::path& file, const SyncItemMap& map);
