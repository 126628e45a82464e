// Notes on a mounted music player. Layout inside the player's Notes folder:
//
//     Notes/Varnoke/<subscription>            one subscription's note, or
//     Notes/Varnoke/<subscription>/Part 001   the parts of a divided one
//     Notes/Varnoke/News Stack/<hash>         one clipping, or
//     Notes/Varnoke/News Stack/<hash> 1       the parts of a divided one
//
// so an entry of Varnoke's folder is always one subscription's note (or the
// stack), which is what a removal that keeps the stack relies on. Notes are
// UTF-16 with a byte-order mark, the form the player reads.
#include "distribution/PlayerNotes.h"

#include "model/NewsList.h"
#include "model/SubscriptionList.h"
#include "platform/Digests.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/UnicodeText.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

// The control folder's presence marks a volume as the player in FindMusicPlayerVolume; the other
// two names build the paths PlayerNotesFolder and PlayerVarnokeFolder answer.
constexpr std::string_view kControlFolderName = "iPod_Control";
constexpr std::string_view kNotesFolderName = "Notes";
constexpr std::string_view kVarnokeFolderName = "Varnoke";
// Given to a subscription whose name leaves nothing usable.
constexpr std::string_view kUntitledNoteName = "Untitled";
// Given to a subscription named like the stack, which it would replace.
constexpr std::string_view kStackLikeNoteName = "News Stack (subscription)";
// A divided note is built under this hidden name and renamed when whole.
constexpr std::string_view kPartialSuffix = ".partial";
// The longest headline a clipping shows, in UTF-16 units; the parts of a
// divided clipping repeat it twice, so an endless one would leave no room.
constexpr size_t kClippingHeadlineMaxUnits = 256;

/* ---- UTF-16 ---- */

std::u16string U16(std::string_view text)
{
    // Every note text goes through this one conversion, so bytes that are not valid UTF-8 become
    // U+FFFD the same way in headers, bodies and clippings.
    return NoteTextFromUTF8(text);
}

// The note's bytes: a byte-order mark, then little-endian units.
std::string EncodeNote(const std::u16string& text)
{
    // Two bytes of mark plus two per unit, hence the reserve; u"Hi" gives FF FE 48 00 69 00.
    std::string bytes = "\xFF\xFE";
    bytes.reserve(2 + text.size() * 2);
    for (char16_t unit : text) {
        // Low byte first, then high; a surrogate pair goes out as two units, each split the same
        // way.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// Used by the last-resort cut of DivideNoteText so that a forced cut never ends a piece on the
// first half of a pair.
bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

/* ---- Texts of the notes ---- */

std::u16string NewsHeader(const std::string& name)
{
    // Its length counts against kNoteMaxUnits in WriteSubscription, together with the whole body.
    return U16(name + "\n\n");
}

std::u16string NewsBody(const PlayerNoteItem& item)
{
    // The separator is where a divided note prefers to break.
    return U16(item.headline + "\n" + item.description + (item.description.empty() ? "" : "\n") + "----\n");
}

std::u16string MultiNewsHeader(const std::string& name, size_t part)
{
    // Name "Tech", part 3 gives "Tech (3)\n\n"; it grows with the digits of the part, which is why
    // DivideBody asks the room part by part.
    return U16(name + " (" + std::to_string(part) + ")\n\n");
}

std::u16string MultiNewsFooter(size_t part)
{
    // Part 2 says "continued in part 3"; only parts before the last get it.
    return U16("\n(continued in part " + std::to_string(part + 1) + ")\n");
}

std::u16string ClippingContent(const std::u16string& headline, const std::string& description)
{
    // The headline comes already converted and perhaps shortened; only the description is
    // converted here.
    return headline + U16("\n\n" + description + "\n");
}

std::u16string MultiClippingContent(const std::u16string& headline, size_t part, const std::u16string& piece)
{
    // WriteDividedClipping also calls it with an empty piece to measure the fixed text of a part.
    return headline + U16(" (" + std::to_string(part) + ")\n\n") + piece;
}

std::string MultiClippingPartName(const std::string& noteName, size_t part)
{
    // Hash "abc" and part 1 give "abc 1"; WriteClipping tests that name to find a divided clipping
    // already on the player.
    return noteName + " " + std::to_string(part);
}

// The last part but one links to the next, which the player follows.
std::u16string MultiClippingFooter(const std::string& noteName, size_t part)
{
    // The path is relative to the Notes folder, pointing at the part numbered part + 1 in the
    // stack.
    return U16("\n\n<a href=\"" + std::string(kVarnokeFolderName) + "/" + std::string(kPlayerStackName) + "/" +
               MultiClippingPartName(noteName, part + 1) + "\">Next</a>\n");
}

std::string SubscriptionPartName(size_t part)
{
    // Numbers are padded to three digits so the parts sort in order: 7 gives "Part 007", 100 stays
    // "Part 100"; the conditional keeps a longer number from underflowing the count.
    std::string number = std::to_string(part);
    number.insert(0, number.size() < 3 ? 3 - number.size() : 0, '0');
    return "Part " + number;
}

/* ---- Failures ---- */

PlayerWriteFailure ClassifyFailure(const fs::path& volume, OSStatus status)
{
    // A missing Notes folder is reported as the volume gone whatever the status, so a volume
    // pulled out mid-write is not reported as full or read-only.
    std::error_code error;
    if (!fs::is_directory(PlayerNotesFolder(volume), error))
        return PlayerWriteFailure::kVolumeGone;
    if (status == kDiskFullErr)
        return PlayerWriteFailure::kVolumeFull;
    return PlayerWriteFailure::kNotWritable;
}

// Maps standard error codes onto the statuses ClassifyFailure tests; any other error becomes
// kIOErr.
OSStatus StatusOfError(const std::error_code& error)
{
    if (error == std::errc::no_space_on_device)
        return kDiskFullErr;
    if (error == std::errc::no_such_file_or_directory)
        return kFileNotFoundErr;
    return kIOErr;
}

OSStatus MakeFolder(const fs::path& folder)
{
    std::error_code error;
    if (fs::is_directory(folder, error))
        return kNoErr;
    // create_directory makes one level only, so the parent must exist; the second test accepts a
    // folder that appeared between the two calls. A missing parent yields kFileNotFoundErr, which
    // ClassifyFailure then reports as the volume gone.
    if (fs::create_directory(folder, error) || fs::is_directory(folder))
        return kNoErr;
    LogFailure("The music player's folder %s cannot be made: %s", folder.c_str(), error.message().c_str());
    return StatusOfError(error);
}

// Removes `entry` (file or folder, a link as itself), but only when it is a
// named entry right inside `folder`: a name of "", "." or ".." never reaches
// the folder itself or what holds it.
bool RemoveEntryInside(const fs::path& folder, const fs::path& entry)
{
    // The parent comparison is exact, so callers must build `entry` as `folder` / name;
    // "Notes/Varnoke/.." is refused by its name.
    const fs::path name = entry.filename();
    if (name.empty() || name == "." || name == ".." || entry.parent_path() != folder) {
        LogFailure("Refused to remove %s from the music player: not an entry of its folder", entry.c_str());
        return false;
    }
    std::error_code error;
    // remove_all takes a link away as itself, without following it into its target.
    fs::remove_all(entry, error);
    if (error) {
        LogFailure("Cannot remove %s from the music player: %s", entry.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

bool EntryExists(const fs::path& path)
{
    std::error_code error;
    // symlink_status makes a dangling link count as present; any error reads as absent.
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

/* ---- Writing ---- */

struct Writer {
    // Holds references for one transfer call only; `result` collects the count and the first
    // failure over all writes of that call.
    const fs::path& volume;
    const PlayerNotesObserver& observer;
    PlayerNotesResult result;

    // True when the write went well; otherwise the failure is kept.
    bool Check(OSStatus status)
    {
        if (status == kNoErr)
            return true;
        // The failure is kept while `written` stays at what was already done.
        result.failure = ClassifyFailure(volume, status);
        return false;
    }

    void Counted()
    {
        // The observer sees the count after the increment, so its first call gets 1.
        ++result.written;
        if (observer)
            observer(result.written);
    }
};

// The parts of `body` cut to fit beside each part's fixed texts; at most
// `limit` parts, the rest left out.
struct Division {
    // One entry per part, in order; the fixed header and footer are added by the callers.
    std::vector<std::u16string> pieces;
};

// `body` is a copy that DivideNoteText eats from the front, so what is left at the end is what did
// not fit. roomOf gets the 1-based part number: for "Tech" part 1, 2044 - 10 (header) - 23
// (footer) = 2011 units.
template <typename RoomOf> Division DivideBody(std::u16string body, size_t limit, RoomOf roomOf)
{
    Division division;
    bool last = false;
    for (size_t index = 0; index < limit && !last; ++index) {
        // A name long enough to leave no room ends the division early, possibly with no parts at
        // all.
        const long room = roomOf(index + 1);
        if (room <= 0)
            break;
        std::optional<std::u16string> piece = DivideNoteText(body, size_t(room), last);
        if (!piece)
            break;
        division.pieces.push_back(std::move(*piece));
    }
    if (!body.empty())
        LogInfo("A note for the music player is longer than %zu parts; its last %zu units are left out", limit,
                body.size());
    return division;
}

// A subscription's divided note: its parts go into a hidden folder that is
// renamed over the old note only once every part is on the volume.
bool WriteDividedSubscription(Writer& writer, const fs::path& varnoke, const std::string& name,
                              const std::u16string& body)
{
    const Division division = DivideBody(body, kSubscriptionPartLimit, [&](size_t part) {
        return long(kNotePartUnits) - long(MultiNewsHeader(name, part).size()) - long(MultiNewsFooter(part).size());
    });
    // Nothing fitting is not a failure: true, with nothing written and nothing counted.
    if (division.pieces.empty()) {
        LogInfo("Nothing of %s fits a note part; it is not written to the music player", name.c_str());
        return true;
    }
    const fs::path target = varnoke / name;
    // The leading dot hides the folder; MakePlayerNoteName strips leading dots, so no
    // subscription's note can share this name. A leftover from an interrupted run is removed
    // first.
    const fs::path building = varnoke / ("." + name + std::string(kPartialSuffix));
    if (EntryExists(building))
        RemoveEntryInside(varnoke, building);
    if (!writer.Check(MakeFolder(building)))
        return false;
    // All parts are encoded first, then paired with their names "Part 001", "Part 002" and so on
    // inside the hidden folder.
    std::vector<std::string> contents;
    std::vector<FileData> files;
    contents.reserve(division.pieces.size());
    for (size_t index = 0; index < division.pieces.size(); ++index) {
        const size_t part = index + 1;
        std::u16string text = MultiNewsHeader(name, part) + division.pieces[index];
        if (part < division.pieces.size())
            text += MultiNewsFooter(part);
        contents.push_back(EncodeNote(text));
    }
    for (size_t index = 0; index < contents.size(); ++index)
        files.push_back({building / SubscriptionPartName(index + 1), contents[index]});
    const OSStatus status = PutDataToFiles(files);
    std::error_code error;
    // The old note, file or folder, goes only after every part was written; a failed removal
    // becomes an io_error so the rename is not tried.
    if (status == kNoErr && EntryExists(target) && !RemoveEntryInside(varnoke, target))
        error = std::make_error_code(std::errc::io_error);
    if (status == kNoErr && !error)
        fs::rename(building, target, error);
    // On any failure the hidden folder goes; the status comes from the write when it failed, else
    // from the error code.
    if (status != kNoErr || error) {
        RemoveEntryInside(varnoke, building);
        return writer.Check(status != kNoErr ? status : StatusOfError(error));
    }
    // A divided subscription counts once, not once per part.
    writer.Counted();
    return true;
}

bool WriteSubscription(Writer& writer, const fs::path& varnoke, const PlayerNoteSubscription& subscription)
{
    // The same safe name serves as the file name and as the note's header text.
    const std::string name = MakePlayerNoteName(subscription.name);
    const fs::path target = varnoke / name;
    // A subscription with no items leaves no note: its earlier one is removed and nothing is
    // counted.
    if (subscription.items.empty()) {
        if (EntryExists(target) && !RemoveEntryInside(varnoke, target))
            return writer.Check(kIOErr);
        return true;
    }
    std::u16string body;
    for (const PlayerNoteItem& item : subscription.items)
        body += NewsBody(item);
    const std::u16string header = NewsHeader(name);
    // >= because a note must stay below kNoteMaxUnits: header and body of exactly 2048 units go
    // the divided way.
    if (header.size() + body.size() >= kNoteMaxUnits)
        return WriteDividedSubscription(writer, varnoke, name, body);
    // A file replaces a file atomically; a folder of parts must go first.
    std::error_code error;
    // symlink_status keeps a link from being followed; an earlier folder of parts must go before
    // the single file can take its name.
    if (fs::is_directory(fs::symlink_status(target, error)) && !RemoveEntryInside(varnoke, target))
        return writer.Check(kIOErr);
    if (!writer.Check(PutDataToFile(target, EncodeNote(header + body))))
        return false;
    writer.Counted();
    return true;
}

// A divided clipping: its parts are written last first, so that the first
// part, whose presence means "already on the player", appears only when the
// others are there; a failure takes back the parts already written.
bool WriteDividedClipping(Writer& writer, const fs::path& stack, const std::string& noteName,
                          const std::u16string& headline, const std::string& description)
{
    // Only the description is divided; the headline repeats at the head of every part, which is
    // why it is shortened first.
    const Division division = DivideBody(U16(description), kClippingPartLimit, [&](size_t part) {
        return long(kNotePartUnits) - long(MultiClippingContent(headline, part, u"").size()) -
            long(MultiClippingFooter(noteName, part).size());
    });
    if (division.pieces.empty())
        return true;
    std::vector<fs::path> written;
    // Counts down from size - 1 to 0 without wrapping the unsigned index, writing the last part
    // first.
    for (size_t index = division.pieces.size(); index-- > 0;) {
        const size_t part = index + 1;
        std::u16string text = MultiClippingContent(headline, part, division.pieces[index]);
        if (part < division.pieces.size())
            text += MultiClippingFooter(noteName, part);
        const fs::path path = stack / MultiClippingPartName(noteName, part);
        const OSStatus status = PutDataToFile(path, EncodeNote(text));
        // Only the parts already written are taken back; the one that failed is not in the list.
        if (status != kNoErr) {
            for (const fs::path& done : written)
                RemoveEntryInside(stack, done);
            return writer.Check(status);
        }
        written.push_back(path);
    }
    writer.Counted();
    return true;
}

bool WriteClipping(Writer& writer, const fs::path& stack, const PlayerNoteItem& item)
{
    // The name depends only on link and headline, so the same item always gets the same name,
    // which is how presence is found.
    const std::string noteName = GenerateHash(item.link, item.headline);
    std::u16string headline = U16(item.headline);
    if (headline.size() > kClippingHeadlineMaxUnits) {
        bool last = false;
        // Only the first piece is kept, which may end before 256 units at a separator, line break
        // or "."; the rest of the headline is dropped.
        headline = DivideNoteText(headline, kClippingHeadlineMaxUnits, last).value_or(u"");
    }
    const std::u16string content = ClippingContent(headline, item.description);
    if (content.size() < kNoteMaxUnits) {
        // A clipping already there is left alone and not counted, and the loop goes on to the next
        // item.
        if (EntryExists(stack / noteName)) {
            writer.result.alreadyPresent = true;
            return true;
        }
        if (!writer.Check(PutDataToFile(stack / noteName, EncodeNote(content))))
            return false;
        writer.Counted();
        return true;
    }
    // Part 1 is written last, so its presence means every part is there.
    if (EntryExists(stack / MultiClippingPartName(noteName, 1))) {
        writer.result.alreadyPresent = true;
        return true;
    }
    return WriteDividedClipping(writer, stack, noteName, headline, item.description);
}

/* ---- Names ---- */

bool IsRefusedOnFAT(unsigned char byte)
{
    // Bytes from 0x80 up are not refused, so the bytes of multibyte UTF-8 characters pass through
    // unchanged.
    switch (byte) {
    case '/':
    case '\\':
    case '|':
    case ':':
    case '?':
    case '*':
    case '"':
    case '<':
    case '>':
        return true;
    default:
        return byte < 0x20 || byte == 0x7F;
    }
}

// Indexed by the 6-bit groups of GenerateHash; the array holds 64 characters and the terminating
// NUL.
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+%";

// Turns each pair of hex digits into one byte: "0aff" gives 0x0A, 0xFF; an odd last digit is
// ignored.
std::string DigestBytes(const std::string& hex)
{
    std::string bytes;
    for (size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes += static_cast<char>(std::strtoul(hex.substr(at, 2).c_str(), nullptr, 16));
    return bytes;
}

} // namespace

/* ---- Finding the player ---- */

std::optional<fs::path> FindMusicPlayerVolume()
{
    std::vector<fs::path> roots;
    // The variable replaces both default roots when set and not empty; with neither it nor USER
    // there is no root and the answer is null.
    if (const char* named = std::getenv(kPlayerVolumesVariable); named && *named) {
        roots.emplace_back(named);
    } else if (const char* user = std::getenv("USER"); user && *user) {
        roots.push_back(fs::path("/media") / user);
        roots.push_back(fs::path("/run/media") / user);
    }
    for (const fs::path& root : roots) {
        std::error_code error;
        std::vector<fs::path> volumes;
        // Listing a root stops at its first error, such as a missing root, keeping what was read
        // before it.
        for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error))
            volumes.push_back(it->path());
        // Sorted so that among several volumes the choice is stable: the first in name order.
        std::sort(volumes.begin(), volumes.end());
        for (const fs::path& volume : volumes) {
            if (fs::is_directory(volume / kControlFolderName, error))
                return volume;
        }
    }
    return std::nullopt;
}

fs::path PlayerNotesFolder(const fs::path& volume)
{
    return volume / kNotesFolderName;
}

fs::path PlayerVarnokeFolder(const fs::path& volume)
{
    return PlayerNotesFolder(volume) / kVarnokeFolderName;
}

fs::path PlayerClippingFolder(const fs::path& volume)
{
    return PlayerVarnokeFolder(volume) / kPlayerStackName;
}

/* ---- Names and texts ---- */

std::string GenerateHash(std::string_view url, std::string_view title)
{
    // Each length is taken modulo 65536: a link of 70000 bytes gives only its first 4464, while
    // anything shorter than 65536 bytes is taken whole.
    std::string data(url.substr(0, url.size() % 65536));
    data.append(title.substr(0, title.size() % 65536));
    const std::string digest = DigestBytes(MD5Hex(data));
    std::string name;
    uint32_t bits = 0;
    int count = 0;
    // 16 digest bytes are 128 bits: 21 full groups of 6 bits and 2 bits left over, which the final
    // step pads with zeros into the 22nd character.
    for (unsigned char byte : digest) {
        bits = (bits << 8) | byte;
        count += 8;
        while (count >= 6) {
            count -= 6;
            name += kBase64Alphabet[(bits >> count) & 0x3F];
        }
    }
    if (count > 0)
        name += kBase64Alphabet[(bits << (6 - count)) & 0x3F];
    return name;
}

std::string MakePlayerNoteName(std::string_view name)
{
    // Refused bytes become "-" one byte at a time; bytes of multibyte characters are kept.
    std::string safe(name);
    for (char& byte : safe) {
        if (IsRefusedOnFAT(static_cast<unsigned char>(byte)))
            byte = '-';
    }
    // Hidden names are not shown, and the building folders use them.
    safe.erase(0, safe.find_first_not_of(". "));
    // The trailing trim follows the cut, because cutting can leave a space or dot at the new end.
    CutUTF8Text(safe, kPlayerNameMaxBytes);
    while (!safe.empty() && (safe.back() == '.' || safe.back() == ' '))
        safe.pop_back();
    // An empty name or one made only of dots or spaces ends here as "Untitled".
    if (safe.empty())
        return std::string(kUntitledNoteName);
    // A subscription named like the stack gets another name, so writing it cannot replace the
    // clippings' folder.
    if (safe == kPlayerStackName)
        return std::string(kStackLikeNoteName);
    return safe;
}

std::u16string NoteTextFromUTF8(std::string_view text)
{
    std::u16string units;
    units.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // Leads 0x80 to 0xC1 get length 0: continuation bytes and the leads of overlong two-byte
        // forms both start no character.
        size_t length = lead < 0x80 ? 1 : lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        // A sequence that runs past the end of the text is invalid as a whole.
        bool valid = length > 0 && at + length <= text.size();
        for (size_t i = 1; valid && i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        // Each invalid start gives one U+FFFD and moves on one byte: "\xE2\x82" at the end gives
        // two.
        if (!valid || overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            units += u'\uFFFD';
            ++at;
            continue;
        }
        // Above U+FFFF a pair is made: U+1F600 gives 0xD83D then 0xDE00.
        if (code >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(code);
        }
        at += length;
    }
    return units;
}

std::optional<std::u16string> DivideNoteText(std::u16string& text, size_t length, bool& lastPage)
{
    // `lastPage` is reset first, so a null answer always leaves it false.
    lastPage = false;
    if (text.empty() || length == 0)
        return std::nullopt;
    if (text.size() <= length) {
        lastPage = true;
        // The exchange leaves `text` empty, which is how DivideBody's caller sees that all of it
        // went.
        return std::exchange(text, std::u16string());
    }
    const std::u16string_view reach(text.data(), length);
    size_t cut = 0;
    // Separators are preferred first, so a divided subscription breaks between items, not inside
    // one.
    if (size_t at = reach.rfind(u"----\n"); at != std::u16string_view::npos && at + 5 <= length)
        cut = at + 5;
    else if (size_t blank = reach.rfind(u"\n\n"); blank != std::u16string_view::npos)
        cut = blank + 2;
    else if (size_t stop = reach.find_last_of(u"\n.\u3002"); stop != std::u16string_view::npos)
        cut = stop + 1;
    else
        cut = IsHighSurrogate(text[length - 1]) && length > 1 ? length - 1 : length;
    std::u16string piece = text.substr(0, cut);
    text.erase(0, cut);
    return piece;
}

/* ---- Choosing the news ---- */

std::vector<const SubscriptionList*> PlayerSubscriptionsOf(const std::vector<const SubscriptionList*>& rows)
{
    std::vector<const SubscriptionList*> chosen;
    for (const SubscriptionList* row : rows) {
        if (row->siteType != kSiteTypeGroup) {
            chosen.push_back(row);
            continue;
        }
        // Only direct members that are feeds or mail accounts are taken; sub-groups and other
        // types are passed over.
        for (const SubscriptionList* member = row->child; member; member = member->next) {
            if (member->siteType == kSiteTypeRSS || member->siteType == kSiteTypePOP)
                chosen.push_back(member);
        }
    }
    return chosen;
}

bool IsContainedInSubscription(const NewsList& item, const SubscriptionList& subscription)
{
    // An item's own subscription always holds it, whatever the subscription's type.
    if (item.parent == &subscription)
        return true;
    switch (subscription.siteType) {
    case kSiteTypeHotList:
        return item.flags & kNewsFlagHot;
    case kSiteTypeCoolList:
        return item.flags & kNewsFlagPermanent;
    case kSiteTypePseudo:
        return true;
    case kSiteTypeRSS:
    case kSiteTypePOP:
    case kSiteTypeGroup:
        return false;
    }
    // Reached for a type the switch does not list.
    return false;
}

/* ---- Transfers ---- */

long PlayerNotesResultCode(const PlayerNotesResult& result)
{
    // Only the low 16 bits count: 70000 written gives 4464, and exactly 65536 gives 0 and falls
    // through to the flags.
    if (const long count = long(result.written & 0xFFFF); count > 0)
        return count;
    if (result.alreadyPresent)
        return -3;
    if (result.skippedNoDescription)
        return -4;
    return 0;
}

PlayerNotesResult WriteSubscriptionsToPlayer(const fs::path& volume,
                                             const std::vector<PlayerNoteSubscription>& subscriptions,
                                             const PlayerNotesObserver& observer)
{
    Writer writer{volume, observer, {}};
    const fs::path varnoke = PlayerVarnokeFolder(volume);
    // Only Varnoke's folder is made here, so the Notes folder must already exist.
    if (!writer.Check(MakeFolder(varnoke)))
        return writer.result;
    for (const PlayerNoteSubscription& subscription : subscriptions) {
        // Stops at the first failure; notes written before it stay on the volume and in the count.
        if (!WriteSubscription(writer, varnoke, subscription))
            break;
    }
    return writer.result;
}

PlayerNotesResult WriteNewsToPlayer(const fs::path& volume, const std::vector<PlayerNoteItem>& items,
                                    bool skipNoDescription, const PlayerNotesObserver& observer)
{
    Writer writer{volume, observer, {}};
    const fs::path stack = PlayerClippingFolder(volume);
    // Parent first, since MakeFolder makes a single level.
    if (!writer.Check(MakeFolder(PlayerVarnokeFolder(volume))) || !writer.Check(MakeFolder(stack)))
        return writer.result;
    for (const PlayerNoteItem& item : items) {
        // A description of only white space counts as none.
        if (skipNoDescription && TrimWhiteSpace(item.description).empty()) {
            writer.result.skippedNoDescription = true;
            continue;
        }
        if (!WriteClipping(writer, stack, item))
            break;
    }
    return writer.result;
}

PlayerRemovalResult RemoveNewsFromPlayer(const fs::path& volume, PlayerRemoval removal)
{
    PlayerRemovalResult result;
    const fs::path notes = PlayerNotesFolder(volume);
    const fs::path varnoke = PlayerVarnokeFolder(volume);
    // With no Varnoke folder the result is zero and zero, which PlayerRemovalResultCode turns into
    // -101.
    if (!EntryExists(varnoke))
        return result;
    if (removal == PlayerRemoval::kAll) {
        (RemoveEntryInside(notes, varnoke) ? result.removed : result.failed) += 1;
        return result;
    }
    std::error_code error;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(varnoke, error), end; !error && it != end; it.increment(error)) {
        // Entries are collected before any removal, so removing does not disturb the listing.
        if (it->path().filename() != kPlayerStackName)
            entries.push_back(it->path());
    }
    // A listing error counts as one failure, and the entries read before it are still removed.
    if (error) {
        LogFailure("Cannot list the music player's notes in %s: %s", varnoke.c_str(), error.message().c_str());
        ++result.failed;
    }
    for (const fs::path& entry : entries)
        (RemoveEntryInside(varnoke, entry) ? result.removed : result.failed) += 1;
    return result;
}

long PlayerRemovalResultCode(const PlayerRemovalResult& result)
{
    // Any failure outweighs the count: 3 removed and 1 failed gives -102.
    if (result.failed > 0)
        return -102;
    return result.removed > 0 ? long(result.removed) : -101;
}
