// The graphics device test on folders laid out as the kernel lays out
// /dev/dri, with and without a render node.
#include "support/ScratchSpace.h"

#include "platform/Graphics.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

TEST(Graphics, ARenderNodeTellsAGraphicsDevice)
{
    ScratchFolder folder;
    struct Case {
        const char* what;
        std::vector<const char*> entries;
        bool device;
    } const cases[] = {
        {"a GPU", {"card0", "renderD128", "by-path"}, true},
        {"a display without render node", {"card0"}, false},
        {"nothing", {}, false},
    };
    for (const Case& c : cases) {
        const std::filesystem::path dri = folder / c.what;
        std::filesystem::create_directories(dri);
        for (const char* entry : c.entries)
            std::ofstream(dri / entry).put('\n');
        EXPECT_EQ(HasRenderNode(dri), c.device) << c.what;
    }
    EXPECT_FALSE(HasRenderNode(folder / "missing"));
}
