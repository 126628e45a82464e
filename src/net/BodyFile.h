// The file a response body is written into. The bytes go to a temporary file
// beside the target and replace the target only when Commit is called after
// the whole body arrived, so a transfer broken off by a time-out, a closed
// connection or a full disk leaves the previous document exactly as it was.
// An API answer goes to memory instead, through the same unpacking and with
// a cap of its own.
#pragma once

#include "platform/Status.h"
#include "platform/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

// How the server packed the body (its Content-Encoding).
enum class ContentCoding {
    kIdentity,
    kGzip,
    kDeflate, // zlib-wrapped, or raw deflate as some servers send it
    kBrotli,
};

// The most a body may hold once unpacked: a packed body that grows past it
// is refused as a plain one would be.
constexpr uint64_t kMaxUnpackedBodyBytes = uint64_t(64) << 20;

class BodyFile {
public:
    explicit BodyFile(std::filesystem::path target);
    // The body goes into `memory` (cleared first), at most `limit` bytes once
    // unpacked: more is refused with kHttpTooLargeErr. `memory` must outlive
    // the BodyFile.
    BodyFile(std::string& memory, uint64_t limit);
    // Removes the temporary file unless Commit succeeded.
    ~BodyFile();
    BodyFile(const BodyFile&) = delete;
    BodyFile& operator=(const BodyFile&) = delete;

    // Creates the temporary file in the target's folder. kFileNotFoundErr
    // when the folder is missing, kPermissionErr, or kIOErr. In memory it
    // only clears the string.
    OSStatus Open();

    // The bytes that follow are packed this way and are written unpacked.
    // Called before the first Append.
    void SetContentCoding(ContentCoding coding);

    // Appends `size` bytes (unpacked first when the body is packed).
    // kDiskFullErr or kIOErr on failure; kHttpTooLargeErr when the unpacked
    // body passes kMaxUnpackedBodyBytes; kHttpClosedErr for packed bytes
    // that do not unpack.
    OSStatus Append(const char* data, size_t size);

    // Closes the temporary file and renames it over the target, which then
    // has mode 0644 (less the umask), like every cache file. A packed body
    // that stopped before its end is refused with kHttpClosedErr.
    OSStatus Commit();

private:
    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    std::string* m_memory = nullptr; // the body's bytes when they stay in memory
    uint64_t m_memoryLimit = 0;
    bool m_opened = false;
    OSStatus Write(const char* data, size_t size);
    OSStatus Unpack(const char* data, size_t size);
    OSStatus UnpackBrotli(const char* data, size_t size);
    OSStatus WriteUnpacked(const char* data, size_t size);

    UniqueFd m_file;
    bool m_committed = false;
    struct Unpacker;
    std::unique_ptr<Unpacker> m_unpacker;
};
