// What the arguments Varnoke is started with ask of it, as the messages the
// running copy (or this one, once started) performs: an OPML list named by
// its path or a file: address is imported, anything else is an address to
// subscribe to or show ('GURL'), as a browser or a file manager hands it.
#pragma once

#include "platform/FourCharCode.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct LaunchMessage {
    FourCharCode eventClass;
    FourCharCode eventID;
    std::string parameter;

    bool operator==(const LaunchMessage&) const = default;
};

// The message of one argument. A relative path is taken from
// `workingFolder`, since the copy that performs the import may run elsewhere.
LaunchMessage ReadLaunchArgument(std::string_view argument, const std::filesystem::path& workingFolder);

// The messages of every argument, in order.
std::vector<LaunchMessage> ReadLaunchArguments(const std::vector<std::string>& arguments,
                                               const std::filesystem::path& workingFolder);

// What the viewer is given to subscribe to when an address asks for a
// subscription: the part after "feed:". A browser hands "feed://host/x",
// "FEED://host/x" or "feeds://host/x", the secure address ("https://host/x");
// "feed:https://host/x" names its address. Null for any other address.
std::optional<std::string> FeedSubscriptionPart(std::string_view url);
