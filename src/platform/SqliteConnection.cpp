// The writable SQLite connection, straight on SQLite's C interface: Qt SQL
// can neither register a function nor say which error it met. The write-
// ahead log is the atomic update of the file, so nothing here writes a copy
// and renames it; and nothing here removes a file, damaged or not: that is
// the caller's decision.
#include "platform/SqliteConnection.h"

#include <sqlite3.h>

#include <array>
#include <climits>
#include <exception>
#include <new>
#include <utility>

namespace fs = std::filesystem;

namespace SqliteDetail {

// One prepared statement the connection keeps for reuse under its SQL text, owned by the
// connection's map and finalized in its destructor. `lent` lets only one SqliteStatement hold it
// at a time: a second Prepare of the same text while it is out gets a one-off statement instead.
struct CachedStatement {
    sqlite3_stmt* statement = nullptr;
    bool lent = false; // a SqliteStatement holds it now
};

} // namespace SqliteDetail

namespace {

// The first SQLite with the unicode61 tokenizer's remove_diacritics=2.
constexpr int kDiacriticsVersion = 3'027'000;

/* ---- Errors ---- */

SqliteErrorKind KindOf(int code)
{
    // Only the low byte is compared, so an extended code maps to its primary kind. For example,
    // SQLITE_BUSY_SNAPSHOT is 517, 517 & 0xff is 5 (SQLITE_BUSY), and the result is kBusy.
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return SqliteErrorKind::kBusy;
    case SQLITE_FULL:
        return SqliteErrorKind::kDiskFull;
    case SQLITE_READONLY:
        return SqliteErrorKind::kReadOnly;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return SqliteErrorKind::kDamaged;
    case SQLITE_CONSTRAINT:
        return SqliteErrorKind::kConstraint;
    default:
        return SqliteErrorKind::kOther;
    }
}

// The error of the call on `connection` that answered `code`.
SqliteError MakeError(sqlite3* connection, int code)
{
    SqliteError error;
    // This generic text of the code is what is kept when there is no connection to ask, as when
    // sqlite3_open_v2 could not allocate one.
    error.message = sqlite3_errstr(code);
    // The connection's message and extended code belong to its last failed
    // call, which answered `code` unless the connection was not yet set to
    // extended codes or the code came from elsewhere.
    if (connection != nullptr && (sqlite3_extended_errcode(connection) & 0xff) == (code & 0xff)) {
        // The primary bytes match, for example a code of 5 and an extended code of 517, so the
        // connection's extended code and its specific message replace the generic ones.
        code = sqlite3_extended_errcode(connection);
        error.message = sqlite3_errmsg(connection);
    }
    error.kind = KindOf(code);
    error.code = code;
    return error;
}

// For failures this code finds itself; no connection message is consulted and the kind is given
// rather than derived.
SqliteError MakeError(SqliteErrorKind kind, int code, std::string message)
{
    return SqliteError{kind, code, std::move(message)};
}

/* ---- Opening ---- */

struct ConnectionCloser {
    void operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }
};
using OwnedConnection = std::unique_ptr<sqlite3, ConnectionCloser>;

// The first column of the first row `sql` yields; nullopt with `error` set
// when it fails or yields nothing.
std::optional<std::string> QueryText(sqlite3* connection, const char* sql, SqliteError& error)
{
    sqlite3_stmt* statement = nullptr;
    int code = sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr);
    if (code != SQLITE_OK) {
        error = MakeError(connection, code);
        return std::nullopt;
    }
    std::optional<std::string> text;
    code = sqlite3_step(statement);
    if (code == SQLITE_ROW) {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        // A NULL column gives a null pointer and becomes an empty string. The length comes from
        // the byte count, so text with embedded NUL bytes is kept whole.
        text.emplace(bytes != nullptr ? bytes : "", size_t(sqlite3_column_bytes(statement, 0)));
    } else if (code == SQLITE_DONE) {
        // A query that yields no row counts as a failure, so a nullopt answer always comes with
        // `error` set.
        error = MakeError(SqliteErrorKind::kOther, SQLITE_ERROR, std::string("no answer to ") + sql);
    } else {
        error = MakeError(connection, code);
    }
    // Reached on every path after a successful prepare, so the statement is never leaked; `text`
    // is still nullopt in the DONE and error cases.
    sqlite3_finalize(statement);
    return text;
}

bool ExecuteText(sqlite3* connection, const char* sql, SqliteError& error)
{
    const int code = sqlite3_exec(connection, sql, nullptr, nullptr, nullptr);
    if (code == SQLITE_OK)
        return true;
    error = MakeError(connection, code);
    return false;
}

// Opens `file` with `flags`; the connection is not yet set up.
OwnedConnection OpenFile(const fs::path& file, int flags, SqliteError& error)
{
    // An absolute path: this SQLite takes a name starting "file:" for a URI
    // and ":memory:" for no file at all.
    std::error_code pathError;
    const fs::path absolute = fs::absolute(file, pathError);
    if (pathError) {
        error = MakeError(SqliteErrorKind::kOther, SQLITE_CANTOPEN, "its path cannot be resolved");
        return nullptr;
    }
    sqlite3* opened = nullptr;
    // SQLITE_OPEN_NOMUTEX means SQLite does not serialize calls on this connection, so it must be
    // used from one thread at a time.
    const int code = sqlite3_open_v2(absolute.c_str(), &opened, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    // The handle is wrapped before the code is checked: sqlite3_open_v2 can hand back a handle
    // even when it fails, and it is closed when `connection` leaves scope, after MakeError has
    // read its message.
    OwnedConnection connection(opened);
    if (code != SQLITE_OK) {
        error = MakeError(opened, code);
        return nullptr;
    }
    // Extended codes are switched on only now, which is why MakeError checks that the connection's
    // code matches before trusting it.
    sqlite3_extended_result_codes(connection.get(), 1);
    // A locked database is retried for this long before a call answers SQLITE_BUSY.
    sqlite3_busy_timeout(connection.get(), int(kSqliteBusyTimeout.count()));
    return connection;
}

// Reads the schema, which finds a file that is not a database or whose
// first pages are damaged.
bool ReadSchema(sqlite3* connection, SqliteError& error)
{
    // Opening does not read the file; counting sqlite_master forces the first pages to be read, so
    // "not a database" and early damage surface here.
    return QueryText(connection, "SELECT count(*) FROM sqlite_master", error).has_value();
}

bool SetUpWriter(sqlite3* connection, SqliteError& error)
{
    // A file opened read-write can still come up read-only, for example when its permissions
    // forbid writing; writing would then fail later, so it is refused here.
    if (sqlite3_db_readonly(connection, "main") == 1) {
        error = MakeError(SqliteErrorKind::kReadOnly, SQLITE_READONLY, "the file may not be written");
        return false;
    }
    const std::optional<std::string> mode = QueryText(connection, "PRAGMA journal_mode=WAL", error);
    if (!mode)
        return false;
    if (*mode != "wal") {
        error = MakeError(SqliteErrorKind::kOther, SQLITE_ERROR,
                          "no write-ahead log can be kept (journal mode " + *mode + ")");
        return false;
    }
    return ExecuteText(connection, "PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON", error) &&
        ReadSchema(connection, error);
}

/* ---- Functions ---- */

void CallFunction(sqlite3_context* context, int count, sqlite3_value** values)
{
    // The user data is the copy that RegisterFunction allocated and SQLite owns.
    const auto* function = static_cast<const SqliteFunction*>(sqlite3_user_data(context));
    // SQLite calls the function with exactly the registered count, and RegisterFunction refuses
    // counts above kSqliteMaxFunctionArguments, so `count` fits this array.
    std::array<std::string_view, kSqliteMaxFunctionArguments> arguments;
    for (int index = 0; index < count; ++index) {
        // A NULL in any argument makes the result NULL without calling the function.
        if (sqlite3_value_type(values[index]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
        // The text first, then its length: asking for the text may convert
        // a number and change the length.
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[index]));
        if (text == nullptr) {
            // A null text for a value that is not NULL means SQLite could not allocate the
            // conversion.
            sqlite3_result_error_nomem(context);
            return;
        }
        arguments[size_t(index)] = std::string_view(text, size_t(sqlite3_value_bytes(values[index])));
    }
    // An exception must not unwind through SQLite's C frames.
    try {
        // The views point into SQLite's values and are valid only during this call, so the
        // function must not keep them.
        sqlite3_result_int64(context, (*function)(std::span(arguments.data(), size_t(count))));
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    } catch (const std::exception& exception) {
        sqlite3_result_error(context, exception.what(), -1);
    } catch (...) {
        sqlite3_result_error(context, "the function failed", -1);
    }
}

// This is the destructor passed at registration; SQLite calls it when the function is replaced,
// when the connection closes, or when registration fails.
void DeleteFunction(void* function)
{
    delete static_cast<SqliteFunction*>(function);
}

bool IsBlank(std::string_view text)
{
    // Only whitespace and semicolons count as blank. Prepare checks the tail with it, so "SELECT
    // 1;" passes and "SELECT 1; SELECT 2" does not.
    return text.find_first_not_of(" \t\r\n;") == std::string_view::npos;
}

} // namespace

/* ---- Statements ---- */

SqliteStatement::SqliteStatement(sqlite3_stmt* statement, SqliteDetail::CachedStatement* cached)
    : m_statement(statement), m_cached(cached)
{
}

// The moved-from statement is left with null pointers, so its destructor's GiveBack does nothing.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr)),
      m_cached(std::exchange(other.m_cached, nullptr)),
      m_bindError(std::move(other.m_bindError))
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    if (this == &other)
        return *this;
    // The statement this object already holds is returned or finalized before it takes the
    // other's.
    GiveBack();
    m_statement = std::exchange(other.m_statement, nullptr);
    m_cached = std::exchange(other.m_cached, nullptr);
    m_bindError = std::move(other.m_bindError);
    return *this;
}

SqliteStatement::~SqliteStatement()
{
    GiveBack();
}

void SqliteStatement::GiveBack()
{
    // The pointer is cleared first, so a second GiveBack, or one on a moved-from object, is a
    // no-op.
    sqlite3_stmt* statement = std::exchange(m_statement, nullptr);
    if (statement == nullptr)
        return;
    if (m_cached == nullptr) {
        sqlite3_finalize(statement);
        return;
    }
    // A cached statement is reset and its bindings cleared, so the next borrower starts clean with
    // no values left over from this use.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    // This writes into the connection's map entry, so a statement must be given back before its
    // connection is destroyed.
    std::exchange(m_cached, nullptr)->lent = false;
}

namespace {

// Keeps the first failed bind for the next Step to report.
void NoteBind(sqlite3_stmt* statement, int code, std::optional<SqliteError>& bindError)
{
    // Only the first failure is kept; later binds are still attempted.
    if (code != SQLITE_OK && !bindError)
        bindError = MakeError(sqlite3_db_handle(statement), code);
}

} // namespace

void SqliteStatement::BindInteger(int parameter, int64_t value)
{
    NoteBind(m_statement, sqlite3_bind_int64(m_statement, parameter, value), m_bindError);
}

void SqliteStatement::BindText(int parameter, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's view may end right after the
    // call.
    NoteBind(m_statement,
             sqlite3_bind_text64(m_statement, parameter, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
             m_bindError);
}

void SqliteStatement::BindBlob(int parameter, std::string_view bytes)
{
    NoteBind(m_statement, sqlite3_bind_blob64(m_statement, parameter, bytes.data(), bytes.size(), SQLITE_TRANSIENT),
             m_bindError);
}

void SqliteStatement::BindNull(int parameter)
{
    NoteBind(m_statement, sqlite3_bind_null(m_statement, parameter), m_bindError);
}

SqliteStep SqliteStatement::Step(SqliteError& error)
{
    // A failed bind is reported without stepping, and it keeps being reported until Reset.
    if (m_bindError) {
        error = *m_bindError;
        return SqliteStep::kError;
    }
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        return SqliteStep::kRow;
    if (code == SQLITE_DONE)
        return SqliteStep::kDone;
    error = MakeError(sqlite3_db_handle(m_statement), code);
    return SqliteStep::kError;
}

int SqliteStatement::ColumnCount() const
{
    // sqlite3_data_count is 0 unless the last step gave a row. After kDone, or before any step,
    // the column accessors below therefore answer empty, 0 and true.
    return sqlite3_data_count(m_statement);
}

std::string_view SqliteStatement::ColumnText(int column) const
{
    if (column < 0 || column >= ColumnCount())
        return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    if (text == nullptr)
        return {};
    // The view stays valid only until the next Step, Reset or column conversion.
    return {text, size_t(sqlite3_column_bytes(m_statement, column))};
}

int64_t SqliteStatement::ColumnInteger(int column) const
{
    if (column < 0 || column >= ColumnCount())
        return 0;
    return sqlite3_column_int64(m_statement, column);
}

bool SqliteStatement::IsColumnNull(int column) const
{
    if (column < 0 || column >= ColumnCount())
        return true;
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

void SqliteStatement::Reset()
{
    // Reset clears the noted bind error, but sqlite3_reset keeps the bound values.
    m_bindError.reset();
    sqlite3_reset(m_statement);
}

/* ---- Opening and closing ---- */

SqliteConnection::SqliteConnection(sqlite3* connection) : m_connection(connection)
{
}

std::unique_ptr<SqliteConnection> SqliteConnection::Open(const fs::path& file, SqliteError& error)
{
    // Because SQLITE_OPEN_CREATE is passed, a missing file is created empty and then set up as a
    // writer.
    OwnedConnection connection = OpenFile(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
    if (!connection || !SetUpWriter(connection.get(), error))
        return nullptr;
    // Ownership passes from OwnedConnection only after setup succeeds, so every failure path above
    // closes the handle.
    return std::unique_ptr<SqliteConnection>(new SqliteConnection(connection.release()));
}

std::unique_ptr<SqliteConnection> SqliteConnection::OpenReadOnly(const fs::path& file, SqliteError& error)
{
    OwnedConnection connection = OpenFile(file, SQLITE_OPEN_READONLY, error);
    if (!connection || !ReadSchema(connection.get(), error))
        return nullptr;
    return std::unique_ptr<SqliteConnection>(new SqliteConnection(connection.release()));
}

std::vector<fs::path> SqliteConnection::FilesBeside(const fs::path& file)
{
    std::vector<fs::path> files;
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        fs::path beside = file;
        beside += suffix;
        std::error_code error;
        // symlink_status makes a dangling link count as present. A failed status query reports
        // "not found" and leaves the file off the list.
        if (fs::exists(fs::symlink_status(beside, error)))
            files.push_back(std::move(beside));
    }
    return files;
}

SqliteConnection::~SqliteConnection()
{
    // Cached statements are finalized before the close, so sqlite3_close_v2 can close at once
    // rather than wait for them.
    for (auto& [sql, cached] : m_statements)
        sqlite3_finalize(cached->statement);
    sqlite3_close_v2(m_connection);
}

/* ---- Statements and scripts ---- */

bool SqliteConnection::Execute(std::string_view sql, SqliteError& error)
{
    // The copy supplies the terminating NUL that sqlite3_exec needs, and every statement in the
    // text is run.
    return ExecuteText(m_connection, std::string(sql).c_str(), error);
}

std::optional<SqliteStatement> SqliteConnection::Prepare(std::string_view sql, SqliteError& error)
{
    auto found = m_statements.find(sql);
    // A cached entry that is already lent falls through, and `kept` is then false, so the caller
    // gets a one-off statement.
    if (found != m_statements.end() && !found->second->lent) {
        found->second->lent = true;
        return SqliteStatement(found->second->statement, found->second.get());
    }
    if (sql.size() > size_t(INT_MAX)) {
        error = MakeError(SqliteErrorKind::kOther, SQLITE_TOOBIG, "the statement is too long");
        return std::nullopt;
    }
    // Only a statement kept for reuse is marked persistent, so that SQLite
    // does not spend its small allocations on a one-off.
    const bool kept = found == m_statements.end();
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    // The explicit length lets SQLite stop at the view's end without needing a NUL; `tail` marks
    // where the first statement ended.
    const int code = sqlite3_prepare_v3(m_connection, sql.data(), int(sql.size()), kept ? SQLITE_PREPARE_PERSISTENT : 0,
                                        &statement, &tail);
    if (code != SQLITE_OK) {
        error = MakeError(m_connection, code);
        return std::nullopt;
    }
    // SQLite answers OK with no statement for text that holds only whitespace or comments.
    if (statement == nullptr) {
        error = MakeError(SqliteErrorKind::kOther, SQLITE_ERROR, "no statement to prepare");
        return std::nullopt;
    }
    // Any text after the first statement other than blanks is refused, so one Prepare yields
    // exactly one statement.
    if (!IsBlank(sql.substr(size_t(tail - sql.data())))) {
        sqlite3_finalize(statement);
        error = MakeError(SqliteErrorKind::kOther, SQLITE_ERROR, "more than one statement to prepare");
        return std::nullopt;
    }
    if (!kept)
        return SqliteStatement(statement, nullptr);
    auto cached = std::make_unique<SqliteDetail::CachedStatement>();
    cached->statement = statement;
    // The statement is marked lent at once, because it goes straight to the caller.
    cached->lent = true;
    SqliteDetail::CachedStatement* entry = cached.get();
    // The key is an owned copy, so the caller's text may end after Prepare.
    m_statements.emplace(std::string(sql), std::move(cached));
    return SqliteStatement(statement, entry);
}

/* ---- Checks ---- */

bool SqliteConnection::CheckIntegrity(SqliteError& error)
{
    // One line of findings is enough to call the file damaged.
    const std::optional<std::string> verdict = QueryText(m_connection, "PRAGMA quick_check(1)", error);
    if (!verdict)
        return false;
    if (*verdict == "ok")
        return true;
    // With quick_check(1), the first finding line becomes the message, with kind kDamaged.
    error = MakeError(SqliteErrorKind::kDamaged, SQLITE_CORRUPT, *verdict);
    return false;
}

bool SqliteConnection::CheckFullTextSearch(SqliteError& error)
{
    // FTS5 registers the SQL function fts5(), which hands out its interface;
    // compiling a call to it writes nothing.
    sqlite3_stmt* probe = nullptr;
    // Preparing fails with "no such function" when FTS5 was not built in; `probe` is then null,
    // which sqlite3_finalize accepts.
    const int code = sqlite3_prepare_v2(m_connection, "SELECT fts5(?1)", -1, &probe, nullptr);
    sqlite3_finalize(probe);
    if (code != SQLITE_OK) {
        error = MakeError(SqliteErrorKind::kOther, code,
                          std::string("this SQLite (") + sqlite3_libversion() + ") has no FTS5 full-text index");
        return false;
    }
    // SQLite numbers versions as X*1000000 + Y*1000 + Z, so 3'027'000 is 3.27.0.
    if (sqlite3_libversion_number() < kDiacriticsVersion) {
        error = MakeError(SqliteErrorKind::kOther, SQLITE_ERROR,
                          std::string("this SQLite (") + sqlite3_libversion() +
                              ") is too old to match letters without their accents");
        return false;
    }
    return true;
}

/* ---- Functions and settings ---- */

bool SqliteConnection::RegisterFunction(std::string_view name, int argumentCount, SqliteFunction function,
                                        SqliteError& error)
{
    // A function that is an empty std::function is refused here, like a count out of range.
    if (argumentCount < 0 || argumentCount > kSqliteMaxFunctionArguments || !function) {
        error = MakeError(SqliteErrorKind::kOther, SQLITE_MISUSE,
                          "a function takes 0 to " + std::to_string(kSqliteMaxFunctionArguments) + " arguments");
        return false;
    }
    // SQLite owns the copy from here, and deletes it even when the
    // registration fails.
    auto* owned = new SqliteFunction(std::move(function));
    // SQLITE_DETERMINISTIC promises that equal arguments give equal results, which the registered
    // function must keep.
    const int code = sqlite3_create_function_v2(m_connection, std::string(name).c_str(), argumentCount,
                                                SQLITE_UTF8 | SQLITE_DETERMINISTIC, owned, CallFunction, nullptr,
                                                nullptr, DeleteFunction);
    // No delete is done here: SQLite has already called DeleteFunction on `owned`.
    if (code != SQLITE_OK) {
        error = MakeError(m_connection, code);
        return false;
    }
    return true;
}

void SqliteConnection::SetBusyTimeout(std::chrono::milliseconds timeout)
{
    // A zero or negative timeout turns the busy handler off, so a locked database answers
    // SQLITE_BUSY at once.
    sqlite3_busy_timeout(m_connection, int(timeout.count()));
}

int64_t SqliteConnection::LastInsertedRowID() const
{
    return sqlite3_last_insert_rowid(m_connection);
}

int64_t SqliteConnection::ChangedRowCount() const
{
    // This counts the rows changed by the most recent completed INSERT, UPDATE or DELETE on this
    // connection.
    return sqlite3_changes64(m_connection);
}

/* ---- Transactions ---- */

std::optional<SqliteTransaction> SqliteTransaction::Begin(SqliteConnection& connection, SqliteError& error)
{
    // IMMEDIATE takes the write lock now, so a busy database fails here, after the busy timeout,
    // rather than at the first write inside the transaction.
    if (!ExecuteText(connection.m_connection, "BEGIN IMMEDIATE", error))
        return std::nullopt;
    return SqliteTransaction(connection);
}

SqliteTransaction::SqliteTransaction(SqliteTransaction&& other) noexcept
    : m_connection(std::exchange(other.m_connection, nullptr))
{
}

// A transaction that was committed or moved from has a null connection and rolls nothing back.
SqliteTransaction::~SqliteTransaction()
{
    // SQLite may already have rolled back on its own (a full disk, a
    // failed commit); a ROLLBACK then would only fail.
    if (m_connection != nullptr && sqlite3_get_autocommit(m_connection->m_connection) == 0)
        sqlite3_exec(m_connection->m_connection, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool SqliteTransaction::Commit(SqliteError& error)
{
    // The connection is taken first, so whatever the outcome the transaction counts as ended and
    // the destructor does not act again.
    SqliteConnection* connection = std::exchange(m_connection, nullptr);
    if (connection == nullptr) {
        error = MakeError(SqliteErrorKind::kOther, SQLITE_MISUSE, "the transaction has already ended");
        return false;
    }
    sqlite3* database = connection->m_connection;
    // Autocommit back on means no transaction is open: SQLite rolled it back on an earlier error.
    if (sqlite3_get_autocommit(database) != 0) {
        error = MakeError(SqliteErrorKind::kOther, SQLITE_ABORT, "the transaction was rolled back by an earlier error");
        return false;
    }
    if (ExecuteText(database, "COMMIT", error))
        return true;
    // A failed COMMIT, for example on SQLITE_BUSY, can leave the transaction open; the destructor
    // will no longer act, so it is rolled back here.
    if (sqlite3_get_autocommit(database) == 0)
        sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}
