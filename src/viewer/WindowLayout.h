// The viewer window's stored layout and its geometry rules without widgets:
// the 24-byte parameter block under 'wPrm' 200, the bounds under 'wPos' 200
// and the placement of saved bounds onto a screen that still exists, the
// split bar limits and their end-of-drag commands, every control's frame for
// a window size and bar positions, the headline columns' widths, and the
// find words list. The window only applies what these compute.
#pragma once

#include "platform/FourCharCode.h"
#include "platform/Status.h"
#include "settings/SettingsTypes.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/* ---- The parameter block ---- */

constexpr size_t kViewerLayoutParamsSize = 24;
constexpr uint16_t kSortOrderIncreasing = 1;
constexpr uint16_t kSortOrderDecreasing = 2;

// Field order and widths are the stored block's, big-endian.
struct ViewerLayoutParams {
    uint16_t vsplit = 0;       // the vertical bar's x in the window
    uint16_t hsplit = 0;       // the horizontal bar's y in the window
    uint32_t sortProperty = 0; // headline sort column
    uint16_t sortOrder = 0;    // kSortOrderIncreasing or kSortOrderDecreasing
    uint16_t headWidth = 0;
    uint16_t dateWidth = 0;
    uint16_t srcWidth = 0;
    uint16_t hideToolbar = 0; // non-zero: toolbar hidden
    uint16_t padding = 0;
    uint32_t srcIndex = 0; // the 'Site' column's position; 0 = as designed

    friend bool operator==(const ViewerLayoutParams&, const ViewerLayoutParams&) = default;
};

std::string EncodeViewerLayoutParams(const ViewerLayoutParams& params);
// Null unless `block` is exactly kViewerLayoutParamsSize bytes.
std::optional<ViewerLayoutParams> DecodeViewerLayoutParams(std::string_view block);

// The preferences store's entries of the viewer window (ID 200). Null when
// none is stored or the stored one is unusable.
std::optional<ViewerLayoutParams> LoadViewerWindowParams();
OSStatus SaveViewerWindowParams(const ViewerLayoutParams& params);
std::optional<Rect> LoadViewerWindowBounds();
OSStatus SaveViewerWindowBounds(const Rect& bounds);

/* ---- Placement ---- */

constexpr int kViewerMinimumWidth = 640;
constexpr int kViewerMinimumHeight = 360;
// How much of a window's title strip must lie on a screen for it to count
// as reachable there.
constexpr int kReachableStrip = 48;

// `bounds` as it may be shown on the screens' available areas: kept when its
// top strip lies on a screen (shrunk to that screen's size when larger);
// otherwise moved onto the screen it overlaps most, or the first screen, and
// shrunk to fit it. Sizes below the
// window's minimum grow to it. No screens: kept.
Rect PlaceOnVisibleScreen(const Rect& bounds, std::span<const Rect> screens);

/* ---- Split bars ---- */

enum class SplitType { kVertical = 0, kHorizontal = 1 };

constexpr int kVerticalSplitMinimum = 176;   // x
constexpr int kHorizontalSplitMinimum = 128; // y
constexpr int kHorizontalSplitBottomGap = 14;

// The bar's position limited as a drag leaves it: 176 <= x <= width / 2 for
// the vertical bar, 128 <= y <= height - 14 for the horizontal one. In a
// window too small for both limits the lower one wins.
int LimitSplitPosition(SplitType type, int position, int windowWidth, int windowHeight);

constexpr FourCharCode kCommandAdjustWindow = MakeFourCharCode("AdjW");
constexpr FourCharCode kCommandZoomHorizontal = MakeFourCharCode("ZomH");
constexpr FourCharCode kCommandZoomVertical = MakeFourCharCode("ZomV");
constexpr FourCharCode kCommandAdjustDescription = MakeFourCharCode("AdjD");

// The command a finished drag sends: 'AdjW' when the bar moved, else the
// bar's zoom command.
FourCharCode EndSplitDragCommand(SplitType type, int startPosition, int endPosition);

// The description pane's maximised state: `webZoomValue` holds the
// horizontal bar's position from before, 0 when not maximised. Each returns
// the bar's new position, or null when nothing changes.
std::optional<int> MaximizeDescription(uint16_t& webZoomValue, int hsplit);
std::optional<int> NormalizeDescription(uint16_t& webZoomValue);
// The horizontal bar's zoom: maximises the description, or brings it back
// when it is maximised.
std::optional<int> ToggleDescriptionZoom(uint16_t& webZoomValue, int hsplit);

/* ---- The controls' frames ---- */

constexpr int kDefaultViewerWidth = 1100;
constexpr int kDefaultViewerHeight = 720;
constexpr int kDefaultVerticalSplit = 240;
constexpr int kDefaultHorizontalSplit = 300;
constexpr int kSplitThickness = 8;

// A control's place in the window's content area, in pixels.
struct ControlFrame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const ControlFrame&, const ControlFrame&) = default;
};

// Every control of the viewer window that the split bars move.
struct ViewerControlFrames {
    // The top row: the find controls right-anchored, the info lines, the
    // web navigation row just right of the vertical bar.
    ControlFrame dontFind, findField, findPopup, headInfo, siteInfo;
    ControlFrame back, forward, stop, reload, quickSubscribe, snap, loading;
    // The bars, the lists and the web view with its frame.
    ControlFrame vsplit, hsplit, pane, headlineList, description, descFrame;
    // The bottom row: busy indicator and status under the pane, the relay
    // popup and the mouse-over line under the description.
    ControlFrame chasing, status, transPopup, mouseOver;
};

// The frames for a content area of `width` x `height` with the bars at
// `vsplit` (x) and `hsplit` (y). No size comes out negative, however small
// the window.
ViewerControlFrames LayOutViewerControls(int width, int height, int vsplit, int hsplit);

/* ---- Headline columns ---- */

constexpr int kDefaultColumnWidth = 128; // 'Date' and 'Site'
constexpr int kMinimumHeadWidth = 80;

// The headline column takes what the date and site columns leave of the
// list's inner width, never less than kMinimumHeadWidth.
int FitHeadColumnWidth(int innerWidth, int dateWidth, int siteWidth);

/* ---- Find words ---- */

constexpr size_t kFindWordsLimit = 10;

// Puts `word` first, drops a later copy of it (ignoring case) and keeps at
// most kFindWordsLimit words, newest first. An empty word changes nothing.
void AppendFindWord(std::vector<std::string>& words, std::string_view word);

// The saved find words: a property list holding one array of strings, the
// oldest word first, in the support folder.
constexpr std::string_view kFindWordsFileName = "Popword.plist";
std::filesystem::path GetFindWordsFile();

// The words of `file`, each added in the array's order as AppendFindWord
// does, so the file's last word comes first. A missing file gives none; a
// damaged one is logged, kept aside and gives none.
std::vector<std::string> ReadFindWordsFile(const std::filesystem::path& file);

// Writes `words` (newest first) oldest first. With no words nothing is
// written and an existing file stays.
OSStatus WriteFindWordsFile(const std::filesystem::path& file, const std::vector<std::string>& words);
