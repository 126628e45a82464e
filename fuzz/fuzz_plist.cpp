// fuzz-libraries: varnoke_agent varnoke_platform
// The property-list reader and the agents' order readers on arbitrary bytes.
// A list that reads writes out as a list that reads back to the same text;
// an order reader answers an order, or a refusal with its reason.
#include "agents/common/AgentOrders.h"
#include "platform/PropertyList.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz_plist: %s\n", what);
    std::abort();
}

template <typename Order> void CheckOrderReader(Result<Order> (*parse)(std::string_view), std::string_view bytes)
{
    Result<Order> order = parse(bytes);
    if (!order && (order.Reason().empty() || order.Status() != kOrderRefusedErr))
        Fail("an order reader refused without a reason or as something else than a refusal");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    std::optional<PlistValue> root = ParsePropertyList(bytes, &error);
    if (!root && error.empty())
        Fail("a refusal without its reason");
    if (root) {
        const std::string written = WritePropertyList(*root);
        std::string again;
        std::optional<PlistValue> back = ParsePropertyList(written, &again);
        if (!back)
            Fail(("what the writer wrote does not read back: " + again).c_str());
        if (WritePropertyList(*back) != written)
            Fail("a list changed on its way through the writer and the reader");
    }
    CheckOrderReader(&ParseMailOrder, bytes);
    CheckOrderReader(&ParseUploadOrder, bytes);
    CheckOrderReader(&ParseDownloadOrder, bytes);
    return 0;
}
