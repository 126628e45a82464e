// The viewer window's stored layout and geometry rules: the parameter
// block's byte layout, bounds placement, split limits, the controls' frames,
// the headline columns and the find words.
#include "viewer/WindowLayout.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/UnicodeText.h"
#include "settings/PreferencesFile.h"

#include <algorithm>

/* ---- The parameter block ---- */

static void PutUInt16(std::string& block, uint16_t value)
{
    // Writes big-endian, high byte first; for example, 0x1234 becomes the bytes 0x12, 0x34.
    block.push_back(char(value >> 8));
    block.push_back(char(value & 0xFF));
}

static void PutUInt32(std::string& block, uint32_t value)
{
    // Uses the same high-first order at 32 bits: 0x00010002 is written as 00 01 00 02.
    PutUInt16(block, uint16_t(value >> 16));
    PutUInt16(block, uint16_t(value & 0xFFFF));
}

static uint16_t GetUInt16(std::string_view block, size_t offset)
{
    // Each byte is cast to uint8_t before shifting, so bytes of 0x80 and above are not
    // sign-extended. Nothing is bounds-checked, so the caller must guarantee that offset + 1 is in
    // range.
    return uint16_t((uint8_t(block[offset]) << 8) | uint8_t(block[offset + 1]));
}

static uint32_t GetUInt32(std::string_view block, size_t offset)
{
    return (uint32_t(GetUInt16(block, offset)) << 16) | GetUInt16(block, offset + 2);
}

// The ten fields take 24 bytes at the offsets noted. That total must equal
// kViewerLayoutParamsSize, or DecodeViewerLayoutParams will reject every block written here.
std::string EncodeViewerLayoutParams(const ViewerLayoutParams& params)
{
    std::string block;
    block.reserve(kViewerLayoutParamsSize);
    PutUInt16(block, params.vsplit);       // 0
    PutUInt16(block, params.hsplit);       // 2
    PutUInt32(block, params.sortProperty); // 4
    PutUInt16(block, params.sortOrder);    // 8
    PutUInt16(block, params.headWidth);    // 10
    PutUInt16(block, params.dateWidth);    // 12
    PutUInt16(block, params.srcWidth);     // 14
    PutUInt16(block, params.hideToolbar);  // 16
    PutUInt16(block, params.padding);      // 18
    PutUInt32(block, params.srcIndex);     // 20
    return block;
}

std::optional<ViewerLayoutParams> DecodeViewerLayoutParams(std::string_view block)
{
    // Any other length, shorter or longer, is refused before any read, which keeps the unchecked
    // fixed offsets below in range.
    if (block.size() != kViewerLayoutParamsSize)
        return std::nullopt;
    ViewerLayoutParams params;
    params.vsplit = GetUInt16(block, 0);
    params.hsplit = GetUInt16(block, 2);
    params.sortProperty = GetUInt32(block, 4);
    params.sortOrder = GetUInt16(block, 8);
    params.headWidth = GetUInt16(block, 10);
    params.dateWidth = GetUInt16(block, 12);
    params.srcWidth = GetUInt16(block, 14);
    params.hideToolbar = GetUInt16(block, 16);
    params.padding = GetUInt16(block, 18);
    params.srcIndex = GetUInt32(block, 20);
    return params;
}

std::optional<ViewerLayoutParams> LoadViewerWindowParams()
{
    std::optional<std::string> block = LoadWindowParams(kViewerWindowID, kViewerLayoutParamsSize);
    // Returns nullopt both when nothing is stored and when the stored block has the wrong length.
    return block ? DecodeViewerLayoutParams(*block) : std::nullopt;
}

OSStatus SaveViewerWindowParams(const ViewerLayoutParams& params)
{
    return SaveWindowParams(kViewerWindowID, EncodeViewerLayoutParams(params));
}

std::optional<Rect> LoadViewerWindowBounds()
{
    return LoadWindowBounds(kViewerWindowID);
}

OSStatus SaveViewerWindowBounds(const Rect& bounds)
{
    return SaveWindowBounds(kViewerWindowID, bounds);
}

/* ---- Placement ---- */

static int Width(const Rect& r)
{
    return r.right - r.left;
}
static int Height(const Rect& r)
{
    return r.bottom - r.top;
}

// Returns 0 for rectangles that are disjoint or only touch. For example, x spans 0–100 and 50–200
// with the same 100-pixel height overlap by 50 × 100 = 5000.
static int OverlapArea(const Rect& a, const Rect& b)
{
    int width = std::min<int>(a.right, b.right) - std::max<int>(a.left, b.left);
    int height = std::min<int>(a.bottom, b.bottom) - std::max<int>(a.top, b.top);
    return width > 0 && height > 0 ? width * height : 0;
}

// The strip is the window's top kReachableStrip rows, or the whole window if it is shorter. The
// window counts as reachable when its top is not above the screen's top and the strip's overlap
// with the screen reaches the clipped strip area. The floor of 1 keeps a zero-sized window from
// matching trivially with an overlap of 0.
static bool HasReachableTitle(const Rect& bounds, const Rect& screen)
{
    Rect strip = bounds;
    strip.bottom = int16_t(std::min<int>(bounds.bottom, bounds.top + kReachableStrip));
    int needed = std::min(kReachableStrip, Width(bounds)) * std::min(kReachableStrip, Height(strip));
    return bounds.top >= screen.top && OverlapArea(strip, screen) >= std::max(needed, 1);
}

// First enforces the minimum size. If any screen holds the title strip, the window is shrunk to
// that screen's size with its top-left kept. Otherwise it is moved and shrunk onto the screen it
// overlaps most. With no screens, only the minimum size is applied.
Rect PlaceOnVisibleScreen(const Rect& bounds, std::span<const Rect> screens)
{
    Rect placed = bounds;
    placed.right = int16_t(std::max<int>(placed.right, placed.left + kViewerMinimumWidth));
    placed.bottom = int16_t(std::max<int>(placed.bottom, placed.top + kViewerMinimumHeight));
    if (screens.empty())
        return placed;
    for (const Rect& screen : screens) {
        if (!HasReachableTitle(placed, screen))
            continue;
        // Larger than the screen it is on: it shrinks to fit.
        placed.right = int16_t(placed.left + std::min(Width(placed), Width(screen)));
        placed.bottom = int16_t(placed.top + std::min(Height(placed), Height(screen)));
        return placed;
    }
    // The first screen is the fallback when the window overlaps none. Because the comparison is
    // strict, a tie keeps the earlier screen.
    const Rect* target = &screens.front();
    int best = 0;
    for (const Rect& screen : screens) {
        if (int area = OverlapArea(placed, screen); area > best) {
            best = area;
            target = &screen;
        }
    }
    int width = std::min(Width(placed), Width(*target));
    int height = std::min(Height(placed), Height(*target));
    // The width is at most the target's width, so target->right - width is never below
    // target->left and the clamp bounds stay ordered. For example, a screen spanning 0–1024 with
    // width 800 and left 500 gives left 224.
    int left = std::clamp<int>(placed.left, target->left, target->right - width);
    int top = std::clamp<int>(placed.top, target->top, target->bottom - height);
    return Rect{int16_t(top), int16_t(left), int16_t(top + height), int16_t(left + width)};
}

/* ---- Split bars ---- */

int LimitSplitPosition(SplitType type, int position, int windowWidth, int windowHeight)
{
    // For example, windowWidth 800 and position 500 give 400. Because max is applied last, the
    // minimum wins when half the width is smaller than it.
    switch (type) {
    case SplitType::kVertical:
        return std::max(kVerticalSplitMinimum, std::min(position, windowWidth / 2));
    case SplitType::kHorizontal:
        return std::max(kHorizontalSplitMinimum, std::min(position, windowHeight - kHorizontalSplitBottomGap));
    }
    // Reached only for a value outside the two listed types, and returns the position unchanged.
    return position;
}

FourCharCode EndSplitDragCommand(SplitType type, int startPosition, int endPosition)
{
    // A drag that moved the bar adjusts the window. A press that left the bar in place zooms along
    // that bar's axis.
    if (startPosition != endPosition)
        return kCommandAdjustWindow;
    switch (type) {
    case SplitType::kVertical:
        return kCommandZoomVertical;
    case SplitType::kHorizontal:
        return kCommandZoomHorizontal;
    }
    return kCommandAdjustWindow;
}

// A nonzero webZoomValue holds the split saved while the description is maximized, and 0 means it
// is not maximized. The result is the new split position, or nullopt for no change.
std::optional<int> MaximizeDescription(uint16_t& webZoomValue, int hsplit)
{
    if (webZoomValue != 0)
        return std::nullopt;
    // A bar already at the top leaves nothing to restore later.
    if (hsplit <= kHorizontalSplitMinimum)
        return std::nullopt;
    webZoomValue = uint16_t(hsplit);
    return kHorizontalSplitMinimum;
}

// Returns the saved split and clears it, so a second call in a row returns nullopt.
std::optional<int> NormalizeDescription(uint16_t& webZoomValue)
{
    if (webZoomValue == 0)
        return std::nullopt;
    int restored = webZoomValue;
    webZoomValue = 0;
    return restored;
}

// For example, with hsplit 300 and no zoom, the first call saves 300 and returns
// kHorizontalSplitMinimum. The next call returns 300 and clears the saved value.
std::optional<int> ToggleDescriptionZoom(uint16_t& webZoomValue, int hsplit)
{
    if (webZoomValue != 0)
        return NormalizeDescription(webZoomValue);
    return MaximizeDescription(webZoomValue, hsplit);
}

/* ---- The controls' frames ---- */

// Content coordinates, pixels.
constexpr int kTopRowY = 4;
constexpr int kTopRowHeight = 22;
constexpr int kListTop = 32;
constexpr int kPaneLeft = 6;
constexpr int kBottomRowGap = 20;
constexpr int kWebBottomGap = 23;
constexpr int kNavButtonSize = 20;
constexpr int kFindPopupWidth = 24;
constexpr int kFindFieldWidth = 188;
constexpr int kDontFindWidth = 20;
constexpr int kLineHeight = 15;
constexpr int kBusyWidth = 16;
constexpr int kTransPopupSize = 16;

// Frames are {x, y, width, height}. Sizes are clamped at 0, so a window or bar position too small
// for the fixed offsets gives empty frames instead of negative ones.
static int NonNegative(int size)
{
    return std::max(0, size);
}

// The top row's right-anchored find controls and the info lines between.
static void LayOutTopRow(ViewerControlFrames& frames, int R, int V)
{
    // R is the content width and V is the vertical bar's position. For example, R 800 puts
    // dontFind at x 771, findField at 582 and findPopup at 549.
    frames.dontFind = {R - 9 - kDontFindWidth, kTopRowY, kDontFindWidth, kTopRowHeight};
    frames.findField = {R - 30 - kFindFieldWidth, kTopRowY, kFindFieldWidth, kTopRowHeight};
    frames.findPopup = {R - 227 - kFindPopupWidth, kTopRowY, kFindPopupWidth, kTopRowHeight};
    // headInfo runs from V + 112 to 2 pixels before the find popup. siteInfo runs from the left
    // margin to 10 pixels before the bar.
    frames.headInfo = {V + 112, kTopRowY, NonNegative(frames.findPopup.x - 2 - (V + 112)), kTopRowHeight};
    frames.siteInfo = {kPaneLeft + 2, kTopRowY, NonNegative(V - 10 - (kPaneLeft + 2)), kTopRowHeight};
}

// The web navigation buttons, just right of the vertical bar; stop and
// reload share a place, as do the snap button and the load progress.
static void LayOutWebRow(ViewerControlFrames& frames, int V)
{
    // For example, V 200 puts back at 212, forward at 232, stop and reload at 252, quickSubscribe
    // at 272, and snap and loading at 292. Snap ends at V + 112, exactly where headInfo starts.
    const int y = kTopRowY + 1;
    frames.back = {V + 12, y, kNavButtonSize, kNavButtonSize};
    frames.forward = {V + 32, y, kNavButtonSize, kNavButtonSize};
    frames.stop = {V + 52, y, kNavButtonSize, kNavButtonSize};
    frames.reload = frames.stop;
    frames.quickSubscribe = {V + 72, y, kNavButtonSize, kNavButtonSize};
    frames.snap = {V + 92, y, kNavButtonSize, kNavButtonSize};
    frames.loading = {V + 92, kTopRowY + 6, kNavButtonSize, kNavButtonSize - 10};
}

// B is the content height and H is the horizontal bar's position. The headline list sits above H
// and the description below it, both to the right of V.
static void LayOutPanes(ViewerControlFrames& frames, int R, int B, int V, int H)
{
    const int listHeight = NonNegative(B - kBottomRowGap - kListTop);
    // Each bar frame is centred on its position, with half the thickness on each side.
    frames.vsplit = {V - kSplitThickness / 2, kListTop, kSplitThickness, listHeight};
    frames.hsplit = {V + 8, H - kSplitThickness / 2, NonNegative(R - 7 - (V + 8)), kSplitThickness};
    frames.pane = {kPaneLeft, kListTop, NonNegative(V - 6 - kPaneLeft), listHeight};
    frames.headlineList = {V + 6, kListTop, NonNegative(R - 7 - (V + 6)), NonNegative(H - 6 - kListTop)};
    const int webX = V + 9;
    const int webY = H + 8;
    frames.description = {webX, webY, NonNegative(R - webX - 10), NonNegative(B - webY - kWebBottomGap)};
    // descFrame surrounds the description with a one-pixel border on every side.
    frames.descFrame = {webX - 1, webY - 1, frames.description.width + 2, frames.description.height + 2};
}

// The busy indicator and status line sit left of the vertical bar. The mouse-over line and the
// popup are on the right, anchored to R.
static void LayOutBottomRow(ViewerControlFrames& frames, int R, int B, int V)
{
    const int statusX = kPaneLeft + kBusyWidth + 8;
    frames.chasing = {kPaneLeft + 2, B - 3 - kLineHeight + 2, kBusyWidth, kLineHeight - 4};
    frames.status = {statusX, B - 3 - kLineHeight, NonNegative(V - 6 - statusX), kLineHeight};
    frames.transPopup = {R - 32 - kTransPopupSize, B - 2 - kTransPopupSize, kTransPopupSize, kTransPopupSize};
    frames.mouseOver = {V + 12, B - 4 - kLineHeight, NonNegative(R - 80 - (V + 12)), kLineHeight};
}

ViewerControlFrames LayOutViewerControls(int width, int height, int vsplit, int hsplit)
{
    // Each helper fills only its own frames and reads only frames it set itself, so the four calls
    // can run in any order.
    ViewerControlFrames frames;
    LayOutTopRow(frames, width, vsplit);
    LayOutWebRow(frames, vsplit);
    LayOutPanes(frames, width, height, vsplit, hsplit);
    LayOutBottomRow(frames, width, height, vsplit);
    return frames;
}

/* ---- Headline columns ---- */

int FitHeadColumnWidth(int innerWidth, int dateWidth, int siteWidth)
{
    // The headline column gets whatever remains, but never less than kMinimumHeadWidth. For
    // example, inner 600, date 120 and site 150 give 330. When the minimum applies, the three
    // columns can exceed innerWidth.
    return std::max(kMinimumHeadWidth, innerWidth - dateWidth - siteWidth);
}

/* ---- Find words ---- */

static bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    // With equal sizes, containment is taken as a match of the whole word.
    return a.size() == b.size() && TextContainsIgnoringCase(a, b);
}

// Keeps the list newest-first, with no duplicates ignoring case, and at most kFindWordsLimit long.
// Repeating a word moves it to the front with its latest spelling.
void AppendFindWord(std::vector<std::string>& words, std::string_view word)
{
    if (word.empty())
        return;
    auto copy =
        std::find_if(words.begin(), words.end(), [&](const std::string& w) { return EqualIgnoringCase(w, word); });
    if (copy != words.end())
        words.erase(copy);
    words.insert(words.begin(), std::string(word));
    // Trimming after the insert drops the oldest word, never the new one.
    if (words.size() > kFindWordsLimit)
        words.resize(kFindWordsLimit);
}

std::filesystem::path GetFindWordsFile()
{
    return GetUserSupportFolder() / kFindWordsFileName;
}

// A missing or unreadable file gives an empty list without a message. A file that is not a
// property-list array is logged, set aside as damaged, and also gives an empty list. Entries that
// are not strings are skipped.
std::vector<std::string> ReadFindWordsFile(const std::filesystem::path& file)
{
    std::vector<std::string> words;
    std::optional<std::string> text = GetDataFromFile(file);
    if (!text)
        return words;
    std::string problem;
    std::optional<PlistValue> root = ParsePropertyList(*text, &problem);
    const PlistArray* array = root ? root->AsArray() : nullptr;
    if (!array) {
        LogFailure("the find words in %s are unreadable (%s); the file is kept aside", file.c_str(),
                   root ? "not an array" : problem.c_str());
        KeepDamagedFileCopy(file);
        return words;
    }
    for (const PlistValue& word : *array) {
        if (const std::string* text = word.AsString())
            AppendFindWord(words, *text);
    }
    return words;
}

OSStatus WriteFindWordsFile(const std::filesystem::path& file, const std::vector<std::string>& words)
{
    // An empty list writes nothing and returns kNoErr, which leaves any existing file untouched.
    if (words.empty())
        return kNoErr;
    PlistArray array;
    // Words are written oldest-first so that reading, which reverses them, restores the order: [a,
    // b, c] is written as c, b, a and read back as a, b, c.
    for (auto word = words.rbegin(); word != words.rend(); ++word)
        array.push_back(PlistValue{*word});
    return PutDataToFile(file, WritePropertyList(PlistValue{std::move(array)}));
}
