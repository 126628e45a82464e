// The file a response body is written into. The bytes go to a temporary file
// beside the target and replace the target only when Commit is called after
// the whole body arrived, so a transfer broken off by a time-out, a closed
// connection or a full disk leaves the previous document exactly as it was.
// An API answer goes to memory instead, with a cap of its own. Bodies come
// here already unpacked by the network access manager.
#pragma once

#include "platform/Status.h"
#include "platform/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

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


    // Appends `size` bytes. kDiskFullErr or kIOErr on failure;
    // kHttpTooLargeErr when an answer in memory passes its cap.
    OSStatus Append(const char* data, size_t size);

    // Closes the temporary file and renames it over the target, which then
    // has mode 0644 (less the umask), like every cache file.
    OSStatus Commit();

private:
    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    std::string* m_memory = nullptr; // the body's bytes when they stay in memory
    uint64_t m_memoryLimit = 0;
    bool m_opened = false;
    OSStatus Write(const char* data, size_t size);

    UniqueFd m_file;
    bool m_committed = false;
};
