// fuzz-libraries: varnoke_sync varnoke_net varnoke_platform
// The readers of an aggregator's other answers (sign-in, token, tag/list,
// subscription/list, quickadd) and the title decoder on arbitrary bytes:
// every subscription has an id, every category a label, tokens hold no
// white space, refusals a one-line reason, and decoding never makes text
// longer or breaks UTF-8.
#include "SyncFuzzChecks.h"

#include "sync/SyncReaders.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using syncfuzz::CheckReason;
using syncfuzz::Fail;
using syncfuzz::IsUTF8;

void CheckToken(const std::optional<std::string>& token, const std::string& reason)
{
    if (!token) {
        CheckReason(reason);
        return;
    }
    if (token->empty() || token->find_first_of(" \t\r\n") != std::string::npos)
        Fail("a token is empty or holds white space");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string decoded = DecodeTitleReferences(bytes);
    if (decoded.size() > bytes.size())
        Fail("decoding made a title longer");
    if (IsUTF8(bytes) && !IsUTF8(decoded))
        Fail("decoding broke UTF-8");

    std::string reason;
    CheckToken(ReadClientLogin(bytes, &reason), reason);
    reason.clear();
    CheckToken(ReadWriteToken(bytes, &reason), reason);
    reason.clear();
    if (std::optional<std::vector<SyncFeed>> feeds = ReadSubscriptionList(bytes, &reason)) {
        for (const SyncFeed& feed : *feeds) {
            if (feed.id.empty())
                Fail("a subscription without an id");
            for (const std::string& category : feed.categories)
                if (category.find("/label/") == std::string::npos)
                    Fail("a subscription's category is no label");
        }
    } else {
        CheckReason(reason);
    }
    reason.clear();
    if (std::optional<std::vector<SyncCategory>> categories = ReadTagList(bytes, &reason)) {
        for (const SyncCategory& category : *categories)
            if (category.label.empty() || category.id.find("/label/") == std::string::npos)
                Fail("a category without a label");
    } else {
        CheckReason(reason);
    }
    reason.clear();
    if (std::optional<std::string> stream = ReadQuickAdd(bytes, &reason); !stream) {
        CheckReason(reason);
    } else if (stream->empty()) {
        Fail("quickadd named an empty subscription");
    }
    return 0;
}
