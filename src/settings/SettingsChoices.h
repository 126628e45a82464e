// The settings window's menus as numbers: which item of each pop-up menu a
// stored setting shows, and which value an item stores. Every stored value,
// also a damaged one, shows a valid item, so closing the window never writes
// an out-of-range value back. Items are counted from 1, as the menus show them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// Toolbar mode: items 1 icon and label, 2 icon only, 3 label only; a stored 0
// (the default look, which is icon and label) shows item 1.
constexpr int kToolbarModeItems = 3;
int ToolbarModeItem(uint16_t toolbarMode);
// The value `item` stores; a `stored` 0 stays while item 1 is chosen.
uint16_t ToolbarModeOfItem(int item, uint16_t stored);

// Toolbar size: the check box "small" is on for 2; off stores 0.
constexpr uint16_t kToolbarSizeSmall = 2;

// Headline size: item = size, 1 to 4; anything else shows the default size.
constexpr int kHeadlineSizeItems = 4;
int HeadlineSizeItem(uint16_t headlineSize);

// Description size: item 1 the pane's default size (a stored 7 or less);
// item n from 2 on is n + 7 points, up to kHtmlSizeLargest.
constexpr uint16_t kHtmlSizeDefaultLimit = 7;
constexpr uint16_t kHtmlSizeLargest = 24;
constexpr int kHtmlSizeItems = kHtmlSizeLargest - kHtmlSizeDefaultLimit;
int HtmlSizeItem(uint16_t htmlSize);
// The size `item` stores; item 1 keeps a `stored` default size as it was.
uint16_t HtmlSizeOfItem(int item, uint16_t stored);

// When the description pane shows the linked page: item = value + 2 (1 never,
// 2 when the item has nothing else to show, 3 always).
constexpr int kAutoSwitchItems = 3;
int AutoSwitchItem(int8_t autoSwitch);
int8_t AutoSwitchOfItem(int item);

// Ticker size: item = points - 11, from 12 up to kTickerSizeLargest points.
constexpr uint16_t kTickerSizeSmallest = 12;
constexpr uint16_t kTickerSizeLargest = 36;
constexpr int kTickerSizeItems = kTickerSizeLargest - kTickerSizeSmallest + 1;
int TickerSizeItem(uint16_t tickerSize);
uint16_t TickerSizeOfItem(int item);

// Distribution period: item = value, 1 to 4.
constexpr int kMobilePeriodItems = 4;
int MobilePeriodItem(uint16_t mobilePeriod);

// Size limits of distributed mail: each item carries its limit in bytes.
struct MobileLimitChoice {
    std::string_view label;
    int32_t limit; // 0: no limit
};
std::span<const MobileLimitChoice> MobileLimitChoices();
// The item carrying `limit`; the last item when none does.
int MobileLimitsItem(int32_t limit);
int32_t MobileLimitsOfItem(int item);
