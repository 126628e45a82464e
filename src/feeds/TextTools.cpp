// In-place text transforms over a TextBuffer. Every transform here only
// shortens its text, so each reads ahead of where it writes in the same
// buffer: one forward pass, spans without anything to change moved as blocks.
#include "feeds/TextTools.h"

#include "feeds/ByteScan.h"
#include "feeds/UTF8.h"
#include "platform/Log.h"

#include <algorithm>

using bytescan::StartsWith;
using bytescan::StartsWithIgnoringCase;

// The markers StripCDATA, StripCDATAMore and JoinCDATA look for. Matching is exact and
// case-sensitive, since find compares bytes.
constexpr std::string_view kCDATABegin = "<![CDATA[";
constexpr std::string_view kCDATAEnd = "]]>";

// The escaped-HTML prefixes, each beginning with an escaped "<".
constexpr std::string_view kEncodedTagOpen = "&lt;";
// These are matched with starts_with, so case counts: "&LT;p&gt;" is no escaped tag. "&lt;div "
// needs its space, so "&lt;div&gt;" does not match.
constexpr std::string_view kPEncodedTAG = "&lt;p&gt;";
constexpr std::string_view kDivEncodedTAG = "&lt;div ";
constexpr std::string_view kAnchorEncodedTAG = "&lt;a href=";
constexpr std::string_view kCenterEncodedTAG = "&lt;center&gt;";
constexpr std::string_view kFontEncodedTAG = "&lt;font size=";

// Guards the early return in IsBeginningWithEncodedTAG. A new prefix not beginning "&lt;" could
// never match behind that test, so the build fails instead.
static_assert(kPEncodedTAG.starts_with(kEncodedTagOpen) && kDivEncodedTAG.starts_with(kEncodedTagOpen) &&
                  kAnchorEncodedTAG.starts_with(kEncodedTagOpen) && kCenterEncodedTAG.starts_with(kEncodedTagOpen) &&
                  kFontEncodedTAG.starts_with(kEncodedTagOpen),
              "the quick test is a prefix of every escaped tag");

// The substitute headline is also cut to the headline's capacity, whichever is smaller.
constexpr size_t kMaxSubstituteHeadlineBytes = 255;
// The counts are bytes already copied. In "Hi, there" the comma comes after 2 bytes and stays,
// while a comma after the eleventh byte ends the headline.
constexpr size_t kHeadlineClauseBytes = 10; // past this, "." and "," end the headline
constexpr size_t kHeadlinePhraseBytes = 64; // past this, spaces, ":", "&", "!" and "?" do

// Writes into the text it reads, never ahead of the reading: `Copy` moves
// the bytes from the read position on as one block.
class InPlaceWriter {
public:
    // Output and input start together, and only CopyTo and Replace advance the output, never past
    // the input. So every write lands on bytes already read.
    explicit InPlaceWriter(TextBuffer& text)
        : m_text(text), m_in(text.data()), m_end(text.data() + text.size()), m_out(text.data())
    {
    }

    const char* in() const { return m_in; }
    const char* end() const { return m_end; }
    bool AtEnd() const { return m_in >= m_end; }

    // Keeps the input up to `to`.
    void CopyTo(const char* to)
    {
        // `to` must lie between the read position and the end; a pointer behind the read position
        // would wrap this size_t length.
        const size_t length = size_t(to - m_in);
        // Until something has been dropped, output and input coincide and the bytes already sit
        // where they belong, so the move is skipped.
        if (m_out != m_in && length > 0)
            std::memmove(m_out, m_in, length);
        m_out += length;
        m_in = to;
    }
    // Drops `length` input bytes.
    void Skip(size_t length) { m_in += std::min(length, size_t(m_end - m_in)); }
    // Writes `text` in place of `consumed` input bytes; never longer.
    void Replace(size_t consumed, std::string_view text)
    {
        // A replacement longer than `consumed` would write over input not yet read. Every caller
        // here writes at most what it consumes: "<br>" is 4 bytes and becomes "\r", and "</p>" is
        // 4 and becomes "\r\r".
        std::memmove(m_out, text.data(), text.size());
        m_out += text.size();
        Skip(consumed);
    }
    void Finish()
    {
        // Finish copies the unread tail and sets the fill. Until it is called, the TextBuffer's
        // size still covers stale bytes past the output.
        CopyTo(m_end);
        m_text.SetSize(size_t(m_out - m_text.data()));
    }

private:
    TextBuffer& m_text;
    const char* m_in;
    const char* m_end;
    char* m_out;
};

/* ---- Whole documents ---- */

void RepairNullChars(std::string& data)
{
    // A single trailing NUL is dropped rather than turned into a space, and it is not counted in
    // the log.
    if (!data.empty() && data.back() == '\0')
        data.pop_back();
    size_t count = 0;
    for (char& c : data) {
        if (c != '\0')
            continue;
        // Each inner NUL becomes a space, so the length and the offsets of all other bytes stay as
        // they were.
        c = ' ';
        ++count;
    }
    if (count > 0)
        LogFailure("Illegal null char is found. (%zu)", count);
}

/* ---- CDATA sections ---- */

void StripCDATA(TextBuffer& text)
{
    std::string_view view = text.view();
    // Only spaces are skipped before the marker, not tabs or line breaks. With no other byte,
    // start becomes the size and the comparison fails.
    const size_t start = std::min(view.find_first_not_of(' '), view.size());
    if (view.substr(start, kCDATABegin.size()) != kCDATABegin)
        return;
    const size_t contentStart = start + kCDATABegin.size();
    // An unclosed section runs to the end. Example: "  <![CDATA[abc]]>x" has start 2 and content
    // [11,14), and becomes "  abc": the leading spaces stay and everything after "]]>" goes.
    const size_t contentEnd = std::min(view.find(kCDATAEnd, contentStart), view.size());
    std::memmove(text.data() + start, text.data() + contentStart, contentEnd - contentStart);
    text.SetSize(start + contentEnd - contentStart);
}

bool StripCDATAMore(TextBuffer& text)
{
    std::string_view view = text.view();
    // Unlike JoinCDATA, only the sections' contents survive; text before the first section and
    // between sections is dropped. Example: "a<![CDATA[b]]>c<![CDATA[d]]>" becomes "bd".
    size_t begin = view.find(kCDATABegin);
    if (begin == std::string_view::npos)
        return false;
    char* out = text.data();
    while (begin != std::string_view::npos) {
        const size_t contentStart = begin + kCDATABegin.size();
        // `view` still reads the original bytes ahead. The output never passes contentStart, so
        // later searches run over unwritten input.
        const size_t contentEnd = std::min(view.find(kCDATAEnd, contentStart), view.size());
        std::memmove(out, text.data() + contentStart, contentEnd - contentStart);
        out += contentEnd - contentStart;
        // An unclosed section ends the loop here, with its content running to the text's end.
        if (contentEnd == view.size())
            break;
        begin = view.find(kCDATABegin, contentEnd + kCDATAEnd.size());
    }
    text.SetSize(size_t(out - text.data()));
    return true;
}

static bool IsBlank(std::string_view text)
{
    // Blank means only space, tab, CR or LF; an empty span counts as blank.
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool JoinCDATA(TextBuffer& text)
{
    const std::string_view view = text.view();
    size_t begin = view.find(kCDATABegin);
    if (begin == std::string_view::npos)
        return false;
    // The first section is found once, whichever way the text goes: a
    // description in CDATA is mostly one long section.
    size_t contentStart = begin + kCDATABegin.size();
    size_t contentEnd = std::min(view.find(kCDATAEnd, contentStart), view.size());
    size_t at = std::min(contentEnd + kCDATAEnd.size(), view.size());
    // Example: " <![CDATA[hi]]>\n" has blank text on both sides, so the text becomes "hi" alone
    // and the surrounding white space goes too.
    if (IsBlank(view.substr(0, begin)) && IsBlank(view.substr(at))) {
        std::memmove(text.data(), text.data() + contentStart, contentEnd - contentStart);
        text.SetSize(contentEnd - contentStart);
        return true;
    }
    // Mixed: the markers go and everything else stays, in order. The text
    // only shrinks, so what is still to be read is never written over.
    char* out = text.data() + begin;
    for (;;) {
        std::memmove(out, text.data() + contentStart, contentEnd - contentStart);
        out += contentEnd - contentStart;
        // The search runs from `at`, past the previous "]]>", so the text between sections is
        // copied as it is. Example: "x<![CDATA[a]]>y" becomes "xay".
        begin = view.find(kCDATABegin, at);
        const size_t outsideEnd = begin == std::string_view::npos ? view.size() : begin;
        std::memmove(out, text.data() + at, outsideEnd - at);
        out += outsideEnd - at;
        if (begin == std::string_view::npos)
            break;
        contentStart = begin + kCDATABegin.size();
        contentEnd = std::min(view.find(kCDATAEnd, contentStart), view.size());
        at = std::min(contentEnd + kCDATAEnd.size(), view.size());
    }
    text.SetSize(size_t(out - text.data()));
    return true;
}

/* ---- Markup and line ends ---- */

bool IsBeginningWithEncodedTAG(std::string_view text)
{
    // Every prefix begins "&lt;": most texts are told apart on that.
    if (!text.starts_with(kEncodedTagOpen))
        return false;
    for (std::string_view prefix :
         {kPEncodedTAG, kDivEncodedTAG, kAnchorEncodedTAG, kCenterEncodedTAG, kFontEncodedTAG}) {
        if (text.starts_with(prefix))
            return true;
    }
    return false;
}

// One tag rewrite after a "<":
//   tag          the lower-case text after "<" (letters match in either case)
//   replacement  what the "<" and the tag become
struct TagRewrite {
    std::string_view tag;
    std::string_view replacement;
};

// The first matching entry wins. Each replacement is no longer than "<" plus its tag, as
// InPlaceWriter::Replace needs.
constexpr TagRewrite kTagsToCR[] = {
    {"br>", "\r"},
    {"br />", "\r"},
    {"/li>", "\r"},
    {"/p>", "\r\r"},
};

constexpr TagRewrite kTagsToCRHyphen[] = {
    {"li>", "\r- "},
};

// The union of the two tables above. StripHTMLToLines also uses it, so a change here changes both
// transforms.
constexpr TagRewrite kTagsToCRHyphenAndCR[] = {
    {"li>", "\r- "}, {"br>", "\r"}, {"br />", "\r"}, {"/li>", "\r"}, {"/p>", "\r\r"},
};

template <size_t Count> static void RewriteTags(TextBuffer& text, const TagRewrite (&rewrites)[Count])
{
    InPlaceWriter writer(text);
    while (!writer.AtEnd()) {
        // The plain text up to the next "<" is kept as one block. A "<" that matches no entry is
        // kept too, and scanning resumes after it.
        writer.CopyTo(bytescan::FindByte(writer.in(), writer.end(), '<'));
        if (writer.AtEnd())
            break;
        const TagRewrite* match = nullptr;
        for (const TagRewrite& rewrite : rewrites) {
            // The tag is compared from the byte after "<", with the text's end passed as the
            // bound, so a text ending in "<b" matches nothing.
            if (StartsWithIgnoringCase(writer.in() + 1, writer.end(), rewrite.tag.data(), rewrite.tag.size())) {
                match = &rewrite;
                break;
            }
        }
        if (!match) {
            writer.CopyTo(writer.in() + 1);
            continue;
        }
        writer.Replace(1 + match->tag.size(), match->replacement);
    }
    writer.Finish();
}

void ReplaceHTMLTagToCR(TextBuffer& text)
{
    RewriteTags(text, kTagsToCR);
}

void ReplaceHTMLTagToCRHyphen(TextBuffer& text)
{
    RewriteTags(text, kTagsToCRHyphen);
}

void ReplaceHTMLTagToCRHyphenAndCR(TextBuffer& text)
{
    RewriteTags(text, kTagsToCRHyphenAndCR);
}

void StripSpaceAfterCR(TextBuffer& text)
{
    InPlaceWriter writer(text);
    while (!writer.AtEnd()) {
        // Only the one space directly after each CR is dropped: "a\r  b" keeps one space.
        const char* cr = bytescan::FindByte(writer.in(), writer.end(), '\r');
        if (cr == writer.end())
            break;
        writer.CopyTo(cr + 1);
        if (!writer.AtEnd() && *writer.in() == ' ')
            writer.Skip(1);
    }
    writer.Finish();
}

// The StripCRLFSpace rules for the input up to `stop`.
static void StripCRLFSpaceUntil(InPlaceWriter& writer, const char* stop)
{
    while (writer.in() < stop) {
        writer.CopyTo(bytescan::FindLineBreakOrSpaceRun(writer.in(), stop));
        if (writer.in() >= stop)
            break;
        // The scan stopped at a byte that needs work; a byte there that is not a space is written
        // as one space.
        if (*writer.in() != ' ') {
            writer.Replace(1, " ");
            continue;
        }
        // A run of spaces, bounded by `stop` so it never reaches into a <pre> block, is written as
        // a single space: "a   b" becomes "a b".
        const char* run = writer.in();
        while (run < stop && *run == ' ')
            ++run;
        writer.Replace(size_t(run - writer.in()), " ");
    }
}

void StripCRLFSpace(TextBuffer& text)
{
    InPlaceWriter writer(text);
    StripCRLFSpaceUntil(writer, writer.end());
    writer.Finish();
}

// The first "<pre>" (either case) in [p, end), or end.
static const char* FindTagIgnoringCase(const char* p, const char* end, std::string_view lowerTag)
{
    for (;; ++p) {
        p = bytescan::FindByte(p, end, '<');
        if (p == end || StartsWithIgnoringCase(p, end, lowerTag.data(), lowerTag.size()))
            return p;
    }
}

void StripCRLFSpacePre(TextBuffer& text)
{
    constexpr std::string_view kPreBegin = "<pre>";
    constexpr std::string_view kPreEnd = "</pre>";
    InPlaceWriter writer(text);
    while (!writer.AtEnd()) {
        // Outside <pre> blocks the StripCRLFSpace rules apply; the block itself, its tags
        // included, is copied untouched.
        const char* pre = FindTagIgnoringCase(writer.in(), writer.end(), kPreBegin);
        StripCRLFSpaceUntil(writer, pre);
        if (writer.AtEnd())
            break;
        const char* close = FindTagIgnoringCase(pre + kPreBegin.size(), writer.end(), kPreEnd);
        // An unclosed <pre> keeps everything to the end as it is.
        writer.CopyTo(close == writer.end() ? close : close + kPreEnd.size());
    }
    writer.Finish();
}

void StripHTMLTagString(TextBuffer& text)
{
    InPlaceWriter writer(text);
    // depth counts "<" minus ">". Bytes are kept only while it is at most zero, and the "<" and
    // ">" themselves are always dropped: "a<b>c" gives "ac". An unmatched ">" leaves depth below
    // zero until a later "<" makes it up.
    long depth = 0;
    while (!writer.AtEnd()) {
        const char* mark = bytescan::FindEitherByte(writer.in(), writer.end(), '<', '>');
        if (depth <= 0)
            writer.CopyTo(mark);
        else
            writer.Skip(size_t(mark - writer.in()));
        if (writer.AtEnd())
            break;
        depth += *mark == '<' ? 1 : -1;
        writer.Skip(1);
    }
    writer.Finish();
}

void StripHTMLToLines(TextBuffer& text)
{
    InPlaceWriter writer(text);
    long depth = 0;
    // The last byte kept is a CR, and nothing kept has followed it yet.
    bool afterCR = false;
    // Keeps the input up to `to` while the count allows.
    auto keepTo = [&](const char* to) {
        // Skipping bytes inside a tag leaves afterCR alone. So in "\r<i> x" the space after the
        // tag is still the one dropped, giving "\rx".
        if (depth > 0 || writer.in() == to) {
            writer.Skip(size_t(to - writer.in()));
            return;
        }
        if (afterCR && *writer.in() == ' ')
            writer.Skip(1);
        afterCR = false;
        writer.CopyTo(to);
    };
    while (!writer.AtEnd()) {
        const char* mark = bytescan::FindOneOfThree(writer.in(), writer.end(), '<', '>', '\r');
        keepTo(mark);
        if (writer.AtEnd())
            break;
        if (*mark == '\r') {
            // A CR inside a tag is dropped and leaves afterCR as it was.
            const bool kept = depth <= 0;
            keepTo(mark + 1);
            afterCR = afterCR || kept;
            continue;
        }
        if (*mark == '>') {
            --depth;
            writer.Skip(1);
            continue;
        }
        const TagRewrite* match = nullptr;
        for (const TagRewrite& rewrite : kTagsToCRHyphenAndCR) {
            if (StartsWithIgnoringCase(mark + 1, writer.end(), rewrite.tag.data(), rewrite.tag.size())) {
                match = &rewrite;
                break;
            }
        }
        if (!match) {
            // Any other tag is dropped whole by raising depth; its name and attributes go with the
            // skipped bytes.
            ++depth;
            writer.Skip(1);
            continue;
        }
        if (depth > 0) {
            // Tags from the table that sit inside another tag are dropped, not rewritten.
            writer.Skip(1 + match->tag.size());
            continue;
        }
        // Every replacement begins with a CR, never a space.
        writer.Replace(1 + match->tag.size(), match->replacement);
        // "\r- " ends in a space, so afterCR is cleared, and a space after a list item's marker is
        // kept.
        afterCR = match->replacement.back() == '\r';
    }
    writer.Finish();
}

/* ---- Headlines ---- */

static bool EndsHeadlineBefore(char c, size_t copied)
{
    // These are ASCII bytes only, so a stop here always falls between UTF-8 characters.
    if ((c == '.' || c == ',') && copied > kHeadlineClauseBytes)
        return true;
    return (c == ' ' || c == ':' || c == '&') && copied > kHeadlinePhraseBytes;
}

void SubstituteHeadline(TextBuffer& headline, std::string_view description)
{
    // Leading line breaks and spaces are skipped; tabs are not.
    const size_t start = std::min(description.find_first_not_of("\n\r "), description.size());
    description.remove_prefix(start);
    const size_t limit = std::min(kMaxSubstituteHeadlineBytes, headline.capacity());
    char* out = headline.data();
    size_t copied = 0;
    // This stays true when the loop ends on the byte limit or at the description's end. Only the
    // limit can split a multibyte character, and CutPoint moves the cut back to a boundary.
    bool reachedLimit = true;
    for (char c : description) {
        if (copied >= limit)
            break;
        // Example: "  Big news, today." gives "Big news, today". The comma comes after 8 bytes and
        // stays, and the period after 15 ends the headline.
        if (EndsHeadlineBefore(c, copied)) {
            reachedLimit = false;
            break;
        }
        out[copied++] = c;
        // "!" and "?" are kept and then end the headline, while "." and "," end it before
        // themselves.
        if ((c == '!' || c == '?') && copied - 1 > kHeadlinePhraseBytes) {
            reachedLimit = false;
            break;
        }
    }
    if (reachedLimit && copied < description.size())
        copied = utf8::CutPoint(description, copied);
    // Description bytes are copied as they are; no tags or references are removed here.
    headline.SetSize(copied);
}
