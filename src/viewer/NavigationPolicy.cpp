// The navigation rules of the viewer's web views, apart from the engine.
#include "viewer/NavigationPolicy.h"

NavigationTarget NavigationTargetForScheme(std::string_view scheme)
{
    if (scheme == "http" || scheme == "https")
        return NavigationTarget::kWeb;
    if (scheme == "file")
        return NavigationTarget::kLocalFile;
    if (scheme == "data" || scheme == "about")
        return NavigationTarget::kInline;
    return NavigationTarget::kOther;
}

static bool FollowsUserPress(const NavigationRequest& request)
{
    return request.msSinceUserPress && *request.msSinceUserPress >= 0 &&
        *request.msSinceUserPress <= kUserPressWindowMs;
}

// Back and forward reach only pages the view has already shown.
static bool IsAskedFor(const NavigationRequest& request)
{
    return request.issuedByViewer || (request.kind == NavigationKind::kBackForward && FollowsUserPress(request));
}

// A web address in the main frame while a generated page shows: the one
// way a feed's page could get the pane to run a page's scripts.
static NavigationVerdict JudgeLeavingGeneratedPage(const NavigationRequest& request)
{
    if (request.issuedByViewer)
        return NavigationVerdict::kAllow;
    switch (request.kind) {
    case NavigationKind::kLinkClicked:
    case NavigationKind::kTyped:
    case NavigationKind::kBackForward:
        return FollowsUserPress(request) ? NavigationVerdict::kAllow : NavigationVerdict::kRefuseUnrequested;
    case NavigationKind::kRedirect:
        return request.continuesAllowedLoad ? NavigationVerdict::kAllow : NavigationVerdict::kRefuseUnrequested;
    case NavigationKind::kFormSubmitted:
        return NavigationVerdict::kRefuseForm;
    case NavigationKind::kReload:
    case NavigationKind::kOther:
        return NavigationVerdict::kRefuseUnrequested;
    }
    return NavigationVerdict::kRefuseUnrequested;
}

NavigationVerdict JudgeNavigation(const NavigationRequest& request)
{
    switch (request.target) {
    case NavigationTarget::kLocalFile:
        // Only the viewer's own pages, and never inside a frame.
        return request.mainFrame && IsAskedFor(request) ? NavigationVerdict::kAllow
                                                        : NavigationVerdict::kRefuseLocalFile;
    case NavigationTarget::kInline:
        // A frame's srcdoc or blank page stays inside the page; in the main
        // frame only the viewer's text arrives this way, a feed's data: link
        // never does.
        return !request.mainFrame || IsAskedFor(request) ? NavigationVerdict::kAllow : NavigationVerdict::kRefuseScheme;
    case NavigationTarget::kOther:
        return NavigationVerdict::kRefuseScheme;
    case NavigationTarget::kWeb:
        break;
    }
    // A frame's navigation does not leave the page, and a page opened from
    // the web goes where it likes.
    if (!request.mainFrame || !request.fromGeneratedPage)
        return NavigationVerdict::kAllow;
    return JudgeLeavingGeneratedPage(request);
}

bool IsStartedByUser(const NavigationRequest& request)
{
    if (!request.mainFrame || request.target != NavigationTarget::kWeb)
        return false;
    if (request.issuedByViewer)
        return true;
    switch (request.kind) {
    case NavigationKind::kLinkClicked:
    case NavigationKind::kTyped:
    case NavigationKind::kFormSubmitted:
        return FollowsUserPress(request);
    case NavigationKind::kRedirect:
        return request.continuesUserLoad;
    case NavigationKind::kBackForward:
    case NavigationKind::kReload:
    case NavigationKind::kOther:
        return false;
    }
    return false;
}

bool IsViewerLinkFollowed(const NavigationRequest& request)
{
    return request.mainFrame && request.fromGeneratedPage && request.kind == NavigationKind::kLinkClicked &&
        FollowsUserPress(request);
}

const char* NavigationVerdictText(NavigationVerdict verdict)
{
    switch (verdict) {
    case NavigationVerdict::kAllow:
        return "an allowed address";
    case NavigationVerdict::kRefuseLocalFile:
        return "a local file";
    case NavigationVerdict::kRefuseScheme:
        return "an address of another scheme";
    case NavigationVerdict::kRefuseForm:
        return "a form of a generated page";
    case NavigationVerdict::kRefuseUnrequested:
        return "an address the generated page moves to by itself";
    }
    return "an address";
}
