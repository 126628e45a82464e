// Owns one POSIX file descriptor and closes it on every path out of a scope.
// Used by the platform layer's file, process and task code; move-only.
#pragma once

#include <unistd.h>

#include <utility>

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int descriptor) : m_descriptor(descriptor) { }
    ~UniqueFd() { Reset(); }

    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) { }
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_descriptor = std::exchange(other.m_descriptor, -1);
        }
        return *this;
    }

    int Get() const { return m_descriptor; }
    bool IsValid() const { return m_descriptor >= 0; }

    // Closes now and reports close(2)'s result, for writers that must know
    // whether the last buffered data reached the disk.
    int Close()
    {
        if (m_descriptor < 0)
            return 0;
        return ::close(std::exchange(m_descriptor, -1));
    }

    void Reset()
    {
        if (m_descriptor >= 0)
            ::close(std::exchange(m_descriptor, -1));
    }

private:
    int m_descriptor = -1;
};
