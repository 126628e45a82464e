// A connection to one of the program's own SQLite databases, for writing:
// the file is opened in place, with a write-ahead log, so a reader on
// another connection never waits for a writer. Statements are prepared once
// per connection and handed out again; a transaction rolls back unless it
// is committed. Other programs' databases are read through SqliteDatabase.
//
//     SqliteError error;
//     std::unique_ptr<SqliteConnection> store = SqliteConnection::Open(file, error);
//     if (!store)
//         return Fail(error);    // error.kind == kDamaged: move the file aside
//     std::optional<SqliteTransaction> transaction = SqliteTransaction::Begin(*store, error);
//     std::optional<SqliteStatement> insert;
//     if (transaction)
//         insert = store->Prepare("INSERT INTO t(v) VALUES (?1)", error);
//     if (!insert)
//         return Fail(error);
//     insert->BindText(1, text);
//     if (insert->Step(error) != SqliteStep::kDone || !transaction->Commit(error))
//         return Fail(error);    // nothing of the transaction was kept
//
// Threads: a connection, its statements and its transactions belong to the
// thread that opened it and are never shared; each thread that reads opens
// a connection of its own (OpenReadOnly for a reader). Statements and
// transactions end before their connection does.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

/* ---- Errors ---- */

// What went wrong, as far as a caller acts on it.
enum class SqliteErrorKind {
    kBusy,       // another connection holds the lock past the busy timeout
    kDiskFull,   // no room on the volume (or past the database's page limit)
    kReadOnly,   // the file or the connection may not be written
    kDamaged,    // not a database, or a damaged one: move it aside and rebuild
    kConstraint, // a UNIQUE, NOT NULL, CHECK or foreign key rule refused the change
    kOther,      // anything else: a mistake in the SQL, an I/O error, ...
};

struct SqliteError {
    SqliteErrorKind kind = SqliteErrorKind::kOther;
    int code = 0;        // SQLite's extended result code, for the log
    std::string message; // SQLite's own words ("database or disk is full")
};

/* ---- Statements ---- */

enum class SqliteStep {
    kRow,   // a row is ready for the column accessors
    kDone,  // the statement has run to its end
    kError, // the statement failed; the error says why
};

namespace SqliteDetail {
struct CachedStatement;
} // namespace SqliteDetail

// One prepared statement, lent by its connection. Parameters are numbered
// from 1 and columns from 0, as in SQLite. A bind that fails (an index out
// of range) is reported by the next Step. When the statement goes out of
// scope it is reset, its parameters are cleared, and the connection hands it
// out again for the same SQL text.
class SqliteStatement {
public:
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Texts and blobs are copied, so the caller's buffer may go at once.
    void BindInteger(int parameter, int64_t value);
    void BindText(int parameter, std::string_view text);
    void BindBlob(int parameter, std::string_view bytes);
    void BindNull(int parameter);

    // Runs the statement to its next row or its end. Waits up to the
    // connection's busy timeout for a lock, then answers kError with kBusy.
    SqliteStep Step(SqliteError& error);

    // The current row's columns. A text (or a blob's bytes) stays valid until
    // the next Step, Reset or the end of the statement; NULL, a column past
    // the end or no current row read as empty text and 0.
    int ColumnCount() const;
    std::string_view ColumnText(int column) const;
    int64_t ColumnInteger(int column) const;
    bool IsColumnNull(int column) const;

    // Back to before the first Step, to run again; the bound parameters stay
    // and a failed bind is forgotten.
    void Reset();

private:
    friend class SqliteConnection;
    SqliteStatement(sqlite3_stmt* statement, SqliteDetail::CachedStatement* cached);
    void GiveBack(); // to the connection's cache, or finalized

    sqlite3_stmt* m_statement;
    SqliteDetail::CachedStatement* m_cached; // null for a statement of its own, finalized at the end
    std::optional<SqliteError> m_bindError;
};

/* ---- Connections ---- */

// How long a statement waits for another connection's lock.
constexpr std::chrono::milliseconds kSqliteBusyTimeout{5000};

// The most arguments a registered function takes; they are passed on the stack.
constexpr int kSqliteMaxFunctionArguments = 8;

// A scalar SQL function: the arguments as UTF-8 text (numbers written out),
// the answer a whole number (true and false are 1 and 0).
using SqliteFunction = std::function<int64_t(std::span<const std::string_view> arguments)>;

class SqliteConnection {
public:
    // Opens `file` for reading and writing, creating it when missing (its
    // folder must exist), with a write-ahead log, synchronous=NORMAL, foreign
    // keys enforced and a busy timeout of kSqliteBusyTimeout. Null with
    // `error` set on failure: kDamaged when the file is not a database or its
    // schema cannot be read, kReadOnly when it may not be written. The file
    // is never removed or rewritten on failure; a caller that moves it aside
    // moves the files of FilesBeside with it. Damage past the schema shows
    // only to CheckIntegrity or to the statement that meets it.
    static std::unique_ptr<SqliteConnection> Open(const std::filesystem::path& file, SqliteError& error);

    // Opens an existing database for reading only, for a reader on another
    // thread; it sees each writer's last commit when its read begins.
    static std::unique_ptr<SqliteConnection> OpenReadOnly(const std::filesystem::path& file, SqliteError& error);

    // The files SQLite keeps beside `file` that exist now ("-wal", "-shm",
    // "-journal"). A database moved aside or replaced takes them along: a
    // log left behind would be replayed into the next database of that name.
    static std::vector<std::filesystem::path> FilesBeside(const std::filesystem::path& file);

    ~SqliteConnection(); // finalizes the statements; an open transaction rolls back
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Runs one or more statements separated by semicolons (a schema script,
    // a pragma), stopping at the first that fails.
    bool Execute(std::string_view sql, SqliteError& error);

    // The statement for one SQL statement, compiled on its first use and
    // lent again afterwards (a map lookup). While the cached one is lent out,
    // the same text is compiled anew for the second borrower. Nullopt with
    // `error` set for a mistake in the SQL or for more than one statement.
    std::optional<SqliteStatement> Prepare(std::string_view sql, SqliteError& error);

    // PRAGMA quick_check: true when the file is sound; false with kDamaged
    // when it is not, or with another kind when the check could not run.
    // Cost: one read of every page, without checking that indexes match
    // their tables.
    bool CheckIntegrity(SqliteError& error);

    // True when this SQLite has the FTS5 full-text index and its unicode61
    // tokenizer can remove diacritics; false with `error` saying what lacks.
    bool CheckFullTextSearch(SqliteError& error);

    // Makes `function` callable from SQL as `name` with exactly
    // `argumentCount` arguments (0 to kSqliteMaxFunctionArguments). It must
    // answer from its arguments alone, since SQLite may reuse an answer for
    // the same arguments. A NULL argument makes the answer NULL without a
    // call; an exception thrown by it fails the statement.
    bool RegisterFunction(std::string_view name, int argumentCount, SqliteFunction function, SqliteError& error);

    // How long a statement waits for another connection's lock before
    // failing with kBusy.
    void SetBusyTimeout(std::chrono::milliseconds timeout);

    // The row ID of the last row inserted, and the rows the last INSERT,
    // UPDATE or DELETE changed, on this connection.
    int64_t LastInsertedRowID() const;
    int64_t ChangedRowCount() const;

private:
    friend class SqliteTransaction;
    explicit SqliteConnection(sqlite3* connection);

    sqlite3* m_connection;
    // Prepared statements by their SQL text; std::map so that an entry
    // stays where it is while its statement is lent out.
    std::map<std::string, std::unique_ptr<SqliteDetail::CachedStatement>, std::less<>> m_statements;
};

/* ---- Transactions ---- */

// BEGIN IMMEDIATE ... COMMIT: the write lock is taken at the start, so a
// second writer waits (or fails with kBusy) at Begin rather than half-way.
// Going out of scope uncommitted rolls everything back, as does a failed
// Commit, so the file keeps only whole transactions.
class SqliteTransaction {
public:
    static std::optional<SqliteTransaction> Begin(SqliteConnection& connection, SqliteError& error);

    SqliteTransaction(SqliteTransaction&& other) noexcept;
    SqliteTransaction& operator=(SqliteTransaction&&) = delete;
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    ~SqliteTransaction();

    // True once every change is in the file (in its log). False with `error`
    // set when the commit failed; the transaction is then rolled back.
    bool Commit(SqliteError& error);

private:
    explicit SqliteTransaction(SqliteConnection& connection) : m_connection(&connection) { }

    SqliteConnection* m_connection; // null once committed, rolled back or moved from
};
