// Notes on a music player, on a fake volume folder (and on a real FAT image
// where the machine can mount one): finding the volume, the names and the
// division of notes, the transfers and the removal, and what a read-only,
// full or vanishing volume leaves behind.
#include "distribution/PlayerNotes.h"
#include "model/NewsList.h"
#include "model/SubscriptionList.h"

#include "support/ScratchSpace.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A note read back as UTF-16 units; empty when it is not one of ours.
std::u16string ReadNote(const fs::path& path)
{
    // Accepts only files that begin with the FF FE byte-order mark and have an even length. Each
    // following pair is read low byte first, so the bytes 41 00 give U+0041.
    const std::optional<std::string> bytes = ReadBytes(path);
    if (!bytes || bytes->size() < 2 || bytes->substr(0, 2) != "\xFF\xFE" || bytes->size() % 2 != 0)
        return {};
    std::u16string text;
    // The low byte comes from the first of the pair and the high byte from the second, shifted
    // left by 8.
    for (size_t at = 2; at < bytes->size(); at += 2)
        text += char16_t(static_cast<unsigned char>((*bytes)[at]) | static_cast<unsigned char>((*bytes)[at + 1]) << 8);
    return text;
}

// A set, so names come back sorted whatever the directory order. Tests that walk parts rely on
// this order.
std::set<std::string> EntryNames(const fs::path& folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A volume folder as a player shows it: its control folder and Notes, with
// a note of the user's own that nothing of ours may touch.
class PlayerVolume : public ::testing::Test {
protected:
    // Builds PLAYER with its iPod_Control folder and its Notes folder, and puts the user's own
    // note there. Every test checks that this note survives.
    PlayerVolume()
    {
        fs::create_directories(m_volume / "iPod_Control");
        fs::create_directories(PlayerNotesFolder(m_volume));
        WriteBytes(PlayerNotesFolder(m_volume) / "mine.txt", "the user's own note");
    }

    void ExpectUsersNoteKept() const
    {
        EXPECT_EQ(ReadBytes(PlayerNotesFolder(m_volume) / "mine.txt"), "the user's own note");
    }

    // m_root is declared before m_volume, because m_volume's initializer reads m_root's path.
    ScratchFolder m_root;
    fs::path m_volume = m_root.Path() / "PLAYER";
};

// Runs a command without a shell; true when it ran and exited 0.
bool RunCommand(std::vector<std::string> arguments)
{
    // The child sends stdout and stderr to /dev/null, replaces itself with the program found on
    // PATH, and exits with 127 if that fails. The parent counts only a normal exit with status 0
    // as success, and a failed fork as failure.
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Takes away the right to add or remove entries in `folder` for the scope:
// by its mode, or for root, whom modes do not stop, by the immutable
// attribute. Empty when neither can be done here.
class ReadOnlyFolders {
public:
    // For a non-root user, removes owner write from each folder. For root, sets the immutable
    // attribute with chattr and records a failure if that command does not succeed.
    explicit ReadOnlyFolders(std::vector<fs::path> folders) : m_folders(std::move(folders))
    {
        for (const fs::path& folder : m_folders) {
            if (geteuid() != 0)
                fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
            else if (!RunCommand({"chattr", "+i", folder.string()}))
                m_failed = true;
        }
    }
    ~ReadOnlyFolders() { Release(); }
    // Undoes the constructor's change on each folder, then clears the list. An early Release
    // followed by the destructor therefore does nothing a second time.
    void Release()
    {
        for (const fs::path& folder : m_folders) {
            if (geteuid() != 0)
                fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
            else
                RunCommand({"chattr", "-i", folder.string()});
        }
        m_folders.clear();
    }
    // True only when, as root, chattr failed on at least one folder. For other users it stays
    // false.
    bool Failed() const { return m_failed; }

private:
    std::vector<fs::path> m_folders;
    bool m_failed = false;
};

// Builds a subscription's note input from a name and its items.
PlayerNoteSubscription Subscription(std::string name, std::vector<PlayerNoteItem> items)
{
    return {std::move(name), std::move(items)};
}

} // namespace

/* ---- Finding the volume ---- */

TEST(PlayerNotesVolume, TheFirstVolumeWithAControlFolderIsTheOne)
{
    ScratchFolder root;
    // With the volumes variable pointing at an empty scratch root, no volume is found.
    ScopedVariable volumes(kPlayerVolumesVariable, root.Path().string());
    EXPECT_EQ(FindMusicPlayerVolume(), std::nullopt);
    // A plain folder and a regular file are both passed over. Of the two folders with
    // iPod_Control, C-player is expected, ahead of D-player.
    fs::create_directories(root / "A-stick");
    WriteBytes(root / "B-file", "not a volume");
    fs::create_directories(root / "C-player" / "iPod_Control");
    fs::create_directories(root / "D-player" / "iPod_Control");
    EXPECT_EQ(FindMusicPlayerVolume(), root / "C-player");
}

/* ---- Names ---- */

TEST(PlayerNotesNames, TheClippingNameIsTheDigestInTheNotesAlphabet)
{
    // Pins the exact name for one input pair, so any change of digest or alphabet shows up.
    // Clipping files in later tests are named by this function.
    EXPECT_EQ(GenerateHash("a", "b"), "GH70Q2Ei0cwvQNwrkvDroA");
    // The same bytes split otherwise give the same digest.
    EXPECT_EQ(GenerateHash("", "ab"), GenerateHash("ab", ""));
    // The 64th character is "%" where Base64 has "/".
    EXPECT_EQ(GenerateHash("x1", ""), "bb+awtoJ7h096%WlGHPsbQ");
}

TEST(PlayerNotesNames, SubscriptionNamesFollowTheFATRules)
{
    // Each FAT-forbidden character and the tab become hyphens, and trailing dots and spaces are
    // stripped, even when mixed. Leading dots go, and names left empty become Untitled. News Stack
    // gets a suffix so that it cannot take the clipping folder's name, and non-ASCII letters stay.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"Daily News", "Daily News"},
        {"A/B", "A-B"},
        {"a\\b|c:d?e*f\"g<h>i", "a-b-c-d-e-f-g-h-i"},
        {"tab\there", "tab-here"},
        {"Ends with dots...", "Ends with dots"},
        {"Ends with space  ", "Ends with space"},
        {"Trailing. . .", "Trailing"},
        {".hidden", "hidden"},
        {"", "Untitled"},
        {".", "Untitled"},
        {"..", "Untitled"},
        {" . ", "Untitled"},
        {"News Stack", "News Stack (subscription)"},
        {"Nouvelles du März", "Nouvelles du März"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakePlayerNoteName(c.name), c.expected) << '"' << c.name << '"';

    // A long name is cut on a character, and what the cut leaves at the end
    // follows the same rules.
    const std::string longName = std::string(kPlayerNameMaxBytes - 2, 'x') + ". äöü";
    // The name is kPlayerNameMaxBytes plus 6 bytes: N-2 x's, a dot, a space and three two-byte
    // letters. A cut at N bytes ends right after the space, and stripping the trailing dot and
    // space leaves exactly the N-2 x's.
    const std::string cut = MakePlayerNoteName(longName);
    EXPECT_LE(cut.size(), kPlayerNameMaxBytes);
    EXPECT_EQ(cut, std::string(kPlayerNameMaxBytes - 2, 'x'));
}

/* ---- Dividing ---- */

TEST(PlayerNotesDividing, PiecesBreakAtTheBestPlaceWithinReach)
{
    // length is the limit in UTF-16 units. With limit 16 the piece ends after the separator line
    // at 9 units, though a blank line ends at 14, and with limit 12 the blank line at 5 beats the
    // period at 9. A sentence end comes next, then a hard cut.
    const struct {
        const char16_t* text;
        size_t length;
        const char16_t* piece; // nullptr: nothing answered
        bool last;
    } cases[] = {
        {u"", 10, nullptr, false},
        {u"short", 0, nullptr, false},
        {u"short", 10, u"short", true},
        {u"one\n----\ntwo\n\nthree", 16, u"one\n----\n", false},
        {u"one\n\ntwo. three", 12, u"one\n\n", false},
        {u"one. two three", 10, u"one.", false},
        {u"first\u3002second", 9, u"first\u3002", false},
        // No place to break: cut at the limit, never nothing.
        {u"abcdefghij", 4, u"abcd", false},
        // Never inside a surrogate pair.
        {u"abc\U0001F600def", 4, u"abc", false},
    };
    for (const auto& c : cases) {
        // The call consumes text: the piece is taken from its front, so the piece and the
        // remainder together rebuild the original.
        std::u16string text = c.text;
        const std::u16string original = text;
        // last starts true, so a case expecting false proves that the call wrote it.
        bool last = true;
        // In the surrogate case the emoji takes units 4 and 5, so a cut at 4 would split it and
        // the piece stops at 3. Empty text or a zero limit gives no piece and leaves the text
        // untouched.
        const std::optional<std::u16string> piece = DivideNoteText(text, c.length, last);
        SCOPED_TRACE(std::string(original.begin(), original.end()));
        if (!c.piece) {
            EXPECT_FALSE(piece);
            EXPECT_EQ(text, original);
            continue;
        }
        ASSERT_TRUE(piece);
        EXPECT_EQ(*piece, c.piece);
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(*piece + text, original);
    }
}

TEST(PlayerNotesDividing, TextBecomesUTF16WithBrokenBytesReplaced)
{
    // A four-byte sequence becomes a surrogate pair. A truncated sequence at the end gives one
    // U+FFFD, and C0 is never a valid lead byte, so each of the two bytes is replaced on its own.
    EXPECT_EQ(NoteTextFromUTF8("a\xC3\xA9\xF0\x9F\x98\x80"), u"a\u00E9\U0001F600");
    EXPECT_EQ(NoteTextFromUTF8("a\xC3"), u"a\uFFFD");
    EXPECT_EQ(NoteTextFromUTF8("\xC0\xAF"), u"\uFFFD\uFFFD");
}

/* ---- Choosing the news ---- */

TEST(PlayerNotesChoosing, AGroupGivesItsFeedsAndAccountsOneLevelDown)
{
    // group holds feed, the inner group and mail, and inner holds deep. The expected result is the
    // group's direct feed and account, then the hot list given at top level, while the nested
    // group and deep are left out.
    SubscriptionList group, feed, mail, inner, deep, hot;
    group.siteType = inner.siteType = kSiteTypeGroup;
    feed.siteType = deep.siteType = kSiteTypeRSS;
    mail.siteType = kSiteTypePOP;
    hot.siteType = kSiteTypeHotList;
    group.child = &feed;
    feed.next = &inner;
    inner.next = &mail;
    inner.child = &deep;
    // The result keeps the order in which the subscriptions are met, the group's members before
    // the next top-level entry.
    const std::vector<const SubscriptionList*> chosen = PlayerSubscriptionsOf({&group, &hot});
    EXPECT_EQ(chosen, (std::vector<const SubscriptionList*>{&feed, &mail, &hot}));
    // The chains are the test's own nodes, not the model's to free.
    group.child = feed.next = inner.next = inner.child = nullptr;
}

TEST(PlayerNotesChoosing, EachKindOfSubscriptionTakesItsOwnItems)
{
    // Membership depends on the subscription's kind, not only on the item's parent.
    SubscriptionList feed, other, hot, cool, keywords;
    feed.siteType = other.siteType = kSiteTypeRSS;
    hot.siteType = kSiteTypeHotList;
    cool.siteType = kSiteTypeCoolList;
    keywords.siteType = kSiteTypePseudo;
    NewsList plain, hotItem, kept;
    plain.parent = hotItem.parent = kept.parent = &other;
    hotItem.flags = kNewsFlagHot;
    kept.flags = kNewsFlagPermanent;
    // A feed takes its own children only. The hot list takes hot items, the cool list takes
    // permanent items, and the pseudo subscription takes a plain item of another parent.
    const struct {
        const NewsList* item;
        const SubscriptionList* subscription;
        bool contained;
    } cases[] = {
        {&plain, &other, true},   {&plain, &feed, false}, {&plain, &hot, false}, {&hotItem, &hot, true},
        {&hotItem, &cool, false}, {&kept, &cool, true},   {&kept, &hot, false},  {&plain, &keywords, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsContainedInSubscription(*c.item, *c.subscription), c.contained)
            << "flags " << c.item->flags << " in site type " << int(c.subscription->siteType);
}

/* ---- Subscriptions ---- */

TEST_F(PlayerVolume, ASubscriptionBelowTheLimitIsOneNoteAndAtItAFolderOfParts)
{
    // Header "S\n\n" (3) + "h\n" + description + "\n----\n" (8): 2047 units
    // with a description of 2036.
    const auto item = [](size_t length) { return PlayerNoteItem{"h", std::string(length, 'x'), "http://e/1"}; };
    // One more x makes 2048 units, which no longer fits one note, so the next call turns the same
    // path into a folder of parts.
    PlayerNotesResult result = WriteSubscriptionsToPlayer(m_volume, {Subscription("S", {item(2036)})});
    EXPECT_EQ(result.written, 1u);
    const fs::path note = PlayerVarnokeFolder(m_volume) / "S";
    ASSERT_TRUE(fs::is_regular_file(note));
    EXPECT_EQ(ReadNote(note).size(), 2047u);

    // Writing 2037 x's replaces the single note at the same path.
    result = WriteSubscriptionsToPlayer(m_volume, {Subscription("S", {item(2037)})});
    EXPECT_EQ(result.written, 1u);
    // The result code is 1 whether the subscription went out as one file or as parts.
    EXPECT_EQ(PlayerNotesResultCode(result), 1);
    ASSERT_TRUE(fs::is_directory(note));
    const std::set<std::string> parts = EntryNames(note);
    ASSERT_GE(parts.size(), 2u);
    // Every part fits a note; all but the last end with the footer, and the
    // parts together hold the whole body.
    std::u16string body;
    size_t index = 0;
    // Parts are read in the set's name order, taken as part order. Headers number from 1, and each
    // footer names the following part.
    for (const std::string& part : parts) {
        std::u16string text = ReadNote(note / part);
        EXPECT_LT(text.size(), kNoteMaxUnits) << part;
        const std::u16string header = NoteTextFromUTF8("S (" + std::to_string(index + 1) + ")\n\n");
        ASSERT_EQ(text.substr(0, header.size()), header) << part;
        text.erase(0, header.size());
        if (++index < parts.size()) {
            const std::u16string footer = NoteTextFromUTF8("\n(continued in part " + std::to_string(index + 1) + ")\n");
            ASSERT_TRUE(text.ends_with(footer)) << part;
            text.resize(text.size() - footer.size());
        }
        body += text;
    }
    // With headers and footers removed, the parts join back into the single-note body with all
    // 2037 x's, so nothing is lost or doubled at the cuts.
    EXPECT_EQ(body, NoteTextFromUTF8("h\n" + std::string(2037, 'x') + "\n----\n"));
    // Nothing of the building is left beside it.
    EXPECT_EQ(EntryNames(PlayerVarnokeFolder(m_volume)), std::set<std::string>{"S"});

    // Back below the limit, the folder gives way to one file again.
    result = WriteSubscriptionsToPlayer(m_volume, {Subscription("S", {item(10)})});
    // The same name goes back to one file: the parts folder at that path is replaced by a regular
    // file.
    EXPECT_TRUE(fs::is_regular_file(note));
}

TEST_F(PlayerVolume, OddSubscriptionNamesStayInsideVarnokesFolder)
{
    // The stack has a clipping that no subscription may take with it.
    ASSERT_EQ(WriteNewsToPlayer(m_volume, {{"kept", "clipped", "http://e/k"}}, false).written, 1u);
    // Snapshot of the clipping folder after one clipping. It is compared after each odd name to
    // show that nothing there was created or removed.
    const std::set<std::string> stack = EntryNames(PlayerClippingFolder(m_volume));
    // An empty name, the dot names, the reserved name and path-like names each map to a name
    // inside Varnoke's folder. After each emptying write, only News Stack is left there.
    for (const char* name : {"", ".", "..", "News Stack", "../..", "a/../../b"}) {
        SCOPED_TRACE(name);
        const PlayerNotesResult written =
            WriteSubscriptionsToPlayer(m_volume, {Subscription(name, {{"h", "d", "http://e/1"}})});
        EXPECT_EQ(written.written, 1u);
        EXPECT_EQ(written.failure, PlayerWriteFailure::kNone);
        // Replacing it with nothing deletes only its own note.
        WriteSubscriptionsToPlayer(m_volume, {Subscription(name, {})});
        ASSERT_TRUE(fs::is_directory(PlayerClippingFolder(m_volume)));
        EXPECT_EQ(EntryNames(PlayerClippingFolder(m_volume)), stack);
        ExpectUsersNoteKept();
    }
    EXPECT_EQ(EntryNames(PlayerVarnokeFolder(m_volume)), std::set<std::string>{"News Stack"});
}

/* ---- Clippings ---- */

TEST_F(PlayerVolume, ClippingsAreWrittenOnceAndTheCodeSaysWhy)
{
    // The text of bare is only spaces.
    const PlayerNoteItem item{"Headline", "Text.", "http://e/1"};
    const PlayerNoteItem bare{"Bare", "  ", "http://e/2"};
    const struct {
        std::vector<PlayerNoteItem> items;
        bool skip;
        long code;
    } steps[] = {
        {{item}, false, 1}, {{item}, false, -3}, {{bare}, true, -4}, {{bare, item}, true, -3}, {{bare}, false, 1},
    };
    // The steps run in order on one volume. The first write gives 1 and a rewrite gives -3. bare
    // with skip gives -4, the pair with skip gives -3, and bare without skip gives 1.
    for (const auto& step : steps)
        EXPECT_EQ(PlayerNotesResultCode(WriteNewsToPlayer(m_volume, step.items, step.skip)), step.code);
    // The clipping's file name is GenerateHash of link and headline, and the note holds the
    // headline, a blank line and the text.
    const fs::path note = PlayerClippingFolder(m_volume) / GenerateHash(item.link, item.headline);
    EXPECT_EQ(ReadNote(note), u"Headline\n\nText.\n");
}

TEST_F(PlayerVolume, ALongClippingIsDividedIntoLinkedParts)
{
    std::string description;
    // 300 numbered sentences, far past one note, force at least three parts.
    for (int sentence = 0; sentence < 300; ++sentence)
        description += "Sentence number " + std::to_string(sentence) + ". ";
    const PlayerNoteItem item{"Long", description, "http://e/long"};
    const PlayerNotesResult result = WriteNewsToPlayer(m_volume, {item}, false);
    EXPECT_EQ(result.written, 1u);
    const std::string name = GenerateHash(item.link, item.headline);
    const std::set<std::string> parts = EntryNames(PlayerClippingFolder(m_volume));
    ASSERT_GE(parts.size(), 3u);
    for (size_t part = 1; part <= parts.size(); ++part) {
        // Parts are named by the digest, a space and a number from 1. Each part but the last links
        // to the next by a path relative to the Notes folder.
        const fs::path path = PlayerClippingFolder(m_volume) / (name + " " + std::to_string(part));
        const std::u16string text = ReadNote(path);
        EXPECT_LT(text.size(), kNoteMaxUnits);
        const std::u16string link =
            NoteTextFromUTF8("<a href=\"Varnoke/News Stack/" + name + " " + std::to_string(part + 1) + "\">");
        EXPECT_EQ(text.find(link) != std::u16string::npos, part < parts.size()) << part;
    }
    // Writing the same item again gives -3, as for a single note, though this one was stored in
    // parts.
    EXPECT_EQ(PlayerNotesResultCode(WriteNewsToPlayer(m_volume, {item}, false)), -3);
}

/* ---- Removal ---- */

TEST_F(PlayerVolume, RemovalKeepsTheStackWhenAskedAndNeverLeavesItsFolder)
{
    // On a volume holding nothing of ours, removing everything gives -101.
    EXPECT_EQ(PlayerRemovalResultCode(RemoveNewsFromPlayer(m_volume, PlayerRemoval::kAll)), -101);
    WriteNewsToPlayer(m_volume, {{"clip", "text", "http://e/c"}}, false);
    WriteSubscriptionsToPlayer(
        m_volume, {Subscription("One", {{"h", "d", ""}}), Subscription("Two", {{"h", std::string(3000, 'y'), ""}})});
    // A link in Varnoke's folder is removed as a link, not followed.
    fs::create_directory_symlink(PlayerNotesFolder(m_volume), PlayerVarnokeFolder(m_volume) / "link");

    // Keeping the stack removes One, Two's parts folder and the link, three entries, which matches
    // the code 3. The link itself goes, so the user's note it points into stays.
    EXPECT_EQ(PlayerRemovalResultCode(RemoveNewsFromPlayer(m_volume, PlayerRemoval::kKeepStack)), 3);
    EXPECT_EQ(EntryNames(PlayerVarnokeFolder(m_volume)), std::set<std::string>{"News Stack"});
    EXPECT_EQ(EntryNames(PlayerClippingFolder(m_volume)).size(), 1u);
    ExpectUsersNoteKept();

    // With only the stack left, keep-stack removal finds nothing and gives -101. Removing
    // everything then takes the stack and Varnoke's folder and gives 1.
    EXPECT_EQ(PlayerRemovalResultCode(RemoveNewsFromPlayer(m_volume, PlayerRemoval::kKeepStack)), -101);
    EXPECT_EQ(PlayerRemovalResultCode(RemoveNewsFromPlayer(m_volume, PlayerRemoval::kAll)), 1);
    EXPECT_FALSE(fs::exists(PlayerVarnokeFolder(m_volume)));
    ExpectUsersNoteKept();
}

/* ---- A volume that fails ---- */

TEST_F(PlayerVolume, AReadOnlyVolumeIsReportedAndGetsNothing)
{
    // A note written while the folders can still change, so its survival can be checked
    // afterwards.
    WriteSubscriptionsToPlayer(m_volume, {Subscription("Old", {{"h", "old note", ""}})});
    // Both Varnoke's folder and the Notes folder lose the right to add or remove entries until
    // Release or the end of the scope.
    ReadOnlyFolders readOnly({PlayerVarnokeFolder(m_volume), PlayerNotesFolder(m_volume)});
    if (readOnly.Failed())
        GTEST_SKIP() << "running as root where chattr cannot make a folder immutable: modes do not stop root";
    const PlayerNotesResult notes = WriteSubscriptionsToPlayer(
        m_volume, {Subscription("Old", {{"h", "new note", ""}}), Subscription("New", {{"h", "d", ""}})});
    // Both kinds of write report kNotWritable with nothing written, and removal gives -102.
    EXPECT_EQ(notes.failure, PlayerWriteFailure::kNotWritable);
    EXPECT_EQ(notes.written, 0u);
    const PlayerNotesResult clippings = WriteNewsToPlayer(m_volume, {{"h", "d", "http://e/1"}}, false);
    EXPECT_EQ(clippings.failure, PlayerWriteFailure::kNotWritable);
    EXPECT_EQ(PlayerRemovalResultCode(RemoveNewsFromPlayer(m_volume, PlayerRemoval::kAll)), -102);

    // Rights are given back before checking: Old keeps its first text, and no New note or leftover
    // entry appears.
    readOnly.Release();
    EXPECT_EQ(ReadNote(PlayerVarnokeFolder(m_volume) / "Old"), u"Old\n\nh\nold note\n----\n");
    EXPECT_EQ(EntryNames(PlayerVarnokeFolder(m_volume)), std::set<std::string>{"Old"});
}

TEST_F(PlayerVolume, AVolumeThatGoesAwayStopsTheTransferAndSaysSo)
{
    const std::vector<PlayerNoteSubscription> subscriptions = {
        Subscription("One", {{"h", "d", ""}}),
        Subscription("Two", {{"h", std::string(5000, 'z'), ""}}),
        Subscription("Three", {{"h", "d", ""}}),
    };
    // The callback is expected once. It deletes the whole volume on its first call, so exactly one
    // subscription counts as written and the transfer stops with kVolumeGone.
    int calls = 0;
    const PlayerNotesResult result = WriteSubscriptionsToPlayer(m_volume, subscriptions, [&](uint32_t) {
        if (++calls == 1)
            fs::remove_all(m_volume);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result.written, 1u);
    EXPECT_EQ(result.failure, PlayerWriteFailure::kVolumeGone);

    // Only iPod_Control comes back. Without the Notes folder, the clipping write reports
    // kVolumeGone and does not create that folder itself.
    fs::create_directories(m_volume / "iPod_Control");
    const PlayerNotesResult clippings = WriteNewsToPlayer(m_volume, {{"h", "d", "http://e/1"}}, false);
    EXPECT_EQ(clippings.failure, PlayerWriteFailure::kVolumeGone);
    EXPECT_FALSE(fs::exists(PlayerNotesFolder(m_volume)));
}

TEST(PlayerNotesOnFAT, ARealVolumeTakesTheNamesAndAFullOneLeavesNoHalfNote)
{
    // Mounting needs root. A machine without mkfs.vfat or loop mounting also skips instead of
    // failing.
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a FAT image needs root";
    ScratchFolder scratch;
    const fs::path image = scratch / "player.img";
    const fs::path volume = scratch / "PLAYER";
    fs::create_directory(volume);
    // A 600 KB FAT image. 400 notes of 1800 x-like characters take at least 3,600 bytes each as
    // UTF-16, about 1.4 MB in all, which cannot fit.
    if (!RunCommand({"truncate", "-s", "600K", image.string()}) || !RunCommand({"mkfs.vfat", image.string()}))
        GTEST_SKIP() << "mkfs.vfat (dosfstools) is missing";
    if (!RunCommand({"mount", "-o", "loop", image.string(), volume.string()}))
        GTEST_SKIP() << "this machine cannot mount a FAT image through a loop device";
    // Declared after scratch, so its destructor unmounts first, even after a failed assertion, and
    // the scratch folder is then removed from an unmounted path.
    struct Unmount {
        fs::path volume;
        ~Unmount() { RunCommand({"umount", volume.string()}); }
    } unmount{volume};
    fs::create_directories(volume / "iPod_Control");
    fs::create_directories(PlayerNotesFolder(volume));

    // Real FAT refuses the replaced characters and trailing dots, so two names written without
    // failure show that MakePlayerNoteName's output is accepted there.
    const PlayerNotesResult names = WriteSubscriptionsToPlayer(
        volume, {Subscription("a:b?c*d\"e<f>g|h\\i/j", {{"h", "d", ""}}), Subscription("dots...", {{"h", "d", ""}})});
    EXPECT_EQ(names.failure, PlayerWriteFailure::kNone);
    EXPECT_EQ(names.written, 2u);
    EXPECT_EQ(WriteNewsToPlayer(volume, {{"h", "d", "http://e/1"}}, false).written, 1u);

    // Fill the volume, then ask for more than fits.
    std::vector<PlayerNoteSubscription> many;
    for (int index = 0; index < 400; ++index)
        many.push_back(Subscription("Feed " + std::to_string(index), {{"h", std::string(1800, 'f'), ""}}));
    // Far more than fits, so the writer must run out of space at some point and report
    // kVolumeFull.
    const PlayerNotesResult full = WriteSubscriptionsToPlayer(volume, many);
    EXPECT_EQ(full.failure, PlayerWriteFailure::kVolumeFull);
    // Every note there is whole.
    for (const fs::directory_entry& entry : fs::directory_iterator(PlayerVarnokeFolder(volume))) {
        // Feed names pass MakePlayerNoteName unchanged. Each Feed note's length must equal that of
        // a complete note built from its file name, so no note was left half written.
        if (entry.is_regular_file() && entry.path().filename().string().starts_with("Feed ")) {
            EXPECT_EQ(
                ReadNote(entry.path()).size(),
                NoteTextFromUTF8(entry.path().filename().string() + "\n\nh\n" + std::string(1800, 'f') + "\n----\n")
                    .size());
        }
    }
}
