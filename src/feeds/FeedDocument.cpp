// What a feed document is read as, before its items: the encoding its
// bytes are in (as browsers resolve it) and the base address its relative
// links resolve against. The declarations are FeedParsing.h's.
#include "feeds/FeedParsing.h"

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
