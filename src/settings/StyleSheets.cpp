// The css folder: its refresh from the shipped resources, the user's own
// style sheets copied in, and the test for a site-specific sheet. Every copy
// goes through PutDataToFile, so a failed copy never leaves half a file.
#include "settings/StyleSheets.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "settings/SettingsRecords.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

// The NUL is searched for as well, because the view is built with an explicit length of two; "a/b"
// and an empty name are refused, "Dark" passes.
bool IsStyleSheetName(std::string_view name)
{
    return !name.empty() && name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

fs::path GetCSSFolder()
{
    fs::path folder = GetUserSupportFolder() / kCSSFolderName;
    std::error_code error;
    // create_directories does nothing when the folder exists; on failure the path is still
    // returned after logging, so callers meet the problem in their own file operations.
    fs::create_directories(folder, error);
    if (error)
        LogFailure("Cannot create folder %s: %s", folder.c_str(), error.message().c_str());
    return folder;
}

// The file's bytes; an empty file is an empty text, not a failure.
static std::optional<std::string> ReadStyleSheet(const fs::path& path)
{
    std::error_code error;
    // is_regular_file follows symbolic links; a missing path, a folder or an error gives null,
    // which callers report as an unreadable sheet.
    if (!fs::is_regular_file(path, error))
        return std::nullopt;
    if (fs::file_size(path, error) == 0 && !error)
        return std::string();
    return GetDataFromFile(path);
}

// Rewrites `target` only when its content differs, so a start does not
// rewrite (and flush) every shipped file again.
static OSStatus CopyStyleSheetIfDifferent(const fs::path& source, const fs::path& target)
{
    std::optional<std::string> data = ReadStyleSheet(source);
    if (!data) {
        LogFailure("Cannot read the style sheet %s", source.c_str());
        return kIOErr;
    }
    // A missing or unreadable target is null and never equals the source's text, so it gets
    // written; an identical copy returns here without touching the disk.
    if (ReadStyleSheet(target) == data)
        return kNoErr;
    return PutDataToFile(target, *data);
}

static OSStatus CopyShippedEntry(const fs::directory_entry& entry, const fs::path& target)
{
    std::error_code error;
    // A shipped folder becomes a folder at the same relative path; the iterator yields it before
    // its contents, so the files inside have their folder.
    if (entry.is_directory(error)) {
        fs::create_directories(target, error);
        if (!error)
            return kNoErr;
        LogFailure("Cannot create folder %s: %s", target.c_str(), error.message().c_str());
        return kIOErr;
    }
    if (!entry.is_regular_file(error))
        return kNoErr;
    return CopyStyleSheetIfDifferent(entry.path(), target);
}

OSStatus SetupCSSFiles()
{
    std::optional<fs::path> source = MakeResourcePath(kCSSFolderName);
    std::error_code error;
    if (!source || !fs::is_directory(*source, error)) {
        LogFailure("Failed to setup css files.");
        return kFileNotFoundErr;
    }
    fs::path folder = GetCSSFolder();
    OSStatus result = kNoErr;
    // Entries come depth first, each folder before its contents; an error set here or by increment
    // ends the loop.
    fs::recursive_directory_iterator entries(*source, error);
    for (; !error && entries != fs::recursive_directory_iterator(); entries.increment(error)) {
        // Example: ".../css/themes/dark.css" relative to ".../css" is "themes/dark.css", copied to
        // "<css folder>/themes/dark.css".
        fs::path target = folder / entries->path().lexically_relative(*source);
        OSStatus status = CopyShippedEntry(*entries, target);
        // Every entry is still tried after a failure; only the first failing status is kept.
        if (result == kNoErr)
            result = status;
    }
    if (error) {
        LogFailure("Cannot list the shipped style sheets in %s: %s", source->c_str(), error.message().c_str());
        // A broken listing is a failure even if every copy succeeded; an earlier copy failure
        // keeps its own status.
        return result == kNoErr ? kIOErr : result;
    }
    return result;
}

std::optional<std::string> StyleSheetMenuName(std::string_view fileName)
{
    const std::string_view suffix = kCSSFileSuffix;
    // The base needs at least one character: ".css" alone is refused, "Dark.css" gives "Dark".
    if (fileName.size() <= suffix.size() || !fileName.ends_with(suffix))
        return std::nullopt;
    // Names with the special prefix are the site sheets HasSpecialStyleSheet looks for, so
    // "+news.css" never shows in the menu.
    if (fileName.front() == kSpecialCSSPrefix[0] || fileName.front() == '-')
        return std::nullopt;
    std::string_view base = fileName.substr(0, fileName.size() - suffix.size());
    if (base.size() > kStyleSheetSize - 1 || !IsStyleSheetName(base))
        return std::nullopt;
    return std::string(base);
}

std::vector<std::string> ListStyleSheetMenuNames()
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entries(GetCSSFolder(), error); !error && entries != fs::directory_iterator();
         entries.increment(error)) {
        if (!entries->is_regular_file(error))
            continue;
        if (std::optional<std::string> name = StyleSheetMenuName(entries->path().filename().string()))
            names.push_back(std::move(*name));
    }
    if (error)
        LogFailure("Cannot list the style sheets: %s", error.message().c_str());
    // std::sort on std::string orders by byte value, so "Zebra" comes before "apple".
    std::sort(names.begin(), names.end());
    return names;
}

// Whether the shipped style sheets have a file of that name: a copy of the
// user's under it would be replaced at the next start.
static bool IsShippedStyleSheet(const fs::path& name)
{
    std::optional<fs::path> source = MakeResourcePath(kCSSFolderName);
    std::error_code error;
    // Looks in the resource folder, not the css folder, so the name is caught even when its copy
    // was deleted.
    return source && fs::exists(*source / name, error);
}

OSStatus CopyCSSFile(const fs::path& file)
{
    fs::path name = file.filename();
    // A path such as "dir/" or "/" has an empty file name, and "." or ".." would aim the target at
    // the css folder itself or its parent.
    if (name.empty() || name == "." || name == "..") {
        LogFailure("Failed to copy css file.");
        return kParamErr;
    }
    std::optional<std::string> data = ReadStyleSheet(file);
    if (!data) {
        LogFailure("Cannot read the style sheet %s", file.c_str());
        return kFileNotFoundErr;
    }
    fs::path target = GetCSSFolder() / name;
    std::error_code error;
    // equivalent compares the actual files; when the target does not exist it sets an error and
    // gives false, so a new name goes on.
    if (fs::equivalent(file, target, error)) {
        LogFailure("The style sheet %s is already in the css folder", file.c_str());
        return kDuplicateFileNameErr;
    }
    if (IsShippedStyleSheet(name)) {
        LogFailure("The style sheet %s has the name of a shipped style sheet; not copied", file.c_str());
        return kPermissionErr;
    }
    return PutDataToFile(target, *data);
}

bool HasSpecialStyleSheet(std::string_view name)
{
    if (!IsStyleSheetName(name))
        return false;
    // Example: "news" becomes "+news.css" looked for in the css folder.
    std::string fileName = kSpecialCSSPrefix;
    fileName.append(name);
    fileName += kCSSFileSuffix;
    return IsExistFile(GetCSSFolder() / fileName);
}
