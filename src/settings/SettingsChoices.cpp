// The pop-up menus' items and the values they store. Each mapping clamps a
// stored value it cannot show to the item the record's default shows.
#include "settings/SettingsChoices.h"

#include "settings/SettingsRecords.h"

#include <algorithm>
#include <array>

namespace {

bool IsItem(int item, int count)
{
    return item >= 1 && item <= count;
}

// Columns: the menu text, the limit in bytes.
constexpr std::array<MobileLimitChoice, 5> kMobileLimitChoices = {{
    {"10 KB", 10 * 1024},
    {"30 KB", 30 * 1024},
    {"100 KB", 100 * 1024},
    {"300 KB", 300 * 1024},
    {"No limit", 0},
}};

} // namespace

int ToolbarModeItem(uint16_t toolbarMode)
{
    // A stored 0 and anything above 3 both show item 1.
    return IsItem(toolbarMode, kToolbarModeItems) ? toolbarMode : 1;
}

uint16_t ToolbarModeOfItem(int item, uint16_t stored)
{
    if (!IsItem(item, kToolbarModeItems))
        item = 1;
    // A stored 0 with item 1 stays 0, so opening and closing the window does not turn the default
    // look into an explicit 1; a stored 2 with item 1 chosen gives 1.
    return item == 1 && stored == 0 ? 0 : uint16_t(item);
}

int HeadlineSizeItem(uint16_t headlineSize)
{
    return IsItem(headlineSize, kHeadlineSizeItems) ? headlineSize : kDefaultHeadlineSize;
}

int HtmlSizeItem(uint16_t htmlSize)
{
    // Every size of 7 or less, the pane's default, shows item 1; a stored 13 becomes item 6.
    if (htmlSize <= kHtmlSizeDefaultLimit)
        return 1;
    int item = htmlSize - kHtmlSizeDefaultLimit;
    // 8 points has no item of its own; sizes past the largest are damage.
    if (!IsItem(item, kHtmlSizeItems) || item < 2)
        return HtmlSizeItem(kDefaultHtmlSize);
    return item;
}

uint16_t HtmlSizeOfItem(int item, uint16_t stored)
{
    if (!IsItem(item, kHtmlSizeItems) || item == 1)
        return stored >= 1 && stored <= kHtmlSizeDefaultLimit ? stored : 1;
    return uint16_t(item + kHtmlSizeDefaultLimit);
}

int AutoSwitchItem(int8_t autoSwitch)
{
    // A stored -5 shows item 1, 0 shows item 2 and 7 shows item 3.
    return std::clamp(int(autoSwitch), -1, 1) + 2;
}

int8_t AutoSwitchOfItem(int item)
{
    return int8_t(IsItem(item, kAutoSwitchItems) ? item - 2 : 0);
}

int TickerSizeItem(uint16_t tickerSize)
{
    int item = int(tickerSize) - (kTickerSizeSmallest - 1);
    // A stored 15 is item 4; any size outside 12 to 36 also shows item 4, the default's.
    return IsItem(item, kTickerSizeItems) ? item : kDefaultTickerSize - (kTickerSizeSmallest - 1);
}

uint16_t TickerSizeOfItem(int item)
{
    if (!IsItem(item, kTickerSizeItems))
        return kDefaultTickerSize;
    return uint16_t(item + kTickerSizeSmallest - 1);
}

int MobilePeriodItem(uint16_t mobilePeriod)
{
    return IsItem(mobilePeriod, kMobilePeriodItems) ? mobilePeriod : kMobilePeriodDefault;
}

std::span<const MobileLimitChoice> MobileLimitChoices()
{
    return kMobileLimitChoices;
}

int MobileLimitsItem(int32_t limit)
{
    auto found = std::find_if(kMobileLimitChoices.begin(), kMobileLimitChoices.end(),
                              [limit](const MobileLimitChoice& choice) { return choice.limit == limit; });
    if (found == kMobileLimitChoices.end())
        return int(kMobileLimitChoices.size());
    return int(found - kMobileLimitChoices.begin()) + 1;
}

int32_t MobileLimitsOfItem(int item)
{
    if (!IsItem(item, int(kMobileLimitChoices.size())))
        item = int(kMobileLimitChoices.size());
    return kMobileLimitChoices[size_t(item - 1)].limit;
}
