// Whole-file input and output on POSIX calls, the atomic replace that guards
// the user's files, file dates mapped onto Linux's times, and the file-name
// rules. Folders are Folders.cpp's; the keyed store builds on PutDataToFile.
#include "platform/Files.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/UnicodeText.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// Longest part of the target's name kept in a temporary file's name, so that
// the temporary name stays below the file system's 255-byte limit.
constexpr size_t kTemporaryNameStemBytes = 200;
constexpr char kTemporaryNameSuffix[] = ".tmp-XXXXXX";
constexpr size_t kReadChunkBytes = 64 * 1024;
constexpr mode_t kPermissionBits = 07777;

static OSStatus StatusFromErrno(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return kDiskFullErr;
    case ENOENT:
    case ENOTDIR:
        return kFileNotFoundErr;
    default:
        return kIOErr;
    }
}

/* ---- Reading ---- */

static bool ReadAll(int descriptor, std::string& data)
{
    char chunk[kReadChunkBytes];
    for (;;) {
        ssize_t count = ::read(descriptor, chunk, sizeof chunk);
        if (count == 0)
            return true;
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        data.append(chunk, size_t(count));
    }
}

std::optional<std::string> GetDataFromFile(const fs::path& path)
{
    if (path.empty())
        return std::nullopt;
    // Non-blocking, so that a FIFO or device at the path cannot hang the caller.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.IsValid()) {
        if (errno != ENOENT && errno != ENOTDIR)
            LogFailure("Cannot open %s: %s", path.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    struct stat info { };
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        LogFailure("Not a readable file: %s", path.c_str());
        return std::nullopt;
    }
    try {
        std::string data;
        data.reserve(size_t(info.st_size));
        if (!ReadAll(file.Get(), data)) {
            LogFailure("Cannot read %s: %s", path.c_str(), std::strerror(errno));
            return std::nullopt;
        }
        if (data.empty())
            return std::nullopt;
        return data;
    } catch (const std::bad_alloc&) {
        LogFailure("Out of memory reading %s", path.c_str());
        return std::nullopt;
    }
}

/* ---- Atomic replace ---- */

// A temporary file beside the target that removes itself unless it was
// renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const fs::path& target)
    {
        std::string stem = target.filename().string().substr(0, kTemporaryNameStemBytes);
        m_path = target.parent_path() / ("." + stem + kTemporaryNameSuffix);
        std::string pattern = m_path.string();
        m_file = UniqueFd(::mkostemp(pattern.data(), O_CLOEXEC));
        m_openError = errno;
        m_path = m_file.IsValid() ? fs::path(pattern) : fs::path();
    }
    ~TemporaryFile()
    {
        m_file.Reset();
        if (!m_committed && !m_path.empty())
            ::unlink(m_path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool IsOpen() const { return m_file.IsValid(); }
    int OpenError() const { return m_openError; }
    int Descriptor() const { return m_file.Get(); }
    const fs::path& Path() const { return m_path; }
    int Close() { return m_file.Close(); }
    void Commit() { m_committed = true; }

private:
    fs::path m_path;
    UniqueFd m_file;
    int m_openError = 0;
    bool m_committed = false;
};

// The file that a write to `path` must replace: the target of a symbolic
// link, so that a linked settings file stays linked.
static fs::path ResolveWriteTarget(const fs::path& path)
{
    std::error_code error;
    if (!fs::is_symlink(path, error))
        return path;
    fs::path resolved = fs::weakly_canonical(path, error);
    return error ? path : resolved;
}

static bool WriteAll(int descriptor, std::string_view data)
{
    while (!data.empty()) {
        ssize_t count = ::write(descriptor, data.data(), data.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        data.remove_prefix(size_t(count));
    }
    return true;
}

static mode_t ModeForWrite(const struct stat* existing, FileMode mode)
{
    switch (mode) {
    case FileMode::kPrivate:
        return kPrivateFileMode;
    case FileMode::kNormal:
        return existing != nullptr ? (existing->st_mode & kPermissionBits) : kNormalFileMode;
    }
    return kNormalFileMode;
}

static OSStatus FailWrite(const char* step, const fs::path& path, int error)
{
    LogFailure("Cannot write %s (%s): %s", path.c_str(), step, std::strerror(error));
    return StatusFromErrno(error);
}

// Flushes the folder entry of the rename; a failure here cannot lose the
// old file any more, so it is only logged.
static void SyncFolder(const fs::path& folder)
{
    UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.IsValid() || ::fsync(directory.Get()) != 0)
        LogFailure("Cannot flush folder %s: %s", folder.c_str(), std::strerror(errno));
}

// A file written to its temporary and waiting to be flushed and renamed.
struct PendingWrite {
    fs::path target;
    fs::path folder;
    std::unique_ptr<TemporaryFile> temporary;
};

// Checks the target and writes `data` into a temporary file beside it with
// the right mode; nothing is flushed or renamed yet.
static OSStatus BeginWrite(const fs::path& path, std::string_view data, FileMode mode, PendingWrite& pending)
{
    if (path.empty() || !path.has_filename())
        return kParamErr;
    pending.target = ResolveWriteTarget(path);
    pending.folder = pending.target.parent_path().empty() ? fs::path(".") : pending.target.parent_path();
    const fs::path& target = pending.target;
    struct stat folderInfo { };
    if (::stat(pending.folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)) {
        LogFailure("Cannot write %s: no such folder", target.c_str());
        return kFileNotFoundErr;
    }
    struct stat existing { };
    bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        LogFailure("Cannot write %s: it is a folder", target.c_str());
        return kParamErr;
    }

    pending.temporary = std::make_unique<TemporaryFile>(target);
    TemporaryFile& temporary = *pending.temporary;
    if (!temporary.IsOpen())
        return FailWrite("create", target, temporary.OpenError());
    if (::fchmod(temporary.Descriptor(), ModeForWrite(exists ? &existing : nullptr, mode)) != 0)
        return FailWrite("mode", target, errno);
    if (!WriteAll(temporary.Descriptor(), data))
        return FailWrite("write", target, errno);
    return kNoErr;
}

// Closes the flushed temporary and renames it over the target.
static OSStatus FinishWrite(PendingWrite& pending)
{
    TemporaryFile& temporary = *pending.temporary;
    if (temporary.Close() != 0)
        return FailWrite("close", pending.target, errno);
    if (::rename(temporary.Path().c_str(), pending.target.c_str()) != 0)
        return FailWrite("rename", pending.target, errno);
    temporary.Commit();
    return kNoErr;
}

OSStatus PutDataToFile(const fs::path& path, std::string_view data, FileMode mode)
{
    PendingWrite pending;
    if (OSStatus status = BeginWrite(path, data, mode, pending); status != kNoErr)
        return status;
    if (::fsync(pending.temporary->Descriptor()) != 0)
        return FailWrite("flush", pending.target, errno);
    if (OSStatus status = FinishWrite(pending); status != kNoErr)
        return status;
    SyncFolder(pending.folder);
    return kNoErr;
}

OSStatus AppendDataToFile(const fs::path& path, std::string_view data, FileMode mode)
{
    if (path.empty() || !path.has_filename())
        return kParamErr;
    mode_t newMode = mode == FileMode::kPrivate ? kPrivateFileMode : kNormalFileMode;
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, newMode));
    if (!file.IsValid())
        return FailWrite("open", path, errno);
    if (!WriteAll(file.Get(), data))
        return FailWrite("append", path, errno);
    if (::fsync(file.Get()) != 0)
        return FailWrite("flush", path, errno);
    if (file.Close() != 0)
        return FailWrite("close", path, errno);
    return kNoErr;
}

OSStatus PutDataToFiles(std::span<const FileData> files)
{
    OSStatus firstFailure = kNoErr;
    auto note = [&firstFailure](OSStatus status) {
        if (firstFailure == kNoErr)
            firstFailure = status;
    };
    std::vector<PendingWrite> pending;
    pending.reserve(files.size());
    for (const FileData& file : files) {
        PendingWrite write;
        if (OSStatus status = BeginWrite(file.path, file.data, file.mode, write); status != kNoErr) {
            note(status);
            continue;
        }
        pending.push_back(std::move(write));
    }
    if (pending.empty())
        return firstFailure;
    // One flush of the volume puts every temporary's data on disk before
    // any of them replaces an old file.
    if (::syncfs(pending.front().temporary->Descriptor()) != 0)
        return FailWrite("flush", pending.front().target, errno);
    std::vector<fs::path> folders;
    for (PendingWrite& write : pending) {
        if (OSStatus status = FinishWrite(write); status != kNoErr)
            note(status);
        if (std::find(folders.begin(), folders.end(), write.folder) == folders.end())
            folders.push_back(write.folder);
    }
    for (const fs::path& folder : folders)
        SyncFolder(folder);
    return firstFailure;
}

bool KeepDamagedFileCopy(const fs::path& path)
{
    std::optional<std::string> bytes = GetDataFromFile(path);
    if (!bytes)
        return false;
    fs::path copy = path;
    copy += ".damaged";
    if (GetDataFromFile(copy) == bytes)
        return true;
    if (PutDataToFile(copy, *bytes, FileMode::kPrivate) != kNoErr)
        return false;
    LogFailure("%s is damaged; its bytes are kept in %s", path.c_str(), copy.c_str());
    return true;
}

// Whether `name` is a temporary name this file makes: "." + stem +
// ".tmp-" + six characters.
static bool IsTemporaryName(std::string_view name)
{
    constexpr std::string_view kMarker = ".tmp-";
    constexpr size_t kUniqueBytes = 6;
    if (name.size() < 1 + kMarker.size() + kUniqueBytes || name.front() != '.')
        return false;
    return name.substr(name.size() - kUniqueBytes - kMarker.size(), kMarker.size()) == kMarker;
}

size_t RemoveInterruptedWrites(const fs::path& folder)
{
    size_t removed = 0;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (!IsTemporaryName(entry->path().filename().native()))
            continue;
        std::error_code typeError;
        if (!entry->is_regular_file(typeError) || entry->is_symlink(typeError))
            continue;
        if (fs::remove(entry->path(), typeError))
            ++removed;
    }
    if (removed != 0)
        LogInfo("removed %zu unfinished save(s) in %s", removed, folder.c_str());
    return removed;
}

bool IsExistFile(const fs::path& path)
{
    if (path.empty())
        return false;
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

OSStatus DeleteFile(const fs::path& path)
{
    if (path.empty())
        return kParamErr;
    struct stat info { };
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return kParamErr;
    if (::unlink(path.c_str()) == 0)
        return kNoErr;
    OSStatus status = StatusFromErrno(errno);
    if (status != kFileNotFoundErr)
        LogFailure("Cannot delete %s: %s", path.c_str(), std::strerror(errno));
    return status;
}

/* ---- File dates ---- */

std::optional<FileStamp> GetFileStamp(const fs::path& path)
{
    struct stat info { };
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileStamp{uint64_t(info.st_dev), uint64_t(info.st_ino), uint64_t(info.st_size), int64_t(info.st_ctim.tv_sec),
                     uint32_t(info.st_ctim.tv_nsec)};
}

std::optional<FileDates> FSpGetFileDate(const fs::path& path)
{
    if (path.empty())
        return std::nullopt;
    struct statx info { };
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0)
        return std::nullopt;
    int64_t created = info.stx_mtime.tv_sec;
    if ((info.stx_mask & STATX_BTIME) != 0 && info.stx_btime.tv_sec < created)
        created = info.stx_btime.tv_sec;
    return FileDates{DateTimeFromUnixTime(time_t(created)), DateTimeFromUnixTime(time_t(info.stx_mtime.tv_sec))};
}

OSStatus FSpSetFileDate(const fs::path& path, uint32_t creationDate, uint32_t modificationDate)
{
    if (path.empty())
        return kParamErr;
    uint32_t newTime = modificationDate != 0 ? modificationDate : creationDate;
    if (newTime == 0)
        return ::access(path.c_str(), F_OK) == 0 ? kNoErr : kFileNotFoundErr;
    timespec times[2] = {{0, UTIME_OMIT}, {UnixTimeFromDateTime(newTime), 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0)
        return kNoErr;
    OSStatus status = StatusFromErrno(errno);
    if (status != kFileNotFoundErr)
        LogFailure("Cannot set the dates of %s: %s", path.c_str(), std::strerror(errno));
    return status == kDiskFullErr ? kIOErr : status;
}

/* ---- File names ---- */

void ConfirmMacFileName(std::string& name)
{
    for (char& c : name) {
        if (c == ':' || c == '/' || c == '\0')
            c = '-';
    }
    if (name == "." || name == "..")
        name.assign(name.size(), '-');
}

void CheckMacFileName(std::string& name, size_t length)
{
    ConfirmMacFileName(name);
    CutUTF8Text(name, length);
    if (name == "." || name == "..")
        name.assign(name.size(), '-');
}

std::string MakeSafeFileName(std::string_view title, size_t maxBytes, std::string_view fallback)
{
    std::string name;
    name.reserve(title.size());
    for (char c : title) {
        const auto byte = static_cast<unsigned char>(c);
        name += (c == '/' || c == ':' || byte < 0x20 || byte == 0x7F) ? '-' : c;
    }
    // A name that is no UTF-8 cannot be handed to the desktop as a file URL.
    name = CleanUnicodeText(name, LineBreaks::kKept);
    // A leading dot would hide the file, a leading hyphen reads as an option.
    const size_t start = name.find_first_not_of(".- \t");
    name.erase(0, start == std::string::npos ? name.size() : start);
    CutUTF8Text(name, maxBytes);
    const size_t end = name.find_last_not_of(" \t");
    name.erase(end == std::string::npos ? 0 : end + 1);
    if (name.empty()) {
        name = std::string(fallback);
        CutUTF8Text(name, maxBytes);
    }
    return name;
}

/* ---- New files beside others ---- */

constexpr std::string_view kUntitledFileName = "Untitled";
// Room kept in a name for the number of a taken name: " 999".
constexpr size_t kNewFileNumberBytes = 4;

// "stem suffix" for the first try, "stem N suffix" after it.
static fs::path NumberedFileName(const fs::path& folder, const std::string& stem, std::string_view suffix,
                                 unsigned number)
{
    std::string name = stem;
    if (number > 1)
        name += " " + std::to_string(number);
    name += suffix;
    return folder / name;
}

// The fallback for file systems without hard links: the name made with
// O_EXCL, which no other file can hold at the same time, and written in place.
static NewFileResult CreateExclusiveFile(const fs::path& folder, const std::string& stem, std::string_view suffix,
                                         std::string_view data)
{
    for (unsigned number = 1; number <= kNewFileNumberLimit; ++number) {
        const fs::path path = NumberedFileName(folder, stem, suffix, number);
        UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNormalFileMode));
        if (!file.IsValid() && errno == EEXIST)
            continue;
        if (!file.IsValid())
            return {FailWrite("create", path, errno), {}};
        if (!WriteAll(file.Get(), data) || ::fsync(file.Get()) != 0) {
            const int error = errno;
            ::unlink(path.c_str());
            return {FailWrite("write", path, error), {}};
        }
        return {kNoErr, path};
    }
    LogFailure("Cannot write %s%s: every numbered name is taken", stem.c_str(), std::string(suffix).c_str());
    return {kDuplicateFileNameErr, {}};
}

NewFileResult PutDataToNewFile(const fs::path& folder, std::string_view title, std::string_view suffix,
                               std::string_view data)
{
    if (folder.empty() || suffix.size() + kNewFileNumberBytes >= kFileNameMaxBytes)
        return {kParamErr, {}};
    const std::string stem =
        MakeSafeFileName(title, kFileNameMaxBytes - suffix.size() - kNewFileNumberBytes, kUntitledFileName);
    struct stat folderInfo { };
    if (::stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)) {
        LogFailure("Cannot write %s in %s: no such folder", stem.c_str(), folder.c_str());
        return {kFileNotFoundErr, {}};
    }
    TemporaryFile temporary(NumberedFileName(folder, stem, suffix, 1));
    if (!temporary.IsOpen())
        return {FailWrite("create", folder / stem, temporary.OpenError()), {}};
    if (::fchmod(temporary.Descriptor(), kNormalFileMode) != 0 || !WriteAll(temporary.Descriptor(), data) ||
        ::fsync(temporary.Descriptor()) != 0 || temporary.Close() != 0)
        return {FailWrite("write", temporary.Path(), errno), {}};
    // The temporary goes when `temporary` does, linked or not.
    for (unsigned number = 1; number <= kNewFileNumberLimit; ++number) {
        const fs::path path = NumberedFileName(folder, stem, suffix, number);
        if (::link(temporary.Path().c_str(), path.c_str()) == 0) {
            SyncFolder(folder);
            return {kNoErr, path};
        }
        if (errno == EEXIST)
            continue;
        if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EXDEV)
            return CreateExclusiveFile(folder, stem, suffix, data);
        return {FailWrite("link", path, errno), {}};
    }
    LogFailure("Cannot write %s%s: every numbered name is taken", stem.c_str(), std::string(suffix).c_str());
    return {kDuplicateFileNameErr, {}};
}
