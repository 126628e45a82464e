// The viewer window's stored layout and geometry rules: the parameter
// block's bytes, placement of saved bounds on the screens there are, the
// split bar limits and commands, the maximised description, the controls'
// frames, the headline columns' widths and the find words.
#include "viewer/WindowLayout.h"

#include "ViewerTestSupport.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

TEST(WindowParams, BlockIsTwentyFourBigEndianBytesAndReadsBack)
{
    ViewerLayoutParams params;
    params.vsplit = 0x0102;
    params.hsplit = 0x0304;
    params.sortProperty = MakeFourCharCode("Date");
    params.sortOrder = kSortOrderDecreasing;
    params.headWidth = 0x0506;
    params.dateWidth = 128;
    params.srcWidth = 129;
    params.hideToolbar = 1;
    params.srcIndex = 2;
    std::string block = EncodeViewerLayoutParams(params);
    ASSERT_EQ(block.size(), kViewerLayoutParamsSize);
    EXPECT_EQ(block.substr(0, 8),
              std::string("\x01\x02\x03\x04"
                          "Date",
                          8));
    EXPECT_EQ(block.substr(8, 4), std::string("\x00\x02\x05\x06", 4));
    EXPECT_EQ(block.substr(18, 6), std::string("\x00\x00\x00\x00\x00\x02", 6));
    EXPECT_EQ(DecodeViewerLayoutParams(block), params);
    EXPECT_FALSE(DecodeViewerLayoutParams(block.substr(0, 23)));
    EXPECT_FALSE(DecodeViewerLayoutParams(block + "x"));
}

TEST_F(ViewerCoreTest, WindowParamsAndBoundsLiveInThePreferencesStore)
{
    EXPECT_FALSE(LoadViewerWindowParams());
    ViewerLayoutParams params;
    params.vsplit = 250;
    params.hsplit = 310;
    ASSERT_EQ(SaveViewerWindowParams(params), kNoErr);
    Rect bounds{40, 50, 640, 1050};
    ASSERT_EQ(SaveViewerWindowBounds(bounds), kNoErr);
    EXPECT_EQ(LoadViewerWindowParams(), params);
    EXPECT_EQ(LoadViewerWindowBounds(), bounds);
}

TEST(WindowPlacement, SavedBoundsComeBackOntoAScreenThatExists)
{
    const Rect left{0, 0, 1080, 1920};
    const Rect right{0, 1920, 1080, 3840};
    const Rect both[] = {left, right};
    const Rect one[] = {left};
    struct Case {
        const char* what;
        Rect saved;
        std::span<const Rect> screens;
        Rect expected;
    } const kCases[] = {
        {"on the first screen", {100, 100, 800, 1100}, one, {100, 100, 800, 1100}},
        {"on the second screen while it exists", {100, 2000, 800, 3000}, both, {100, 2000, 800, 3000}},
        {"on the second screen once it is gone", {100, 2000, 800, 3000}, one, {100, 920, 800, 1920}},
        {"above every screen", {-900, 100, -200, 1100}, one, {0, 100, 700, 1100}},
        {"larger than the screen left", {0, 0, 2000, 3000}, one, {0, 0, 1080, 1920}},
        {"smaller than the window may be", {100, 100, 200, 200}, one, {100, 100, 460, 740}},
        {"with no screen known", {100, 5000, 800, 6000}, {}, {100, 5000, 800, 6000}},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(PlaceOnVisibleScreen(c.saved, c.screens), c.expected) << c.what;
}

TEST(SplitBars, DragsStayWithinTheLimitsAndEndInTheirCommands)
{
    EXPECT_EQ(LimitSplitPosition(SplitType::kVertical, 100, 640, 480), 176);
    EXPECT_EQ(LimitSplitPosition(SplitType::kVertical, 500, 640, 480), 320);
    EXPECT_EQ(LimitSplitPosition(SplitType::kVertical, 250, 640, 480), 250);
    EXPECT_EQ(LimitSplitPosition(SplitType::kHorizontal, 20, 640, 480), 128);
    EXPECT_EQ(LimitSplitPosition(SplitType::kHorizontal, 479, 640, 480), 466);
    // Too small for both limits: the lower one wins.
    EXPECT_EQ(LimitSplitPosition(SplitType::kVertical, 200, 300, 480), 176);

    EXPECT_EQ(EndSplitDragCommand(SplitType::kVertical, 200, 240), kCommandAdjustWindow);
    EXPECT_EQ(EndSplitDragCommand(SplitType::kHorizontal, 300, 300), kCommandZoomHorizontal);
    EXPECT_EQ(EndSplitDragCommand(SplitType::kVertical, 200, 200), kCommandZoomVertical);
}

TEST(SplitBars, MaximisedDescriptionRestoresItsPositionOnce)
{
    uint16_t zoom = 0;
    EXPECT_EQ(NormalizeDescription(zoom), std::nullopt);
    EXPECT_EQ(MaximizeDescription(zoom, 300), kHorizontalSplitMinimum);
    EXPECT_EQ(zoom, 300);
    EXPECT_EQ(MaximizeDescription(zoom, 128), std::nullopt); // already maximised
    EXPECT_EQ(NormalizeDescription(zoom), 300);
    EXPECT_EQ(zoom, 0);
    // A bar already at the top has nothing to restore to.
    EXPECT_EQ(MaximizeDescription(zoom, kHorizontalSplitMinimum), std::nullopt);
    EXPECT_EQ(zoom, 0);
}

TEST(SplitBars, TheZoomClickTogglesBetweenMaximisedAndWhereItWas)
{
    uint16_t zoom = 0;
    EXPECT_EQ(ToggleDescriptionZoom(zoom, 300), kHorizontalSplitMinimum);
    EXPECT_EQ(zoom, 300);
    EXPECT_EQ(ToggleDescriptionZoom(zoom, kHorizontalSplitMinimum), 300);
    EXPECT_EQ(zoom, 0);
    EXPECT_EQ(ToggleDescriptionZoom(zoom, kHorizontalSplitMinimum), std::nullopt);
}

TEST(FindWords, NewestFirstWithoutCopiesAndAtMostTen)
{
    std::vector<std::string> words;
    for (int n = 1; n <= 11; ++n)
        AppendFindWord(words, "word" + std::to_string(n));
    ASSERT_EQ(words.size(), kFindWordsLimit);
    EXPECT_EQ(words.front(), "word11");
    EXPECT_EQ(words.back(), "word2"); // the oldest dropped
    AppendFindWord(words, "WORD5");
    EXPECT_EQ(words.size(), kFindWordsLimit);
    EXPECT_EQ(words.front(), "WORD5");
    EXPECT_EQ(std::count(words.begin(), words.end(), "word5"), 0);
    AppendFindWord(words, "");
    EXPECT_EQ(words.front(), "WORD5");
}

// The saved words: oldest first in the file so that loading ends with the
// newest on top; an empty list leaves the file; a damaged file is kept aside.
TEST(FindWords, SavedOldestFirstAndReadBackNewestFirst)
{
    ScratchFolder folder;
    std::filesystem::path file = folder / "Popword.plist";
    const std::vector<std::string> words{"tide", "Harbour <gate> & \"quay\"", "\xC3\xA9t\xC3\xA9"};
    ASSERT_EQ(WriteFindWordsFile(file, words), kNoErr);
    std::string text = GetDataFromFile(file).value_or("");
    EXPECT_LT(text.find("t\xC3\xA9"), text.find("tide")) << text;
    EXPECT_EQ(ReadFindWordsFile(file), words);
    EXPECT_EQ(WriteFindWordsFile(file, {}), kNoErr);
    EXPECT_EQ(ReadFindWordsFile(file), words) << "nothing to save leaves the file";

    for (const char* damaged :
         {"<plist><array><string>cut", "<plist><dict><key>a</key><string>b</string></dict></plist>"}) {
        ASSERT_EQ(PutDataToFile(file, damaged), kNoErr);
        EXPECT_TRUE(ReadFindWordsFile(file).empty()) << damaged;
        EXPECT_EQ(GetDataFromFile(file.string() + ".damaged"), damaged);
    }
    EXPECT_TRUE(ReadFindWordsFile(folder / "missing.plist").empty());
}

/* ---- The controls' frames ---- */

TEST(ControlFrames, FollowTheBarsAndTheWindowsEdges)
{
    const ViewerControlFrames frames = LayOutViewerControls(1000, 600, 240, 300);
    struct Case {
        const char* what;
        ControlFrame frame;
        ControlFrame expected;
    } const cases[] = {
        {"clear-find button, right-anchored", frames.dontFind, {971, 4, 20, 22}},
        {"find field", frames.findField, {782, 4, 188, 22}},
        {"recent searches", frames.findPopup, {749, 4, 24, 22}},
        {"head info up to the searches", frames.headInfo, {352, 4, 395, 22}},
        {"site info left of the bar", frames.siteInfo, {8, 4, 222, 22}},
        {"back, right of the bar", frames.back, {252, 5, 20, 20}},
        {"reload shares the stop button's place", frames.reload, frames.stop},
        {"subscription pane", frames.pane, {6, 32, 228, 548}},
        {"vertical bar centred on its position", frames.vsplit, {236, 32, 8, 548}},
        {"horizontal bar centred on its position", frames.hsplit, {248, 296, 745, 8}},
        {"headline list above the bar", frames.headlineList, {246, 32, 747, 262}},
        {"web view below the bar", frames.description, {249, 308, 741, 269}},
        {"its frame one pixel around", frames.descFrame, {248, 307, 743, 271}},
        {"status line under the pane", frames.status, {30, 582, 204, 15}},
        {"mouse-over line under the web view", frames.mouseOver, {252, 581, 668, 15}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.frame, c.expected) << c.what << ": " << c.frame.x << "," << c.frame.y << " " << c.frame.width << "x"
                                       << c.frame.height;
}

TEST(ControlFrames, NoSizeGoesNegativeInATinyWindow)
{
    const ViewerControlFrames frames = LayOutViewerControls(60, 40, kVerticalSplitMinimum, kHorizontalSplitMinimum);
    for (const ControlFrame& frame :
         {frames.dontFind,     frames.findField,   frames.findPopup, frames.headInfo, frames.siteInfo,
          frames.back,         frames.forward,     frames.stop,      frames.reload,   frames.quickSubscribe,
          frames.snap,         frames.loading,     frames.vsplit,    frames.hsplit,   frames.pane,
          frames.headlineList, frames.description, frames.descFrame, frames.chasing,  frames.status,
          frames.transPopup,   frames.mouseOver}) {
        EXPECT_GE(frame.width, 0);
        EXPECT_GE(frame.height, 0);
    }
    EXPECT_EQ(frames.descFrame.width, 2); // the frame of an empty web view
}

TEST(HeadlineColumns, TheHeadlineTakesTheRestButNeverLessThanItsMinimum)
{
    struct Case {
        int inner, date, site, head;
    } const cases[] = {
        {700, 128, 128, 444}, {300, 128, 128, kMinimumHeadWidth}, {336, 128, 128, kMinimumHeadWidth},
        {337, 128, 128, 81},  {0, 0, 0, kMinimumHeadWidth},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitHeadColumnWidth(c.inner, c.date, c.site), c.head) << c.inner;
}
