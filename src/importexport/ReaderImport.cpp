// The source table and the import of one source: where each reader keeps
// its file (the XDG folders, read afresh at each call so that a test can
// point them elsewhere), how it is read, and the step from a read file to
// the tree.
#include "importexport/ReaderImport.h"

#include "importexport/DatabaseImport.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Log.h"

#include <algorithm>
#include <system_error>

namespace {

namespace fs = std::filesystem;

/* ---- Places ---- */

std::vector<fs::path> NewsboatPlaces()
{
    // newsboat uses its old dot folder as long as one exists.
    return {GetHomeFolder() / ".newsboat" / "urls", GetXDGConfigHome() / "newsboat" / "urls",
            GetXDGDataHome() / "newsboat" / "urls"};
}

std::vector<fs::path> LifereaPlaces()
{
    return {GetXDGConfigHome() / "liferea" / "feedlist.opml"};
}

std::vector<fs::path> AkregatorPlaces()
{
    return {GetXDGDataHome() / "akregator" / "data" / "feeds.opml"};
}

/* ---- Reading a file ---- */

bool ReadOpmlSubscriptions(std::string_view text, ReaderDocument& document, std::string& error)
{
    document = {};
    return ReadOpmlOutlines(text, document.outlines, document.title, error);
}

// A reader of file contents as the table's column: the file read whole
// first, within kMaxReaderFileBytes.
template <bool (*Read)(std::string_view, ReaderDocument&, std::string&)>
bool ReadTextFile(const fs::path& file, ReaderDocument& document, std::string& error)
{
    std::string text;
    if (!ReadReaderFile(file, text, error))
        return false;
    return Read(text, document, error);
}

// clang-format off
constexpr ReaderSource kSources[] = {
    // The person picks these files: their readers keep them on other systems.
    {"netnewswire", "NetNewsWire", "[ NetNewsWire ]", nullptr, ReadTextFile<ReadNetNewsWireSubscriptions>},
    {"safari", "Safari", "[ Safari ]", nullptr, ReadTextFile<ReadSafariFeedBookmarks>},
    {"firefox", "Firefox", "[ Firefox ]", nullptr, ReadTextFile<ReadFirefoxBookmarks>},
    // Found at their usual places on this system.
    {"newsboat", "newsboat", "[ newsboat ]", NewsboatPlaces, ReadTextFile<ReadNewsboatUrls>},
    {"liferea", "Liferea", "[ Liferea ]", LifereaPlaces, ReadTextFile<ReadOpmlSubscriptions>},
    {"akregator", "Akregator", "[ Akregator ]", AkregatorPlaces, ReadTextFile<ReadOpmlSubscriptions>},
    {"quiterss", "QuiteRSS", "[ QuiteRSS ]", QuiteRssDatabasePlaces, ReadWithoutTitle<ReadQuiteRssDatabase>},
    {"rssguard", "RSS Guard", "[ RSS Guard ]", RssGuardDatabasePlaces, ReadWithoutTitle<ReadRssGuardDatabase>},
};
// clang-format on

} // namespace

/* ---- The table ---- */

std::span<const ReaderSource> ReaderSources()
{
    return kSources;
}

const ReaderSource* FindReaderSource(std::string_view key)
{
    const auto found = std::find_if(std::begin(kSources), std::end(kSources),
                                    [key](const ReaderSource& source) { return key == source.key; });
    return found == std::end(kSources) ? nullptr : found;
}

std::vector<InstalledReaderSource> FindInstalledReaderSources()
{
    std::vector<InstalledReaderSource> installed;
    for (const ReaderSource& source : kSources) {
        if (!source.places)
            continue;
        for (const fs::path& place : source.places()) {
            if (IsExistFile(place)) {
                installed.push_back({&source, place});
                break;
            }
        }
    }
    return installed;
}

/* ---- Importing ---- */

bool ReadReaderFile(const fs::path& file, std::string& text, std::string& error)
{
    std::error_code sizeError;
    const uintmax_t size = fs::file_size(file, sizeError);
    if (sizeError) {
        error = "the file cannot be read (" + sizeError.message() + ")";
        return false;
    }
    if (size > kMaxReaderFileBytes) {
        error = "the file is too large for a subscription list (" + std::to_string(size) + " bytes)";
        return false;
    }
    std::optional<std::string> bytes = GetDataFromFile(file);
    if (!bytes) {
        error = size == 0 ? "the file is empty" : "the file cannot be read";
        return false;
    }
    text = std::move(*bytes);
    return true;
}

ImportReport ImportReaderFile(const ReaderSource& source, const fs::path& file, SubscriptionList*& tree)
{
    if (!IsExistFile(file))
        return FailedImport(kFileNotFoundErr, "there is no file " + file.string());
    ReaderDocument document;
    std::string error;
    if (!source.read(file, document, error))
        return FailedImport(kParamErr, file.string() + ": " + error);
    const std::string_view looseGroup = document.title.empty() ? source.looseGroup : std::string_view(document.title);
    LogInfo("import: %zu entries from %s file %s", document.outlines.size(), source.label, file.c_str());
    return ImportOutlinesIntoTree(document.outlines, looseGroup, tree);
}

ImportReport ImportFromSource(const InstalledReaderSource& installed, SubscriptionList*& tree)
{
    return ImportReaderFile(*installed.source, installed.file, tree);
}
