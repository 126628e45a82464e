// fuzz-libraries: varnoke_sync varnoke_net varnoke_platform
// The readers of an aggregator's item answers (stream/items/ids and
// stream/items/contents) and the id forms on arbitrary bytes: every id
// given out is in the long form and reads back as itself, a refusal always
// has a one-line reason, and titles come out as UTF-8.
#include "sync/SyncIds.h"
#include "sync/SyncReaders.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz_sync_items: %s\n", what);
    std::abort();
}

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

void CheckReason(const std::string& reason)
{
    if (reason.empty() || reason.find('\n') != std::string::npos)
        Fail("a refusal without a one-line reason");
}

bool IsUTF8(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        uint8_t lead = uint8_t(text[at]);
        size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        if (length == 0 || at + length > text.size())
            return false;
        for (size_t next = 1; next < length; ++next)
            if ((uint8_t(text[at + next]) & 0xC0) != 0x80)
                return false;
        at += length;
    }
    return true;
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
