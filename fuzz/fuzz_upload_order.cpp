// fuzz-libraries: varnoke_upload varnoke_agent varnoke_platform
// The upload agent's order reader on arbitrary bytes: it answers a checked
// request, or a refusal with its reason; an accepted request carries no
// password and an address curl cannot take for an option; and the same
// bytes as a credential come through curl's config quoting on one line and
// read back unchanged.
#include "agents/upload/CurlUpload.h"
#include "agents/upload/UploadRequest.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz_upload_order: %s\n", what);
    std::abort();
}

// Reads a double-quoted value the way curl's config reader does.
std::string UnquoteCurlConfigValue(std::string_view quoted)
{
    std::string value;
    for (size_t at = 1; at + 1 < quoted.size(); ++at) {
        char c = quoted[at];
        if (c == '\\') {
            c = quoted[++at];
            c = c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c == 'v' ? '\v' : c;
        }
        value += c;
    }
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Result<UploadRequest> request = ReadTarvishOrder(bytes);
    if (!request && request.Reason().empty())
        Fail("the reader refused without a reason");
    if (request) {
        if (!request->password.empty())
            Fail("an order brought a password");
        if (!CheckUploadAddress(request->uploadPath) || request->uploadPath.front() == '-')
            Fail("an accepted address does not pass its own check");
        if (request->filePath.empty() || request->filePath.front() != '/')
            Fail("an accepted file is not named by an absolute path");
    }
    const std::string quoted = QuoteCurlConfigValue(bytes);
    if (quoted.find_first_of("\n\r") != std::string::npos)
        Fail("a quoted config value spans lines");
    if (UnquoteCurlConfigValue(quoted) != bytes)
        Fail("a quoted config value does not read back");
    return 0;
}
