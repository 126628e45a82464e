// Reading the subscriptions of two other feed readers out of their SQLite
// databases: QuiteRSS's feeds.db and RSS Guard's database.db. Each reader
// hands back the outlines of the import rule (ImportMapping.h), folders
// before their members; deciding and adding is the caller's. Only reading
// happens here: the other program's file is copied and never written.
#pragma once

#include "importexport/ImportMapping.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Folders nested deeper than this are given this depth: the import rule
// only asks which top-level folder an entry falls under.
constexpr uint32_t kMaxImportFolderDepth = 32;

// A database with more folders and feeds than this is refused as a whole.
constexpr size_t kMaxDatabaseImportEntries = 50'000;

// The folders and feeds of a QuiteRSS database (the feeds table), in the
// order QuiteRSS shows them; each feed named as the user named it there,
// with its site address. False with `error` set when the file cannot be
// read or is not such a database; `outlines` is then empty.
bool ReadQuiteRssDatabase(const std::filesystem::path& db, std::vector<ImportOutline>& outlines, std::string& error);

// The categories and feeds of an RSS Guard database (the Categories and
// Feeds tables of every account), each category's subcategories before its
// feeds. Feeds without an address (the mail accounts') are left out. False
// with `error` set as above.
bool ReadRssGuardDatabase(const std::filesystem::path& db, std::vector<ImportOutline>& outlines, std::string& error);

// Where the programs of Debian's packages keep their database, most likely
// first, whether or not the file exists: $XDG_DATA_HOME/QuiteRss/QuiteRss/
// feeds.db, and the Qt 4 builds' $XDG_DATA_HOME/data/QuiteRss/QuiteRss/
// feeds.db.
std::vector<std::filesystem::path> QuiteRssDatabasePlaces();

// $XDG_CONFIG_HOME/RSS Guard 4/database/database.db.
std::vector<std::filesystem::path> RssGuardDatabasePlaces();
