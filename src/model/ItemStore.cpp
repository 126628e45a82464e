// The item store's thread, its schema and its writes. The searches and the
// texts read back are ItemStoreReading.cpp's. See ItemStore.h.
#include "model/ItemStore.h"

#include "model/ItemStoreReading.h"
#include "model/SubscriptionList.h"
#include "platform/Log.h"
#include "platform/SqliteConnection.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

namespace {

// The items, narrow so that finding one and listing a search's hits stay
// cheap; their long texts in a table of their own; the full-text index over
// both, kept in step by the writer itself (a trigger would make SQLite write
// the index out for every row); and what each feed's whole list last was.
// `headline` is the feed's own bytes (the key), `title` the headline as
// UTF-8 text, `html` the description as the feed gave it (in `encoding`),
// `text` its plain UTF-8 form. `kept` marks permanent and retained items.
constexpr std::string_view kSchema = R"(
CREATE TABLE IF NOT EXISTS items (
    id INTEGER PRIMARY KEY,
    feed TEXT NOT NULL,
    headline BLOB NOT NULL,
    link BLOB NOT NULL,
    hash INTEGER NOT NULL DEFAULT 0,
    kept INTEGER NOT NULL DEFAULT 0,
    date INTEGER NOT NULL DEFAULT 0,
    title TEXT NOT NULL DEFAULT '',
    authors TEXT NOT NULL DEFAULT '',
    categories TEXT NOT NULL DEFAULT '',
    enclosures TEXT NOT NULL DEFAULT '',
    encoding TEXT NOT NULL DEFAULT '',
    UNIQUE (feed, headline, link)
);
CREATE TABLE IF NOT EXISTS texts (
    id INTEGER PRIMARY KEY REFERENCES items (id) ON DELETE CASCADE,
    html BLOB NOT NULL DEFAULT '',
    text TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS feeds (
    feed TEXT PRIMARY KEY,
    hash INTEGER NOT NULL
);
CREATE VIEW IF NOT EXISTS indexed AS
    SELECT items.id AS id, title, text, authors, categories FROM items JOIN texts ON texts.id = items.id;
CREATE VIRTUAL TABLE IF NOT EXISTS search USING fts5(
    title, text, authors, categories,
    content = 'indexed', content_rowid = 'id',
    tokenize = 'unicode61 remove_diacritics 2'
);
CREATE TEMP TABLE IF NOT EXISTS listed (id INTEGER PRIMARY KEY);
PRAGMA user_version = 1;
)";

// One item's texts, copied out of the list for the store's thread.
struct ItemRecord {
    std::string headline;
    std::string link;
    std::string title;
    std::string html;
    std::string text;
    std::string authors;
    std::string categories;
    std::string enclosures;
    std::string encoding;
    uint32_t date = 0;
    uint64_t hash = 0;
};

// FNV-1a over every text and the date, each text ended by its length so
// that moving bytes between fields changes the sum.
uint64_t HashRecord(const ItemRecord& record)
{
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](std::string_view bytes) {
        for (unsigned char c : bytes) {
            hash ^= c;
            hash *= 1099511628211ull;
        }
        const uint64_t length = bytes.size();
        for (int shift = 0; shift < 64; shift += 8) {
            hash ^= (length >> shift) & 0xFF;
            hash *= 1099511628211ull;
        }
    };
    for (const std::string* text : {&record.headline, &record.link, &record.title, &record.html, &record.text,
                                    &record.authors, &record.categories, &record.enclosures, &record.encoding})
        mix(*text);
    mix(std::to_string(record.date));
    return hash;
}

// Hashed on the store's thread: hashing every text at start would hold up
// the window's.
void HashRecords(std::vector<ItemRecord>& records)
{
    for (ItemRecord& record : records)
        record.hash = HashRecord(record);
}

ItemRecord MakeItemRecord(const NewsList& item)
{
    ItemRecord record;
    record.headline = item.headline.view();
    record.link = item.linkURL.view();
    record.title = item.headlineRef ? item.headlineRef.view() : item.headline.view();
    record.html = item.description.view();
    record.text = item.descriptionRef.view();
    record.authors = item.author.view();
    record.categories = item.subject.view();
    record.enclosures = item.enclosures.view();
    record.encoding = item.encodingName.view();
    record.date = item.dateTime;
    return record;
}

std::string FeedOf(const NewsList& item)
{
    return item.parent ? std::string(item.parent->accessURL.view()) : std::string();
}

/* ---- The writer, on the store's thread ---- */

class StoreWriter {
public:
    StoreWriter(std::filesystem::path file, std::unique_ptr<SqliteConnection> connection)
        : m_file(std::move(file)), m_connection(std::move(connection))
    {
    }

    // The feed's items in one transaction. The first write of a feed in a
    // run is its whole list, and the rest of its rows go.
    bool WriteFeedItems(const std::string& feed, const std::vector<ItemRecord>& records)
    {
        if (!m_connection)
            return false;
        const bool whole = m_seenFeeds.insert(feed).second;
        SqliteError error;
        const uint64_t listHash = whole ? HashList(records) : 0;
        // The list the last run began with: every row is in place, no other.
        if (listHash != 0 && StoredFeedHash(feed, error) == listHash)
            return true;
        std::optional<SqliteTransaction> transaction = SqliteTransaction::Begin(*m_connection, error);
        if (!transaction || !WriteRecords(feed, records, whole ? Listing::kWhole : Listing::kAdded, error) ||
            (whole && !PruneFeed(feed, listHash, error)) || !transaction->Commit(error)) {
            Fail(feed, error);
            return false;
        }
        return true;
    }

    // The kept items of every feed in one transaction: they are marked kept,
    // and the rows kept before that are not among them are no longer.
    void WriteKeptItems(const std::unordered_map<std::string, std::vector<ItemRecord>>& byFeed)
    {
        if (!m_connection)
            return;
        SqliteError error;
        std::optional<SqliteTransaction> transaction = SqliteTransaction::Begin(*m_connection, error);
        bool written = transaction && m_connection->Execute("DELETE FROM listed", error);
        for (auto entry = byFeed.begin(); written && entry != byFeed.end(); ++entry)
            written = WriteRecords(entry->first, entry->second, Listing::kKept, error);
        if (!written ||
            !m_connection->Execute("UPDATE items SET kept = 0 WHERE kept = 1 AND id NOT IN (SELECT id FROM listed)",
                                   error) ||
            !transaction->Commit(error))
            Fail("the permanent and retained items", error);
    }

    void ForgetFeed(const std::string& feed)
    {
        if (!m_connection)
            return;
        m_seenFeeds.erase(feed);
        SqliteError error;
        std::optional<SqliteTransaction> transaction = SqliteTransaction::Begin(*m_connection, error);
        if (!transaction || !RemoveRows("feed = ?1 AND kept = 0", feed, error) ||
            !RunWithFeed("DELETE FROM feeds WHERE feed = ?1", feed, error) || !transaction->Commit(error))
            Fail(feed, error);
    }

private:
    bool Run(std::optional<SqliteStatement>& statement, SqliteError& error)
    {
        return statement && statement->Step(error) == SqliteStep::kDone;
    }

    bool RunWithFeed(std::string_view sql, const std::string& feed, SqliteError& error)
    {
        std::optional<SqliteStatement> statement = m_connection->Prepare(sql, error);
        if (statement)
            statement->BindText(1, feed);
        return Run(statement, error);
    }

    // The stored hash of the feed's whole list; 0 when none.
    uint64_t StoredFeedHash(const std::string& feed, SqliteError& error)
    {
        std::optional<SqliteStatement> select = m_connection->Prepare("SELECT hash FROM feeds WHERE feed = ?1", error);
        if (!select)
            return 0;
        select->BindText(1, feed);
        return select->Step(error) == SqliteStep::kRow ? uint64_t(select->ColumnInteger(0)) : 0;
    }

    enum class Listing {
        kAdded, // items added to the feed's list
        kWhole, // the feed's whole list
        kKept,  // permanent and retained items
    };

    static uint64_t HashList(const std::vector<ItemRecord>& records)
    {
        uint64_t hash = 0;
        for (const ItemRecord& record : records)
            hash = hash * 31 + record.hash;
        return hash;
    }

    // Writes each record whose row is missing or differs; a whole list and
    // the kept items note their rows in "listed".
    bool WriteRecords(const std::string& feed, const std::vector<ItemRecord>& records, Listing listing,
                      SqliteError& error)
    {
        if (listing == Listing::kWhole && !m_connection->Execute("DELETE FROM listed", error))
            return false;
        for (const ItemRecord& record : records) {
            std::optional<int64_t> id = WriteRecord(feed, record, listing == Listing::kKept, error);
            if (!id)
                return false;
            if (listing == Listing::kAdded)
                continue;
            std::optional<SqliteStatement> list =
                m_connection->Prepare("INSERT OR IGNORE INTO listed (id) VALUES (?1)", error);
            if (list)
                list->BindInteger(1, *id);
            if (!Run(list, error))
                return false;
        }
        return true;
    }

    // After a whole list: the feed's rows not in it and not kept go, and the
    // list's hash is remembered.
    bool PruneFeed(const std::string& feed, uint64_t hash, SqliteError& error)
    {
        if (!RemoveRows("feed = ?1 AND kept = 0 AND items.id NOT IN (SELECT id FROM listed)", feed, error))
            return false;
        std::optional<SqliteStatement> remember =
            m_connection->Prepare("INSERT OR REPLACE INTO feeds (feed, hash) VALUES (?1, ?2)", error);
        if (remember) {
            remember->BindText(1, feed);
            remember->BindInteger(2, int64_t(hash));
        }
        return Run(remember, error);
    }

    // Takes the row `id`'s entry out of the index, with the texts it was
    // made from (as the index asks).
    bool Unindex(int64_t id, SqliteError& error)
    {
        std::optional<SqliteStatement> remove = m_connection->Prepare(
            "INSERT INTO search (search, rowid, title, text, authors, categories) SELECT 'delete', id, title, text, "
            "authors, categories FROM indexed WHERE id = ?1",
            error);
        if (remove)
            remove->BindInteger(1, id);
        return Run(remove, error);
    }

    bool Index(int64_t id, const ItemRecord& record, SqliteError& error)
    {
        std::optional<SqliteStatement> add = m_connection->Prepare(
            "INSERT INTO search (rowid, title, text, authors, categories) VALUES (?1, ?2, ?3, ?4, ?5)", error);
        if (add) {
            add->BindInteger(1, id);
            add->BindText(2, record.title);
            add->BindText(3, record.text);
            add->BindText(4, record.authors);
            add->BindText(5, record.categories);
        }
        return Run(add, error);
    }

    // Removes the rows `where` picks (feed as ?1), their texts and their
    // index entries.
    bool RemoveRows(const std::string& where, const std::string& feed, SqliteError& error)
    {
        if (!RunWithFeed("INSERT INTO search (search, rowid, title, text, authors, categories) SELECT 'delete', "
                         "items.id, items.title, texts.text, items.authors, items.categories FROM items JOIN texts ON "
                         "texts.id = items.id WHERE " +
                             where,
                         feed, error))
            return false;
        return RunWithFeed("DELETE FROM items WHERE " + where, feed, error);
    }

    // The row of `record`, written when it is new or has changed; its id.
    std::optional<int64_t> WriteRecord(const std::string& feed, const ItemRecord& record, bool kept, SqliteError& error)
    {
        std::optional<SqliteStatement> find =
            m_connection->Prepare("SELECT id, hash FROM items WHERE feed = ?1 AND headline = ?2 AND link = ?3", error);
        if (!find)
            return std::nullopt;
        find->BindText(1, feed);
        find->BindBlob(2, record.headline);
        find->BindBlob(3, record.link);
        std::optional<int64_t> id;
        bool same = false;
        switch (find->Step(error)) {
        case SqliteStep::kRow:
            id = find->ColumnInteger(0);
            same = uint64_t(find->ColumnInteger(1)) == record.hash;
            break;
        case SqliteStep::kDone:
            break;
        case SqliteStep::kError:
            return std::nullopt;
        }
        find.reset();
        if (same) {
            if (!kept)
                return id;
            std::optional<SqliteStatement> keep =
                m_connection->Prepare("UPDATE items SET kept = 1 WHERE id = ?1", error);
            if (keep)
                keep->BindInteger(1, *id);
            return Run(keep, error) ? id : std::nullopt;
        }
        if (id && !Unindex(*id, error))
            return std::nullopt;
        std::optional<SqliteStatement> write = m_connection->Prepare(
            id ? "UPDATE items SET title = ?4, date = ?5, authors = ?6, categories = ?7, enclosures = ?8, encoding = "
                 "?9, hash = ?10, kept = max(kept, ?11) WHERE id = ?12"
               : "INSERT INTO items (feed, headline, link, title, date, authors, categories, enclosures, encoding, "
                 "hash, kept) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
            error);
        if (!write)
            return std::nullopt;
        if (!id) {
            write->BindText(1, feed);
            write->BindBlob(2, record.headline);
            write->BindBlob(3, record.link);
        }
        write->BindText(4, record.title);
        write->BindInteger(5, record.date);
        write->BindText(6, record.authors);
        write->BindText(7, record.categories);
        write->BindText(8, record.enclosures);
        write->BindText(9, record.encoding);
        write->BindInteger(10, int64_t(record.hash));
        write->BindInteger(11, kept ? 1 : 0);
        if (id)
            write->BindInteger(12, *id);
        if (!Run(write, error))
            return std::nullopt;
        if (!id)
            id = m_connection->LastInsertedRowID();
        std::optional<SqliteStatement> texts =
            m_connection->Prepare("INSERT OR REPLACE INTO texts (id, html, text) VALUES (?1, ?2, ?3)", error);
        if (texts) {
            texts->BindInteger(1, *id);
            texts->BindBlob(2, record.html);
            texts->BindText(3, record.text);
        }
        if (!Run(texts, error) || !Index(*id, record, error))
            return std::nullopt;
        return id;
    }

    // A write that failed leaves the items in the list, where they are read
    // as before. A damaged store is set aside and begun anew, and fills
    // again as feeds are read.
    void Fail(const std::string& what, const SqliteError& error);

    std::filesystem::path m_file;
    std::unique_ptr<SqliteConnection> m_connection;
    std::unordered_set<std::string> m_seenFeeds; // feeds whose whole list was written in this run
};

/* ---- The thread ---- */

using StoreJob = std::function<void(StoreWriter&)>;

struct StoreThread {
    std::filesystem::path file;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake; // a job came, or the end
    std::condition_variable idle; // the queue ran dry
    std::deque<StoreJob> jobs;
    bool running = false; // a job is being done
    bool stopping = false;
};

std::unique_ptr<StoreThread> gStore;

void RunStoreThread(StoreThread& store, std::unique_ptr<SqliteConnection> connection)
{
    StoreWriter writer(store.file, std::move(connection));
    std::unique_lock lock(store.mutex);
    for (;;) {
        store.wake.wait(lock, [&] { return store.stopping || !store.jobs.empty(); });
        if (store.jobs.empty()) {
            if (store.stopping)
                break;
            continue;
        }
        StoreJob job = std::move(store.jobs.front());
        store.jobs.pop_front();
        store.running = true;
        lock.unlock();
        job(writer);
        lock.lock();
        store.running = false;
        if (store.jobs.empty())
            store.idle.notify_all();
    }
    store.idle.notify_all();
}

void QueueStoreJob(StoreJob job)
{
    if (!gStore)
        return;
    {
        std::lock_guard lock(gStore->mutex);
        gStore->jobs.push_back(std::move(job));
    }
    gStore->wake.notify_one();
}

// Moves a damaged store and the logs beside it out of the way, replacing
// what an earlier one left there.
bool SetAsideDamagedStore(const std::filesystem::path& file)
{
    std::error_code error;
    std::vector<std::filesystem::path> files = SqliteConnection::FilesBeside(file);
    files.insert(files.begin(), file);
    for (const std::filesystem::path& path : files) {
        std::filesystem::path aside = path;
        aside += kDamagedItemStoreSuffix;
        std::filesystem::rename(path, aside, error);
        if (error) {
            LogFailure("The damaged item store %s could not be set aside: %s", path.c_str(), error.message().c_str());
            return false;
        }
    }
    LogFailure("The item store %s was damaged; it was set aside as %s%s and is rebuilt from the feeds' caches and "
               "the saved news.",
               file.c_str(), file.c_str(), kDamagedItemStoreSuffix);
    return true;
}

std::unique_ptr<SqliteConnection> OpenStoreFile(const std::filesystem::path& file, SqliteError& error)
{
    std::unique_ptr<SqliteConnection> connection = SqliteConnection::Open(file, error);
    if (connection && (!connection->CheckFullTextSearch(error) || !connection->Execute(kSchema, error)))
        connection.reset();
    return connection;
}

void StoreWriter::Fail(const std::string& what, const SqliteError& error)
{
    LogFailure("The item store did not keep %s: %s", what.c_str(), error.message.c_str());
    if (error.kind != SqliteErrorKind::kDamaged)
        return;
    m_connection.reset();
    m_seenFeeds.clear();
    ForgetItemStoreReader();
    SqliteError reopenError;
    if (SetAsideDamagedStore(m_file))
        m_connection = OpenStoreFile(m_file, reopenError);
    if (!m_connection)
        LogFailure("The item store %s is not used for the rest of this run.", m_file.c_str());
}

} // namespace

size_t StoredItemKeyHash::operator()(const StoredItemKey& key) const
{
    const std::hash<std::string> hash;
    return hash(key.feed) ^ (hash(key.headline) * 31) ^ (hash(key.link) * 961);
}

StoredItemKey StoredKeyOf(const NewsList& item)
{
    return {FeedOf(item), std::string(item.headline.view()), std::string(item.linkURL.view())};
}

bool OpenItemStore(const std::filesystem::path& file)
{
    CloseItemStore();
    SqliteError error;
    std::unique_ptr<SqliteConnection> connection = OpenStoreFile(file, error);
    if (!connection && error.kind == SqliteErrorKind::kDamaged && SetAsideDamagedStore(file))
        connection = OpenStoreFile(file, error);
    if (!connection) {
        LogFailure("The item store %s cannot be used (%s); items are kept in memory only and searched without an "
                   "index.",
                   file.c_str(), error.message.c_str());
        return false;
    }
    gStore = std::make_unique<StoreThread>();
    gStore->file = file;
    SetItemStoreForReading(file);
    gStore->thread = std::thread(RunStoreThread, std::ref(*gStore), std::move(connection));
    return true;
}

void CloseItemStore()
{
    SetItemStoreForReading({});
    if (!gStore)
        return;
    {
        std::lock_guard lock(gStore->mutex);
        gStore->stopping = true;
    }
    gStore->wake.notify_one();
    gStore->thread.join();
    gStore.reset();
}

bool IsItemStoreOpen()
{
    return gStore != nullptr;
}

void WaitForItemStore()
{
    if (!gStore)
        return;
    std::unique_lock lock(gStore->mutex);
    gStore->idle.wait(lock, [] { return gStore->jobs.empty() && !gStore->running; });
}

void StoreFeedItems(std::string_view feed, const NewsList* items)
{
    if (!gStore)
        return;
    std::vector<ItemRecord> records;
    for (const NewsList* item = items; item; item = item->next)
        records.push_back(MakeItemRecord(*item));
    QueueStoreJob([feed = std::string(feed), records = std::move(records)](StoreWriter& writer) mutable {
        HashRecords(records);
        if (!writer.WriteFeedItems(feed, records))
            return;
        std::vector<StoredItemKey> longKeys;
        for (const ItemRecord& record : records) {
            if (record.html.size() + record.text.size() > kLongestInlineTextBytes)
                longKeys.push_back({feed, record.headline, record.link});
        }
        if (!longKeys.empty())
            AnnounceStoredTexts(std::move(longKeys));
    });
}

void StoreKeptItems(const NewsList* list)
{
    if (!gStore)
        return;
    // By feed, each feed's items in one statement group; the whole job is
    // one transaction so that the kept marks change at once.
    std::vector<std::pair<std::string, ItemRecord>> records;
    for (const NewsList* item = list; item; item = item->next) {
        if (item->type == kNewsTypeFeed && (item->flags & (kNewsFlagPermanent | kNewsFlagRetained)))
            records.emplace_back(FeedOf(*item), MakeItemRecord(*item));
    }
    QueueStoreJob([records = std::move(records)](StoreWriter& writer) {
        std::unordered_map<std::string, std::vector<ItemRecord>> byFeed;
        for (const auto& [feed, record] : records)
            byFeed[feed].push_back(record);
        for (auto& [feed, feedRecords] : byFeed)
            HashRecords(feedRecords);
        writer.WriteKeptItems(byFeed);
    });
}

void ForgetStoredFeed(std::string_view feed)
{
    QueueStoreJob([feed = std::string(feed)](StoreWriter& writer) { writer.ForgetFeed(feed); });
}
