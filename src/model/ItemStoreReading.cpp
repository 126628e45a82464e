// The item store's reading side: the find field's words and the query made
// of them, searches, the long texts records let go of and read back, and
// keyword matching over them. One connection of its own, opened at the
// first read, serves the threads that read (the main thread). See
// ItemStore.h.
#include "model/ItemStore.h"

#include "model/ItemStoreReading.h"
#include "platform/EventLoop.h"
#include "platform/Log.h"
#include "platform/SqliteConnection.h"
#include "platform/UnicodeText.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

std::mutex gReaderMutex;                   // guards the two below
std::filesystem::path gStoreFile;          // empty while no store is open
std::unique_ptr<SqliteConnection> gReader; // opened at the first read
StoredTextsListener gStoredTextsListener;  // main thread

bool IsWordByte(unsigned char c)
{
    return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Runs `read(statement, error)` on the reader connection with `sql`
// prepared, under the reader's lock; nullopt without a store, or when the
// connection or the statement cannot be had (logged) or `read` says so.
template <typename Read>
auto ReadFromStore(std::string_view sql, Read read)
    -> decltype(read(std::declval<SqliteStatement&>(), std::declval<SqliteError&>()))
{
    std::lock_guard lock(gReaderMutex);
    if (gStoreFile.empty())
        return std::nullopt;
    SqliteError error;
    if (!gReader) {
        gReader = SqliteConnection::OpenReadOnly(gStoreFile, error);
        // Searches with many hits read many rows: the file is mapped, and a
        // larger cache keeps the index's pages.
        if (gReader && !gReader->Execute("PRAGMA mmap_size = 268435456; PRAGMA cache_size = -16384", error))
            gReader.reset();
    }
    std::optional<SqliteStatement> statement;
    if (gReader)
        statement = gReader->Prepare(sql, error);
    if (!statement) {
        LogFailure("The item store cannot be read: %s", error.message.c_str());
        return std::nullopt;
    }
    return read(*statement, error);
}

} // namespace

void SetItemStoreForReading(const std::filesystem::path& file)
{
    std::lock_guard lock(gReaderMutex);
    gReader.reset();
    gStoreFile = file;
}

void ForgetItemStoreReader()
{
    std::lock_guard lock(gReaderMutex);
    gReader.reset();
}

std::vector<FindTerm> SplitFindWords(std::string_view words)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::vector<FindTerm> terms;
    size_t at = 0;
    while (at < words.size()) {
        if (isSpace(words[at])) {
            ++at;
            continue;
        }
        FindTerm term;
        if (words[at] == '"') {
            const size_t close = std::min(words.find('"', at + 1), words.size());
            term.text = words.substr(at + 1, close - at - 1);
            at = close + 1;
        } else {
            size_t end = at;
            while (end < words.size() && !isSpace(words[end]) && words[end] != '"')
                ++end;
            term.text = words.substr(at, end - at);
            term.prefix = term.text.size() > 1 && term.text.back() == '*';
            if (term.prefix)
                term.text.pop_back();
            at = end;
        }
        if (std::any_of(term.text.begin(), term.text.end(), [](char c) { return IsWordByte(c); }))
            terms.push_back(std::move(term));
    }
    return terms;
}

std::string MakeFullTextQuery(std::string_view words)
{
    std::string query;
    for (const FindTerm& term : SplitFindWords(words)) {
        if (!query.empty())
            query += ' ';
        query += '"';
        for (char c : term.text) {
            if (c == '"')
                query += '"';
            query += c;
        }
        query += '"';
        if (term.prefix)
            query += '*';
    }
    return query;
}

std::optional<StoredItemKeys> SearchStoredItems(std::string_view words, size_t limit)
{
    const std::string query = MakeFullTextQuery(words);
    if (query.empty())
        return IsItemStoreOpen() ? std::optional<StoredItemKeys>(StoredItemKeys()) : std::nullopt;
    std::optional<StoredItemKeys> found = ReadFromStore(
        "SELECT items.feed, items.headline, items.link FROM search JOIN items ON items.id = search.rowid WHERE "
        "search MATCH ?1 LIMIT ?2",
        [&](SqliteStatement& select, SqliteError& error) -> std::optional<StoredItemKeys> {
            select.BindText(1, query);
            select.BindInteger(2, int64_t(std::min<size_t>(limit, size_t(INT64_MAX))));
            StoredItemKeys keys;
            for (;;) {
                switch (select.Step(error)) {
                case SqliteStep::kRow:
                    keys.insert({std::string(select.ColumnText(0)), std::string(select.ColumnText(1)),
                                 std::string(select.ColumnText(2))});
                    continue;
                case SqliteStep::kDone:
                    return keys;
                case SqliteStep::kError:
                    return std::nullopt;
                }
            }
        });
    if (!found && IsItemStoreOpen())
        LogFailure("The item store cannot be searched for %s.", query.c_str());
    return found;
}

std::optional<int64_t> CountStoredItems()
{
    return ReadFromStore("SELECT count(*) FROM items",
                         [](SqliteStatement& count, SqliteError& error) -> std::optional<int64_t> {
                             if (count.Step(error) != SqliteStep::kRow)
                                 return std::nullopt;
                             return count.ColumnInteger(0);
                         });
}

/* ---- Long texts ---- */

bool IsLongNewsText(const NewsList& item)
{
    return item.description.size() + item.descriptionRef.view().size() > kLongestInlineTextBytes;
}

void SetStoredTextsListener(StoredTextsListener listener)
{
    gStoredTextsListener = std::move(listener);
}

void AnnounceStoredTexts(std::vector<StoredItemKey> keys)
{
    PostToEventLoop([keys = std::move(keys)] {
        if (gStoredTextsListener)
            gStoredTextsListener(keys);
    });
}

void ReleaseNewsTexts(NewsList& item)
{
    NewsTextFields fields;
    fields.date = item.date.view();
    fields.headline = item.headline.view();
    fields.linkURL = item.linkURL.view();
    fields.author = item.author.view();
    fields.objectURL = item.objectURL.view();
    fields.encodingName = item.encodingName.view();
    fields.sound = item.sound.view();
    fields.effect = item.effect.view();
    fields.subject = item.subject.view();
    fields.publisher = item.publisher.view();
    fields.enclosures = item.enclosures.view();
    if (item.headlineRef)
        fields.headlineRef = item.headlineRef.view();
    SetNewsTexts(item, fields);
    item.flags |= kNewsFlagTextInStore;
}

// The stored texts of the item `key` names; nullopt when there is no such
// row or no store.
static std::optional<WholeNewsTexts> ReadStoredTexts(const StoredItemKey& key)
{
    return ReadFromStore(
        "SELECT texts.html, texts.text FROM items JOIN texts ON texts.id = items.id WHERE "
        "items.feed = ?1 AND items.headline = ?2 AND items.link = ?3",
        [&](SqliteStatement& select, SqliteError& error) -> std::optional<WholeNewsTexts> {
            select.BindText(1, key.feed);
            select.BindBlob(2, key.headline);
            select.BindBlob(3, key.link);
            if (select.Step(error) != SqliteStep::kRow)
                return std::nullopt;
            return WholeNewsTexts{std::string(select.ColumnText(0)), std::string(select.ColumnText(1))};
        });
}

WholeNewsTexts ReadWholeNewsTexts(const NewsList& item)
{
    if (!(item.flags & kNewsFlagTextInStore) || !item.description.empty()) {
        WholeNewsTexts texts{std::string(item.description.view()), std::nullopt};
        if (item.descriptionRef)
            texts.plain = std::string(item.descriptionRef.view());
        return texts;
    }
    if (std::optional<WholeNewsTexts> stored = ReadStoredTexts(StoredKeyOf(item)))
        return *stored;
    static bool gReported = false;
    if (!std::exchange(gReported, true))
        LogFailure("The text of \"%s\" is no longer in the item store; it shows empty.", item.headline.c_str());
    return {};
}

bool IsStoredTextMatchingKeywords(const NewsList& item, std::span<const std::string_view> keywords)
{
    // The answers for the keywords asked last, by item. Walks of the list
    // ask the same keywords item after item: they are compared, not copied.
    static std::vector<std::string> gKeywords;
    static std::unordered_map<uint32_t, bool> gAnswers;
    if (!std::equal(keywords.begin(), keywords.end(), gKeywords.begin(), gKeywords.end())) {
        gKeywords.assign(keywords.begin(), keywords.end());
        gAnswers.clear();
    }
    if (auto known = gAnswers.find(item.nid); known != gAnswers.end())
        return known->second;
    const std::optional<std::string> plain = ReadWholeNewsTexts(item).plain;
    bool matched = false;
    for (std::string_view keyword : keywords)
        matched = matched || (plain && TextContainsIgnoringCase(*plain, keyword));
    gAnswers.emplace(item.nid, matched);
    return matched;
}
