// The one list of the viewer's listeners. The model belongs to the main
// thread (workers are cooperative tasks on it), so the list takes no lock.
// A change is told to a copy of the list taken when it begins; a place
// removed meanwhile is skipped by its id.
#include "viewer/ViewerListeners.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct Place {
    uint64_t id;
    ViewerListener* listener;
};

struct ListenerList {
    std::vector<Place> places; // in the order added
    uint64_t nextID = 1;
};

// Made on first use and never destroyed: a handle kept in another module's
// state may be dropped at exit after this module's state would be gone.
ListenerList& Listeners()
{
    static auto* list = new ListenerList();
    return *list;
}

bool IsPlaceLive(uint64_t id)
{
    const std::vector<Place>& places = Listeners().places;
    return std::any_of(places.begin(), places.end(), [id](const Place& place) { return place.id == id; });
}

// Tells each listener of the list as it stands now once, through `tell`.
template <typename Tell> void TellListeners(const Tell& tell)
{
    const std::vector<Place> snapshot = Listeners().places;
    std::vector<const ViewerListener*> told;
    told.reserve(snapshot.size());
    for (const Place& place : snapshot) {
        if (std::find(told.begin(), told.end(), place.listener) != told.end() || !IsPlaceLive(place.id))
            continue;
        told.push_back(place.listener);
        tell(*place.listener);
    }
}

} // namespace

ViewerListening::ViewerListening(ViewerListening&& other) noexcept : m_id(std::exchange(other.m_id, 0))
{
}

ViewerListening& ViewerListening::operator=(ViewerListening&& other) noexcept
{
    if (this != &other) {
        Stop();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

ViewerListening::~ViewerListening()
{
    Stop();
}

void ViewerListening::Stop()
{
    const uint64_t id = std::exchange(m_id, 0);
    if (id == 0)
        return;
    std::erase_if(Listeners().places, [id](const Place& place) { return place.id == id; });
}

ViewerListening ListenToViewer(ViewerListener& listener)
{
    ListenerList& list = Listeners();
    const uint64_t id = list.nextID++;
    list.places.push_back({id, &listener});
    return ViewerListening(id);
}

bool HasViewerListeners()
{
    return !Listeners().places.empty();
}

void TellNewsMarked(const NewsMarkChange& change)
{
    if (change.items.empty())
        return;
    TellListeners([&change](ViewerListener& listener) { listener.NewsMarked(change); });
}

void TellSubscriptionChanged(SubscriptionChangeKind kind, const SubscriptionList& node)
{
    TellListeners([kind, &node](ViewerListener& listener) { listener.SubscriptionChanged(kind, node); });
}
