// fuzz-libraries: varnoke_sync varnoke_net varnoke_platform
// The readers of an aggregator's item answers (stream/items/ids and
// stream/items/contents) and the id forms on arbitrary bytes: every id
// given out is in the long form and reads back as itself, a refusal always
// has a one-line reason, and titles come out as UTF-8.
#include "SyncFuzzChecks.h"

#include "sync/SyncIds.h"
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

void CheckLongId(const std::string& id)
{
    if (id.size() != kLongItemIdPrefix.size() + kLongItemIdDigits || !id.starts_with(kLongItemIdPrefix))
        Fail("an id is not in the long form");
    for (char c : std::string_view(id).substr(kLongItemIdPrefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            Fail("a long id holds a character that is no lower-case hex digit");
    if (LongItemId(id) != id)
        Fail("a long id does not read back as itself");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (std::optional<std::string> id = LongItemId(bytes))
        CheckLongId(*id);
    std::string reason;
    if (std::optional<SyncIdPage> page = ReadItemIds(bytes, &reason)) {
        for (const std::string& id : page->ids)
            CheckLongId(id);
    } else {
        CheckReason(reason);
    }
    reason.clear();
    if (std::optional<std::vector<SyncItem>> items = ReadItemContents(bytes, &reason)) {
        for (const SyncItem& item : *items) {
            CheckLongId(item.id);
            if (!IsUTF8(item.title))
                Fail("a title is not UTF-8");
        }
    } else {
        CheckReason(reason);
    }
    return 0;
}
