// fuzz-libraries: varnoke_feeds varnoke_filters varnoke_settings varnoke_model varnoke_platform
// The web location and podcast readers on arbitrary bytes: a record read is
// a feed address of the web with clean one-line texts and settings of the
// known kinds, and a subscription made of it writes a file of each kind that
// reads back to the same address and name.
#include "feeds/SubscriptionFiles.h"

#include "platform/UnicodeText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz_subscription_files: %s\n", what);
    std::abort();
}

bool IsCleanLine(const std::string& text)
{
    return CleanUnicodeText(text, LineBreaks::kSpaced) == text;
}

void CheckRecord(const SubscriptionFileRecord& record)
{
    const std::string& url = record.rssURL;
    if (!url.starts_with("http://") && !url.starts_with("https://"))
        Fail("a feed address that is not http or https");
    if (url.find_first_of(" \t\r\n") != std::string::npos)
        Fail("white space in a feed address");
    if (!IsCleanLine(record.name) || !IsCleanLine(record.description) || !IsCleanLine(record.homeURL))
        Fail("a text with control characters or bytes that are no UTF-8");
    if (!record.homeURL.empty() && !record.homeURL.starts_with("http"))
        Fail("a home page that is not http or https");
    if (record.checkType > kCheckEvery3Hours || (record.options & ~kWeblocOptionsMask) != 0)
        Fail("a check type or option of no known kind");
}

// Writes the record as both files and reads each back.
void CheckRoundTrip(const SubscriptionFileRecord& record)
{
    SubscriptionList subscription;
    subscription.siteType = kSiteTypeRSS;
    subscription.accessURL = record.rssURL;
    subscription.name = record.name;
    subscription.description = record.description;
    subscription.homeURL = record.homeURL;
    subscription.checkType = record.checkType;
    subscription.options = record.options;
    const std::string name(TrimWhiteSpace(CleanUnicodeText(subscription.name.view(), LineBreaks::kSpaced)));

    std::optional<SubscriptionFileRecord> webloc = ReadWeblocText(MakeWeblocText(subscription));
    if (!webloc || webloc->rssURL != record.rssURL || webloc->name != name)
        Fail("a written web location file reads back differently");
    if (webloc->checkType != record.checkType || webloc->options != record.options)
        Fail("a written web location file loses its settings");
    PcastReading pcast = ReadPcastText(MakePcastText(subscription));
    if (pcast.status != PcastStatus::kRead || pcast.record.rssURL != record.rssURL || pcast.record.name != name)
        Fail("a written podcast file reads back differently");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (std::optional<SubscriptionFileRecord> record = ReadWeblocText(text)) {
        CheckRecord(*record);
        CheckRoundTrip(*record);
    }
    PcastReading pcast = ReadPcastText(text);
    if (pcast.status == PcastStatus::kRead) {
        CheckRecord(pcast.record);
        CheckRoundTrip(pcast.record);
    } else if (!pcast.record.rssURL.empty()) {
        Fail("a refused podcast file gave an address");
    }
    return 0;
}
