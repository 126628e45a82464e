// Keyword filters: the filter file's line rules, saving and loading it in
// the preferences folder, keyword matching over Unicode text, which filter
// wins, and what each effect name does.
#include "filters/Filters.h"

#include "model/NewsList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// A private preferences folder for one test.
class ScratchPreferences {
public:
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is passed through
    // data(). Only after the folder exists is XDG_CONFIG_HOME pointed at it, so the preferences
    // code under test reads and writes inside this folder.
    ScratchPreferences()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "varnoke-ticker-XXXXXX").string();
        // Throwing here stops the test before any filter file could be written under the user's
        // real configuration folder.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        // The old value is kept only when the variable was set, so the destructor can tell an
        // unset variable from an empty one.
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            old_ = old;
        setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    }
    ~ScratchPreferences()
    {
        // Restores the environment first. The folder is removed afterwards with the error_code
        // overload, so a failed removal cannot throw out of the destructor.
        if (old_)
            setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    // Copies are deleted because two owners would each restore the variable and remove the same
    // folder.
    ScratchPreferences(const ScratchPreferences&) = delete;
    ScratchPreferences& operator=(const ScratchPreferences&) = delete;

private:
    std::filesystem::path root_;
    std::optional<std::string> old_;
};

// Renders each filter in next order as [keyword|sound|effect]. A null list gives "", which is what
// the cases expect when no line is accepted.
std::string Describe(const FilterList* list)
{
    std::string out;
    for (const FilterList* filter = list; filter; filter = filter->next)
        out += "[" + filter->keyword.str() + "|" + filter->sound.str() + "|" + filter->effect.str() + "]";
    return out;
}

// A null argument leaves that field at its default, so the cases can model news with no headline
// or no description.
NewsList MakeNews(const char* headline, const char* description)
{
    NewsList news;
    if (headline)
        news.headlineRef = headline;
    if (description)
        news.descriptionRef = description;
    return news;
}

class FiltersTest : public ::testing::Test {
protected:
    // Clears the process-wide news filter list, so filters set by one test cannot decide matches
    // in the next.
    void TearDown() override { SetNewsFilterList(nullptr); }
};

} // namespace

// Joins texts; the compiler's overflow check misfires on chains of + here.
static std::string Concat(std::initializer_list<std::string_view> parts)
{
    std::string joined;
    for (std::string_view part : parts)
        joined.append(part);
    return joined;
}

TEST_F(FiltersTest, FileLinesBecomeFiltersOnlyWhenWhole)
{
    struct Case {
        std::string file;
        std::string expected;
    };
    // The last case shows that long fields are cut rather than dropped: 130 keyword bytes keep 127
    // and 40 sound bytes keep 31. A 200-byte line is skipped entirely, a four-field line is
    // rejected, blank lines are ignored, and an empty sound field is accepted.
    const Case cases[] = {
        {"apple mac\tGlass\tTwinkle\nstorm\tNone\tNone\n", "[apple mac|Glass|Twinkle][storm|None|None]"},
        {"no line end\tGlass\tBlink", ""},              // a last line without its line feed
        {"two fields\tGlass\nok\ta\tb\n", "[ok|a|b]"},  // a line with fewer fields
        {"\tGlass\tBlink\n", ""},                       // no keyword text
        {"dos\tGlass\tBlink\r\n", "[dos|Glass|Blink]"}, // CR LF line ends
        {"x\ty\tz\textra\n", ""},
        {"\n\nkeep\t\tRising\n", "[keep||Rising]"},
        {Concat({std::string(200, 'k'), "\ta\tb\nafter\ta\tb\n"}), "[after|a|b]"}, // over-long line skipped whole
        {Concat({std::string(130, 'k'), "\t", std::string(40, 's'), "\tFlash\n"}),
         Concat({"[", std::string(127, 'k'), "|", std::string(31, 's'), "|Flash]"})},
    };
    for (const Case& c : cases) {
        FilterList* list = ReadFilterList(c.file);
        // PrintToString shows the file text with escapes, so a failing case shows its tabs and
        // line ends.
        EXPECT_EQ(Describe(list), c.expected) << testing::PrintToString(c.file);
        DisposeFilterList(list);
    }
}

TEST_F(FiltersTest, KeywordTextIsCutOnACharacterBoundary)
{
    // 126 ASCII bytes and a two-byte character: 128 bytes, one too many.
    std::string keyword = Concat({std::string(126, 'a'), "\xC3\xA9"});
    // The cut at 127 bytes would fall inside the two-byte character, so the whole character is
    // dropped, leaving exactly the 126 ASCII bytes.
    FilterList* list = ReadFilterList(keyword + "\tNone\tNone\n");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->keyword.view(), std::string(126, 'a'));
    DisposeFilterList(list);
}

TEST_F(FiltersTest, SaveAndLoadKeepTheListAndAnEmptyListDeletesTheFile)
{
    // Must come before any filter file call, so GetFilterFile resolves inside the scratch folder.
    ScratchPreferences preferences;
    // With no file present, loading gives no filters but leaves an empty file behind.
    EXPECT_EQ(LoadFilterList(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(GetFilterFile())); // created empty
    EXPECT_EQ(std::filesystem::file_size(GetFilterFile()), 0u);

    FilterList* list = ReadFilterList("apple mac\tGlass\tTwinkle\n\xC3\xA9t\xC3\xA9\tNone\tGrowl\n");
    FilterList extra;
    // A tab inside a keyword would split the saved line, and the expected file shows it written as
    // a space.
    SetFilterKeyword(extra, "tab\tin text");
    extra.sound = "None";
    extra.effect = "None";
    // With a null position the new filter lands after the last one, as the saved file's order
    // shows.
    list = AddFilterList(list, nullptr, extra);
    ASSERT_EQ(SaveFilterList(list), kNoErr);
    std::ifstream file(GetFilterFile(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}),
              "apple mac\tGlass\tTwinkle\n\xC3\xA9t\xC3\xA9\tNone\tGrowl\ntab in text\tNone\tNone\n");

    // This loads a second, independent list; list is still owned by the test and is disposed at
    // the end.
    FilterList* loaded = LoadFilterList();
    EXPECT_EQ(Describe(loaded), "[apple mac|Glass|Twinkle][\xC3\xA9t\xC3\xA9|None|Growl][tab in text|None|None]");

    // Removing every filter and saving removes the file.
    while (loaded)
        loaded = DeleteFilterList(loaded, loaded);
    // Saving the null list left by the loop removes the file rather than writing an empty one.
    ASSERT_EQ(SaveFilterList(loaded), kNoErr);
    EXPECT_FALSE(std::filesystem::exists(GetFilterFile()));
    DisposeFilterList(list);
}

TEST_F(FiltersTest, ListOperationsKeepLinksAndIdentifiers)
{
    FilterList* list = ReadFilterList("a\tNone\tNone\nb\tNone\tNone\nc\tNone\tNone\n");
    ASSERT_NE(list, nullptr);
    // Identifiers are handed out in read order, one apart, starting at kFirstFilterID or above.
    const uint32_t first = list->fid;
    EXPECT_GE(first, kFirstFilterID);
    EXPECT_EQ(list->next->fid, first + 1);

    FilterList data;
    SetFilterKeyword(data, "after a");
    list = AddFilterList(list, list, data);
    // AddFilterList writes the new identifier back into data: first + 3, after the three filters
    // read. Its sound and effect stay empty because data never set them.
    EXPECT_EQ(data.fid, first + 3);
    EXPECT_EQ(Describe(list), "[a|None|None][after a||][b|None|None][c|None|None]");
    // The keyword text is split at spaces into the keywords used for matching.
    EXPECT_EQ(FindFilterListByID(list, data.fid)->keywords, (std::vector<std::string>{"after", "a"}));

    // Deleting the tail and then the head checks that the returned head and the prev links are
    // rewired in both cases.
    list = DeleteFilterList(list, FindFilterListByID(list, first + 2)); // "c", the tail
    list = DeleteFilterList(list, list);                                // "a", the head
    EXPECT_EQ(Describe(list), "[after a||][b|None|None]");
    EXPECT_EQ(list->prev, nullptr);
    EXPECT_EQ(list->next->prev, list);

    // Lookup by keyword ignores case but compares the whole keyword text, so one word of it finds
    // nothing.
    EXPECT_EQ(FindFilterListByKeyword(list, "AFTER A"), list);
    EXPECT_EQ(FindFilterListByKeyword(list, "after"), nullptr);
    DisposeFilterList(list);
}

TEST_F(FiltersTest, AllKeywordsMustOccurIgnoringCase)
{
    struct Case {
        const char* content;
        const char* keywords;
        bool matched;
    };
    // Case is folded beyond ASCII, covering Latin and Cyrillic letters. Two spaces yield an empty
    // keyword, and that case never matches. Empty content matches nothing.
    const Case cases[] = {
        {"New MAC from Apple", "apple mac", true},
        {"apple pie", "apple mac", false},
        {"\xC3\x89T\xC3\x89 IN PARIS", "\xC3\xA9t\xC3\xA9", true}, // ÉTÉ / été
        {"\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90",       // МОСКВА / москва
         "\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", true},
        {"apple  mac", "apple  mac", false}, // two spaces: an empty keyword
        {"", "apple", false},
    };
    for (const Case& c : cases) {
        FilterList filter;
        SetFilterKeyword(filter, c.keywords);
        EXPECT_EQ(IsAllKeywordsInString(c.content, filter.keywords), c.matched) << c.content << " / " << c.keywords;
    }
    // An empty keyword list never matches, so a filter without keywords cannot catch every item.
    EXPECT_FALSE(IsAllKeywordsInString("anything", {}));
}

TEST_F(FiltersTest, TheFirstFilterWinsNameBeforeHeadlineBeforeDescription)
{
    // File order decides priority: "storm" comes before "storm wind", so it wins wherever both
    // match.
    SetNewsFilterList(ReadFilterList("rain\tDrip\tBlink\n"
                                     "storm\tNone\tRising\n"
                                     "storm wind\tHowl\tNone\n"
                                     "Weather Feed\tBell\tGrowl\n"));
    struct Case {
        const char* headline;
        const char* description;
        const char* subscription;
        std::optional<std::pair<std::string, std::string>> expected; // sound, effect
    };
    // The subscription name is tried first and wins even when the headline matches nothing. The
    // headline is tried before the description. The last case shows the name test does not fold
    // case.
    const Case cases[] = {
        {"Anything at all", nullptr, "Weather Feed", std::pair{"Bell", "Growl"}},
        {"Rain and storm", nullptr, "Other", std::pair{"Drip", "Blink"}}, // first in file order
        {"Storm wind", nullptr, "Other", std::pair{"", "Rising"}},        // "None" is stored empty
        {"Calm", "wind and STORM", "Other", std::pair{"", "Rising"}},     // the description, failing the headline
        {"Calm", "Sunny", "Other", std::nullopt},
        {nullptr, nullptr, "weather feed", std::nullopt}, // the name compares byte for byte
    };
    for (const Case& c : cases) {
        std::optional<NewsFilterMatch> match = IsMatchedNewsFilter(MakeNews(c.headline, c.description), c.subscription);
        // ASSERT rather than EXPECT, so c.expected is never dereferenced when it is empty.
        ASSERT_EQ(match.has_value(), c.expected.has_value()) << (c.headline ? c.headline : "");
        if (match) {
            EXPECT_EQ(match->sound, c.expected->first);
            EXPECT_EQ(match->effect, c.expected->second);
        }
    }
}

TEST_F(FiltersTest, EffectNamesChooseHowHotNewsIsAnnounced)
{
    struct Case {
        const char* effect;
        HotNewsRoute route;
        TickerEffect tickerEffect;
    };
    // Empty and "None" only play the sound and "Growl" posts a notification. Every other name goes
    // to the ticker, and an unknown name such as "Wobble" falls back to the Flash effect.
    const Case cases[] = {
        {"", HotNewsRoute::kSoundOnly, kTickerEffectFlash},
        {"None", HotNewsRoute::kSoundOnly, kTickerEffectFlash},
        {"Growl", HotNewsRoute::kNotification, kTickerEffectFlash},
        {"Twinkle", HotNewsRoute::kTicker, kTickerEffectTwinkle},
        {"Blink", HotNewsRoute::kTicker, kTickerEffectBlink},
        {"Sparkle", HotNewsRoute::kTicker, kTickerEffectSparkle},
        {"Rising", HotNewsRoute::kTicker, kTickerEffectRising},
        {"Flash", HotNewsRoute::kTicker, kTickerEffectFlash},
        {"Wobble", HotNewsRoute::kTicker, kTickerEffectFlash},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetHotNewsRoute(c.effect), c.route) << c.effect;
        EXPECT_EQ(GetTickerEffectByName(c.effect), c.tickerEffect) << c.effect;
    }
    // The first selectable effect name is the "None" entry.
    EXPECT_EQ(kFilterEffectNames[0], kFilterNone);
}
