// The settings window's menus as numbers: each stored value shows a valid
// item (a damaged one the default's item), and each item stores a value the
// record may hold.
#include "settings/SettingsChoices.h"
#include "settings/SettingsRecords.h"

#include <gtest/gtest.h>

#include <cstdint>

// One row of the stored-to-item table: a label printed on failure, the mapping under test, the
// stored value and the menu item it must show.
struct ItemCase {
    const char* what;
    int (*item)(int stored);
    int stored;
    int expected;
};

// clang-format off
const ItemCase kItemCases[] = {
    {"toolbar default look", [](int v) { return ToolbarModeItem(uint16_t(v)); }, 0, 1},
    {"toolbar label only", [](int v) { return ToolbarModeItem(uint16_t(v)); }, 3, 3},
    {"toolbar damaged", [](int v) { return ToolbarModeItem(uint16_t(v)); }, 9, 1},
    {"headline size 4", [](int v) { return HeadlineSizeItem(uint16_t(v)); }, 4, 4},
    {"headline size 0", [](int v) { return HeadlineSizeItem(uint16_t(v)); }, 0, kDefaultHeadlineSize},
    {"headline size damaged", [](int v) { return HeadlineSizeItem(uint16_t(v)); }, 77, kDefaultHeadlineSize},
    {"html size 13", [](int v) { return HtmlSizeItem(uint16_t(v)); }, 13, 6},
    {"html size 7 is the default", [](int v) { return HtmlSizeItem(uint16_t(v)); }, 7, 1},
    {"html size 0 is the default", [](int v) { return HtmlSizeItem(uint16_t(v)); }, 0, 1},
    {"html size 8 has no item", [](int v) { return HtmlSizeItem(uint16_t(v)); }, 8, 6},
    {"html size largest", [](int v) { return HtmlSizeItem(uint16_t(v)); }, kHtmlSizeLargest, kHtmlSizeItems},
    {"html size damaged", [](int v) { return HtmlSizeItem(uint16_t(v)); }, 60000, 6},
    {"auto switch never", [](int v) { return AutoSwitchItem(int8_t(v)); }, -1, 1},
    {"auto switch far negative", [](int v) { return AutoSwitchItem(int8_t(v)); }, -100, 1},
    {"auto switch always", [](int v) { return AutoSwitchItem(int8_t(v)); }, 5, 3},
    {"ticker size 15", [](int v) { return TickerSizeItem(uint16_t(v)); }, 15, 4},
    {"ticker size 12", [](int v) { return TickerSizeItem(uint16_t(v)); }, 12, 1},
    {"ticker size 11", [](int v) { return TickerSizeItem(uint16_t(v)); }, 11, 4},
    {"ticker size damaged", [](int v) { return TickerSizeItem(uint16_t(v)); }, 900, 4},
    {"period 1", [](int v) { return MobilePeriodItem(uint16_t(v)); }, 1, 1},
    {"period 0", [](int v) { return MobilePeriodItem(uint16_t(v)); }, 0, kMobilePeriodDefault},
    {"period damaged", [](int v) { return MobilePeriodItem(uint16_t(v)); }, 5, kMobilePeriodDefault},
    {"limit 30 KB", [](int v) { return MobileLimitsItem(v); }, 30 * 1024, 2},
    {"limit no item carries", [](int v) { return MobileLimitsItem(v); }, 12345, 5},
    {"limit negative", [](int v) { return MobileLimitsItem(v); }, -1, 5},
};
// clang-format on

TEST(SettingsChoices, StoredValuesShowValidItems)
{
    // Each lambda first casts to its field's width, so 60000 stays a valid uint16_t and -100 a
    // valid int8_t. Values with no item land on a fixed one: item 6, which is also the item of
    // size 13, for html sizes 8 and 60000, and item 4, the item of 15, for ticker sizes 11 and
    // 900.
    for (const ItemCase& c : kItemCases)
        EXPECT_EQ(c.item(c.stored), c.expected) << c.what;
}

TEST(SettingsChoices, ItemsStoreValuesTheRecordHolds)
{
    // The second argument is the value stored now: item 2 gives 9 whatever is stored, while item 1
    // keeps a stored 5 but turns a stored 13 into 1, and item 99, past the menu, also gives 1.
    EXPECT_EQ(HtmlSizeOfItem(2, 13), 9);
    EXPECT_EQ(HtmlSizeOfItem(6, 0), 13);
    EXPECT_EQ(HtmlSizeOfItem(1, 13), 1) << "the default item on a set size";
    EXPECT_EQ(HtmlSizeOfItem(1, 5), 5) << "a stored default size stays as it was";
    EXPECT_EQ(HtmlSizeOfItem(99, 13), 1);
    // Toolbar item 1 keeps a stored 0 but writes 1 over the out-of-range 9.
    EXPECT_EQ(ToolbarModeOfItem(1, 0), 0) << "the default look stays while its item is chosen";
    EXPECT_EQ(ToolbarModeOfItem(1, 9), 1) << "a damaged mode is not written back";
    EXPECT_EQ(ToolbarModeOfItem(2, 0), 2);
    // Auto switch items 1 and 3 store -1 and 1; a stored 5 also shows item 3, so it does not come
    // back unchanged.
    EXPECT_EQ(AutoSwitchOfItem(1), -1);
    EXPECT_EQ(AutoSwitchOfItem(3), 1);
    EXPECT_EQ(TickerSizeOfItem(4), 15);
    // Item 0 lies outside the ticker menu and stores the default size.
    EXPECT_EQ(TickerSizeOfItem(0), kDefaultTickerSize);
    EXPECT_EQ(MobileLimitsOfItem(MobileLimitsItem(12345)), 0) << "the last item carries no limit";
    // Every item maps back to itself.
    for (int item = 1; item <= kHtmlSizeItems; ++item)
        EXPECT_EQ(HtmlSizeItem(HtmlSizeOfItem(item, 0)), item) << item;
    for (int item = 1; item <= kTickerSizeItems; ++item)
        EXPECT_EQ(TickerSizeItem(TickerSizeOfItem(item)), item) << item;
    // The limits menu has one item per entry of the choices list, so its count comes from
    // MobileLimitChoices rather than from a constant.
    for (int item = 1; item <= int(MobileLimitChoices().size()); ++item)
        EXPECT_EQ(MobileLimitsItem(MobileLimitsOfItem(item)), item) << item;
}
