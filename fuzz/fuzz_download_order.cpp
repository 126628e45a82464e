// fuzz-libraries: varnoke_download varnoke_agent varnoke_platform
// Drovik's order reader on arbitrary bytes: an order, or a refusal with its
// reason; every download of an order read has an address, the address
// check answers without failing, and an order written back reads the same.
#include "agents/common/AgentOrders.h"
#include "agents/download/DownloadFiling.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz_download_order: %s\n", what);
    std::abort();
}

bool SameOrder(const DownloadOrder& a, const DownloadOrder& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].url != b[i].url || a[i].title != b[i].title || a[i].site != b[i].site)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Result<DownloadOrder> order = ParseDownloadOrder(bytes);
    if (!order && order.Reason().empty())
        Fail("the reader refused without a reason");
    if (!order)
        return 0;
    for (const DownloadOrderItem& item : *order) {
        if (item.url.empty())
            Fail("a download without an address was taken");
        (void)IsDownloadableURL(item.url);
    }
    const Result<DownloadOrder> reread = ParseDownloadOrder(BuildDownloadOrder(*order));
    if (!reread || !SameOrder(*order, *reread))
        Fail("an order written back does not read the same");
    return 0;
}
