// Importing the subscriptions of other feed readers from their own files:
// the readers of each file format, the table of sources (where a reader
// keeps its file and how to read it) and the import of one source into the
// tree. Every reader reads its whole file first and hands its outlines to
// the one import rule (ImportMapping.h), so a file that cannot be read
// changes nothing.
#pragma once

#include "importexport/OpmlImport.h"

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/* ---- What a reader gives ---- */

// The outlines of one file and the group its loose feeds go into when the
// file names one (an OPML title); empty leaves the source's own group.
struct ReaderDocument {
    std::vector<ImportOutline> outlines;
    std::string title;
};

/* ---- The readers of file contents ---- */
// Each reads a whole file held in memory. False, with a sentence for a
// person in `error`, when the text is not what the reader expects (binary,
// damaged, cut short); `document` is then not to be used. Addresses are
// given as written (the import rule normalises and refuses them); names and
// addresses have their character references decoded where the format has
// them. Cost: O(text).

// A NetNewsWire preferences property list, scanned line by line: an entry
// is taken only when a dictionary holds the keys home, name and rss in that
// order, each value on the line after its key. Every entry is loose.
bool ReadNetNewsWireSubscriptions(std::string_view text, ReaderDocument& document, std::string& error);

// Safari's bookmarks property list (XML form): every bookmark, at any depth,
// whose address uses the feed scheme ("feed://" read as "http://",
// "feeds://" as "https://"), named by its title. Every entry is loose.
bool ReadSafariFeedBookmarks(std::string_view text, ReaderDocument& document, std::string& error);

// A Firefox bookmarks.html: live bookmarks (their FEEDURL, the link as the
// home page) and every other bookmark whose address looks like a feed
// (LooksLikeFeedAddress). The bookmark folders give the depths; the
// contents of the toolbar and other-bookmarks folders count as the top.
bool ReadFirefoxBookmarks(std::string_view text, ReaderDocument& document, std::string& error);

// newsboat's urls file: one feed a line, its first tag that begins with
// neither "~" nor "!" as its folder and a "~" tag as its name; query, exec
// and filter lines, comments and blank lines are left out.
bool ReadNewsboatUrls(std::string_view text, ReaderDocument& document, std::string& error);

// Whether a bookmark's address names a feed: its path ends in .rss, .xml,
// .atom or .rdf, or it holds "/feed" or "/rss", ignoring case.
bool LooksLikeFeedAddress(std::string_view url);

// The text with its HTML character references resolved, named and numeric,
// to UTF-8. A text longer than a description field is given back as it is.
std::string DecodeReaderText(std::string_view text);

/* ---- The sources ---- */

// Where a reader may keep its file, most likely first; read from the
// environment (HOME and the XDG variables) at each call.
using ReaderPlaces = std::vector<std::filesystem::path> (*)();
// Reads a source's file whole into `document`; false with `error` set.
using ReaderFileRead = bool (*)(const std::filesystem::path& file, ReaderDocument& document, std::string& error);

// Adapts a reader that gives only outlines (a database reader) to the
// table's column.
template <bool (*Read)(const std::filesystem::path&, std::vector<ImportOutline>&, std::string&)>
bool ReadWithoutTitle(const std::filesystem::path& file, ReaderDocument& document, std::string& error)
{
    document.title.clear();
    return Read(file, document.outlines, error);
}

// One row of the source table:
//   key        names the source in logs, menu object names and tests
//   label      the reader's name as a person knows it
//   looseGroup the group of feeds outside every folder
//   places     where the reader keeps its file; null when the person picks it
//   read       how the file is read
struct ReaderSource {
    const char* key;
    const char* label;
    std::string_view looseGroup;
    ReaderPlaces places;
    ReaderFileRead read;
};

// Every source, the ones a person picks a file for first.
std::span<const ReaderSource> ReaderSources();

// The source of `key`; null when the table has none.
const ReaderSource* FindReaderSource(std::string_view key);

// A source whose file is there to read.
struct InstalledReaderSource {
    const ReaderSource* source;
    std::filesystem::path file; // its first existing place
};

// The sources with places whose file exists now, in table order. Cost: a
// few file checks per source.
std::vector<InstalledReaderSource> FindInstalledReaderSources();

// The largest file a reader reads; a bigger one is refused before reading.
constexpr uintmax_t kMaxReaderFileBytes = 16 * 1024 * 1024;

// Reads `file` whole for a text reader: refused when missing, larger than
// kMaxReaderFileBytes or unreadable. False with `error` set.
bool ReadReaderFile(const std::filesystem::path& file, std::string& text, std::string& error);

// Imports the source's `file` into `tree`: read whole, mapped by the import
// rule with the source's loose group (or the file's title), then added. On
// failure `tree` is untouched.
ImportReport ImportReaderFile(const ReaderSource& source, const std::filesystem::path& file, SubscriptionList*& tree);

// Imports an installed source from the file it was found at.
ImportReport ImportFromSource(const InstalledReaderSource& installed, SubscriptionList*& tree);
