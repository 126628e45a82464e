// Who hears of the changes the user's actions make to the viewer's model:
// the marks on items (NewsMarks.h) and the edits of subscriptions
// (ViewerOperations.h). One list of listeners, each added with a handle
// that removes it; the core tells every listener after each change and
// knows nothing of who listens (the window repaints, the mirror of
// aggregator accounts sends the changes to their servers).
#pragma once

#include "model/NewsList.h"
#include "model/SubscriptionList.h"

#include <cstdint>
#include <span>

// The marks the user's actions put on or take off items.
enum class NewsMarkKind {
    kRead,       // ReadNews
    kHeld,       // HoldNews: made permanent
    kReleased,   // ReleaseNews: the permanent (and retained) mark taken off
    kDownloaded, // MarkEnclosureDownloaded: the item's enclosure was downloaded
};

// One call's change of marks, told once it is done (the files saved, the
// cool list added or dropped). Nothing is told of a call that changed no item.
struct NewsMarkChange {
    NewsMarkKind kind;
    // The items whose mark the call changed, in the order given; never an
    // item that had the mark already. For kReleased, only items that were
    // permanent (an item only retained loses that mark unseen).
    std::span<NewsList* const> items;
    // The rows that list them, each once in the order first met: each item's
    // own subscription and the folders above it, the hot list for a hot
    // item, the cool list for a permanent one (and for kHeld and kReleased
    // whenever it is there, since items joined or left it), and every keyword
    // list an item matches (IsConditionalNews). Only rows still in the tree.
    std::span<const uint32_t> rows;
};

// What the user did to a subscription.
enum class SubscriptionChangeKind {
    kRenamed,        // a feed's name was edited
    kRemoving,       // the node (a group with its members) is about to be removed
    kMovedIntoGroup, // a feed was moved into a group, or out of one (`parent` null)
};

// A listener overrides the changes it cares about; each is told on the main
// thread, after the change (before it, for kRemoving, while the node still
// holds its members). A listener may change the model again while it is
// told; that change is told as a change of its own.
class ViewerListener {
public:
    virtual ~ViewerListener() = default;
    virtual void NewsMarked(const NewsMarkChange& change) { (void)change; }
    virtual void SubscriptionChanged(SubscriptionChangeKind kind, const SubscriptionList& node)
    {
        (void)kind;
        (void)node;
    }
};

// A listener's place in the list: it is told while the handle holds it;
// destroying the handle (or Stop) removes it, also in the middle of a change
// being told, and it hears nothing more. Move-only; an empty handle holds
// nothing.
class ViewerListening {
public:
    ViewerListening() = default;
    ViewerListening(ViewerListening&& other) noexcept;
    ViewerListening& operator=(ViewerListening&& other) noexcept;
    ViewerListening(const ViewerListening&) = delete;
    ViewerListening& operator=(const ViewerListening&) = delete;
    ~ViewerListening();

    void Stop();
    bool IsListening() const { return m_id != 0; }

private:
    friend ViewerListening ListenToViewer(ViewerListener& listener);
    explicit ViewerListening(uint64_t id) : m_id(id) { }
    uint64_t m_id = 0;
};

// Adds `listener` (not owned: it must outlive the handle) at the end of the
// list. A listener added while a change is being told hears the next change,
// not that one. Added twice, it is still told each change once, until both
// handles are gone.
[[nodiscard]] ViewerListening ListenToViewer(ViewerListener& listener);

// Whether anyone listens: the core gathers what it tells only then.
bool HasViewerListeners();

// The core's calls: each listener that is in the list when the call begins
// (and still in it when its turn comes) is told once, in the order added.
void TellNewsMarked(const NewsMarkChange& change);
void TellSubscriptionChanged(SubscriptionChangeKind kind, const SubscriptionList& node);
