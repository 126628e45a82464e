// fuzz-libraries: varnoke_importexport varnoke_feeds varnoke_filters varnoke_settings varnoke_model varnoke_platform
// The QuiteRSS and RSS Guard database readers on arbitrary bytes written to
// a file: a refused file comes with a message and no outlines; a read one
// gives outlines in document order (each at most one level below the entry
// before it, the first at the top, none past the depth cap), which the
// import rule then takes without a fault. The file read is never changed.
// Seeds: fuzz/MakeDatabaseSeeds.sh.
// fuzz-runs: 2000
#include "importexport/DatabaseImport.h"
#include "importexport/ImportMapping.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz_database_import: %s\n", what);
    std::abort();
}

const fs::path& InputFile()
{
    static const fs::path file = fs::temp_directory_path() / ("varnoke-fuzz-db-" + std::to_string(::getpid()));
    return file;
}

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void CheckOutlines(const std::vector<ImportOutline>& outlines)
{
    uint32_t previous = 0;
    for (size_t index = 0; index < outlines.size(); ++index) {
        const uint32_t depth = outlines[index].depth;
        if (depth > kMaxImportFolderDepth)
            Fail("an outline deeper than the cap");
        if ((index == 0 && depth != 0) || (index > 0 && depth > previous + 1))
            Fail("an outline below no folder");
        previous = depth;
    }
    const ImportPlan plan = MapImportedOutlines(outlines, "fuzz", nullptr);
    size_t feeds = 0;
    for (const ImportOutline& outline : outlines)
        feeds += outline.url.empty() ? 0 : 1;
    if (plan.CountFeeds() + plan.refused + plan.repeated != feeds)
        Fail("the rule lost or gained feeds");
}

void ReadWith(bool (*read)(const fs::path&, std::vector<ImportOutline>&, std::string&))
{
    std::vector<ImportOutline> outlines;
    std::string error;
    if (read(InputFile(), outlines, error)) {
        CheckOutlines(outlines);
        return;
    }
    if (error.empty() || !outlines.empty())
        Fail("a refused file without a message, or with outlines");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(InputFile(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    ReadWith(ReadQuiteRssDatabase);
    ReadWith(ReadRssGuardDatabase);
    if (ReadAll(InputFile()) != bytes)
        Fail("reading changed the file");
    std::error_code error;
    fs::remove(InputFile(), error);
    return 0;
}
