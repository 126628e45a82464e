// The effect state machines. Each firing is a handful of integer steps; the
// window draws the result. The rest phase is common to all effects.
#include "ticker/TickerEffects.h"

#include "platform/Clock.h"

#include <algorithm>
#include <array>

// Twinkle: the text fades in and out in steps of 0.2; its shadow follows at
// a seventh of the text's strength.
static constexpr std::array kTwinkleAlphas = {0.0, 0.2, 0.4, 0.6, 0.8, 1.0, 0.8, 0.6, 0.4, 0.2};
// Used only in vector mode: a text alpha of 0.6 gives a shadow factor of about 0.086.
static constexpr double kTwinkleShadowDivisor = 7.0;

// Triangular number: Sum(36) = 666 and Sum(42) = 903.
int32_t Sum(int32_t x)
{
    if (x < 1)
        return 0;
    return x * (x + 1) / 2;
}

int32_t CalcStopPosition(int32_t screenWidth, int32_t drawingWidth)
{
    // Centres the drawing. The result is negative when the drawing is wider than the screen; for
    // example, 800 and 1000 give -100.
    return (screenWidth - drawingWidth) / 2;
}

int32_t CalcInitialStep(int32_t screenWidth, int32_t drawingWidth, int32_t& slop)
{
    // Example: screen 1280 and drawing 480 give stop 400 and travel 880. Sum(41) = 861 falls short
    // and Sum(42) = 903 covers it, so the step is 42 and the slop is 23.
    int32_t travel = screenWidth - CalcStopPosition(screenWidth, drawingWidth);
    int32_t step = kFlashMinimumInitialStep;
    while (Sum(step) < travel)
        ++step;
    slop = Sum(step) - travel;
    return step;
}

int32_t CalcDrawingWidth(int32_t titleWidth, int32_t messageWidth)
{
    // Title 100 and message 300 give 100 + 4 + 300 + 2 × 24 = 452. With no title, 300 + 24 = 324.
    if (titleWidth > 0)
        return titleWidth + kTickerTitleGap + messageWidth + 2 * kTickerIconAdvance;
    return messageWidth + kTickerIconAdvance;
}

uint32_t GetTickerEffectPeriod(TickerEffect effect)
{
    switch (effect) {
    case kTickerEffectFlash:
        return kFlashPeriodTicks;
    case kTickerEffectTwinkle:
        return kTwinklePeriodTicks;
    case kTickerEffectBlink:
        return kBlinkPeriodTicks;
    case kTickerEffectSparkle:
        return kSparklePeriodTicks;
    case kTickerEffectRising:
        return kRisingPeriodTicks;
    }
    // Values outside the enum take flash's period, which matches the fallback in FireTickerEffect.
    return kFlashPeriodTicks;
}

void SetupTickerParams(TickerState& viewer, int32_t screenWidth, int32_t titleWidth, std::string drawMessage,
                       int32_t messageWidth)
{
    const TickerQueue* head = viewer.queue;
    TickerEffect effect = head ? head->effect : kTickerEffectFlash;
    // Any non-Roman script draws in bitmap mode, where twinkle does not fade. Without a head, the
    // mode is vector.
    viewer.drawingMode = head && head->script != kTickerScriptRoman ? kTickerDrawingBitmap : kTickerDrawingVector;
    viewer.screenWidth = screenWidth;
    viewer.titleWidth = titleWidth;
    viewer.drawMessage = std::move(drawMessage);
    viewer.messageWidth = messageWidth;
    viewer.drawingWidth = CalcDrawingWidth(titleWidth, messageWidth);
    viewer.stopPos = CalcStopPosition(screenWidth, viewer.drawingWidth);
    viewer.tickerStep = 0;
    // Effects other than flash draw in place at the resting position.
    viewer.tickerPos = viewer.stopPos;
    viewer.tickerMax = 0;
    switch (effect) {
    case kTickerEffectFlash: {
        int32_t slop = 0;
        viewer.tickerStep = CalcInitialStep(screenWidth, viewer.drawingWidth, slop);
        // The start lies Sum(step) + 1 to the right of stopPos. The steps step, step-1, ..., 2
        // plus one more step of 2 (the minimum standing in for 1) add up to exactly that distance.
        // In the example above, 1304 minus the 902 of 42 + ... + 2 leaves 402, and one step of 2
        // lands on 400.
        viewer.tickerPos = slop + screenWidth + 1;
        break;
    }
    case kTickerEffectTwinkle:
        break;
    case kTickerEffectBlink:
        viewer.tickerMax = kBlinkFrames;
        break;
    case kTickerEffectSparkle:
        viewer.tickerMax = kSparkleFrames;
        break;
    case kTickerEffectRising:
        viewer.tickerMax = kRisingFrames;
        break;
    }
    // Counters and rest timing start afresh for each head, because one state is reused across
    // entries.
    viewer.tickerCount = 0;
    viewer.stopTicks = 0;
    viewer.stopInterval = kTickerRestTicks;
}

double GetTwinkleAlpha(uint32_t count)
{
    // Cycles every 10 frames. Twinkle's last frame (count 25) uses index 5, full opacity.
    return kTwinkleAlphas[count % kTwinkleAlphas.size()];
}

/* ---- Firings ---- */

// The rest phase: the first firing notes the time, the first firing after
// the interval clears the strip and finishes the entry.
static TickerFrame RestTicker(TickerState& viewer)
{
    uint32_t now = TickCount();
    if (viewer.stopTicks == 0) {
        // A TickCount of 0 is moved to 1 because stopTicks 0 means "not resting yet".
        viewer.stopTicks = now ? now : 1; // 0 means "not resting yet"
        return {};
    }
    // Unsigned subtraction stays correct across a wraparound of the tick counter. The entry ends
    // on the first firing more than stopInterval ticks into the rest.
    if (now - viewer.stopTicks <= viewer.stopInterval)
        return {};
    if (viewer.queue)
        viewer.queue->flags |= kTickerFlagDone;
    return {.kind = TickerFrameKind::kClear};
}

static TickerFrame DrawnAt(const TickerState& viewer)
{
    return {.kind = TickerFrameKind::kDraw, .x = viewer.tickerPos};
}

static TickerFrame FireFlash(TickerState& viewer)
{
    // Once the drawing reaches its resting x, every firing belongs to the rest phase.
    if (viewer.stopPos >= viewer.tickerPos)
        return RestTicker(viewer);
    viewer.tickerPos -= viewer.tickerStep;
    viewer.tickerStep = std::max(viewer.tickerStep - 1, kFlashMinimumStep);
    return DrawnAt(viewer);
}

static TickerFrame FireTwinkle(TickerState& viewer)
{
    if (viewer.tickerCount >= kTwinkleFrames)
        return RestTicker(viewer);
    TickerFrame frame = DrawnAt(viewer);
    if (viewer.drawingMode == kTickerDrawingVector) {
        frame.textAlpha = GetTwinkleAlpha(viewer.tickerCount);
        frame.shadowAlpha = frame.textAlpha / kTwinkleShadowDivisor;
    }
    ++viewer.tickerCount;
    return frame;
}

static TickerFrame FireBlink(TickerState& viewer)
{
    if (viewer.tickerCount >= viewer.tickerMax)
        return RestTicker(viewer);
    // Even frames draw and odd ones clear. Blink's 7 frames end on frame 6 drawn and sparkle's 15
    // end on frame 14, so both rest with the text showing.
    TickerFrame frame = viewer.tickerCount % 2 == 0 ? DrawnAt(viewer) : TickerFrame{.kind = TickerFrameKind::kClear};
    ++viewer.tickerCount;
    return frame;
}

static TickerFrame FireRising(TickerState& viewer)
{
    if (viewer.tickerCount >= viewer.tickerMax)
        return RestTicker(viewer);
    TickerFrame frame = DrawnAt(viewer);
    // The baseline runs from -22 at frame 0 up to 9 at frame 31, rising through the bottom edge.
    frame.baseline = int32_t(viewer.tickerCount) - kRisingBaselineOffset;
    ++viewer.tickerCount;
    return frame;
}

TickerFrame FireTickerEffect(TickerState& viewer)
{
    // With no head, the strip is simply cleared.
    if (!viewer.queue)
        return {.kind = TickerFrameKind::kClear};
    switch (viewer.queue->effect) {
    case kTickerEffectFlash:
        return FireFlash(viewer);
    case kTickerEffectTwinkle:
        return FireTwinkle(viewer);
    case kTickerEffectBlink:
    case kTickerEffectSparkle:
        return FireBlink(viewer);
    case kTickerEffectRising:
        return FireRising(viewer);
    }
    // An effect value outside the enum runs as flash.
    return FireFlash(viewer);
}
