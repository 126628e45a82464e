// The writable SQLite connection: the log and settings it opens with,
// readers beside a writer, damaged files reported and left alone, a full
// disk and a busy lock reported as such without losing committed rows,
// statements lent again clean, registered functions and the full-text index.
#include "platform/SqliteConnection.h"
#include "support/ScratchSpace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a missing file gives an empty string because the stream fails at
// once.
std::string ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opening for read and write lets bytes at offset overwrite in place without truncating the rest;
// only when that open fails, as it does for a missing file, is the file created with a plain
// output open.
void WriteBytes(const fs::path& file, const std::string& bytes, std::streamoff offset = 0)
{
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    if (!out)
        out.open(file, std::ios::binary | std::ios::out);
    out.seekp(offset);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

class SqliteWriter : public ::testing::Test {
protected:
    // Opens the fixture's file for writing and records a test failure, with SQLite's message, when
    // it cannot; callers still assert on the returned pointer.
    std::unique_ptr<SqliteConnection> OpenStore()
    {
        SqliteError error;
        std::unique_ptr<SqliteConnection> connection = SqliteConnection::Open(m_file, error);
        EXPECT_TRUE(connection) << error.message;
        return connection;
    }

    // Records a failure that names the statement, but does not stop the test.
    static void Run(SqliteConnection& connection, std::string_view sql)
    {
        SqliteError error;
        EXPECT_TRUE(connection.Execute(sql, error)) << sql << ": " << error.message;
    }

    // The first column of the first row, as text; "error: ..." when it fails.
    static std::string Query(SqliteConnection& connection, std::string_view sql)
    {
        SqliteError error;
        std::optional<SqliteStatement> statement = connection.Prepare(sql, error);
        if (!statement)
            return "error: " + error.message;
        // A query that yields no row also comes back with the "error: " prefix, even when the
        // message is empty.
        if (statement->Step(error) != SqliteStep::kRow)
            return "error: " + error.message;
        return std::string(statement->ColumnText(0));
    }

    ScratchFolder m_scratch;
    // Derived from m_scratch, which is declared first and so is already built when this
    // initialiser runs.
    fs::path m_file = m_scratch / "items.db";
};

TEST_F(SqliteWriter, OpensWithAWriteAheadLogAndEnforcedKeys)
{
    std::unique_ptr<SqliteConnection> store = OpenStore();
    ASSERT_TRUE(store);
    EXPECT_TRUE(fs::is_regular_file(m_file));
    EXPECT_EQ(Query(*store, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(Query(*store, "PRAGMA synchronous"), "1"); // NORMAL
    EXPECT_EQ(Query(*store, "PRAGMA foreign_keys"), "1");
    SqliteError error;
    EXPECT_TRUE(store->CheckIntegrity(error)) << error.message;
}

TEST_F(SqliteWriter, ErrorsNameTheirKind)
{
    std::unique_ptr<SqliteConnection> store = OpenStore();
    ASSERT_TRUE(store);
    // feeds.url is unique and items.feed references feeds, so the first two cases break a UNIQUE
    // rule and a foreign-key rule; the second fails only because foreign keys are enforced.
    Run(*store,
        "CREATE TABLE feeds(id INTEGER PRIMARY KEY, url TEXT UNIQUE NOT NULL);"
        "CREATE TABLE items(id INTEGER PRIMARY KEY, feed INTEGER NOT NULL REFERENCES feeds(id));"
        "INSERT INTO feeds(url) VALUES ('http://a/');");
    SqliteError error;
    // A read-only connection on the same file supplies the kReadOnly case.
    std::unique_ptr<SqliteConnection> reader = SqliteConnection::OpenReadOnly(m_file, error);
    ASSERT_TRUE(reader) << error.message;
    struct Case {
        SqliteConnection* connection;
        const char* sql;
        SqliteErrorKind kind;
    };
    const Case cases[] = {
        {store.get(), "INSERT INTO feeds(url) VALUES ('http://a/')", SqliteErrorKind::kConstraint},
        {store.get(), "INSERT INTO items(feed) VALUES (99)", SqliteErrorKind::kConstraint},
        {store.get(), "INSERT INTO nowhere VALUES (1)", SqliteErrorKind::kOther},
        {store.get(), "INSERT INTO", SqliteErrorKind::kOther},
        {reader.get(), "INSERT INTO feeds(url) VALUES ('http://b/')", SqliteErrorKind::kReadOnly},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.sql);
        // Cleared before each case so a kind left by the previous case cannot make the check pass.
        error = {};
        EXPECT_FALSE(test.connection->Execute(test.sql, error));
        EXPECT_EQ(error.kind, test.kind) << error.message;
        EXPECT_FALSE(error.message.empty());
    }
    // The refused duplicate left the single row as it was.
    EXPECT_EQ(Query(*store, "SELECT count(*) FROM feeds"), "1");
}

TEST_F(SqliteWriter, ReadersSeeCommitsWhileAWriterHoldsItsTransaction)
{
    std::unique_ptr<SqliteConnection> writer = OpenStore();
    ASSERT_TRUE(writer);
    Run(*writer, "CREATE TABLE items(text TEXT); INSERT INTO items VALUES ('first')");
    SqliteError error;
    std::unique_ptr<SqliteConnection> reader = SqliteConnection::OpenReadOnly(m_file, error);
    ASSERT_TRUE(reader) << error.message;
    // A reader that had to wait would fail at once instead of after seconds.
    reader->SetBusyTimeout(std::chrono::milliseconds(0));

    std::optional<SqliteTransaction> transaction = SqliteTransaction::Begin(*writer, error);
    ASSERT_TRUE(transaction) << error.message;
    Run(*writer, "INSERT INTO items VALUES ('second')");
    // The reader sees only the last commit, not the writer's open insert, and gets it without
    // waiting for the writer.
    EXPECT_EQ(Query(*reader, "SELECT group_concat(text) FROM items"), "first");
    ASSERT_TRUE(transaction->Commit(error)) << error.message;
    EXPECT_EQ(Query(*reader, "SELECT group_concat(text) FROM items"), "first,second");

    {
        // Leaving the scope without Commit is expected to roll back, so the row below never lands.
        std::optional<SqliteTransaction> dropped = SqliteTransaction::Begin(*writer, error);
        ASSERT_TRUE(dropped) << error.message;
        Run(*writer, "INSERT INTO items VALUES ('never committed')");
    }
    EXPECT_EQ(Query(*writer, "SELECT group_concat(text) FROM items"), "first,second");
}

TEST_F(SqliteWriter, ASecondWriterIsToldBusyAfterItsTimeout)
{
    std::unique_ptr<SqliteConnection> first = OpenStore();
    std::unique_ptr<SqliteConnection> second = OpenStore();
    ASSERT_TRUE(first && second);
    Run(*first, "CREATE TABLE items(text TEXT)");
    // Long enough to measure; the checks below expect at least this long a wait and well under two
    // seconds.
    constexpr std::chrono::milliseconds kShortTimeout{50};
    second->SetBusyTimeout(kShortTimeout);

    SqliteError error;
    // The test relies on Begin taking the write lock at once; without that, the second
    // connection's Begin below would succeed.
    std::optional<SqliteTransaction> holding = SqliteTransaction::Begin(*first, error);
    ASSERT_TRUE(holding) << error.message;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SqliteTransaction::Begin(*second, error));
    EXPECT_EQ(error.kind, SqliteErrorKind::kBusy) << error.message;
    EXPECT_FALSE(second->Execute("INSERT INTO items VALUES ('lost')", error));
    EXPECT_EQ(error.kind, SqliteErrorKind::kBusy) << error.message;
    // Covers both refused attempts, each of which may wait out the timeout, so the total is at
    // least one timeout.
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, kShortTimeout);
    EXPECT_LT(waited, std::chrono::seconds(2));

    ASSERT_TRUE(holding->Commit(error)) << error.message;
    // Once the commit frees the lock, the second writer can begin.
    EXPECT_TRUE(SqliteTransaction::Begin(*second, error)) << error.message;
}

TEST_F(SqliteWriter, AFullDiskRollsBackTheTransactionAndKeepsEarlierRows)
{
    std::unique_ptr<SqliteConnection> store = OpenStore();
    ASSERT_TRUE(store);
    Run(*store, "CREATE TABLE items(body BLOB); INSERT INTO items VALUES ('kept'), ('kept too')");
    // Caps the file at two pages above its current size, so a short row still fits but a 64 KiB
    // blob, which needs far more pages than that, cannot.
    const int64_t pages = std::stoll(Query(*store, "PRAGMA page_count"));
    Run(*store, "PRAGMA max_page_count = " + std::to_string(pages + 2));

    SqliteError error;
    {
        std::optional<SqliteTransaction> transaction = SqliteTransaction::Begin(*store, error);
        ASSERT_TRUE(transaction) << error.message;
        // This row fits under the cap; it is lost along with the rest when the transaction ends
        // without a commit.
        Run(*store, "INSERT INTO items VALUES ('small, before the full disk')");
        std::optional<SqliteStatement> insert = store->Prepare("INSERT INTO items VALUES (?1)", error);
        ASSERT_TRUE(insert) << error.message;
        insert->BindBlob(1, std::string(size_t(64 * 1024), 'x'));
        EXPECT_EQ(insert->Step(error), SqliteStep::kError);
        EXPECT_EQ(error.kind, SqliteErrorKind::kDiskFull) << error.message;
    }
    // The transaction ended at the closing brace without a commit, so the short row went with it
    // and only the two earlier rows remain.
    EXPECT_EQ(Query(*store, "SELECT group_concat(body, '|') FROM items"), "kept|kept too");

    // The connection goes on working once there is room again.
    std::optional<SqliteTransaction> transaction = SqliteTransaction::Begin(*store, error);
    ASSERT_TRUE(transaction) << error.message;
    // A short row fits under the same cap, so this transaction commits and the count becomes
    // three.
    Run(*store, "INSERT INTO items VALUES ('after')");
    EXPECT_TRUE(transaction->Commit(error)) << error.message;
    EXPECT_EQ(Query(*store, "SELECT count(*) FROM items"), "3");
}

TEST_F(SqliteWriter, ACommitAfterAFailureThatEndedTheTransactionFails)
{
    std::unique_ptr<SqliteConnection> store = OpenStore();
    ASSERT_TRUE(store);
    Run(*store, "CREATE TABLE items(text TEXT)");
    SqliteError error;
    std::optional<SqliteTransaction> transaction = SqliteTransaction::Begin(*store, error);
    ASSERT_TRUE(transaction) << error.message;
    // The ROLLBACK in the SQL ends the transaction without going through the SqliteTransaction, so
    // Commit has nothing to commit; the second call checks that it keeps failing.
    Run(*store, "INSERT INTO items VALUES ('lost'); ROLLBACK");
    EXPECT_FALSE(transaction->Commit(error));
    EXPECT_FALSE(transaction->Commit(error));
    EXPECT_EQ(Query(*store, "SELECT count(*) FROM items"), "0");
}

TEST_F(SqliteWriter, DamagedFilesAreReportedAndLeftAsTheyWere)
{
    {
        std::unique_ptr<SqliteConnection> store = OpenStore();
        ASSERT_TRUE(store);
        Run(*store, "CREATE TABLE items(text TEXT); INSERT INTO items VALUES ('x')");
    } // the last connection to close folds the log into the file
    // The original is removed once its bytes are copied, so only the case files are left in the
    // scratch folder.
    std::string damagedSchema = ReadBytes(m_file);
    fs::remove(m_file);
    constexpr size_t kHeaderSize = 100; // the schema's page follows the file header
    ASSERT_GT(damagedSchema.size(), kHeaderSize + 200);
    // Overwrites 200 bytes just past the 100-byte header with 0xff, spoiling the first page's
    // content while the header itself stays valid.
    damagedSchema.replace(kHeaderSize, 200, 200, '\xff');
    struct Case {
        const char* name;
        std::string bytes;
    };
    // One file is not a database at all; the other has a sound header but a damaged schema page,
    // and both ways of opening must fail with kDamaged.
    const Case cases[] = {
        {"text", std::string(5000, 'g')},
        {"damaged schema", damagedSchema},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const fs::path file = m_scratch / test.name;
        WriteBytes(file, test.bytes);
        SqliteError error;
        EXPECT_FALSE(SqliteConnection::Open(file, error));
        EXPECT_EQ(error.kind, SqliteErrorKind::kDamaged) << error.message;
        error = {};
        EXPECT_FALSE(SqliteConnection::OpenReadOnly(file, error));
        EXPECT_EQ(error.kind, SqliteErrorKind::kDamaged) << error.message;
        // Neither open, read-only or not, may change the damaged file's bytes.
        EXPECT_EQ(ReadBytes(file), test.bytes);
        // SQLite may leave an empty log and its index beside a file that
        // says it keeps a log; moving the file aside takes them along.
        std::vector<fs::path> beside = SqliteConnection::FilesBeside(file);
        for (const fs::path& log : beside)
            EXPECT_TRUE(log.string().ends_with("-shm") || fs::file_size(log) == 0) << log;
        // The scratch folder holds only this case's file and the files reported beside it, so
        // nothing else was left behind.
        EXPECT_EQ(m_scratch.Names().size(), 1 + beside.size());
        // Removing all of them keeps the next case's count correct.
        fs::remove(file);
        for (const fs::path& log : beside)
            fs::remove(log);
    }
}

TEST_F(SqliteWriter, DamageBeyondTheSchemaIsFoundByTheIntegrityCheck)
{
    {
        std::unique_ptr<SqliteConnection> store = OpenStore();
        ASSERT_TRUE(store);
        // 200 rows of 200 characters each spread the table over several pages, so pages well past
        // the schema hold data.
        Run(*store,
            "CREATE TABLE items(text TEXT);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
            "INSERT INTO items SELECT printf('%.200c', 'x') FROM n");
    }
    constexpr std::streamoff kPageSize = 4096;
    // Overwrites the page at offset 3 × 4096; the schema page stays intact, so the open succeeds
    // and only the integrity check can find the damage.
    WriteBytes(m_file, std::string(size_t(kPageSize), '\x5a'), 3 * kPageSize);

    std::unique_ptr<SqliteConnection> store = OpenStore();
    ASSERT_TRUE(store);
    SqliteError error;
    EXPECT_FALSE(store->CheckIntegrity(error));
    EXPECT_EQ(error.kind, SqliteErrorKind::kDamaged) << error.message;
}

TEST_F(SqliteWriter, StatementsAreLentAgainResetAndCleared)
{
    std::unique_ptr<SqliteConnection> store = OpenStore();
    ASSERT_TRUE(store);
    Run(*store,
        "CREATE TABLE items(id INTEGER PRIMARY KEY, text TEXT);"
        "INSERT INTO items(text) VALUES ('a'), (NULL), ('c')");
    constexpr std::string_view kFrom = "SELECT id, text FROM items WHERE id >= ?1 ORDER BY id";
    SqliteError error;
    {
        std::optional<SqliteStatement> select = store->Prepare(kFrom, error);
        ASSERT_TRUE(select) << error.message;
        select->BindInteger(1, 1);
        ASSERT_EQ(select->Step(error), SqliteStep::kRow) << error.message;
        EXPECT_EQ(select->ColumnText(1), "a");
    } // given back half-way through its rows
    {
        // The same text lent again must come back reset with its bindings cleared; with ?1
        // unbound, id >= NULL is never true, so there is no row.
        std::optional<SqliteStatement> select = store->Prepare(kFrom, error);
        ASSERT_TRUE(select) << error.message;
        EXPECT_EQ(select->Step(error), SqliteStep::kDone) << "the last borrower's parameter is still bound";
    }

    // The same text lent twice at once: each runs on its own.
    std::optional<SqliteStatement> outer = store->Prepare(kFrom, error);
    ASSERT_TRUE(outer) << error.message;
    outer->BindInteger(1, 2);
    std::vector<std::string> seen;
    // For each of outer's rows, ids 2 and 3, inner is prepared from the same text while outer is
    // mid-step, so the connection must lend a second statement and not the busy one.
    while (outer->Step(error) == SqliteStep::kRow) {
        std::optional<SqliteStatement> inner = store->Prepare(kFrom, error);
        ASSERT_TRUE(inner) << error.message;
        inner->BindInteger(1, outer->ColumnInteger(0));
        ASSERT_EQ(inner->Step(error), SqliteStep::kRow) << error.message;
        // Row 2's text is NULL, which IsColumnNull tells apart from an empty string; that gives
        // "null" and then "c".
        seen.push_back(inner->IsColumnNull(1) ? "null" : std::string(inner->ColumnText(1)));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"null", "c"}));
    // After Step has reported done, no row is current and ColumnText gives an empty string.
    EXPECT_EQ(outer->ColumnText(1), ""); // no current row
    outer->Reset();
    ASSERT_EQ(outer->Step(error), SqliteStep::kRow) << "the parameter stays after Reset";
    EXPECT_EQ(outer->ColumnInteger(0), 2);

    // The statement has only ?1, so index 2 is out of range; the test expects the error to show at
    // the next Step as kOther.
    outer->BindInteger(2, 1);
    EXPECT_EQ(outer->Step(error), SqliteStep::kError);
    EXPECT_EQ(error.kind, SqliteErrorKind::kOther);
    // Prepare refuses text that holds a second statement and text that holds no statement at all;
    // the count shows the DELETE never ran.
    EXPECT_FALSE(store->Prepare("SELECT 1; DELETE FROM items", error));
    EXPECT_FALSE(store->Prepare("  ", error));
    EXPECT_EQ(Query(*store, "SELECT count(*) FROM items"), "3");
}

// Case-folds ASCII only, which is enough to show the function at work.
int64_t ContainsFolded(std::span<const std::string_view> arguments)
{
    // std::tolower is given the byte as unsigned char, since it needs a non-negative value for
    // bytes above 127.
    auto fold = [](std::string_view text) {
        std::string folded(text);
        std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) { return std::tolower(c); });
        return folded;
    };
    // The bool becomes 0 or 1. For 'The Cafe' and 'cafe', both fold to lowercase and the match is
    // found at offset 4, giving 1.
    return fold(arguments[0]).find(fold(arguments[1])) != std::string::npos;
}

TEST_F(SqliteWriter, RegisteredFunctionsFilterRows)
{
    std::unique_ptr<SqliteConnection> store = OpenStore();
    ASSERT_TRUE(store);
    SqliteError error;
    ASSERT_TRUE(store->RegisterFunction("contains_folded", 2, ContainsFolded, error)) << error.message;
    // A function that always throws; the test expects the exception's message to come back as the
    // query's error.
    ASSERT_TRUE(store->RegisterFunction(
        "fails", 1, [](std::span<const std::string_view>) -> int64_t { throw std::runtime_error("no match today"); },
        error));
    // One argument more than kSqliteMaxFunctionArguments must be refused when registering.
    EXPECT_FALSE(store->RegisterFunction("too_many", kSqliteMaxFunctionArguments + 1, ContainsFolded, error));

    Run(*store,
        "CREATE TABLE items(id INTEGER PRIMARY KEY, text);"
        "INSERT INTO items(text) VALUES ('The Cafe'), ('tea'), (NULL), (31337), ('CAFETERIA')");
    // Rows 1 and 5 contain "cafe" once folded; 'tea' does not, and the NULL row does not match.
    EXPECT_EQ(Query(*store, "SELECT group_concat(id) FROM items WHERE contains_folded(text, 'cafe')"), "1,5");
    // The integer 31337 reaches the function as text, in which '133' is found, so row 4 matches.
    EXPECT_EQ(Query(*store, "SELECT group_concat(id) FROM items WHERE contains_folded(text, '133')"), "4");
    // A NULL argument is expected to give NULL rather than 0.
    EXPECT_EQ(Query(*store, "SELECT contains_folded(NULL, 'x') IS NULL"), "1");
    EXPECT_EQ(Query(*store, "SELECT id FROM items WHERE fails(text)"), "error: no match today");
}

TEST_F(SqliteWriter, TheFullTextIndexMatchesWordsWithoutTheirAccents)
{
    std::unique_ptr<SqliteConnection> store = OpenStore();
    ASSERT_TRUE(store);
    SqliteError error;
    // Checks that the FTS5 module is there before the virtual table below is created.
    ASSERT_TRUE(store->CheckFullTextSearch(error)) << error.message;
    Run(*store,
        "CREATE VIRTUAL TABLE words USING fts5(text, tokenize='unicode61 remove_diacritics 2');"
        "INSERT INTO words(rowid, text) VALUES (1, 'Un café au coin'), (2, 'A tea house'),"
        "(3, 'Cafétéria')");
    // remove_diacritics folds accents in indexed words and in queries, so 'cafe' and 'CAFÉ' both
    // find row 1; FTS5 matches whole words, so row 3's 'Cafétéria' matches only 'cafeteria'.
    EXPECT_EQ(Query(*store, "SELECT group_concat(rowid) FROM words WHERE words MATCH 'cafe'"), "1");
    EXPECT_EQ(Query(*store, "SELECT group_concat(rowid) FROM words WHERE words MATCH 'CAFÉ'"), "1");
    EXPECT_EQ(Query(*store, "SELECT group_concat(rowid) FROM words WHERE words MATCH 'cafeteria'"), "3");
}

} // namespace
