// fuzz-libraries: varnoke_download varnoke_platform
// Drovik's file names on arbitrary servers: the input is an address, a
// newline, a Content-Disposition, a newline and a site name. Whatever they
// hold, the name is one non-empty component that stays in its folder, and
// the site's folder is one component below Podcasts.
#include "agents/download/DownloadFiling.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Fail(const char* what, std::string_view name)
{
    std::fprintf(stderr, "fuzz_download_filename: %s: %.*s\n", what, int(std::min<size_t>(name.size(), 300)),
                 name.data());
    std::abort();
}

std::string_view NextLine(std::string_view& rest)
{
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view url = NextLine(rest);
    const std::string_view disposition = NextLine(rest);
    const std::string_view site = NextLine(rest);

    const std::string name = MakeDownloadFileName(url, disposition);
    if (name.empty() || name == "." || name == "..")
        Fail("an empty or climbing name", name);
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        Fail("a name with a slash or NUL", name);
    if (name.front() == '.' || name.front() == '-')
        Fail("a hidden or option-like name", name);
    if (name.size() > kDownloadNameMaxBytes)
        Fail("a name beyond the limit", name);

    const DownloadFolders folders{"/m", "/v", "/p", "/d"};
    const DownloadKind kind = ClassifyDownload(name, disposition);
    const std::optional<std::filesystem::path> folder = ChooseDownloadFolder(folders, DownloadKind::kAudio, site);
    if (!folder || folder->parent_path() != std::filesystem::path("/m/Podcasts"))
        Fail("the site's folder left Podcasts", folder ? folder->string() : "");
    const std::string siteName = folder->filename().string();
    if (siteName.empty() || siteName == "." || siteName == ".." || siteName.front() == '.')
        Fail("a climbing or hidden site folder", siteName);
    (void)kind;
    return 0;
}
