// Reading another program's SQLite database without ever writing to it or
// holding a lock on it: the file (with its write-ahead log and rollback
// journal) is copied into a private folder and only the copy is opened.
// Only SELECT statements run. The importers read through this; nothing
// else in the core talks to Qt SQL.
//
//     std::string error;
//     std::unique_ptr<SqliteDatabase> db = SqliteDatabase::Open(file, error);
//     std::vector<SqliteRow> rows;
//     if (!db || !db->Select("SELECT id, title FROM feeds", rows, error))
//         return Fail(error);
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One column of a row: NULL, or its value as text (numbers written out,
// blobs as their bytes) and, when it reads as a whole number, as one.
struct SqliteValue {
    bool isNull = true;
    std::string text;
    std::optional<int64_t> integer;
};

struct SqliteRow {
    std::vector<SqliteValue> values;

    // The column's text; empty for NULL or a column past the end.
    const std::string& Text(size_t column) const;
    // The column's whole number; `fallback` for NULL, text that is not a
    // number, or a column past the end.
    int64_t Integer(size_t column, int64_t fallback) const;
};

// The most rows one Select hands back unless told otherwise.
constexpr size_t kMaxSqliteRows = 100'000;

class SqliteDatabase {
public:
    // Copies `file` (and a "-wal" or "-journal" beside it) into a private
    // folder and opens the copy; null with `error` set when the file is
    // missing, is not a regular file, cannot be copied, or is not a SQLite
    // database (the errors here and below are phrases about the file,
    // without its path, for the caller's sentence). A write transaction of another program on `file` neither
    // blocks nor shows: the copy reads as of its last commit. Cost: one copy
    // of the file and its log.
    static std::unique_ptr<SqliteDatabase> Open(const std::filesystem::path& file, std::string& error);

    ~SqliteDatabase(); // closes the connection and removes the copy
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // The column names of `table` in their order; empty when there is no
    // such table (or it cannot be read: then `error` says why).
    std::vector<std::string> Columns(std::string_view table, std::string& error) const;

    // Runs one SELECT and puts its rows into `rows`; false with `error` set
    // when the statement fails (no such table or column, a damaged file) or
    // yields more than `maxRows` rows. Any other statement is refused.
    bool Select(std::string_view sql, std::vector<SqliteRow>& rows, std::string& error,
                size_t maxRows = kMaxSqliteRows) const;

    // The file this was opened from, for messages.
    const std::filesystem::path& Source() const { return m_source; }

private:
    SqliteDatabase(std::filesystem::path source, std::filesystem::path copyFolder, std::string connection);

    std::filesystem::path m_source;
    std::filesystem::path m_copyFolder;
    std::string m_connection; // the Qt SQL connection's name, unique to this object
};
