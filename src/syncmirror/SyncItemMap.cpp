// The item map of an account and its file. The file is text: the line
// kSyncItemMapHeader, then "id<TAB>feed<TAB>link<TAB>headline" a line, with
// tabs, line breaks and backslashes in a field written as \t, \n and \\.
#include "syncmirror/SyncItemMap.h"

#include "model/NewsList.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Log.h"

#include <optional>
#include <system_error>
#include <utility>
#include <vector>

constexpr std::string_view kSyncItemMapHeader = "varnoke sync items 1";
constexpr char kSyncFolderName[] = "sync";
constexpr char kSyncItemMapSuffix[] = ".items";
constexpr size_t kSyncItemMapFields = 4;

/* ---- Keys ---- */

std::string SyncPlaceKey(std::string_view feedURL, std::string_view link, std::string_view headline)
{
    // A link cannot hold a line break, so the two forms never meet.
    std::string key(feedURL);
    key += '\n';
    if (!link.empty()) {
        key += link;
        return key;
    }
    key += '\n';
    key += headline;
    return key;
}

std::string SyncPlaceKey(const SyncItemPlace& place)
{
    return SyncPlaceKey(place.feedURL, place.link, place.headline);
}

std::string SyncPlaceKey(const NewsList& record)
{
    if (!record.parent)
        return {};
    return SyncPlaceKey(record.parent->accessURL.view(), record.linkURL.view(), record.headline.view());
}

/* ---- The map ---- */

const SyncItemPlace* SyncItemMap::Find(std::string_view id) const
{
    auto found = m_places.find(id);
    return found == m_places.end() ? nullptr : &found->second;
}

const std::string* SyncItemMap::FindID(std::string_view key) const
{
    auto found = m_ids.find(key);
    return found == m_ids.end() ? nullptr : &found->second;
}

void SyncItemMap::Note(const std::string& id, SyncItemPlace place)
{
    if (auto old = m_places.find(id); old != m_places.end())
        m_ids.erase(SyncPlaceKey(old->second));
    m_ids[SyncPlaceKey(place)] = id;
    m_places[id] = std::move(place);
}

size_t SyncItemMap::ForgetFeed(std::string_view feedURL)
{
    size_t forgotten = 0;
    for (auto entry = m_places.begin(); entry != m_places.end();) {
        if (entry->second.feedURL != feedURL) {
            ++entry;
            continue;
        }
        m_ids.erase(SyncPlaceKey(entry->second));
        entry = m_places.erase(entry);
        ++forgotten;
    }
    return forgotten;
}

/* ---- The file ---- */

static void AppendEscaped(std::string& out, std::string_view field)
{
    for (char c : field) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
}

// The fields of one line; null when a backslash starts no known escape.
static std::optional<std::vector<std::string>> SplitLine(std::string_view line)
{
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
            continue;
        }
        if (c != '\\') {
            fields.back() += c;
            continue;
        }
        if (++i == line.size())
            return std::nullopt;
        switch (line[i]) {
        case 't':
            fields.back() += '\t';
            break;
        case 'n':
            fields.back() += '\n';
            break;
        case '\\':
            fields.back() += '\\';
            break;
        default:
            return std::nullopt;
        }
    }
    return fields;
}

std::string SyncItemMap::Write() const
{
    std::string data(kSyncItemMapHeader);
    data += '\n';
    for (const auto& [id, place] : m_places) {
        for (std::string_view field : {std::string_view(id), std::string_view(place.feedURL),
                                       std::string_view(place.link), std::string_view(place.headline)}) {
            AppendEscaped(data, field);
            data += '\t';
        }
        data.back() = '\n';
    }
    return data;
}

SyncItemMap::Reading SyncItemMap::Read(std::string_view data)
{
    Reading reading;
    size_t end = data.find('\n');
    if (data.substr(0, end) != kSyncItemMapHeader) {
        reading.isIntact = false;
        if (end == std::string_view::npos)
            return reading;
    }
    while (end != std::string_view::npos && end + 1 < data.size()) {
        const size_t start = end + 1;
        end = data.find('\n', start);
        std::optional<std::vector<std::string>> fields = SplitLine(data.substr(start, end - start));
        if (!fields || fields->size() != kSyncItemMapFields || (*fields)[0].empty() || (*fields)[1].empty() ||
            ((*fields)[2].empty() && (*fields)[3].empty())) {
            ++reading.linesDropped;
            reading.isIntact = false;
            continue;
        }
        reading.map.Note((*fields)[0], {std::move((*fields)[1]), std::move((*fields)[2]), std::move((*fields)[3])});
    }
    if (end == std::string_view::npos && !data.empty() && data.back() != '\n')
        reading.isIntact = false; // cut short in the middle of a line
    return reading;
}

std::filesystem::path GetSyncItemMapFile(std::string_view accountTag)
{
    return GetUserSupportFolder() / kSyncFolderName / (std::string(accountTag) + kSyncItemMapSuffix);
}

SyncItemMap LoadSyncItemMap(const std::filesystem::path& file)
{
    if (!IsExistFile(file))
        return {};
    std::optional<std::string> data = GetDataFromFile(file);
    SyncItemMap::Reading reading = SyncItemMap::Read(data ? *data : std::string_view());
    if (!reading.isIntact) {
        LogFailure("The synchronised item list %s is damaged: %zu lines dropped, %zu items kept; "
                   "the dropped items are fetched again",
                   file.string().c_str(), reading.linesDropped, reading.map.size());
        KeepDamagedFileCopy(file);
    }
    return std::move(reading.map);
}

OSStatus SaveSyncItemMap(const std::filesystem::path& file, const SyncItemMap& map)
{
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    OSStatus status = PutDataToFile(file, map.Write());
    if (status != kNoErr)
        LogFailure("The synchronised item list %s was not saved (%d)", file.string().c_str(), int(status));
    return status;
}
