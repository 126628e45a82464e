// fuzz-libraries: varnoke_mail_agent
// Quenlo's order reader on arbitrary bytes: it answers a checked order or a
// refusal with its reason, and a taken order never holds what could
// start an SMTP command or a header line.
#include "agents/mail/MailAgent.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz_mail_order: %s\n", what);
    std::abort();
}

bool HasControl(std::string_view text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Result<MailOrder> order = ReadMailOrder(bytes);
    if (!order && order.Reason().empty())
        Fail("a refusal without a reason");
    if (!order)
        return 0;
    for (const std::string* field : {&order->toAddress, &order->fromAddress, &order->mailSubject, &order->smtpHost}) {
        if (field->empty() || HasControl(*field))
            Fail("a taken order holds an empty field or a control character");
    }
    for (const std::string* address : {&order->toAddress, &order->fromAddress}) {
        if (address->find_first_of("<> ") != std::string::npos)
            Fail("a taken address holds <, > or a space");
    }
    // The server field of a taken order reads as host or host:port.
    if (!ParseSmtpServer(order->smtpHost, false))
        Fail("a taken order's server does not read");
    return 0;
}
