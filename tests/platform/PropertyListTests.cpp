// Property lists: what we write another reader reads back (Python's plistlib
// stands for the other programs), what others write we read, and damaged
// lists are refused with a reason instead of half read.
#include "TestSupport.h"

#include "platform/Files.h"
#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string RunPython(const std::string& script)
{
    std::string output;
    FILE* pipe = ::popen(("python3 -c '" + script + "'").c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

} // namespace

TEST(PropertyList, RoundTripsThroughAnotherReader)
{
    ScratchFolder folder;
    PlistDictionary order;
    order.push_back({"subject", PlistValue{std::string("Ferries <resume> & \"run\" \xC3\xA9t\xC3\xA9")}});
    order.push_back({"count", PlistValue{int64_t(-42)}});
    order.push_back({"big", PlistValue{int64_t(1) << 40}});
    order.push_back({"urgent", PlistValue{true}});
    order.push_back({"words", PlistValue{PlistArray{PlistValue{std::string("a")}, PlistValue{std::string()}}}});
    order.push_back({"empty", PlistValue{PlistDictionary{}}});
    std::string written = WritePropertyList(PlistValue{order});
    std::filesystem::path file = folder / "order.plist";
    ASSERT_EQ(PutDataToFile(file, written), kNoErr);

    std::string seen = RunPython("import plistlib,json;print(json.dumps(plistlib.load(open(\"" + file.string() +
                                 "\",\"rb\")),sort_keys=True))");
    EXPECT_EQ(seen,
              "{\"big\": 1099511627776, \"count\": -42, \"empty\": {}, \"subject\": \"Ferries <resume> & "
              "\\\"run\\\" \\u00e9t\\u00e9\", \"urgent\": true, \"words\": [\"a\", \"\"]}\n");

    // And what that reader writes, with its own header and layout, reads back.
    std::filesystem::path theirs = folder / "theirs.plist";
    RunPython(
        "import plistlib;plistlib.dump({\"list\":[\"x\",3,False],\"name\":\"N\\u00e4me\",\"blob\":b\"hi\"},open(\"" +
        theirs.string() + "\",\"wb\"))");
    std::optional<std::string> text = GetDataFromFile(theirs);
    ASSERT_TRUE(text);
    std::optional<PlistValue> read = ParsePropertyList(*text);
    ASSERT_TRUE(read);
    ASSERT_NE(read->Find("name"), nullptr);
    EXPECT_EQ(*read->Find("name")->AsString(), "N\xC3\xA4me");
    const PlistArray* list = read->Find("list")->AsArray();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ(*(*list)[1].AsInteger(), 3);
    EXPECT_FALSE(*(*list)[2].AsBoolean());
    EXPECT_EQ(*read->Find("blob")->AsString(), "aGk=") << "data is kept as its text";

    std::optional<PlistValue> again = ParsePropertyList(written);
    ASSERT_TRUE(again);
    EXPECT_EQ(WritePropertyList(*again), written);
}

TEST(PropertyList, DamagedListsAreRefusedWithTheirReason)
{
    std::string deep = "<plist>";
    for (int n = 0; n < 100; ++n)
        deep += "<array>";
    for (int n = 0; n < 100; ++n)
        deep += "</array>";
    deep += "</plist>";
    struct Case {
        const char* what;
        std::string text;
    } const cases[] = {
        {"not XML", "words words"},
        {"another root", "<?xml version=\"1.0\"?><html><body/></html>"},
        {"an empty plist", "<plist version=\"1.0\"></plist>"},
        {"cut short", "<plist><array><string>a</string>"},
        {"an unknown element", "<plist><array><real>1.5</real></array></plist>"},
        {"a value without its key", "<plist><dict><string>a</string></dict></plist>"},
        {"a key without a value", "<plist><dict><key>a</key></dict></plist>"},
        {"a number that is not one", "<plist><integer>12x</integer></plist>"},
        {"a number out of range", "<plist><integer>99999999999999999999</integer></plist>"},
        {"nested too deep", deep},
        {"two values", "<plist><string>a</string><string>b</string></plist>"},
        {"the end tag missing", "<plist><string>a</string>"},
        {"more after the end", "<plist><string>a</string></plist><plist/>"},
        {"a NUL inside", std::string("<plist><string>a\0b</string></plist>", 36)},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ParsePropertyList(c.text, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// XML readers make every line break LF: a CR written as it stands would come
// back as LF, and CR LF as one LF.
TEST(PropertyList, LineBreaksOfEveryKindReadBackAsWritten)
{
    const std::string texts[] = {"a\r\nb", "a\rb", "a\nb", "\r", "tab\there"};
    for (const std::string& text : texts) {
        std::optional<PlistValue> back = ParsePropertyList(WritePropertyList(PlistValue{text}));
        ASSERT_TRUE(back && back->AsString());
        EXPECT_EQ(*back->AsString(), text);
    }
}

// What XML cannot carry at all is dropped from the text, never left in to
// make the whole list unreadable; markup characters and other scripts pass.
TEST(PropertyList, TextXmlCannotCarryIsDroppedAndTheRestReadsBack)
{
    struct Case {
        std::string given;
        std::string back;
    } const cases[] = {
        {"AT&T <b> \"x\" 'y' > z", "AT&T <b> \"x\" 'y' > z"},
        {std::string("a\0b", 3), "ab"},
        {"bell\x07 escape\x1B form\x0C", "bell escape form"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF end", " end"}, // U+FFFE, U+FFFF
        {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\xB0",
         "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\xB0"},
        {"cut \xC3", "cut \xEF\xBF\xBD"}, // half a character
    };
    for (const Case& c : cases) {
        PlistDictionary order;
        order.push_back({"key\x01" + c.given, PlistValue{c.given}});
        std::string error;
        std::optional<PlistValue> back = ParsePropertyList(WritePropertyList(PlistValue{order}), &error);
        ASSERT_TRUE(back) << error;
        const PlistDictionary* read = back->AsDictionary();
        ASSERT_TRUE(read && read->size() == 1u);
        EXPECT_EQ(read->front().key, "key" + c.back);
        ASSERT_TRUE(read->front().value.AsString());
        EXPECT_EQ(*read->front().value.AsString(), c.back);
    }
}
