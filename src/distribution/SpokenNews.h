// Spoken news, Varnoke's side: news items turned into spoken tracks by the
// converter agent, one at a time, in a worker task. The window collects the
// items as copies (the news may leave their lists while the task waits),
// starts a run and watches its progress; the run writes each item's text to
// a file of its own, gives the converter the item's settings and the file,
// and waits, minutes if need be, for the track to be filed. One run at a
// time: a second is refused while one works. Nothing here draws.
#pragma once

#include "agents/common/AgentOrders.h"
#include "platform/Status.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One item to speak, copied from the news when the run was asked for.
struct SpokenItem {
    std::string headline;
    std::string site;     // the subscription's name
    std::string text;     // the description as plain text
    std::string language; // the feed's language; empty: the converter guesses
};

// The longest text spoken of one item, in UTF-16 units: the rest is cut.
constexpr size_t kSpokenTextMaxUnits = 8191;

// The text with the general punctuation from U+2010 to U+2026 made plain:
// curly double quotes (U+201C..U+201E) a '"', curly single quotes
// (U+2018..U+201A) a "'", the hyphens U+2010 and U+2011 a '-', and the rest
// of that range (dashes, bullets, the ellipsis) a space. Cut after
// kSpokenTextMaxUnits UTF-16 units without splitting a character. Other
// scripts pass untouched.
std::string ReplaceUnicodePuncts(std::string_view text);

// What the converter reads for an item: the headline, a pause, the text.
std::string MakeSpokenText(const SpokenItem& item);

// The item's settings for the converter: its headline as the title, its
// subscription as the site, `now` as "month/day - hh:mm", its language.
ConverterSettings MakeSpokenSettings(const SpokenItem& item, std::time_t now);

// What the progress window shows.
enum class SpokenRunStatus {
    kConverting, // "Transforming %ld news to audible."
    kAborting,   // Stop was pressed; the item at work finishes first
    kFailed,     // every item failed
    kFinished,   // the last item is done, or the run stopped after Stop
};

struct SpokenProgress {
    SpokenRunStatus status = SpokenRunStatus::kConverting;
    size_t total = 0;
    size_t done = 0;               // items processed, failed ones included
    size_t errors = 0;             // items that failed
    int step = 0;                  // 0 before the item's text is written, 1 after
    std::string headline;          // the item at work
    std::string errorMessage;      // the last failure, for the error line
    bool converterMissing = false; // the converter could not be started
    bool stopped = false;          // ended by Stop
    bool ended = false;
};

struct SpokenRunOptions {
    std::string converterProgram = "saffrel"; // started from the install folder when not running
    uint32_t converterStartTicks = 10 * 60;   // how long to wait for it to come up
    std::filesystem::path textFolder;         // empty: <support folder>/spoken
};

class SpokenRun;
using SpokenObserver = std::function<void(const SpokenProgress& progress)>;

// Starts a run over `items` (at least one). `observer` is called from the
// event loop every time the progress changes, last with `ended` set. Null,
// with nothing started, while another run works.
std::shared_ptr<SpokenRun> StartSpokenNews(std::vector<SpokenItem> items, SpokenObserver observer,
                                           SpokenRunOptions options = {});

// Whether a run is at work.
bool IsSpokenNewsRunning();

class SpokenRun {
public:
    // Asks the run to stop at the next item boundary: the item at work ends first.
    void Stop();
    const SpokenProgress& Progress() const { return m_progress; }
    // Drops the observer (its window is going away); the run goes on.
    void Unobserve() { m_observer = nullptr; }

private:
    friend std::shared_ptr<SpokenRun> StartSpokenNews(std::vector<SpokenItem>, SpokenObserver, SpokenRunOptions);
    friend struct SpokenRunTask;
    void Tell();

    std::vector<SpokenItem> m_items;
    SpokenObserver m_observer;
    SpokenRunOptions m_options;
    SpokenProgress m_progress;
    bool m_stopRequested = false;
};
