// The description pane's generated pages, as bytes without widgets: the
// page of one news item (heads, style sheet, favicon, title, enclosure
// block, description) in the item's own encoding, the summary and overview
// pages shown while no item is, the choice between the generated page and
// the item's own web page, and where the page file and the fixed pages live.
#pragma once

#include "model/NewsList.h"
#include "model/SubscriptionList.h"
#include "platform/Status.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// What a page holds beside its description, about: room reserved up front.
constexpr size_t kDescriptionPageHeadBytes = 2048;
constexpr char kDescriptionFileName[] = "description.html";
constexpr char kNoDescriptionText[] = "( No Description )";
constexpr int kEnclosurePlayerMargin = 80; // the audio player is this much narrower than the pane

std::string EscapeHTMLText(std::string_view text);

// The item's description as UTF-8 HTML: its bytes converted from the feed's
// encoding, or the plain-text form escaped when they cannot be.
std::string NewsDescriptionHTML(const NewsList& item);

// What the pane shows while no subscription is chosen: the totals.
std::string MakeOverviewPage(uint32_t subscriptions, uint32_t unread, uint32_t unreadHot);
std::string MakePreDescriptionPage(const SubscriptionList& subscription, uint32_t itemCount, uint32_t unreadCount);

/* ---- Enclosures ---- */

enum class EnclosureClass { kNone, kTorrent, kAudio, kPicture, kMpeg4Video, kOther };

bool IsTorrentURL(std::string_view url);
bool IsAudioURL(std::string_view url);
// IsImageURL is the parsers' (feeds/URLs.h).
bool IsMpeg4VideoURL(std::string_view url);
// By the address's ending, checked as torrent, audio, picture, MPEG-4;
// kNone for an empty address.
EnclosureClass ClassifyEnclosure(std::string_view url);

/* ---- The item's page ---- */

// The settings and surroundings a page depends on, gathered by the caller
// so that the page itself is a pure function of them.
struct DescriptionPageSettings {
    std::string styleSheet;              // chosen style sheet's base name; empty = none
    bool useFaviconCSS = false;          // the favicon style for subscriptions with an icon
    bool specialCSSExists = false;       // "+<parent name>.css" exists in the css folder
    bool useMediaPlayer = false;         // MPEG-4 video is linked behind the podcast picture
    int viewWidth = 0;                   // the web view's width in pixels
    std::filesystem::path supportFolder; // where the css folder is; empty: "css/" relative to the page
    // The chosen sheet's text (ReadStyleSheetText), placed in the page
    // itself: the engine lets a local page read no other local file, so the
    // linked sheet alone would never apply. Empty: the link alone.
    std::string styleText;
};

struct DescriptionPageItem {
    std::string_view title;
    std::string_view link;
    std::string_view description;
    std::string_view enclosure;
    std::string_view encodingName;
    const SubscriptionList* parent = nullptr;
    std::string_view enclosures = {}; // every enclosure, as NewsList::enclosures keeps them
};

// The item's page: head A (linking a style sheet of the support folder's
// css folder by its file address) or head B, the charset of
// the item's encoding, the base address of its subscription, the title with
// or without its link, the enclosure block, the description or "( No
// Description )", and the closing text. Texts go in as stored (the parsers
// have cleaned them), the description whole; addresses placed in
// attributes cannot leave their quotes.
std::string MakeDescriptionPage(const DescriptionPageItem& item, const DescriptionPageSettings& settings);
// The same for a listed item, whose texts DescriptionItemOf gathers.
DescriptionPageItem DescriptionItemOf(const NewsList& item);
// The style sheet MakeDescriptionPage would link for `item`: its name, or
// empty for none.
std::string DescriptionStyleName(const DescriptionPageItem& item, const DescriptionPageSettings& settings);
// The text of "<name>.css" in `cssFolder`, with its imports of other sheets
// of that folder (@import url("x.css");) replaced by their text, one level
// deep; empty when the sheet cannot be read or `name` is no sheet name.
std::string ReadStyleSheetText(const std::filesystem::path& cssFolder, std::string_view name);
std::string MakeNewsDescriptionPage(const NewsList& item, const DescriptionPageSettings& settings);

// Whether the pane shows the item's own page instead of the generated one:
// always when its subscription asks for the page and it has a link;
// otherwise never for `autoSwitch` < 0, for 0 when the item has neither
// description nor enclosure, and for > 0 when it has a link.
bool ShouldSwitchDescription(const NewsList& item, int8_t autoSwitch);

/* ---- Files ---- */

// Writes the page to "description.html" in the support folder (made when
// missing), replacing it; the file's path, or the failure.
std::optional<std::filesystem::path> StoreToHTMLFile(std::string_view page, OSStatus* status = nullptr);

// The fixed page for a subscription's access error: "notRssSite.html" (-1),
// "noItemSite.html" (-2), "restricted.html" (-4); empty for 0 and for the
// failures MakeAccessErrorPage explains.
std::string_view PreDescriptionFileName(int32_t accessErrors);

// What went wrong at a feed's last check, in words: a name that does not
// resolve, a refused connection, a time-out, an error answer, an
// unverifiable certificate, ...; `host` is the feed's server.
struct AccessErrorText {
    std::string title;
    std::string explanation;
};
AccessErrorText ExplainAccessError(int32_t accessErrors, std::string_view host);

// The description pane's page for a feed whose last check failed in a way
// PreDescriptionFileName has no fixed page for: its name and address
// (never its password), what happened and what the user can do. A refused
// sign-in links the feed's info window, a proxy's the proxy settings.
std::string MakeAccessErrorPage(const SubscriptionList& subscription);
/* ---- Links the viewer follows itself ---- */

// A generated page may offer one of the viewer's own windows: a link of
// the scheme "varnoke" that the pane turns into a command instead of a
// load. "varnoke:feed-info/<sid>" opens the info window of subscription
// <sid>; "varnoke:proxy-settings" the proxy settings.
constexpr std::string_view kViewerLinkScheme = "varnoke";

enum class ViewerLinkKind {
    kFeedInfo,      // the info window of `sid`
    kProxySettings, // Edit > Proxy Settings
};
struct ViewerLink {
    ViewerLinkKind kind = ViewerLinkKind::kFeedInfo;
    uint32_t sid = 0;
};

std::string MakeViewerLink(const ViewerLink& link);
// The link a viewer address stands for; null for any other text, an
// unknown command or a subscription number that is not one.
std::optional<ViewerLink> ReadViewerLink(std::string_view url);

constexpr char kBlankDescriptionFileName[] = "blank.html";
// A fixed page of the "html" resources, null when it is missing.
std::optional<std::filesystem::path> FixedDescriptionPage(std::string_view fileName);
