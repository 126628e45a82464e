// The css folder: refreshed from the shipped style sheets without touching
// the user's own, style sheets the user copies in, and the site-specific
// sheets that must stay inside the folder.
#include "SettingsTestSupport.h"

#include "platform/Folders.h"
#include "settings/SettingsRecords.h"
#include "settings/StyleSheets.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace {

// Its css folder lies inside the test's private home.
class StyleSheets : public SettingsTest {
protected:
    // The shipped copy of a sheet, read from the program's resources; the test expects it to
    // exist.
    std::string Shipped(const std::string& name) { return *ReadTestFile(*MakeResourcePath("css/" + name)); }
};

} // namespace

TEST_F(StyleSheets, SetupRestoresShippedSheetsAndKeepsTheUsers)
{
    WriteTestFile(CSSFolder() / "Default.css", "body { color: red }");
    WriteTestFile(CSSFolder() / "Mine.css", "body { color: green }");
    WriteTestFile(CSSFolder() / "+Tech News.css", "h3 { }");

    // The user's edit of a shipped name is overwritten, while sheets whose names do not ship,
    // plain or '+'-prefixed, are kept.
    ASSERT_EQ(SetupCSSFiles(), kNoErr);
    EXPECT_EQ(ReadTestFile(CSSFolder() / "Default.css"), Shipped("Default.css"));
    EXPECT_EQ(ReadTestFile(CSSFolder() / "-Favicon.css"), Shipped("-Favicon.css"));
    EXPECT_EQ(ReadTestFile(CSSFolder() / "image" / "podcast.png"), Shipped("image/podcast.png"))
        << "subfolders are copied too";
    EXPECT_EQ(ReadTestFile(CSSFolder() / "Mine.css"), "body { color: green }");
    EXPECT_EQ(ReadTestFile(CSSFolder() / "+Tech News.css"), "h3 { }");

    // A second start finds everything current and still succeeds.
    ASSERT_EQ(SetupCSSFiles(), kNoErr);
    EXPECT_EQ(ReadTestFile(CSSFolder() / "Default.css"), Shipped("Default.css"));
}

TEST_F(StyleSheets, ShippedSheetsStyleTheDescriptionPage)
{
    // Both shipped looks must carry the selectors of the description page's parts; the favicon
    // sheet must at least mention Default.css.
    for (const char* name : {"Default.css", "Night.css"}) {
        std::string sheet = Shipped(name);
        for (const char* selector : {"div.vkbody", "h3.vkhead", "img.vkicon", "div.vkdesc"})
            EXPECT_NE(sheet.find(selector), std::string::npos) << name << " styles " << selector;
    }
    EXPECT_NE(Shipped("-Favicon.css").find("Default.css"), std::string::npos);
}

TEST_F(StyleSheets, CopyPutsTheUsersSheetInTheFolder)
{
    fs::path chosen = Home() / "Downloads" / "Ivory.css";
    WriteTestFile(chosen, "body { background: ivory }");
    // A stale copy with the same name is replaced, and the chosen source is left as it was.
    WriteTestFile(CSSFolder() / "Ivory.css", "old");

    ASSERT_EQ(CopyCSSFile(chosen), kNoErr);
    EXPECT_EQ(ReadTestFile(CSSFolder() / "Ivory.css"), "body { background: ivory }");
    EXPECT_EQ(ReadTestFile(chosen), "body { background: ivory }");

    // Choosing a sheet that is already in the folder is refused and must not empty it.
    ASSERT_EQ(CopyCSSFile(CSSFolder() / "Ivory.css"), kDuplicateFileNameErr);
    // The refusal has to leave the file's text intact, not merely return the error.
    EXPECT_EQ(ReadTestFile(CSSFolder() / "Ivory.css"), "body { background: ivory }");

    WriteTestFile(Home() / "Empty.css", "");
    // An empty sheet is a valid copy and gives an empty file rather than an error.
    EXPECT_EQ(CopyCSSFile(Home() / "Empty.css"), kNoErr);
    EXPECT_EQ(ReadTestFile(CSSFolder() / "Empty.css"), "");

    // A missing source or a folder gives kFileNotFoundErr and creates nothing, while a path with
    // no file name, empty or ending in '..', gives kParamErr.
    EXPECT_EQ(CopyCSSFile(Home() / "Missing.css"), kFileNotFoundErr);
    EXPECT_FALSE(fs::exists(CSSFolder() / "Missing.css"));
    EXPECT_EQ(CopyCSSFile(Home() / "Downloads"), kFileNotFoundErr) << "a folder is not a style sheet";
    EXPECT_EQ(CopyCSSFile(""), kParamErr);
    EXPECT_EQ(CopyCSSFile(Home() / ".."), kParamErr);
}

TEST_F(StyleSheets, SpecialSheetIsFoundOnlyInsideTheFolder)
{
    WriteTestFile(CSSFolder() / "+Tech News.css", "h3 { }");
    WriteTestFile(CSSFolder() / "+Science" / "Daily.css", "h3 { }");
    WriteTestFile(SupportFolder() / "+Escape.css", "h3 { }");
    fs::create_directories(CSSFolder() / "+");

    // A name finds '+name.css' only as a whole: "Tech" misses "+Tech News.css". A name with a
    // slash or '..' never leaves the folder, so neither the sheet in the "+Science" subfolder nor
    // the one beside the css folder is found.
    EXPECT_TRUE(HasSpecialStyleSheet("Tech News"));
    EXPECT_FALSE(HasSpecialStyleSheet("Tech"));
    EXPECT_FALSE(HasSpecialStyleSheet(""));
    EXPECT_FALSE(HasSpecialStyleSheet("Science/Daily")) << "a name with a slash names no file of the folder";
    EXPECT_FALSE(HasSpecialStyleSheet("/../../+Escape"));
    fs::create_directories(CSSFolder() / "+Folder.css");
    EXPECT_FALSE(HasSpecialStyleSheet("Folder")) << "a folder is not a style sheet";
}

TEST_F(StyleSheets, MenuListsOnlySheetsTheRecordCanName)
{
    ASSERT_EQ(SetupCSSFiles(), kNoErr);
    // Names are listed without ".css"; longest has kStyleSheetSize - 1 characters, the most the
    // record's field takes, and one more character drops the name from the menu.
    const std::string longest(kStyleSheetSize - 1, 'a');
    const std::vector<std::string> files = {"Mine.css",       "+Tech News.css",  "-Hidden.css", "notes.txt",
                                            longest + ".css", longest + "b.css", ".css"};
    for (const std::string& name : files)
        WriteTestFile(CSSFolder() / name, "h3 { }");
    fs::create_directories(CSSFolder() / "Folder.css");
    std::vector<std::string> names = ListStyleSheetMenuNames();
    for (const char* expected : {"Default", "Night", "Paper", "Mine"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    EXPECT_NE(std::find(names.begin(), names.end(), longest), names.end()) << "25 bytes fit";
    EXPECT_EQ(std::find(names.begin(), names.end(), longest + "b"), names.end()) << "26 bytes do not";
    // Hidden '-' sheets, site-specific '+' sheets, other extensions, folders and the nameless
    // ".css" are all left out, and the list comes back sorted.
    for (const std::string& name : names) {
        EXPECT_NE(name.front(), '+') << name;
        EXPECT_NE(name.front(), '-') << name;
        EXPECT_NE(name, "Folder");
        EXPECT_FALSE(name.empty());
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST_F(StyleSheets, CopyOverAShippedSheetIsRefused)
{
    ASSERT_EQ(SetupCSSFiles(), kNoErr);
    const std::string shipped = Shipped("Default.css");
    fs::path chosen = Home() / "Downloads" / "Default.css";
    WriteTestFile(chosen, "body { color: pink }");
    // A source named like a shipped sheet is refused with kPermissionErr, so neither the shipped
    // copy nor the source changes.
    EXPECT_EQ(CopyCSSFile(chosen), kPermissionErr);
    EXPECT_EQ(ReadTestFile(CSSFolder() / "Default.css"), shipped);
    EXPECT_EQ(ReadTestFile(chosen), "body { color: pink }");
}
