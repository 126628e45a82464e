// Rendering, storing and uploading the news page. The page's wording is
// ours; the header declares the character set through the placeholder that
// AdjustHtmlEncoding fills once the encoding is chosen.
#include "distribution/NewsWebPage.h"

#include "model/ItemStore.h"
#include "platform/Encodings.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "settings/CurrentSettings.h"

#include <utility>

namespace {

// The charset text must stay equal to kHtmlEncodingPlaceholder, because AdjustHtmlEncoding writes
// the chosen name over that placeholder. The test page begins with this header too.
constexpr std::string_view kHtmlHeader =
    "<!DOCTYPE html>\n<html>\n<head>\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=$_Encoding_$\">\n"
    "<meta name=\"viewport\" content=\"width=device-width\">\n"
    "<title>Varnoke News</title>\n</head>\n<body>\n<h1>Varnoke News</h1>\n";
// Opens and closes a bulleted run of items that show only their headline.
constexpr std::string_view kHtmlOpenForm = "<ul>\n";
constexpr std::string_view kHtmlCloseForm = "</ul>\n";
constexpr std::string_view kHtmlFooter = "<hr>\n<p><small>Sent by Varnoke</small></p>\n</body>\n</html>\n";
constexpr std::string_view kHtmlTestMessage =
    "<p>This is a test page from Varnoke. News you choose to distribute will be shown here.</p>\n";

constexpr std::string_view kTarvishExecutable = "tarvish";

// The headline as a link when the item has one fit to publish, else as text.
std::string HeadlineMarkup(const NewsList& item, const std::string& headline)
{
    // A link with any scheme other than http, https or ftp comes back null, so the headline stays
    // plain text with no anchor.
    std::optional<std::string> link = PublishableLink(item.linkURL.view());
    if (!link)
        return headline;
    return "<a href=\"" + *link + "\">" + headline + "</a>";
}

} // namespace

// Items whose headline is under 2 UTF-16 units are left out. Consecutive items without a
// description share one list, and an item with a description closes it. Example: A and B without
// descriptions, then C with one, give a list of A and B followed by C's heading and paragraph.
std::string BindNewsForWeb(const NewsSelection& selection)
{
    std::string page(kHtmlHeader);
    bool runOpen = false;
    for (const NewsList* item : selection) {
        std::optional<std::string> headline = GenerateForXMLSpecials(item->headlineRef.view());
        if (!headline)
            continue;
        const std::optional<std::string> plain = ReadWholeNewsTexts(*item).plain;
        // Missing text becomes an empty view, which GenerateForXMLSpecials answers with null, so
        // the item counts as having no description.
        std::optional<std::string> description = GenerateForXMLSpecials(plain ? std::string_view(*plain) : "");
        if (!description) {
            if (!runOpen)
                page += kHtmlOpenForm;
            runOpen = true;
            page += "<li>" + HeadlineMarkup(*item, *headline) + "</li>\n";
            continue;
        }
        if (runOpen)
            page += kHtmlCloseForm;
        runOpen = false;
        // Runs after escaping, so the inserted <br> tags are not themselves escaped.
        ReplaceCRHyphenToBR(*description);
        page += "<h2>" + HeadlineMarkup(*item, *headline) + "</h2>\n<p>" + *description + "</p>\n";
    }
    // Closes a run that the last item left open.
    if (runOpen)
        page += kHtmlCloseForm;
    page += kHtmlFooter;
    return page;
}

std::string LoadMsgForWeb()
{
    return std::string(kHtmlHeader) + std::string(kHtmlTestMessage) + std::string(kHtmlFooter);
}

OSStatus SaveNewsHtmlFile(std::string_view html, const HtmlEncoding& encoding, std::filesystem::path& path,
                          const std::filesystem::path& folder)
{
    // On a failed conversion, `path` stays untouched. An empty `folder` means the user support
    // folder.
    std::optional<std::string> bytes = ConvertEncoding(html, "UTF-8", encoding.iconvName);
    if (!bytes) {
        LogFailure("Failed at converting the news page to %.*s", int(encoding.charsetName.size()),
                   encoding.charsetName.data());
        return kDistributionEncodingErr;
    }
    path = (folder.empty() ? GetUserSupportFolder() : folder) / kNewsHtmlFileName;
    // The page is replaced whole: a reader of the old one never sees a half.
    OSStatus status = PutDataToFile(path, *bytes);
    if (status != kNoErr)
        LogFailure("cannot write the news page %s (%d)", path.c_str(), int(status));
    return status;
}

std::optional<UploadOrder> BuildUploadPlist(const std::filesystem::path& path)
{
    // A relative path is refused before the address is checked.
    if (!path.is_absolute()) {
        LogFailure("the news page has no absolute path: %s", path.c_str());
        return std::nullopt;
    }
    if (UploadSiteAddress().empty()) {
        LogFailure("no upload address is set");
        return std::nullopt;
    }
    return UploadOrder{path.string(), UploadSiteAddress(), UploadSiteUser()};
}

void UploadTarvish(const NewsSelection& selection, DistributionDone done, uint32_t timeoutTicks)
{
    std::string page = selection.empty() ? LoadMsgForWeb() : BindNewsForWeb(selection);
    if (page.empty()) {
        done(kDistributionNoTextErr);
        return;
    }
    // Runs before the encoding is chosen, so the choice fits the text that is actually written.
    CleanUpDistributionText(page);
    std::optional<HtmlEncoding> encoding = AdjustHtmlEncoding(page);
    if (!encoding) {
        done(kDistributionEncodingErr);
        return;
    }
    std::filesystem::path path;
    if (OSStatus status = SaveNewsHtmlFile(page, *encoding, path); status != kNoErr) {
        done(status);
        return;
    }
    std::optional<UploadOrder> order = BuildUploadPlist(path);
    if (!order) {
        done(kDistributionNoOrderErr);
        return;
    }
    // The order is only built when the worker task calls `send`, after the agent is known to run.
    auto send = [order = std::move(*order), timeoutTicks] {
        return SendAgentOrder(kCreatorTarvish, kCreatorTarvish, kEventUpload, BuildUploadOrder(order), timeoutTicks);
    };
    auto finished = [done = std::move(done)](OSStatus status) {
        if (status == kNoErr)
            LogInfo("Succeeded in AESendUploadMessage");
        else
            LogFailure("Failed in AESendUploadMessage (%d)", int(status));
        done(status);
    };
    GiveDistributionOrder(kTarvishExecutable, kCreatorTarvish, std::move(send), std::move(finished));
}
