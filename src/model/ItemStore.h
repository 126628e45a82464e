// The item store: every listed item's whole texts, kept in one SQLite
// database in the support folder ("Items.sqlite"), with a full-text index
// over headline, text, authors and categories. The design's files
// (subscriptions, history, permanents, retains) stay what they are; the
// store sits beside them and is filled from what the program reads: each
// feed's items as they are listed (from the cached document at start, then
// from every check), the permanent and retained items from their files.
// A store that is missing is built that way; one that is damaged is set
// aside ("Items.sqlite.damaged") and built anew, with a log line; the
// program runs on without a store when it cannot have one.
//
// Writes happen on the store's own thread, one transaction for each feed's
// items, so the window never waits for the disk. Searches read on the
// calling thread through a connection of its own; the write-ahead log lets
// them read while a feed is written.
//
//     OpenItemStore(GetUserSupportFolder() / kItemStoreFileName);
//     StoreFeedItems(subscription.accessURL.view(), items);   // after each parse
//     std::optional<StoredItemKeys> hits = SearchStoredItems("caf* \"town hall\"");
#pragma once

#include "model/NewsList.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

constexpr char kItemStoreFileName[] = "Items.sqlite";
constexpr char kDamagedItemStoreSuffix[] = ".damaged";

// Opens (creating or rebuilding when needed) the store at `file` and starts
// its thread. False when the store cannot be had at all (no SQLite full-text
// index, a folder that cannot be written); the reason is logged and every
// other call here then does nothing. Opening an open store first closes it.
bool OpenItemStore(const std::filesystem::path& file);
// Writes what is queued, then stops the thread and closes the store.
void CloseItemStore();
bool IsItemStoreOpen();
// Returns once every write queued so far is done (or failed and logged).
void WaitForItemStore();

// What the store knows an item by: its feed's address, its headline as the
// feed gave it and its link, as the list tells duplicates apart.
struct StoredItemKey {
    std::string feed;
    std::string headline;
    std::string link;
    bool operator==(const StoredItemKey&) const = default;
};
struct StoredItemKeyHash {
    size_t operator()(const StoredItemKey& key) const;
};
using StoredItemKeys = std::unordered_set<StoredItemKey, StoredItemKeyHash>;

// The key of a listed item; its feed is its subscription's address (empty
// for an item whose subscription is gone).
StoredItemKey StoredKeyOf(const NewsList& item);

// Queues the items of the chain `items` (linked by `next`), all of the feed
// at `feed`, for one transaction. The texts are copied now. The first write
// of a feed in a run is taken as the feed's whole list: its earlier items
// that are not in it and not kept are removed, with their index entries.
void StoreFeedItems(std::string_view feed, const NewsList* items);
// Queues the permanent and retained items of `list` as kept: they stay in
// the store however their feeds change, until a later call no longer
// lists them. Called once at start with what the files gave.
void StoreKeptItems(const NewsList* list);
// Queues the removal of every item of the feed at `feed` that is not kept.
void ForgetStoredFeed(std::string_view feed);

// The store's rows whose index matches `words`, the find field's text: words
// in any order, "phrases in quotes", prefix* words; case and diacritics do
// not matter ("cafe" finds "café"). At most `limit` keys. Nullopt when
// there is no store or the index cannot be read (the caller then searches
// as it did without one); an empty set when nothing matches or `words`
// holds no word.
std::optional<StoredItemKeys> SearchStoredItems(std::string_view words, size_t limit = 100'000);

// One word or "phrase" of the find field's text, without its quotes; a
// prefix when the word ended in "*" (the star is not part of it). Words
// with no letter or digit are left out: the index holds none of them.
struct FindTerm {
    std::string text;
    bool prefix = false;
    bool operator==(const FindTerm&) const = default;
};
std::vector<FindTerm> SplitFindWords(std::string_view words);

// `words` as a full-text query in which every word and phrase is quoted,
// so that no character of the user's is taken for an operator; empty when
// `words` holds no word.
std::string MakeFullTextQuery(std::string_view words);

/* ---- Long texts, read on demand ---- */

// An item whose description and plain text together pass this many bytes
// keeps them in the store alone once they are written there (its flag
// kNewsFlagTextInStore); shorter texts stay in the record.
constexpr size_t kLongestInlineTextBytes = 4096;
bool IsLongNewsText(const NewsList& item);

// Told, on the main thread, the keys of the long items of a feed just
// written, so that their records can let their texts go (ReleaseNewsTexts).
// Null for none.
using StoredTextsListener = std::function<void(const std::vector<StoredItemKey>& keys)>;
void SetStoredTextsListener(StoredTextsListener listener);

// Lets `item` go of its description and plain text, which the store holds,
// and marks it kNewsFlagTextInStore. Its other texts stay.
void ReleaseNewsTexts(NewsList& item);

// An item's whole description (HTML, in its encoding) and plain text: its
// own, or the store's for an item that let them go. Empty texts when the
// store cannot give them (the reason is logged once).
struct WholeNewsTexts {
    std::string description;
    std::optional<std::string> plain; // absent as the item's plain text is
};
WholeNewsTexts ReadWholeNewsTexts(const NewsList& item);

// Whether a keyword occurs in the stored plain text of an item that let
// its texts go, ignoring case (the rule of IsMatchedKeywordNews). Each
// item's answer is kept for the keywords asked last, so that walks of the
// list read each text once.
bool IsStoredTextMatchingKeywords(const NewsList& item, std::span<const std::string_view> keywords);

// The store's row count, for tests and the log; nullopt without a store.
std::optional<int64_t> CountStoredItems();
