// fuzz-libraries: varnoke_importexport varnoke_feeds varnoke_settings varnoke_model varnoke_platform
// The feed-list reader on arbitrary bytes: every record it keeps has a feed
// address, fields within their widths, on one line and valid UTF-8, a known
// schedule; a group never holds more than its identifiers can name; and the
// dragged-text reader reads back what the drag writer wrote.
#include "feeds/TextEncoding.h"
#include "importexport/RssList.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz_rsslist: %s\n", what);
    std::abort();
}

void CheckField(const std::string& field, size_t maxBytes)
{
    if (field.size() > maxBytes)
        Fail("a field is wider than its limit");
    if (field.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        Fail("a field holds a line end or NUL");
    if (DecodeTextBytes(field, kEncodingUTF8) != field)
        Fail("a field is not UTF-8");
}

void CheckRecord(const RssRecord& record)
{
    CheckField(record.name, kRssNameBytes);
    CheckField(record.desc, kRssDescriptionBytes);
    CheckField(record.homeURL, kRssAddressBytes);
    CheckField(record.rssURL, kRssAddressBytes);
    CheckField(record.iconURL, kRssAddressBytes);
    if (record.checkType > kCheckEvery3Hours)
        Fail("a schedule out of range");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RssGroup group = GetRssGroupData("fuzz", text);
    if (group.records.size() > kRssRecordsPerGroup)
        Fail("more records than identifiers");
    for (const RssRecord& record : group.records) {
        CheckRecord(record);
        if (record.rssURL.empty())
            Fail("a record without a feed address");
        std::optional<RssRecord> dragged = GetRssRecordFromText(MakeRssRecordText(record));
        if (!dragged || dragged->name != record.name || dragged->rssURL != record.rssURL ||
            dragged->checkType != record.checkType)
            Fail("a record's drag text does not read back");
    }
    if (std::optional<RssRecord> record = GetRssRecordFromText(text))
        CheckRecord(*record);
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t before = rest.size();
        GetLine(rest);
        if (rest.size() >= before)
            Fail("a line read took nothing");
    }
    return 0;
}
