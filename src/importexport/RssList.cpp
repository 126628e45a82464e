// The feed-list reader and writer: lines, records, group files, the
// catalogue folder, the item identifiers and the export of one group. Every
// field read is made valid UTF-8 on one line and cut to its width in
// MakeRssField, so nothing downstream sees a broken or multi-line text.
#include "importexport/RssList.h"

#include "feeds/TextEncoding.h"
#include "model/FixedText.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/UnicodeText.h"

#include <algorithm>
#include <charconv>

namespace {

// GetRssRecordFromText requires the text to begin with this tag. MakeRssRecordText writes the
// closing tag on its own line after the check type, and GetOneRssRecord stops after five lines, so
// the closing tag is never read.
constexpr std::string_view kRssChannelOpen = "<rss-channel>";
constexpr std::string_view kRssChannelClose = "</rss-channel>";
// The resource folder that the parameterless LoadRssList asks MakeResourcePath for.
constexpr std::string_view kCatalogueFolder = "rsslist";
constexpr std::string_view kTextFileSuffix = ".txt";
// A check-type line that is not one of the schedules: the feed is checked
// at each start, as the importers subscribe feeds.
constexpr CheckType kDefaultRssCheckType = kCheckAtLaunch;
// A leading number of more than nine digits is not a place, so the file keeps its whole name. Nine
// digits (at most 999,999,999) always fit the 64-bit place, so the from_chars in
// ParseRssGroupFileName cannot overflow.
constexpr size_t kMaxPlaceDigits = 9;

/* ---- Fields ---- */

// Valid UTF-8 on one line without the blanks around it, cut to `maxBytes`.
std::string MakeRssField(std::string_view line, size_t maxBytes)
{
    // When DecodeTextBytes gives no text, the field becomes empty.
    std::string field = DecodeTextBytes(TrimWhiteSpace(line), kEncodingUTF8).value_or(std::string());
    for (char& c : field) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes below 0x20 and DEL become spaces, so CR, LF and tab never survive inside a field;
        // bytes 0x80 and up are left as UTF-8. For example, "  a\tb  " reads as "a b".
        if (byte < 0x20 || byte == 0x7F)
            c = ' ';
    }
    // Cut before the trim: a cut may end on a space, and a field must read
    // back the same when it is written out and read again.
    CutUTF8Text(field, maxBytes);
    return std::string(TrimWhiteSpace(field));
}

// The whole trimmed line must be one unsigned decimal no larger than kCheckEvery3Hours. "3" gives
// 3, while "3x", "-1", "+3", "9" and an empty line all give the default.
CheckType ParseCheckType(std::string_view line)
{
    line = TrimWhiteSpace(line);
    uint32_t value = 0;
    auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
    if (error != std::errc() || end != line.data() + line.size() || value > kCheckEvery3Hours)
        return kDefaultRssCheckType;
    return CheckType(value);
}

// The first four fields in record order, with their widths.
struct FieldSlot {
    // A pointer to a member, so one loop can read and write the four leading fields.
    std::string RssRecord::*field;
    size_t maxBytes;
};
// The order must match the file's line order; GetRssRecord, GetOneRssRecord and MakeRssRecordText
// all walk this table.
constexpr FieldSlot kLeadingFields[] = {
    {&RssRecord::name, kRssNameBytes},
    {&RssRecord::desc, kRssDescriptionBytes},
    {&RssRecord::homeURL, kRssAddressBytes},
    {&RssRecord::rssURL, kRssAddressBytes},
};

/* ---- Group files ---- */

bool IsHiddenName(std::string_view name)
{
    // An empty name counts as hidden.
    return name.empty() || name.front() == '.';
}

// Places sort ascending, and unnumbered files carry UINT64_MAX so they come last. Ties fall back
// to the full file name in byte order, so "2 B.txt" sorts before "10 A.txt", and both sort before
// "News.txt".
bool IsGroupFileBefore(const std::filesystem::path& a, const std::filesystem::path& b)
{
    const std::string nameA = a.filename().string();
    const std::string nameB = b.filename().string();
    const uint64_t placeA = ParseRssGroupFileName(nameA).place;
    const uint64_t placeB = ParseRssGroupFileName(nameB).place;
    if (placeA != placeB)
        return placeA < placeB;
    return nameA < nameB;
}

/* ---- Export ---- */

bool IsRssListFeed(const SubscriptionList& node)
{
    // Both the writer and the counter use this test, so CountRssListFeeds matches the number of
    // records written.
    return node.siteType == kSiteTypeRSS && !(node.flags & kSubscriptionFlagSearch) && !node.accessURL.empty();
}

// A field of an exported record: one line, never empty, since an empty
// line would end the record there.
std::string MakeExportLine(std::string_view text, size_t maxBytes)
{
    // MakeRssField trims the lone space away on reading, so an empty field reads back empty.
    std::string line = MakeRssField(text, maxBytes);
    return line.empty() ? std::string(" ") : line;
}

} // namespace

/* ---- Records ---- */

std::string_view GetLine(std::string_view& text)
{
    // For "a\r\nb" this returns "a" and leaves "b". For "a\r\rb" the next call returns an empty
    // line, because two CRs are two line ends. Without any line end, all of the text is taken.
    const size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end != std::string_view::npos && text[end] == '\r' && next < text.size() && text[next] == '\n')
        ++next;
    text.remove_prefix(next);
    // Only the returned view is cut; `text` has already moved past the whole line, which is how
    // the rest of an overlong line is skipped.
    return CutTextViewToWidth(line, kRssLineBytes);
}

std::optional<RssRecord> GetRssRecord(std::string_view& text)
{
    RssRecord record;
    for (const FieldSlot& slot : kLeadingFields) {
        if (text.empty())
            return std::nullopt;
        std::string_view line = GetLine(text);
        // The empty line is already taken off `text`, so the caller goes on after the broken
        // record. A line holding only blanks is not empty here.
        if (line.empty())
            return std::nullopt;
        record.*slot.field = MakeRssField(line, slot.maxBytes);
    }
    if (text.empty())
        return std::nullopt;
    std::string_view check = GetLine(text);
    if (check.empty())
        return std::nullopt;
    record.checkType = ParseCheckType(check);
    // A file that ends right after the check-type line still gives a full record without an icon.
    if (text.empty())
        return record;
    std::string_view icon = GetLine(text);
    // An empty line here is the one ending the record, and it is already consumed.
    if (icon.empty())
        return record;
    record.iconURL = MakeRssField(icon, kRssAddressBytes);
    // Skips any further lines, including the empty line that ends the record.
    while (!text.empty() && !GetLine(text).empty()) { }
    return record;
}

std::optional<RssRecord> GetOneRssRecord(std::string_view text)
{
    RssRecord record;
    for (const FieldSlot& slot : kLeadingFields) {
        if (text.empty())
            return std::nullopt;
        // Unlike GetRssRecord, empty lines are accepted here as empty fields.
        record.*slot.field = MakeRssField(GetLine(text), slot.maxBytes);
    }
    // Some line must still follow the feed address for the check type; a malformed check line
    // falls back to the default.
    if (text.empty() || record.rssURL.empty())
        return std::nullopt;
    record.checkType = ParseCheckType(GetLine(text));
    return record;
}

std::optional<RssRecord> GetRssRecordFromText(std::string_view text)
{
    if (!text.starts_with(kRssChannelOpen))
        return std::nullopt;
    text.remove_prefix(kRssChannelOpen.size());
    // At most one line end after the tag is skipped (CR LF, CR or LF). Without one, the name
    // starts right after the tag.
    if (text.starts_with("\r\n"))
        text.remove_prefix(2);
    else if (text.starts_with("\r") || text.starts_with("\n"))
        text.remove_prefix(1);
    return GetOneRssRecord(text);
}

std::string MakeRssRecordText(const RssRecord& record)
{
    std::string text(kRssChannelOpen);
    for (const FieldSlot& slot : kLeadingFields) {
        // Each field passes through MakeRssField, so a CR inside a field cannot add a line. Empty
        // fields stay empty, since GetOneRssRecord accepts empty lines.
        text += '\r';
        text += MakeRssField(record.*slot.field, slot.maxBytes);
    }
    text += '\r' + std::to_string(uint32_t(record.checkType)) + '\r';
    text += kRssChannelClose;
    return text;
}

/* ---- The catalogue ---- */

RssGroup GetRssGroupData(std::string_view fileName, std::string_view text)
{
    RssGroup group;
    group.groupName = ParseRssGroupFileName(fileName).groupName;
    size_t dropped = 0;
    size_t beyond = 0;
    while (!text.empty()) {
        // Extra empty lines between records are no record at all.
        if (text.front() == '\r' || text.front() == '\n') {
            GetLine(text);
            continue;
        }
        std::optional<RssRecord> record = GetRssRecord(text);
        // Records without a feed address are counted as dropped. Once 999 records are kept, later
        // ones are counted as beyond and left out.
        if (!record || record->rssURL.empty())
            ++dropped;
        else if (group.records.size() == kRssRecordsPerGroup)
            ++beyond;
        else
            group.records.push_back(std::move(*record));
    }
    if (dropped > 0)
        LogInfo("feed list %s: %zu incomplete records left out", std::string(fileName).c_str(), dropped);
    if (beyond > 0)
        LogFailure("feed list %s: %zu records beyond the first %u left out", std::string(fileName).c_str(), beyond,
                   unsigned(kRssRecordsPerGroup));
    return group;
}

std::optional<RssGroup> GetRssGroupData(const std::filesystem::path& file)
{
    std::error_code error;
    // The error_code overloads keep filesystem errors from throwing; a file that is not regular,
    // or that cannot be checked, is left out without a log.
    if (!std::filesystem::is_regular_file(file, error))
        return std::nullopt;
    const uintmax_t size = std::filesystem::file_size(file, error);
    if (error) {
        LogFailure("feed list %s cannot be read: %s", file.c_str(), error.message().c_str());
        return std::nullopt;
    }
    // The size is checked before reading, so an oversized file is never loaded.
    if (size > kRssListFileLimit) {
        LogFailure("feed list %s is too large (%ju bytes); left out", file.c_str(), size);
        return std::nullopt;
    }
    std::optional<std::string> data = GetDataFromFile(file);
    // A failed read counts only when the size reported bytes; otherwise the group is built from
    // empty text and has no records.
    if (!data && size > 0) {
        LogFailure("feed list %s cannot be read; left out", file.c_str());
        return std::nullopt;
    }
    return GetRssGroupData(file.filename().string(), data ? std::string_view(*data) : std::string_view());
}

RssGroupFileName ParseRssGroupFileName(std::string_view fileName)
{
    RssGroupFileName parsed;
    std::string_view name = fileName;
    if (name.ends_with(kTextFileSuffix) && name.size() > kTextFileSuffix.size())
        name.remove_suffix(kTextFileSuffix.size());
    // The whole name is set first, so every early return below keeps it as the group name.
    parsed.groupName = MakeRssField(name, kRssNameBytes);
    const size_t digits = name.find_first_not_of("0123456789");
    // "01 World News" gives digits = 2, then the space passes and the rest is "World News", so it
    // is place 1. "2024" has no non-digit, so it stays unnumbered with its whole name.
    if (digits == 0 || digits == std::string_view::npos || digits > kMaxPlaceDigits)
        return parsed;
    if (name[digits] != ' ' && name[digits] != '-' && name[digits] != '_')
        return parsed;
    std::string rest = MakeRssField(name.substr(digits + 1), kRssNameBytes);
    // "07 " leaves nothing after the separator, so the group keeps the name "07" with no place.
    if (rest.empty())
        return parsed;
    std::from_chars(name.data(), name.data() + digits, parsed.place);
    parsed.groupName = std::move(rest);
    return parsed;
}

RssList LoadRssList(const std::filesystem::path& folder)
{
    RssList list;
    std::error_code error;
    // On a failure to open the folder, the error is logged as information and the list is empty.
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        LogInfo("no feed list folder at %s", folder.c_str());
        return list;
    }
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::directory_entry& entry : entries) {
        if (IsHiddenName(entry.path().filename().string()) || !entry.is_regular_file(error))
            continue;
        files.push_back(entry.path());
    }
    // Sorted by path before any file is read, so the groups load in place order.
    std::sort(files.begin(), files.end(), IsGroupFileBefore);
    for (const std::filesystem::path& file : files) {
        // Refused files leave no gap, so group identifiers count only the groups that loaded.
        if (std::optional<RssGroup> group = GetRssGroupData(file))
            list.groups.push_back(std::move(*group));
    }
    return list;
}

RssList LoadRssList()
{
    std::optional<std::filesystem::path> folder = MakeResourcePath(kCatalogueFolder);
    if (!folder) {
        LogInfo("no feed list among the resources");
        return {};
    }
    return LoadRssList(*folder);
}

/* ---- Identifiers ---- */

const RssGroup* GetGroupFromRssList(const RssList& list, uint32_t id)
{
    // Id 2005 gives group 2 (groups[1]) and record 5 (records[4]). Any id below 1000 gives group 0
    // and null.
    const uint32_t group = id / kRssGroupIDStep;
    if (group == 0 || group > list.groups.size())
        return nullptr;
    return &list.groups[group - 1];
}

const RssRecord* GetRecordFromRssList(const RssList& list, uint32_t id)
{
    const RssGroup* group = GetGroupFromRssList(list, id);
    const uint32_t record = id % kRssGroupIDStep;
    if (!group || record == 0 || record > group->records.size())
        return nullptr;
    return &group->records[record - 1];
}

std::optional<uint32_t> GetRssCountInGroup(const RssList& list, uint32_t id)
{
    const RssGroup* group = GetGroupFromRssList(list, id);
    if (!group)
        return std::nullopt;
    return uint32_t(group->records.size());
}

uint32_t GetNextGroupID(const RssList& list, uint32_t id)
{
    // The 64-bit sum avoids wrapping: an id near UINT32_MAX rounds down to 4294967000, and adding
    // 1000 exceeds the limit, so the result is 0. Id 500 gives 1000, the first group.
    const uint64_t next = uint64_t(GetGroupID(id)) + kRssGroupIDStep;
    if (next > UINT32_MAX)
        return 0;
    return GetGroupFromRssList(list, uint32_t(next)) ? uint32_t(next) : 0;
}

/* ---- Export ---- */

std::string WriteSubscriptionsAsRssList(const SubscriptionList* chain)
{
    std::string out;
    for (const SubscriptionList* node = chain; node; node = node->next) {
        if (!IsRssListFeed(*node))
            continue;
        // Each feed is five lines plus the empty line that ends it, with no icon line.
        // GetRssGroupData reads it back, and GetLine takes these LFs as readily as the CRs of the
        // drag form.
        out += MakeExportLine(node->name.view(), kRssNameBytes) + '\n';
        out += MakeExportLine(node->description.view(), kRssDescriptionBytes) + '\n';
        out += MakeExportLine(node->homeURL.view(), kRssAddressBytes) + '\n';
        out += MakeExportLine(node->accessURL.view(), kRssAddressBytes) + '\n';
        out += std::to_string(uint32_t(node->checkType)) + "\n\n";
    }
    return out;
}

uint32_t CountRssListFeeds(const SubscriptionList* chain)
{
    uint32_t count = 0;
    for (const SubscriptionList* node = chain; node; node = node->next)
        count += IsRssListFeed(*node) ? 1 : 0;
    return count;
}

OSStatus SaveSubscriptionsAsRssList(const std::filesystem::path& file, const SubscriptionList* chain)
{
    // A failed write is logged here and its status returned to the caller.
    OSStatus status = PutDataToFile(file, WriteSubscriptionsAsRssList(chain));
    if (status != kNoErr)
        LogFailure("feed list %s not written (%d)", file.c_str(), int(status));
    return status;
}
