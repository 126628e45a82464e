// XML property lists, read with Qt's stream reader and written by hand.
#include "platform/PropertyList.h"

#include "platform/UnicodeText.h"

#include <QXmlStreamReader>

#include <charconv>

namespace {

constexpr int kMaximumDepth = 64;

class PlistReader {
public:
    explicit PlistReader(std::string_view xml) : m_xml(QByteArray(xml.data(), qsizetype(xml.size()))) { }

    std::optional<PlistValue> Read(std::string& error)
    {
        if (!NextElement() || m_xml.name() != QLatin1String("plist"))
            return Fail(error, "no plist element");
        if (!NextElement())
            return Fail(error, "an empty plist");
        std::optional<PlistValue> root = ReadValue(0);
        if (!root)
            return Fail(error, m_problem.empty() ? "a malformed value" : m_problem);
        // One value only, then the end of the document: a second value or
        // text after the plist is not a property list we wrote.
        if (NextElement())
            return Fail(error, "more than one value in the plist");
        while (!m_xml.atEnd() && !m_xml.hasError())
            m_xml.readNext();
        if (m_xml.hasError())
            return Fail(error, "malformed XML after the value");
        return root;
    }

private:
    std::optional<PlistValue> Fail(std::string& error, std::string_view what)
    {
        error = std::string(what);
        if (m_xml.hasError())
            error += ": " + m_xml.errorString().toStdString();
        return std::nullopt;
    }

    // Moves to the next start element; false at an end element or the end.
    bool NextElement()
    {
        while (!m_xml.atEnd()) {
            QXmlStreamReader::TokenType token = m_xml.readNext();
            if (token == QXmlStreamReader::StartElement)
                return true;
            if (token == QXmlStreamReader::EndElement || token == QXmlStreamReader::Invalid)
                return false;
        }
        return false;
    }

    // The value whose start element is the current token.
    std::optional<PlistValue> ReadValue(int depth)
    {
        if (depth > kMaximumDepth) {
            m_problem = "nested too deeply";
            return std::nullopt;
        }
        const QStringView name = m_xml.name();
        if (name == QLatin1String("string") || name == QLatin1String("date") || name == QLatin1String("data")) {
            QString text = m_xml.readElementText();
            if (m_xml.hasError())
                return std::nullopt;
            if (name == QLatin1String("data"))
                text.removeIf([](QChar c) { return c.isSpace(); });
            return PlistValue{text.toStdString()};
        }
        if (name == QLatin1String("integer")) {
            std::string text = m_xml.readElementText().trimmed().toStdString();
            int64_t number = 0;
            auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), number);
            if (status != std::errc() || end != text.data() + text.size() || text.empty()) {
                m_problem = "an integer that is not one: " + text.substr(0, 40);
                return std::nullopt;
            }
            return PlistValue{number};
        }
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            bool value = name == QLatin1String("true");
            m_xml.skipCurrentElement();
            return PlistValue{value};
        }
        if (name == QLatin1String("array")) {
            PlistArray array;
            while (NextElement()) {
                std::optional<PlistValue> element = ReadValue(depth + 1);
                if (!element)
                    return std::nullopt;
                array.push_back(std::move(*element));
            }
            if (m_xml.hasError())
                return std::nullopt;
            return PlistValue{std::move(array)};
        }
        if (name == QLatin1String("dict")) {
            PlistDictionary dictionary;
            while (NextElement()) {
                if (m_xml.name() != QLatin1String("key")) {
                    m_problem = "a dictionary value without its key";
                    return std::nullopt;
                }
                std::string key = m_xml.readElementText().toStdString();
                if (!NextElement()) {
                    m_problem = "the key " + key.substr(0, 40) + " without a value";
                    return std::nullopt;
                }
                std::optional<PlistValue> element = ReadValue(depth + 1);
                if (!element)
                    return std::nullopt;
                dictionary.push_back({std::move(key), std::move(*element)});
            }
            if (m_xml.hasError())
                return std::nullopt;
            return PlistValue{std::move(dictionary)};
        }
        m_problem = "an unknown element " + name.toString().left(40).toStdString();
        return std::nullopt;
    }

    QXmlStreamReader m_xml;
    std::string m_problem;
};

// Whether XML 1.0 allows `c` in a document at all; no reference can carry
// the others (NUL, most control characters, U+FFFE, U+FFFF).
bool IsXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
        (c >= 0x10000 && c <= 0x10FFFF);
}

// The text as XML may carry it: characters XML forbids are dropped and bytes
// that begin no whole UTF-8 character become U+FFFD, so that a stray control
// character in a headline never makes the whole document unreadable.
std::string KeepXmlCharacters(std::string_view text)
{
    bool plain = true;
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || (byte < 0x20 && c != '\t' && c != '\n' && c != '\r')) {
            plain = false;
            break;
        }
    }
    if (plain)
        return std::string(text);
    const QString decoded = QString::fromUtf8(text.data(), qsizetype(text.size()));
    QString kept;
    kept.reserve(decoded.size());
    for (char32_t c : decoded.toUcs4()) {
        if (IsXmlCharacter(c))
            kept += QString::fromUcs4(&c, 1);
    }
    return kept.toStdString();
}

// XML readers turn a CR (and CR LF) in text into LF, so a CR is written as
// its reference to read back as itself.
void AppendEscaped(std::string& out, std::string_view text)
{
    for (char c : EscapeMarkupText(KeepXmlCharacters(text), MarkupQuotes::kKept)) {
        if (c == '\r')
            out += "&#13;";
        else
            out += c;
    }
}

void AppendValue(std::string& out, const PlistValue& value, int depth)
{
    std::string indent(size_t(depth), '\t');
    out += indent;
    if (const std::string* text = value.AsString()) {
        out += "<string>";
        AppendEscaped(out, *text);
        out += "</string>\n";
    } else if (const int64_t* number = value.AsInteger()) {
        out += "<integer>" + std::to_string(*number) + "</integer>\n";
    } else if (const bool* flag = value.AsBoolean()) {
        out += *flag ? "<true/>\n" : "<false/>\n";
    } else if (const PlistArray* array = value.AsArray()) {
        if (array->empty()) {
            out += "<array/>\n";
            return;
        }
        out += "<array>\n";
        for (const PlistValue& element : *array)
            AppendValue(out, element, depth + 1);
        out += indent + "</array>\n";
    } else if (const PlistDictionary* dictionary = value.AsDictionary()) {
        if (dictionary->empty()) {
            out += "<dict/>\n";
            return;
        }
        out += "<dict>\n";
        for (const auto& [key, element] : *dictionary) {
            out += indent + "\t<key>";
            AppendEscaped(out, key);
            out += "</key>\n";
            AppendValue(out, element, depth + 1);
        }
        out += indent + "</dict>\n";
    }
}

} // namespace

const PlistValue* PlistValue::Find(std::string_view key) const
{
    const PlistDictionary* dictionary = AsDictionary();
    if (!dictionary)
        return nullptr;
    for (const auto& [name, element] : *dictionary) {
        if (name == key)
            return &element;
    }
    return nullptr;
}

std::optional<PlistValue> ParsePropertyList(std::string_view xml, std::string* error)
{
    std::string problem;
    std::optional<PlistValue> root = PlistReader(xml).Read(problem);
    if (!root && error)
        *error = problem;
    return root;
}

std::string WritePropertyList(const PlistValue& root)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    AppendValue(out, root, 0);
    out += "</plist>\n";
    return out;
}
