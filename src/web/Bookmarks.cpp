// The bookmark list and its file. The list is module state, touched only
// through the functions below; every change is saved at once, atomically.
#include "web/Bookmarks.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Log.h"

#include <system_error>

namespace {

// The list in insertion order. LoadBookmarks replaces it whole, and AddBookmark, DeleteBookmark
// and ChangeBookmark each edit it first and then call SaveBookmarks, so the file follows every
// change that is allowed to be saved.
std::vector<Bookmark> gBookmarks;
// The sentence BookmarksProblem returns. Each load clears it and only NoteProblem sets it, so it
// always describes the last load and never a failed save.
std::string gBookmarksProblem;
// False while a damaged or unreadable file has no copy kept aside: the
// list then holds less than the file, and a save would lose the rest.
bool gBookmarksSaveAllowed = true;

void NoteProblem(std::string problem)
{
    gBookmarksProblem = std::move(problem);
    LogFailure("%s", gBookmarksProblem.c_str());
}

// Keeps the file aside before any save may replace it.
void KeepAside(const std::filesystem::path& file, const std::string& what)
{
    // The copy decides whether later saves may replace the file. Without it the lines that could
    // not be read would exist nowhere else.
    gBookmarksSaveAllowed = KeepDamagedFileCopy(file);
    std::string copy = file.string() + ".damaged";
    if (gBookmarksSaveAllowed)
        NoteProblem("The bookmarks file " + file.string() + " " + what + ". A copy of it was kept as " + copy +
                    "; new bookmarks are saved without the lost part.");
    else
        NoteProblem("The bookmarks file " + file.string() + " " + what +
                    " and no copy of it could be made. Bookmarks are not saved until it is moved away.");
}

} // namespace

/* ---- The file's text ---- */

BookmarksText ReadBookmarksText(std::string_view data)
{
    BookmarksText text;
    ForEachTextLine(data, [&](std::string_view line) {
        if (line.empty())
            return;
        // A line is an entry only with exactly one TAB. For example, "Title TAB address" gives one
        // entry, while a line with no TAB or with two TABs counts as one damaged line.
        size_t tab = line.find('\t');
        // The writer never puts a TAB into an address: a second one is damage.
        bool oneTab = tab != std::string_view::npos && line.find('\t', tab + 1) == std::string_view::npos;
        std::optional<std::string> url = oneTab ? CleanWebAddress(line.substr(tab + 1)) : std::nullopt;
        // The UTF-8 check covers the whole line, title included, so a bad byte in the title alone
        // also makes the line damaged.
        if (!url || !IsValidUTF8(line)) {
            ++text.damagedLines;
            return;
        }
        text.entries.push_back({CleanWebTitle(line.substr(0, tab)), std::move(*url)});
    });
    return text;
}

// Gives the text ReadBookmarksText reads back: one line per entry, each ending in LF, the last one
// included. An empty list gives empty text.
std::string WriteBookmarksText(const std::vector<Bookmark>& entries)
{
    std::string data;
    for (const Bookmark& entry : entries) {
        data += entry.title;
        data += '\t';
        data += entry.url;
        data += '\n';
    }
    return data;
}

/* ---- The list ---- */

std::filesystem::path GetBookmarksFile()
{
    return GetUserSupportFolder() / kBookmarksFileName;
}

BookmarksLoadResult InitBookmarks()
{
    gBookmarks.clear();
    return LoadBookmarks();
}

BookmarksLoadResult LoadBookmarks()
{
    gBookmarks.clear();
    gBookmarksProblem.clear();
    // Each load starts out allowed to save, so loading again after the file was moved away or
    // repaired lifts an earlier refusal.
    gBookmarksSaveAllowed = true;
    std::filesystem::path file = GetBookmarksFile();
    std::error_code error;
    // With the error_code form, a failed status call gives a type other than regular. That
    // failure, like a folder, lands in the kUnreadable branch below.
    std::filesystem::file_status status = std::filesystem::status(file, error);
    // No file yet: the list stays empty, saving stays allowed, and the first AddBookmark creates
    // the file.
    if (status.type() == std::filesystem::file_type::not_found)
        return BookmarksLoadResult::kLoaded;
    if (status.type() != std::filesystem::file_type::regular) {
        gBookmarksSaveAllowed = false;
        NoteProblem("The bookmarks file " + file.string() +
                    " is not a file that can be read. Bookmarks are not "
                    "saved until it is moved away.");
        return BookmarksLoadResult::kUnreadable;
    }
    // A size that cannot be read, or one over 4 MiB, is not read at all. The list stays empty, and
    // saving depends on whether KeepAside made its copy.
    uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > kBookmarksFileLimit) {
        KeepAside(file, "is too large to be a list of bookmarks");
        return BookmarksLoadResult::kTooLarge;
    }
    std::optional<std::string> data = GetDataFromFile(file);
    if (!data) {
        // A zero-byte file that reads as nothing counts as an empty list, not as a failure.
        if (size == 0)
            return BookmarksLoadResult::kLoaded;
        gBookmarksSaveAllowed = false;
        NoteProblem("The bookmarks file " + file.string() + " cannot be read. Bookmarks are not saved until it can.");
        return BookmarksLoadResult::kUnreadable;
    }
    BookmarksText text = ReadBookmarksText(*data);
    // The readable lines are kept even when some are damaged. For example, 3 good lines and 2
    // damaged ones give 3 entries, kDamaged, and "2 of its lines are not bookmarks".
    gBookmarks = std::move(text.entries);
    if (text.damagedLines == 0)
        return BookmarksLoadResult::kLoaded;
    KeepAside(file, "is damaged: " + std::to_string(text.damagedLines) + " of its lines are not bookmarks");
    return BookmarksLoadResult::kDamaged;
}

const std::string& BookmarksProblem()
{
    return gBookmarksProblem;
}

OSStatus SaveBookmarks()
{
    std::filesystem::path file = GetBookmarksFile();
    // A refused save leaves the file untouched. The change that called it stays in the list in
    // memory for the rest of the run.
    if (!gBookmarksSaveAllowed) {
        LogFailure("bookmarks not saved: %s was not read whole and has no copy", file.c_str());
        return kPermissionErr;
    }
    std::error_code error;
    // A failure to create the folder is not reported here. PutDataToFile then fails, and that
    // status is returned.
    std::filesystem::create_directories(file.parent_path(), error);
    OSStatus status = PutDataToFile(file, WriteBookmarksText(gBookmarks));
    if (status != kNoErr)
        LogFailure("cannot save the bookmarks to %s (%d)", file.c_str(), int(status));
    return status;
}

size_t CountBookmarks()
{
    return gBookmarks.size();
}

std::string GetBookmarkTitle(size_t index)
{
    // An index past the end gives an empty string rather than an error, and the same holds for
    // GetBookmarkURL.
    return index < gBookmarks.size() ? gBookmarks[index].title : std::string();
}

std::string GetBookmarkURL(size_t index)
{
    return index < gBookmarks.size() ? gBookmarks[index].url : std::string();
}

OSStatus AddBookmark(std::string_view title, std::string_view url)
{
    // The address is cleaned before anything changes, so a refused one adds nothing and writes
    // nothing.
    std::optional<std::string> address = CleanWebAddress(url);
    if (!address)
        return kParamErr;
    gBookmarks.push_back({CleanWebTitle(title), std::move(*address)});
    return SaveBookmarks();
}

OSStatus DeleteBookmark(size_t index)
{
    if (index >= gBookmarks.size())
        return kParamErr;
    // The index is already checked against size(), so the cast to a signed offset cannot overflow.
    gBookmarks.erase(gBookmarks.begin() + std::ptrdiff_t(index));
    return SaveBookmarks();
}

OSStatus ChangeBookmark(size_t index, std::string_view title, std::string_view url)
{
    std::optional<std::string> address = CleanWebAddress(url);
    // Both checks run before the entry is touched, so a bad index or a refused address leaves the
    // list and the file as they were.
    if (index >= gBookmarks.size() || !address)
        return kParamErr;
    gBookmarks[index] = {CleanWebTitle(title), std::move(*address)};
    return SaveBookmarks();
}
