// The channel's texts as the subscription stores them: its name, home and
// image addresses, made UTF-8 with their references resolved, whatever the
// document's encoding.
#include "feeds/FeedParsing.h"

#include "feeds/References.h"
#include "feeds/TextEncoding.h"
#include "feeds/TextTools.h"
#include "feeds/UTF8.h"
#include "platform/UnicodeText.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace feedparse {

constexpr size_t kMaxReferenceBytes = 16; // "&", a name or "#x" digits, ";"
constexpr char kFirstPrintable = ' ';

static bool IsReferenceChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
}

// The bytes from the "&" at `amp` that may form one reference.
static std::string_view ReferenceCandidate(std::string_view text, size_t amp)
{
    size_t end = amp + 1;
    while (end < text.size() && end - amp < kMaxReferenceBytes - 1 && IsReferenceChar(text[end]))
        ++end;
    if (end < text.size() && text[end] == ';')
        ++end;
    return text.substr(amp, end - amp);
}

// The reference decoders, each reference on its own: the UTF-8 byte decoder
// names what it cannot write as a numeric reference and the string decoder
// resolves that, so a reference is resolved once ("&amp;#233;" stays
// "&#233;"). A character below the printable range becomes a space.
static void ResolveReferencesToUTF8(TextBuffer& text)
{
    const std::string_view in = text.view();
    if (in.find('&') == kNotFound)
        return;
    std::string out;
    out.reserve(in.size());
    size_t at = 0;
    while (at < in.size()) {
        const size_t amp = in.find('&', at);
        if (amp == kNotFound) {
            out.append(in.substr(at));
            break;
        }
        out.append(in.substr(at, amp - at));
        const std::string_view candidate = ReferenceCandidate(in, amp);
        TextScratch<kMaxReferenceBytes * 2> scratch(candidate);
        HTMLDecodeForUTF8(scratch);
        std::string resolved = FixAllHtmlCharacters(std::string(scratch.view())).value_or(std::string());
        if (resolved == candidate) {
            out.push_back('&');
            at = amp + 1;
            continue;
        }
        for (char& c : resolved) {
            if (uint8_t(c) < uint8_t(kFirstPrintable))
                c = ' ';
        }
        out.append(resolved);
        at = amp + candidate.size();
    }
    text.Assign(out);
}

static void CopyChannelName(TextBuffer& out, std::string_view raw)
{
    char* data = out.data();
    size_t length = 0;
    for (char c : raw) {
        if (c == '<' || length == out.capacity())
            break;
        if (c == '\n' || c == '\r' || c == '\t')
            continue;
        data[length++] = c;
    }
    out.SetSize(length);
}

static void CopyChannelText(TextBuffer& out, std::string_view raw, ChannelTextRule rule)
{
    raw = UnwrapCDATA(JoinElementText(raw, out));
    switch (rule) {
    case ChannelTextRule::kName:
        CopyChannelName(out, raw);
        return;
    case ChannelTextRule::kLine:
        out.Assign(CutAtLineEnd(raw));
        return;
    case ChannelTextRule::kDescription:
        out.Assign(raw);
        return;
    }
}

// Bytes that are not UTF-8 (a wrong declared encoding, an unknown one) are
// replaced, so that a stored name or description is always UTF-8.
static void RepairUTF8(TextBuffer& text)
{
    if (utf8::IsValid(text.view()))
        return;
    text.Assign(DecodeTextBytes(text.view(), kEncodingUTF8).value_or(std::string()));
}

std::string MakeChannelText(std::string_view raw, ChannelTextRule rule, std::string_view encodingName, size_t maxBytes)
{
    TextScratch<kDescriptionBytes> text;
    CopyChannelText(text, raw, rule);
    // Converted before the references are resolved: a reference is ASCII in
    // every encoding, and its character may not exist in the feed's own.
    ConvertToUTF8Encoding(text, encodingName);
    RepairUTF8(text);
    ResolveReferencesToUTF8(text);
    if (rule == ChannelTextRule::kDescription)
        StripCRLFSpace(text);
    std::string result(text.view());
    CutUTF8Text(result, maxBytes);
    return result;
}

std::string MakeChannelURL(std::string_view raw, size_t maxBytes)
{
    TextScratch<kDescriptionBytes> url;
    CopyChannelName(url, UnwrapCDATA(JoinElementText(raw, url)));
    url.Assign(TrimTrailingSpaces(SkipWhiteSpace(url.view())));
    HTMLDecodeForUTF8(url);
    return CutTextToWidth(url.view(), maxBytes);
}

std::string MakeLanguageTag(std::string_view raw)
{
    constexpr size_t kMaxLanguageTagBytes = 15;
    const std::string_view text = TrimTrailingSpaces(SkipWhiteSpace(UnwrapCDATA(SkipWhiteSpace(raw))));
    if (text.empty() || text.size() > kMaxLanguageTagBytes)
        return {};
    std::string tag;
    for (char c : text) {
        if (c >= 'A' && c <= 'Z')
            tag.push_back(char(c - 'A' + 'a'));
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
            tag.push_back(c);
        else if (c == '_')
            tag.push_back('-');
        else
            return {};
    }
    return tag;
}

} // namespace feedparse
