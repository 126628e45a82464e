// The byte-level encoders of a mail body and subject: quoted-printable for
// Latin-1 text, ISO-2022-JP wrapped as format=flowed with delsp=yes, Base64
// for everything else, the encoded-word form of a non-ASCII subject, and the
// division of a long body into parts at the news marker. No sockets here:
// SmtpDelivery puts the results on the wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The division points of a body are kMailNewsMarker (agents/common/AgentOrders.h),
// the character Varnoke puts at the end of every news item.

// A limit below this cannot hold the "..." of a cut part and is no limit.
constexpr int64_t kSmallestMailLimit = 4;

// Later parts beyond this count are dropped (logged).
constexpr int kMostMailParts = 51;

// Output lines of the encoders end at this many characters.
constexpr size_t kQuotedPrintableLineLimit = 71;
constexpr size_t kBase64LineLength = 72;
constexpr size_t kJISLineLimit = 71;

/* ---- Line ends ---- */

std::string ReplaceCRtoLF(std::string_view text);
std::string ReplaceLFtoCRLF(std::string_view text);

/* ---- Transfer encodings ---- */

// Quoted-printable of `bytes` whose line ends are LF: spaces and tabs before
// a line end and a "." opening a line are escaped, other controls dropped,
// soft breaks "=" LF keep each line within the limit.
std::string QuotedPrintableEncode(std::string_view bytes);

// RFC 2045 Base64 with a LF after every kBase64LineLength characters (none
// after the last group).
std::string Base64Encode(std::string_view bytes);

// Whether a line of Roman text at output length `length` should break at
// p[0]; `takesSpace` tells that p[1] (a space) goes on the line too.
bool ShouldRomanLineBreak(size_t length, std::string_view p, bool& takesSpace);

// Wraps ISO-2022-JP bytes with LF line ends as format=flowed, delsp=yes: a
// soft break is a space before the line end; a double-byte run is closed
// with ESC ( B before it and reopened with ESC $ B after it.
std::string LineWrapJISString(std::string_view jis);

/* ---- Bodies and subjects ---- */

struct EncodedBody {
    std::string charset;  // as the Content-Type's charset parameter
    std::string transfer; // Content-Transfer-Encoding
    std::string bytes;    // CR LF line ends, dot-stuffed, no final line end
};

// The narrowest of the three forms that holds the UTF-8 `body`: Latin-1
// quoted-printable, ISO-2022-JP 7bit, UTF-8 Base64. Invalid UTF-8 is sent as
// Base64 of the bytes as given.
EncodedBody GetRFC2045BodyStr(std::string_view body);

// `subject` (UTF-8) as a header value: ASCII text without controls as it
// is, anything else as RFC 2047 "=?UTF-8?B?...?=" words of at most 75
// characters, never cutting a character, joined by CR LF and a space.
std::string EncodeHeaderSubject(std::string_view subject);

/* ---- Division ---- */

// The part of the UTF-8 `body` to send now and, in `remain`, the rest
// (empty when nothing is left: an empty rest is not worth a mail). Lengths count UTF-16 units. A body shorter
// than `maxLength`, or a limit below kSmallestMailLimit, goes whole. A body
// is cut at the last marker within the limit (the marker dropped); with no
// marker there, it is cut to `maxLength` - 3 units plus "...", the text up
// to the next marker dropped. A cut never splits a character.
std::string DivideMailBody(std::string_view body, int64_t maxLength, std::string& remain);
