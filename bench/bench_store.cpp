// Fills the item store with 200,000 items of article length (4,000 feeds of
// 50, RSS 2.0 and JSON Feed in turn, read by the program's own parsers) and
// measures what a user meets: the time and CPU of filling it, its size on
// disk with the full-text index's share, and 100 searches of the kinds the
// find field is given. Words are drawn from a vocabulary of 50,000 by
// Zipf's law, so that searches find as many items as in real texts, and
// every search's hits are checked against counts kept while the texts were
// written. The figures are printed beside their goals; no other program
// keeps such a store to compare with.
//
//     bench_store [FEEDS [ITEMS [FOLDER]]]
//         default 4000 feeds of 50 items; the files go to a new folder under
//         $TMPDIR, removed at the end, or to FOLDER (new or empty), kept for
//         a look with the sqlite3 shell
#include "feeds/JsonFeedParser.h"
#include "feeds/RssParser.h"
#include "model/ItemStore.h"
#include "model/NewsList.h"
#include "model/SubscriptionList.h"
#include "platform/SqliteConnection.h"

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// These are the defaults when FEEDS or ITEMS are not given. ReadCount caps both at kCountLimit.
constexpr int kDefaultFeeds = 4000;
constexpr int kDefaultItems = 50;
constexpr int kCountLimit = 100'000;
constexpr size_t kVocabularySize = 50'000;
// With exponent 1 the word of rank r weighs 1/r, so rank 2 is drawn half as often as rank 1.
constexpr double kZipfExponent = 1.0;
// An item's HTML: log-normal around the median, cut to the shortest and
// longest, so that about one item in a hundred is ten times the median.
constexpr double kMedianTextBytes = 1500;
constexpr double kTextSpread = 1.0; // the log-normal's sigma
// A length drawn below 200 bytes becomes 200, and one above 20,000 becomes 20,000.
constexpr size_t kShortestText = 200;
constexpr size_t kLongestText = 20'000;
// Feeds made and parsed while the store writes the batch before, so that
// its queue never holds more than one batch.
constexpr int kBatchFeeds = 20;
// The vocabulary and the article maker each seed their own generator with this value, so every run
// writes the same words and texts.
constexpr uint64_t kTextSeed = 20240115;
// A separate seed, so the queries stay the same when the texts change, and the reverse.
constexpr uint64_t kQuerySeed = 7;
constexpr size_t kSearchLimit = 100'000; // SearchStoredItems' own default
constexpr double kGoalMedianMs = 20;
constexpr double kGoalSlowMs = 50; // the 95th percentile
// Sizes are printed in decimal megabytes.
constexpr double kBytesPerMB = 1e6;
constexpr int kSlowestShown = 5;

/* ---- Clocks ---- */

double ProcessCPUSeconds()
{
    // getrusage with RUSAGE_SELF adds up the user and system CPU of every thread in the process.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU time of the calling thread alone. FillStore subtracts it from the process total to get the
// share of the other threads.
double ThreadCPUSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/* ---- The words ---- */

// The commonest words of English, most frequent first: the top ranks.
const char* const kCommonWords[] = {
    "the",   "of",    "and",  "to",   "a",     "in",    "is",    "that",   "for",   "it",    "on",   "was",
    "with",  "as",    "he",   "be",   "at",    "by",    "this",  "have",   "from",  "or",    "had",  "not",
    "but",   "are",   "they", "his",  "an",    "were",  "which", "she",    "you",   "one",   "all",  "their",
    "has",   "been",  "we",   "her",  "there", "would", "will",  "said",   "more",  "who",   "its",  "when",
    "what",  "about", "up",   "out",  "so",    "if",    "can",   "no",     "than",  "into",  "them", "some",
    "time",  "other", "only", "new",  "these", "two",   "may",   "first",  "also",  "after", "most", "over",
    "years", "could", "year", "just", "like",  "then",  "made",  "before", "where", "while", "last", "many"};

// Words of news stories, after the common ones. Those that are also names
// or categories below are left out of the vocabulary.
const char* const kNewsWords[] = {
    "council",    "harbour",   "election", "market",     "budget",     "climate",    "museum",    "railway",
    "station",    "library",   "festival", "science",    "research",   "energy",     "weather",   "report",
    "season",     "update",    "release",  "government", "minister",   "police",     "hospital",  "school",
    "university", "court",     "trial",    "company",    "shares",     "prices",     "inflation", "interest",
    "rates",      "bank",      "housing",  "water",      "power",      "grid",       "storm",     "flood",
    "fire",       "village",   "city",     "town",       "hall",       "mayor",      "plan",      "vote",
    "law",        "bill",      "health",   "doctor",     "patient",    "study",      "team",      "player",
    "match",      "league",    "cup",      "coach",      "goal",       "film",       "music",     "album",
    "concert",    "theatre",   "artist",   "book",       "gallery",    "exhibition", "garden",    "farm",
    "farmer",     "harvest",   "wine",     "coffee",     "restaurant", "chef",       "street",    "bridge",
    "road",       "traffic",   "airport",  "flight",     "train",      "bus",        "ticket",    "strike",
    "union",      "worker",    "wage",     "job",        "factory",    "plant",      "steel",     "oil",
    "gas",        "wind",      "solar",    "battery",    "car",        "engine",     "software",  "phone",
    "network",    "data",      "privacy",  "security",   "attack",     "army",       "border",    "refugee",
    "treaty",     "summit",    "leader",   "party",      "campaign",   "poll",       "voter",     "senate",
    "parliament", "debate",    "speech",   "protest",    "crowd",      "victim",     "rescue",    "island",
    "coast",      "river",     "mountain", "forest",     "park",       "animal",     "bird",      "species",
    "ocean",      "ship",      "port",     "cargo",      "trade",      "export",     "import",    "tax",
    "deficit",    "debt",      "loan",     "mortgage",   "rent",       "tenant",     "landlord",  "property",
    "building",   "tower",     "church",   "castle",     "history",    "archive",    "memory",    "family",
    "child",      "parent",    "teacher",  "student",    "exam",       "degree",     "award",     "prize",
    "winner",     "record",    "champion", "race",       "marathon",   "bike",       "journey",   "holiday",
    "tourist",    "hotel",     "beach",    "summer",     "winter",     "spring",     "autumn",    "morning",
    "evening",    "night",     "week",     "month",      "decade",     "century",    "future",    "project",
    "programme",  "scheme",    "fund",     "grant",      "charity",    "volunteer",  "community", "district",
    "region",     "province",  "nation",   "country",    "world",      "change",     "supreme",   "prime",
    "central",    "heat",      "wave",     "press",      "conference", "public",     "transport", "carbon",
    "emissions",  "vaccine",   "virus",    "drought",    "wildfire",   "earthquake", "satellite", "rocket",
    "telescope",  "planet",    "galaxy",   "fossil",     "dinosaur",   "painting",   "sculpture", "novel",
    "poet",       "orchestra", "opera",    "ballet",     "stadium",    "tournament", "referee",   "transfer"};

// Words written with diacritics; the index folds them, so "cafe" finds
// "café". They are spread over the middle ranks.
const char* const kAccentedWords[] = {
    "café",   "naïve",    "résumé", "zürich", "são",    "montréal", "crème",  "fiancée", "déjà",     "málaga",
    "köln",   "façade",   "piñata", "señor",  "entrée", "gödel",    "dvořák", "über",    "élan",     "protégé",
    "soirée", "jalapeño", "bogotá", "québec", "genève", "brontë",   "crêpe",  "tête",    "ångström", "doppelgänger"};
// The k-th accented word takes rank 200 + 150k: the first takes rank 200 and the thirtieth rank
// 4550, inside the ranks that common-word, two-word and prefix queries draw from.
constexpr size_t kFirstAccentedRank = 200;
constexpr size_t kAccentedRankStep = 150;

// Pairs that stories write together, for phrase searches; one sentence in
// kSentencesPerPhrase has one, so that each is in a few items of a hundred.
constexpr size_t kSentencesPerPhrase = 40;
const std::array<const char*, 2> kStockPhrases[] = {
    {"town", "hall"},      {"climate", "change"}, {"interest", "rates"},   {"supreme", "court"},
    {"prime", "minister"}, {"world", "cup"},      {"central", "bank"},     {"heat", "wave"},
    {"power", "grid"},     {"city", "council"},   {"press", "conference"}, {"public", "transport"}};

const char* const kFirstNames[] = {"Amélie", "Jonas", "Priya", "Mateo", "Sofia", "Kwame", "Hannah",
                                   "Lars",   "Aiko",  "Omar",  "Chloé", "Diego", "Freya", "Ravi",
                                   "Ingrid", "Tomás", "Nadia", "Felix", "Leila", "Yusuf"};
const char* const kLastNames[] = {"Durand", "Okafor",   "Lindqvist", "Moreau",   "Tanaka", "Novak",    "Haddad",
                                  "Petrov", "Oliveira", "Brennan",   "Castillo", "Müller", "Kowalski", "Andersen",
                                  "Rossi",  "Nakamura", "Dubois",    "Fischer",  "Mensah", "Ortega"};
const char* const kCategories[] = {"Politics", "Business", "Technology", "Culture", "Sport",     "Environment",
                                   "Travel",   "Opinion",  "Education",  "Local",   "Lifestyle", "Obituaries",
                                   "Weekend",  "Features", "Analysis",   "Briefing"};
// Parts of the items' addresses and the token that "’s" leaves: never words
// of the vocabulary, so that a word's hits are those of the texts.
const char* const kOtherTokens[] = {"s", "https", "http", "www", "news", "example", "org", "story", "html"};

// Syllables of the made-up words that fill the ranks past the real ones.
const char* const kOnsets[] = {"b", "br", "c",  "ch", "d", "dr", "f",  "fl", "g", "gr", "h",  "j", "k", "l", "m",
                               "n", "p",  "pl", "pr", "r", "s",  "sh", "st", "t", "th", "tr", "v", "w", "z", "cl"};
const char* const kNuclei[] = {"a", "e", "i", "o", "u", "ai", "ea", "ou", "io", "ar", "er", "or"};
const char* const kCodas[] = {"", "", "", "n", "r", "l", "s", "t", "nd", "st", "m", "x", "rk", "ng"};

// The letters with diacritics used here and what the index folds them to.
constexpr std::pair<std::string_view, char> kFoldedLetters[] = {
    {"á", 'a'}, {"à", 'a'}, {"â", 'a'}, {"ä", 'a'}, {"ã", 'a'}, {"å", 'a'}, {"ç", 'c'}, {"é", 'e'},
    {"è", 'e'}, {"ê", 'e'}, {"ë", 'e'}, {"í", 'i'}, {"î", 'i'}, {"ï", 'i'}, {"ñ", 'n'}, {"ó", 'o'},
    {"ô", 'o'}, {"ö", 'o'}, {"õ", 'o'}, {"ř", 'r'}, {"ú", 'u'}, {"û", 'u'}, {"ü", 'u'}, {"ý", 'y'}};

// `word` in lower case without its diacritics, as the index keeps it.
std::string FoldWord(std::string_view word)
{
    // At each byte, the diacritic letters in the table are tried as a UTF-8 prefix. A match
    // appends the plain letter and skips all of its bytes; otherwise one byte is lower-cased, and
    // bytes outside ASCII pass through unchanged. "Zürich" becomes "zurich".
    std::string folded;
    for (size_t at = 0; at < word.size();) {
        const std::string_view rest = word.substr(at);
        const auto* letter = std::find_if(std::begin(kFoldedLetters), std::end(kFoldedLetters),
                                          [rest](const auto& entry) { return rest.starts_with(entry.first); });
        if (letter != std::end(kFoldedLetters)) {
            folded += letter->second;
            at += letter->first.size();
            continue;
        }
        folded += char(std::tolower(static_cast<unsigned char>(word[at])));
        ++at;
    }
    return folded;
}

// The words, most frequent first, and their Zipf weights. Every word is
// unique once folded, and none is a token of the names, categories or
// addresses.
class Vocabulary {
public:
    // The excluded tokens are gathered first so that Add already skips them. The common and news
    // words then take the first ranks in order. Words are added until there are 50,000, with each
    // accented word placed when the count reaches its rank.
    Vocabulary()
    {
        for (const char* name : kFirstNames)
            m_excluded.insert(FoldWord(name));
        for (const char* name : kLastNames)
            m_excluded.insert(FoldWord(name));
        for (const char* category : kCategories)
            m_excluded.insert(FoldWord(category));
        for (const char* token : kOtherTokens)
            m_excluded.insert(token);

        for (const char* word : kCommonWords)
            Add(word);
        for (const char* word : kNewsWords)
            Add(word);
        std::mt19937_64 random(kTextSeed);
        size_t accented = 0;
        // The count grows only when Add accepts a word. A made-up word that repeats an existing
        // folded word, or that is excluded, is dropped and another is drawn.
        while (m_words.size() < kVocabularySize) {
            if (accented < std::size(kAccentedWords) &&
                m_words.size() >= kFirstAccentedRank + accented * kAccentedRankStep) {
                Add(kAccentedWords[accented++]);
                continue;
            }
            Add(MakeUpWord(random));
        }
        double total = 0;
        // m_cumulative[r - 1] is the sum of 1/k for k up to r. For 50,000 words the total is about
        // 11.4, so "the" is drawn about 1 time in 11.4, near 9%.
        for (size_t rank = 1; rank <= m_words.size(); ++rank) {
            total += 1 / std::pow(double(rank), kZipfExponent);
            m_cumulative.push_back(total);
        }
    }

    size_t Size() const { return m_words.size(); }
    const std::string& Word(uint32_t id) const { return m_words[id]; }
    const std::string& Folded(uint32_t id) const { return m_folded[id]; }

    // The lookup goes by the folded form, so both "cafe" and "café" find the id of "café".
    std::optional<uint32_t> Find(std::string_view word) const
    {
        auto found = m_byFolded.find(FoldWord(word));
        if (found == m_byFolded.end())
            return std::nullopt;
        return found->second;
    }

    // A word drawn by its weight. Cost: a binary search of the weights.
    uint32_t Draw(std::mt19937_64& random) const
    {
        // Picks a point in the weights' total; upper_bound finds the first running sum above it.
        // For a point of 1.2 with sums 1, 1.5, the result is id 1. The min keeps the index in
        // range if the point equals the total.
        std::uniform_real_distribution<double> point(0, m_cumulative.back());
        auto at = std::upper_bound(m_cumulative.begin(), m_cumulative.end(), point(random));
        return uint32_t(std::min<size_t>(size_t(at - m_cumulative.begin()), m_cumulative.size() - 1));
    }

private:
    // Ids are positions in m_words. A word is refused when it is empty, excluded, or already
    // present in its folded form, so two spellings that fold alike keep only the first.
    void Add(const std::string& word)
    {
        std::string folded = FoldWord(word);
        if (word.empty() || m_excluded.contains(folded) || m_byFolded.contains(folded))
            return;
        m_byFolded.emplace(folded, uint32_t(m_words.size()));
        m_words.push_back(word);
        m_folded.push_back(std::move(folded));
    }

    // Builds two to four syllables, each an onset and a nucleus. A coda always ends the last
    // syllable and follows about a third of the others; three empty codas let some words end in a
    // vowel.
    static std::string MakeUpWord(std::mt19937_64& random)
    {
        auto pick = [&random](size_t count) { return size_t(random() % count); };
        std::string word;
        const size_t syllables = 2 + pick(3);
        for (size_t syllable = 0; syllable < syllables; ++syllable) {
            word += kOnsets[pick(std::size(kOnsets))];
            word += kNuclei[pick(std::size(kNuclei))];
            if (syllable + 1 == syllables || pick(3) == 0)
                word += kCodas[pick(std::size(kCodas))];
        }
        return word;
    }

    std::vector<std::string> m_words;
    // Parallel to m_words: the folded form of each id.
    std::vector<std::string> m_folded;
    std::unordered_map<std::string, uint32_t> m_byFolded;
    std::unordered_set<std::string> m_excluded;
    // Running sums of the Zipf weights by rank, searched by Draw.
    std::vector<double> m_cumulative;
};

/* ---- The queries and the hits they must have ---- */

enum class QueryKind {
    kCommonWord,
    kTwoWords,
    kRareWord,
    kPhrase,
    kPrefix,
    kFoldedWord, // a word with diacritics, typed without them
};
// PrintQueries casts 0 to kQueryKindCount - 1 to QueryKind, so this count follows the enum's six
// members.
constexpr size_t kQueryKindCount = 6;

const char* QueryKindName(QueryKind kind)
{
    switch (kind) {
    case QueryKind::kCommonWord:
        return "common word";
    case QueryKind::kTwoWords:
        return "two words";
    case QueryKind::kRareWord:
        return "rare word";
    case QueryKind::kPhrase:
        return "\"phrase\"";
    case QueryKind::kPrefix:
        return "prefix*";
    case QueryKind::kFoldedWord:
        return "folded (cafe)";
    }
    return "";
}

// Make fills kind, text and terms. HitTally fills expected while the texts are written, and
// RunQueries fills milliseconds and hits.
struct Query {
    QueryKind kind;
    std::string text; // as typed in the find field
    // Each term is the words any of which satisfies it; an item matches
    // when every term is satisfied, or for a phrase when its two words
    // follow each other in one column.
    std::vector<std::vector<uint32_t>> terms;
    int64_t expected = 0; // items that match, counted while writing
    double milliseconds = 0;
    int64_t hits = 0;
};

// How many queries of each kind, and from which ranks their words come.
struct QueryPlan {
    QueryKind kind;
    int count;
    size_t firstRank;
    size_t endRank;
};
// 20 + 20 + 15 + 15 + 15 + 15 = 100 queries.
constexpr QueryPlan kQueryPlan[] = {{QueryKind::kCommonWord, 20, 90, 600},    {QueryKind::kTwoWords, 20, 100, 3000},
                                    {QueryKind::kRareWord, 15, 8000, 50'000}, {QueryKind::kPhrase, 15, 50, 1000},
                                    {QueryKind::kPrefix, 15, 150, 5000},      {QueryKind::kFoldedWord, 15, 0, 0}};
constexpr size_t kPrefixLetters = 4;

class QueryMaker {
public:
    // A generator of its own on kQuerySeed, so the same 100 queries are made on every run.
    explicit QueryMaker(const Vocabulary& vocabulary) : m_vocabulary(vocabulary), m_random(kQuerySeed) { }

    std::vector<Query> MakeAll()
    {
        std::vector<Query> queries;
        for (const QueryPlan& plan : kQueryPlan) {
            for (int number = 0; number < plan.count; ++number)
                queries.push_back(Make(plan, number));
        }
        return queries;
    }

private:
    uint32_t DrawRank(const QueryPlan& plan)
    {
        // Uniform over [firstRank, min(endRank, size)): a rare word is 8000 + r % 42,000, i.e.
        // ranks 8000 to 49,999.
        return uint32_t(plan.firstRank + m_random() % (std::min(plan.endRank, m_vocabulary.Size()) - plan.firstRank));
    }

    Query Make(const QueryPlan& plan, int number)
    {
        // expected, milliseconds and hits start at zero.
        Query query{plan.kind, {}, {}};
        switch (plan.kind) {
        case QueryKind::kCommonWord:
        case QueryKind::kRareWord: {
            const uint32_t id = DrawRank(plan);
            query.text = m_vocabulary.Word(id);
            query.terms = {{id}};
            break;
        }
        case QueryKind::kTwoWords: {
            const uint32_t first = DrawRank(plan);
            const uint32_t second = DrawRank(plan);
            query.text = m_vocabulary.Word(first) + " " + m_vocabulary.Word(second);
            query.terms = {{first}, {second}};
            break;
        }
        case QueryKind::kPhrase: {
            // The stock phrases, then pairs that follow each other only by chance.
            uint32_t first = DrawRank(plan);
            uint32_t second = DrawRank(plan);
            if (size_t(number) < std::size(kStockPhrases)) {
                first = *m_vocabulary.Find(kStockPhrases[number][0]);
                second = *m_vocabulary.Find(kStockPhrases[number][1]);
            }
            query.text = "\"" + m_vocabulary.Word(first) + " " + m_vocabulary.Word(second) + "\"";
            query.terms = {{first}, {second}};
            break;
        }
        case QueryKind::kPrefix: {
            std::string prefix;
            // Draws until the folded word has at least four bytes, then keeps its first four. A
            // word such as "harbour" gives "harb*".
            while (prefix.size() < kPrefixLetters)
                prefix = m_vocabulary.Folded(DrawRank(plan)).substr(0, kPrefixLetters);
            query.text = prefix + "*";
            std::vector<uint32_t> words;
            // The prefix's one term lists every word whose folded form starts with it, so an item
            // holding any of them matches.
            for (uint32_t id = 0; id < m_vocabulary.Size(); ++id) {
                if (m_vocabulary.Folded(id).starts_with(prefix))
                    words.push_back(id);
            }
            query.terms = {std::move(words)};
            break;
        }
        case QueryKind::kFoldedWord: {
            // Numbers 0 to 14 take the first fifteen accented words. The text is the folded
            // spelling, and numbers 2, 5, 8, 11 and 14 are also upper-cased, so the query tests
            // both diacritic and case folding.
            const uint32_t id = *m_vocabulary.Find(kAccentedWords[size_t(number) % std::size(kAccentedWords)]);
            query.text = m_vocabulary.Folded(id);
            if (number % 3 == 2)
                std::transform(query.text.begin(), query.text.end(), query.text.begin(),
                               [](unsigned char c) { return char(std::toupper(c)); });
            query.terms = {{id}};
            break;
        }
        }
        return query;
    }

    const Vocabulary& m_vocabulary;
    std::mt19937_64 m_random;
};

// Counts, while the texts are written, the items each query must find:
// told every token of an item's headline and text in order, it notes which
// terms each item satisfies and which phrases it holds.
class HitTally {
public:
    // Each word maps to the (query, term) pairs it satisfies. A phrase query only marks its first
    // word, and the pair itself is checked in NotePhrase. Query indexes must fit 16 bits and terms
    // 8, one bit each.
    HitTally(const Vocabulary& vocabulary, std::vector<Query>& queries)
        : m_queries(queries),
          m_termsOfWord(vocabulary.Size()),
          m_lastItemOfWord(vocabulary.Size(), 0),
          m_startsPhrase(vocabulary.Size(), false),
          m_satisfied(queries.size(), 0),
          m_holdsPhrase(queries.size(), 0)
    {
        // The queries must all exist before any text is written, since only the words listed here
        // are counted.
        for (size_t query = 0; query < queries.size(); ++query) {
            if (queries[query].kind == QueryKind::kPhrase) {
                m_startsPhrase[queries[query].terms[0][0]] = true;
                continue;
            }
            for (size_t term = 0; term < queries[query].terms.size(); ++term) {
                for (uint32_t id : queries[query].terms[term])
                    m_termsOfWord[id].push_back({uint16_t(query), uint8_t(term)});
            }
        }
    }

    // m_item starts at 0 and m_lastItemOfWord is filled with 0, so incrementing first keeps the
    // first item's words from looking already seen.
    void BeginItem() { ++m_item; }

    // A phrase never runs from one column into the next.
    void BeginColumn() { m_previous.reset(); }

    void NoteWord(uint32_t id)
    {
        // Only the first sighting of a word in an item sets its term bits; repeats skip the loop.
        // The phrase check still runs for every sighting.
        if (m_lastItemOfWord[id] != m_item) {
            m_lastItemOfWord[id] = m_item;
            for (const auto& [query, term] : m_termsOfWord[id])
                m_satisfied[query] |= uint8_t(1u << term);
        }
        if (m_previous && m_startsPhrase[*m_previous])
            NotePhrase(*m_previous, id);
        m_previous = id;
    }

    // A token no query looks for (the "s" of "’s") parts the words around it.
    void NoteOtherToken() { m_previous.reset(); }

    void EndItem()
    {
        for (size_t query = 0; query < m_queries.size(); ++query) {
            const bool phrase = m_queries[query].kind == QueryKind::kPhrase;
            // For two terms `all` is 0b11 = 3, so an item counts only when both words occur
            // somewhere in it. A prefix query has one term, so `all` is 1.
            const uint8_t all = uint8_t((1u << m_queries[query].terms.size()) - 1);
            if (phrase ? m_holdsPhrase[query] != 0 : m_satisfied[query] == all)
                ++m_queries[query].expected;
            m_satisfied[query] = 0;
            m_holdsPhrase[query] = 0;
        }
    }

private:
    // Scans every query, but it is called only when the previous word starts some phrase query.
    void NotePhrase(uint32_t first, uint32_t second)
    {
        for (size_t query = 0; query < m_queries.size(); ++query) {
            const Query& candidate = m_queries[query];
            if (candidate.kind == QueryKind::kPhrase && candidate.terms[0][0] == first &&
                candidate.terms[1][0] == second)
                m_holdsPhrase[query] = 1;
        }
    }

    std::vector<Query>& m_queries;
    std::vector<std::vector<std::pair<uint16_t, uint8_t>>> m_termsOfWord; // (query, term) by word
    // The number of the last item in which each word was seen, so that words are counted once per
    // item.
    std::vector<uint32_t> m_lastItemOfWord;
    std::vector<bool> m_startsPhrase;
    std::vector<uint8_t> m_satisfied; // by query, one bit per term
    std::vector<uint8_t> m_holdsPhrase;
    // The word before the current one in the same column; it is reset at column starts and at
    // other tokens.
    std::optional<uint32_t> m_previous;
    uint32_t m_item = 0;
};

/* ---- The feeds ---- */

struct Article {
    std::string headline;
    std::string html;
    std::string link;
    std::string author;
    std::vector<std::string> categories;
    int day = 1; // of January 2024
    int hour = 0;
    int minute = 0;
};

// Articles in the shape of a news site's: a headline of a few words, a
// text of paragraphs with links, bold words, entities and stock phrases.
class ArticleMaker {
public:
    // The text generator has its own stream on kTextSeed. The log-normal length takes mu = ln
    // 1500, so its median is 1500 bytes.
    ArticleMaker(const Vocabulary& vocabulary, HitTally& tally)
        : m_vocabulary(vocabulary),
          m_tally(tally),
          m_random(kTextSeed),
          m_length(std::log(kMedianTextBytes), kTextSpread)
    {
    }

    Article Make(int feed, int item)
    {
        Article article;
        // The columns are told apart so that no phrase runs from the headline into the text.
        // EndItem comes before the link, author and categories, whose tokens are all excluded from
        // the vocabulary.
        m_tally.BeginItem();
        m_tally.BeginColumn();
        article.headline = MakeHeadline();
        m_tally.BeginColumn();
        const auto length = size_t(std::clamp(m_length(m_random), double(kShortestText), double(kLongestText)));
        article.html = MakeText(length);
        m_tally.EndItem();
        article.link = "https://site" + std::to_string(feed) + ".example.org/story/" + std::to_string(feed) + "-" +
            std::to_string(item) + ".html";
        article.author =
            std::string(kFirstNames[Pick(std::size(kFirstNames))]) + " " + kLastNames[Pick(std::size(kLastNames))];
        const size_t categories = 1 + Pick(3);
        for (size_t number = 0; number < categories; ++number)
            article.categories.push_back(kCategories[Pick(std::size(kCategories))]);
        // Feed 30, item 5 gives day 1 + 35 % 28 = 8. The hours run from 6 to 19 and the minutes
        // from 0 to 59.
        article.day = 1 + (feed + item) % 28;
        article.hour = 6 + item % 14;
        article.minute = (feed * 7 + item) % 60;
        return article;
    }

private:
    size_t Pick(size_t count) { return size_t(m_random() % count); }

    // Only an ASCII first letter is capitalised, so "élan" stays as it is. Every word written is
    // reported to the tally.
    void AddWord(std::string& out, uint32_t id, bool capital)
    {
        const std::string& word = m_vocabulary.Word(id);
        const size_t start = out.size();
        out += word;
        if (capital && word[0] >= 'a' && word[0] <= 'z')
            out[start] = char(word[0] - 'a' + 'A');
        m_tally.NoteWord(id);
    }

    std::string MakeHeadline()
    {
        std::string headline;
        // Headlines have 5 to 11 words, and the first one is capitalised.
        const size_t words = 5 + Pick(7);
        for (size_t number = 0; number < words; ++number) {
            if (number > 0)
                headline += ' ';
            AddWord(headline, m_vocabulary.Draw(m_random), number == 0);
        }
        return headline;
    }

    // One word of a sentence, now and then in bold or a link, or followed by "’s".
    void AddSentenceWord(std::string& html, bool capital)
    {
        // One word in 40 is bold, and one in 40 becomes a link of two words. The href's tokens and
        // its number are never vocabulary words.
        switch (Pick(40)) {
        case 0:
            html += "<b>";
            AddWord(html, m_vocabulary.Draw(m_random), capital);
            html += "</b>";
            break;
        case 1:
            html += "<a href=\"https://news.example.org/story/" + std::to_string(m_random() % 1'000'000) + "\">";
            AddWord(html, m_vocabulary.Draw(m_random), capital);
            html += ' ';
            AddWord(html, m_vocabulary.Draw(m_random), false);
            html += "</a>";
            break;
        default:
            AddWord(html, m_vocabulary.Draw(m_random), capital);
            break;
        }
        // One word in 30 gets the entity for an apostrophe followed by "s". The tally is told so
        // that the phrase chain breaks there.
        if (Pick(30) == 0) {
            html += "&#8217;s";
            m_tally.NoteOtherToken();
        }
    }

    void AddSentence(std::string& html)
    {
        // Sentences have 6 to 22 words. One sentence in 40 puts a stock phrase at a random
        // position; otherwise phraseAt equals `words`, which the loop never reaches. A phrase adds
        // one word to the sentence.
        const size_t words = 6 + Pick(17);
        const size_t phraseAt = Pick(kSentencesPerPhrase) == 0 ? Pick(words) : words;
        for (size_t number = 0; number < words; ++number) {
            if (number > 0)
                html += Pick(25) == 0 ? " &amp; " : Pick(12) == 0 ? ", " : " ";
            if (number == phraseAt) {
                const auto& phrase = kStockPhrases[Pick(std::size(kStockPhrases))];
                AddWord(html, *m_vocabulary.Find(phrase[0]), number == 0);
                html += ' ';
                AddWord(html, *m_vocabulary.Find(phrase[1]), false);
                continue;
            }
            AddSentenceWord(html, number == 0);
        }
        html += '.';
    }

    // Paragraphs of sentences until the text is `length` bytes long.
    std::string MakeText(size_t length)
    {
        std::string html = "<p>";
        // At least one sentence is always written, and the last one can overshoot `length`. Every
        // fourth sentence starts a new paragraph.
        for (size_t sentences = 0;; ++sentences) {
            if (sentences > 0)
                html += sentences % 4 == 0 ? "</p>\n<p>" : " ";
            AddSentence(html);
            if (html.size() >= length)
                break;
        }
        return html + "</p>";
    }

    const Vocabulary& m_vocabulary;
    HitTally& m_tally;
    std::mt19937_64 m_random;
    std::lognormal_distribution<double> m_length;
};

const char* const kWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}; // 1 January 2024 was a Monday

std::string FormatRSSDate(const Article& article)
{
    char text[40];
    // (day - 1) % 7 indexes the weekday: day 8 gives "Mon".
    std::snprintf(text, sizeof text, "%s, %02d Jan 2024 %02d:%02d:00 GMT", kWeekdays[(article.day - 1) % 7],
                  article.day, article.hour, article.minute);
    return text;
}

std::string FormatJSONDate(const Article& article)
{
    char text[40];
    std::snprintf(text, sizeof text, "2024-01-%02dT%02d:%02d:00Z", article.day, article.hour, article.minute);
    return text;
}

// Escapes only quotes, backslashes and newlines, the characters that the texts written here can
// contain.
std::string QuoteJSON(std::string_view text)
{
    std::string quoted = "\"";
    for (char c : text) {
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        default:
            quoted += c;
            break;
        }
    }
    return quoted + "\"";
}

// The HTML goes inside CDATA so that its tags and entities reach the parser as written. Only the
// first category becomes dc:subject.
std::string MakeRSSFeed(int feed, const std::vector<Article>& articles)
{
    const std::string site = "https://site" + std::to_string(feed) + ".example.org/";
    std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rss version=\"2.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n<channel>\n<title>Feed " +
        std::to_string(feed) + "</title>\n<link>" + site + "</link>\n<description>Stories of site " +
        std::to_string(feed) + "</description>\n";
    for (const Article& article : articles) {
        document += "<item>\n<title>" + article.headline + "</title>\n<link>" + article.link +
            "</link>\n<guid isPermaLink=\"true\">" + article.link + "</guid>\n<pubDate>" + FormatRSSDate(article) +
            "</pubDate>\n<dc:creator>" + article.author + "</dc:creator>\n<dc:subject>" + article.categories[0] +
            "</dc:subject>\n<description><![CDATA[" + article.html + "]]></description>\n</item>\n";
    }
    return document + "</channel>\n</rss>\n";
}

// Unlike RSS, every category becomes a tag, and the HTML travels in content_html.
std::string MakeJSONFeed(int feed, const std::string& address, const std::vector<Article>& articles)
{
    std::string document = "{\"version\": \"https://jsonfeed.org/version/1.1\", \"title\": \"Feed " +
        std::to_string(feed) + "\", \"home_page_url\": \"https://site" + std::to_string(feed) +
        ".example.org/\", \"feed_url\": " + QuoteJSON(address) + ", \"items\": [\n";
    for (size_t index = 0; index < articles.size(); ++index) {
        const Article& article = articles[index];
        std::string tags;
        for (const std::string& category : article.categories)
            tags += (tags.empty() ? "" : ", ") + QuoteJSON(category);
        document += std::string(index > 0 ? ",\n" : "") + "{\"id\": " + QuoteJSON(article.link) +
            ", \"url\": " + QuoteJSON(article.link) + ", \"title\": " + QuoteJSON(article.headline) +
            ", \"date_published\": \"" + FormatJSONDate(article) +
            "\", \"authors\": [{\"name\": " + QuoteJSON(article.author) + "}], \"tags\": [" + tags +
            "], \"content_html\": " + QuoteJSON(article.html) + "}";
    }
    return document + "\n]}\n";
}

/* ---- Filling the store ---- */

// A feed as the refresh cycle hands it to the store: its address and the
// items its parser registered.
struct ParsedFeed {
    // The list of items belongs to whoever holds the ParsedFeed; FillStore frees it after storing.
    std::string address;
    NewsList* items = nullptr;
};

struct FillFigures {
    double wall = 0;
    double storeThreadCPU = 0; // the store's thread: the transactions
    double copyCPU = 0;        // StoreFeedItems on the calling thread: the texts copied for the queue
    double makeCPU = 0;        // writing and parsing the feeds, not part of storing
    int64_t items = 0;
    uint64_t htmlBytes = 0;
    uint64_t textBytes = 0;
    std::vector<size_t> htmlSizes;
};

// Feed `feed` made, parsed and taken from its subscription; nothing when
// its parser did not register every item.
std::optional<ParsedFeed> MakeParsedFeed(ArticleMaker& maker, int feed, int itemCount)
{
    // The articles, and with them the tally's counts, are made before parsing. A failed feed
    // therefore ends the run instead of leaving the counts off.
    std::vector<Article> articles;
    for (int item = 0; item < itemCount; ++item)
        articles.push_back(maker.Make(feed, item));
    // Odd feeds are JSON Feed and even feeds are RSS, so the two formats alternate.
    const bool json = feed % 2 == 1;
    ParsedFeed parsed;
    parsed.address = "https://feeds.example.org/" + std::to_string(feed) + (json ? "/feed.json" : "/rss.xml");
    SubscriptionList subscription;
    subscription.siteType = kSiteTypeRSS;
    subscription.name = "Feed " + std::to_string(feed);
    subscription.accessURL = parsed.address;
    bool named = false;
    const int32_t added = json ? ParseJSONFeedNews(subscription, MakeJSONFeed(feed, parsed.address, articles), named)
                               : ParseRSSNews(subscription, MakeRSSFeed(feed, articles), named);
    parsed.items = TakeSubscriptionNews(&subscription);
    // Both the parser's count and the list's length must equal itemCount. The per-batch item count
    // in FillStore relies on this.
    if (added != itemCount || CountNews(parsed.items) != uint32_t(itemCount)) {
        std::fprintf(stderr, "bench_store: feed %d gave %d items of %d\n", feed, int(added), itemCount);
        DisposeNewsList(parsed.items);
        return std::nullopt;
    }
    return parsed;
}

// Each batch of 20 feeds is made and parsed while the store may still be writing the batch before.
// Only then does it wait for the store and queue the new batch. The three clocks start together so
// the store thread's CPU can be taken as a difference.
std::optional<FillFigures> FillStore(ArticleMaker& maker, int feedCount, int itemCount)
{
    FillFigures figures;
    const auto start = std::chrono::steady_clock::now();
    const double processStart = ProcessCPUSeconds();
    const double threadStart = ThreadCPUSeconds();
    for (int first = 0; first < feedCount; first += kBatchFeeds) {
        const double makeStart = ThreadCPUSeconds();
        std::vector<ParsedFeed> batch;
        for (int feed = first; feed < std::min(first + kBatchFeeds, feedCount); ++feed) {
            std::optional<ParsedFeed> parsed = MakeParsedFeed(maker, feed, itemCount);
            if (!parsed)
                return std::nullopt;
            // The sizes are read from the parsed items, so they count what the store receives.
            for (const NewsList* item = parsed->items; item; item = item->next) {
                figures.htmlSizes.push_back(item->description.view().size());
                figures.htmlBytes += item->description.view().size();
                figures.textBytes += item->descriptionRef.view().size();
            }
            batch.push_back(std::move(*parsed));
        }
        figures.makeCPU += ThreadCPUSeconds() - makeStart;
        WaitForItemStore();
        const double copyStart = ThreadCPUSeconds();
        for (const ParsedFeed& feed : batch)
            StoreFeedItems(feed.address, feed.items);
        figures.copyCPU += ThreadCPUSeconds() - copyStart;
        for (const ParsedFeed& feed : batch)
            DisposeNewsList(feed.items);
        figures.items += int64_t(batch.size()) * itemCount;
    }
    // The last wait puts the final batch's writing inside the wall time.
    WaitForItemStore();
    figures.wall = SecondsSince(start);
    // Process CPU minus this thread's CPU: for 50 s and 30 s, 20 s are counted for the other
    // threads.
    figures.storeThreadCPU = (ProcessCPUSeconds() - processStart) - (ThreadCPUSeconds() - threadStart);
    return figures;
}

// Nearest rank: for 100 values, 0.95 gives the 95th smallest; 0 gives the smallest and 1 the
// largest.
double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const size_t rank = size_t(std::ceil(fraction * double(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // Even counts average the two middle values: for 2, 4, 6, 8 the result is 5.
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void PrintFill(const FillFigures& figures, int feedCount, int itemCount)
{
    std::vector<double> sizes(figures.htmlSizes.begin(), figures.htmlSizes.end());
    // The store's cost counts its own thread plus the copying done by StoreFeedItems on the
    // calling thread.
    const double storeCPU = figures.storeThreadCPU + figures.copyCPU;
    std::printf("Item store: %d feeds of %d items (%lld items), RSS 2.0 and JSON Feed in turn\n", feedCount, itemCount,
                (long long)figures.items);
    std::printf("  texts: HTML of %.0f to %.0f bytes, median %.0f, mean %.0f, 99th percentile %.0f; "
                "%.0f MB of HTML, %.0f MB as plain text\n",
                Percentile(sizes, 0), Percentile(sizes, 1), Median(sizes),
                double(figures.htmlBytes) / double(std::max<int64_t>(figures.items, 1)), Percentile(sizes, 0.99),
                double(figures.htmlBytes) / kBytesPerMB, double(figures.textBytes) / kBytesPerMB);
    std::printf("Filling, one transaction per feed:\n");
    std::printf("  %.1f s wall, while the feeds were written and parsed beside it (%.1f s CPU, not counted)\n",
                figures.wall, figures.makeCPU);
    std::printf("  store CPU %.1f s: %.1f s on its thread, %.1f s copying the items for it; "
                "%.0f us per item, %.1f MB of HTML per CPU second\n",
                storeCPU, figures.storeThreadCPU, figures.copyCPU,
                storeCPU * 1e6 / double(std::max<int64_t>(figures.items, 1)),
                double(figures.htmlBytes) / kBytesPerMB / std::max(storeCPU, 1e-9));
}

/* ---- The database on disk ---- */

uint64_t FileBytes(const fs::path& file)
{
    // A missing file counts as 0 bytes, as the log may be after the store has closed.
    std::error_code error;
    const uintmax_t size = fs::file_size(file, error);
    return error ? 0 : uint64_t(size);
}

// The pages of each table and index, by what they hold; nothing when
// SQLite was built without its dbstat table.
struct StorageShares {
    uint64_t rows = 0;     // the items table
    uint64_t keys = 0;     // its unique key (feed, headline, link)
    uint64_t fullText = 0; // the full-text index's own tables
    uint64_t other = 0;
};

// dbstat gives a size per page, summed here for each table or index name. The names are then
// grouped by prefix into the items table, its automatic unique index, the full-text tables, and
// everything else.
std::optional<StorageShares> ReadStorageShares(const fs::path& file)
{
    SqliteError error;
    std::unique_ptr<SqliteConnection> connection = SqliteConnection::OpenReadOnly(file, error);
    std::optional<SqliteStatement> select;
    if (connection)
        select = connection->Prepare("SELECT name, sum(pgsize) FROM dbstat GROUP BY name", error);
    if (!select) {
        std::printf("  (no page sizes by table: %s)\n", error.message.c_str());
        return std::nullopt;
    }
    StorageShares shares;
    while (select->Step(error) == SqliteStep::kRow) {
        const std::string_view name = select->ColumnText(0);
        const auto bytes = uint64_t(select->ColumnInteger(1));
        if (name == "items")
            shares.rows += bytes;
        else if (name.starts_with("sqlite_autoindex_items"))
            shares.keys += bytes;
        else if (name.starts_with("search_"))
            shares.fullText += bytes;
        else
            shares.other += bytes;
    }
    return shares;
}

void PrintDiskSize(const fs::path& file, const FillFigures& figures)
{
    const uint64_t database = FileBytes(file);
    // The database and its log are added together for the per-item size and the ratio to the
    // texts.
    const uint64_t log = FileBytes(fs::path(file.string() + "-wal"));
    const double items = double(std::max<int64_t>(figures.items, 1));
    std::printf("On disk, after the store was closed (its log checkpointed):\n");
    std::printf("  %s %.0f MB and log %.1f MB: %.0f bytes per item, %.2f times the HTML and plain text\n",
                kItemStoreFileName, double(database) / kBytesPerMB, double(log) / kBytesPerMB,
                double(database + log) / items, double(database + log) / double(figures.htmlBytes + figures.textBytes));
    std::optional<StorageShares> shares = ReadStorageShares(file);
    if (!shares)
        return;
    // The percentages are shares of dbstat's total, not of the file's size.
    const double total = double(shares->rows + shares->keys + shares->fullText + shares->other);
    auto print = [&](const char* what, uint64_t bytes) {
        std::printf("  %-26s %6.0f MB  %4.1f%%  %6.0f bytes per item\n", what, double(bytes) / kBytesPerMB,
                    100 * double(bytes) / total, double(bytes) / items);
    };
    print("rows (texts and fields)", shares->rows);
    print("key index", shares->keys);
    print("full-text index", shares->fullText);
    print("other", shares->other);
}

/* ---- The searches ---- */

// Every query timed through SearchStoredItems; false when a search failed
// or its hits differ from the count kept while writing.
bool RunQueries(std::vector<Query>& queries)
{
    // Every query is timed even after a mismatch or failure, so the table stays complete.
    bool sound = true;
    for (Query& query : queries) {
        const auto start = std::chrono::steady_clock::now();
        std::optional<StoredItemKeys> keys = SearchStoredItems(query.text);
        query.milliseconds = SecondsSince(start) * 1000;
        if (!keys) {
            std::printf("  the search for %s failed\n", query.text.c_str());
            sound = false;
            continue;
        }
        query.hits = int64_t(keys->size());
        // The search returns at most kSearchLimit keys, so a larger expected count is capped
        // before comparing.
        const int64_t expected = std::min<int64_t>(query.expected, int64_t(kSearchLimit));
        if (query.hits != expected) {
            std::printf("  %s found %lld items, %lld hold it\n", query.text.c_str(), (long long)query.hits,
                        (long long)expected);
            sound = false;
        }
    }
    return sound;
}

void PrintQueries(const std::vector<Query>& queries)
{
    std::vector<double> all;
    for (const Query& query : queries)
        all.push_back(query.milliseconds);
    const double median = Median(all);
    const double slow = Percentile(all, 0.95);
    std::printf("  all %zu   median %.1f ms (goal: under %.0f), 95th percentile %.1f ms (goal: under %.0f), "
                "slowest %.1f ms\n",
                queries.size(), median, kGoalMedianMs, slow, kGoalSlowMs, Percentile(all, 1));
    std::printf("  %-15s %7s %10s %8s %12s %10s\n", "kind", "queries", "median ms", "max ms", "median hits",
                "max hits");
    // The kinds are walked by index; a kind with no queries is skipped.
    for (size_t kind = 0; kind < kQueryKindCount; ++kind) {
        std::vector<double> times;
        std::vector<double> hits;
        for (const Query& query : queries) {
            if (size_t(query.kind) == kind) {
                times.push_back(query.milliseconds);
                hits.push_back(double(query.hits));
            }
        }
        if (times.empty())
            continue;
        std::printf("  %-15s %7zu %10.1f %8.1f %12.0f %10.0f\n", QueryKindName(QueryKind(kind)), times.size(),
                    Median(times), Percentile(times, 1), Median(hits), Percentile(hits, 1));
    }
    // Pointers into `queries` are sorted by time, slowest first, to name the five slowest.
    std::vector<const Query*> slowest;
    for (const Query& query : queries)
        slowest.push_back(&query);
    std::sort(slowest.begin(), slowest.end(),
              [](const Query* a, const Query* b) { return a->milliseconds > b->milliseconds; });
    std::printf("  slowest:");
    for (size_t index = 0; index < std::min<size_t>(kSlowestShown, slowest.size()); ++index)
        std::printf("%s %s %.1f ms (%lld hits)", index > 0 ? "," : "", slowest[index]->text.c_str(),
                    slowest[index]->milliseconds, (long long)slowest[index]->hits);
    std::printf("\n");
}

/* ---- The run ---- */

// The run's folder: a new one under $TMPDIR, removed when the run ends
// however it ends, or the one named, kept.
class ScratchFolder {
public:
    // A named folder is created if it is missing and used only when empty; otherwise the path
    // stays empty, and Run reports it. m_kept is set either way, so a named folder is never
    // removed.
    explicit ScratchFolder(const char* kept)
    {
        if (kept != nullptr) {
            std::error_code error;
            fs::create_directories(kept, error);
            if (!error && fs::is_empty(kept, error) && !error)
                m_path = fs::absolute(kept);
            m_kept = true;
            return;
        }
        const char* base = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the X's in place, so
        // `pattern` becomes the folder's name.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/varnoke-bench-store.XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code error;
        if (!m_path.empty() && !m_kept)
            fs::remove_all(m_path, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
    bool m_kept = false;
};

std::optional<int> ReadCount(const char* text)
{
    int value = 0;
    const char* end = text + std::strlen(text);
    auto [rest, error] = std::from_chars(text, end, value);
    // The whole text must be a decimal int from 1 to 100,000. "12x" fails because `rest` stops
    // short of the end.
    if (error != std::errc() || rest != end || value < 1 || value > kCountLimit)
        return std::nullopt;
    return value;
}

int Run(int feedCount, int itemCount, const char* keptFolder)
{
    ScratchFolder scratch(keptFolder);
    if (scratch.Path().empty()) {
        if (keptFolder != nullptr)
            std::fprintf(stderr, "bench_store: %s is not a new or empty folder\n", keptFolder);
        else
            std::fprintf(stderr, "bench_store: cannot make a scratch folder\n");
        return 1;
    }
    // Nothing of the run may land in the user's own folders.
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        ::setenv(variable, scratch.Path().c_str(), 1);
    const fs::path file = scratch.Path() / kItemStoreFileName;

    // The order matters: the vocabulary first, then the queries, then the tally built from them,
    // then the maker, which reports every word to the tally.
    const Vocabulary vocabulary;
    std::vector<Query> queries = QueryMaker(vocabulary).MakeAll();
    HitTally tally(vocabulary, queries);
    ArticleMaker maker(vocabulary, tally);

    if (!OpenItemStore(file)) {
        std::fprintf(stderr, "bench_store: the item store %s cannot be opened\n", file.c_str());
        return 1;
    }
    std::optional<FillFigures> figures = FillStore(maker, feedCount, itemCount);
    // The stored items are counted before closing; a nullopt count compares unequal and fails the
    // run.
    const std::optional<int64_t> stored = CountStoredItems();
    // Sizes are taken only after closing, so that the log has been checkpointed into the file.
    CloseItemStore();
    if (!figures)
        return 1;
    PrintFill(*figures, feedCount, itemCount);
    if (stored != figures->items) {
        std::printf("  the store holds %lld items of %lld\n", (long long)stored.value_or(-1),
                    (long long)figures->items);
        return 1;
    }
    PrintDiskSize(file, *figures);

    const auto openStart = std::chrono::steady_clock::now();
    if (!OpenItemStore(file)) {
        std::fprintf(stderr, "bench_store: the item store %s cannot be opened again\n", file.c_str());
        return 1;
    }
    const double openMs = SecondsSince(openStart) * 1000;
    const auto firstStart = std::chrono::steady_clock::now();
    // A search for the last-ranked word opens the search reader, so the timed queries do not pay
    // for it. Only success is required, not any number of hits.
    const bool firstFound = SearchStoredItems(vocabulary.Word(uint32_t(vocabulary.Size() - 1))).has_value();
    const double firstMs = SecondsSince(firstStart) * 1000;
    std::printf("Searches, %zu queries through SearchStoredItems (warm page cache, at most %zu hits each):\n",
                queries.size(), kSearchLimit);
    std::printf("  opening the store again %.1f ms; the first search, which opens its reader, %.1f ms\n", openMs,
                firstMs);
    const bool sound = firstFound && RunQueries(queries);
    PrintQueries(queries);
    std::printf("  hits %s the counts kept while the texts were written\n", sound ? "match" : "DO NOT MATCH");
    CloseItemStore();
    return sound ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Missing arguments take the defaults. A bad count, or more than three arguments, prints the
    // usage and exits with 2.
    std::optional<int> feeds = argc > 1 ? ReadCount(argv[1]) : kDefaultFeeds;
    std::optional<int> items = argc > 2 ? ReadCount(argv[2]) : kDefaultItems;
    if (argc > 4 || !feeds || !items) {
        std::fprintf(stderr, "usage: bench_store [FEEDS [ITEMS [FOLDER]]]   (default %d feeds of %d items)\n",
                     kDefaultFeeds, kDefaultItems);
        return 2;
    }
    return Run(*feeds, *items, argc > 3 ? argv[3] : nullptr);
}
