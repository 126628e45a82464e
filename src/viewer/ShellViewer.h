// The viewer's face toward the shell: what messages from other programs and
// the application's commands ask of the open viewer window, and the hook
// through which the window hands the shell the commands that are the
// application's own. The window (or the headless viewer) implements the face;
// the shell installs the hook at start-up.
#pragma once

#include "platform/FourCharCode.h"

#include <cstdint>
#include <string>
#include <string_view>

struct WebBounds {
    int16_t top = 0;
    int16_t left = 0;
    int16_t bottom = 0;
    int16_t right = 0;
};

// The viewer window's operations that messages and application commands reach.
class ShellViewer {
public:
    virtual ~ShellViewer() = default;

    virtual bool IsVisible() const = 0;
    virtual void ShowAndBringToFront() = 0;
    virtual bool HoldsHotNews() const = 0;
    virtual void ShowHotNews() = 0;

    virtual void SubscribeURL(std::string_view url) = 0; // the rest of a "feed:" text
    virtual void LoadURL(std::string_view url) = 0;      // any other 'GURL' text
    virtual void FilterKeyword(std::string_view keyword) = 0;
    virtual void MarkDownload(std::string_view enclosureURL) = 0;
    virtual void DragOutSubscription() = 0;

    virtual std::string GetCurrentTitle() const = 0;   // UTF-8, empty when none
    virtual std::string GetCurrentTitleRJ() const = 0; // the same for old-style readers
    virtual std::string GetCurrentURL() const = 0;
    virtual bool IsWebLoading() const = 0;
    virtual WebBounds GetWebBounds() const = 0;

    // The quit-time saves; the shell deletes the viewer afterwards.
    virtual void Close() = 0;
};

// Application commands the shell answers.
constexpr FourCharCode kCommandOpenNewsFilter = MakeFourCharCode("sNFW");   // the keyword filter window
constexpr FourCharCode kCommandShowViewer = MakeFourCharCode("sNVW");       // show the viewer window
constexpr FourCharCode kCommandShowHotNews = MakeFourCharCode("sHOT");      // the viewer's hot-news list
constexpr FourCharCode kCommandShowDownloads = MakeFourCharCode("sDLW");    // the download agent's window
constexpr FourCharCode kCommandGoHome = MakeFourCharCode("GoVK");           // the product's home page
constexpr FourCharCode kCommandGoSubmit = MakeFourCharCode("GoSM");         // the site-submission page
constexpr FourCharCode kCommandHelp = MakeFourCharCode("Help");             // the help file
constexpr FourCharCode kCommandQuit = MakeFourCharCode("quit");             // quit the program
constexpr FourCharCode kCommandFirstSyndication = MakeFourCharCode("synA"); // 'synA'..'synZ': syndication links

// Performs an application command that the shell answers ('sNFW', 'sNVW',
// 'sHOT' ...). The window calls it for those commands of its menus and
// toolbar; without an installed handler they do nothing and answer false.
using ShellCommandHandler = bool (*)(FourCharCode command);
void SetShellCommandHandler(ShellCommandHandler handler);
bool PerformShellCommand(FourCharCode command);
