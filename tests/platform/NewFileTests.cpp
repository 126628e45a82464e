// File names made from titles stay inside their folder and show, and a new
// file named after a title never replaces one that is there.
#include "TestSupport.h"

#include "platform/Files.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Whether `text` is well-formed UTF-8 (what a cut must leave).
bool IsWellFormedUTF8(const std::string& text)
{
    size_t at = 0;
    while (at < text.size()) {
        const auto lead = uint8_t(text[at]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || at + length > text.size())
            return false;
        for (size_t i = 1; i < length; ++i) {
            if ((uint8_t(text[at + i]) & 0xC0) != 0x80)
                return false;
        }
        at += length;
    }
    return true;
}

std::string Repeat(std::string_view text, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += text;
    return out;
}

struct SafeNameCase {
    std::string title;
    std::string expected;
};

} // namespace

TEST(SafeFileName, ClimbingHidingAndEmptyTitlesBecomePlainNames)
{
    const SafeNameCase cases[] = {
        {"News: World", "News- World"},
        {"..", "Untitled"},
        {".", "Untitled"},
        {"", "Untitled"},
        {"  . . ", "Untitled"},
        {"/", "Untitled"},
        {"-rf", "rf"},
        {"../../etc/passwd", "etc-passwd"},
        {".hidden", "hidden"},
        {"...dots", "dots"},
        {"line\nbreak\ttab\x7F", "line-break-tab-"},
        {std::string("nul\0byte", 8), "nul-byte"},
        {"trailing   ", "trailing"},
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},
        {"broken \xFF byte", "broken \xEF\xBF\xBD byte"},
    };
    for (const SafeNameCase& c : cases)
        EXPECT_EQ(MakeSafeFileName(c.title, 100, "Untitled"), c.expected) << c.title;
}

TEST(SafeFileName, CutNeverSplitsACharacter)
{
    // 300 bytes of two-byte characters, cut at an odd length.
    const std::string title = Repeat("\xC3\xA9", 150);
    const std::string name = MakeSafeFileName(title, 101, "Untitled");
    EXPECT_EQ(name.size(), 100u);
    EXPECT_TRUE(IsWellFormedUTF8(name));
    // Four-byte characters at the file system's limit.
    const std::string wide = MakeSafeFileName(Repeat("\xF0\x9F\x93\xB0", 80), kFileNameMaxBytes, "Untitled");
    EXPECT_EQ(wide.size(), 252u);
    EXPECT_TRUE(IsWellFormedUTF8(wide));
}

TEST(NewFile, TakenNamesGetTheNextNumberAndNothingIsReplaced)
{
    ScratchFolder folder;
    WriteBytes(folder / "Name.webloc", "first");
    WriteBytes(folder / "Name 2.webloc", "second");
    NewFileResult third = PutDataToNewFile(folder.Path(), "Name", ".webloc", "third");
    ASSERT_EQ(third.status, kNoErr);
    EXPECT_EQ(third.path, folder / "Name 3.webloc");
    EXPECT_EQ(ReadBytes(folder / "Name.webloc"), "first");
    EXPECT_EQ(ReadBytes(folder / "Name 2.webloc"), "second");
    EXPECT_EQ(ReadBytes(third.path), "third");

    // A link at the name (even a dangling one) is a taken name: nothing is
    // written through it.
    ::symlink((folder / "elsewhere").c_str(), (folder / "Linked.pcast").c_str());
    NewFileResult linked = PutDataToNewFile(folder.Path(), "Linked", ".pcast", "data");
    ASSERT_EQ(linked.status, kNoErr);
    EXPECT_EQ(linked.path, folder / "Linked 2.pcast");
    EXPECT_FALSE(fs::exists(folder / "elsewhere"));

    // No temporary is left behind.
    size_t hidden = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.Path()))
        hidden += entry.path().filename().string().starts_with(".");
    EXPECT_EQ(hidden, 0u);
    EXPECT_EQ(FileModeOf(third.path), kNormalFileMode);
}

TEST(NewFile, HostileTitlesStayInTheFolder)
{
    ScratchFolder folder;
    const std::string titles[] = {"..", "/", ".hidden", "", "../../escape", "a/b/c", Repeat("\xE6\x97\xA5", 100)};
    for (const std::string& title : titles) {
        NewFileResult written = PutDataToNewFile(folder.Path(), title, ".webloc", "x");
        ASSERT_EQ(written.status, kNoErr) << title;
        EXPECT_EQ(written.path.parent_path(), folder.Path()) << title;
        const std::string name = written.path.filename().string();
        EXPECT_FALSE(name.starts_with(".")) << title;
        EXPECT_TRUE(name.ends_with(".webloc")) << title;
        EXPECT_LE(name.size(), kFileNameMaxBytes) << title;
        EXPECT_TRUE(IsWellFormedUTF8(name)) << title;
        EXPECT_EQ(ReadBytes(written.path), "x");
    }
    // "..", "/" (as "-"), ".hidden" and "" named "Untitled" once, then numbered.
    EXPECT_TRUE(fs::exists(folder / "Untitled.webloc"));
    EXPECT_TRUE(fs::exists(folder / "Untitled 2.webloc"));
    EXPECT_TRUE(fs::exists(folder / "hidden.webloc"));
    EXPECT_EQ(size_t(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator())),
              std::size(titles));
}

TEST(NewFile, FailuresAreReportedAndLeaveNothing)
{
    ScratchFolder folder;
    EXPECT_EQ(PutDataToNewFile(folder / "missing", "Name", ".webloc", "x").status, kFileNotFoundErr);
    EXPECT_EQ(PutDataToNewFile({}, "Name", ".webloc", "x").status, kParamErr);
    EXPECT_EQ(PutDataToNewFile(folder.Path(), "Name", std::string(kFileNameMaxBytes, 'x'), "x").status, kParamErr);
    if (::geteuid() != 0) {
        fs::create_directory(folder / "locked");
        fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(PutDataToNewFile(folder / "locked", "Name", ".webloc", "x").status, kIOErr);
        fs::permissions(folder / "locked", fs::perms::owner_all);
        EXPECT_TRUE(fs::is_empty(folder / "locked"));
    }
}
