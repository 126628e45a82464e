// The read-only SQLite reader: values as text and numbers, statements that
// would write refused, several databases open at once, and the private copy
// gone once the reader is.
#include "platform/SqliteDatabase.h"
#include "support/ScratchSpace.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Builds the database with plain SQLite calls, without the class under test; a failing ASSERT_EQ
// returns from this void helper before exec runs.
void MakeDatabase(const fs::path& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int status = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    EXPECT_EQ(status, SQLITE_OK) << (message ? message : "");
    // sqlite3_free does nothing when given the null message that a successful exec leaves.
    sqlite3_free(message);
    sqlite3_close(db);
}

class SqliteReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_scratch / "tmp");
        m_file = m_scratch / "data.db";
        // Ten rows of one value each: an integer, text, a whole real, a fractional real, a blob,
        // NULL, digit-only text, text with a trailing letter, text with a leading space and the
        // smallest 64-bit integer.
        MakeDatabase(m_file,
                     "CREATE TABLE t(id INTEGER PRIMARY KEY, v);"
                     "INSERT INTO t(v) VALUES (7), ('text'), (2.0), (2.5), (x'00ff41'), (NULL), ('42'),"
                     "('4x'), (' 5'), (-9223372036854775808);");
    }

    ScratchFolder m_scratch;
    // The private copies go into a temporary folder of the test's own.
    ScopedVariable m_temporary{"TMPDIR", (m_scratch / "tmp").string()};
    fs::path m_file;
};

TEST_F(SqliteReader, ValuesReadAsTextAndWholeNumbers)
{
    std::string error;
    std::unique_ptr<SqliteDatabase> db = SqliteDatabase::Open(m_file, error);
    ASSERT_TRUE(db) << error;
    std::vector<SqliteRow> rows;
    ASSERT_TRUE(db->Select("SELECT v FROM t ORDER BY id", rows, error)) << error;
    struct Expected {
        bool isNull;
        std::string text;
        int64_t integer; // -1 for "not a whole number"
    };
    // 2.0 reads as "2" and as 2, while 2.5 has no whole value; text counts as a number only when
    // it is all digits, so '42' gives 42 but '4x' and ' 5' give the fallback.
    const Expected expected[] = {
        {false, "7", 7},
        {false, "text", -1},
        {false, "2", 2},
        {false, "2.5", -1},
        {false,
         std::string("\0\xff"
                     "A",
                     3),
         -1},
        {true, "", -1},
        {false, "42", 42},
        {false, "4x", -1},
        {false, " 5", -1},
        {false, "-9223372036854775808", INT64_MIN},
    };
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t index = 0; index < rows.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(rows[index].values.at(0).isNull, expected[index].isNull);
        EXPECT_EQ(rows[index].Text(0), expected[index].text);
        EXPECT_EQ(rows[index].Integer(0, -1), expected[index].integer);
        // Column 1 is past the single selected column, so Text gives an empty string and Integer
        // gives its fallback.
        EXPECT_EQ(rows[index].Text(1), "");
        EXPECT_EQ(rows[index].Integer(1, -3), -3);
    }
}

TEST_F(SqliteReader, OnlyReadingStatementsRun)
{
    std::string error;
    std::unique_ptr<SqliteDatabase> db = SqliteDatabase::Open(m_file, error);
    ASSERT_TRUE(db) << error;
    std::vector<SqliteRow> rows;
    // Each statement writes, either outright, after a reading statement, or inside a WITH clause;
    // every one must be refused with a message.
    for (const char* sql : {"DELETE FROM t", "SELECT 1; DELETE FROM t", "PRAGMA writable_schema = 1",
                            "select 1 where 0; drop table t", "WITH x AS (SELECT 1) DELETE FROM t"}) {
        SCOPED_TRACE(sql);
        error.clear();
        EXPECT_FALSE(db->Select(sql, rows, error));
        EXPECT_FALSE(error.empty());
    }
    ASSERT_TRUE(db->Select("SELECT count(*) FROM t", rows, error)) << error;
    // The count is still 10, so none of the refused statements changed the table.
    EXPECT_EQ(rows.at(0).Integer(0, -1), 10);
}

TEST_F(SqliteReader, TooManyRowsAreRefused)
{
    std::string error;
    std::unique_ptr<SqliteDatabase> db = SqliteDatabase::Open(m_file, error);
    ASSERT_TRUE(db) << error;
    std::vector<SqliteRow> rows;
    // The limit is inclusive: the 10 rows pass at a limit of 10, and the same query fails at 9.
    EXPECT_TRUE(db->Select("SELECT id FROM t", rows, error, 10));
    EXPECT_FALSE(db->Select("SELECT id FROM t", rows, error, 9));
    EXPECT_NE(error.find("more than 9 rows"), std::string::npos) << error;
    // After the failure the vector is empty, holding neither the rows read before the limit nor
    // the ten from the previous call.
    EXPECT_TRUE(rows.empty());
}

TEST_F(SqliteReader, ColumnsOfATableAndOfNone)
{
    std::string error;
    std::unique_ptr<SqliteDatabase> db = SqliteDatabase::Open(m_file, error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(db->Columns("t", error), (std::vector<std::string>{"id", "v"}));
    // Table names match regardless of case.
    EXPECT_EQ(db->Columns("T", error), (std::vector<std::string>{"id", "v"}));
    EXPECT_TRUE(db->Columns("missing", error).empty());
    // A name that carries SQL gives no columns, and the next line shows the table still has both
    // of them.
    EXPECT_TRUE(db->Columns("t'); DROP TABLE t; --", error).empty());
    EXPECT_EQ(db->Columns("t", error).size(), 2u);
}

TEST_F(SqliteReader, DatabasesOpenTogetherAndLeaveNoCopy)
{
    const fs::path other = m_scratch / "other.db";
    MakeDatabase(other, "CREATE TABLE u(name TEXT); INSERT INTO u VALUES ('other');");
    std::string error;
    std::unique_ptr<SqliteDatabase> first = SqliteDatabase::Open(m_file, error);
    std::unique_ptr<SqliteDatabase> second = SqliteDatabase::Open(other, error);
    ASSERT_TRUE(first && second) << error;
    // Each open reader keeps one private copy in the test's temporary folder, so two readers give
    // two entries.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_scratch / "tmp"), fs::directory_iterator()), 2);
    first.reset();
    std::vector<SqliteRow> rows;
    // Dropping the first reader leaves the second one working.
    ASSERT_TRUE(second->Select("SELECT name FROM u", rows, error)) << error;
    EXPECT_EQ(rows.at(0).Text(0), "other");
    second.reset();
    // Once both readers are gone, no copy is left.
    EXPECT_TRUE(fs::is_empty(m_scratch / "tmp"));
}

} // namespace
