// The marks a user puts on items: read (and retained, for a subscription
// that keeps read items), permanent, released and downloaded, each with the
// file that keeps it across runs (Retains.rdf, Permanents.rdf). The window,
// the ticker's keys and the shell all mark through these, so each rule is
// written once.
#pragma once

#include "model/NewsList.h"
#include "viewer/ViewerListeners.h"
#include "viewer/ViewerModel.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Every call below that changes a mark tells the viewer's listeners which
// items and rows it changed (ViewerListeners.h), so that whoever shows them
// repaints them and whoever mirrors them passes them on; callers draw nothing
// themselves.

// An item is kept (listed whatever its age, saved in its own file) while it
// is permanent or retained; releasing takes both marks away.
bool IsKeptNews(const NewsList& item);

// Marks the items read; an item of a subscription that keeps read items is
// retained too, and the retained items are saved when one was. Items read
// already, and nulls, are skipped. Each change is noted for the auto-save.
// Returns the number of items marked. O(items) plus the save.
uint32_t ReadNews(ViewerState& viewer, std::span<NewsList* const> items);

// Makes the items permanent and saves the permanent items; the cool list is
// added (and the presenter told) when there is none. Returns the number of
// items that were not permanent before; with none, nothing is saved.
uint32_t HoldNews(ViewerState& viewer, std::span<NewsList* const> items);

// Takes the permanent and retained marks off the items. Each file is saved
// again, or deleted when no item is left in it; the cool list goes by its
// rule (PseudoLists.h). Returns the number of items released; with none,
// nothing is touched.
uint32_t ReleaseNews(ViewerState& viewer, std::span<NewsList* const> items);

// Marks downloaded every item whose enclosure is exactly `enclosureURL` (the
// same file may be the enclosure of items in several subscriptions); their
// nids, in list order (those downloaded before too). None is logged.
std::vector<uint32_t> MarkEnclosureDownloaded(ViewerState& viewer, std::string_view enclosureURL);

// The same, answering the first item's nid, 0 when no item has that enclosure.
uint32_t MarkNewsDownloaded(ViewerState& viewer, std::string_view enclosureURL);
