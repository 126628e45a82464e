// The command line every program of the system reads the same way: --help
// and --version are answered and end the program, an unknown option or a
// missing value is refused with one line and exit status 2, "--" ends the
// options. Each program gives its options as a table:
//     constexpr CommandLineOption kOptions[] = {{"--form", "", "open the manual form"}};
//     CommandLine line = ParseCommandLine({"quenlo", "", 0, 0, "The mail agent.", kOptions}, argc, argv);
//     if (std::optional<int> status = AnswerCommandLine(line)) return *status;
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr int kUsageExitStatus = 2;

struct CommandLineOption {
    std::string_view name;      // "--import"
    std::string_view valueName; // "FILE", "URL USER" (one value a word); empty for a plain switch
    std::string_view help;      // one line for --help
};

struct CommandLineSyntax {
    std::string_view program;  // the name the messages begin with
    std::string_view operands; // how --help shows them, "[URL...]"; empty when none are taken
    size_t minOperands = 0;
    size_t maxOperands = 0; // kAnyOperandCount for no limit
    std::string_view summary;
    std::span<const CommandLineOption> options;
};

constexpr size_t kAnyOperandCount = static_cast<size_t>(-1);

struct GivenOption {
    std::string name;
    std::vector<std::string> values;
};

struct CommandLine {
    // Set when the program ends at once with this status, after printing
    // `output` (to standard output for 0, standard error otherwise).
    std::optional<int> exitStatus;
    std::string output;
    std::vector<GivenOption> options; // in the order given
    std::vector<std::string> operands;

    bool Has(std::string_view name) const;
    // The values of the last time `name` was given; null when it was not.
    const std::vector<std::string>* Values(std::string_view name) const;
};

// Reads argv[1..argc-1] against the syntax. "--name=value" is the same as
// "--name value" for an option of one value. A lone "-" is an operand.
CommandLine ParseCommandLine(const CommandLineSyntax& syntax, int argc, const char* const* argv);

// Prints what the line asks to print and answers its exit status; null when
// the program goes on.
std::optional<int> AnswerCommandLine(const CommandLine& line);

// The --help text of a syntax.
std::string FormatCommandLineHelp(const CommandLineSyntax& syntax);

// The system's version, "0.1.0".
std::string_view GetVarnokeVersion();
