// Running the real newsboat in a scratch home of the test's own, so that
// the user's files are never read and tests side by side never share one.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

// Runs newsboat with `arguments` (already quoted as the shell needs) in
// `home`; its standard output, with its exit status in `status` (-1 when it
// could not be started).
inline std::string RunNewsboatIn(const std::filesystem::path& home, const std::string& arguments, int& status)
{
    const std::string command = "cd '" + home.string() + "' && HOME='" + home.string() + "' XDG_CONFIG_HOME='" +
        (home / ".config").string() + "' XDG_DATA_HOME='" + (home / ".local" / "share").string() +
        "' timeout 60 newsboat -c cache.db " + arguments + " 2>/dev/null";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[4096];
    while (size_t read = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, read);
    status = ::pclose(pipe);
    return output;
}
