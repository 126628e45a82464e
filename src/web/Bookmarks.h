// The user's web bookmarks: titles and addresses in insertion order, kept
// for the whole run and stored as the text file "Bookmarks" in the support
// folder, one "title TAB address" line each. The menus and the editor
// dialog live in the web window's folder; this file owns the list, its file
// and what happens when that file is damaged.
#pragma once

#include "platform/Status.h"
#include "web/WebText.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Bookmark {
    std::string title;
    std::string url;
};

// A file larger than this is not a list of bookmarks a person made.
constexpr size_t kBookmarksFileLimit = 4 * 1024 * 1024;
constexpr char kBookmarksFileName[] = "Bookmarks";

/* ---- The file's text ---- */

// What a reading of the file's bytes found: the entries, and how many
// lines could not be read as an entry (no TAB, no address, an address too
// long, bytes that are not UTF-8). Lines end at CR, LF or CR LF; a line
// without its line end at the end of the data is read the same, so each
// line is one entry or none and never runs into the next.
struct BookmarksText {
    std::vector<Bookmark> entries;
    size_t damagedLines = 0;
};
BookmarksText ReadBookmarksText(std::string_view data);
// The file's bytes for `entries`: "title\taddress\n" each, in order.
std::string WriteBookmarksText(const std::vector<Bookmark>& entries);

/* ---- The list ---- */

// How the last load went.
enum class BookmarksLoadResult {
    kLoaded,     // read whole (or no file yet)
    kDamaged,    // some lines could not be read: the file was kept aside
    kTooLarge,   // not read at all: the file was kept aside
    kUnreadable, // not read at all (a folder, no permission): saving is refused
};

// Empties the list and loads the file; called once at start.
BookmarksLoadResult InitBookmarks();
// Reads the file into the list (replacing it). Never writes the file: a
// file with damage is first copied to "Bookmarks.damaged" beside it, and
// until that copy exists (or when the file could not be read at all)
// saving is refused, so nothing the user had is overwritten unseen.
BookmarksLoadResult LoadBookmarks();
// A sentence for the user about the last load; empty when it went well.
const std::string& BookmarksProblem();
// Rewrites the file atomically from the list.
OSStatus SaveBookmarks();

size_t CountBookmarks();
// Empty for an index past the end.
std::string GetBookmarkTitle(size_t index);
std::string GetBookmarkURL(size_t index);
// Appends an entry and saves. kParamErr (and nothing added) for an address
// that CleanWebAddress refuses.
OSStatus AddBookmark(std::string_view title, std::string_view url);
// Removes the entry at `index` (later ones move up) and saves; kParamErr
// for an index past the end.
OSStatus DeleteBookmark(size_t index);
// Replaces the title and address of the entry at `index` and saves;
// kParamErr for an index past the end or a refused address.
OSStatus ChangeBookmark(size_t index, std::string_view title, std::string_view url);

// The file's place: "Bookmarks" in the support folder.
std::filesystem::path GetBookmarksFile();
