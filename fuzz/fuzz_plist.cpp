// fuzz-libraries: varnoke_agent varnoke_platform
// The property-list reader and the agents' order readers on arbitrary bytes.
// A list that reads writes out as a list that reads back to the same text;
// an order reader answers an order or a reason, never both or neither.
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

template <typename Order> void CheckOrderReader(Order (*parse)(std::string_view, std::string&), std::string_view bytes)
{
    std::string reason;
    Order order = parse(bytes, reason);
    if (order.has_value() == !reason.empty())
        Fail("an order reader gave both an order and a reason, or neither");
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
