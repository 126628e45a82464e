// The web views' navigation rules: what may leave a generated page, what a
// frame may load, and that a page opened from the web is left alone.
#include "viewer/NavigationPolicy.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Kind = NavigationKind;
using Target = NavigationTarget;
using Verdict = NavigationVerdict;

// A request with no press on record. Wherever a press is required, such a request is refused, as
// in "a link before any press" and "a reload nobody asked for".
constexpr std::optional<int64_t> kNoPress = std::nullopt;

// One table row: a label that SCOPED_TRACE prints when a check fails, the request given to
// JudgeNavigation, and the verdict that must come back. The request is brace-initialised in the
// field order listed above kCases.
struct Case {
    const char* what;
    NavigationRequest request;
    Verdict verdict;
};

// Fields in order: kind, target, main frame, from a generated page, ms since
// the last press, issued by the viewer, continues an allowed load.
const Case kCases[] = {
    // The user's click or key on a link of the item's page.
    {"a link just clicked", {Kind::kLinkClicked, Target::kWeb, true, true, 120, false, false}, Verdict::kAllow},
    {"a link clicked a second ago",
     {Kind::kLinkClicked, Target::kWeb, true, true, 1000, false, false},
     Verdict::kAllow},
    {"a link a moment past the second",
     {Kind::kLinkClicked, Target::kWeb, true, true, 1001, false, false},
     Verdict::kRefuseUnrequested},
    {"a link before any press",
     {Kind::kLinkClicked, Target::kWeb, true, true, kNoPress, false, false},
     Verdict::kRefuseUnrequested},
    {"a press timed after the request",
     {Kind::kLinkClicked, Target::kWeb, true, true, -5, false, false},
     Verdict::kRefuseUnrequested},
    {"a typed address after a press", {Kind::kTyped, Target::kWeb, true, true, 300, false, false}, Verdict::kAllow},
    // What the page does by itself, pressed or not.
    {"a refresh right after a press",
     {Kind::kRedirect, Target::kWeb, true, true, 10, false, false},
     Verdict::kRefuseUnrequested},
    {"a refresh with no press",
     {Kind::kRedirect, Target::kWeb, true, true, kNoPress, false, false},
     Verdict::kRefuseUnrequested},
    {"a form sent by a click",
     {Kind::kFormSubmitted, Target::kWeb, true, true, 50, false, false},
     Verdict::kRefuseForm},
    {"another kind after a press",
     {Kind::kOther, Target::kWeb, true, true, 50, false, false},
     Verdict::kRefuseUnrequested},
    {"a reload nobody asked for",
     {Kind::kReload, Target::kWeb, true, true, kNoPress, false, false},
     Verdict::kRefuseUnrequested},
    {"history moved by the page itself",
     {Kind::kBackForward, Target::kWeb, true, true, kNoPress, false, false},
     Verdict::kRefuseUnrequested},
    {"history moved by the mouse's back button",
     {Kind::kBackForward, Target::kWeb, true, true, 80, false, false},
     Verdict::kAllow},
    // The viewer's own loads and the server's answers to them.
    {"the viewer loads an address", {Kind::kTyped, Target::kWeb, true, true, kNoPress, true, false}, Verdict::kAllow},
    {"the viewer's Back command",
     {Kind::kBackForward, Target::kWeb, true, true, kNoPress, true, false},
     Verdict::kAllow},
    {"a server redirect of an allowed load",
     {Kind::kRedirect, Target::kWeb, true, true, kNoPress, false, true},
     Verdict::kAllow},
    {"only a redirect continues a load",
     {Kind::kLinkClicked, Target::kWeb, true, true, kNoPress, false, true},
     Verdict::kRefuseUnrequested},
    // Frames stay inside the page, but never read a local file.
    {"a refresh inside a frame", {Kind::kRedirect, Target::kWeb, false, true, kNoPress, false, false}, Verdict::kAllow},
    {"a frame's srcdoc", {Kind::kOther, Target::kInline, false, true, kNoPress, false, false}, Verdict::kAllow},
    {"a local file in a frame",
     {Kind::kOther, Target::kLocalFile, false, true, kNoPress, false, false},
     Verdict::kRefuseLocalFile},
    {"a local file in a frame while the viewer loads",
     {Kind::kTyped, Target::kLocalFile, false, true, kNoPress, true, false},
     Verdict::kRefuseLocalFile},
    // Local files and text in the main frame: the viewer's own only.
    {"the viewer's page file", {Kind::kTyped, Target::kLocalFile, true, false, kNoPress, true, false}, Verdict::kAllow},
    {"a clicked link to a local file",
     {Kind::kLinkClicked, Target::kLocalFile, true, true, 40, false, false},
     Verdict::kRefuseLocalFile},
    {"back to the item's page by the mouse",
     {Kind::kBackForward, Target::kLocalFile, true, false, 40, false, false},
     Verdict::kAllow},
    {"back to the item's page by a page's script",
     {Kind::kBackForward, Target::kLocalFile, true, false, kNoPress, false, false},
     Verdict::kRefuseLocalFile},
    {"the viewer's text", {Kind::kTyped, Target::kInline, true, true, kNoPress, true, false}, Verdict::kAllow},
    {"a feed's data: link clicked",
     {Kind::kLinkClicked, Target::kInline, true, true, 40, false, false},
     Verdict::kRefuseScheme},
    {"a javascript: link clicked",
     {Kind::kLinkClicked, Target::kOther, true, true, 40, false, false},
     Verdict::kRefuseScheme},
    {"another scheme asked for by the viewer",
     {Kind::kTyped, Target::kOther, true, true, kNoPress, true, false},
     Verdict::kRefuseScheme},
    // A page the user opened from the web behaves as in a browser.
    {"a web page's refresh", {Kind::kRedirect, Target::kWeb, true, false, kNoPress, false, false}, Verdict::kAllow},
    {"a web page's form", {Kind::kFormSubmitted, Target::kWeb, true, false, kNoPress, false, false}, Verdict::kAllow},
    {"a web page's link to a local file",
     {Kind::kLinkClicked, Target::kLocalFile, true, false, 40, false, false},
     Verdict::kRefuseLocalFile},
};

} // namespace

// The table fixes the press window's edges: 120 and 1000 ms since the press are allowed, 1001 ms
// is refused, and a negative gap (a press timed after the request) counts as no press at all.
TEST(NavigationPolicy, EachRequestGetsItsVerdict)
{
    // Every row is judged separately; a failing row does not stop the rest.
    for (const Case& c : kCases) {
        // The trace adds the row's label to any failure message inside this iteration, so the
        // failing case can be found in the table.
        SCOPED_TRACE(c.what);
        // The request is judged a second time to print the returned verdict's text, so a failure
        // names the verdict it got and not only its number.
        EXPECT_EQ(JudgeNavigation(c.request), c.verdict) << NavigationVerdictText(JudgeNavigation(c.request));
    }
}

// The names must match whole: "httpx" and the empty scheme fall to kOther, so a scheme that only
// starts with "http" is not counted as web.
TEST(NavigationPolicy, SchemesNameTheirTargets)
{
    // A local unnamed struct is enough here, since only this loop reads the pairs.
    const struct {
        const char* scheme;
        Target target;
    } cases[] = {
        {"http", Target::kWeb},    {"https", Target::kWeb},    {"file", Target::kLocalFile},
        {"data", Target::kInline}, {"about", Target::kInline}, {"javascript", Target::kOther},
        {"ftp", Target::kOther},   {"", Target::kOther},       {"httpx", Target::kOther},
    };
    // The scheme is streamed on failure to show which row broke.
    for (const auto& c : cases)
        EXPECT_EQ(NavigationTargetForScheme(c.scheme), c.target) << c.scheme;
}

// Who started a navigation decides whether it may reach another program or
// the disk: the user in the main frame only, never a frame or a script.
TEST(NavigationPolicy, OnlyTheUsersMainFrameNavigationsCountAsTheirs)
{
    // One case: a label, the request, and whether IsStartedByUser must count it as the user's.
    struct StartCase {
        const char* what;
        NavigationRequest request;
        bool startedByUser;
    };
    // Builds each request with fromGeneratedPage set to false, so these cases test who started a
    // load apart from the page it came from. The target defaults to web, so only the local-file
    // and other-scheme rows name one.
    auto request = [](Kind kind, bool mainFrame, std::optional<int64_t> sincePress, bool byViewer,
                      bool continuesUserLoad, Target target = Target::kWeb) {
        NavigationRequest made;
        made.kind = kind;
        made.target = target;
        made.mainFrame = mainFrame;
        made.fromGeneratedPage = false;
        made.msSinceUserPress = sincePress;
        made.issuedByViewer = byViewer;
        made.continuesUserLoad = continuesUserLoad;
        return made;
    };
    // A click 100 ms after a press counts and one 5000 ms after does not. A click in a frame never
    // counts, not even with a fresh press. A form sent 40 ms after a press counts, but the page's
    // own kOther move does not. A redirect counts only when it continues the user's load. The
    // viewer's own load counts in the main frame but not for a local file.
    const StartCase cases[] = {
        {"a link just clicked", request(Kind::kLinkClicked, true, 100, false, false), true},
        {"a link clicked long ago", request(Kind::kLinkClicked, true, 5000, false, false), false},
        {"a link before any press", request(Kind::kLinkClicked, true, kNoPress, false, false), false},
        {"a link clicked in a frame", request(Kind::kLinkClicked, false, 100, false, false), false},
        {"a frame the viewer never loads", request(Kind::kTyped, false, kNoPress, true, false), false},
        {"the viewer's own load", request(Kind::kTyped, true, kNoPress, true, false), true},
        {"a form sent by a click", request(Kind::kFormSubmitted, true, 40, false, false), true},
        {"a script moving the page after a press", request(Kind::kOther, true, 40, false, false), false},
        {"a redirect of the user's load", request(Kind::kRedirect, true, kNoPress, false, true), true},
        {"a redirect of the page's own load", request(Kind::kRedirect, true, 10, false, false), false},
        {"a reload the page made", request(Kind::kReload, true, 10, false, false), false},
        {"a local file the viewer shows", request(Kind::kTyped, true, kNoPress, true, false, Target::kLocalFile),
         false},
        {"another scheme clicked", request(Kind::kLinkClicked, true, 10, false, false, Target::kOther), false},
    };
    // The label is streamed on failure to show which row broke.
    for (const StartCase& c : cases)
        EXPECT_EQ(IsStartedByUser(c.request), c.startedByUser) << c.what;
}

// A link of the viewer's own runs its command only for the user's click in
// the main frame of a generated page.
TEST(NavigationPolicy, ViewerLinksAreFollowedOnlyForTheUsersClick)
{
    // One case: a label, a request aimed at a kOther target (the viewer's own link), and whether
    // IsViewerLinkFollowed must run it.
    struct LinkCase {
        const char* what;
        NavigationRequest request;
        bool followed;
    } const cases[] = {
        {"clicked on a generated page", {Kind::kLinkClicked, Target::kOther, true, true, 120, false, false}, true},
        {"clicked long after the press", {Kind::kLinkClicked, Target::kOther, true, true, 5000, false, false}, false},
        {"before any press", {Kind::kLinkClicked, Target::kOther, true, true, kNoPress, false, false}, false},
        {"in a frame", {Kind::kLinkClicked, Target::kOther, false, true, 120, false, false}, false},
        {"on a page from the web", {Kind::kLinkClicked, Target::kOther, true, false, 120, false, false}, false},
        {"a redirect to it", {Kind::kRedirect, Target::kOther, true, true, 120, false, false}, false},
        {"a page moving by itself", {Kind::kOther, Target::kOther, true, true, 120, false, false}, false},
        {"a form sent to it", {Kind::kFormSubmitted, Target::kOther, true, true, 120, false, false}, false},
    };
    // Only the first row must be followed: a click in the main frame of a generated page, 120 ms
    // after a press. Each other row changes one of these conditions and must be refused.
    for (const LinkCase& c : cases)
        EXPECT_EQ(IsViewerLinkFollowed(c.request), c.followed) << c.what;
}
