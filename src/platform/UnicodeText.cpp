// Case-insensitive search and character-safe cutting for UTF-8 text.
// Folding beyond ASCII is left to Qt's Unicode tables.
#include "platform/UnicodeText.h"
#include "platform/QtText.h"

#include <QString>
#include <algorithm>

static bool IsASCII(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < 0x80; });
}

static char FoldASCII(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool TextContainsIgnoringCase(std::string_view haystack, std::string_view needle)
{
    if (needle.empty())
        return false;
    if (IsASCII(needle) && IsASCII(haystack)) {
        auto found = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                                 [](char a, char b) { return FoldASCII(a) == FoldASCII(b); });
        return found != haystack.end();
    }
    QString folded = ToQString(haystack);
    QString pattern = ToQString(needle);
    return folded.contains(pattern, Qt::CaseInsensitive);
}

static bool IsContinuationByte(uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

static size_t SequenceLength(uint8_t lead)
{
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

void CutUTF8Text(std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return;
    // Only back off when the bytes around the cut really are one UTF-8
    // character split in two; other encodings are cut where asked.
    size_t start = maxBytes;
    while (start > 0 && maxBytes - start < 3 && IsContinuationByte(uint8_t(text[start])))
        --start;
    size_t length = SequenceLength(uint8_t(text[start]));
    bool splitsCharacter = start < maxBytes && length > 1 && start + length > maxBytes && start + length <= text.size();
    for (size_t i = start + 1; splitsCharacter && i < start + length; ++i)
        splitsCharacter = IsContinuationByte(uint8_t(text[i]));
    text.resize(splitsCharacter ? start : maxBytes);
}

std::string_view TrimWhiteSpace(std::string_view text)
{
    size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}

std::string EscapeMarkupText(std::string_view text, MarkupQuotes quotes)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else if (c == '"' && quotes == MarkupQuotes::kEscaped)
            escaped += "&quot;";
        else if (c == '\'' && quotes == MarkupQuotes::kEscaped)
            escaped += "&#39;";
        else
            escaped += c;
    }
    return escaped;
}

std::string CleanUnicodeText(std::string_view text, LineBreaks breaks)
{
    // Qt's decoder turns every byte that begins no whole character into U+FFFD.
    const QString decoded = QString::fromUtf8(text.data(), qsizetype(text.size()));
    QString clean;
    clean.reserve(decoded.size());
    for (QChar c : decoded) {
        const bool lineBreak = c == u'\t' || c == u'\n' || c == u'\r';
        if (lineBreak && breaks == LineBreaks::kKept)
            clean += c;
        else if (lineBreak)
            clean += u' ';
        else if (c.category() != QChar::Other_Control)
            clean += c;
    }
    return clean.toStdString();
}

void AppendUTF8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}
