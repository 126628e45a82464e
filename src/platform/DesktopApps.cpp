// Default applications from mimeapps.list and mimeinfo.cache, started from
// their desktop entries' Exec lines.
#include "platform/DesktopApps.h"

#include "platform/Files.h"
#include "platform/Log.h"

#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cstdlib>

// How long, in milliseconds, QueryDefaultDesktopID waits for xdg-mime; past that the process is
// killed and no id is returned.
constexpr int kDesktopQueryTimeoutMs = 3000;

namespace {

// Skipped rejects this id, so neither FindDefaultApplication nor OpenURLAsType ever returns its
// desktop entry, whatever the lists name.
constexpr std::string_view kOwnDesktopID = "varnoke.desktop";

// The non-empty pieces of `list` between the `separator`s.
std::vector<std::string> SplitList(std::string_view list, char separator)
{
    // Pieces are copied out, and empty ones are dropped: "a.desktop;;b.desktop;" gives "a.desktop"
    // and "b.desktop", and an empty list gives none.
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(separator, start);
        if (end == std::string_view::npos)
            end = list.size();
        if (end > start)
            pieces.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// An unset or empty variable falls back to `fallback`; empty entries such as a doubled ":" are
// dropped by SplitList.
std::vector<std::filesystem::path> SplitPathList(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    std::vector<std::filesystem::path> folders;
    for (const std::string& folder : SplitList(value && *value ? value : fallback, ':'))
        folders.emplace_back(folder);
    return folders;
}

// A set, non-empty variable is used as it stands; otherwise the folder is `below` under HOME, or
// under "/" when HOME is unset.
std::filesystem::path HomeFolder(const char* variable, const char* below)
{
    if (const char* value = std::getenv(variable); value && *value)
        return value;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/") / below;
}

// The user's data folder comes first and the system folders follow in their listed order; callers
// stop at the first hit, so a user's files win over the system's.
std::vector<std::filesystem::path> DataFolders()
{
    std::vector<std::filesystem::path> folders{HomeFolder("XDG_DATA_HOME", ".local/share")};
    for (const std::filesystem::path& folder : SplitPathList("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        folders.push_back(folder);
    return folders;
}

// The value of `key` in the group `group` of a desktop-style file.
std::optional<std::string> GroupValue(std::string_view text, std::string_view group, std::string_view key)
{
    // Only lines between the header "[group]" and the next header count; the first matching key
    // anywhere in the text wins, even if the group appears twice.
    bool inGroup = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Files with CRLF line ends would otherwise keep "\r" at the end of every value.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.starts_with('[')) {
            // The header must be exactly "[" + group + "]": "[Default Applications]" matches,
            // "[Default Applications] x" does not.
            inGroup = line.size() == group.size() + 2 && line.substr(1, group.size()) == group;
            continue;
        }
        // A prefix match alone is not enough: the check for "=" below rejects "text/html-foo=..."
        // when the key is "text/html".
        if (!inGroup || !line.starts_with(key))
            continue;
        std::string_view rest = line.substr(key.size());
        while (rest.starts_with(' '))
            rest.remove_prefix(1);
        if (!rest.starts_with('='))
            continue;
        rest.remove_prefix(1);
        while (rest.starts_with(' '))
            rest.remove_prefix(1);
        // Leading spaces are trimmed, trailing ones kept.
        return std::string(rest);
    }
    return std::nullopt;
}

// The installed entry of a desktop id: "a-b.desktop" may live as
// applications/a/b.desktop.
std::optional<std::filesystem::path> FindDesktopEntry(const std::string& id)
{
    // Data folders are searched in DataFolders order, and the direct file name is tried in each
    // folder before any nested form.
    for (const std::filesystem::path& folder : DataFolders()) {
        std::filesystem::path applications = folder / "applications";
        // The error_code overloads make an unreadable path count as absent instead of throwing.
        std::error_code error;
        if (std::filesystem::is_regular_file(applications / id, error))
            return applications / id;
        // Each dash is tried left to right, splitting once: "org-foo-bar.desktop" tries
        // applications/org/foo-bar.desktop, then applications/org-foo/bar.desktop.
        for (size_t dash = id.find('-'); dash != std::string::npos; dash = id.find('-', dash + 1)) {
            std::filesystem::path nested = applications / id.substr(0, dash) / id.substr(dash + 1);
            if (std::filesystem::is_regular_file(nested, error))
                return nested;
        }
    }
    return std::nullopt;
}

bool Skipped(const std::string& id, const std::vector<std::string>& skip)
{
    return id == kOwnDesktopID || std::find(skip.begin(), skip.end(), id) != skip.end();
}

} // namespace

std::optional<std::filesystem::path> FindDefaultApplication(std::string_view mimeType,
                                                            const std::vector<std::string>& skip)
{
    // The user's choices first, then the system's, then whatever is
    // installed for the type.
    std::vector<std::filesystem::path> lists{HomeFolder("XDG_CONFIG_HOME", ".config") / "mimeapps.list"};
    for (const std::filesystem::path& folder : SplitPathList("XDG_CONFIG_DIRS", "/etc/xdg"))
        lists.push_back(folder / "mimeapps.list");
    for (const std::filesystem::path& folder : DataFolders())
        lists.push_back(folder / "applications" / "mimeapps.list");
    // The group loop is outermost: every file's "Default Applications" is read before any file's
    // "Added Associations", and files within a group are read in `lists` order.
    for (const char* group : {"Default Applications", "Added Associations"}) {
        for (const std::filesystem::path& list : lists) {
            std::optional<std::string> text = GetDataFromFile(list);
            std::optional<std::string> ids = text ? GroupValue(*text, group, mimeType) : std::nullopt;
            // An id with no installed entry is passed over, and the next id is tried.
            for (const std::string& id : ids ? SplitList(*ids, ';') : std::vector<std::string>{}) {
                if (Skipped(id, skip))
                    continue;
                if (std::optional<std::filesystem::path> entry = FindDesktopEntry(id))
                    return entry;
            }
        }
    }
    // Only when no list names a usable entry: the mimeinfo.cache files of the data folders, in the
    // same order.
    for (const std::filesystem::path& folder : DataFolders()) {
        std::optional<std::string> text = GetDataFromFile(folder / "applications" / "mimeinfo.cache");
        std::optional<std::string> ids = text ? GroupValue(*text, "MIME Cache", mimeType) : std::nullopt;
        for (const std::string& id : ids ? SplitList(*ids, ';') : std::vector<std::string>{}) {
            if (Skipped(id, skip))
                continue;
            if (std::optional<std::filesystem::path> entry = FindDesktopEntry(id))
                return entry;
        }
    }
    return std::nullopt;
}

// Example: Exec=app "a b" %f with file /tmp/x gives "app", "a b", "/tmp/x". Returns an empty list
// when there is no Exec key, a quote is left open, or nothing but dropped field codes remains.
std::vector<std::string> DesktopEntryCommand(std::string_view entry, const std::filesystem::path& file)
{
    std::optional<std::string> exec = GroupValue(entry, "Desktop Entry", "Exec");
    if (!exec)
        return {};
    // The value's own escapes (\s, \\) first, then the quoting of the command line.
    std::string line;
    for (size_t at = 0; at < exec->size(); ++at) {
        char c = (*exec)[at];
        // A lone backslash at the very end is kept as it is.
        if (c == '\\' && at + 1 < exec->size()) {
            switch (char next = (*exec)[++at]) {
            case 's':
                line += ' ';
                break;
            case 'n':
                line += '\n';
                break;
            case 't':
                line += '\t';
                break;
            case 'r':
                line += '\r';
                break;
            case '\\':
                line += '\\';
                break;
            default:
                // Not the value's escape: the command line's quoting reads it.
                line += '\\';
                line += next;
                break;
            }
            continue;
        }
        line += c;
    }
    std::vector<std::string> arguments;
    std::string argument;
    bool inArgument = false;
    bool quoted = false;
    bool fileGiven = false;
    // Only an argument that was actually started is pushed, so runs of blanks add nothing; a
    // quoted "" does push an empty argument, which is erased below.
    auto finish = [&] {
        if (inArgument)
            arguments.push_back(argument);
        argument.clear();
        inArgument = false;
    };
    for (size_t at = 0; at < line.size(); ++at) {
        char c = line[at];
        // Inside quotes a backslash takes the next character literally, and "%" codes are not
        // expanded.
        if (quoted) {
            if (c == '"')
                quoted = false;
            else if (c == '\\' && at + 1 < line.size())
                argument += line[++at];
            else
                argument += c;
            continue;
        }
        if (c == ' ' || c == '\t') {
            finish();
            continue;
        }
        // Set before the quote test, so a quote that opens an argument starts it even when the
        // quotes enclose nothing.
        inArgument = true;
        if (c == '"') {
            quoted = true;
            continue;
        }
        // A "%" at the very end of the line has no code after it and is kept literally.
        if (c == '%' && at + 1 < line.size()) {
            char code = line[++at];
            if (code == '%') {
                argument += '%';
            } else if (code == 'f' || code == 'F' || code == 'u' || code == 'U') {
                argument += file.string();
                fileGiven = true;
            }
            // %i, %c, %k and the deprecated codes stand for nothing here.
            continue;
        }
        argument += c;
    }
    finish();
    if (quoted || arguments.empty())
        return {};
    // An argument that was only a dropped field code is no argument.
    std::erase(arguments, std::string());
    if (arguments.empty())
        return {};
    // Entries whose Exec has no %f, %F, %u or %U still get the target, as a final argument.
    if (!fileGiven)
        arguments.push_back(file.string());
    return arguments;
}

// Starts the program of the desktop entry `application` on `target` (a file
// or an address), detached, with an argument list and no shell.
static OSStatus RunDesktopEntry(const std::filesystem::path& application, const std::string& target)
{
    std::optional<std::string> entry = GetDataFromFile(application);
    std::vector<std::string> command =
        entry ? DesktopEntryCommand(*entry, std::filesystem::path(target)) : std::vector<std::string>{};
    if (command.empty()) {
        LogFailure("the desktop entry %s has no command to run", application.c_str());
        return kGenericErr;
    }
    QStringList arguments;
    // The first element is the program and the rest are its arguments; nothing passes through a
    // shell, so blanks and quotes in `target` stay inside a single argument.
    for (size_t at = 1; at < command.size(); ++at)
        arguments.append(QString::fromStdString(command[at]));
    // startDetached does not wait, so success means only that the process could be launched.
    if (!QProcess::startDetached(QString::fromStdString(command.front()), arguments)) {
        LogFailure("%s did not start for %s", command.front().c_str(), target.c_str());
        return kGenericErr;
    }
    LogInfo("opened %s with %s", target.c_str(), application.filename().c_str());
    return kNoErr;
}

OSStatus OpenFileAsType(const std::filesystem::path& file, std::string_view mimeType)
{
    std::error_code error;
    // A missing path, a folder, or a failed lookup returns before any association is read.
    if (!std::filesystem::is_regular_file(file, error))
        return kFileNotFoundErr;
    std::optional<std::filesystem::path> application = FindDefaultApplication(mimeType);
    if (!application) {
        LogFailure("no application is set for %.*s: %s is not opened", int(mimeType.size()), mimeType.data(),
                   file.c_str());
        return kGenericErr;
    }
    return RunDesktopEntry(*application, file.string());
}

std::optional<std::string> QueryDefaultDesktopID(std::string_view mimeType)
{
    // A type with blanks, or an empty one, would not form the single argument xdg-mime expects, so
    // it is refused without running anything.
    if (mimeType.empty() || mimeType.find_first_of(" \t\r\n") != std::string_view::npos)
        return std::nullopt;
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"),
                 QString::fromUtf8(mimeType.data(), qsizetype(mimeType.size()))});
    if (!query.waitForFinished(kDesktopQueryTimeoutMs)) {
        // After a timeout the process is killed and then waited on, so it has ended before `query`
        // is destroyed.
        query.kill();
        query.waitForFinished();
        return std::nullopt;
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return std::nullopt;
    std::string id = query.readAllStandardOutput().trimmed().toStdString();
    // One id, a plain file name.
    if (id.empty() || id.find_first_of("/\n ") != std::string::npos || !id.ends_with(".desktop"))
        return std::nullopt;
    return id;
}

OSStatus OpenURLAsType(std::string_view url, std::string_view mimeType)
{
    if (url.empty() || mimeType.empty())
        return kParamErr;
    std::optional<std::filesystem::path> application;
    // The xdg-mime answer is tried first; when it names this program's own id or an entry that is
    // not installed, the search falls back to the association files.
    if (std::optional<std::string> id = QueryDefaultDesktopID(mimeType); id && !Skipped(*id, {}))
        application = FindDesktopEntry(*id);
    if (!application)
        application = FindDefaultApplication(mimeType);
    if (!application) {
        LogInfo("no application is set for %.*s", int(mimeType.size()), mimeType.data());
        return kGenericErr;
    }
    return RunDesktopEntry(*application, std::string(url));
}
