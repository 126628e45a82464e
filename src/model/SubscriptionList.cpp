// The subscription tree's operations and its identifier counter. Nodes are
// heap records owned by their sibling chain; a node owns its members and its
// pending news chain, which is freed here through DisposeNewsList. Walks go
// along chains iteratively and recurse only into a group's members.
#include "model/SubscriptionList.h"

#include "model/ChainLinks.h"
#include "model/NewsList.h"
#include "platform/Log.h"

#include <algorithm>

// Numbers every node created in this run; never stored.
static uint32_t gSubscriptionID = kFirstSubscriptionID;

// ---- Tree walks ----

// Depth-first, each node before its members.
template <typename Node, typename Predicate> static Node* FindFirstSubscription(Node* list, const Predicate& matches)
{
    // Siblings are walked in a loop and only a group's `child` is recursed into, so stack depth
    // follows group nesting, not chain length; a matching group is returned before any of its
    // members are tried.
    for (Node* node = list; node; node = node->next) {
        if (matches(*node))
            return node;
        if (Node* member = FindFirstSubscription(node->child, matches))
            return member;
    }
    return nullptr;
}

// `node->next` and `node->child` are read after `visit` returns, so a visitor may change fields
// such as `orderID` but must not unlink or free the node.
template <typename Visit> static void ForEachSubscription(SubscriptionList* list, const Visit& visit)
{
    for (SubscriptionList* node = list; node; node = node->next) {
        visit(*node);
        ForEachSubscription(node->child, visit);
    }
}

// The pointer that holds the node with `sid`: the head variable, the
// previous sibling's `next` or the group's `child`.
static SubscriptionList** FindSubscriptionLink(SubscriptionList** link, uint32_t sid)
{
    // Returning the link rather than the node lets a caller splice with `*link = node->next`
    // without knowing the previous sibling. For chain A→B, a search for B's sid returns
    // `&A->next`; for A's, the head variable's address.
    for (; *link; link = &(*link)->next) {
        if ((*link)->sid == sid)
            return link;
        if (SubscriptionList** memberLink = FindSubscriptionLink(&(*link)->child, sid))
            return memberLink;
    }
    return nullptr;
}

// Hot and cool lists are built at run time, so both counts skip them along with anything below
// them.
static bool IsRunTimePseudoList(const SubscriptionList& node)
{
    return node.siteType == kSiteTypeHotList || node.siteType == kSiteTypeCoolList;
}

// ---- Construction and disposal ----

static SubscriptionList* LinkSubscriptionChain(SubscriptionList* list, SubscriptionList* node, const char* caller)
{
    // With no node there is nothing to link; with no list the node, and whatever chain hangs on
    // its `next`, becomes the head.
    if (!node)
        return list;
    if (!list)
        return node;
    // Linking at the tail never changes the head, so a refused chain and a linked one both return
    // `list`.
    switch (LinkChainAtTail(list, node)) {
    case ChainLink::kLinked:
        break;
    case ChainLink::kRefused:
        LogFailure("%s: subscription %u is already in the chain; not linked", caller, node->sid);
        break;
    }
    return list;
}

SubscriptionList* AddSubscriptionList(SubscriptionList* list, SubscriptionList& subscriptionTemplate)
{
    // The copy takes every field of the template, `parent` included; only the links and pending
    // news are reset below.
    auto* node = new SubscriptionList(subscriptionTemplate);
    // Post-increment: the first node of a run gets kFirstSubscriptionID (100), the next 101.
    node->sid = gSubscriptionID++;
    // The template's links and pending items belong to whatever it was copied
    // from; sharing them would free them twice.
    node->child = nullptr;
    node->next = nullptr;
    node->news = nullptr;

    // The template now reads as the new node does.
    subscriptionTemplate.sid = node->sid;
    subscriptionTemplate.child = nullptr;
    subscriptionTemplate.next = nullptr;
    subscriptionTemplate.news = nullptr;
    // The new node has no `next` and is in no chain, so this link cannot be refused; the cost is
    // the O(n) walk to the tail.
    return LinkSubscriptionChain(list, node, "AddSubscriptionList");
}

SubscriptionList* AppendSubscriptionList(SubscriptionList* list, SubscriptionList* node)
{
    return LinkSubscriptionChain(list, node, "AppendSubscriptionList");
}

SubscriptionList* AttachSubscriptionList(SubscriptionList* list, SubscriptionList* node)
{
    return LinkSubscriptionChain(list, node, "AttachSubscriptionList");
}

void DisposeSubscriptionList(SubscriptionList* list)
{
    // `next` is saved before `delete`, and only `child` is recursed into. The `history` pointer is
    // not freed because the node does not own it.
    while (list) {
        SubscriptionList* next = list->next;
        DisposeSubscriptionList(list->child);
        DisposeNewsList(list->news);
        delete list;
        list = next;
    }
}

bool HasDistributableSubscriptionList(const SubscriptionList* list)
{
    for (const SubscriptionList* node = list; node; node = node->next) {
        // A node's own option is tested before its members are searched, so the first marked node
        // ends the walk.
        if ((node->options & kOptionDistribute) || HasDistributableSubscriptionList(node->child))
            return true;
    }
    return false;
}

bool IsFetchingSubscription(const SubscriptionList* node)
{
    if (!node)
        return false;
    // Unlike the chain walks, this checks one node and its members only; its siblings on `next`
    // are never asked.
    if (node->thread != 0)
        return true;
    for (const SubscriptionList* member = node->child; member; member = member->next) {
        if (IsFetchingSubscription(member))
            return true;
    }
    return false;
}

SubscriptionList* RemoveSubscriptionByID(SubscriptionList* list, uint32_t sid)
{
    SubscriptionList* head = list;
    // The head is copied into a local so that `link` can point at it; removing the first top-level
    // node then makes `head` its next sibling. For tree A,B, removing A returns B.
    SubscriptionList** link = FindSubscriptionLink(&head, sid);
    if (!link)
        return list;
    SubscriptionList* node = *link;
    // A worker writes into the node and its members until it finishes; a
    // group is never fetched itself, so its members must be asked too.
    if (IsFetchingSubscription(node)) {
        LogFailure("Subscription %u is being fetched; not removed", sid);
        // A refused removal leaves the tree and its head untouched.
        return list;
    }
    *link = node->next;
    // Cutting `next` first makes DisposeSubscriptionList free only this node and its members, not
    // the siblings that followed it.
    node->next = nullptr;
    DisposeSubscriptionList(node);
    return head;
}

SubscriptionList* DetachSubscriptionByID(SubscriptionList* list, uint32_t sid)
{
    SubscriptionList* head = list;
    SubscriptionList** link = FindSubscriptionLink(&head, sid);
    if (!link)
        return list;
    SubscriptionList* node = *link;
    *link = node->next;
    // Only the detached node's own `parent` is cleared; its members still point to it, so they
    // stay its members.
    node->parent = nullptr;
    node->next = nullptr;
    return head;
}

NewsList* TakeSubscriptionNews(SubscriptionList* node)
{
    if (!node)
        return nullptr;
    NewsList* news = node->news;
    node->news = nullptr;
    return news;
}

// ---- Searches ----

SubscriptionList* FindSubscriptionByID(SubscriptionList* list, uint32_t sid)
{
    return FindFirstSubscription(list, [sid](const SubscriptionList& node) { return node.sid == sid; });
}

SubscriptionList* FindSubscriptionByOrderID(SubscriptionList* list, uint32_t orderID)
{
    return FindFirstSubscription(list, [orderID](const SubscriptionList& node) { return node.orderID == orderID; });
}

SubscriptionList* FindSubscriptionByName(SubscriptionList* list, std::string_view name)
{
    return FindFirstSubscription(list, [name](const SubscriptionList& node) { return node.name == name; });
}

SubscriptionList* FindSubscriptionByURL(SubscriptionList* list, std::string_view url)
{
    return FindFirstSubscription(list, [url](const SubscriptionList& node) { return node.accessURL == url; });
}

SubscriptionList* FindPseudoSubscriptionByName(SubscriptionList* list, std::string_view name)
{
    for (SubscriptionList* node = list; node; node = node->next) {
        if (node->siteType == kSiteTypePseudo && node->name == name)
            return node;
    }
    return nullptr;
}

SubscriptionList* FindContainerSubscription(SubscriptionList* list, uint32_t sid)
{
    // Ids below kFirstSubscriptionID (98, 99, or an unset 0) name no node, so no walk is made for
    // them.
    if (sid < kFirstSubscriptionID)
        return nullptr;
    // Walk the structure rather than trust `parent`, which a detached node
    // may not have had restored yet.
    for (SubscriptionList* top = list; top; top = top->next) {
        // A top-level node matches when it is the node itself or holds it at any depth below. The
        // first match decides: a matching non-group returns null without looking further.
        if (top->sid != sid && !FindSubscriptionByID(top->child, sid))
            continue;
        return top->siteType == kSiteTypeGroup ? top : nullptr;
    }
    return nullptr;
}

SubscriptionList* FindTopLevelGroupByName(SubscriptionList* list, std::string_view name)
{
    if (name.empty())
        return nullptr;
    for (SubscriptionList* node = list; node; node = node->next) {
        if (node->siteType == kSiteTypeGroup && node->name.view() == name)
            return node;
    }
    return nullptr;
}

static SubscriptionList* FindInChainWithPrevious(SubscriptionList* chain, uint32_t sid, SubscriptionList** previous)
{
    SubscriptionList* before = nullptr;
    // `before` moves along in the loop step. A recursive call starts its own `before` at null, so
    // the previous sibling is always taken from the found node's own chain. For members M1, M2 of
    // a group, M2 gives M1 and M1 gives null.
    for (SubscriptionList* node = chain; node; before = node, node = node->next) {
        if (node->sid == sid) {
            *previous = before;
            return node;
        }
        if (SubscriptionList* member = FindInChainWithPrevious(node->child, sid, previous))
            return member;
    }
    return nullptr;
}

SubscriptionList* FindSubscriptionWithPrevious(SubscriptionList* list, uint32_t sid, SubscriptionList** previous)
{
    // A caller that passes no `previous` gets a local to write into, so the walk can write through
    // it unconditionally.
    SubscriptionList* ignored = nullptr;
    if (!previous)
        previous = &ignored;
    *previous = nullptr;
    return FindInChainWithPrevious(list, sid, previous);
}

bool IsInSubscription(const SubscriptionList* node, const SubscriptionList* subscription)
{
    if (!node || !subscription)
        return false;
    if (node == subscription)
        return true;
    // Only a direct member is recognised, and only through its `parent`. A member linked without
    // that field set is not seen as belonging to its group.
    return subscription->siteType == kSiteTypeGroup && node->parent == subscription;
}

// ---- Order ----

uint32_t MaximumSubscriptionsOrder(const SubscriptionList* list)
{
    // Starts at 0, so an empty tree, or a tree whose nodes are all fixed (0), yields 0.
    uint32_t maximum = 0;
    for (const SubscriptionList* node = list; node; node = node->next) {
        // Each node's value is compared with the maximum of its members' subtree, so the whole
        // tree is covered at any depth.
        maximum = std::max({maximum, node->orderID, MaximumSubscriptionsOrder(node->child)});
    }
    return maximum;
}

void IncreaseSubscriptionsOrder(SubscriptionList* list, uint32_t orderID)
{
    ForEachSubscription(list, [orderID](SubscriptionList& node) {
        // Strictly greater, so the node holding `orderID` keeps it and the slot above it opens.
        // Orders 3,4,5 with k = 3 become 3,5,6, and the new node takes 4. Fixed nodes (0) never
        // move.
        if (node.orderID > orderID)
            ++node.orderID;
    });
}

void OffsetSubscriptionsOrder(SubscriptionList* list, uint32_t offset)
{
    ForEachSubscription(list, [offset](SubscriptionList& node) { node.orderID += offset; });
}

// ---- Counts ----

uint32_t CountSubscriptions(const SubscriptionList* list)
{
    uint32_t count = 0;
    for (const SubscriptionList* node = list; node; node = node->next) {
        // A pseudo list is skipped together with its `child`, because `continue` comes before the
        // recursion.
        if (IsRunTimePseudoList(*node))
            continue;
        // Only feeds and mail accounts add one, but every node's members are still counted. A
        // group holding two feeds counts 2.
        if (node->siteType == kSiteTypeRSS || node->siteType == kSiteTypePOP)
            ++count;
        count += CountSubscriptions(node->child);
    }
    return count;
}

uint32_t CountSubscriptionsAndGroups(const SubscriptionList* list)
{
    uint32_t count = 0;
    for (const SubscriptionList* node = list; node; node = node->next) {
        // Search feeds are left out along with anything hanging below them.
        if (IsRunTimePseudoList(*node) || (node->flags & kSubscriptionFlagSearch))
            continue;
        // One for the node and one for each stored node below it. A group holding two feeds counts
        // 3.
        count += 1 + CountSubscriptionsAndGroups(node->child);
    }
    return count;
}

std::string_view SubscriptionDisplayName(const SubscriptionList& subscription)
{
    // An empty `name` falls back to the feed URL, so a newly added feed is still shown by its
    // address.
    return subscription.name.empty() ? subscription.accessURL.view() : subscription.name.view();
}
