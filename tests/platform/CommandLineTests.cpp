// The shared command-line reader: what each kind of argument list gives, and
// that every refusal is one line with exit status 2.
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr CommandLineOption kOptions[] = {
    {"--form", "", "open the form"},
    {"--import", "FILE", "import a list"},
    {"--add-account", "URL USER", "add an account"},
};

constexpr CommandLineSyntax kSyntax{"prog", "[URL...]", 0, 2, "Does things.", kOptions};

CommandLine Parse(const CommandLineSyntax& syntax, std::vector<std::string> arguments)
{
    std::vector<const char*> argv{"prog"};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    return ParseCommandLine(syntax, int(argv.size()), argv.data());
}

TEST(CommandLine, ReadsOptionsValuesAndOperands)
{
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> importValues; // empty: --import not given
        std::vector<std::string> operands;
        bool form;
    } const cases[] = {
        {{}, {}, {}, false},
        {{"feed://h/x"}, {}, {"feed://h/x"}, false},
        {{"--form", "a"}, {}, {"a"}, true},
        {{"--import", "l.opml"}, {"l.opml"}, {}, false},
        {{"--import=l.opml"}, {"l.opml"}, {}, false},
        {{"--import=a=b"}, {"a=b"}, {}, false},
        // A value is taken as given, even when it looks like an option.
        {{"--import", "--form"}, {"--form"}, {}, false},
        {{"--import", "first", "--import", "second"}, {"second"}, {}, false},
        {{"-", "--", "--form"}, {}, {"-", "--form"}, false},
    };
    for (const Case& c : cases) {
        std::string label = c.arguments.empty() ? "(none)" : c.arguments.front();
        CommandLine line = Parse(kSyntax, c.arguments);
        ASSERT_FALSE(line.exitStatus) << label << ": " << line.output;
        EXPECT_EQ(line.operands, c.operands) << label;
        EXPECT_EQ(line.Has("--form"), c.form) << label;
        const std::vector<std::string>* values = line.Values("--import");
        EXPECT_EQ(values != nullptr, !c.importValues.empty()) << label;
        if (values)
            EXPECT_EQ(*values, c.importValues) << label;
    }
}

TEST(CommandLine, TakesEveryValueOfAnOptionOfSeveral)
{
    CommandLine line = Parse(kSyntax, {"--add-account", "https://h/", "joe", "x"});
    ASSERT_FALSE(line.exitStatus) << line.output;
    EXPECT_EQ(*line.Values("--add-account"), (std::vector<std::string>{"https://h/", "joe"}));
    EXPECT_EQ(line.operands, std::vector<std::string>{"x"});
}

TEST(CommandLine, RefusesWithOneLineAndStatusTwo)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string said; // part of the one line
    } const cases[] = {
        {{"--frm"}, "prog: unknown option --frm"},
        {{"-x"}, "unknown option -x"},
        {{"--frm=1"}, "unknown option --frm"},
        {{"--import"}, "--import needs FILE"},
        {{"--add-account", "https://h/"}, "--add-account needs URL USER"},
        {{"--add-account=https://h/"}, "as separate arguments"},
        {{"--form=yes"}, "--form takes no value"},
        {{"a", "b", "c"}, "too many arguments"},
        // An unknown option is refused even after --help's place has passed.
        {{"a", "--bogus", "--help"}, "unknown option --bogus"},
    };
    for (const Case& c : cases) {
        CommandLine line = Parse(kSyntax, c.arguments);
        ASSERT_TRUE(line.exitStatus) << c.said;
        EXPECT_EQ(*line.exitStatus, kUsageExitStatus) << c.said;
        EXPECT_NE(line.output.find(c.said), std::string::npos) << line.output;
        EXPECT_EQ(line.output.find('\n'), line.output.size() - 1) << line.output;
    }
}

TEST(CommandLine, OperandCountsFollowTheSyntax)
{
    constexpr CommandLineSyntax kOne{"dump", "FILE", 1, 1, "Dumps.", {}};
    constexpr CommandLineSyntax kNone{"agent", "", 0, 0, "Runs.", {}};
    constexpr CommandLineSyntax kAny{"many", "[URL...]", 0, kAnyOperandCount, "Many.", {}};
    EXPECT_EQ(Parse(kOne, {}).exitStatus, kUsageExitStatus);
    EXPECT_NE(Parse(kOne, {}).output.find("missing FILE"), std::string::npos);
    EXPECT_FALSE(Parse(kOne, {"f"}).exitStatus);
    EXPECT_EQ(Parse(kOne, {"f", "g"}).exitStatus, kUsageExitStatus);
    EXPECT_NE(Parse(kNone, {"stray"}).output.find("takes no argument stray"), std::string::npos);
    EXPECT_EQ(Parse(kAny, std::vector<std::string>(50, "u")).operands.size(), 50u);
}

TEST(CommandLine, HelpAndVersionEndWithStatusZero)
{
    CommandLine help = Parse(kSyntax, {"feed://h/x", "--help"});
    ASSERT_EQ(help.exitStatus, 0);
    EXPECT_TRUE(help.output.starts_with("usage: prog [OPTION...] [URL...]\nDoes things.\n")) << help.output;
    for (const char* listed : {"--form", "--import FILE", "--add-account URL USER", "--help", "--version"})
        EXPECT_NE(help.output.find(listed), std::string::npos) << listed;

    CommandLine version = Parse(kSyntax, {"--version"});
    ASSERT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.output, "prog " + std::string(GetVarnokeVersion()) + "\n");
    EXPECT_FALSE(GetVarnokeVersion().empty());
}

} // namespace
