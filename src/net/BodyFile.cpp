// Streaming a body into a temporary file and renaming it into place. Unlike
// PutDataToFile the bytes never sit in memory as a whole: they arrive in
// pieces of the transfer buffer and are written as they come.
#include "net/BodyFile.h"

#include "net/HttpResponse.h"
#include "platform/Log.h"


#include "platform/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

constexpr char kTemporaryInfix[] = ".part-";
constexpr int kTemporaryNameAttempts = 100;

// Numbers the temporary files of this process.
static uint64_t gTemporaryCounter = 0;

static OSStatus StatusFromErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return kFileNotFoundErr;
    case EACCES:
    case EPERM:
    case EROFS:
        return kPermissionErr;
    case ENOSPC:
    case EDQUOT:
        return kDiskFullErr;
    default:
        return kIOErr;
    }
}

BodyFile::BodyFile(std::filesystem::path target) : m_target(std::move(target))
{
}

BodyFile::BodyFile(std::string& memory, uint64_t limit) : m_memory(&memory), m_memoryLimit(limit)
{
}

BodyFile::~BodyFile()
{
    m_file.Reset();
    if (!m_committed && !m_temporary.empty())
        ::unlink(m_temporary.c_str());
}

OSStatus BodyFile::Open()
{
    if (m_memory != nullptr) {
        m_memory->clear();
        m_opened = true;
        return kNoErr;
    }
    if (m_target.empty() || !m_target.has_filename())
        return kParamErr;
    // A dot name keeps the half-written file out of folder listings; the
    // process id and a counter keep two requests from sharing one.
    std::string stem = (m_target.parent_path() / ("." + m_target.filename().string() + kTemporaryInfix)).string() +
        std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        std::string name = stem + std::to_string(++gTemporaryCounter);
        int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNormalFileMode);
        if (descriptor >= 0) {
            m_file = UniqueFd(descriptor);
            m_temporary = name;
            m_opened = true;
            return kNoErr;
        }
        if (errno != EEXIST)
            return StatusFromErrno(errno);
    }
    return kIOErr;
}

OSStatus BodyFile::Append(const char* data, size_t size)
{
    if (!m_opened)
        return kParamErr;
    return Write(data, size);
}

OSStatus BodyFile::Write(const char* data, size_t size)
{
    if (m_memory != nullptr) {
        if (m_memory->size() + size > m_memoryLimit) {
            LogFailure("A response body is larger than %llu bytes; refused",
                       static_cast<unsigned long long>(m_memoryLimit));
            return kHttpTooLargeErr;
        }
        m_memory->append(data, size);
        return kNoErr;
    }
    while (size > 0) {
        ssize_t written = ::write(m_file.Get(), data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return StatusFromErrno(written < 0 ? errno : ENOSPC);
        data += written;
        size -= size_t(written);
    }
    return kNoErr;
}

OSStatus BodyFile::Commit()
{
    if (!m_opened)
        return kParamErr;
    if (m_memory != nullptr) {
        m_committed = true;
        return kNoErr;
    }
    // No flush to the disk before the rename: a cache document can always be
    // fetched again, a flush per feed would cost more than the whole request,
    // and ext4, XFS and btrfs write a file's data before a rename over an
    // existing file takes effect.
    if (m_file.Close() != 0)
        return StatusFromErrno(errno);
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        return StatusFromErrno(errno);
    m_committed = true;
    return kNoErr;
}
