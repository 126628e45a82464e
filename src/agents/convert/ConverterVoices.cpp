// Choosing the voice: the feed's language first, the text's script second.
#include "agents/convert/ConverterVoices.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <sstream>

namespace {

std::string LowerTag(std::string_view tag)
{
    std::string lower;
    for (char c : tag) {
        if (c == '_')
            c = '-';
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

// The next code point of UTF-8 `text` from `at`, advancing it; a byte that
// begins no whole character answers 0xFFFD and advances by one.
char32_t NextCodePoint(std::string_view text, size_t& at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + size_t(length) > text.size()) {
        ++at;
        return 0xFFFD;
    }
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + size_t(i)]);
        if ((next & 0xC0) != 0x80) {
            ++at;
            return 0xFFFD;
        }
        code = (code << 6) | (next & 0x3F);
    }
    at += size_t(length);
    return code;
}

struct ScriptRange {
    char32_t first;
    char32_t last;
    const char* language;
};

// Letters only: digits, punctuation and symbols say nothing of the language.
constexpr std::array kScriptRanges{
    ScriptRange{U'A', U'Z', "en"},      ScriptRange{U'a', U'z', "en"},     ScriptRange{0x00C0, 0x024F, "en"},
    ScriptRange{0x0370, 0x03FF, "el"},  ScriptRange{0x0400, 0x052F, "ru"}, ScriptRange{0x0590, 0x05FF, "he"},
    ScriptRange{0x0600, 0x06FF, "ar"},  ScriptRange{0x0900, 0x097F, "hi"}, ScriptRange{0x0E00, 0x0E7F, "th"},
    ScriptRange{0x1100, 0x11FF, "ko"},  ScriptRange{0x3040, 0x30FF, "ja"}, ScriptRange{0x3400, 0x4DBF, "cmn"},
    ScriptRange{0x4E00, 0x9FFF, "cmn"}, ScriptRange{0xAC00, 0xD7AF, "ko"},
};

} // namespace

std::set<std::string> ParseEspeakVoiceList(std::string_view listing)
{
    std::set<std::string> voices;
    std::istringstream lines{std::string(listing)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string priority;
        std::string name;
        if (!(fields >> priority >> name))
            continue;
        // The heading ("Pty Language ...") and anything else whose first
        // column is no number is not a voice.
        if (priority.empty() || !std::all_of(priority.begin(), priority.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c));
            }))
            continue;
        voices.insert(LowerTag(name));
        // The languages a voice also speaks follow as "(en 2)(zh 5)".
        std::string rest;
        std::getline(fields, rest);
        for (size_t open = rest.find('('); open != std::string::npos; open = rest.find('(', open + 1)) {
            // "(en 2)", never the "(Mandarin)" of a voice's own name.
            const size_t end = rest.find_first_of(" )", open + 1);
            if (end != std::string::npos && end > open + 1 && rest[end] == ' ' && end + 1 < rest.size() &&
                std::isdigit(static_cast<unsigned char>(rest[end + 1])))
                voices.insert(LowerTag(std::string_view(rest).substr(open + 1, end - open - 1)));
        }
    }
    return voices;
}

std::string GuessLanguageFromScript(std::string_view text)
{
    std::map<std::string, size_t> counts;
    for (size_t at = 0; at < text.size();) {
        const char32_t code = NextCodePoint(text, at);
        for (const ScriptRange& range : kScriptRanges) {
            if (code >= range.first && code <= range.last) {
                ++counts[range.language];
                break;
            }
        }
    }
    // Japanese writes Han with kana; any kana makes Han Japanese.
    if (counts.count("ja") && counts.count("cmn")) {
        counts["ja"] += counts["cmn"];
        counts.erase("cmn");
    }
    std::string best;
    size_t most = 0;
    for (const auto& [language, count] : counts) {
        if (count > most) {
            best = language;
            most = count;
        }
    }
    return best;
}

std::string ChooseVoice(std::string_view language, std::string_view text, const std::set<std::string>& voices)
{
    const std::string tag = LowerTag(language);
    if (!tag.empty()) {
        if (voices.count(tag))
            return tag;
        const std::string primary = tag.substr(0, tag.find('-'));
        if (voices.count(primary))
            return primary;
    }
    const std::string guessed = GuessLanguageFromScript(text);
    if (!guessed.empty() && voices.count(guessed))
        return guessed;
    return voices.count("en") ? "en" : std::string();
}
