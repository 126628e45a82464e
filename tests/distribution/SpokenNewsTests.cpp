// Spoken news on Varnoke's side: the text made plain for the converter, the
// settings each item carries, and whole runs against the real converter on
// this test's private bus: Stop during the third of five items, a failing
// item among good ones, a converter that cannot be started, and a second
// run while one works.
#include "distribution/AgentMessages.h"
#include "distribution/SpokenNews.h"

#include "support/NetTestSupport.h"
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

TEST(SpokenText, GeneralPunctuationBecomesPlain)
{
    struct Case {
        const char* input;
        const char* output;
    } const cases[] = {
        {"\u201CQuoted\u201D \u201Elow\u201D", "\"Quoted\" \"low\""},
        {"\u2018single\u2019 it\u2019s \u201Alow", "'single' it's 'low"},
        {"e\u2010mail non\u2011breaking", "e-mail non-breaking"},
        {"dash\u2013en\u2014em\u2026", "dash en em "},
        {"\u2022 bullet \u201B\u201F", "  bullet   "},
        {"\u200F\u2027 outside the range", "\u200F\u2027 outside the range"},
        {"Новости — 新闻 😀", "Новости   新闻 😀"},
        {"broken \xE2\x80 tail \xFF", "broken \xE2\x80 tail \xFF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceUnicodePuncts(c.input), c.output) << c.input;
}

TEST(SpokenText, LongTextsAreCutWithoutSplittingACharacter)
{
    const std::string full(kSpokenTextMaxUnits, 'a');
    EXPECT_EQ(ReplaceUnicodePuncts(full + "b"), full);
    // An emoji is two UTF-16 units: it does not fit in the last one.
    const std::string almost(kSpokenTextMaxUnits - 1, 'a');
    EXPECT_EQ(ReplaceUnicodePuncts(almost + "😀"), almost);
    EXPECT_EQ(ReplaceUnicodePuncts(almost + "é!"), almost + "é");
    // Each replaced mark counts as one unit, as it did before.
    EXPECT_EQ(ReplaceUnicodePuncts(almost + "\u2014x"), almost + " ");
}

TEST(SpokenText, TheItemCarriesItsOwnSettings)
{
    setenv("TZ", "UTC", 1);
    tzset();
    const SpokenItem item{"Head \u201Cline\u201D", "Site", "text", "de"};
    const std::time_t march5 = 1772694540; // 2026-03-05 07:09 UTC
    const ConverterSettings settings = MakeSpokenSettings(item, march5);
    EXPECT_EQ(settings.title, item.headline);
    EXPECT_EQ(settings.site, "Site");
    EXPECT_EQ(settings.date, "3/5 - 07:09");
    EXPECT_EQ(settings.language, "de");
    const std::string text = MakeSpokenText(item);
    EXPECT_EQ(text.rfind("Head \"line\"\n", 0), 0u) << text;
    EXPECT_NE(text.find("\ntext\n"), std::string::npos);
}

namespace {

std::vector<SpokenItem> MakeItems(size_t count)
{
    std::vector<SpokenItem> items;
    for (size_t index = 1; index <= count; ++index)
        items.push_back(
            {"Headline " + std::to_string(index), "Site", "Short news number " + std::to_string(index), ""});
    return items;
}

// A run against the converter in bin/, with its music folder and Varnoke's
// text folder in the test's own folder.
class SpokenRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        setenv("XDG_MUSIC_DIR", qPrintable(m_folder.path() + "/music"), 1);
        m_options.textFolder = (m_folder.path() + "/texts").toStdString();
    }

    void TearDown() override
    {
        if (IsAgentRunning(kCreatorSaffrel)) {
            QuitAgent(kCreatorSaffrel);
            EXPECT_TRUE(SpinUntil([] { return !IsAgentRunning(kCreatorSaffrel); }, 15000));
        }
        unsetenv("XDG_MUSIC_DIR");
    }

    // Runs `items` to their end; `watch` sees every progress first.
    SpokenProgress RunToEnd(std::vector<SpokenItem> items,
                            std::function<void(SpokenRun&, const SpokenProgress&)> watch = nullptr)
    {
        std::vector<SpokenProgress> seen;
        std::shared_ptr<SpokenRun> run;
        run = StartSpokenNews(
            std::move(items),
            [&](const SpokenProgress& progress) {
                seen.push_back(progress);
                if (watch)
                    watch(*run, progress);
            },
            m_options);
        EXPECT_TRUE(run);
        if (!run)
            return {};
        EXPECT_TRUE(SpinUntil([&] { return !seen.empty() && seen.back().ended; }, 120000));
        m_seen = seen;
        return run->Progress();
    }

    QStringList Tracks() const { return QDir(m_folder.path() + "/music/Podcasts").entryList(QDir::Files, QDir::Name); }

    QTemporaryDir m_folder;
    SpokenRunOptions m_options;
    std::vector<SpokenProgress> m_seen;
};

} // namespace

TEST_F(SpokenRunTest, StopDuringTheThirdOfFiveItemsLetsItFinishAndConvertsNoMore)
{
    const SpokenProgress end = RunToEnd(MakeItems(5), [](SpokenRun& run, const SpokenProgress& progress) {
        if (progress.headline == "Headline 3" && progress.step == 1)
            run.Stop();
    });
    EXPECT_TRUE(end.ended);
    EXPECT_TRUE(end.stopped);
    EXPECT_EQ(end.status, SpokenRunStatus::kFinished);
    EXPECT_EQ(end.done, 3u);
    EXPECT_EQ(end.errors, 0u);
    EXPECT_EQ(Tracks(), (QStringList{"Site - Headline 1.mp3", "Site - Headline 2.mp3", "Site - Headline 3.mp3"}));
    bool aborting = false;
    for (const SpokenProgress& progress : m_seen)
        aborting = aborting || progress.status == SpokenRunStatus::kAborting;
    EXPECT_TRUE(aborting) << "the window never heard of the Stop";
    EXPECT_TRUE(QDir(QString::fromStdString(m_options.textFolder.string())).isEmpty())
        << "the items' text files were left behind";
}

// An item the converter refuses (nothing to speak) counts as an error with
// its message; the items after it are still spoken, and the run has not failed.
TEST_F(SpokenRunTest, AFailingItemIsCountedAndTheNextIsTried)
{
    std::vector<SpokenItem> items = MakeItems(3);
    items[1] = SpokenItem{"", "Site", " \u2014 ", ""};
    const SpokenProgress end = RunToEnd(items);
    EXPECT_EQ(end.status, SpokenRunStatus::kFinished);
    EXPECT_EQ(end.done, 3u);
    EXPECT_EQ(end.errors, 1u);
    EXPECT_EQ(end.errorMessage, "Failed to transform text to sound.");
    EXPECT_EQ(Tracks(), (QStringList{"Site - Headline 1.mp3", "Site - Headline 3.mp3"}));
}

TEST_F(SpokenRunTest, AConverterThatCannotBeStartedFailsEveryItemAtOnce)
{
    m_options.converterProgram = "no-such-converter";
    const SpokenProgress end = RunToEnd(MakeItems(4));
    EXPECT_TRUE(end.converterMissing);
    EXPECT_EQ(end.status, SpokenRunStatus::kFailed);
    EXPECT_EQ(end.errors, 4u);
    EXPECT_EQ(end.done, 4u);
    EXPECT_EQ(end.errorMessage, "Failed to transform text to sound.");
    EXPECT_TRUE(Tracks().isEmpty());
}

TEST_F(SpokenRunTest, ASecondRunIsRefusedWhileOneWorks)
{
    bool refused = false;
    const SpokenProgress end = RunToEnd(MakeItems(2), [&](SpokenRun&, const SpokenProgress& progress) {
        if (progress.step == 1 && !progress.ended)
            refused = refused || (IsSpokenNewsRunning() && !StartSpokenNews(MakeItems(1), nullptr, m_options));
    });
    EXPECT_TRUE(refused);
    EXPECT_EQ(end.done, 2u);
    EXPECT_EQ(Tracks().size(), 2);
    EXPECT_FALSE(IsSpokenNewsRunning());
    // Once ended, a new run starts.
    EXPECT_EQ(RunToEnd(MakeItems(1)).errors, 0u);
}
