// Files of one subscription that travel between the subscription pane and
// the desktop: web location files (".webloc", ".inetloc": a property list
// with the address and our "VK-" keys) and podcast files (".pcast"). Reading
// is tolerant of what other programs write; writing gives files that any
// XML reader takes. Where a dropped file lands in the tree is the viewer's.
#pragma once

#include "model/SubscriptionList.h"
#include "platform/Files.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// A feed read from such a file. `rssURL` is always http or https; the texts
// are clean UTF-8 on one line (the subscription's fields cut them to width).
struct SubscriptionFileRecord {
    std::string name;
    std::string description;
    std::string homeURL; // empty, or http or https
    std::string rssURL;
    CheckType checkType = kCheckAtLaunch;
    uint16_t options = 0;
};

// The property-list keys beside "URL" that carry our own fields.
constexpr std::string_view kWeblocURLKey = "URL";
constexpr std::string_view kWeblocNameKey = "VK-SiteName";
constexpr std::string_view kWeblocHomeKey = "VK-HomeURL";
constexpr std::string_view kWeblocCheckTypeKey = "VK-CheckType";
constexpr std::string_view kWeblocOptionsKey = "VK-Options";

// The subscription options a file may carry; other bits are dropped.
constexpr uint16_t kWeblocOptionsMask =
    kOptionRetainRead | kOptionShowCategory | kOptionAlwaysShowPage | kOptionDistribute | kOptionDownloadEnclosures;
// The options a file read from anywhere may turn on: sending news out and
// downloading enclosures unasked are the person's to choose in the info
// window, never a dropped file's.
constexpr uint16_t kWeblocReadOptionsMask = kOptionRetainRead | kOptionShowCategory | kOptionAlwaysShowPage;

// A feed address of a file as the feed's address: "http://" and "https://"
// stand as they are (scheme in lower case), "feed://" becomes "http://" and
// "feeds://" "https://". Null for any other scheme, for white space,
// control characters or bytes that are no UTF-8 inside, and for addresses longer than a subscription
// holds.
std::optional<std::string> FeedAddressFromFile(std::string_view url);

/* ---- Web location files ---- */

// Reads a web location property list: its "URL" must be a feed address
// (FeedAddressFromFile); "VK-SiteName", "VK-HomeURL", "VK-CheckType" (clamped
// to the known check types) and "VK-Options" (kWeblocOptionsMask) are taken
// when present and of the right kind. Null for anything else.
std::optional<SubscriptionFileRecord> ReadWeblocText(std::string_view text);
// The same for a file; null also when it cannot be read.
std::optional<SubscriptionFileRecord> GetRssRecordFromWebloc(const std::filesystem::path& file);

// The property list of `subscription`: its feed address, name, home page,
// check type and options.
std::string MakeWeblocText(const SubscriptionList& subscription);

/* ---- Podcast files ---- */

enum class PcastStatus {
    kRead,          // the record is filled
    kUnreadable,    // the file is missing or cannot be read
    kNoPcastMarker, // no <pcast version="1.0"> element
    kNoFeedAddress, // no <link> with a feed address after it
};
struct PcastReading {
    PcastStatus status = PcastStatus::kUnreadable;
    SubscriptionFileRecord record;
};

// Reads a podcast file: after the <pcast version="1.0"> element, the href of
// the first <link> element is the feed address; the first <title> and
// <subtitle> give name and description, references decoded.
PcastReading ReadPcastText(std::string_view text);
PcastReading GetRssRecordFromPcast(const std::filesystem::path& file);

// The podcast document of `subscription`: a channel with its feed link,
// title, subtitle (the description) and the folder's name as category when
// it is in one.
std::string MakePcastText(const SubscriptionList& subscription);

/* ---- Writing into a folder ---- */

constexpr std::string_view kWeblocSuffix = ".webloc";
constexpr std::string_view kInetlocSuffix = ".inetloc";
constexpr std::string_view kPcastSuffix = ".pcast";

// Each writes a new file named after the subscription into `folder`, never
// replacing one (PutDataToNewFile: a taken name gets a number).
NewFileResult SaveSubscriptionAsWebloc(const std::filesystem::path& folder, const SubscriptionList& subscription);
NewFileResult SaveSubscriptionAsPcast(const std::filesystem::path& folder, const SubscriptionList& subscription);
