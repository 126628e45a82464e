// The spoken-news progress window: what each state of a run shows (Stop
// while it works, OK after errors, hiding itself after a run that went well
// or was stopped), and a whole run whose converter cannot be started.
#include "dialogs/SpokenProgressWindow.h"

#include "support/NetTestSupport.h"
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Looks a label up by object name; the window has to have one with that name, as the result is not
// checked.
QString Text(const SpokenProgressWindow& window, const char* label)
{
    return window.findChild<QLabel*>(label)->text();
}

bool Shown(const SpokenProgressWindow& window, const char* button)
{
    return window.findChild<QPushButton*>(button)->isVisible();
}

} // namespace

// Each case checks the status line, the error count, the remaining count, which button shows, the
// bar, and whether the window hides itself.
TEST(SpokenProgressWindow, EachStateShowsItsLinesAndButton)
{
    struct Case {
        const char* name;
        SpokenProgress progress;
        const char* status;
        const char* errors;
        bool stop;
        bool ok;
        bool hidesItself;
    };
    // Every case shares a total of 5 and the same errorMessage; only the counts, the status and
    // the two flags vary.
    auto progress = [](size_t done, size_t errors, SpokenRunStatus status, bool stopped, bool ended) {
        SpokenProgress p;
        p.total = 5;
        p.done = done;
        p.errors = errors;
        p.status = status;
        p.stopped = stopped;
        p.ended = ended;
        p.errorMessage = "Failed to transform text to sound.";
        return p;
    };
    // OK shows only after a finished run with errors, or after a failure. A run that went well, or
    // one that was stopped even with one error, hides itself instead.
    const Case cases[] = {
        {"working", progress(2, 0, SpokenRunStatus::kConverting, false, false), "Transforming 5 news to audible.", "",
         true, false, false},
        {"aborting", progress(2, 1, SpokenRunStatus::kAborting, false, false), "Aborting.", "1 error", true, false,
         false},
        {"finished well", progress(5, 0, SpokenRunStatus::kFinished, false, true), "Finished.", "", false, false, true},
        {"stopped with an error", progress(3, 1, SpokenRunStatus::kFinished, true, true), "Finished.", "1 error", false,
         false, true},
        {"finished with errors", progress(5, 2, SpokenRunStatus::kFinished, false, true), "Finished.", "2 errors",
         false, true, false},
        {"failed", progress(5, 5, SpokenRunStatus::kFailed, false, true), "Failed.", "5 errors", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpokenProgressWindow window;
        window.show();
        window.ShowProgress(c.progress);
        EXPECT_EQ(Text(window, "status"), c.status);
        EXPECT_EQ(Text(window, "errors"), c.errors);
        // Remaining is total minus done: in the working case 5 - 2 gives "3 remaining".
        EXPECT_EQ(Text(window, "remaining").toStdString(), std::to_string(5 - c.progress.done) + " remaining");
        EXPECT_EQ(Shown(window, "stop"), c.stop);
        EXPECT_EQ(Shown(window, "ok"), c.ok);
        const auto* bar = window.findChild<QProgressBar*>("progress");
        // The bar runs to twice the total, so a total of 5 gives a maximum of 10 and each finished
        // item adds 2. Done 2 shows 4, and an ended run shows 10 whatever was done, as the stopped
        // case with done 3 shows.
        EXPECT_EQ(bar->maximum(), 10);
        EXPECT_EQ(bar->value(), c.progress.ended ? 10 : int(c.progress.done * 2));
        // Hiding happens after a delay, so the check waits up to four times
        // kHideDelayMilliseconds.
        if (c.hidesItself)
            EXPECT_TRUE(
                SpinUntil([&] { return !window.isVisible(); }, SpokenProgressWindow::kHideDelayMilliseconds * 4));
        else
            EXPECT_TRUE(window.isVisible());
    }
}

// A converter program that cannot be started makes all three items fail. The run ends with
// converterMissing set, status Failed, 3 errors, and OK instead of Stop.
TEST(SpokenProgressWindow, AMissingConverterEndsTheRunWithFailedAndOK)
{
    QTemporaryDir folder;
    SpokenProgressWindow window;
    std::vector<SpokenProgress> ended;
    // Collects each runEnded signal so the test can wait for the first one and read what it
    // carried.
    QObject::connect(&window, &SpokenProgressWindow::runEnded,
                     [&](const SpokenProgress& progress) { ended.push_back(progress); });
    SpokenRunOptions options;
    options.converterProgram = "no-such-converter";
    options.textFolder = folder.path().toStdString();
    // The three items are identical, so the error count equals the item count.
    std::vector<SpokenItem> items(3, SpokenItem{"Headline", "Site", "Text", ""});
    // Start returns true even though the converter is missing; the failure arrives later through
    // runEnded.
    ASSERT_TRUE(window.Start(items, options));
    EXPECT_TRUE(window.isVisible());
    ASSERT_TRUE(SpinUntil([&] { return ended.size() == 1; }, 10000));
    EXPECT_TRUE(ended.front().converterMissing);
    EXPECT_EQ(Text(window, "status"), "Failed.");
    EXPECT_EQ(Text(window, "errors"), "3 errors");
    EXPECT_EQ(Text(window, "errorMessage"), "Failed to transform text to sound.");
    EXPECT_TRUE(Shown(window, "ok"));
    EXPECT_FALSE(Shown(window, "stop"));
}
