// The keyed store: round trips, replacing one entry among others, the file's
// exact bytes, and stores that are cut off, garbled or from a newer version.
#include "TestSupport.h"

#include "platform/ResourceStore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;

constexpr FourCharCode kEnvr = MakeFourCharCode("Envr");
constexpr FourCharCode kWPos = MakeFourCharCode("wPos");
constexpr FourCharCode kPAut = MakeFourCharCode("pAut");

class ResourceStoreFile : public testing::Test {
protected:
    // Three entries with a negative ID, an empty block and binary data.
    void WriteSampleStore()
    {
        ASSERT_EQ(PutResourceFile(std::string(196, '\x01'), kEnvr, 128, fStore, FileMode::kPrivate), kNoErr);
        ASSERT_EQ(
            PutResourceFile(std::string("\0\x10\0\x20\x01\x00\x02\x00", 8), kWPos, -200, fStore, FileMode::kPrivate),
            kNoErr);
        ASSERT_EQ(PutResourceFile("", kPAut, 129, fStore, FileMode::kPrivate), kNoErr);
    }

    ScratchFolder fFolder;
    fs::path fStore = fFolder / "Varnoke.prefs";
};

TEST_F(ResourceStoreFile, RoundTripKeepsEveryEntryApart)
{
    WriteSampleStore();
    EXPECT_EQ(GetResourceFile(fStore, kEnvr, 128), std::string(196, '\x01'));
    EXPECT_EQ(GetResourceFile(fStore, kWPos, -200), std::string("\0\x10\0\x20\x01\x00\x02\x00", 8));
    EXPECT_EQ(GetResourceFile(fStore, kPAut, 129), "");
    EXPECT_FALSE(GetResourceFile(fStore, kPAut, 128));
    EXPECT_FALSE(GetResourceFile(fStore, kWPos, 200));
    EXPECT_FALSE(GetResourceFile(fFolder / "missing.prefs", kEnvr, 128));
    EXPECT_EQ(ReadResourceStore(fStore).state, ResourceStoreState::kIntact);
}

TEST_F(ResourceStoreFile, PutReplacesOneEntryAndKeepsTheOthers)
{
    WriteSampleStore();
    ASSERT_EQ(PutResourceFile("second", kWPos, -200, fStore, FileMode::kNormal), kNoErr);
    ResourceStore store = ReadResourceStore(fStore);
    ASSERT_EQ(store.entries.size(), 3u);
    EXPECT_EQ(GetResourceFile(fStore, kWPos, -200), "second");
    EXPECT_EQ(GetResourceFile(fStore, kEnvr, 128), std::string(196, '\x01'));
    struct stat info { };
    ASSERT_EQ(::stat(fStore.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "a normal write keeps the private mode";
}

TEST_F(ResourceStoreFile, RemoveTakesOutOneEntry)
{
    WriteSampleStore();
    EXPECT_EQ(RemoveResourceFile(kWPos, -200, fStore), kNoErr);
    EXPECT_FALSE(GetResourceFile(fStore, kWPos, -200));
    EXPECT_EQ(ReadResourceStore(fStore).entries.size(), 2u);
    EXPECT_EQ(RemoveResourceFile(kWPos, -200, fStore), kResNotFoundErr);
}

// Stored settings must stay readable by every later build: the layout is
// pinned byte for byte.
TEST_F(ResourceStoreFile, FileLayoutIsBigEndianWithChecksums)
{
    ASSERT_EQ(PutResourceFile("ab", kEnvr, 128, fStore, FileMode::kNormal), kNoErr);
    const std::string expected("VkRS"
                               "\x00\x01\x00\x10\x00\x00\x00\x01\x00\x00\x00\x00"
                               "Envr\x00\x80\x00\x00\x00\x00\x00\x02\x9e\x83\x48\x6d\x67\xba\x81\x4a"
                               "ab",
                               38);
    EXPECT_EQ(GetDataFromFile(fStore), expected);
}

TEST_F(ResourceStoreFile, EveryCutOffStoreYieldsOnlyWholeEntries)
{
    WriteSampleStore();
    std::string bytes = *GetDataFromFile(fStore);
    std::vector<ResourceEntry> complete = ReadResourceStore(fStore).entries;
    fs::path cut = fFolder / "cut.prefs";
    for (size_t length = 1; length < bytes.size(); ++length) {
        ASSERT_EQ(PutDataToFile(cut, bytes.substr(0, length)), kNoErr);
        ResourceStore store = ReadResourceStore(cut);
        EXPECT_EQ(store.state, ResourceStoreState::kDamaged) << length;
        ASSERT_LE(store.entries.size(), complete.size());
        for (size_t i = 0; i < store.entries.size(); ++i)
            EXPECT_EQ(store.entries[i].data, complete[i].data) << length;
    }
}

TEST_F(ResourceStoreFile, DamagedBlockIsSkippedAndTheRestKept)
{
    WriteSampleStore();
    std::string bytes = *GetDataFromFile(fStore);
    bytes[16 + 20 + 100] ^= 0x40; // inside the first entry's 196 bytes
    ASSERT_EQ(PutDataToFile(fStore, bytes), kNoErr);

    ResourceStore store = ReadResourceStore(fStore);
    EXPECT_EQ(store.state, ResourceStoreState::kDamaged);
    EXPECT_FALSE(GetResourceFile(fStore, kEnvr, 128));
    EXPECT_EQ(GetResourceFile(fStore, kWPos, -200), std::string("\0\x10\0\x20\x01\x00\x02\x00", 8));
    EXPECT_EQ(GetResourceFile(fStore, kPAut, 129), "");
}

TEST_F(ResourceStoreFile, WritingOverADamagedStoreKeepsACopyOfIt)
{
    std::string garbage = "this is not a keyed store at all";
    ASSERT_EQ(PutDataToFile(fStore, garbage), kNoErr);
    EXPECT_EQ(ReadResourceStore(fStore).state, ResourceStoreState::kDamaged);
    EXPECT_TRUE(ReadResourceStore(fStore).entries.empty());

    ASSERT_EQ(PutResourceFile("fresh", kEnvr, 128, fStore, FileMode::kPrivate), kNoErr);
    EXPECT_EQ(GetResourceFile(fStore, kEnvr, 128), "fresh");
    EXPECT_EQ(GetDataFromFile(fFolder / "Varnoke.prefs.damaged"), garbage);
}

TEST_F(ResourceStoreFile, StoreOfANewerVersionIsLeftAlone)
{
    ASSERT_EQ(PutResourceFile("ab", kEnvr, 128, fStore, FileMode::kNormal), kNoErr);
    std::string bytes = *GetDataFromFile(fStore);
    bytes[5] = 2; // version 2
    ASSERT_EQ(PutDataToFile(fStore, bytes), kNoErr);

    EXPECT_EQ(ReadResourceStore(fStore).state, ResourceStoreState::kNewerVersion);
    EXPECT_EQ(PutResourceFile("cd", kEnvr, 128, fStore, FileMode::kNormal), kResFileNotFoundErr);
    EXPECT_EQ(RemoveResourceFile(kEnvr, 128, fStore), kResFileNotFoundErr);
    EXPECT_EQ(GetDataFromFile(fStore), bytes);
}

// A store that is there but cannot be read (here a FIFO, which also must not
// hang the reader) is never replaced by an empty one.
TEST_F(ResourceStoreFile, UnreadableStoreIsNotOverwritten)
{
    ASSERT_EQ(::mkfifo(fStore.c_str(), 0600), 0);
    EXPECT_EQ(ReadResourceStore(fStore).state, ResourceStoreState::kUnreadable);
    EXPECT_EQ(PutResourceFile("x", kEnvr, 128, fStore, FileMode::kPrivate), kResFileNotFoundErr);
    EXPECT_TRUE(fs::is_fifo(fStore));
}
