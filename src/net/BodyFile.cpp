// Streaming a body into a temporary file and renaming it into place. Unlike
// PutDataToFile the bytes never sit in memory as a whole: they arrive in
// pieces of the transfer buffer and are written as they come.
#include "net/BodyFile.h"

#include "net/HttpResponse.h"
#include "platform/Log.h"

#include <brotli/decode.h>
#include <zlib.h>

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

// An inflate or brotli stream and what it has given so far.
struct BodyFile::Unpacker {
    z_stream stream{};
    BrotliDecoderState* brotli = nullptr;
    ContentCoding coding = ContentCoding::kIdentity;
    bool started = false;
    bool ended = false;
    uint64_t unpacked = 0;

    ~Unpacker()
    {
        if (started && coding != ContentCoding::kBrotli)
            inflateEnd(&stream);
        if (brotli != nullptr)
            BrotliDecoderDestroyInstance(brotli);
    }
    bool Start(bool raw)
    {
        if (coding == ContentCoding::kBrotli) {
            brotli = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
            started = brotli != nullptr;
            return started;
        }
        if (started)
            inflateEnd(&stream);
        stream = {};
        // 16 + 15: a gzip wrapper; 15: a zlib wrapper; -15: raw deflate.
        int windowBits = coding == ContentCoding::kGzip ? 16 + MAX_WBITS : raw ? -MAX_WBITS : MAX_WBITS;
        started = inflateInit2(&stream, windowBits) == Z_OK;
        return started;
    }
};

void BodyFile::SetContentCoding(ContentCoding coding)
{
    if (coding == ContentCoding::kIdentity) {
        m_unpacker.reset();
        return;
    }
    m_unpacker = std::make_unique<Unpacker>();
    m_unpacker->coding = coding;
}

OSStatus BodyFile::Append(const char* data, size_t size)
{
    if (!m_opened)
        return kParamErr;
    if (m_unpacker)
        return Unpack(data, size);
    return Write(data, size);
}

OSStatus BodyFile::Unpack(const char* data, size_t size)
{
    Unpacker& unpacker = *m_unpacker;
    if (size == 0)
        return kNoErr;
    if (unpacker.ended)
        return kNoErr; // bytes after the packed stream's end are not the document
    if (!unpacker.started && !unpacker.Start(false))
        return kMemFullErr;
    if (unpacker.coding == ContentCoding::kBrotli)
        return UnpackBrotli(data, size);
    // "deflate" is a zlib stream by the standard, raw deflate in practice:
    // the first byte tells them apart.
    if (unpacker.coding == ContentCoding::kDeflate && unpacker.stream.total_in == 0 &&
        (uint8_t(data[0]) & 0x0F) != Z_DEFLATED && !unpacker.Start(true))
        return kMemFullErr;
    unpacker.stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    unpacker.stream.avail_in = uInt(size);
    char out[16384];
    while (unpacker.stream.avail_in > 0 && !unpacker.ended) {
        unpacker.stream.next_out = reinterpret_cast<Bytef*>(out);
        unpacker.stream.avail_out = sizeof out;
        int result = inflate(&unpacker.stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            LogFailure("A packed body does not unpack: %s", unpacker.stream.msg ? unpacker.stream.msg : "bad data");
            return kHttpClosedErr;
        }
        size_t produced = sizeof out - unpacker.stream.avail_out;
        if (OSStatus status = WriteUnpacked(out, produced))
            return status;
        unpacker.ended = result == Z_STREAM_END;
        if (result == Z_BUF_ERROR && produced == 0)
            break;
    }
    return kNoErr;
}

// Counts what unpacked, within the limit, and writes it.
OSStatus BodyFile::WriteUnpacked(const char* data, size_t size)
{
    m_unpacker->unpacked += size;
    if (m_unpacker->unpacked > kMaxUnpackedBodyBytes) {
        LogFailure("A packed body unpacks to more than %llu bytes; refused",
                   static_cast<unsigned long long>(kMaxUnpackedBodyBytes));
        return kHttpTooLargeErr;
    }
    return Write(data, size);
}

OSStatus BodyFile::UnpackBrotli(const char* data, size_t size)
{
    Unpacker& unpacker = *m_unpacker;
    const uint8_t* next = reinterpret_cast<const uint8_t*>(data);
    size_t available = size;
    uint8_t out[16384];
    while (!unpacker.ended) {
        uint8_t* nextOut = out;
        size_t room = sizeof out;
        BrotliDecoderResult result =
            BrotliDecoderDecompressStream(unpacker.brotli, &available, &next, &room, &nextOut, nullptr);
        if (result == BROTLI_DECODER_RESULT_ERROR) {
            LogFailure("A packed body does not unpack: %s",
                       BrotliDecoderErrorString(BrotliDecoderGetErrorCode(unpacker.brotli)));
            return kHttpClosedErr;
        }
        if (OSStatus status = WriteUnpacked(reinterpret_cast<const char*>(out), sizeof out - room))
            return status;
        unpacker.ended = result == BROTLI_DECODER_RESULT_SUCCESS;
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
            break;
    }
    return kNoErr; // bytes after the stream's end are not the document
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
    // A packed body cut short would give a document cut short.
    if (m_unpacker && m_unpacker->started && !m_unpacker->ended) {
        LogFailure("A packed body ended before its stream did");
        return kHttpClosedErr;
    }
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
