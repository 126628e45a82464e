// The preset feed catalogue and the feed-list file format: one plain-text
// file per group, records of five or six lines separated by an empty line.
// The same records serve the catalogue window (its identifiers below), the
// export of one group's feeds, and the text form of a dragged feed. No
// widgets: the window lives in rsslistwindow/, subscribing in the viewer.
//
//     name                 (at most 63 bytes kept)
//     description          (at most 223 bytes kept)
//     home page address
//     feed address
//     check type           (decimal, 0 to 5)
//     icon address         (optional)
//     ...                  (further lines up to the empty line are skipped)
#pragma once

#include "model/SubscriptionList.h"
#include "platform/AddressCapacity.h"
#include "platform/Status.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/* ---- Records ---- */

// The widths a person reads keep their small limits; addresses take the
// program's one address capacity. Every cut falls on a character boundary.
constexpr size_t kRssNameBytes = 63;
constexpr size_t kRssDescriptionBytes = 223;
constexpr size_t kRssAddressBytes = kAddressCapacity - 1;
// A longer line is cut there and the rest of it skipped.
constexpr size_t kRssLineBytes = 2047;
// A catalogue file larger than this is refused unread.
constexpr uint64_t kRssListFileLimit = 1024 * 1024;

// A candidate feed of the catalogue, of an exported list or of a drag.
struct RssRecord {
    std::string name;
    std::string desc;
    std::string homeURL;
    std::string rssURL;
    std::string iconURL;
    CheckType checkType = kCheckManual;
    bool operator==(const RssRecord&) const = default;
};

// One file of the catalogue.
struct RssGroup {
    std::string groupName; // the file's name, its ordering number left out
    std::vector<RssRecord> records;
};

struct RssList {
    std::vector<RssGroup> groups;
};

// Takes one line off the front of `text` and returns it without its end.
// CR LF, a lone CR and a lone LF each end one line, so files written on any
// system read alike. A line longer than kRssLineBytes is cut there (on a
// character boundary) and the rest of it skipped. O(line).
std::string_view GetLine(std::string_view& text);

// Reads the record at the front of `text` and moves `text` past it and the
// empty line that ends it. Only a line without a single byte is empty; the
// fields are read without the blanks around them, so a line holding a space
// keeps its place as an empty field. Null when the record ended before its
// check-type line (it is skipped all the same).
std::optional<RssRecord> GetRssRecord(std::string_view& text);

// The five-line form without empty-line rules: name, description, home page,
// feed address, check type. Null unless all five lines are there and the
// feed address is not empty.
std::optional<RssRecord> GetOneRssRecord(std::string_view text);

// A dragged feed: "<rss-channel>", one optional line end, then the five-line
// form (what the subscription pane writes for a dragged row). Null for any
// other text.
std::optional<RssRecord> GetRssRecordFromText(std::string_view text);
// The text a dragged record carries, in the subscription pane's own form:
// "<rss-channel>\r name \r description \r home \r feed \r check type \r</rss-channel>".
std::string MakeRssRecordText(const RssRecord& record);

/* ---- The catalogue ---- */

// A group read from the text of one file named `fileName`; incomplete
// records are dropped (their number is logged).
RssGroup GetRssGroupData(std::string_view fileName, std::string_view text);

// A group read from `file`; null for a file that is not regular, cannot be
// read or is larger than kRssListFileLimit (logged). An empty file gives a
// group without records.
std::optional<RssGroup> GetRssGroupData(const std::filesystem::path& file);

// The display name and place of a catalogue file: "01 World News" is group
// "World News" in place 1; a name without a leading number keeps its whole
// name and comes after the numbered ones, in byte order of the names.
struct RssGroupFileName {
    uint64_t place = UINT64_MAX;
    std::string groupName;
};
RssGroupFileName ParseRssGroupFileName(std::string_view fileName);

// Every visible regular file of `folder` as a group, in the order above:
// names beginning with "." and anything not a regular file are skipped, and
// so are files GetRssGroupData refuses. A missing folder gives an empty list.
// Cost: one read per file.
RssList LoadRssList(const std::filesystem::path& folder);
// The shipped catalogue: the resource folder "rsslist".
RssList LoadRssList();

/* ---- Identifiers ---- */

// Group g (from 1) is g * 1000, its record r (from 1) is g * 1000 + r. A
// group shows at most kRssRecordsPerGroup records.
constexpr uint32_t kRssGroupIDStep = 1000;
constexpr uint32_t kRssRecordsPerGroup = kRssGroupIDStep - 1;

// The identifier rounded down to its group's.
constexpr uint32_t GetGroupID(uint32_t id)
{
    return id - id % kRssGroupIDStep;
}
// Whether `id` names a group (1000 or above, a multiple of 1000).
constexpr bool IsGroupItem(uint32_t id)
{
    return id >= kRssGroupIDStep && id % kRssGroupIDStep == 0;
}
constexpr uint32_t MakeRssItemID(size_t groupIndex, size_t recordIndex = SIZE_MAX)
{
    return uint32_t(groupIndex + 1) * kRssGroupIDStep + (recordIndex == SIZE_MAX ? 0 : uint32_t(recordIndex + 1));
}

// The group `id` or its record belongs to; null when out of range.
const RssGroup* GetGroupFromRssList(const RssList& list, uint32_t id);
// The record `id` names; null for a group or an index out of range.
const RssRecord* GetRecordFromRssList(const RssList& list, uint32_t id);
// The number of records shown in the group of `id`; null when out of range.
std::optional<uint32_t> GetRssCountInGroup(const RssList& list, uint32_t id);
// The next group's identifier after the group of `id` (the first group's for
// an identifier below 1000); 0 after the last.
uint32_t GetNextGroupID(const RssList& list, uint32_t id);

/* ---- Export ---- */

// The feeds of the chain `chain` (not the members of groups in it, nor mail
// accounts, keyword lists or search feeds) as records, each field on one
// line: line breaks and other control characters become spaces, an empty
// field a lone space, the description cut as reading would cut it.
std::string WriteSubscriptionsAsRssList(const SubscriptionList* chain);
// The number of records WriteSubscriptionsAsRssList writes.
uint32_t CountRssListFeeds(const SubscriptionList* chain);
// Writes them to `file` atomically (PutDataToFile); its status.
OSStatus SaveSubscriptionsAsRssList(const std::filesystem::path& file, const SubscriptionList* chain);

// The name a feed-list file gets when its group's name leaves nothing
// (MakeSafeFileName).
constexpr std::string_view kRssListDefaultFileName = "Feeds";
