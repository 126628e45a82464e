// The subscriptions file: exact bytes of a save, the tree a load rebuilds,
// what a damaged file still yields (and that its bytes are kept), files that
// stay untouched, the preset fallback and the shipped preset. Fixtures are
// built here byte by byte from the offsets of the format, never by the code
// under test.
#include "ModelTestSupport.h"
#include "model/SubscriptionList.h"
#include "model/SubscriptionsFile.h"
#include "platform/Folders.h"
#include "support/ScratchSpace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

namespace fs = std::filesystem;

// ---- Fixture bytes ----

constexpr size_t kHeaderBytes = 64;
// The bits follow from 1.5 being binary 1.1 times 2 to the power 0: sign 0, biased exponent 127
// and a fraction whose top bit is set give 0 01111111 1000…, which is 0x3FC00000.
constexpr uint32_t kTermDays1Point5 = 0x3FC00000; // 1.5f, IEEE single

// Where a record's fields stand in each version of the file, written out by
// hand: the first kept addresses in 256 bytes, the current one in 2048.
struct Layout {
    // The version is the value written into the first four bytes of the header; the other members
    // are byte offsets inside one record, and size is the length of a whole record.
    uint32_t version;
    size_t accessURL, homeURL, iconURL, imageURL, account, password, action, termDays, description, group, flags, size;
};
// Here the four addresses stand 256 bytes apart (72, 328, 584, 840), the account gets 64 bytes,
// the password 58, the action 2, the term days 4 and the description 2048.
constexpr Layout kFirstLayout{256, 72, 328, 584, 840, 1096, 1160, 1218, 1220, 1224, 3272, 5380, 5384};
// The addresses now stand 2048 bytes apart (72, 2120, 4168, 6216), so the account starts at 6216 +
// 2048 = 8264. After it the same widths follow: account 64, password 58, action 2, term days 4,
// description 2048. The group takes 68 bytes up to the flags at 10508.
constexpr Layout kCurrentLayout{512, 72, 2120, 4168, 6216, 8264, 8328, 8386, 8388, 8392, 10440, 10508, 10512};

// Writes the low width bytes of value, most significant first. For example, 0x0231 with width 2
// becomes 0x02 then 0x31. Indexing is unchecked, so offset + width must lie inside bytes.
void PutBigEndian(std::string& bytes, size_t offset, uint32_t value, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        bytes[offset + i] = char(value >> (8 * (width - 1 - i)));
}

// Replacing text.size() bytes with as many overwrites in place and keeps the length. No terminator
// is written: the zero fill of the record supplies it when text is shorter than its slot.
void PutBytes(std::string& bytes, size_t offset, const std::string& text)
{
    bytes.replace(offset, text.size(), text);
}

// The header is 64 zero bytes with the version at offset 0 and the record count at offset 12, both
// big-endian.
std::string Header(uint32_t count, const Layout& layout = kCurrentLayout)
{
    std::string header(kHeaderBytes, '\0');
    PutBigEndian(header, 0, layout.version, 4);
    PutBigEndian(header, 12, count, 4);
    return header;
}

// The defaults give a top-level record of kind 1 (the kind Feed() writes) with every text empty
// and every number zero.
struct RecordFields {
    uint32_t siteType = 1;
    std::string name{};
    std::string group{};
    uint32_t checkType = 0;
    std::string accessURL{};
    std::string homeURL{};
    std::string iconURL{};
    std::string imageURL{};
    std::string account{};
    std::string password{};
    uint16_t action = 0;
    uint32_t termDaysBits = 0;
    std::string description{};
    uint32_t flags = 0;
};

// The kind sits at 0, the check type at 4 and the name at 8 in both layouts; the name may take the
// 64 bytes up to the first address. Everything else goes where layout puts it, so the same fields
// can be written in either version.
std::string Record(const RecordFields& fields, const Layout& layout = kCurrentLayout)
{
    std::string record(layout.size, '\0');
    PutBigEndian(record, 0, fields.siteType, 4);
    PutBigEndian(record, 4, fields.checkType, 4);
    PutBytes(record, 8, fields.name);
    PutBytes(record, layout.accessURL, fields.accessURL);
    PutBytes(record, layout.homeURL, fields.homeURL);
    PutBytes(record, layout.iconURL, fields.iconURL);
    PutBytes(record, layout.imageURL, fields.imageURL);
    PutBytes(record, layout.account, fields.account);
    PutBytes(record, layout.password, fields.password);
    PutBigEndian(record, layout.action, fields.action, 2);
    PutBigEndian(record, layout.termDays, fields.termDaysBits, 4);
    PutBytes(record, layout.description, fields.description);
    PutBytes(record, layout.group, fields.group);
    PutBigEndian(record, layout.flags, fields.flags, 4);
    return record;
}

std::string Feed(const std::string& name, const std::string& group = "")
{
    return Record({.siteType = 1, .name = name, .group = group, .accessURL = "https://" + name + ".example/feed"});
}

// A group record (kind 5) has no address. A non-empty group still names another group, which the
// damage cases use.
std::string Group(const std::string& name, const std::string& group = "")
{
    return Record({.siteType = 5, .name = name, .group = group});
}

// ---- Tree helpers ----

struct TreeDeleter {
    // Lets a unique_ptr give a whole loaded tree back through DisposeSubscriptionList rather than
    // delete.
    void operator()(SubscriptionList* tree) const { DisposeSubscriptionList(tree); }
};
using TreeHolder = std::unique_ptr<SubscriptionList, TreeDeleter>;

// "A[a1,a2] Solo B[]": top-level names in chain order, a group's members in
// brackets. Chains are listed in link order, which a load makes file order.
std::string Shape(const SubscriptionList* chain)
{
    // Groups always get brackets, even when empty, so "B[]" tells an empty group from a feed named
    // B. Members are joined by commas without spaces, and only one level of membership is shown.
    std::string shape;
    for (const SubscriptionList* node = chain; node; node = node->next) {
        if (!shape.empty())
            shape += ' ';
        shape += node->name.str();
        if (node->siteType != kSiteTypeGroup)
            continue;
        shape += '[';
        for (const SubscriptionList* member = node->child; member; member = member->next) {
            shape += member->name.str();
            if (member->next)
                shape += ',';
        }
        shape += ']';
    }
    return shape;
}

// ---- A tree of two groups and a top-level feed ----

// The tree is linked in an order unlike the user's, with the run-time lists
// and search feeds that a file never holds:
//   chain:      Hot, B(6), Solo(5), A(1, expanded), Search(9), Cool
//   A's chain:  a2(3), Keywords(4), a1(2)      B's chain: b3(9), b1(7), Found(10), b2(8)
// and must be written in the user's order: A a1 a2 Keywords Solo B b1 b2 b3.
class SubscriptionsFileTree : public ::testing::Test {
protected:
    // The last number passed is the order ID the save sorts by: A 1, a1 2, a2 3, the keywords 4,
    // Solo 5, B 6, b1 7, b2 8, b3 9. The lists linked with 0 and the search feeds are left out of
    // the file.
    void SetUp() override
    {
        AddTestSubscription(tree, kSiteTypeHotList, "Hot", 0);
        SubscriptionList* b = AddTestSubscription(tree, kSiteTypeGroup, "B", 6);
        SubscriptionList* solo = AddTestSubscription(tree, kSiteTypeRSS, "Solo", 5);
        SubscriptionList* a = AddTestSubscription(tree, kSiteTypeGroup, "A", 1);
        SubscriptionList* search = AddTestSubscription(tree, kSiteTypeRSS, "Search", 9);
        AddTestSubscription(tree, kSiteTypeCoolList, "Cool", 0);
        // Groups carry no address, so their records match what Group() builds.
        a->accessURL = "";
        b->accessURL = "";
        // This is the one flag a save keeps; it appears as 0x200 in A's record.
        a->flags = kSubscriptionFlagExpanded;
        solo->flags = kSubscriptionFlagFetched; // run-time state, never saved
        // A search feed is left out of the file even though it carries order 9, the same as b3.
        search->flags = kSubscriptionFlagSearch;

        AddTestSubscription(a->child, kSiteTypeRSS, "a2", 3, a);
        // The keyword list is saved as a record of kind 6 under group A.
        SubscriptionList* keywords = AddTestSubscription(a->child, kSiteTypePseudo, "apple pie", 4, a);
        keywords->accessURL = "";
        // a1 fills every field, so a single record checks each offset and encoding. The hourly
        // check is written as 4, the four options as the action 0x0231, and 1.5 days as
        // kTermDays1Point5.
        SubscriptionList* a1 = AddTestSubscription(a->child, kSiteTypeRSS, "a1", 2, a);
        a1->checkType = kCheckEveryHour;
        a1->name = "Ünïcode: a1";
        a1->accessURL = "https://a1.example/rss";
        a1->homeURL = "https://a1.example/";
        a1->iconURL = "\xff"; // the "no icon found" marker
        a1->imageURL = "https://a1.example/logo.png";
        a1->account = "engine";
        a1->password = "ISO-8859-1";
        a1->options = kOptionRetainRead | kOptionShowCategory | kOptionAlwaysShowPage | kOptionDownloadEnclosures;
        a1->termDays = 1.5f;
        a1->description = "News from A1";

        // A mail account is saved as kind 2 with check type 2. The password's UTF-8 bytes go into
        // the file unchanged.
        SubscriptionList* b3 = AddTestSubscription(b->child, kSiteTypePOP, "b3", 9, b);
        b3->accessURL = "pop.example.org";
        b3->account = "reader";
        b3->password = "p\xc3\xa4ss";
        b3->checkType = kCheckEvery10Min;
        AddTestSubscription(b->child, kSiteTypeRSS, "b1", 7, b);
        // Order 10 would put Found last, but its search flag keeps it out of the file.
        SubscriptionList* found = AddTestSubscription(b->child, kSiteTypeRSS, "Found", 10, b);
        found->flags = kSubscriptionFlagSearch;
        AddTestSubscription(b->child, kSiteTypeRSS, "b2", 8, b);
    }
    // Every node of the tree is given back after each test, whatever the test did with it.
    void TearDown() override { DisposeSubscriptionList(tree); }

    // What the tree's file must hold, byte for byte.
    static std::string ExpectedFile()
    {
        // Members name their group by its name in the group field, which is how a load finds their
        // parent.
        std::string a1 = Record({.siteType = 1,
                                 .name = "Ünïcode: a1",
                                 .group = "A",
                                 .checkType = 4,
                                 .accessURL = "https://a1.example/rss",
                                 .homeURL = "https://a1.example/",
                                 .iconURL = "\xff",
                                 .imageURL = "https://a1.example/logo.png",
                                 .account = "engine",
                                 .password = "ISO-8859-1",
                                 .action = 0x0231,
                                 .termDaysBits = kTermDays1Point5,
                                 .description = "News from A1"});
        std::string b3 = Record({.siteType = 2,
                                 .name = "b3",
                                 .group = "B",
                                 .checkType = 2,
                                 .accessURL = "pop.example.org",
                                 .account = "reader",
                                 .password = "p\xc3\xa4ss"});
        // The count is 9: A, a1, a2, apple pie, Solo, B, b1, b2 and b3. Hot, Cool, Search and
        // Found are not counted. Each group is followed by its members in order ID, and Solo's
        // fetched flag writes no bits.
        return Header(9) + Record({.siteType = 5, .name = "A", .flags = 0x200}) + a1 + Feed("a2", "A") +
            Record({.siteType = 6, .name = "apple pie", .group = "A"}) + Feed("Solo") + Group("B") + Feed("b1", "B") +
            Feed("b2", "B") + b3;
    }

    ScratchFolder folder;
    SubscriptionList* tree = nullptr;
};

TEST_F(SubscriptionsFileTree, SaveWritesTheUserOrderAsExactBytesForTheUserOnly)
{
    // The file already holds other bytes with mode 0644, so the test sees the save replace both
    // the content and the mode.
    fs::path file = folder / "Varnoke.site";
    WriteBytes(file, "old");
    ::chmod(file.c_str(), 0644);

    ASSERT_EQ(SaveSubscriptionsToFile(tree, file), kNoErr);

    EXPECT_EQ(ReadBytes(file), ExpectedFile());
    EXPECT_EQ(FileModeOf(file), 0600u) << "the file holds mail passwords";
    // Exactly one entry in the folder means the save replaced the file in place of adding a second
    // one.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
}

TEST_F(SubscriptionsFileTree, LoadRebuildsTheTreeInFileOrderAndSavesTheSameBytes)
{
    fs::path file = folder / "Varnoke.site";
    WriteBytes(file, ExpectedFile());

    // An empty preset path gives the load nothing to fall back on.
    TreeHolder loaded(LoadSubscriptionsFromFile(file, ""));

    ASSERT_TRUE(loaded);
    EXPECT_EQ(Shape(loaded.get()), "A[Ünïcode: a1,a2,apple pie] Solo B[b1,b2,b3]");
    std::vector<std::string> namesByOrder;
    std::vector<uint32_t> flagsByOrder;
    // A load numbers the nodes 1 to 9 in file order, so order IDs alone find each record of
    // ExpectedFile.
    for (uint32_t order = 1; order <= 9; ++order) {
        const SubscriptionList* node = FindSubscriptionByOrderID(loaded.get(), order);
        ASSERT_NE(node, nullptr) << "order " << order;
        EXPECT_GE(node->sid, kFirstSubscriptionID);
        namesByOrder.push_back(node->name.str());
        flagsByOrder.push_back(node->flags);
    }
    EXPECT_EQ(namesByOrder,
              (std::vector<std::string>{"A", "Ünïcode: a1", "a2", "apple pie", "Solo", "B", "b1", "b2", "b3"}));
    // Of all the flags, only A's expanded flag comes back from the file.
    EXPECT_EQ(flagsByOrder, (std::vector<uint32_t>{kSubscriptionFlagExpanded, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(FindSubscriptionByName(loaded.get(), "Solo")->parent, nullptr);

    const SubscriptionList* a1 = FindSubscriptionByOrderID(loaded.get(), 2);
    // Group A is the first record, so it heads the loaded chain and a1's parent is the chain
    // itself.
    EXPECT_EQ(a1->parent, loaded.get());
    EXPECT_EQ(a1->checkType, kCheckEveryHour);
    EXPECT_EQ(a1->iconURL.view(), "\xff");
    EXPECT_EQ(a1->password.view(), "ISO-8859-1");
    EXPECT_EQ(a1->options, 0x0231);
    EXPECT_EQ(a1->termDays, 1.5f);
    EXPECT_EQ(a1->description.view(), "News from A1");
    const SubscriptionList* b3 = FindSubscriptionByOrderID(loaded.get(), 9);
    EXPECT_EQ(b3->parent, FindSubscriptionByOrderID(loaded.get(), 6));
    EXPECT_EQ(b3->siteType, kSiteTypePOP);
    EXPECT_EQ(b3->password.view(), "p\xc3\xa4ss");

    // Saving the loaded tree must give back ExpectedFile byte for byte, which shows load and save
    // agree on every field.
    fs::path again = folder / "again.site";
    ASSERT_EQ(SaveSubscriptionsToFile(loaded.get(), again), kNoErr);
    EXPECT_EQ(ReadBytes(again), ExpectedFile());
    EXPECT_FALSE(fs::exists(folder / "Varnoke.site.damaged")) << "an intact file needs no copy";
}

// Saving a null tree, and then one of only run-time lists and a search feed, stores no record. In
// both cases kNoErr comes back and the earlier file is not replaced.
TEST(SubscriptionsFileSave, ATreeThatStoresNothingLeavesTheFileUntouched)
{
    ScratchFolder folder;
    fs::path file = folder / "Varnoke.site";
    const std::string before = Header(1) + Feed("Kept");
    WriteBytes(file, before);

    SubscriptionList* tree = nullptr;
    EXPECT_EQ(SaveSubscriptionsToFile(tree, file), kNoErr);
    AddTestSubscription(tree, kSiteTypeHotList, "Hot");
    AddTestSubscription(tree, kSiteTypeCoolList, "Cool");
    AddTestSubscription(tree, kSiteTypeRSS, "Search")->flags = kSubscriptionFlagSearch;
    EXPECT_EQ(SaveSubscriptionsToFile(tree, file), kNoErr);
    DisposeSubscriptionList(tree);

    EXPECT_EQ(ReadBytes(file), before);
}

// ---- Damaged files ----

struct DamageCase {
    // Each case gives the bytes of the file, the Shape() that must load from them, and how many
    // records were dropped for being of no stored kind.
    const char* name;
    std::string bytes;
    std::string shape; // what loads; "" for nothing
    uint32_t dropped;
};

// Makes gtest print a case by its name rather than by its record bytes, which run to tens of
// kilobytes.
void PrintTo(const DamageCase& c, std::ostream* out)
{
    *out << c.name;
}

class SubscriptionsFileDamage : public ::testing::TestWithParam<DamageCase> { };

TEST_P(SubscriptionsFileDamage, LoadsWhatItCanAndKeepsTheOriginalBytes)
{
    const DamageCase& c = GetParam();
    ScratchFolder folder;
    fs::path file = folder / "Varnoke.site";
    WriteBytes(file, c.bytes);

    // Reading the bytes in memory gives the counts and the intact flag; loading the same bytes
    // from disk below must give the same tree.
    SubscriptionsReading reading = ReadSubscriptions(c.bytes);
    TreeHolder tree(reading.tree);
    EXPECT_EQ(Shape(tree.get()), c.shape);
    EXPECT_EQ(reading.recordsDropped, c.dropped);
    EXPECT_FALSE(reading.isIntact);

    TreeHolder loaded(LoadSubscriptionsFromFile(file, ""));
    EXPECT_EQ(Shape(loaded.get()), c.shape);
    // Each case is damaged, so a load keeps a copy of the file's bytes beside it under the
    // .damaged suffix.
    EXPECT_EQ(ReadBytes(folder / "Varnoke.site.damaged"), c.bytes) << "what a save would drop stays on disk";
    EXPECT_EQ(ReadBytes(file), c.bytes) << "loading never changes the file";
}

// These are four records: group A with members a1 and a2, then Solo at the top level.
const std::string kFourRecords = Group("A") + Feed("a1", "A") + Feed("a2", "A") + Feed("Solo");

// The count says five, but only 2000 of the fifth record's 10512 bytes are there. The four whole
// records load, and the cut one is neither loaded nor counted as dropped. Fewer than 64 bytes is
// no header, so nothing loads. A count of 2 ignores a third record that is present. A member
// naming a group that comes later stays at the top level, as does a group naming a group. Kinds 3,
// 77 and 0 are the three dropped records.
INSTANTIATE_TEST_SUITE_P(
    Damaged, SubscriptionsFileDamage,
    ::testing::Values(
        DamageCase{"CountSaysFiveButFourAndAHalfFollow", Header(5) + kFourRecords + Feed("cut").substr(0, 2000),
                   "A[a1,a2] Solo", 0},
        DamageCase{"ShorterThanTheHeader", Header(3).substr(0, 40), "", 0},
        DamageCase{"CountSaysTwoButThreeFollow", Header(2) + Feed("x") + Feed("y") + Feed("stale"), "x y", 0},
        DamageCase{"MemberNamesALaterGroup", Header(3) + Feed("early", "Later") + Group("Later") + Feed("Solo"),
                   "early Later[] Solo", 0},
        DamageCase{"GroupRecordNamingAGroupStaysAtTheTop", Header(3) + Group("G") + Group("H", "G") + Feed("h", "H"),
                   "G[] H[h]", 0},
        DamageCase{"RecordsOfNoStoredKindAreDropped",
                   Header(4) + Record({.siteType = 3, .name = "Hot"}) + Feed("ok") +
                       Record({.siteType = 77, .name = "junk"}) + Record({.siteType = 0, .name = "zero"}),
                   "ok", 3}),
    [](const auto& info) { return std::string(info.param.name); });

// Each member joins the nearest earlier group of its name, so g1 goes to the first G and g2 and g3
// to the second. Saving rebuilds the same bytes, since each group's members follow it.
TEST(SubscriptionsFileLoad, TwoGroupsNamedAlikeKeepTheirOwnMembersThroughASave)
{
    ScratchFolder folder;
    const std::string bytes = Header(5) + Group("G") + Feed("g1", "G") + Group("G") + Feed("g2", "G") + Feed("g3", "G");
    SubscriptionsReading reading = ReadSubscriptions(bytes);
    TreeHolder tree(reading.tree);
    EXPECT_EQ(Shape(tree.get()), "G[g1] G[g2,g3]");
    EXPECT_TRUE(reading.isIntact);

    ASSERT_EQ(SaveSubscriptionsToFile(tree.get(), folder / "Varnoke.site"), kNoErr);
    EXPECT_EQ(ReadBytes(folder / "Varnoke.site"), bytes);
}

TEST(SubscriptionsFileLoad, MembersFindTheirGroupPastFeedsOfTheSameName)
{
    // A feed named like a group, even one inside an earlier group, does not
    // hide the group from its members.
    std::string bytes =
        Header(5) + Feed("Tech") + Group("News") + Feed("Tech", "News") + Group("Tech") + Feed("t1", "Tech");
    // The feed Tech at the top and the feed Tech inside News are passed over, so t1 still finds
    // the group Tech.
    SubscriptionsReading reading = ReadSubscriptions(bytes);
    TreeHolder tree(reading.tree);
    EXPECT_EQ(Shape(tree.get()), "Tech News[Tech] Tech[t1]");
    EXPECT_TRUE(reading.isIntact);
}

TEST(SubscriptionsFileLoad, DamagedFieldsAreCutAndUnknownSchedulesCheckedByHand)
{
    // The 64 'n' fill the name slot up to the first address with no terminator, and check type 99
    // is no known schedule.
    RecordFields fields{.name = std::string(64, 'n'), .checkType = 99};
    std::string record = Record(fields);
    // The 2048 bytes fill the description up to the group field at 10440, so they overwrite no
    // other field.
    std::memset(record.data() + kCurrentLayout.description, 'd', 2048); // a description without its NUL
    SubscriptionsReading reading = ReadSubscriptions(Header(1) + record);
    TreeHolder tree(reading.tree);

    ASSERT_TRUE(tree);
    // The name is cut to 63 bytes, and the description to 2047, both one short of their slots.
    EXPECT_EQ(tree->name.view(), std::string(63, 'n'));
    EXPECT_EQ(tree->description.size(), 2047u);
    EXPECT_EQ(tree->checkType, kCheckManual);
}

// Files of the first version keep their addresses in 256 bytes: they are
// read as they were and saved in the current version, which keeps a long
// address whole.
TEST(SubscriptionsFileLoad, TheFirstVersionIsReadAndSavedInTheCurrentOne)
{
    // Flags 0x200 on a feed test that the flags offset of the first version is read as well.
    const RecordFields first{.name = "Old",
                             .checkType = 2,
                             .accessURL = "http://old.example/feed",
                             .homeURL = "http://old.example/",
                             .iconURL = "http://old.example/favicon.ico",
                             .account = "acct",
                             .action = 0x0110,
                             .termDaysBits = kTermDays1Point5,
                             .description = "an old feed",
                             .flags = 0x200};
    // The header carries version 256, and both records are 5384 bytes long.
    std::string old =
        Header(2, kFirstLayout) + Record(first, kFirstLayout) + Record({.siteType = 5, .name = "Folder"}, kFirstLayout);
    SubscriptionsReading reading = ReadSubscriptions(old);
    TreeHolder tree(reading.tree);
    ASSERT_TRUE(tree);
    EXPECT_TRUE(reading.isIntact);
    EXPECT_EQ(reading.recordsLoaded, 2u);
    EXPECT_EQ(tree->homeURL.view(), "http://old.example/");
    EXPECT_EQ(tree->description.view(), "an old feed");
    EXPECT_EQ(tree->options, 0x0110);
    // The same fields come out at the current offsets under version 512; WriteSubscriptions gives
    // the bytes without touching a file.
    EXPECT_EQ(WriteSubscriptions(tree.get()), Header(2) + Record(first) + Record({.siteType = 5, .name = "Folder"}));

    // A 2,000-byte address survives a save and a load.
    std::string longURL = "https://cdn.example/feed?" + std::string(1975, 'q');
    tree->accessURL = longURL;
    tree->imageURL = longURL;
    SubscriptionsReading again = ReadSubscriptions(WriteSubscriptions(tree.get()));
    TreeHolder reread(again.tree);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->accessURL.view(), longURL);
    EXPECT_EQ(reread->imageURL.view(), longURL);
}

// ---- Where a load comes from ----

TEST(SubscriptionsFileLoad, ThePresetServesOnlyAUserWithoutAFile)
{
    ScratchFolder folder;
    fs::path user = folder / "Varnoke.site";
    fs::path preset = folder / "Preset.site";
    WriteBytes(preset, Header(1) + Feed("Preset feed"));

    // There is no user file yet, so the preset loads, and nothing is written for the user.
    TreeHolder fromPreset(LoadSubscriptionsFromFile(user, preset));
    EXPECT_EQ(Shape(fromPreset.get()), "Preset feed");
    EXPECT_FALSE(fs::exists(user)) << "loading the preset does not save it";

    WriteBytes(user, Header(1) + Feed("Mine"));
    TreeHolder fromUser(LoadSubscriptionsFromFile(user, preset));
    EXPECT_EQ(Shape(fromUser.get()), "Mine");

    // An empty user file yields no tree at all rather than the preset.
    WriteBytes(user, "");
    EXPECT_EQ(LoadSubscriptionsFromFile(user, preset), nullptr) << "an empty file is the user's, not a new user";
}

TEST(SubscriptionsFileLoad, DefaultLocationIsThePreferencesFolderWithTheShippedPresetBehindIt)
{
    ScratchFolder folder;
    // With XDG_CONFIG_HOME pointing into the scratch folder, the default file becomes
    // <folder>/varnoke/Varnoke.site for the length of this test.
    ScopedVariable config("XDG_CONFIG_HOME", folder.Path().string());
    fs::path file = folder / "varnoke" / "Varnoke.site";
    EXPECT_EQ(GetSubscriptionsFile(), file);

    // A new user gets the shipped starter set: two groups of web feeds and
    // feeds at the top level.
    TreeHolder preset(LoadSubscriptionsFromFile());
    ASSERT_TRUE(preset) << "Preset.site is built into the resource folder";
    int groups = 0;
    int topLevelFeeds = 0;
    for (const SubscriptionList* node = preset.get(); node; node = node->next) {
        if (node->siteType == kSiteTypeGroup) {
            ++groups;
            EXPECT_NE(node->child, nullptr) << node->name.view();
        } else {
            ++topLevelFeeds;
        }
    }
    EXPECT_EQ(groups, 2);
    EXPECT_GE(topLevelFeeds, 1);
    // The shipped file is also read on its own, only to see that it reads intact; its tree is
    // given back at once.
    std::optional<std::string> shipped = ReadBytes(*MakeResourcePath(kPresetSubscriptionsName));
    SubscriptionsReading shippedReading = ReadSubscriptions(*shipped);
    DisposeSubscriptionList(shippedReading.tree);
    EXPECT_TRUE(shippedReading.isIntact);
    // This gathers the top-level non-groups and every group's direct members, so that each feed of
    // the preset is checked.
    std::vector<const SubscriptionList*> feeds;
    for (const SubscriptionList* node = preset.get(); node; node = node->next) {
        if (node->siteType != kSiteTypeGroup)
            feeds.push_back(node);
        for (const SubscriptionList* member = node->child; member; member = member->next)
            feeds.push_back(member);
    }
    EXPECT_GE(feeds.size(), 6u);
    for (const SubscriptionList* feed : feeds) {
        EXPECT_EQ(feed->siteType, kSiteTypeRSS);
        EXPECT_TRUE(feed->accessURL.view().starts_with("https://")) << feed->accessURL.view();
        EXPECT_TRUE(feed->homeURL.view().starts_with("https://")) << feed->homeURL.view();
    }

    // Once saved, the user's own file is what loads, until it is deleted.
    ASSERT_EQ(SaveSubscriptionsToFile(preset.get()), kNoErr);
    // Saving the unchanged preset must reproduce the shipped bytes exactly, since they are read
    // back from the user's default file.
    EXPECT_EQ(ReadBytes(file), shipped);
    EXPECT_EQ(DeleteSubscriptionsFile(), kNoErr);
    EXPECT_FALSE(fs::exists(file));
}

} // namespace
