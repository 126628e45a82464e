// fuzz-libraries: varnoke_net varnoke_settings varnoke_model varnoke_platform
// A hostile server's response header, and a hostile address: the fields
// read from the header must stay inside it and follow their rules, and an
// address the client accepts must never carry a byte that could end a
// request line, nor its user's part in the server it names.
#include "net/HttpResponse.h"
#include "net/HttpURL.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Fail(const char* what, std::string_view input)
{
    std::fprintf(stderr, "fuzz_http: %s (%zu input bytes)\n", what, input.size());
    std::abort();
}

void CheckHeader(std::string_view input)
{
    std::string_view header = input;
    HttpResponse response = ParseResponse(header);
    if (response.location.size() > header.size())
        Fail("the redirect target is longer than the header", input);
    if (response.location.find_first_of("\r\n \t") != std::string::npos)
        Fail("the redirect target holds a separator", input);
    if (!IsRedirectStatus(response.status) && !response.location.empty())
        Fail("a redirect target without a redirect", input);
    if (response.status != 200 && response.date != 0)
        Fail("a date without a 200", input);
    std::string contentType = ParseContentType(header);
    if (contentType.size() > kMaxHeaderValueBytes || contentType.find_first_of("; \t\r\n") != std::string::npos)
        Fail("a content type beyond its rules", input);
    OSStatus status = MapResponseStatus(response.status, HttpOperation::kConditionalGet);
    const bool signIn = status == kHttpSignInErr || status == kHttpProxySignInErr;
    if (status > 0 || (status < kHttpUnavailableErr && !signIn))
        Fail("a status outside the client's codes", input);
}

bool HasUnsafeByte(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return uint8_t(c) <= ' ' || uint8_t(c) >= 0x7F; });
}

void CheckAddress(std::string_view input)
{
    std::string_view line = input.substr(0, input.find('\n'));
    std::optional<HttpURL> url = ParseHttpURL(line);
    if (!url)
        return;
    if (url->host.empty() || url->port == 0 || !url->path.starts_with('/'))
        Fail("an accepted address without host, port or path", input);
    if (HasUnsafeByte(url->server) || HasUnsafeByte(url->path) || HasUnsafeByte(url->absolute))
        Fail("an accepted address could forge a header", input);
    if (url->server.find('@') != std::string::npos)
        Fail("the server to connect to keeps the user's part", input);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckHeader(input);
    CheckAddress(input);
    return 0;
}
