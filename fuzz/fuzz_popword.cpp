// fuzz-libraries: varnoke_viewer_core varnoke_refresh varnoke_feeds varnoke_net varnoke_filters varnoke_settings varnoke_model varnoke_platform
// The saved find words on arbitrary bytes: loading gives at most ten
// words, none empty and no two equal ignoring case, and what was loaded
// saves and loads back the same; a damaged file is kept aside, never lost.
#include "platform/Files.h"
#include "viewer/WindowLayout.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path* gFolder = nullptr;

void RemoveFolder()
{
    std::error_code error;
    if (gFolder)
        fs::remove_all(*gFolder, error);
}

void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz_popword: %s\n", what);
    std::abort();
}

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i])))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!gFolder) {
        gFolder = new fs::path(fs::temp_directory_path() / ("varnoke-fuzz-popword-" + std::to_string(::getpid())));
        fs::create_directories(*gFolder);
        std::atexit(RemoveFolder);
    }
    const fs::path file = *gFolder / "Popword.plist";
    const fs::path damaged = *gFolder / "Popword.plist.damaged";
    std::error_code error;
    fs::remove(damaged, error);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Written plainly: a flush to the disk for each of thousands of inputs
    // would make the run slow for nothing.
    if (!std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size())))
        Fail("the input could not be written");

    const std::vector<std::string> words = ReadFindWordsFile(file);
    if (words.size() > kFindWordsLimit)
        Fail("more words than the pop-up keeps");
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i].empty())
            Fail("an empty word");
        for (size_t j = i + 1; j < words.size(); ++j) {
            if (EqualIgnoringCase(words[i], words[j]))
                Fail("a word twice");
        }
    }
    // The file is only ever read: a damaged one stays, with its copy beside it.
    if (GetDataFromFile(file).value_or(std::string()) != bytes)
        Fail("loading changed the file");
    if (words.empty())
        return 0;
    if (WriteFindWordsFile(file, words) != kNoErr || ReadFindWordsFile(file) != words)
        Fail("saved words load back differently");
    return 0;
}
