// The read-only SQLite reader on Qt SQL. Why a copy: opening the owner's
// file, even read-only, takes a shared lock that makes the owner's next
// commit wait or fail, may create "-shm" and "-wal" files beside it, and
// cannot roll back a journal left by a crash. The private copy is opened
// read-write only so that SQLite can replay the copied log or roll back the
// copied journal on it; the connection is then set to query only.
#include "platform/SqliteDatabase.h"

#include "platform/QtText.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};
constexpr const char* kDriverName = "QSQLITE";
// How long a statement waits for a lock on the private copy; nothing else
// opens it, so this only bounds a surprise.
constexpr const char* kConnectOptions = "QSQLITE_BUSY_TIMEOUT=1000";
constexpr const char* kCopyName = "copy.db";
// The logs SQLite keeps beside a database: a write-ahead log holds commits
// not yet in the file, a rollback journal what a crash or an open write
// transaction must undo.
constexpr std::string_view kLogSuffixes[] = {"-wal", "-journal"};

std::atomic<uint64_t> gConnectionCount{0};

std::string Describe(const QSqlError& error)
{
    std::string text = error.databaseText().toStdString();
    if (text.empty())
        text = error.text().toStdString();
    return text.empty() ? std::string("unknown SQLite error") : text;
}

// "" when `file` starts like a SQLite database, else why not.
std::string CheckHeader(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return "cannot be read";
    std::string header(kSqliteHeader.size(), '\0');
    in.read(header.data(), std::streamsize(header.size()));
    if (in.gcount() == 0)
        return "is empty, not a database";
    if (size_t(in.gcount()) < header.size() || header != kSqliteHeader)
        return "is not a SQLite database";
    return {};
}

// A new folder only this user can enter; empty on failure.
fs::path MakePrivateFolder()
{
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (error)
        return {};
    std::string pattern = (temporary / "varnoke-sqlite-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

// Copies the database and the logs beside it into `folder`; false with
// `error` set.
bool CopyDatabase(const fs::path& file, const fs::path& folder, std::string& error)
{
    std::error_code copyError;
    fs::copy_file(file, folder / kCopyName, copyError);
    if (copyError) {
        error = "it cannot be copied: " + copyError.message();
        return false;
    }
    for (std::string_view suffix : kLogSuffixes) {
        fs::path log = file;
        log += suffix;
        std::error_code statError;
        if (!fs::is_regular_file(log, statError))
            continue;
        fs::copy_file(log, folder / (std::string(kCopyName) + std::string(suffix)), copyError);
        if (copyError) {
            error = "its " + std::string(suffix.substr(1)) + " file cannot be copied: " + copyError.message();
            return false;
        }
    }
    return true;
}

SqliteValue ToValue(const QVariant& variant)
{
    SqliteValue value;
    if (variant.isNull())
        return value;
    value.isNull = false;
    switch (variant.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
        value.integer = variant.toLongLong();
        value.text = std::to_string(*value.integer);
        return value;
    case QMetaType::ULongLong:
        value.integer = int64_t(variant.toULongLong());
        value.text = std::to_string(variant.toULongLong());
        return value;
    case QMetaType::Double: {
        const double number = variant.toDouble();
        value.text = variant.toString().toStdString();
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9.0e18)
            value.integer = int64_t(number);
        return value;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = variant.toByteArray();
        value.text.assign(bytes.constData(), size_t(bytes.size()));
        break;
    }
    default:
        value.text = variant.toString().toStdString();
        break;
    }
    int64_t number = 0;
    const char* end = value.text.data() + value.text.size();
    const auto [stop, status] = std::from_chars(value.text.data(), end, number);
    if (status == std::errc() && stop == end && !value.text.empty())
        value.integer = number;
    return value;
}

bool IsSelect(std::string_view sql)
{
    while (!sql.empty() && (sql.front() == ' ' || sql.front() == '\n' || sql.front() == '\t'))
        sql.remove_prefix(1);
    constexpr std::string_view kSelect = "select";
    if (sql.size() < kSelect.size())
        return false;
    for (size_t i = 0; i < kSelect.size(); ++i) {
        if ((sql[i] | 0x20) != kSelect[i])
            return false;
    }
    return true;
}

// Runs `query` (prepared and bound) and collects its rows.
bool CollectRows(QSqlQuery& query, std::vector<SqliteRow>& rows, std::string& error, size_t maxRows)
{
    rows.clear();
    if (!query.exec()) {
        error = Describe(query.lastError());
        return false;
    }
    const int columns = query.record().count();
    while (query.next()) {
        if (rows.size() == maxRows) {
            error = "more than " + std::to_string(maxRows) + " rows";
            rows.clear();
            return false;
        }
        SqliteRow row;
        row.values.reserve(size_t(columns));
        for (int column = 0; column < columns; ++column)
            row.values.push_back(ToValue(query.value(column)));
        rows.push_back(std::move(row));
    }
    // A damaged page found half-way ends the loop as if the rows ran out.
    if (query.lastError().isValid()) {
        error = Describe(query.lastError());
        rows.clear();
        return false;
    }
    return true;
}

} // namespace

/* ---- Rows ---- */

const std::string& SqliteRow::Text(size_t column) const
{
    static const std::string kEmpty;
    return column < values.size() ? values[column].text : kEmpty;
}

int64_t SqliteRow::Integer(size_t column, int64_t fallback) const
{
    if (column >= values.size() || !values[column].integer)
        return fallback;
    return *values[column].integer;
}

/* ---- Opening and closing ---- */

SqliteDatabase::SqliteDatabase(fs::path source, fs::path copyFolder, std::string connection)
    : m_source(std::move(source)), m_copyFolder(std::move(copyFolder)), m_connection(std::move(connection))
{
}

std::unique_ptr<SqliteDatabase> SqliteDatabase::Open(const fs::path& file, std::string& error)
{
    std::error_code statError;
    const fs::file_status status = fs::status(file, statError);
    if (!fs::exists(status)) {
        error = "it does not exist";
        return nullptr;
    }
    if (!fs::is_regular_file(status)) {
        error = "it is not a file";
        return nullptr;
    }
    if (std::string why = CheckHeader(file); !why.empty()) {
        error = "it " + why;
        return nullptr;
    }
    if (!QSqlDatabase::isDriverAvailable(kDriverName)) {
        error = "the SQLite driver of Qt SQL is not installed";
        return nullptr;
    }
    const fs::path folder = MakePrivateFolder();
    if (folder.empty()) {
        error = "no temporary folder can be made for its copy";
        return nullptr;
    }
    const std::string connection = "varnoke-sqlite-" + std::to_string(++gConnectionCount);
    // From here on the destructor closes the connection and removes the copy.
    std::unique_ptr<SqliteDatabase> database(new SqliteDatabase(file, folder, connection));
    if (!CopyDatabase(file, folder, error))
        return nullptr;

    QSqlDatabase db = QSqlDatabase::addDatabase(kDriverName, ToQString(connection));
    db.setDatabaseName(ToQString((folder / kCopyName).string()));
    db.setConnectOptions(kConnectOptions);
    if (!db.open()) {
        error = Describe(db.lastError());
        return nullptr;
    }
    // The first read of the schema finds a file that only starts like a
    // database, and replays or rolls back the copied log.
    std::vector<SqliteRow> rows;
    std::string why;
    if (!database->Select("SELECT count(*) FROM sqlite_master", rows, why)) {
        error = why;
        return nullptr;
    }
    QSqlQuery pragma(db);
    if (!pragma.exec("PRAGMA query_only = ON")) {
        error = Describe(pragma.lastError());
        return nullptr;
    }
    return database;
}

SqliteDatabase::~SqliteDatabase()
{
    const QString name = ToQString(m_connection);
    if (QSqlDatabase::contains(name)) {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    std::error_code error;
    fs::remove_all(m_copyFolder, error);
}

/* ---- Reading ---- */

std::vector<std::string> SqliteDatabase::Columns(std::string_view table, std::string& error) const
{
    std::vector<std::string> names;
    QSqlQuery query(QSqlDatabase::database(ToQString(m_connection), false));
    query.setForwardOnly(true);
    if (!query.prepare("SELECT name FROM pragma_table_info(?)")) {
        error = Describe(query.lastError());
        return names;
    }
    query.addBindValue(ToQString(table));
    std::vector<SqliteRow> rows;
    if (!CollectRows(query, rows, error, kMaxSqliteRows))
        return names;
    for (const SqliteRow& row : rows)
        names.push_back(row.Text(0));
    return names;
}

bool SqliteDatabase::Select(std::string_view sql, std::vector<SqliteRow>& rows, std::string& error,
                            size_t maxRows) const
{
    rows.clear();
    if (!IsSelect(sql)) {
        error = "only SELECT statements are run on another program's database";
        return false;
    }
    QSqlQuery query(QSqlDatabase::database(ToQString(m_connection), false));
    query.setForwardOnly(true);
    if (!query.prepare(ToQString(sql))) {
        error = Describe(query.lastError());
        return false;
    }
    return CollectRows(query, rows, error, maxRows);
}
