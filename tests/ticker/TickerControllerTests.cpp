// The ticker's idle step, effect firings and keys against a window stand-in:
// entries start one at a time, wait while downloads run, finish and hide the
// strip; F7 and F8 act once per entry.
#include "model/NewsList.h"
#include "platform/Clock.h"
#include "platform/Tasks.h"
#include "ticker/Ticker.h"
#include "ticker/TickerSounds.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

class StandInWindow : public TickerPresenter {
public:
    // A fixed 1280-pixel screen, with every byte measured as 8 pixels, so layout positions are
    // predictable.
    int32_t GetTickerScreenWidth() override { return 1280; }
    int32_t MeasureTickerText(std::string_view text, TickerScript) override { return int32_t(text.size() * 8); }
    void ShowTicker() override { visible = true; }
    void HideTicker() override { visible = false; }
    // Fires once immediately after recording the period, which is why an entry's first frame is
    // drawn at the moment it starts.
    void StartEffectTimer(uint32_t periodTicks) override
    {
        period = periodTicks;
        FireTickerEffectTimer();
    }
    // A period of 0 means no timer is running; RunHeadToTheEnd stops looping when it sees it.
    void StopEffectTimer() override { period = 0; }
    void DrawTickerFrame(const TickerState&, const TickerFrame& frame) override { frames.push_back(frame); }
    // The keys in the set count as held down whenever the ticker samples them.
    bool IsTickerKeyDown(TickerKey key) override { return keys.count(key) > 0; }
    void OpenTickerLink(std::string_view url) override { opened.emplace_back(url); }

    bool visible = false;
    uint32_t period = 0;
    std::vector<TickerFrame> frames;
    std::set<TickerKey> keys;
    std::vector<std::string> opened;
};

class RecordingPlayer : public SoundPlayer {
public:
    // Records the file's stem and calls done at once, so every sound finishes instantly.
    bool StartSound(const std::filesystem::path& file, std::function<void()> done) override
    {
        played.push_back(file.stem().string());
        done();
        return true;
    }
    std::vector<std::string> played;
};

class TickerRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Puts a test clock in place, so effect timing depends only on AdvanceTestClock.
        SetTestClock(1000, 0);
        SetTickerPresenter(&window);
        SetSoundPlayer(&player);
    }
    void TearDown() override
    {
        // The ticker is closed while the window and player are still installed; only then are they
        // detached.
        CloseTicker();
        SetTickerPresenter(nullptr);
        SetSoundPlayer(nullptr);
        ResetSoundList();
        ClearTestClock();
    }
    // Fires the head's effect until it is done.
    void RunHeadToTheEnd()
    {
        // The clock is advanced by one period before each firing, because the effect steps by
        // elapsed ticks. The 2000-iteration guard turns a stuck effect into a failure.
        for (int guard = 0; guard < 2000 && window.period; ++guard) {
            AdvanceTestClock(window.period);
            FireTickerEffectTimer();
            if (GetTickerState().queue->flags & kTickerFlagDone)
                return;
        }
        FAIL() << "the effect never finished";
    }
    NewsList MakeNews(uint32_t nid, const char* headline, const char* link)
    {
        NewsList news;
        news.type = kNewsTypeFeed;
        news.nid = nid;
        news.headlineRef = headline;
        news.linkURL = link;
        return news;
    }

    StandInWindow window;
    RecordingPlayer player;
};

TEST_F(TickerRun, EntriesStartOneAtATimeAndTheLastHidesTheStrip)
{
    NewsList first = MakeNews(101, "First", "https://example.org/1");
    first.sound = "Chime";
    first.effect = "Blink";
    // Queuing only adds entries; nothing is shown until the first IdleEventLoop.
    AddNewsToTicker(first, "Source");
    // The empty effect name becomes Flash and the title is "Agent"; 7 becomes the entry's newsID.
    AddMessageToTicker("Second", 1, "", "", "Agent", 7, 0);
    EXPECT_FALSE(window.visible);

    IdleEventLoop();
    const TickerQueue* head = GetTickerState().queue;
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(head->newsID, 101u);
    EXPECT_EQ(head->effect, kTickerEffectBlink);
    EXPECT_EQ(window.period, kBlinkPeriodTicks);
    // The entry's sound plays when it starts.
    EXPECT_EQ(player.played, std::vector<std::string>{"Chime"});
    ASSERT_EQ(window.frames.size(), 1u); // the first frame at once
    EXPECT_EQ(window.frames[0].kind, TickerFrameKind::kDraw);

    IdleEventLoop(); // a started entry is not started again
    EXPECT_EQ(window.frames.size(), 1u);

    RunHeadToTheEnd();
    // A single idle step both drops the finished head and starts the next entry.
    IdleEventLoop(); // removes the first, starts the message
    head = GetTickerState().queue;
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->newsType, kTickerNewsTypeMessage);
    EXPECT_EQ(head->title.view(), "Agent");
    EXPECT_EQ(head->effect, kTickerEffectFlash);
    EXPECT_TRUE(head->flags & kTickerFlagStarted);
    EXPECT_TRUE(window.visible);

    RunHeadToTheEnd();
    IdleEventLoop();
    EXPECT_EQ(GetTickerState().queue, nullptr);
    EXPECT_FALSE(window.visible);
    // Once the queue is empty, the strip is hidden and the effect timer is stopped.
    EXPECT_EQ(window.period, 0u);
}

// A worker that runs until told to stop.
WorkerTask HoldWorker(const bool* release)
{
    // Polls the flag once per TaskSleep(1), so setting it ends the worker on its next wake.
    while (!*release)
        co_await TaskSleep(1);
}

bool SpinUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    // Keeps processing events for up to 5 seconds; the final call to done reports whether it ever
    // held.
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST_F(TickerRun, TwoRunningDownloadsHoldTheQueue)
{
    bool releaseFirst = false;
    bool releaseSecond = false;
    StartWorkerTask(HoldWorker(&releaseFirst));
    StartWorkerTask(HoldWorker(&releaseSecond));
    AddNewsToTicker(MakeNews(101, "Waits", ""), "Source");
    IdleEventLoop();
    // While two workers are running, the head is left unstarted.
    EXPECT_FALSE(GetTickerState().queue->flags & kTickerFlagStarted);
    EXPECT_FALSE(window.visible);

    releaseFirst = true;
    // Once fewer than two workers are running, the next idle step starts the head.
    ASSERT_TRUE(SpinUntil([] { return CountRunningThreads() < 2; }));
    IdleEventLoop();
    EXPECT_TRUE(GetTickerState().queue->flags & kTickerFlagStarted);
    releaseSecond = true;
    ASSERT_TRUE(SpinUntil([] { return CountRunningThreads() == 0; }));
}

TEST_F(TickerRun, FunctionKeysActOncePerEntry)
{
    AddNewsToTicker(MakeNews(101, "Keys", "https://example.org/k"), "Source");
    window.keys = {TickerKey::kF7};
    // The keys are sampled before the entry has started, so this step only starts it and the keys
    // do nothing.
    IdleEventLoop(); // not on screen yet when the keys are read: nothing happens
    EXPECT_EQ(GetTickerState().queue->flags & kTickerFlagRead, 0u);

    IdleEventLoop();
    // F7 held across two samples marks the entry read and plays ".Umbrella" just once.
    IdleEventLoop(); // F7 held over two samples: read once
    EXPECT_TRUE(GetTickerState().queue->flags & kTickerFlagRead);
    EXPECT_EQ(player.played, std::vector<std::string>{".Umbrella"});
    EXPECT_TRUE(window.opened.empty());

    window.keys = {TickerKey::kF8};
    IdleEventLoop();
    IdleEventLoop();
    EXPECT_EQ(window.opened, std::vector<std::string>{"https://example.org/k"});
    EXPECT_TRUE(GetTickerState().queue->flags & kTickerFlagOpened);
    // F8 opens the link once and plays a second sound.
    EXPECT_EQ(player.played.size(), 2u);
}

TEST_F(TickerRun, KeysOnAMessageWhoseSenderIsGoneOnlySetTheFlag)
{
    // A reply sent to process 0 fails with kGenericErr.
    EXPECT_EQ(SendMessageAndWait(kTickerReplyClass, kTickerReplyRead, 0, 7), kGenericErr);
    AddMessageToTicker("From nobody", 1, "", "Sparkle", "Agent", 7, 0);
    IdleEventLoop();
    window.keys = {TickerKey::kF8};
    IdleEventLoop();
    const TickerQueue* head = GetTickerState().queue;
    EXPECT_EQ(head->effect, kTickerEffectSparkle);
    // F8 sets both the read and the opened flags, but no sound plays and no link opens.
    EXPECT_EQ(head->flags & (kTickerFlagRead | kTickerFlagOpened), kTickerFlagRead | kTickerFlagOpened);
    EXPECT_TRUE(player.played.empty());
    EXPECT_TRUE(window.opened.empty());
}

TEST_F(TickerRun, AMessageWithoutIdentifierIgnoresTheKeys)
{
    // A message identifier of 0 means the keys are ignored.
    AddMessageToTicker("No id", 1, "", "", "Agent", 0, 0);
    IdleEventLoop();
    window.keys = {TickerKey::kF7, TickerKey::kF8};
    IdleEventLoop();
    EXPECT_EQ(GetTickerState().queue->flags & (kTickerFlagRead | kTickerFlagOpened), 0u);
}

TEST_F(TickerRun, AFloodOfMessagesQueuesInOrderAndUnknownEffectsFlash)
{
    QElapsedTimer timer;
    timer.start();
    for (uint32_t i = 1; i <= 1000; ++i)
        AddMessageToTicker("Message " + std::to_string(i), 1, "", "Wobble", "Flooder", i, 0);
    EXPECT_LT(timer.elapsed(), 2000);
    uint32_t expected = 1;
    for (const TickerQueue* entry = GetTickerState().queue; entry; entry = entry->next, ++expected) {
        EXPECT_EQ(entry->newsID, expected);
        EXPECT_EQ(entry->effect, kTickerEffectFlash);
    }
    // The walk ends with expected at 1001 only if the queue holds exactly 1000 entries, in the
    // order they were added.
    EXPECT_EQ(expected, 1001u);
}

} // namespace
