// The JSON reader: documents of every value kind read into the tree (shown
// here in a compact form of the test's own), escapes and UTF-8, members in
// document order, documents outside the grammar refused with a reason and a
// place, and the nesting limit.
#include "platform/Json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tree in one line: strings quoted as they are, numbers as written with
// their double after "=", objects as {key:value,...}.
std::string Show(const JsonValue& value)
{
    if (value.IsNull())
        return "null";
    if (const bool* boolean = value.AsBoolean())
        return *boolean ? "true" : "false";
    if (const JsonNumber* number = value.AsNumber()) {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", number->value);
        return number->text + "=" + text;
    }
    if (const std::string* text = value.AsString())
        return "'" + *text + "'";
    std::string out;
    if (const JsonArray* array = value.AsArray()) {
        out = "[";
        for (const JsonValue& element : *array)
            out += (out.size() > 1 ? "," : "") + Show(element);
        return out + "]";
    }
    out = "{";
    for (const JsonMember& member : *value.AsObject())
        out += (out.size() > 1 ? "," : "") + member.key + ":" + Show(member.value);
    return out + "}";
}

TEST(Json, ReadsDocumentsIntoTheTree)
{
    struct Case {
        std::string label;
        std::string document;
        std::string shown;
    } const cases[] = {
        {"scalars at the top", " true ", "true"},
        {"null", "null", "null"},
        {"numbers keep their text", "[0, -0, 12, -3.25, 1e3, 2E-2, 1.5e+2]",
         "[0=0,-0=-0,12=12,-3.25=-3.25,1e3=1000,2E-2=0.02,1.5e+2=150]"},
        {"a number too small to tell from zero", "1e-400", "1e-400=0"},
        {"a long small number is no overflow", "0.0000000000000000000000000000000000000001e-300",
         "0.0000000000000000000000000000000000000001e-300=0"},
        {"members in document order, duplicates kept", R"({"z":1,"a":{},"z":[]})", "{z:1=1,a:{},z:[]}"},
        {"every escape", R"("\"\\\/\b\f\n\r\t")", "'\"\\/\b\f\n\r\t'"},
        {"a Unicode escape", R"("caf\u00e9 \u00E9")", "'café é'"},
        {"a surrogate pair is one character", R"("\ud83d\ude00")", "'\xF0\x9F\x98\x80'"},
        {"lone surrogates become U+FFFD", R"(["\ud83d", "\ude00x", "\ud83d\u0041"])",
         "['\xEF\xBF\xBD','\xEF\xBF\xBDx','\xEF\xBF\xBD"
         "A']"},
        {"raw UTF-8 is kept", "\"日本 ☕\"", "'日本 ☕'"},
        {"bytes that are not UTF-8 become U+FFFD", "\"a\xFF\xC3(\xED\xA0\x80\"",
         "'a\xEF\xBF\xBD\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD'"},
        {"an escaped NUL is an ordinary byte", R"("a\u0000b")", std::string("'a\0b'", 5)},
        {"a byte-order mark and white space around", "\xEF\xBB\xBF \r\n\t{}\n", "{}"},
        {"empty containers and nesting", R"([[], {}, [{"a": [null]}]])", "[[],{},[{a:[null]}]]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        JsonError error;
        std::optional<JsonValue> value = ParseJson(c.document, &error);
        ASSERT_TRUE(value) << error.reason << " at " << error.offset;
        EXPECT_EQ(Show(*value), c.shown);
    }
}

TEST(Json, RefusesDocumentsOutsideTheGrammarWithTheirPlace)
{
    struct Case {
        std::string document;
        std::string reason; // a part of the reason given
        size_t offset;
        size_t line;
        size_t column;
    } const cases[] = {
        {"", "ends where a value belongs", 0, 1, 1},
        {"   ", "ends where a value belongs", 3, 1, 4},
        {"<rss/>", "not a JSON value", 0, 1, 1},
        {"{\n  \"a\": 1,\n}", "string key", 12, 3, 1},
        {"[1, 2,]", "not a JSON value", 6, 1, 7},
        {"[1 2]", "\",\" between", 3, 1, 4},
        {"{'a': 1}", "string key", 1, 1, 2},
        {"{\"a\" 1}", "\":\" after", 5, 1, 6},
        {"// note\n{}", "not a JSON value", 0, 1, 1},
        {"{} {}", "text after", 3, 1, 4},
        {"[01]", "leading zero", 2, 1, 3},
        {"[1.]", "after its \".\"", 3, 1, 4},
        {"[-]", "needs a digit", 2, 1, 3},
        {"[1e]", "exponent", 3, 1, 4},
        {"[.5]", "not a JSON value", 1, 1, 2},
        {"[1e400]", "range of a double", 1, 1, 2},
        {"[-123456789e999]", "range of a double", 1, 1, 2},
        {"[NaN]", "not a JSON value", 1, 1, 2},
        {"[tru]", "not a JSON value", 1, 1, 2},
        {"\"open", "closing quote", 5, 1, 6},
        {"\"tab\there\"", "control character", 4, 1, 5},
        {"\"line\nbreak\"", "control character", 5, 1, 6},
        {R"("\x41")", "broken escape", 1, 1, 2},
        {R"("\u12G4")", "broken escape", 1, 1, 2},
        {R"("\u12")", "broken escape", 1, 1, 2},
        {R"("\ud83d\u12")", "broken escape", 1, 1, 2},
        {"[1, 2", "\",\" between", 5, 1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        JsonError error;
        EXPECT_FALSE(ParseJson(c.document, &error));
        EXPECT_NE(error.reason.find(c.reason), std::string::npos) << error.reason;
        EXPECT_EQ(error.offset, c.offset);
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.column, c.column);
    }
    EXPECT_FALSE(ParseJson("[1,]")) << "the error is optional";
}

TEST(Json, RefusesNestingDeeperThanTheLimit)
{
    const auto nested = [](size_t depth, std::string_view open, std::string_view close) {
        std::string document;
        for (size_t i = 0; i < depth; ++i)
            document += open;
        for (size_t i = 0; i < depth; ++i)
            document += close;
        return document;
    };
    EXPECT_TRUE(ParseJson(nested(kMaxJsonDepth, "[", "]")));
    EXPECT_TRUE(ParseJson(nested(kMaxJsonDepth, "{\"a\":", "}").replace(kMaxJsonDepth * 5, 0, "1")));
    for (size_t depth : {kMaxJsonDepth + 1, size_t(1'000'000)}) {
        SCOPED_TRACE(depth);
        JsonError error;
        EXPECT_FALSE(ParseJson(nested(depth, "[", "]"), &error));
        EXPECT_EQ(error.reason, "nested too deeply");
        EXPECT_EQ(error.offset, kMaxJsonDepth);
        EXPECT_FALSE(ParseJson(nested(depth, "{\"a\":[", "]}"), &error));
        EXPECT_EQ(error.reason, "nested too deeply");
    }
}

TEST(Json, AnswersMembersAndIntegers)
{
    std::optional<JsonValue> root = ParseJson(R"({"n": 9007199254740993, "s": "x", "s": "y", "f": 1.5,
        "e": 1e2, "big": 99999999999999999999, "neg": -42, "list": [1]})");
    ASSERT_TRUE(root);
    ASSERT_NE(root->Find("n"), nullptr);
    EXPECT_EQ(root->Find("n")->AsInteger(), 9007199254740993) << "exact beyond a double's 53 bits";
    EXPECT_EQ(*root->FindString("s"), "x") << "the first of duplicate members";
    EXPECT_EQ(root->FindString("n"), nullptr) << "not a string";
    EXPECT_EQ(root->FindString("missing"), nullptr);
    EXPECT_EQ(root->Find("f")->AsInteger(), std::nullopt);
    EXPECT_EQ(root->Find("e")->AsInteger(), std::nullopt);
    EXPECT_EQ(root->Find("big")->AsInteger(), std::nullopt);
    EXPECT_EQ(root->Find("neg")->AsInteger(), -42);
    EXPECT_EQ(root->Find("s")->AsInteger(), std::nullopt);
    EXPECT_EQ(root->Find("list")->Find("0"), nullptr) << "an array has no members";
    EXPECT_EQ(root->Find("list")->AsArray()->size(), 1u);
}

} // namespace
