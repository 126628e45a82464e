// Reading a program's options against its table; the help text is made from
// the same table, so that it never lists an option the program does not take.
#include "platform/CommandLine.h"

#include <algorithm>
#include <cstdio>

constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";
constexpr std::string_view kEndOfOptions = "--";
constexpr size_t kHelpColumn = 22; // where the options' help lines start

bool CommandLine::Has(std::string_view name) const
{
    return Values(name) != nullptr;
}

const std::vector<std::string>* CommandLine::Values(std::string_view name) const
{
    auto given =
        std::find_if(options.rbegin(), options.rend(), [name](const GivenOption& o) { return o.name == name; });
    return given == options.rend() ? nullptr : &given->values;
}

static size_t CountValues(std::string_view valueName)
{
    if (valueName.empty())
        return 0;
    return size_t(std::count(valueName.begin(), valueName.end(), ' ')) + 1;
}

static CommandLine Refuse(const CommandLineSyntax& syntax, const std::string& reason)
{
    CommandLine line;
    line.exitStatus = kUsageExitStatus;
    line.output = std::string(syntax.program) + ": " + reason + " (try --help)\n";
    return line;
}

static const CommandLineOption* FindOption(const CommandLineSyntax& syntax, std::string_view name)
{
    auto found = std::find_if(syntax.options.begin(), syntax.options.end(),
                              [name](const CommandLineOption& option) { return option.name == name; });
    return found == syntax.options.end() ? nullptr : &*found;
}

std::string FormatCommandLineHelp(const CommandLineSyntax& syntax)
{
    std::string text = "usage: " + std::string(syntax.program) + " [OPTION...]";
    if (!syntax.operands.empty())
        text += " " + std::string(syntax.operands);
    text += "\n" + std::string(syntax.summary) + "\n";
    auto addLine = [&text](std::string left, std::string_view help) {
        left = "  " + left;
        left.resize(std::max(left.size() + 1, kHelpColumn), ' ');
        text += left + std::string(help) + "\n";
    };
    for (const CommandLineOption& option : syntax.options) {
        std::string left(option.name);
        if (!option.valueName.empty())
            left += " " + std::string(option.valueName);
        addLine(left, option.help);
    }
    addLine(std::string(kHelpOption), "show this text");
    addLine(std::string(kVersionOption), "show the version");
    return text;
}

CommandLine ParseCommandLine(const CommandLineSyntax& syntax, int argc, const char* const* argv)
{
    CommandLine line;
    bool optionsEnded = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index] ? argv[index] : "";
        if (optionsEnded || argument == "-" || !argument.starts_with('-')) {
            line.operands.emplace_back(argument);
            continue;
        }
        if (argument == kEndOfOptions) {
            optionsEnded = true;
            continue;
        }
        if (argument == kHelpOption) {
            CommandLine help;
            help.exitStatus = 0;
            help.output = FormatCommandLineHelp(syntax);
            return help;
        }
        if (argument == kVersionOption) {
            CommandLine version;
            version.exitStatus = 0;
            version.output = std::string(syntax.program) + " " + std::string(GetVarnokeVersion()) + "\n";
            return version;
        }
        const size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        const CommandLineOption* option = FindOption(syntax, name);
        if (!option)
            return Refuse(syntax, "unknown option " + std::string(name));
        GivenOption given{std::string(name), {}};
        const size_t valueCount = CountValues(option->valueName);
        if (equals != std::string_view::npos) {
            if (valueCount == 0)
                return Refuse(syntax, std::string(name) + " takes no value");
            if (valueCount > 1)
                return Refuse(
                    syntax, std::string(name) + " needs " + std::string(option->valueName) + " as separate arguments");
            given.values.emplace_back(argument.substr(equals + 1));
        } else {
            if (argc - 1 - index < int(valueCount))
                return Refuse(syntax, std::string(name) + " needs " + std::string(option->valueName));
            for (size_t value = 0; value < valueCount; ++value)
                given.values.emplace_back(argv[++index]);
        }
        line.options.push_back(std::move(given));
    }
    if (line.operands.size() < syntax.minOperands)
        return Refuse(syntax, "missing " + std::string(syntax.operands));
    if (line.operands.size() > syntax.maxOperands)
        return Refuse(syntax,
                      syntax.maxOperands == 0 ? "takes no argument " + line.operands[syntax.maxOperands]
                                              : "too many arguments");
    return line;
}

std::optional<int> AnswerCommandLine(const CommandLine& line)
{
    if (!line.exitStatus)
        return std::nullopt;
    std::fputs(line.output.c_str(), *line.exitStatus == 0 ? stdout : stderr);
    return line.exitStatus;
}

std::string_view GetVarnokeVersion()
{
    return VARNOKE_VERSION;
}
