// Notes on a music player mounted as a disk: whole subscriptions written as
// one note each (a folder of numbered parts when too long), single headlines
// as clippings named by a digest of the item, and removal of what Varnoke
// put there. Works on copies of the news, never on the viewer's lists; the
// window collects them, asks the options and tells the result. Every note is
// written to a temporary name and renamed, so a volume pulled out or full
// half-way leaves no half note that looks whole. Nothing here draws.
#pragma once

#include "platform/Status.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/* ---- Finding the player ---- */

// Names a folder whose entries are taken as the mounted volumes, in place of
// /media/$USER and /run/media/$USER (tests point it at a folder of their own).
constexpr const char* kPlayerVolumesVariable = "VARNOKE_PLAYER_VOLUMES";

// The first mounted volume, in name order, that holds an "Player_Control"
// folder; null when none does.
std::optional<std::filesystem::path> FindMusicPlayerVolume();

// The player's Notes folder on `volume`.
std::filesystem::path PlayerNotesFolder(const std::filesystem::path& volume);
// Varnoke's folder inside it, and the clippings' folder inside that.
std::filesystem::path PlayerVarnokeFolder(const std::filesystem::path& volume);
std::filesystem::path PlayerClippingFolder(const std::filesystem::path& volume);
// The entry of Varnoke's folder that holds the clippings; a removal that
// keeps them passes it over.
constexpr std::string_view kPlayerStackName = "News Stack";

/* ---- Names and texts ---- */

// The clipping's note name: the MD5 digest of `url` then `title` (each
// giving its first length-modulo-65536 bytes, as the names already on
// players were made), Base64 without fill in an alphabet whose 64th character
// is "%": 22 characters.
std::string GenerateHash(std::string_view url, std::string_view title);

// A subscription's name made a file name a FAT volume takes and that stays
// inside Varnoke's folder: "/" "\" "|" ":" "?" "*" '"' "<" ">" and control
// characters become "-", trailing dots and spaces go, it is cut to
// kPlayerNameMaxBytes on a character; a name left empty, made only of dots,
// or equal to kPlayerStackName becomes another that names no other entry.
std::string MakePlayerNoteName(std::string_view name);
constexpr size_t kPlayerNameMaxBytes = 180;

// A note holds fewer than this many UTF-16 units.
constexpr size_t kNoteMaxUnits = 2048;
// The room of one part of a divided note, its fixed texts included.
constexpr size_t kNotePartUnits = 2044;
constexpr size_t kSubscriptionPartLimit = 100;
constexpr size_t kClippingPartLimit = 10;

// UTF-8 text as UTF-16 units; bytes that begin no character become U+FFFD.
std::u16string NoteTextFromUTF8(std::string_view text);

// Takes the next piece of at most `length` units from the front of `text`.
// Whole when it fits (`lastPage` set); otherwise cut after the last "----\n",
// else after the last blank line, else after the last line break, "." or
// U+3002 within reach; with none of them, at `length` itself, never inside a
// surrogate pair. Null for an empty text or a length of 0.
std::optional<std::u16string> DivideNoteText(std::u16string& text, size_t length, bool& lastPage);

/* ---- Choosing the news ---- */

struct NewsList;
struct SubscriptionList;

// The subscriptions a selection of rows copies: a group gives its feeds and
// mail accounts one level down (not the members of its sub-groups), any
// other row itself. In row order.
std::vector<const SubscriptionList*> PlayerSubscriptionsOf(const std::vector<const SubscriptionList*>& rows);

// Whether `item`, listed in the headline list, belongs in the note of
// `subscription`: its own item, a hot item for the hot list, a permanent one
// for the cool list, and anything for a keyword list (whose headline list
// holds only its matches).
bool IsContainedInSubscription(const NewsList& item, const SubscriptionList& subscription);

/* ---- Transfers ---- */

// One news item, copied when the command was given.
struct PlayerNoteItem {
    std::string headline;
    std::string description; // plain text; empty when the item has none
    std::string link;
};

// One subscription and the items collected for it, in list order.
struct PlayerNoteSubscription {
    std::string name;
    std::vector<PlayerNoteItem> items;
};

// Why a transfer stopped before its end.
enum class PlayerWriteFailure {
    kNone,
    kVolumeGone, // the volume went away (unplugged, unmounted)
    kVolumeFull,
    kNotWritable, // read-only, or the folder may not be written
};

struct PlayerNotesResult {
    uint32_t written = 0;              // notes written whole
    bool skippedNoDescription = false; // an item was passed over for lacking a description
    bool alreadyPresent = false;       // a clipping existed and was left alone
    PlayerWriteFailure failure = PlayerWriteFailure::kNone;
};

// The code the result alert shows: the count when notes were written, else
// -3 for clippings already present, -4 for items skipped, 0 for nothing.
long PlayerNotesResultCode(const PlayerNotesResult& result);

// Called after each note written whole, with the count so far (the window
// shows it; a test pulls the volume away there).
using PlayerNotesObserver = std::function<void(uint32_t written)>;

// Replaces each subscription's earlier note with one of its items (none
// when it has no items); the notes folder must exist. Stops at the first
// write that fails.
PlayerNotesResult WriteSubscriptionsToPlayer(const std::filesystem::path& volume,
                                             const std::vector<PlayerNoteSubscription>& subscriptions,
                                             const PlayerNotesObserver& observer = {});

// Writes each item as a clipping unless one of its name exists already;
// with `skipNoDescription`, items without a description are passed over.
PlayerNotesResult WriteNewsToPlayer(const std::filesystem::path& volume, const std::vector<PlayerNoteItem>& items,
                                    bool skipNoDescription, const PlayerNotesObserver& observer = {});

enum class PlayerRemoval {
    kAll,       // Varnoke's whole folder
    kKeepStack, // every entry but the clippings
};

struct PlayerRemovalResult {
    uint32_t removed = 0;
    uint32_t failed = 0;
};

// Removes Varnoke's notes, never anything outside Varnoke's folder.
PlayerRemovalResult RemoveNewsFromPlayer(const std::filesystem::path& volume, PlayerRemoval removal);

// The alert's code: -102 when anything failed, else the count, or -101.
long PlayerRemovalResultCode(const PlayerRemovalResult& result);
