// The permanent and retained news files: the exact document, a round trip of
// rich items through both files, re-attachment by feed URL, the start-up
// merge, and damaged or foreign documents.
#include "FeedsTestSupport.h"

#include "feeds/PermanentsFile.h"
#include "model/NewsList.h"
#include "model/SubscriptionList.h"
#include "platform/Encodings.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

namespace {

// A tree of two feeds and the items made for it; everything is freed at the end.
class SavedNewsTest : public ::testing::Test {
protected:
    // Builds a tree of two feeds before each test, one with an ordinary address and one with a
    // very long one, so that re-attaching a saved item to its feed is tested against an address
    // far longer than a short buffer would hold.
    void SetUp() override
    {
        // The address is 25 + 1500 + 26 = 1551 characters long.
        longURL_ = "http://feeds.example.org/" + std::string(1500, 'p') + "/rss.xml?section=world&x=1";
        // Guards the premise of the long-address tests: if the address were ever shortened below
        // 200 characters, those tests would prove nothing.
        ASSERT_EQ(longURL_.size() >= 200, true);
        feed_ = AddFeed("Example", "http://example.org/rss.xml");
        longFeed_ = AddFeed("Long", longURL_);
    }
    void TearDown() override
    {
        // The items are freed before the tree, so no item outlives the subscription its parent
        // pointer names.
        DisposeNewsList(news_);
        DisposeSubscriptionList(tree_);
    }

    // Appends a feed and returns the stored node, found again by its id, because the local node is
    // gone when the call returns.
    SubscriptionList* AddFeed(const char* name, const std::string& url)
    {
        SubscriptionList node;
        node.siteType = kSiteTypeRSS;
        node.name = name;
        node.accessURL = url;
        tree_ = AddSubscriptionList(tree_, node);
        return FindSubscriptionByID(tree_, node.sid);
    }

    // Makes a feed item with a link built from its headline, UTF-8 text and one fixed date, and
    // returns the stored item so a test can set further fields on it.
    NewsList& AddItem(SubscriptionList* parent, const std::string& headline, uint32_t flags)
    {
        NewsList item;
        item.type = kNewsTypeFeed;
        item.parent = parent;
        item.flags = flags;
        item.headline = headline;
        item.linkURL = "http://example.org/" + headline;
        item.encodingName = "UTF-8";
        // Under the fixture's Central Europe zone this wall time is written as
        // 2005-03-04T12:30:00+0100, as the expected document shows.
        item.dateTime = Wall(2005, 3, 4, 12, 30);
        news_ = AddNewsList(news_, item);
        return *FindNewsByID(news_, item.nid);
    }

    // Owns every subscription; feed_ and longFeed_ point into it.
    SubscriptionList* tree_ = nullptr;
    // Owns every item made by AddItem.
    NewsList* news_ = nullptr;
    SubscriptionList* feed_ = nullptr;
    SubscriptionList* longFeed_ = nullptr;
    std::string longURL_;
    ScratchFolder folder_;
    // Fixes the zone, so that the offsets written in dates do not depend on the machine running
    // the tests.
    ScopedTimeZone zone_{kCentralEurope};
};

// Frees a list read back at the end of the scope.
struct ReadList {
    // Owns the list that a reading returned.
    NewsList* head = nullptr;
    ~ReadList() { DisposeNewsList(head); }
    std::vector<const NewsList*> Items() const
    {
        std::vector<const NewsList*> items;
        for (const NewsList* item = head; item; item = item->next)
            items.push_back(item);
        return items;
    }
};

} // namespace

// Covers the four item layouts: publisher and subject, publisher only, subject only, and neither.
// It also checks that only permanent items reach the permanents file and only retained items reach
// the retains file.
TEST_F(SavedNewsTest, DocumentHasTheFourBlockFormats)
{
    NewsList& both = AddItem(feed_, "both", kNewsFlagPermanent);
    both.publisher = "Pub";
    both.subject = "Sub";
    AddItem(feed_, "publisher", kNewsFlagPermanent).publisher = "Pub";
    AddItem(feed_, "subject", kNewsFlagPermanent).subject = "Sub";
    // An item with no parent is written with an empty <rdf> element, since there is no feed
    // address to record.
    NewsList& neither = AddItem(nullptr, "neither", kNewsFlagPermanent);
    neither.description = "<p>x</p>";
    AddItem(feed_, "retained only", kNewsFlagRetained);

    const auto path = folder_ / "Permanents.rdf";
    ASSERT_EQ(SavePermanentsAsRdf(path, news_), kNoErr);
    // Builds one item block in its fixed order: encoding, title, link, the parent feed's address,
    // any publisher and subject, date and description, then a blank line.
    auto block = [](const std::string& headline, const std::string& url, const std::string& extra,
                    const std::string& description) {
        return "<item><encoding>UTF-8</encoding>\n<title>" + headline + "</title>\n<link>http://example.org/" +
            headline + "</link>\n<rdf>" + url + "</rdf>\n" + extra +
            "<dc:date>2005-03-04T12:30:00+0100</dc:date>\n<description>" + description + "</description>\n</item>\n\n";
    };
    const std::string url = "http://example.org/rss.xml";
    const std::string expected =
        "<?xml version=\"1.0\"?>\n<rss version=\"0.91\">\n<channel><title>Varnoke Permanents</title>\n"
        "<description>Varnoke Permanents</description>\n\n" +
        block("both", url, "<dc:publisher>Pub</dc:publisher>\n<dc:subject>Sub</dc:subject>\n", "") +
        block("publisher", url, "<dc:publisher>Pub</dc:publisher>\n", "") +
        block("subject", url, "<dc:subject>Sub</dc:subject>\n", "") + block("neither", "", "", "<p>x</p>") +
        "</channel>\n</rss>\n";
    EXPECT_EQ(GetDataFromFile(path), expected);

    // Same head as the permanents file apart from the title. "both" is only permanent, so it is
    // absent here.
    ASSERT_EQ(SaveRetainsAsRdf(folder_ / "Retains.rdf", news_), kNoErr);
    std::optional<std::string> retains = GetDataFromFile(folder_ / "Retains.rdf");
    ASSERT_TRUE(retains);
    EXPECT_TRUE(retains->starts_with("<?xml version=\"1.0\"?>\n<rss version=\"0.91\">\n<channel><title>Varnoke "
                                     "Retains</title>\n<description>Varnoke Retains</description>\n\n<item>"));
    EXPECT_NE(retains->find("<title>retained only</title>"), std::string::npos);
    EXPECT_EQ(retains->find("<title>both</title>"), std::string::npos);
}

// Checks that a description over 42,040 bytes comes back whole, together with multi-line author
// and subject and tab-separated enclosure rows.
TEST_F(SavedNewsTest, WholeTextsAndEveryValueRoundTrip)
{
    std::string description;
    // Repeats the paragraph until the text reaches 42,040 bytes, then adds a distinct last
    // sentence, so any cut at a size bound loses that sentence.
    while (description.size() < 42'040)
        description += "<p>A long article, caf\xC3\xA9 and all.</p>\n";
    description += "<p>Its last sentence.</p>";
    NewsList& item = AddItem(feed_, "long", kNewsFlagPermanent);
    item.description = description;
    item.author = "Ada Lovelace\nCharles Babbage";
    item.subject = "Science\nHistory";
    item.enclosures = "http://a.example/1.mp3\taudio/mpeg\t123456\nhttp://a.example/2.jpg\t\t";

    const auto permanents = folder_ / "Permanents.rdf";
    ASSERT_EQ(SavePermanentsAsRdf(permanents, news_), kNoErr);
    ReadList read{GetPermNewsFromRdfFile(tree_, permanents)};
    ASSERT_EQ(read.Items().size(), 1u);
    const NewsList& back = *read.Items()[0];
    EXPECT_EQ(back.description.view(), description);
    EXPECT_NE(back.descriptionRef.view().find("Its last sentence."), std::string_view::npos);
    EXPECT_EQ(back.author.view(), item.author.view());
    EXPECT_EQ(back.subject.view(), item.subject.view());
    EXPECT_EQ(back.enclosures.view(), item.enclosures.view());
}

// Sends rich items through both files: markup, entities, Latin-1 text, a long link and an item
// marked both permanent and retained, which appears in both readings.
TEST_F(SavedNewsTest, RichItemsRoundTripThroughBothFiles)
{
    const std::string description =
        "<p>First line<br />\r\nsecond &amp; <b>bold</b> caf\xC3\xA9</p>\n<pre>  kept\n  as is</pre>\n"
        "<ul><li>one</li><li>two</li></ul>\n\n"
        "Ends with a quoted </description> and </item> in the text.";
    NewsList& rich = AddItem(longFeed_, "Caf\xC3\xA9 &#169; news", kNewsFlagPermanent | kNewsFlagHot);
    rich.description = description;
    // Addresses come back whole, however long.
    rich.linkURL = "https://cdn.example/story?" + std::string(1800, 't');
    rich.publisher = "Example <dc:subject> Press";
    rich.subject = "World\nPolitics";
    NewsList& latin = AddItem(feed_, "latin", kNewsFlagRetained);
    latin.encodingName = "ISO-8859-1";
    latin.headline = "caf\xE9";
    latin.description = "<b>caf\xE9</b>";
    latin.dateTime = Wall(2005, 7, 1, 14, 5, 9);
    AddItem(feed_, "after", kNewsFlagRetained | kNewsFlagPermanent).description = "last";

    const auto permanents = folder_ / "Permanents.rdf";
    const auto retains = folder_ / "Retains.rdf";
    ASSERT_EQ(SavePermanentsAsRdf(permanents, news_), kNoErr);
    ASSERT_EQ(SaveRetainsAsRdf(retains, news_), kNoErr);

    ReadList permanentItems{GetPermNewsFromRdfFile(tree_, permanents)};
    auto items = permanentItems.Items();
    ASSERT_EQ(items.size(), 2u);
    const NewsList& back = *items[0];
    EXPECT_EQ(back.type, kNewsTypeFeed);
    // The hot flag is not kept, and every item read back is marked read.
    EXPECT_EQ(back.flags, kNewsFlagPermanent | kNewsFlagRead);
    EXPECT_EQ(back.parent, longFeed_);
    EXPECT_EQ(back.headline.view(), "Caf\xC3\xA9 &#169; news");
    // The plain form of the headline decodes &#169; to UTF-8, while the headline itself stays as
    // written.
    EXPECT_EQ(back.headlineRef.view(), "Caf\xC3\xA9 \xC2\xA9 news");
    EXPECT_EQ(back.linkURL.view(), rich.linkURL.view());
    EXPECT_EQ(back.linkURL.size(), 1826u);
    EXPECT_EQ(back.publisher.view(), "Example &lt;dc:subject&gt; Press");
    EXPECT_EQ(back.subject.view(), "World\nPolitics") << "two categories";
    EXPECT_EQ(back.description.view(),
              "<p>First line<br />\r\nsecond &amp; <b>bold</b> caf\xC3\xA9</p>\n<pre>  kept\n  as is</pre>\n"
              "<ul><li>one</li><li>two</li></ul>\n\n"
              "Ends with a quoted &lt;/description&gt; and &lt;/item&gt; in the text.");
    // The plain form of the description drops the tags, turns line breaks and block ends into
    // carriage returns, and starts each list item with "- ".
    EXPECT_EQ(back.descriptionRef.view(),
              "First line\r second &amp; bold caf\xC3\xA9\r\r kept  as is \r- one\r\r- two\r "
              "Ends with a quoted &lt;/description&gt; and &lt;/item&gt; in the text.");
    EXPECT_EQ(back.encodingName.view(), "UTF-8");
    EXPECT_EQ(back.encoding, kEncodingUTF8);
    EXPECT_EQ(back.dateTime, rich.dateTime);
    EXPECT_EQ(back.dateFlags, 0u);
    EXPECT_EQ(items[1]->headline.view(), "after");

    ReadList retainedItems{GetRetainNewsFromRdfFile(tree_, retains)};
    items = retainedItems.Items();
    ASSERT_EQ(items.size(), 2u);
    const NewsList& latinBack = *items[0];
    EXPECT_EQ(latinBack.flags, kNewsFlagRetained | kNewsFlagRead);
    EXPECT_EQ(latinBack.parent, feed_);
    // The Latin-1 headline keeps its bytes, and only its plain form is converted to UTF-8.
    EXPECT_EQ(latinBack.headline.view(), "caf\xE9");
    EXPECT_EQ(latinBack.headlineRef.view(), "caf\xC3\xA9");
    EXPECT_EQ(latinBack.descriptionRef.view(), "caf\xC3\xA9");
    EXPECT_EQ(latinBack.encoding, kEncodingISOLatin1);
    EXPECT_EQ(latinBack.dateTime, Wall(2005, 7, 1, 14, 5, 9));
}

// Saves both files, then removes the long feed, as if its subscription were gone at the next
// start, and reads both files back as one list.
TEST_F(SavedNewsTest, StartUpMergeKeepsOnePermanentCopyAndDropsOrphans)
{
    AddItem(feed_, "both", kNewsFlagPermanent | kNewsFlagRetained);
    AddItem(feed_, "retained", kNewsFlagRetained);
    AddItem(longFeed_, "orphan permanent", kNewsFlagPermanent);
    AddItem(longFeed_, "orphan retained", kNewsFlagRetained);
    const auto permanents = folder_ / "Permanents.rdf";
    const auto retains = folder_ / "Retains.rdf";
    ASSERT_EQ(SavePermanentsAsRdf(permanents, news_), kNoErr);
    ASSERT_EQ(SaveRetainsAsRdf(retains, news_), kNoErr);

    // The long feed's subscription is gone at the next start.
    DisposeNewsList(news_);
    // Reset so that TearDown does not free the list a second time.
    news_ = nullptr;
    // Once the node is removed, longFeed_ would dangle, so it is cleared.
    tree_ = RemoveSubscriptionByID(tree_, longFeed_->sid);
    longFeed_ = nullptr;

    ReadList merged{GetSavedNewsFromRdfFiles(tree_, permanents, retains)};
    auto items = merged.Items();
    // Permanent items come first, then the retained ones. "both" appears once, with only the
    // permanent flag. The orphaned permanent item stays without a parent, and the orphaned
    // retained one is dropped.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->headline.view(), "both");
    EXPECT_EQ(items[0]->flags, kNewsFlagPermanent | kNewsFlagRead);
    EXPECT_EQ(items[1]->headline.view(), "orphan permanent");
    EXPECT_EQ(items[1]->parent, nullptr);
    EXPECT_EQ(items[2]->headline.view(), "retained");
    EXPECT_EQ(items[2]->flags, kNewsFlagRetained | kNewsFlagRead);
}

// A title with no closing tag ends the reading: the good item before it is kept, and "later" is
// never reached.
TEST_F(SavedNewsTest, DamagedItemEndsTheReading)
{
    const std::string head = "<?xml version=\"1.0\"?>\n<rss version=\"0.91\">\n<channel>\n";
    const std::string good =
        "<item><title>good</title>\n<link>http://a/1</link>\n<rdf>http://example.org/rss.xml</rdf>\n"
        "<dc:date>2005-03-04T12:30:00+0100</dc:date>\n<description>d</description>\n</item>\n";
    const std::string damaged = "<item><title>no end\n<description>d</description>\n</item>\n";
    const std::string later = "<item><title>later</title>\n</item>\n";
    ReadList items{ParseRdfData(head + good + damaged + later + "</channel>\n</rss>\n", tree_, kNewsFlagPermanent)};
    ASSERT_EQ(items.Items().size(), 1u);
    EXPECT_EQ(items.head->headline.view(), "good");
    // The good item's <rdf> matches feed_'s address, so it is re-attached to that node.
    EXPECT_EQ(items.head->parent, feed_);
    EXPECT_EQ(items.head->dateTime, Wall(2005, 3, 4, 12, 30));
}

TEST_F(SavedNewsTest, DefaultsForMissingFields)
{
    // Fixes the clock, so that an item with no date takes 3,900,000,000 as its time.
    TestClockGuard clock(0, 3'900'000'000u);
    // The first item has a whitespace-only title, a link broken by a newline, an unknown encoding
    // and an empty <rdf>. The second has no encoding and a byte that is not valid UTF-8.
    const std::string document = "<rss>\n<channel>\n<item>\n<title>  \r\n</title><link>x\ny</link>"
                                 "<encoding>x-unknown</encoding><rdf></rdf></item>"
                                 "<item><title>caf\xE9</title></item></channel></rss>";
    ReadList items{ParseRdfData(document, tree_, kNewsFlagRetained)};
    auto list = items.Items();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->headline.view(), "");
    // The link is cut at its first newline.
    EXPECT_EQ(list[0]->linkURL.view(), "x");
    EXPECT_EQ(list[0]->encoding, kEncodingUTF8);
    EXPECT_EQ(list[0]->parent, nullptr);
    EXPECT_EQ(list[0]->dateFlags, kDateFlagNoDate);
    EXPECT_EQ(list[0]->dateTime, 3'900'000'000u);
    // The second item is read as ISO-8859-1, and its plain headline is converted to UTF-8.
    EXPECT_EQ(list[1]->encodingName.view(), "ISO-8859-1");
    EXPECT_EQ(list[1]->headlineRef.view(), "caf\xC3\xA9");
}

// An empty text, a non-RSS root, an RSS text without a channel, a cut-off header, a missing file
// and a merge of two missing files each give no list.
TEST_F(SavedNewsTest, ForeignOrMissingDocumentsGiveNoItems)
{
    EXPECT_EQ(ParseRdfData("", tree_, kNewsFlagPermanent), nullptr);
    EXPECT_EQ(ParseRdfData("<html><item>x</item></html>", tree_, kNewsFlagPermanent), nullptr);
    EXPECT_EQ(ParseRdfData("<rss version=\"0.91\"><item>x</item>", tree_, kNewsFlagPermanent), nullptr);
    EXPECT_EQ(ParseRdfData("<?xml", tree_, kNewsFlagPermanent), nullptr);
    EXPECT_EQ(GetPermNewsFromRdfFile(tree_, folder_ / "missing.rdf"), nullptr);
    EXPECT_EQ(GetSavedNewsFromRdfFiles(tree_, folder_ / "a.rdf", folder_ / "b.rdf"), nullptr);
}

// Saving at quit writes the file while some item is permanent and deletes it once none is. With
// the file already gone, the call still succeeds.
TEST_F(SavedNewsTest, QuitSaveDeletesTheFileWhenNothingIsPermanent)
{
    const auto path = folder_ / "Permanents.rdf";
    NewsList& item = AddItem(feed_, "kept", kNewsFlagPermanent);
    ASSERT_EQ(SavePermanentsAtQuit(path, news_), kNoErr);
    EXPECT_TRUE(IsExistFile(path));
    item.flags = kNewsFlagRead;
    ASSERT_EQ(SavePermanentsAtQuit(path, news_), kNoErr);
    EXPECT_FALSE(IsExistFile(path));
    EXPECT_EQ(SavePermanentsAtQuit(path, news_), kNoErr);
    // Saving into a folder that does not exist reports kFileNotFoundErr.
    EXPECT_EQ(SavePermanentsAsRdf(folder_ / "no-such-folder" / "Permanents.rdf", news_), kFileNotFoundErr);
}

// Points XDG_DATA_HOME at a scratch folder, checks that both files lie in its varnoke folder and
// that the lookup creates that folder, then restores the variable for later tests.
TEST(SavedNewsLocations, FilesLieInTheSupportFolder)
{
    ScratchFolder data;
    const char* old = std::getenv("XDG_DATA_HOME");
    // The value is copied, because setenv may invalidate the pointer that getenv returned.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("XDG_DATA_HOME", (data / "share").c_str(), 1);
    EXPECT_EQ(GetPermanentRdfFile(), data / "share" / "varnoke" / "Permanents.rdf");
    EXPECT_EQ(GetRetainRdfFile(), data / "share" / "varnoke" / "Retains.rdf");
    EXPECT_TRUE(std::filesystem::is_directory(data / "share" / "varnoke"));
    if (saved)
        setenv("XDG_DATA_HOME", saved->c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}
