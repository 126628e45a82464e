// What a feed document is read as, before its items: the encoding its
// bytes are in (as browsers resolve it), the prefixes it gives the
// namespaces the parsers read, and the base address its relative links
// resolve against. The declarations are FeedParsing.h's.
#include "feeds/FeedParsing.h"

#include "feeds/ByteScan.h"
#include "feeds/TextEncoding.h"
#include "feeds/URLs.h"
#include "feeds/UTF8.h"
#include "model/SubscriptionList.h"
#include "platform/Encodings.h"
#include "settings/Configuration.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace feedparse {

constexpr std::string_view kEncodingDeclaration = "encoding=";
constexpr std::string_view kUTF8Name = "UTF-8";
constexpr std::string_view kUTF8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kWindowsLatin1Name = "windows-1252";
constexpr std::string_view kXMLBaseAttribute = "xml:base";

/* ---- The document's encoding ---- */

std::string ReadDeclaredEncoding(std::string_view data, size_t openTagEnd)
{
    const std::string_view head = data.substr(0, std::min(openTagEnd, data.size()));
    const size_t declaration = FindText(head, kEncodingDeclaration);
    if (declaration == kNotFound)
        return {};
    const size_t open = head.find_first_of("\"'", declaration + kEncodingDeclaration.size());
    if (open == kNotFound)
        return {};
    const size_t close = head.find(head[open], open + 1);
    if (close == kNotFound)
        return {};
    return std::string(head.substr(open + 1, std::min(close - open - 1, kMaxDeclaredEncodingBytes)));
}

static bool IsWindowsLatin1Family(TextEncodingID encoding)
{
    return encoding == kEncodingISOLatin1 || encoding == kEncodingWindowsLatin1;
}

// Bytes that are valid UTF-8 and hold at least one character beyond ASCII:
// a document in UTF-8, whatever it says. Pure ASCII says nothing.
static bool IsEvidentlyUTF8(std::string_view data)
{
    const auto high = std::find_if(data.begin(), data.end(), [](char c) { return uint8_t(c) >= 0x80; });
    return high != data.end() && utf8::IsValid(data.substr(size_t(high - data.begin())));
}

// The name the document is labelled with, before any sniffing: the server's
// charset when it is a known encoding, else the declaration.
static std::string_view ChooseEncodingLabel(std::string_view declared, std::string_view httpCharset)
{
    TextEncodingID known = kSystemTextEncoding;
    if (!httpCharset.empty() && EncodingFromCharsetName(httpCharset, known) == kNoErr)
        return httpCharset;
    return declared;
}

// The name a label is read as: ISO-8859-1 as windows-1252, its superset.
static std::string ReadingName(std::string_view label)
{
    TextEncodingID encoding = kSystemTextEncoding;
    if (EncodingFromCharsetName(label, encoding) == kNoErr && encoding == kEncodingISOLatin1)
        return std::string(kWindowsLatin1Name);
    return std::string(label);
}

static std::string ResolveEncodingName(std::string_view data, std::string_view declared,
                                       const SubscriptionList& subscription, std::string_view httpCharset)
{
    if (!subscription.password.empty())
        return ReadingName(subscription.password.view());
    if (data.starts_with(kUTF8ByteOrderMark))
        return std::string(kUTF8Name);
    const std::string_view label = ChooseEncodingLabel(declared, httpCharset);
    TextEncodingID labelled = kSystemTextEncoding;
    const bool latin1 =
        !label.empty() && EncodingFromCharsetName(label, labelled) == kNoErr && IsWindowsLatin1Family(labelled);
    if ((label.empty() || latin1) && IsEvidentlyUTF8(data))
        return std::string(kUTF8Name);
    if (!label.empty())
        return ReadingName(label);
    std::string name(DefaultFeedEncoding());
    if (name.empty())
        name = GetInternetNameFromEncoding(kSystemTextEncoding).value_or(kUTF8Name);
    return ReadingName(name);
}

DocumentEncoding GetDocumentEncoding(std::string_view data, std::string_view declared,
                                     const SubscriptionList& subscription, std::string_view httpCharset)
{
    DocumentEncoding document{ResolveEncodingName(data, declared, subscription, httpCharset), kSystemTextEncoding};
    EncodingFromCharsetName(document.name, document.encoding);
    return document;
}

/* ---- Namespaces ---- */

constexpr std::string_view kPrefixDeclaration = "xmlns:";
// Far beyond any prefix a feed uses; a longer one is not read.
constexpr size_t kMaxPrefixBytes = 32;

static bool IsSpaceByte(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A byte of an XML name other than ":": ASCII letters, digits, "-", "_",
// "." and every byte of a character beyond ASCII.
static bool IsPrefixByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || uint8_t(c) >= 0x80;
}

// Whether a declared namespace name is `uri`. Feeds copy the names by hand:
// the letter case and a trailing "/" are let pass.
static bool IsNamespaceName(std::string_view declared, std::string_view uri)
{
    if (declared.ends_with('/'))
        declared.remove_suffix(1);
    if (uri.ends_with('/'))
        uri.remove_suffix(1);
    return declared.size() == uri.size() &&
        std::equal(declared.begin(), declared.end(), uri.begin(),
                   [](char a, char b) { return bytescan::FoldASCII(a) == bytescan::FoldASCII(b); });
}

// A prefix declaration in a start tag: "xmlns:c" = "uri".
struct PrefixDeclaration {
    std::string_view prefix;
    std::string_view uri;
};

static size_t SkipSpaces(std::string_view text, size_t at)
{
    while (at < text.size() && IsSpaceByte(text[at]))
        ++at;
    return at;
}

// Calls `visit` with each prefix declaration of `startTag` ("<name ...>"),
// in order. The attributes are walked one by one, so that the text of a
// quoted value is never taken for a declaration; a value without quotes
// runs to the next blank, as lenient readers take it, and declares nothing.
template <typename Visit> static void ForEachPrefixDeclaration(std::string_view startTag, Visit visit)
{
    size_t at = 1;
    while (at < startTag.size() && !IsSpaceByte(startTag[at]) && startTag[at] != '>' && startTag[at] != '/')
        ++at;
    while (at < startTag.size()) {
        at = SkipSpaces(startTag, at);
        const size_t nameStart = at;
        while (at < startTag.size() && !IsSpaceByte(startTag[at]) && startTag[at] != '=' && startTag[at] != '>')
            ++at;
        if (at == nameStart)
            return;
        const std::string_view name = startTag.substr(nameStart, at - nameStart);
        at = SkipSpaces(startTag, at);
        if (at >= startTag.size() || startTag[at] != '=')
            continue;
        at = SkipSpaces(startTag, at + 1);
        if (at >= startTag.size())
            return;
        const char quote = startTag[at];
        if (quote != '"' && quote != '\'') {
            while (at < startTag.size() && !IsSpaceByte(startTag[at]) && startTag[at] != '>')
                ++at;
            continue;
        }
        const size_t close = startTag.find(quote, at + 1);
        if (close == kNotFound)
            return;
        const std::string_view value = startTag.substr(at + 1, close - at - 1);
        at = close + 1;
        if (!name.starts_with(kPrefixDeclaration))
            continue;
        const std::string_view prefix = name.substr(kPrefixDeclaration.size());
        if (!prefix.empty() && prefix.size() <= kMaxPrefixBytes &&
            std::all_of(prefix.begin(), prefix.end(), IsPrefixByte))
            visit(PrefixDeclaration{prefix, value});
    }
}

static bool DeclaresPrefix(std::string_view startTag, std::string_view prefix)
{
    bool declared = false;
    ForEachPrefixDeclaration(
        startTag, [&](const PrefixDeclaration& declaration) { declared = declared || declaration.prefix == prefix; });
    return declared;
}

std::string_view FindNamespacePrefix(std::initializer_list<std::string_view> scopes, const KnownNamespace& known)
{
    std::string_view found;
    bool usualBound = false;
    // From the innermost scope out: a prefix bound again further in means
    // something else there.
    for (const std::string_view* scope = scopes.end(); scope != scopes.begin();) {
        --scope;
        ForEachPrefixDeclaration(*scope, [&](const PrefixDeclaration& declaration) {
            if (!IsNamespaceName(declaration.uri, known.uri))
                return;
            for (const std::string_view* inner = scope + 1; inner != scopes.end(); ++inner) {
                if (DeclaresPrefix(*inner, declaration.prefix))
                    return;
            }
            if (declaration.prefix == known.usualPrefix)
                usualBound = true;
            else if (found.empty())
                found = declaration.prefix;
        });
    }
    return usualBound || found.empty() ? known.usualPrefix : found;
}

std::string_view RenameTagPrefix(std::string_view tag, const KnownNamespace& known, std::string_view prefix,
                                 std::string& storage)
{
    if (prefix == known.usualPrefix)
        return tag;
    for (size_t at = tag.find(known.usualPrefix); at != std::string_view::npos;
         at = tag.find(known.usualPrefix, at + 1)) {
        const size_t after = at + known.usualPrefix.size();
        if (after >= tag.size() || tag[after] != ':')
            continue;
        storage.assign(tag.substr(0, at));
        storage.append(prefix);
        storage.append(tag.substr(after));
        return storage;
    }
    return tag;
}

/* ---- Addresses ---- */

std::string_view FindXMLBase(std::string_view startTag)
{
    return FindAttribute(startTag, kXMLBaseAttribute).value_or(std::string_view());
}

// `reference` seen from `base`; the reference itself when the base cannot
// resolve it.
static std::string ResolveAgainst(std::string_view base, std::string_view reference)
{
    if (std::optional<std::string> resolved = ResolveURL(base, reference))
        return std::move(*resolved);
    return std::string(reference);
}

void ResolveItemAddress(TextBuffer& url, std::string_view item, std::string_view elementTag,
                        std::string_view documentBase)
{
    if (url.empty() || IsAbsoluteURL(url.view()))
        return;
    std::string base(documentBase);
    const size_t itemTagEnd = FindTagClose(item, 0);
    if (const std::string_view itemBase = FindXMLBase(item.substr(0, itemTagEnd)); !itemBase.empty())
        base = ResolveAgainst(base, itemBase);
    if (const std::string_view elementBase = FindXMLBase(elementTag); !elementBase.empty())
        base = ResolveAgainst(base, elementBase);
    if (std::optional<std::string> resolved = ResolveURL(base, url.view()))
        url.Assign(*resolved);
}

} // namespace feedparse
