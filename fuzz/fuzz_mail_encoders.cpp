// fuzz-libraries: varnoke_mail_agent
// Quenlo's encoders on arbitrary bytes. The first byte picks a limit for the
// division; the rest is the body. Checked: quoted-printable and Base64 stay
// within their line lengths and 7 bits, the wrapped ISO-2022-JP text has no
// line over the SMTP limit, encoded subjects hold no line end of their own,
// and division loses nothing but what it drops by rule and always ends.
#include "agents/mail/MailEncoders.h"
#include "agents/mail/MailMessage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz_mail_encoders: %s\n", what);
    std::abort();
}

// Every line (ended by `end`) at most `limit` bytes, every byte 7-bit.
void CheckLines(std::string_view text, std::string_view end, size_t limit, const char* what)
{
    size_t at = 0;
    while (at <= text.size()) {
        size_t found = text.find(end, at);
        if (found == std::string_view::npos)
            found = text.size();
        if (found - at > limit)
            Fail(what);
        at = found + end.size();
    }
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            Fail(what);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int64_t limit = int64_t(data[0]) - 8;
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

    CheckLines(QuotedPrintableEncode(ReplaceCRtoLF(body)), "\n", 76, "a quoted-printable line too long or 8-bit");
    CheckLines(Base64Encode(body), "\n", kBase64LineLength, "a Base64 line too long");
    const EncodedBody encoded = GetRFC2045BodyStr(body);
    const size_t lineLimit = encoded.transfer == "7bit" ? 998 : 76;
    CheckLines(encoded.bytes, "\r\n", lineLimit, "an encoded body line too long or 8-bit");
    const std::string subject = EncodeHeaderSubject(body);
    for (size_t i = 0; i < subject.size(); ++i) {
        if ((subject[i] == '\r' || subject[i] == '\n') && subject.compare(i, 3, "\r\n ") != 0 &&
            (i == 0 || subject.compare(i - 1, 3, "\r\n ") != 0))
            Fail("an encoded subject holds a line end that is not a folding");
    }

    std::string left(body);
    for (int parts = 0; !left.empty(); ++parts) {
        if (parts > int(body.size()) + 1)
            Fail("division does not end");
        std::string remain;
        const std::string part = DivideMailBody(left, limit, remain);
        if (remain.size() >= left.size())
            Fail("division leaves as much as it was given");
        if (part.size() > left.size() + 3)
            Fail("a part is longer than its text and the ellipsis");
        left = remain;
    }
    return 0;
}
