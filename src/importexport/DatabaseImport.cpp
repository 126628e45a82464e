// The two database readers share one step: rows that name their parent
// folder by key are put into document order by a walk from the top. The
// walk keeps its own stack, so a deep chain cannot exhaust the call stack,
// and marks what it has visited, so a damaged database whose folders name
// each other as parents still ends, with every feed kept.
#include "importexport/DatabaseImport.h"

#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/SqliteDatabase.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace fs = std::filesystem;

namespace {

// One row of the source: a folder (with the key its members name) or a feed.
struct SourceEntry {
    std::optional<int64_t> folderKey; // set for a folder
    int64_t parentKey = 0;
    ImportOutline outline; // depth set by the walk
};

/* ---- Putting rows into document order ---- */

class ParentWalk {
public:
    ParentWalk(std::vector<SourceEntry>& entries, int64_t topKey) : m_entries(entries), m_visited(entries.size())
    {
        for (size_t index = 0; index < entries.size(); ++index) {
            if (entries[index].folderKey)
                m_folders.emplace(*entries[index].folderKey, index);
        }
        for (size_t index = 0; index < entries.size(); ++index) {
            const SourceEntry& entry = entries[index];
            const auto parent = m_folders.find(entry.parentKey);
            // A missing parent, or a folder its own parent, puts the entry at the top.
            if (entry.parentKey == topKey || parent == m_folders.end() || parent->second == index)
                m_top.push_back(index);
            else
                m_members[entry.parentKey].push_back(index);
        }
    }

    std::vector<ImportOutline> Outlines()
    {
        for (size_t index : m_top)
            WalkFrom(index);
        // What is left hangs on folders whose parents form a loop; each loop
        // is broken at one of its folders, which goes to the top.
        for (size_t index = 0; index < m_entries.size(); ++index) {
            if (m_visited[index] || !m_entries[index].folderKey)
                continue;
            const size_t member = LoopMember(index);
            LogInfo("import: the folder \"%.80s\" is its own ancestor; it is put at the top",
                    m_entries[member].outline.name.c_str());
            WalkFrom(member);
        }
        return std::move(m_outlines);
    }

private:
    // A folder of the loop that the unvisited folder `index` hangs from:
    // its parents are climbed until one comes round again. Every folder on
    // the way has a parent, or the walk from the top would have reached it.
    size_t LoopMember(size_t index) const
    {
        std::unordered_set<size_t> climbed;
        while (climbed.insert(index).second)
            index = m_folders.at(m_entries[index].parentKey);
        return index;
    }

    void WalkFrom(size_t start)
    {
        std::vector<std::pair<size_t, uint32_t>> stack{{start, 0}};
        while (!stack.empty()) {
            const auto [index, depth] = stack.back();
            stack.pop_back();
            if (m_visited[index])
                continue;
            m_visited[index] = true;
            SourceEntry& entry = m_entries[index];
            entry.outline.depth = std::min(depth, kMaxImportFolderDepth);
            m_outlines.push_back(std::move(entry.outline));
            if (!entry.folderKey)
                continue;
            const auto members = m_members.find(*entry.folderKey);
            if (members == m_members.end())
                continue;
            const uint32_t memberDepth = depth < kMaxImportFolderDepth ? depth + 1 : depth;
            for (auto member = members->second.rbegin(); member != members->second.rend(); ++member)
                stack.emplace_back(*member, memberDepth);
        }
    }

    std::vector<SourceEntry>& m_entries;
    std::vector<bool> m_visited;
    std::unordered_map<int64_t, size_t> m_folders;              // folder key -> its entry
    std::unordered_map<int64_t, std::vector<size_t>> m_members; // folder key -> members in source order
    std::vector<size_t> m_top;
    std::vector<ImportOutline> m_outlines;
};

/* ---- Reading the tables ---- */

// Sets `error` and empties `outlines`; for every way out that fails.
bool Refuse(const fs::path& db, std::string_view program, const std::string& why, std::vector<ImportOutline>& outlines,
            std::string& error)
{
    outlines.clear();
    error = "cannot import the " + std::string(program) + " database " + db.string() + ": " + why;
    return false;
}

// "" when `table` has every one of `columns`, else what is missing.
std::string MissingColumns(const SqliteDatabase& database, std::string_view table,
                           std::initializer_list<std::string_view> columns, std::vector<std::string>& present)
{
    std::string error;
    present = database.Columns(table, error);
    if (!error.empty())
        return error;
    if (present.empty())
        return "it has no table " + std::string(table);
    for (std::string_view column : columns) {
        if (std::find(present.begin(), present.end(), column) == present.end())
            return "its table " + std::string(table) + " has no column " + std::string(column);
    }
    return {};
}

bool HasColumn(const std::vector<std::string>& columns, std::string_view name)
{
    return std::find(columns.begin(), columns.end(), name) != columns.end();
}

bool SelectEntries(const SqliteDatabase& database, const std::string& sql, std::vector<SqliteRow>& rows,
                   std::string& error)
{
    if (database.Select(sql, rows, error, kMaxDatabaseImportEntries))
        return true;
    if (error.starts_with("more than"))
        error = "it holds more than " + std::to_string(kMaxDatabaseImportEntries) + " feeds and folders";
    return false;
}

constexpr std::string_view kQuiteRss = "QuiteRSS";
constexpr std::string_view kRssGuard = "RSS Guard";
// The parent key of entries at the top of each program's tree.
constexpr int64_t kQuiteRssTopKey = 0;
constexpr int64_t kRssGuardTopKey = -1;

} // namespace

/* ---- QuiteRSS ---- */

// One table, "feeds", holds folders and feeds alike (schema of QuiteRSS
// 0.19.4, database version 17): a folder is a row without an xmlUrl;
// parentId names the folder a row is in (0 at the top) and rowToParent its
// place there; text is the name the user sees, title the feed's own.
bool ReadQuiteRssDatabase(const fs::path& db, std::vector<ImportOutline>& outlines, std::string& error)
{
    outlines.clear();
    std::string why;
    std::unique_ptr<SqliteDatabase> database = SqliteDatabase::Open(db, why);
    if (!database)
        return Refuse(db, kQuiteRss, why, outlines, error);
    std::vector<std::string> columns;
    why = MissingColumns(*database, "feeds", {"id", "text", "title", "xmlUrl", "htmlUrl", "parentId", "rowToParent"},
                         columns);
    if (!why.empty())
        return Refuse(db, kQuiteRss, why, outlines, error);
    std::vector<SqliteRow> rows;
    if (!SelectEntries(*database,
                       "SELECT id, text, title, xmlUrl, htmlUrl, parentId FROM feeds ORDER BY rowToParent, id", rows,
                       why))
        return Refuse(db, kQuiteRss, why, outlines, error);

    std::vector<SourceEntry> entries;
    entries.reserve(rows.size());
    for (const SqliteRow& row : rows) {
        SourceEntry entry;
        entry.parentKey = row.Integer(5, kQuiteRssTopKey);
        entry.outline.name = row.Text(1).empty() ? row.Text(2) : row.Text(1);
        entry.outline.url = row.Text(3);
        entry.outline.homeURL = row.Text(4);
        if (entry.outline.url.empty()) {
            const std::optional<int64_t> key = row.values.empty() ? std::nullopt : row.values[0].integer;
            if (!key) {
                LogInfo("import: a QuiteRSS folder without a number is skipped");
                continue;
            }
            entry.folderKey = key;
        }
        entries.push_back(std::move(entry));
    }
    outlines = ParentWalk(entries, kQuiteRssTopKey).Outlines();
    return true;
}

/* ---- RSS Guard ---- */

// Two tables (schema of RSS Guard 4.0.4, schema_version 1): Categories with
// parent_id (-1 at the top of its account), and Feeds with category (-1 at
// the top) and source, the feed's address. Later versions add an "ordr"
// column to both for the order the user gave; without it, the order of
// creation is the order.
bool ReadRssGuardDatabase(const fs::path& db, std::vector<ImportOutline>& outlines, std::string& error)
{
    outlines.clear();
    std::string why;
    std::unique_ptr<SqliteDatabase> database = SqliteDatabase::Open(db, why);
    if (!database)
        return Refuse(db, kRssGuard, why, outlines, error);
    std::vector<std::string> categoryColumns;
    std::vector<std::string> feedColumns;
    why = MissingColumns(*database, "Categories", {"id", "parent_id", "title", "account_id"}, categoryColumns);
    if (why.empty())
        why = MissingColumns(*database, "Feeds", {"id", "title", "category", "source", "account_id"}, feedColumns);
    if (!why.empty())
        return Refuse(db, kRssGuard, why, outlines, error);

    const std::string categoryOrder = HasColumn(categoryColumns, "ordr") ? "account_id, ordr, id" : "account_id, id";
    const std::string feedOrder = HasColumn(feedColumns, "ordr") ? "account_id, ordr, id" : "account_id, id";
    std::vector<SqliteRow> categories;
    std::vector<SqliteRow> feeds;
    if (!SelectEntries(*database, "SELECT id, parent_id, title FROM Categories ORDER BY " + categoryOrder, categories,
                       why) ||
        !SelectEntries(*database, "SELECT id, category, title, source FROM Feeds ORDER BY " + feedOrder, feeds, why))
        return Refuse(db, kRssGuard, why, outlines, error);
    if (categories.size() + feeds.size() > kMaxDatabaseImportEntries)
        return Refuse(db, kRssGuard,
                      "it holds more than " + std::to_string(kMaxDatabaseImportEntries) + " feeds and folders",
                      outlines, error);

    std::vector<SourceEntry> entries;
    entries.reserve(categories.size() + feeds.size());
    for (const SqliteRow& row : categories) {
        const std::optional<int64_t> key = row.values.empty() ? std::nullopt : row.values[0].integer;
        if (!key) {
            LogInfo("import: an RSS Guard category without a number is skipped");
            continue;
        }
        SourceEntry entry;
        entry.folderKey = key;
        entry.parentKey = row.Integer(1, kRssGuardTopKey);
        entry.outline.name = row.Text(2);
        entries.push_back(std::move(entry));
    }
    size_t withoutAddress = 0;
    for (const SqliteRow& row : feeds) {
        if (row.Text(3).empty()) {
            ++withoutAddress;
            continue;
        }
        SourceEntry entry;
        entry.parentKey = row.Integer(1, kRssGuardTopKey);
        entry.outline.name = row.Text(2);
        entry.outline.url = row.Text(3);
        entries.push_back(std::move(entry));
    }
    if (withoutAddress > 0)
        LogInfo("import: %zu RSS Guard feeds without an address are left out", withoutAddress);
    outlines = ParentWalk(entries, kRssGuardTopKey).Outlines();
    return true;
}

/* ---- Where the databases are ---- */

std::vector<fs::path> QuiteRssDatabasePlaces()
{
    const fs::path data = GetXDGDataHome();
    return {data / "QuiteRss" / "QuiteRss" / "feeds.db", data / "data" / "QuiteRss" / "QuiteRss" / "feeds.db"};
}

std::vector<fs::path> RssGuardDatabasePlaces()
{
    return {GetXDGConfigHome() / "RSS Guard 4" / "database" / "database.db"};
}
