// Databases for the import tests, built with SQLite itself from the tables
// the real programs create (data/*.sql) and each test's own rows, and a
// one-line picture of what a reader handed back.
#pragma once

#include "importexport/ImportMapping.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

constexpr std::string_view kQuiteRssSchema = "quiterss-0.19.4.sql";
constexpr std::string_view kRssGuardSchema = "rssguard-4.0.4.sql";

// An open connection of the test's own, closed at the end of the scope.
class TestConnection {
public:
    explicit TestConnection(const std::filesystem::path& file)
    {
        if (sqlite3_open(file.c_str(), &m_db) != SQLITE_OK)
            throw std::runtime_error("cannot open " + file.string());
    }
    ~TestConnection() { sqlite3_close(m_db); }
    TestConnection(const TestConnection&) = delete;
    TestConnection& operator=(const TestConnection&) = delete;

    // Runs `sql` (any number of statements); the error text, empty on success.
    std::string Run(std::string_view sql)
    {
        char* message = nullptr;
        const std::string statements(sql);
        if (sqlite3_exec(m_db, statements.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
            return {};
        std::string text = message ? message : "failed";
        sqlite3_free(message);
        return text;
    }

private:
    sqlite3* m_db = nullptr;
};

inline std::string ReadFixture(std::string_view name)
{
    std::ifstream in(std::filesystem::path(VARNOKE_IMPORT_TEST_DATA) / name, std::ios::binary);
    if (!in)
        throw std::runtime_error("missing fixture " + std::string(name));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes `file` from the schema fixture and `rows`; throws when SQLite refuses.
inline void MakeDatabase(const std::filesystem::path& file, std::string_view schema, std::string_view rows)
{
    TestConnection connection(file);
    // Only the test reads it back, so no flush to the disk is awaited.
    connection.Run("PRAGMA synchronous = OFF;");
    for (const std::string& sql : {ReadFixture(schema), std::string(rows)}) {
        if (std::string error = connection.Run(sql); !error.empty())
            throw std::runtime_error("cannot build " + file.string() + ": " + error);
    }
}

// "name<url>@depth" (with "~home" when there is one), separated by " ".
inline std::string PictureOfOutlines(std::span<const ImportOutline> outlines)
{
    std::string picture;
    for (const ImportOutline& outline : outlines) {
        if (!picture.empty())
            picture += ' ';
        picture += outline.name;
        if (!outline.url.empty())
            picture += '<' + outline.url + '>';
        if (!outline.homeURL.empty())
            picture += '~' + outline.homeURL;
        picture += '@' + std::to_string(outline.depth);
    }
    return picture;
}
