// Which navigations a web view of the viewer lets through. A generated page
// (a page the viewer made from a feed's text: the item's page file, text set
// in the view) runs no script and may be left only when the user asks (a
// click or key on a link) or the viewer itself loads something; a page the
// user opened from the web behaves as in a browser. The views supply what
// they know of each request; the decision is made here, without the engine.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// How the engine says the navigation came about.
enum class NavigationKind {
    kLinkClicked,
    kTyped, // an address given to the view (a load or text set by the program)
    kFormSubmitted,
    kBackForward,
    kReload,
    kRedirect, // a server's redirect, or a page's refresh or script moving it on
    kOther,
};

// What the address aims at, from its scheme.
enum class NavigationTarget {
    kWeb,       // http, https
    kLocalFile, // file
    kInline,    // data, about: text the program hands over, srcdoc and blank frames
    kOther,     // javascript and every other scheme
};

// A link is taken for the user's when it follows a mouse or key press in the
// view by at most this long.
constexpr int64_t kUserPressWindowMs = 1000;

struct NavigationRequest {
    NavigationKind kind = NavigationKind::kOther;
    NavigationTarget target = NavigationTarget::kOther;
    bool mainFrame = true;
    // The main frame shows a generated page, or the viewer's load of one is
    // under way.
    bool fromGeneratedPage = true;
    // Since the last mouse or key press in the view; none before the first.
    std::optional<int64_t> msSinceUserPress;
    // The viewer itself asked for this load: a page file, text, a web
    // address, or its Back, Forward or Reload command.
    bool issuedByViewer = false;
    // A redirect of a main-frame load already let through that has not
    // ended yet: the server's answer to what was asked.
    bool continuesAllowedLoad = false;
    // A redirect of a main-frame load the user started that has not ended.
    bool continuesUserLoad = false;
};

enum class NavigationVerdict {
    kAllow,
    kRefuseLocalFile,   // a file the viewer did not ask for, or any file in a frame
    kRefuseScheme,      // an address of another scheme, or text a page hands over
    kRefuseForm,        // a form sent from a generated page
    kRefuseUnrequested, // leaves a generated page without the user or the viewer asking
};

NavigationTarget NavigationTargetForScheme(std::string_view scheme);
NavigationVerdict JudgeNavigation(const NavigationRequest& request);
// Whether the user started this navigation of the main frame: the viewer
// asked for it, or a link, an address or a form follows the user's press,
// or it is a redirect of such a load. Only such a navigation may hand its
// address to another program or put a file on the disk; a frame or a
// script can do neither.
bool IsStartedByUser(const NavigationRequest& request);
// Whether a link the viewer follows itself (a command of its own, such as
// opening a feed's info window) is followed: only a click by the user in the
// main frame of a generated page. A frame, a redirect or a page moving by
// itself never runs one.
bool IsViewerLinkFollowed(const NavigationRequest& request);
// What a refused navigation was, for the log ("a local file").
const char* NavigationVerdictText(NavigationVerdict verdict);
