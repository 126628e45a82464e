// The accounts file and the change queues on disk: what is queued survives
// crashes and partial sends, and a damaged file costs nothing but itself.
#include "platform/Files.h"
#include "support/ScratchSpace.h"
#include "sync/SyncService.h"
#include "sync/SyncStore.h"

#include <gtest/gtest.h>

class SyncStoreTest : public testing::Test {
protected:
    ScratchFolder m_home;
    ScopedVariable m_data{"XDG_DATA_HOME", (m_home / "data").string()};
    SyncAccount m_account{"https://reader.example.org/api/greader.php", "joe", "Reader", false};
};

static bool operator==(const SyncChange& a, const SyncChange& b)
{
    return a.kind == b.kind && a.target == b.target && a.value == b.value;
}

TEST_F(SyncStoreTest, QueueLinesKeepEveryByte)
{
    const std::vector<SyncChange> changes = {
        {SyncChangeKind::kMarkRead, "tag:google.com,2005:reader/item/000000000000001f", ""},
        {SyncChangeKind::kRename, "feed/12", "Tabs\tand\nlines\r and 100% more"},
        {SyncChangeKind::kSubscribe, "feed/https://a.org/rss?x=%41", "Tech"},
        {SyncChangeKind::kUnstar, "31", ""},
    };
    std::string text;
    for (const SyncChange& change : changes)
        text += EncodeSyncChange(change);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    size_t damaged = 99;
    std::vector<SyncChange> read = DecodeSyncQueue(text, &damaged);
    EXPECT_EQ(damaged, 0u);
    ASSERT_EQ(read.size(), changes.size());
    for (size_t index = 0; index < changes.size(); ++index)
        EXPECT_TRUE(read[index] == changes[index]) << index;
}

TEST_F(SyncStoreTest, DamagedQueueLinesAreLeftOut)
{
    // A good line, then: an unknown kind, a bad escape, too few fields, no
    // target, and a last line cut short by a crash.
    std::string text = "1\tx\t\n9\tx\t\n1\tx%4\t\n1\tx\n1\t\t\n3\ty\t";
    size_t damaged = 0;
    std::vector<SyncChange> read = DecodeSyncQueue(text, &damaged);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].target, "x");
    EXPECT_EQ(damaged, 5u);
}

TEST_F(SyncStoreTest, QueueAppendsAndDropsOnlyWhatWasSent)
{
    EXPECT_EQ(CountQueuedSyncChanges(m_account), 0u);
    ASSERT_EQ(QueueSyncChanges(m_account, {{SyncChangeKind::kMarkRead, "1", ""}, {SyncChangeKind::kStar, "2", ""}}),
              kNoErr);
    ASSERT_EQ(QueueSyncChanges(m_account, {{SyncChangeKind::kMarkUnread, "3", ""}}), kNoErr);
    EXPECT_EQ(CountQueuedSyncChanges(m_account), 3u);
    // Another account keeps a queue of its own.
    SyncAccount other = m_account;
    other.user = "ann";
    EXPECT_EQ(CountQueuedSyncChanges(other), 0u);

    ASSERT_EQ(DropQueuedSyncChanges(m_account, 2), kNoErr);
    std::vector<SyncChange> left = LoadQueuedSyncChanges(m_account);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].target, "3");
    ASSERT_EQ(DropQueuedSyncChanges(m_account, 1), kNoErr);
    EXPECT_FALSE(std::filesystem::exists(GetSyncQueueFile(m_account)));
}

TEST_F(SyncStoreTest, AnAppendAfterACrashKeepsTheNewChange)
{
    ASSERT_EQ(QueueSyncChanges(m_account, {{SyncChangeKind::kMarkRead, "1", ""}}), kNoErr);
    // The program was killed in the middle of its next append.
    std::filesystem::path queue = GetSyncQueueFile(m_account);
    WriteBytes(queue, ReadBytes(queue).value_or("") + "3\t2");
    ASSERT_EQ(QueueSyncChanges(m_account, {{SyncChangeKind::kStar, "5", ""}}), kNoErr);
    std::vector<SyncChange> read = LoadQueuedSyncChanges(m_account);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].target, "1");
    EXPECT_EQ(read[1].target, "5");
}

TEST_F(SyncStoreTest, AccountsRoundTripAndADamagedFileIsKept)
{
    EXPECT_TRUE(LoadSyncAccounts().empty());
    SyncAccount second{"http://10.0.0.2/", "ann <&>", "", true};
    ASSERT_EQ(SaveSyncAccounts({m_account, second}), kNoErr);
    std::vector<SyncAccount> read = LoadSyncAccounts();
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].server, m_account.server);
    EXPECT_EQ(read[0].name, "Reader");
    EXPECT_FALSE(read[0].allowInsecure);
    EXPECT_EQ(read[1].user, "ann <&>");
    EXPECT_TRUE(read[1].allowInsecure);

    std::filesystem::path file = GetSyncAccountsFile();
    WriteBytes(file, "<plist><array><dict><key>server");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(LoadSyncAccounts().empty());
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("cannot be read"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(file.string() + ".damaged"));
}
