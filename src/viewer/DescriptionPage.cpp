// Builds the description pane's pages from the model's texts: the item's
// page in its own encoding, the summary pages, the page file and the fixed
// pages among the resources.
#include "viewer/DescriptionPage.h"

#include "feeds/FeedKind.h"
#include "feeds/URLs.h"
#include "model/ItemStore.h"
#include "net/HttpResponse.h"
#include "net/HttpURL.h"
#include "platform/Encodings.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/UnicodeText.h"
#include "refresh/RefreshCycle.h"
#include "settings/StyleSheets.h"
#include "viewer/FeedPasswords.h"
#include "viewer/HeadlineModel.h"
#include "viewer/ViewerPresenter.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <system_error>

#include <unistd.h>

// This is the shared head of the summary and error pages. It declares UTF-8, so every text added
// after it must already be UTF-8, and its policy blocks all scripts.
constexpr std::string_view kPageHead =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'\">"
    "<style>body{font-family:sans-serif;font-size:10pt;margin:10px 14px;color:#202020;}"
    "h1{font-size:13pt;margin:0 0 4px 0;}h1 a{color:#1a4f8a;text-decoration:none;}"
    ".meta{color:#707070;font-size:9pt;margin-bottom:10px;}"
    ".fail{color:#a02020;}img{max-width:100%;height:auto;}</style></head><body>";
// This closes what kPageHead opens.
constexpr std::string_view kPageTail = "</body></html>";

std::string EscapeHTMLText(std::string_view text)
{
    // Quotes are escaped as well, so the result can also stand inside a double-quoted attribute,
    // as the home link's href does.
    return EscapeMarkupText(text, MarkupQuotes::kEscaped);
}

// Only web addresses become links: a feed's "javascript:" or "file:" link
// is shown as text.
static bool IsWebAddress(std::string_view url)
{
    return url.starts_with("http://") || url.starts_with("https://");
}

std::string NewsDescriptionHTML(const NewsList& item)
{
    // Both texts are read back from the store, whether or not the record still holds them.
    const WholeNewsTexts texts = ReadWholeNewsTexts(item);
    const std::string_view html = texts.description;
    const std::string_view plain = texts.plain ? std::string_view(*texts.plain) : std::string_view();
    // With no HTML, the plain text is escaped; an absent plain text gives an empty string.
    if (html.empty())
        return EscapeHTMLText(plain);
    // An internet encoding name with no known iconv name is returned unconverted, just like UTF-8.
    std::optional<std::string_view> iconv = GetIconvNameFromInternetName(item.encodingName.view());
    if (!iconv || *iconv == "UTF-8")
        return std::string(html);
    // If conversion fails, the escaped plain text is used instead of raw bytes in a foreign
    // encoding.
    if (std::optional<std::string> converted = ConvertEncoding(html, *iconv, "UTF-8"))
        return *converted;
    return EscapeHTMLText(plain);
}

std::string MakePreDescriptionPage(const SubscriptionList& subscription, uint32_t itemCount, uint32_t unreadCount)
{
    std::string page(kPageHead);
    page += "<h1>" + EscapeHTMLText(SubscriptionDisplayName(subscription)) + "</h1><div class=\"meta\">";
    std::string_view feed = subscription.accessURL.view();
    // The feed address and its middle-dot separator appear only when the address is not empty.
    if (!feed.empty())
        page += EscapeHTMLText(feed) + " &middot; ";
    page += std::to_string(itemCount) + " items, " + std::to_string(unreadCount) + " unread</div>";
    // The error paragraph shows only after a finished check that recorded a nonzero error.
    if (subscription.accessState == kAccessStateDone && subscription.accessErrors != 0)
        page +=
            "<p class=\"fail\">The last check failed (error " + std::to_string(subscription.accessErrors) + ").</p>";
    page += "<p>" + EscapeHTMLText(subscription.description.view()) + "</p>";
    std::string_view home = subscription.homeURL.view();
    // The home address becomes a link only for http and https; otherwise it is left out.
    if (IsWebAddress(home))
        page += "<p><a href=\"" + EscapeHTMLText(home) + "\">" + EscapeHTMLText(home) + "</a></p>";
    page += kPageTail;
    return page;
}

std::string MakeOverviewPage(uint32_t subscriptions, uint32_t unread, uint32_t unreadHot)
{
    std::string page(kPageHead);
    // For example, 3, 10 and 0 give "3 subscriptions, 10 unread"; 1 subscription takes the
    // singular.
    page += "<h1>Varnoke</h1><div class=\"meta\">" + std::to_string(subscriptions) +
        (subscriptions == 1 ? " subscription, " : " subscriptions, ") + std::to_string(unread) + " unread";
    // The hot count is shown only when it is above zero.
    if (unreadHot > 0)
        page += ", " + std::to_string(unreadHot) + " hot";
    page += "</div><p>Choose a subscription on the left to list its headlines.</p>";
    page += kPageTail;
    return page;
}

/* ---- Enclosures ---- */

namespace {

// The endings are matched case-sensitively, so both spellings are listed; a mixed case such as
// ".Mp4" matches neither.
constexpr std::array kMpeg4Endings{".mp4", ".MP4", ".m4v", ".M4V"};
constexpr std::array kAudioEndings{".mp3", ".MP3", ".acc", ".ACC", ".m4a", ".M4A"};
constexpr std::string_view kTorrentEnding = ".torrent";

// N is deduced from the array, so one template serves both ending lists.
template <size_t N> bool EndsWithAny(std::string_view url, const std::array<const char*, N>& endings)
{
    for (const char* ending : endings) {
        if (url.ends_with(ending))
            return true;
    }
    return false;
}

} // namespace

bool IsTorrentURL(std::string_view url)
{
    // This is case-sensitive: ".TORRENT" does not match.
    return url.ends_with(kTorrentEnding);
}

bool IsAudioURL(std::string_view url)
{
    return EndsWithAny(url, kAudioEndings);
}

bool IsMpeg4VideoURL(std::string_view url)
{
    return EndsWithAny(url, kMpeg4Endings);
}

EnclosureClass ClassifyEnclosure(std::string_view url)
{
    // The order of the checks decides overlaps; for example, "ep.mp3.torrent" is a torrent,
    // because that check comes first.
    if (url.empty())
        return EnclosureClass::kNone;
    if (IsTorrentURL(url))
        return EnclosureClass::kTorrent;
    if (IsAudioURL(url))
        return EnclosureClass::kAudio;
    // IsImageURL comes from elsewhere; pictures are tested before MPEG-4 video.
    if (IsImageURL(url))
        return EnclosureClass::kPicture;
    if (IsMpeg4VideoURL(url))
        return EnclosureClass::kMpeg4Video;
    return EnclosureClass::kOther;
}

/* ---- The item's page ---- */

namespace {

// kHeadA1 and kHeadA2 frame the style sheet's name; kHeadB is the head used when there is no style
// sheet.
constexpr std::string_view kHeadA1 = "<HTML><HEAD><LINK REL=\"stylesheet\" type=\"text/css\" href=\"";
constexpr std::string_view kHeadA2 = ".css\">\n<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=";
constexpr std::string_view kHeadB = "<HTML><HEAD>\n<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=";
// This closes the charset attribute and opens the base address.
constexpr std::string_view kBaseOpen = "\"><BASE HREF=\"";
// A feed's text never runs as a script, whatever the web view allows.
constexpr std::string_view kHeadClose =
    "\"><META HTTP-EQUIV=\"Content-Security-Policy\" CONTENT=\"script-src 'none'\"></HEAD>\n"
    "<BODY><DIV class=vkbody>\n";
constexpr std::string_view kTitleOpen = "<H3 class=vkhead>";
constexpr std::string_view kTitleClose = "</H3>\n<DIV class=vkdesc>";
constexpr std::string_view kTitleLinkClose = "</A></H3>\n<DIV class=vkdesc>";
constexpr std::string_view kPageClose = "</DIV></DIV></BODY></HTML>";
// This style name is the one that turns the subscription's icon on in the title.
constexpr std::string_view kFaviconStyle = "-Favicon";
// The path is relative to the support folder.
constexpr std::string_view kPodcastPicture = "css/image/podcast.png";
constexpr std::string_view kDefaultCharset = "UTF-8";

// An address inside a double-quoted attribute: a quote or an angle bracket
// from the feed would end the attribute or the tag and let the rest of the
// address add attributes of its own, so they are percent-encoded.
std::string AttributeURL(std::string_view url)
{
    std::string quoted;
    // Reserving the input's size covers the common case of nothing to encode; each encoded
    // character adds two bytes.
    quoted.reserve(url.size());
    for (char c : url) {
        switch (c) {
        case '"':
            // For example, a"b becomes a%22b; other characters, ampersands included, pass through
            // unchanged.
            quoted += "%22";
            break;
        case '<':
            quoted += "%3C";
            break;
        case '>':
            quoted += "%3E";
            break;
        default:
            quoted += c;
            break;
        }
    }
    return quoted;
}

std::string EnclosureBlock(std::string_view url, const DescriptionPageSettings& settings)
{
    // The address is encoded for the attribute, but it is classified by its raw text.
    std::string address = AttributeURL(url);
    switch (ClassifyEnclosure(url)) {
    case EnclosureClass::kNone:
    case EnclosureClass::kTorrent:
        return {};
    case EnclosureClass::kAudio:
        // The web engine plays audio itself, in a bar as wide as the
        // plug-in's player was.
        return "<P ALIGN=\"center\"><AUDIO src=\"" + address + "\" controls preload=\"none\" style=\"width:" +
            std::to_string(std::max(0, settings.viewWidth - kEnclosurePlayerMargin)) + "px\"></AUDIO></P>";
    case EnclosureClass::kPicture:
        return "<P ALIGN=\"center\"><IMG src=\"" + address + "\"></P>";
    case EnclosureClass::kMpeg4Video:
        // With the media player option, a picture is shown that links to the video, so following
        // the link opens the address rather than playing it inline.
        if (settings.useMediaPlayer) {
            std::filesystem::path picture = settings.supportFolder / kPodcastPicture;
            return "<P ALIGN=\"center\"><A HREF=\"" + address + "\"><IMG src=\"file://" +
                AttributeURL(picture.string()) + "\"></A></P>";
        }
        // Without that option, MPEG-4 video is played inline like any other enclosure.
        [[fallthrough]];
    case EnclosureClass::kOther:
        return "<P ALIGN=\"center\"><VIDEO src=\"" + address +
            "\" controls preload=\"metadata\" style=\"max-width:100%\"></VIDEO></P>";
    }
    // Reached only for a class value outside the listed cases.
    return {};
}

// A size in bytes as a person reads it: "840 KB", "12.3 MB".
std::string ReadableSize(uint64_t bytes)
{
    constexpr double kUnit = 1024.0;
    // Below 1024, the exact byte count is shown.
    if (bytes < uint64_t(kUnit))
        return std::to_string(bytes) + " bytes";
    if (bytes < uint64_t(kUnit * kUnit))
        return std::to_string((bytes + 512) / 1024) + " KB";
    // For example, 12,900,000 bytes divided by 1,048,576 gives "12.3 MB"; a gigabyte or more is
    // divided by 1024 cubed instead.
    const bool gigabytes = bytes >= uint64_t(kUnit * kUnit * kUnit);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", double(bytes) / (gigabytes ? kUnit * kUnit * kUnit : kUnit * kUnit),
                  gigabytes ? "GB" : "MB");
    return text;
}

// Every enclosure as a link with its type and size, when there is more than
// the one the block above plays: a person sees what else the item carries.
std::string EnclosureList(std::string_view enclosures)
{
    const std::vector<NewsEnclosure> list = NewsEnclosures(enclosures);
    // With no enclosure or a single one, the block above already shows everything there is.
    if (list.size() < 2)
        return {};
    std::string block = "<UL class=vkenclosures>";
    for (const NewsEnclosure& enclosure : list) {
        std::string_view url = enclosure.url;
        std::string_view name = url.substr(0, url.find_first_of("?#"));
        // With no slash, npos + 1 wraps to 0 and nothing is removed.
        name.remove_prefix(std::min(name.find_last_of('/') + 1, name.size()));
        block += "<LI><A HREF=\"" + AttributeURL(url) + "\">" + EscapeHTMLText(name.empty() ? url : name) + "</A>";
        std::string details(EscapeHTMLText(enclosure.type));
        // A length of 0 is left out, and the type and size are joined with a comma only when both
        // are present.
        if (enclosure.length != 0)
            details += (details.empty() ? "" : ", ") + ReadableSize(enclosure.length);
        if (!details.empty())
            block += " (" + details + ")";
        block += "</LI>";
    }
    return block + "</UL>\n";
}

} // namespace

std::string DescriptionStyleName(const DescriptionPageItem& item, const DescriptionPageSettings& settings)
{
    const SubscriptionList* parent = item.parent;
    // A sheet named after the subscription comes first, when one exists; the subscription's icon
    // style comes next, and the settings' sheet last.
    if (settings.useFaviconCSS && parent && settings.specialCSSExists)
        return std::string(kSpecialCSSPrefix) + std::string(parent->name.view());
    if (settings.useFaviconCSS && parent && parent->iconURL.view().starts_with("h"))
        return std::string(kFaviconStyle);
    return settings.styleSheet;
}

std::string ReadStyleSheetText(const std::filesystem::path& cssFolder, std::string_view name)
{
    // Names that IsStyleSheetName rejects read as an empty sheet.
    if (!IsStyleSheetName(name))
        return {};
    std::optional<std::string> text = GetDataFromFile(cssFolder / (std::string(name) + kCSSFileSuffix));
    if (!text)
        return {};
    // The loop handles only the form @import url("name.css"); followed by a semicolon. A malformed
    // import stops the loop, and the rest of the text is appended as it stands.
    constexpr std::string_view kImport = "@import url(\"";
    std::string resolved;
    size_t at = 0;
    while (true) {
        size_t import = text->find(kImport, at);
        if (import == std::string::npos)
            break;
        size_t nameStart = import + kImport.size();
        size_t nameEnd = text->find("\")", nameStart);
        size_t end = nameEnd == std::string::npos ? std::string::npos : text->find(';', nameEnd);
        if (end == std::string::npos)
            break;
        std::string imported = text->substr(nameStart, nameEnd - nameStart);
        // The text before the import is kept, while the import statement itself is dropped.
        resolved.append(*text, at, import - at);
        // Only .css names are inlined; a sheet importing itself is skipped. Imports are expanded
        // one level deep, and an unreadable import adds nothing.
        if (imported.ends_with(kCSSFileSuffix)) {
            imported.resize(imported.size() - std::string_view(kCSSFileSuffix).size());
            if (IsStyleSheetName(imported) && imported != name)
                resolved += GetDataFromFile(cssFolder / (imported + kCSSFileSuffix)).value_or(std::string());
        }
        // Scanning resumes after the import's semicolon.
        at = end + 1;
    }
    resolved.append(*text, at);
    // The text goes inside a STYLE element: it must not close it.
    for (size_t close = resolved.find("</"); close != std::string::npos; close = resolved.find("</", close))
        resolved.replace(close, 2, "<\\/");
    return resolved;
}

std::string MakeDescriptionPage(const DescriptionPageItem& item, const DescriptionPageSettings& settings)
{
    const SubscriptionList* parent = item.parent;
    std::string page;
    // The reservation covers the fixed markup, the description and the inline style, so the
    // appends seldom reallocate.
    page.reserve(kDescriptionPageHeadBytes + item.description.size() + settings.styleText.size());
    std::string styleName = DescriptionStyleName(item, settings);
    // The same conditions as the favicon branch of DescriptionStyleName, checked again, so the
    // icon appears only when that branch chose the style.
    bool showFavicon = styleName == kFaviconStyle && settings.useFaviconCSS && parent && !settings.specialCSSExists &&
        parent->iconURL.view().starts_with("h");
    if (!styleName.empty()) {
        // The item's subscription becomes the page's base below, and the
        // engine resolves every address against it, the style sheet's too:
        // the sheet is named by its full file address.
        page += kHeadA1;
        // Without a support folder, the sheet is named relative to the css folder instead.
        if (!settings.supportFolder.empty())
            page += "file://" + AttributeURL((settings.supportFolder / kCSSFolderName).string()) + "/";
        else
            page += std::string(kCSSFolderName) + "/";
        page += AttributeURL(styleName);
        // With inline text, the link tag is closed and the text is placed in a STYLE element;
        // kHeadA2 is then added from its newline on, which supplies only its META part.
        if (!settings.styleText.empty()) {
            page += ".css\">\n<STYLE type=\"text/css\">\n";
            page += settings.styleText;
            page += "</STYLE>";
            page += kHeadA2.substr(kHeadA2.find('\n'));
        } else {
            page += kHeadA2;
        }
    } else {
        page += kHeadB;
    }
    // A feed that names no encoding is read as UTF-8 by the parsers.
    page += item.encodingName.empty() ? kDefaultCharset : AttributeURL(item.encodingName);
    // Only an item with a subscription gets a base address; otherwise kHeadClose closes the
    // charset attribute directly.
    if (parent) {
        page += kBaseOpen;
        page += AttributeURL(parent->accessURL.view());
    }
    page += kHeadClose;

    std::string icon =
        showFavicon ? "<IMG SRC=\"" + AttributeURL(parent->iconURL.view()) + "\" class=vkicon>" : std::string();
    page += kTitleOpen;
    page += icon;
    // A title whose link is the enclosure is left unlinked, because the enclosure block below
    // already offers that address.
    if (item.link.empty() || item.link == item.enclosure) {
        page += item.title;
        page += kTitleClose;
    } else {
        page += "<A HREF=\"";
        page += AttributeURL(item.link);
        page += "\">";
        page += item.title;
        page += kTitleLinkClose;
    }
    page += EnclosureBlock(item.enclosure, settings);
    page += EnclosureList(item.enclosures);

    // The whole text: the page is a file the web engine reads, with no
    // bound of its own.
    page += item.description.empty() ? std::string_view(kNoDescriptionText) : item.description;
    page += kPageClose;
    return page;
}

DescriptionPageItem DescriptionItemOf(const NewsList& item)
{
    DescriptionPageItem page;
    page.title = item.headline.view();
    page.link = item.linkURL.view();
    page.description = item.description.view();
    page.enclosure = item.objectURL.view();
    page.enclosures = item.enclosures.view();
    page.encodingName = item.encodingName.view();
    page.parent = item.parent;
    return page;
}

std::string MakeNewsDescriptionPage(const NewsList& item, const DescriptionPageSettings& settings)
{
    DescriptionPageItem page = DescriptionItemOf(item);
    // A long text the record let go of is read back from the store.
    std::string stored;
    // The store is read only when the record's text is empty and the flag says a copy was kept
    // there.
    if ((item.flags & kNewsFlagTextInStore) && item.description.empty()) {
        stored = ReadWholeNewsTexts(item).description;
        // stored outlives the call below, so the page's description stays valid while the page is
        // built.
        page.description = stored;
    }
    return MakeDescriptionPage(page, settings);
}

bool ShouldSwitchDescription(const NewsList& item, int8_t autoSwitch)
{
    bool hasLink = !item.linkURL.view().empty();
    // The subscription's always-show option overrides autoSwitch, switching whenever there is a
    // link.
    if (item.parent && (item.parent->options & kOptionAlwaysShowPage))
        return hasLink;
    // A negative autoSwitch never switches.
    if (autoSwitch < 0)
        return false;
    // Zero switches only when the item has no text, neither kept nor stored, and no enclosure,
    // whether or not it has a link.
    if (autoSwitch == 0)
        return item.description.view().empty() && !(item.flags & kNewsFlagTextInStore) && item.objectURL.view().empty();
    // A positive autoSwitch switches whenever there is a link.
    return hasLink;
}

/* ---- Files ---- */

std::optional<std::filesystem::path> StoreToHTMLFile(std::string_view page, OSStatus* status)
{
    // Each failure path reports its code through status when it is given, and returns no path.
    auto fail = [status](OSStatus error) -> std::optional<std::filesystem::path> {
        if (status)
            *status = error;
        return std::nullopt;
    };
    std::filesystem::path folder = GetUserSupportFolder();
    std::error_code error;
    // Errors here are ignored; a folder that is still missing shows up when the file is opened.
    std::filesystem::create_directories(folder, error);
    // The page is shown once and rewritten at the next item: it goes in by
    // a rename, so the engine never reads half a page, but without the
    // flushes that keep the user's data.
    std::filesystem::path file = folder / kDescriptionFileName;
    // The process ID in the hidden temporary name keeps two running copies from writing the same
    // temporary file.
    std::filesystem::path temporary =
        folder / (std::string(".") + kDescriptionFileName + "." + std::to_string(getpid()));
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        // A file that cannot be opened is reported as not found.
        if (!out)
            return fail(kFileNotFoundErr);
        out.write(page.data(), std::streamsize(page.size()));
        // A failed write surfaces at the flush and is reported as an I/O error.
        if (!out.flush())
            return fail(kIOErr);
    }
    // The rename replaces the previous page in one step.
    std::filesystem::rename(temporary, file, error);
    if (error) {
        // The temporary file is removed so that a failed rename leaves nothing behind.
        std::filesystem::remove(temporary, error);
        return fail(kIOErr);
    }
    if (status)
        *status = kNoErr;
    return file;
}

std::string_view PreDescriptionFileName(int32_t accessErrors)
{
    // Only these three errors have a fixed page; any other value gives an empty name, which
    // FixedDescriptionPage turns into no page.
    switch (accessErrors) {
    case kFeedNotRecognizedErr:
        return "notRssSite.html";
    case kFeedNoItemsErr:
        return "noItemSite.html";
    case kFeedRestrictedErr:
        return "restricted.html";
    default:
        return {};
    }
}

AccessErrorText ExplainAccessError(int32_t accessErrors, std::string_view host)
{
    // When no host is known, the sentences say "the server".
    const std::string server = host.empty() ? std::string("the server") : std::string(host);
    switch (accessErrors) {
    case kHttpResolveErr:
    case kResolveBadNameErr:
    case kUserCanceledErr:
        return {"The server's name was not found",
                "No server named " + server +
                    " could be found. Check the feed's address for a typing mistake, and that this computer is "
                    "connected to the network."};
    case kConnectionRefusedErr:
        return {"The server refused the connection",
                "Nothing answered at " + server + ": the server may be down, or the address names the wrong port."};
    case kHostUnreachableErr:
        return {"The server cannot be reached", "There is no route to " + server + ". Check the network connection."};
    case kHttpTimeoutErr:
        return {"The server did not answer in time", server + " took too long to answer; it may be busy."};
    case kHttpStatusErr:
    case kHttpMovedErr:
        return {"The server answered with an error",
                server +
                    " did not send the feed: it may have moved or been removed. Open the feed's address in your "
                    "browser to see what the server answers."};
    case kHttpUnavailableErr:
        return {"The server is busy", server + " answered that it cannot serve the feed right now."};
    case kHttpCertificateErr:
        return {"The server's identity could not be verified",
                "The certificate of " + server +
                    " is not valid for it or is not trusted, so the feed was not read over that connection."};
    case kHttpSecureChannelErr:
        return {"No secure connection could be made", server + " and Varnoke found no way to encrypt the connection."};
    case kHttpClosedErr:
        return {"The server closed the connection early", server + " ended the connection before the feed was whole."};
    case kHttpTooLargeErr:
        return {"The feed is too large", server + " sent more than a feed can hold; the document was not read."};
    case kHttpSignInErr:
        return {"Sign-in failed",
                server +
                    " refused the user name and password Varnoke signed in with, so the "
                    "feed was not sent."};
    case kHttpProxySignInErr:
        return {"The proxy refused the sign-in",
                "The proxy server refused the user name and password it was given, so " + server +
                    " could not be reached. They are set in Proxy Settings in the Edit menu."};
    case kRefreshCacheUnreadableErr:
        return {"The feed could not be stored",
                "The document " + server + " sent could not be written or read back from the cache folder."};
    default:
        // Errors not listed above are shown with their number.
        return {"The feed could not be fetched",
                "The last check of " + server + " failed (error " + std::to_string(accessErrors) + ")."};
    }
}

// What the user can do about a refused sign-in, with the link that does it.
static std::string SignInAdvice(const SubscriptionList& subscription)
{
    switch (subscription.accessErrors) {
    case kHttpSignInErr:
        // The advice says "set" when the feed's address names no user, and "correct" when it does.
        return "<p><a href=\"" + MakeViewerLink({ViewerLinkKind::kFeedInfo, subscription.sid}) +
            "\">Open the feed&#39;s info window</a> to " +
            (FeedAddressUser(subscription.accessURL.view()).empty() ? "set" : "correct") +
            " the user name and password.</p>";
    case kHttpProxySignInErr:
        return "<p><a href=\"" + MakeViewerLink({ViewerLinkKind::kProxySettings, 0}) +
            "\">Open the proxy settings</a> to correct the proxy&#39;s user name and password.</p>";
    default:
        return {};
    }
}

std::string MakeAccessErrorPage(const SubscriptionList& subscription)
{
    // An address from an older file may still hold a password: never shown.
    const std::string feed = WithoutPassword(subscription.accessURL.view());
    // An address that does not parse leaves the server empty, so the texts fall back to "the
    // server".
    std::optional<HttpURL> url = ParseHttpURL(feed);
    AccessErrorText text = ExplainAccessError(subscription.accessErrors, url ? std::string_view(url->server) : "");
    // A refused sign-in with no user name in the address is explained as missing credentials
    // rather than wrong ones.
    if (subscription.accessErrors == kHttpSignInErr && url && url->user.empty())
        text.explanation = url->server + " asks for a user name and password, and none are set for this feed.";
    // At launch a feed shows what its cache holds; one never fetched has none.
    if (subscription.accessErrors == kRefreshCacheUnreadableErr && subscription.accessState != kAccessStateDone)
        text = {"Not fetched yet",
                "Varnoke has no copy of this feed yet: it fetches it at its next check, and Refresh in the "
                "Subscriptions menu fetches it now."};
    std::string page(kPageHead);
    page += "<h1>" + EscapeHTMLText(SubscriptionDisplayName(subscription)) + "</h1><div class=\"meta\">" +
        EscapeHTMLText(feed) + "</div>";
    page += "<h2 class=\"fail\">" + EscapeHTMLText(text.title) + "</h2><p>" + EscapeHTMLText(text.explanation) + "</p>";
    page += SignInAdvice(subscription);
    // This compares against the title set above, so changing that wording means changing this
    // comparison too.
    if (text.title != "Not fetched yet")
        page += "<p>Varnoke tries again at the next refresh; Reset and Refresh in the Subscriptions menu tries at "
                "once.</p>";
    page += kPageTail;
    return page;
}

/* ---- Links the viewer follows itself ---- */

namespace {

constexpr std::string_view kFeedInfoLinkPath = "feed-info/";
constexpr std::string_view kProxySettingsLinkPath = "proxy-settings";

// A scheme is read in any case ("Varnoke:" is "varnoke:").
bool HasViewerLinkScheme(std::string_view url)
{
    // The character at the scheme's length must be the colon; a URL no longer than the scheme is
    // rejected.
    if (url.size() <= kViewerLinkScheme.size() || url[kViewerLinkScheme.size()] != ':')
        return false;
    for (size_t i = 0; i < kViewerLinkScheme.size(); ++i) {
        // Only the URL is lowered, so the scheme constant must itself be lowercase.
        if (std::tolower(static_cast<unsigned char>(url[i])) != kViewerLinkScheme[i])
            return false;
    }
    return true;
}

} // namespace

std::string MakeViewerLink(const ViewerLink& link)
{
    std::string url = std::string(kViewerLinkScheme) + ":";
    switch (link.kind) {
    case ViewerLinkKind::kFeedInfo:
        // For example, a sid of 12 gives the scheme, a colon, then "feed-info/12"; ReadViewerLink
        // parses this form back.
        return url + std::string(kFeedInfoLinkPath) + std::to_string(link.sid);
    case ViewerLinkKind::kProxySettings:
        return url + std::string(kProxySettingsLinkPath);
    }
    return url;
}

std::optional<ViewerLink> ReadViewerLink(std::string_view url)
{
    if (!HasViewerLinkScheme(url))
        return std::nullopt;
    std::string_view path = url.substr(kViewerLinkScheme.size() + 1);
    // The proxy path must match exactly, with nothing after it.
    if (path == kProxySettingsLinkPath)
        return ViewerLink{ViewerLinkKind::kProxySettings, 0};
    if (!path.starts_with(kFeedInfoLinkPath))
        return std::nullopt;
    path.remove_prefix(kFeedInfoLinkPath.size());
    uint32_t sid = 0;
    auto [end, error] = std::from_chars(path.data(), path.data() + path.size(), sid);
    // The rest must be all digits and a nonzero value that fits in 32 bits: "feed-info/",
    // "feed-info/12x", "feed-info/0" and overflowing numbers are all rejected.
    if (error != std::errc() || end != path.data() + path.size() || path.empty() || sid == 0)
        return std::nullopt;
    return ViewerLink{ViewerLinkKind::kFeedInfo, sid};
}

std::optional<std::filesystem::path> FixedDescriptionPage(std::string_view fileName)
{
    // An empty name, as PreDescriptionFileName returns for other errors, means there is no fixed
    // page.
    if (fileName.empty())
        return std::nullopt;
    // The pages are looked up among the resources under html/.
    return MakeResourcePath("html/" + std::string(fileName));
}
