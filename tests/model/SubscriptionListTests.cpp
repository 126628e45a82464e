// The subscription tree: identifiers, building and linking chains, the
// searches and their tree order, removal and detaching (with the fetch
// guard), the order numbers, the counts and disposal.
#include "ModelTestSupport.h"
#include "model/NewsList.h"
#include "model/SubscriptionList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>

namespace {

// The tree most tests search:
//   Hot News      (hot list, order 0)
//   Shared        (feed, 1)
//   Tech          (group, 2): Tech (feed, 3), banana (keywords, 4), Mail (POP, 5)
//   Shared        (group, 6): Lone (feed, 7)
//   apple         (keywords, 8)
//   Cool News     (permanent list, order 0)
// Names repeat on purpose: searches must return the first node in tree
// order, each node before its members.
struct SampleTree {
    // Builds the nodes in tree order, so each order number equals the node's position in a walk
    // that visits a group before its members. The two pseudo lists keep order 0. The helper
    // appends to the chain it is given and returns the new node, as the link tests show.
    SampleTree()
    {
        hot = AddTestSubscription(tree, kSiteTypeHotList, "Hot News", 0);
        sharedFeed = AddTestSubscription(tree, kSiteTypeRSS, "Shared", 1);
        tech = AddTestSubscription(tree, kSiteTypeGroup, "Tech", 2);
        // Members go into tech->child with tech as parent. The group must exist first because the
        // member chain's head is stored in it.
        techFeed = AddTestSubscription(tech->child, kSiteTypeRSS, "Tech", 3, tech);
        banana = AddTestSubscription(tech->child, kSiteTypePseudo, "banana", 4, tech);
        mail = AddTestSubscription(tech->child, kSiteTypePOP, "Mail", 5, tech);
        sharedGroup = AddTestSubscription(tree, kSiteTypeGroup, "Shared", 6);
        lone = AddTestSubscription(sharedGroup->child, kSiteTypeRSS, "Lone", 7, sharedGroup);
        apple = AddTestSubscription(tree, kSiteTypePseudo, "apple", 8);
        cool = AddTestSubscription(tree, kSiteTypeCoolList, "Cool News", 0);
    }
    // Frees the whole tree from whatever head t.tree holds when the test ends. A test that changes
    // the head must store the new head back, or nodes would be freed twice or leaked.
    ~SampleTree() { DisposeSubscriptionList(tree); }
    // Copying is forbidden so that two objects never dispose the same tree.
    SampleTree(const SampleTree&) = delete;
    SampleTree& operator=(const SampleTree&) = delete;

    // Head of the top-level chain. The named pointers below point into it and go stale once a test
    // removes their node.
    SubscriptionList* tree = nullptr;
    SubscriptionList* hot = nullptr;
    SubscriptionList* sharedFeed = nullptr;
    SubscriptionList* tech = nullptr;
    SubscriptionList* techFeed = nullptr;
    SubscriptionList* banana = nullptr;
    SubscriptionList* mail = nullptr;
    SubscriptionList* sharedGroup = nullptr;
    SubscriptionList* lone = nullptr;
    SubscriptionList* apple = nullptr;
    SubscriptionList* cool = nullptr;
};

// Top-level names and Tech member names of the untouched sample tree, compared against Names() in
// the removal cases.
const std::vector<std::string> kSampleTopLevel = {"Hot News", "Shared", "Tech", "Shared", "apple", "Cool News"};
const std::vector<std::string> kSampleTechMembers = {"Tech", "banana", "Mail"};

// Every test node holds three heap blocks: the node, its name and its URL.
constexpr long kBlocksPerTestNode = 3;

// Every TEST_F gets a freshly built sample tree, so a test may change or cut it without affecting
// the next test.
class SubscriptionTree : public ::testing::Test {
protected:
    SampleTree t;
};

// Follows next links only; members hanging from child are not counted.
size_t ChainLength(const SubscriptionList* chain)
{
    size_t length = 0;
    // Bounded, so that a loop in the chain fails the test instead of hanging it.
    for (; chain && length < 1000; chain = chain->next)
        ++length;
    return length;
}

// ---- Identifiers ----

// Runs in a process of its own, where nothing has been numbered yet.
[[noreturn]] void PrintFirstIdentifiersAndExit()
{
    // A default node is used as the template. Two nodes are added to each list to show consecutive
    // numbering. Subscriptions and news items are numbered separately, since both runs must start
    // at the same first number.
    SubscriptionList subscriptionTemplate;
    SubscriptionList* tree = AddSubscriptionList(nullptr, subscriptionTemplate);
    tree = AddSubscriptionList(tree, subscriptionTemplate);
    NewsList newsTemplate;
    NewsList* news = AddNewsList(nullptr, newsTemplate);
    news = AddNewsList(news, newsTemplate);
    // Written to stderr because EXPECT_EXIT matches its pattern against the child's stderr.
    std::fprintf(stderr, "subscriptions %u %u, news %u %u\n", tree->sid, tree->next->sid, news->nid, news->next->nid);
    DisposeNewsList(news);
    DisposeSubscriptionList(tree);
    // Exit code 0 is what the death test expects. exit also keeps the [[noreturn]] promise.
    std::exit(0);
}

TEST(SubscriptionIdentifiers, FirstNodeAndFirstItemOfARunGet100Then101)
{
    // The threadsafe style re-executes the test binary for the child and runs only this test
    // there. The identifier counters therefore start untouched, whatever other tests have
    // numbered.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The expected text is a regular expression. Letters, digits, spaces and the comma match
    // themselves, so the four numbers must appear exactly.
    EXPECT_EXIT(PrintFirstIdentifiersAndExit(), ::testing::ExitedWithCode(0), "subscriptions 100 101, news 100 101");
}

TEST_F(SubscriptionTree, IdentifiersNeverRepeatAfterRemoval)
{
    // Ten nodes giving a set of size ten shows that no two sample nodes share an identifier.
    std::set<uint32_t> seen = {t.hot->sid,  t.sharedFeed->sid,  t.tech->sid, t.techFeed->sid, t.banana->sid,
                               t.mail->sid, t.sharedGroup->sid, t.lone->sid, t.apple->sid,    t.cool->sid};
    ASSERT_EQ(seen.size(), 10u);
    const uint32_t removed = t.cool->sid;
    // Cool News was added last. Removing it and then adding another node checks that its freed
    // identifier is not handed out again.
    t.tree = RemoveSubscriptionByID(t.tree, removed);
    SubscriptionList* added = AddTestSubscription(t.tree, kSiteTypeRSS, "After");
    EXPECT_FALSE(seen.count(added->sid));
    // *seen.rbegin() is the largest identifier seen, so the new one must come after every earlier
    // identifier, not just differ from them.
    EXPECT_GT(added->sid, *seen.rbegin());
    EXPECT_GE(added->sid, kFirstSubscriptionID);
}

// ---- Building and linking ----

TEST(SubscriptionAdd, OnEmptyListReturnsTheNodeAndTheTemplateCarriesItsID)
{
    // The group and stranger are stack objects. Only the copy made by AddSubscriptionList is on
    // the heap and disposed.
    SubscriptionList group;
    group.siteType = kSiteTypeGroup;
    SubscriptionList stranger;
    SubscriptionList subscriptionTemplate;
    subscriptionTemplate.siteType = kSiteTypeRSS;
    subscriptionTemplate.name = "Feed";
    // The parent link is copied into the new node (checked below), while child and next are
    // dropped.
    subscriptionTemplate.parent = &group;
    // Links a caller copied from elsewhere must not come along.
    subscriptionTemplate.child = &stranger;
    subscriptionTemplate.next = &stranger;

    SubscriptionList* list = AddSubscriptionList(nullptr, subscriptionTemplate);
    ASSERT_NE(list, nullptr);
    // The template itself is changed: it receives the new node's identifier and its next is
    // cleared.
    EXPECT_EQ(list->sid, subscriptionTemplate.sid);
    EXPECT_GE(list->sid, kFirstSubscriptionID);
    EXPECT_EQ(list->name.view(), "Feed");
    EXPECT_EQ(list->parent, &group);
    EXPECT_EQ(list->child, nullptr);
    EXPECT_EQ(list->next, nullptr);
    EXPECT_EQ(subscriptionTemplate.next, nullptr);

    SubscriptionList second;
    second.name = "Second";
    // Adding to a non-empty list appends at the tail and returns the same head, so callers can
    // always assign the result back.
    EXPECT_EQ(AddSubscriptionList(list, second), list) << "a non-empty list keeps its head";
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Feed", "Second"}));
    DisposeSubscriptionList(list);
}

// A template may point at news owned elsewhere. The new node must start with no news, so disposing
// the node cannot free the template's items.
TEST(SubscriptionAdd, TemplatePendingNewsIsNotShared)
{
    NewsList newsTemplate;
    newsTemplate.headline = "pending elsewhere";
    NewsList* pending = AddNewsList(nullptr, newsTemplate);
    SubscriptionList subscriptionTemplate;
    subscriptionTemplate.news = pending;
    SubscriptionList* list = AddSubscriptionList(nullptr, subscriptionTemplate);
    EXPECT_EQ(list->news, nullptr);
    DisposeSubscriptionList(list); // would free `pending` if it had been shared
    EXPECT_EQ(pending->headline.view(), "pending elsewhere");
    DisposeNewsList(pending);
}

using LinkFunction = SubscriptionList* (*)(SubscriptionList*, SubscriptionList*);

struct LinkCase {
    const char* name;
    LinkFunction link;
};

// Both linking functions run through the same cases, so the cases show that they agree on these
// inputs.
const LinkCase kLinkCases[] = {
    {"AppendSubscriptionList", AppendSubscriptionList},
    {"AttachSubscriptionList", AttachSubscriptionList},
};

TEST(SubscriptionLink, LinksAWholeChainAtTheTail)
{
    for (const LinkCase& linkCase : kLinkCases) {
        SCOPED_TRACE(linkCase.name);
        SubscriptionList* existing = nullptr;
        AddTestSubscription(existing, kSiteTypeRSS, "a");
        AddTestSubscription(existing, kSiteTypeRSS, "b");
        SubscriptionList* imported = nullptr;
        AddTestSubscription(imported, kSiteTypeRSS, "c");
        AddTestSubscription(imported, kSiteTypeRSS, "d");

        // With no existing head, the result is the linked chain itself.
        EXPECT_EQ(linkCase.link(nullptr, imported), imported);
        // After this, imported belongs to the chain starting at existing. Disposing head frees all
        // four nodes, so imported is not disposed separately.
        SubscriptionList* head = linkCase.link(existing, imported);
        EXPECT_EQ(head, existing);
        EXPECT_EQ(Names(head), (std::vector<std::string>{"a", "b", "c", "d"}));
        DisposeSubscriptionList(head);
    }
}

// Each refused link would set the tail's next to a node that already leads to that tail. The call
// then returns the head unchanged.
TEST(SubscriptionLink, RefusesANodeThatWouldCloseALoop)
{
    for (const LinkCase& linkCase : kLinkCases) {
        SCOPED_TRACE(linkCase.name);
        SubscriptionList* chain = nullptr;
        SubscriptionList* first = AddTestSubscription(chain, kSiteTypeRSS, "a");
        SubscriptionList* second = AddTestSubscription(chain, kSiteTypeRSS, "b");
        AddTestSubscription(chain, kSiteTypeRSS, "c");

        EXPECT_EQ(linkCase.link(chain, first), chain) << "the head itself";
        EXPECT_EQ(linkCase.link(chain, second), chain) << "a node in the middle";
        // second is b->c. first (a) leads through b to c, so attaching first after c would loop
        // c->a->b->c.
        EXPECT_EQ(linkCase.link(second, first), second) << "a chain whose tail is shared";
        // A length of 3 shows nothing was linked. The bounded count turns a loop into a failure of
        // 1000 instead of a hang.
        EXPECT_EQ(ChainLength(chain), 3u);
        DisposeSubscriptionList(chain);
    }
}

// ---- Searches ----

struct SearchCase {
    const char* name;
    std::function<SubscriptionList*(SampleTree&)> search;
    std::function<SubscriptionList*(SampleTree&)> expected;
};

// The macros wrap each call in a lambda taking the sample tree. The static table can then be
// evaluated against each test's own tree, whose pointers and identifiers differ per construction.
#define SEARCH(call) [](SampleTree& t) -> SubscriptionList* { return call; }
#define NODE(member) [](SampleTree& t) -> SubscriptionList* { return t.member; }
#define NONE [](SampleTree&) -> SubscriptionList* { return nullptr; }

// Several cases depend on order. "Tech" finds the group (order 2) before its member (order 3).
// FindTopLevelGroupByName("Shared") passes over the feed at order 1 and returns the group at order
// 6. The by-URL cases rely on the URL the helper derives from the name "Lone".
const SearchCase kSearchCases[] = {
    {"by id, a member", SEARCH(FindSubscriptionByID(t.tree, t.mail->sid)), NODE(mail)},
    {"by id, unknown", SEARCH(FindSubscriptionByID(t.tree, 99999)), NONE},
    {"by order, a member of the second group", SEARCH(FindSubscriptionByOrderID(t.tree, 7)), NODE(lone)},
    {"by name, a group before its same-named member", SEARCH(FindSubscriptionByName(t.tree, "Tech")), NODE(tech)},
    {"by name, inside a group", SEARCH(FindSubscriptionByName(t.tree, "Lone")), NODE(lone)},
    {"by name, exact bytes only", SEARCH(FindSubscriptionByName(t.tree, "tech")), NONE},
    {"by URL, a member", SEARCH(FindSubscriptionByURL(t.tree, "https://Lone.example/feed")), NODE(lone)},
    {"by URL, a prefix is no match", SEARCH(FindSubscriptionByURL(t.tree, "https://Lone.example/")), NONE},
    {"keywords at top level", SEARCH(FindPseudoSubscriptionByName(t.tree, "apple")), NODE(apple)},
    {"keywords inside a group are not found", SEARCH(FindPseudoSubscriptionByName(t.tree, "banana")), NONE},
    {"keywords search ignores other kinds", SEARCH(FindPseudoSubscriptionByName(t.tree, "Shared")), NONE},
    {"container of a member is its group", SEARCH(FindContainerSubscription(t.tree, t.techFeed->sid)), NODE(tech)},
    {"container of a group is itself", SEARCH(FindContainerSubscription(t.tree, t.sharedGroup->sid)),
     NODE(sharedGroup)},
    {"container of a top-level feed", SEARCH(FindContainerSubscription(t.tree, t.sharedFeed->sid)), NONE},
    {"container of the keyword-search marker 99", SEARCH(FindContainerSubscription(t.tree, 99)), NONE},
    {"container of an unknown id", SEARCH(FindContainerSubscription(t.tree, 99999)), NONE},
    {"top-level group by name", SEARCH(FindTopLevelGroupByName(t.tree, "Tech")), NODE(tech)},
    {"top-level group after a feed of its name", SEARCH(FindTopLevelGroupByName(t.tree, "Shared")), NODE(sharedGroup)},
    {"top-level group, a member feed", SEARCH(FindTopLevelGroupByName(t.tree, "Lone")), NONE},
    {"top-level group, keywords", SEARCH(FindTopLevelGroupByName(t.tree, "apple")), NONE},
    {"top-level group, empty", SEARCH(FindTopLevelGroupByName(t.tree, "")), NONE},
};

TEST_F(SubscriptionTree, SearchesReturnTheFirstNodeInTreeOrder)
{
    for (const SearchCase& searchCase : kSearchCases) {
        SCOPED_TRACE(searchCase.name);
        // Both sides are evaluated on the same fixture tree t, so an expected NODE points at the
        // same object the search should return.
        EXPECT_EQ(searchCase.search(t), searchCase.expected(t));
    }
}

// The previous node is the sibling before the found node in its own chain. A group's first member
// gets nullptr, not the group, just as the head of the tree does.
TEST_F(SubscriptionTree, FindWithPreviousGivesThePreviousSiblingInTheNodesOwnChain)
{
    struct Case {
        const char* name;
        uint32_t sid;
        SubscriptionList* node;
        SubscriptionList* previous;
    };
    const Case cases[] = {
        {"first member of a group", t.techFeed->sid, t.techFeed, nullptr},
        {"second member of a group", t.banana->sid, t.banana, t.techFeed},
        {"top-level node", t.sharedFeed->sid, t.sharedFeed, t.hot},
        {"head of the tree", t.hot->sid, t.hot, nullptr},
        {"unknown id", 99999, nullptr, nullptr},
    };
    // An unknown identifier must also reset previous to nullptr, not leave the preset value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubscriptionList* previous = t.cool; // must be overwritten
        EXPECT_EQ(FindSubscriptionWithPrevious(t.tree, c.sid, &previous), c.node);
        EXPECT_EQ(previous, c.previous);
    }
}

TEST_F(SubscriptionTree, IsInSubscriptionHoldsForItselfAndDirectMembersOnly)
{
    // A node hanging one level deeper than groups may go, as a damaged file
    // could make it.
    SubscriptionList deeper;
    // deeper is a stack node that is never linked into any chain. Only its parent pointer makes it
    // look like a member of techFeed.
    deeper.parent = t.techFeed;
    struct Case {
        const char* name;
        const SubscriptionList* node;
        const SubscriptionList* subscription;
        bool expected;
    };
    // The cases show the rule: true when node equals subscription or node's parent equals
    // subscription. Either pointer being null gives false.
    const Case cases[] = {
        {"itself", t.sharedFeed, t.sharedFeed, true},
        {"direct member of the group", t.banana, t.tech, true},
        {"member of another group", t.lone, t.tech, false},
        {"below a member", &deeper, t.tech, false},
        {"a member is not in a feed", &deeper, t.techFeed, false},
        {"two top-level feeds", t.sharedFeed, t.apple, false},
        {"null subscription", t.sharedFeed, nullptr, false},
        {"null node", nullptr, t.tech, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsInSubscription(c.node, c.subscription), c.expected);
    }
}

// ---- Removal and detaching ----

TEST(SubscriptionRemove, UnlinksFromWhereverTheNodeIs)
{
    struct Case {
        const char* name;
        std::function<uint32_t(SampleTree&)> sid;
        std::vector<std::string> topLevel;
        std::vector<std::string> techMembers;
    };
    // Each case removes one node and names what remains. For the first member, the group's child
    // pointer must move on to banana.
    const Case cases[] = {
        {"first member: the second becomes the group's child",
         [](SampleTree& t) { return t.techFeed->sid; },
         kSampleTopLevel,
         {"banana", "Mail"}},
        {"middle member", [](SampleTree& t) { return t.banana->sid; }, kSampleTopLevel, {"Tech", "Mail"}},
        {"last member", [](SampleTree& t) { return t.mail->sid; }, kSampleTopLevel, {"Tech", "banana"}},
        {"head of the tree",
         [](SampleTree& t) { return t.hot->sid; },
         {"Shared", "Tech", "Shared", "apple", "Cool News"},
         kSampleTechMembers},
        {"last of the tree",
         [](SampleTree& t) { return t.cool->sid; },
         {"Hot News", "Shared", "Tech", "Shared", "apple"},
         kSampleTechMembers},
        {"unknown id", [](SampleTree&) { return 99999u; }, kSampleTopLevel, kSampleTechMembers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own tree, because removal changes it and the fixture's tree would
        // carry one case's removal into the next.
        SampleTree t;
        // The identifier is read before removal, because the node is freed by it.
        const uint32_t sid = c.sid(t);
        t.tree = RemoveSubscriptionByID(t.tree, sid);
        EXPECT_EQ(Names(t.tree), c.topLevel);
        // t.tech is never the removed node here, so reading its member chain afterwards stays
        // valid.
        EXPECT_EQ(Names(t.tech->child), c.techMembers);
        EXPECT_EQ(FindSubscriptionByID(t.tree, sid), nullptr);
    }
}

TEST_F(SubscriptionTree, RemoveIsRefusedWhileAFetchRuns)
{
    struct Case {
        const char* name;
        SubscriptionList* fetching;
        SubscriptionList* removed;
    };
    // The second case shows that the fetch guard looks into a group's members, not just at the
    // node named for removal.
    const Case cases[] = {
        {"the node itself", t.lone, t.lone},
        {"a member of the group being removed", t.lone, t.sharedGroup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A nonzero thread marks the node as being fetched. Setting it back to 0 ends the fetch.
        c.fetching->thread = 7;
        SubscriptionList* head = RemoveSubscriptionByID(t.tree, c.removed->sid);
        // When refused, removal returns the unchanged head, and the node and its group keep their
        // links.
        EXPECT_EQ(head, t.tree);
        EXPECT_EQ(FindSubscriptionByID(t.tree, c.removed->sid), c.removed);
        EXPECT_EQ(Names(t.tree), kSampleTopLevel);
        EXPECT_EQ(t.sharedGroup->child, t.lone);
        c.fetching->thread = 0;
    }
    // With every thread back at 0, the same group removal now goes through, taking Lone with it.
    t.tree = RemoveSubscriptionByID(t.tree, t.sharedGroup->sid);
    EXPECT_EQ(FindSubscriptionByName(t.tree, "Lone"), nullptr) << "removed once the fetch has ended";
}

TEST_F(SubscriptionTree, RemoveFreesTheMembersAndTheirPendingNews)
{
    PrepareNewsRecords();
    // The baseline is taken after PrepareNewsRecords, so whatever that call allocates is not
    // counted as freed by the removal.
    const long before = LiveAllocationCount();
    SubscriptionList* extra = AddTestSubscription(t.tech->child, kSiteTypeRSS, "Extra", 9, t.tech);
    for (SubscriptionList* node : {t.tech, t.techFeed, extra}) {
        NewsList newsTemplate;
        newsTemplate.headline = "waiting to be moved";
        newsTemplate.parent = node;
        // Two pending items each go on the group and two of its members, six items in all, all
        // allocated after the baseline.
        node->news = AddNewsList(node->news, newsTemplate);
        node->news = AddNewsList(node->news, newsTemplate);
    }
    t.tree = RemoveSubscriptionByID(t.tree, t.tech->sid);
    // The group and its three original members are gone; everything added
    // here (a member and six pending items) went with them.
    EXPECT_EQ(LiveAllocationCount(), before - 4 * kBlocksPerTestNode);
    EXPECT_EQ(FindSubscriptionByName(t.tree, "Extra"), nullptr);
    EXPECT_EQ(Names(t.tree), (std::vector<std::string>{"Hot News", "Shared", "Shared", "apple", "Cool News"}));
}

TEST_F(SubscriptionTree, DetachUnlinksWithoutFreeingEvenDuringAFetch)
{
    // The nonzero thread would block a removal, but detaching ignores it. The readable name
    // afterwards shows the node was not freed.
    t.banana->thread = 3;
    t.tree = DetachSubscriptionByID(t.tree, t.banana->sid);
    EXPECT_EQ(Names(t.tech->child), (std::vector<std::string>{"Tech", "Mail"}));
    EXPECT_EQ(t.banana->parent, nullptr);
    EXPECT_EQ(t.banana->next, nullptr);
    EXPECT_EQ(t.banana->name.view(), "banana");

    // Moving it to the top level, as a drag out of the group does.
    t.tree = AttachSubscriptionList(t.tree, t.banana);
    // The keyword search that skipped banana inside the group finds it at top level. With no
    // parent, it has no container.
    EXPECT_EQ(FindPseudoSubscriptionByName(t.tree, "banana"), t.banana);
    EXPECT_EQ(FindContainerSubscription(t.tree, t.banana->sid), nullptr);
}

TEST_F(SubscriptionTree, DetachOfTheHeadReturnsTheNewHead)
{
    // Detaching the head hands back the next node as the new head. t.tree is updated for the
    // destructor, and the free-standing t.hot is disposed here.
    SubscriptionList* head = DetachSubscriptionByID(t.tree, t.hot->sid);
    EXPECT_EQ(head, t.sharedFeed);
    t.tree = head;
    DisposeSubscriptionList(t.hot);
}

// ---- Order ----

TEST_F(SubscriptionTree, MaximumOrderLooksAtEveryLevel)
{
    // 8 comes from apple, the largest order. Raising Lone, a group member, to 40 changes the
    // result, so members are examined as well.
    EXPECT_EQ(MaximumSubscriptionsOrder(nullptr), 0u);
    EXPECT_EQ(MaximumSubscriptionsOrder(t.tree), 8u);
    t.lone->orderID = 40;
    EXPECT_EQ(MaximumSubscriptionsOrder(t.tree), 40u);
}

TEST(SubscriptionOrder, IncreaseOpensTheSlotAfterTheGivenOrderAcrossLevels)
{
    SubscriptionList* tree = nullptr;
    SubscriptionList* a = AddTestSubscription(tree, kSiteTypeRSS, "a", 3);
    SubscriptionList* group = AddTestSubscription(tree, kSiteTypeGroup, "g", 5);
    SubscriptionList* b = AddTestSubscription(group->child, kSiteTypeRSS, "b", 6, group);
    SubscriptionList* c = AddTestSubscription(tree, kSiteTypeRSS, "c", 9);
    SubscriptionList* fixed = AddTestSubscription(tree, kSiteTypeHotList, "hot", 0);

    // Only orders above 5 move up by one, so slot 6 opens right after the group. b, inside the
    // group, goes 6 to 7. c goes 9 to 10. The group itself at 5 and a at 3 stay. The hot list's 0
    // is untouched.
    IncreaseSubscriptionsOrder(tree, 5);
    EXPECT_EQ(a->orderID, 3u);
    EXPECT_EQ(group->orderID, 5u);
    EXPECT_EQ(b->orderID, 7u);
    EXPECT_EQ(c->orderID, 10u);
    EXPECT_EQ(fixed->orderID, 0u);
    DisposeSubscriptionList(tree);
}

TEST_F(SubscriptionTree, ImportedTreeIsOffsetPastTheExistingOne)
{
    SubscriptionList* imported = nullptr;
    SubscriptionList* group = AddTestSubscription(imported, kSiteTypeGroup, "Imported", 1);
    SubscriptionList* member = AddTestSubscription(group->child, kSiteTypeRSS, "In", 2, group);
    SubscriptionList* last = AddTestSubscription(imported, kSiteTypeRSS, "Out", 3);

    // The offset is the existing maximum 8 plus 1, which is 9, added to each imported node: 1→10,
    // 2→11, 3→12. It is applied before appending, so the existing nodes keep their numbers.
    OffsetSubscriptionsOrder(imported, MaximumSubscriptionsOrder(t.tree) + 1);
    t.tree = AppendSubscriptionList(t.tree, imported);
    EXPECT_EQ(group->orderID, 10u);
    EXPECT_EQ(member->orderID, 11u);
    EXPECT_EQ(last->orderID, 12u);
    EXPECT_EQ(MaximumSubscriptionsOrder(t.tree), 12u);
    EXPECT_EQ(FindSubscriptionByOrderID(t.tree, 11), member);
}

// ---- Counts and disposal ----

TEST_F(SubscriptionTree, CountsLeaveOutPseudoListsAndSearchFeeds)
{
    // Something hanging below a pseudo list is not counted either.
    AddTestSubscription(t.hot->child, kSiteTypeRSS, "under the t.hot list", 0, t.hot);
    // The flagged search feed is counted by CountSubscriptions but not by
    // CountSubscriptionsAndGroups, as the two totals below show. Keyword nodes, groups and the
    // pseudo lists with what hangs below them stay out of the first total.
    SubscriptionList* search = AddTestSubscription(t.tree, kSiteTypeRSS, "search", 9);
    search->flags |= kSubscriptionFlagSearch;

    // Feeds and t.mail: Shared, Tech (member), Mail, Lone, search.
    EXPECT_EQ(CountSubscriptions(t.tree), 5u);
    // Stored nodes: Shared, Tech group + 3 members, Shared group + Lone, t.apple.
    EXPECT_EQ(CountSubscriptionsAndGroups(t.tree), 8u);
    EXPECT_EQ(CountSubscriptions(nullptr), 0u);
    EXPECT_EQ(CountSubscriptionsAndGroups(nullptr), 0u);
}

TEST(SubscriptionDispose, FreesEveryNodeMemberAndPendingItem)
{
    PrepareNewsRecords();
    // The tree is built after the baseline, so every block it uses must be gone again once it is
    // disposed.
    const long before = LiveAllocationCount();
    SubscriptionList* tree = nullptr;
    SubscriptionList* group = AddTestSubscription(tree, kSiteTypeGroup, "g");
    SubscriptionList* member = AddTestSubscription(group->child, kSiteTypeRSS, "m", 0, group);
    AddTestSubscription(tree, kSiteTypeRSS, "f");
    {
        // The template lives in an inner block, so its own headline storage is released before the
        // counts are compared.
        NewsList newsTemplate;
        newsTemplate.headline = "pending";
        member->news = AddNewsList(member->news, newsTemplate);
    }
    // Disposing the head alone must reach the group's member through child and the member's
    // pending item through news.
    DisposeSubscriptionList(tree);
    EXPECT_EQ(LiveAllocationCount(), before);
}

TEST(SubscriptionDispose, ALongChainIsFreedWithoutRecursion)
{
    // 100000 nodes is far deeper than a small stack could hold if each node cost a stack frame
    // while being freed.
    constexpr int kCount = 100000;
    SubscriptionList* chain = nullptr;
    SubscriptionList* tail = nullptr;
    for (int i = 0; i < kCount; ++i) {
        SubscriptionList subscriptionTemplate;
        // Adding at the tail each time would walk the chain; link by hand.
        SubscriptionList* node = AddSubscriptionList(nullptr, subscriptionTemplate);
        // The first node becomes the head. Each later one is hung on the previous tail, so the
        // chain is built in linear time.
        if (tail)
            tail->next = node;
        else
            chain = node;
        tail = node;
    }
    // Disposal runs on a deliberately small stack, so freeing one frame per node would overflow
    // it. The lambda holds the head, from which every node is reached through next.
    RunOnSmallStack([chain] { DisposeSubscriptionList(chain); });
}

} // namespace
