// Reading an OPML subscription list into its outlines: a small XML reader
// of our own that walks the document with an explicit stack (no recursion,
// so any depth of folders is safe), decodes character references and checks
// that every element ends where it should. What the outlines mean (groups,
// feeds, what is already subscribed) is left to the callers: the refresh
// cycle's list at a feed's address and the import command.
#pragma once

#include "model/SubscriptionList.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The largest list read; a bigger file is refused whole rather than read
// into memory. Lists of thousands of feeds take well under a megabyte.
constexpr size_t kMaxOpmlDocumentBytes = 16 * 1024 * 1024;
// Folders nested deeper than this are refused: no list of feeds needs it,
// and the reader's stack stays bounded.
constexpr size_t kMaxOpmlNesting = 100000;

// One outline element, as written: attribute values with their character
// references decoded, empty when the attribute is missing.
struct OpmlOutline {
    std::string text;    // the text attribute
    std::string title;   // the title attribute
    std::string xmlUrl;  // the feed's address: xmlUrl, else url
    std::string htmlUrl; // the site's address
    std::optional<uint32_t> period;
    uint32_t depth = 0; // 0 for an outline right inside <body>

    // The name a person gave the outline: its text, else its title.
    const std::string& Name() const { return text.empty() ? title : text; }
};

// Why a document could not be read. Nothing of such a document is used.
enum class OpmlReadError {
    kNone,
    kTooLarge,  // more than kMaxOpmlDocumentBytes
    kBinary,    // NUL or other control bytes: not a text file
    kNotOpml,   // no "<?xml" declaration at the start, or no <opml> root with a <body>
    kDamaged,   // an element ends where another should, a tag is not closed, nesting too deep
    kTruncated, // the document stops before its elements end
};

struct OpmlDocument {
    OpmlReadError error = OpmlReadError::kNone;
    std::string errorDetail; // where the reader stopped, for the diagnostic
    std::string title;       // the head's title, decoded; empty when none
    // Every outline of the body in document order (a folder before its
    // members); `depth` tells the nesting.
    std::vector<OpmlOutline> outlines;
};

// Reads a whole document held in memory. The text must begin with "<?xm" (a
// byte-order mark or white space before it is refused, as the list format
// has always been read), its root must be <opml> holding a <body>, and every
// element must end. UTF-8 is assumed unless the declaration names another
// encoding; bytes that are not UTF-8 become U+FFFD. O(document) time and
// memory; iterative at any depth.
OpmlDocument ReadOpmlDocument(std::string_view data);

// A sentence for a person: "the file is not an OPML subscription list".
std::string DescribeOpmlError(const OpmlDocument& document);

// The check type a period attribute asks for, clamped to the known check
// types (manual to every three hours); kCheckAtLaunch when there is none
// or it is not a number.
CheckType ClampOpmlPeriod(std::optional<uint32_t> period);
