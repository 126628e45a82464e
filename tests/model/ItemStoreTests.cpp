// The item store: what a search finds (words in any order, phrases,
// prefixes, diacritics), which rows a feed's whole list leaves standing from
// one run to the next, kept items, forgetting a feed, and a damaged file set
// aside and rebuilt. Each "run" is an open and close of the store on the
// same file.
#include "ModelTestSupport.h"
#include "model/ItemStore.h"
#include "support/ScratchSpace.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Used both as the feed's access URL and as the feed argument of StoreFeedItems and
// ForgetStoredFeed.
constexpr char kFeed[] = "https://news.example/feed";

// A chain of items of `parent`, one for each headline and text, kept in
// `owned` to be freed at the end.
NewsList* Chain(std::vector<NewsList*>& owned, SubscriptionList* parent,
                std::initializer_list<std::pair<std::string, std::string>> items)
{
    // Each pair becomes an item with an empty link and no flags; the chain is recorded in owned so
    // TearDown frees it.
    NewsList* chain = nullptr;
    for (const auto& [headline, text] : items)
        AddTestNews(chain, parent, headline, "", 0, text);
    owned.push_back(chain);
    return chain;
}

TEST(FullTextQuery, QuotesEveryWordAndPhraseSoThatNothingIsAnOperator)
{
    // Every input must become quoted terms: phrases keep their spaces, a trailing '*' stays
    // outside the quotes as a prefix, operator words and parentheses are quoted as plain words,
    // empty quotes vanish, and input of only punctuation gives an empty query.
    const struct {
        std::string_view words;
        std::string_view query;
    } cases[] = {
        {"town hall", "\"town\" \"hall\""},
        {"  \"town hall\"  vote ", "\"town hall\" \"vote\""},
        {"elect*", "\"elect\"*"},
        {"a AND b OR NOT c NEAR(d)", "\"a\" \"AND\" \"b\" \"OR\" \"NOT\" \"c\" \"NEAR(d)\""},
        {"say \"\"hi", "\"say\" \"hi\""},
        {"\"unclosed phrase", "\"unclosed phrase\""},
        {"- * ( ) \"\" :", ""},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeFullTextQuery(c.words), c.query) << c.words;
}

TEST(FindWords, SplitIntoWordsPhrasesAndPrefixes)
{
    // A lone '-', empty quotes and a bare '*' give no term; "elect*" is the only term marked as a
    // prefix.
    EXPECT_EQ(SplitFindWords(" tide  \"town hall\" elect* - \"\" *"),
              (std::vector<FindTerm>{{"tide"}, {"town hall"}, {"elect", true}}));
}

TEST(ItemStoreClosed, EveryCallIsHarmlessAndSearchDefersToTheCaller)
{
    // Closing first means no store is open, whatever an earlier test left; every call after must
    // do nothing, and search and count return no value.
    CloseItemStore();
    NewsList* list = nullptr;
    AddTestNews(list, nullptr, "a");
    StoreFeedItems(kFeed, list);
    StoreKeptItems(list);
    ForgetStoredFeed(kFeed);
    WaitForItemStore();
    EXPECT_FALSE(SearchStoredItems("a").has_value());
    EXPECT_FALSE(CountStoredItems().has_value());
    DisposeNewsList(list);
}

class ItemStoreRuns : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_feed = AddTestSubscription(m_tree, kSiteTypeRSS, "News");
        m_feed->accessURL = kFeed;
        // Each test starts with the store open on a file in its own scratch folder.
        ASSERT_TRUE(OpenItemStore(File()));
    }
    void TearDown() override
    {
        CloseItemStore();
        for (NewsList* chain : m_owned)
            DisposeNewsList(chain);
        DisposeSubscriptionList(m_tree);
    }

    // The same path across Restart, so a restart reopens the file of the earlier run.
    std::filesystem::path File() const { return m_folder / kItemStoreFileName; }

    NewsList* Chain(std::initializer_list<std::pair<std::string, std::string>> items)
    {
        return ::Chain(m_owned, m_feed, items);
    }

    // Waits after each store so the count and searches that follow see what was stored.
    void Store(NewsList* chain)
    {
        StoreFeedItems(kFeed, chain);
        WaitForItemStore();
    }

    void Restart()
    {
        CloseItemStore();
        ASSERT_TRUE(OpenItemStore(File()));
    }

    // Waits as Store does; a missing value fails the test here, so an empty set always means an
    // open store with no match.
    std::set<std::string> Found(std::string_view words)
    {
        WaitForItemStore();
        std::set<std::string> headlines;
        std::optional<StoredItemKeys> keys = SearchStoredItems(words);
        EXPECT_TRUE(keys.has_value()) << words;
        if (keys) {
            for (const StoredItemKey& key : *keys)
                headlines.insert(key.headline);
        }
        return headlines;
    }

    // -1 marks a closed store, distinct from a real count of 0.
    int64_t Count() { return CountStoredItems().value_or(-1); }

    ScratchFolder m_folder;
    SubscriptionList* m_tree = nullptr;
    SubscriptionList* m_feed = nullptr;
    std::vector<NewsList*> m_owned;
};

TEST_F(ItemStoreRuns, SearchFindsWordsInAnyOrderPhrasesPrefixesAndFoldsDiacritics)
{
    NewsList* items = Chain({
        {"Council vote", "The town hall voted on the new caf\xC3\xA9 licence."},
        {"Hall of fame", "A museum opens in the old town."},
        {"Elections", "Electoral rolls close on Friday."},
        {"Caf\xC3\xA9s", "Where to drink coffee."},
    });
    // The second item's author and the third item's subject, with its line break, are searched as
    // well as headline and text.
    items->next->author = "Ada Lovelace";
    items->next->next->subject = "Politics\nLocal";
    Store(items);
    const struct {
        std::string_view words;
        std::set<std::string> headlines;
    } cases[] = {
        {"hall town", {"Council vote", "Hall of fame"}},
        {"\"town hall\"", {"Council vote"}},
        {"elect*", {"Elections"}},
        {"elect", {}},
        {"cafe", {"Council vote"}},
        {"cafe*", {"Council vote", "Caf\xC3\xA9s"}},
        {"CAF\xC3\x89S", {"Caf\xC3\xA9s"}},
        {"lovelace", {"Hall of fame"}},
        {"politics", {"Elections"}},
        {"NOT", {}},
        {"   ", {}},
    };
    // "elect" finds nothing because no item holds that whole word; "cafe" matches café in the
    // first text but not "Cafés", which needs the prefix; capital É folds to match; "NOT" is a
    // plain word no item holds; blank input finds nothing.
    for (const auto& c : cases)
        EXPECT_EQ(Found(c.words), c.headlines) << c.words;
    EXPECT_EQ(Count(), 4);
}

TEST_F(ItemStoreRuns, AFeedsFirstListOfARunIsItsWholeListAndLaterOnesAdd)
{
    // The run's first list for the feed, then one more item added to it.
    Store(Chain({{"a", "alpha"}, {"b", "beta"}, {"c", "gamma"}}));
    Store(Chain({{"d", "delta"}})); // a check later in the run: added
    EXPECT_EQ(Count(), 4);
    Restart();
    // The next run begins with b, c and a changed d: a goes, d's text is new.
    Store(Chain({{"b", "beta"}, {"c", "gamma"}, {"d", "delta again"}}));
    // a is gone and d's new text replaced the old, leaving three rows.
    EXPECT_EQ(Count(), 3);
    EXPECT_TRUE(Found("alpha").empty());
    EXPECT_EQ(Found("again"), std::set<std::string>{"d"});
    Restart();
    // The same list again is found in place.
    Store(Chain({{"b", "beta"}, {"c", "gamma"}, {"d", "delta again"}}));
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(Found("beta"), std::set<std::string>{"b"});
}

TEST_F(ItemStoreRuns, KeptItemsOutliveTheirFeedsListUntilTheyAreNoLongerKept)
{
    // Only the first item is made permanent; the same chain is also the feed's list.
    NewsList* kept = Chain({{"kept", "permanent text"}, {"plain", "plain text"}});
    kept->flags |= kNewsFlagPermanent;
    StoreKeptItems(kept);
    Store(kept);
    Restart();
    StoreKeptItems(kept); // the files still hold it
    // The new list holds neither kept nor plain: plain goes, kept stays because this run stored it
    // as kept.
    Store(Chain({{"new", "new text"}}));
    EXPECT_EQ(Found("permanent"), std::set<std::string>{"kept"});
    EXPECT_TRUE(Found("plain").empty());
    // Forgetting the feed removes "new" but not the kept item, which is the one row left.
    ForgetStoredFeed(kFeed);
    EXPECT_EQ(Found("permanent"), std::set<std::string>{"kept"});
    EXPECT_EQ(Count(), 1);

    Restart();
    StoreKeptItems(nullptr); // no longer permanent
    Store(Chain({{"new", "new text"}}));
    EXPECT_TRUE(Found("permanent").empty());
    // The one row is "new"; the kept item went because this run's kept list left it out.
    EXPECT_EQ(Count(), 1);
}

TEST_F(ItemStoreRuns, OddTextsAreStoredAndSearchedWithoutHarm)
{
    // Bytes that are not valid UTF-8, ending in a lone lead byte; the head item is labelled
    // ISO-8859-1.
    std::string invalid = "caf\xE9 \xFF\xFE broken \xC3";
    // The word needle lies past kMaxItemTextBytes, yet the search below must still find it.
    std::string huge(kMaxItemTextBytes, 'w');
    huge += " needle";
    NewsList* items = Chain({{invalid, invalid}, {"huge", huge}, {"quote\"d", "it's \"quoted\""}});
    items->encodingName = "ISO-8859-1";
    Store(items);
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(Found("needle"), std::set<std::string>{"huge"});
    EXPECT_EQ(Found("broken"), std::set<std::string>{invalid});
    EXPECT_EQ(Found("\"it's\""), std::set<std::string>{"quote\"d"});
}

TEST_F(ItemStoreRuns, ADamagedStoreIsSetAsideAndBuiltAnew)
{
    Store(Chain({{"a", "alpha"}}));
    CloseItemStore();
    // 8192 bytes of one repeated value, not a readable store file.
    const std::string garbage(8192, '\x5A');
    WriteBytes(File(), garbage);
    ASSERT_TRUE(OpenItemStore(File()));
    std::filesystem::path aside = File();
    aside += kDamagedItemStoreSuffix;
    EXPECT_EQ(ReadBytes(aside), garbage) << "the damaged file is kept as it was";
    // The rebuilt store starts empty: item a from before the damage is gone.
    EXPECT_EQ(Count(), 0);
    Store(Chain({{"a", "alpha"}}));
    EXPECT_EQ(Found("alpha"), std::set<std::string>{"a"});
}

TEST_F(ItemStoreRuns, AStoreThatCannotBeHadLeavesTheProgramWithoutOne)
{
    CloseItemStore();
    // The folder is missing, so the open fails, and the store must then report itself closed.
    EXPECT_FALSE(OpenItemStore(m_folder / "missing-folder" / kItemStoreFileName));
    EXPECT_FALSE(IsItemStoreOpen());
    EXPECT_FALSE(SearchStoredItems("a").has_value());
}

} // namespace
