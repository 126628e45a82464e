// Reading "Varnoke.cnfg": ten values, one per line, read in order until one
// is missing or malformed. The values are checked here (encoding names,
// style-sheet name, widths) so that every reader of them may trust them.
#include "settings/Configuration.h"

#include "platform/Encodings.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/UnicodeText.h"
#include "settings/ByteFields.h"
#include "settings/StyleSheets.h"

#include <charconv>
#include <limits>
#include <optional>
#include <vector>

// Replaced wholesale by LoadConfiguration; the accessors' views point into its strings and may no
// longer be valid after the next load.
static VarnokeConfiguration gConfiguration;

// Used only to reject inner white space in a word; lines are already split on LF.
constexpr std::string_view kLineWhiteSpace = " \t\r\v\f"; // a line holds no LF
constexpr size_t kTickerColorComponents = 3;

/* ---- Lines and values ---- */

// The file's non-blank lines, trimmed, in order.
class ConfigurationLines {
public:
    // Splits on LF, trims each piece and drops blank ones, so a blank line never counts as a
    // value: "a\n\n  b  " gives "a" and "b". The views point into `text`, which must outlive this
    // object.
    explicit ConfigurationLines(std::string_view text)
    {
        while (!text.empty()) {
            size_t end = text.find('\n');
            std::string_view line = TrimWhiteSpace(text.substr(0, end));
            if (!line.empty())
                m_lines.push_back(line);
            // A last line without LF ends the loop.
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        }
    }

    // The next line for the value `what`; null (logged) when the file ends.
    std::optional<std::string_view> Next(const char* what)
    {
        // A 1-based count of values asked for, so the messages here and in ReportMalformed name
        // value n.
        ++m_number;
        if (m_number > m_lines.size()) {
            LogFailure("%s has no %s (value %zu); it and the values after it keep their defaults",
                       kConfigurationFileName, what, m_number);
            return std::nullopt;
        }
        return m_lines[m_number - 1];
    }

    void ReportMalformed(const char* what, std::string_view line) const
    {
        LogFailure("%s: %s \"%.*s\" (value %zu) is malformed; it and the values after it keep their defaults",
                   kConfigurationFileName, what, int(line.size()), line.data(), m_number);
    }

private:
    std::vector<std::string_view> m_lines;
    size_t m_number = 0;
};

static std::optional<long> ParseLong(std::string_view text)
{
    text = TrimWhiteSpace(text);
    // from_chars accepts no '+', so one is stripped first: "+12" gives 12, and a lone "+" becomes
    // empty and is refused below.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "12px" fails; values beyond long fail with
    // result_out_of_range.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

static bool ReadWord(ConfigurationLines& lines, const char* what, std::string& field, size_t width)
{
    std::optional<std::string_view> line = lines.Next(what);
    if (!line)
        return false;
    // A word with inner white space is malformed and stops the reading.
    if (line->find_first_of(kLineWhiteSpace) != std::string_view::npos) {
        lines.ReportMalformed(what, *line);
        return false;
    }
    // An overlong word is cut to width - 1 bytes on a UTF-8 boundary.
    field = CutSettingsText(*line, width);
    return true;
}

template <typename Number> static bool ReadNumber(ConfigurationLines& lines, const char* what, Number& field)
{
    std::optional<std::string_view> line = lines.Next(what);
    if (!line)
        return false;
    std::optional<long> value = ParseLong(*line);
    // Range is checked against the field's own type, so 40000 for an int16_t field is refused
    // rather than wrapped.
    if (!value || *value < std::numeric_limits<Number>::min() || *value > std::numeric_limits<Number>::max()) {
        lines.ReportMalformed(what, *line);
        return false;
    }
    field = Number(*value);
    return true;
}

// "red,green,blue"; each number keeps its low 16 bits.
static bool ReadColor(ConfigurationLines& lines, const char* what, RGBColor& field)
{
    std::optional<std::string_view> line = lines.Next(what);
    if (!line)
        return false;
    uint16_t components[kTickerColorComponents] = {};
    std::string_view rest = *line;
    for (size_t index = 0; index < kTickerColorComponents; ++index) {
        size_t comma = rest.find(',');
        bool last = index + 1 == kTickerColorComponents;
        // Exactly two commas: the first two components need one after them and the last must have
        // none, so "1,2" and "1,2,3,4" are both malformed.
        if (last != (comma == std::string_view::npos)) {
            lines.ReportMalformed(what, *line);
            return false;
        }
        std::optional<long> value = ParseLong(rest.substr(0, comma));
        if (!value) {
            lines.ReportMalformed(what, *line);
            return false;
        }
        // Only the low 16 bits are kept: 65537 gives 1, -1 gives 65535.
        components[index] = uint16_t(*value);
        rest = last ? std::string_view() : rest.substr(comma + 1);
    }
    // The field is assigned only after all three parse, so a malformed colour leaves the default.
    field = RGBColor{components[0], components[1], components[2]};
    return true;
}

/* ---- Checks of the values read ---- */

static void CheckEncodingName(std::string& name, const char* what)
{
    // Only success matters; the encoding found is thrown away.
    TextEncodingID encoding = kEncodingUTF8;
    // An empty name is valid and means no default encoding.
    if (name.empty() || EncodingFromCharsetName(name, encoding) == kNoErr)
        return;
    LogFailure("%s: unknown %s \"%s\"; none is used", kConfigurationFileName, what, name.c_str());
    name.clear();
}

static void CheckConfiguration(VarnokeConfiguration& configuration)
{
    CheckEncodingName(configuration.defaultWebEncoding, "web page encoding");
    CheckEncodingName(configuration.defaultRssEncoding, "feed encoding");
    if (!configuration.defaultCSS.empty() && !IsStyleSheetName(configuration.defaultCSS)) {
        LogFailure("%s: style sheet \"%s\" is not a file name; none is used", kConfigurationFileName,
                   configuration.defaultCSS.c_str());
        configuration.defaultCSS.clear();
    }
}

/* ---- Reading ---- */

static void ReadConfigurationValues(ConfigurationLines& lines, VarnokeConfiguration& configuration)
{
    // Each failure stops the chain, leaving this and every later field at its default.
    if (!ReadWord(lines, "help file", configuration.helpName, kHelpNameSize))
        return;
    if (!ReadWord(lines, "home page", configuration.homeURL, kConfigurationURLSize))
        return;
    if (!ReadWord(lines, "submission page", configuration.submitURL, kConfigurationURLSize))
        return;
    if (!ReadNumber(lines, "Roman font", configuration.romanFont))
        return;
    if (!ReadNumber(lines, "Japanese font", configuration.japanFont))
        return;
    if (!ReadColor(lines, "ticker colour", configuration.tickerColor))
        return;
    if (!ReadNumber(lines, "download method", configuration.useCache))
        return;
    if (!ReadWord(lines, "web page encoding", configuration.defaultWebEncoding, kConfigurationEncodingSize))
        return;
    if (!ReadWord(lines, "feed encoding", configuration.defaultRssEncoding, kConfigurationEncodingSize))
        return;
    // The last value; its result is not needed since nothing follows.
    ReadWord(lines, "default style sheet", configuration.defaultCSS, kDefaultCSSSize);
}

VarnokeConfiguration ParseConfiguration(std::string_view text)
{
    VarnokeConfiguration configuration;
    ConfigurationLines lines(text);
    ReadConfigurationValues(lines, configuration);
    // Checks run even when reading stopped early, on whatever values were read.
    CheckConfiguration(configuration);
    return configuration;
}

void LoadConfiguration()
{
    // Reset first, so a missing or unreadable file leaves the defaults rather than a previous
    // load.
    gConfiguration = VarnokeConfiguration();
    std::optional<std::filesystem::path> path = MakeResourcePath(kConfigurationFileName);
    if (!path)
        return;
    std::optional<std::string> text = GetDataFromFile(*path);
    if (!text)
        return;
    gConfiguration = ParseConfiguration(*text);
}

const VarnokeConfiguration& GetConfiguration()
{
    return gConfiguration;
}

/* ---- Accessors ---- */

std::string_view ConfiguredHelpFile()
{
    return gConfiguration.helpName;
}

std::string_view ConfiguredHomeURL()
{
    return gConfiguration.homeURL;
}

std::string_view ConfiguredSubmitURL()
{
    return gConfiguration.submitURL;
}

std::string_view DefaultWebEncoding()
{
    return gConfiguration.defaultWebEncoding;
}

std::string_view DefaultFeedEncoding()
{
    return gConfiguration.defaultRssEncoding;
}

bool UsesFeedCache()
{
    // Any non-zero value, negative included, turns the cache on.
    return gConfiguration.useCache != 0;
}
