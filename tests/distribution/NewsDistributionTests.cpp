// Collecting, binding and storing distributed news without a bus: which
// items each way takes, the mail body, the page (its escaping, its lists
// and its links), the page file and the orders' fields.
#include "distribution/NewsDistribution.h"
#include "distribution/NewsWebPage.h"
#include "platform/Encodings.h"
#include "platform/Files.h"
#include "settings/CurrentSettings.h"

#include "support/ScratchSpace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fixture building a news list that points at two member subscriptions: m_distributed carries
// kOptionDistribute and m_other carries no options. The destructor frees the list with
// DisposeNewsList, while the subscriptions die with the fixture.
class NewsDistribution : public ::testing::Test {
protected:
    NewsDistribution()
    {
        m_distributed.options = kOptionDistribute;
        m_distributed.name = "Daily";
        m_other.name = "Other";
    }
    ~NewsDistribution() override { DisposeNewsList(m_news); }

    // Fills a local item and hands it to AddNewsList, then walks to the list's tail and returns
    // that node, which the tests treat as the item just added. A nullopt description leaves
    // descriptionRef unset, which differs from an empty view.
    const NewsList* Add(SubscriptionList& feed, uint32_t flags, std::string_view headline,
                        std::optional<std::string_view> description = std::nullopt, std::string_view link = {})
    {
        NewsList item;
        item.type = kNewsTypeFeed;
        item.parent = &feed;
        item.flags = flags;
        item.headlineRef = headline;
        if (description)
            item.descriptionRef = *description;
        item.linkURL = link;
        m_news = AddNewsList(m_news, item);
        const NewsList* last = m_news;
        while (last->next)
            last = last->next;
        return last;
    }

    // Flattens a selection to headline strings, so one comparison checks both membership and
    // order.
    static std::vector<std::string> Headlines(const NewsSelection& selection)
    {
        std::vector<std::string> headlines;
        for (const NewsList* item : selection)
            headlines.emplace_back(item->headlineRef.view());
        return headlines;
    }

    SubscriptionList m_distributed;
    SubscriptionList m_other;
    NewsList* m_news = nullptr;
};

using HeadlineList = std::vector<std::string>;

} // namespace

TEST_F(NewsDistribution, MailTakesNewUndistributedItemsOfMarkedFeedsAndHotOnesWhenAsked)
{
    Add(m_distributed, 0, "new");
    Add(m_distributed, kNewsFlagRead, "read but not sent");
    Add(m_distributed, kNewsFlagOld, "old");
    Add(m_distributed, kNewsFlagDistributed, "sent");
    Add(m_other, 0, "elsewhere");
    Add(m_other, kNewsFlagHot, "hot elsewhere");
    Add(m_other, kNewsFlagHot | kNewsFlagOld, "old hot");

    // Mail takes every item of a marked feed that is neither old nor distributed, whether read or
    // not. The true argument adds hot items of other feeds, but not old ones.
    EXPECT_EQ(Headlines(CollectNewsForMail(m_news, false)), (HeadlineList{"new", "read but not sent"}));
    EXPECT_EQ(Headlines(CollectNewsForMail(m_news, true)), (HeadlineList{"new", "read but not sent", "hot elsewhere"}));
    // The page shows what is unread, old, sent or not.
    EXPECT_EQ(Headlines(CollectNewsForWeb(m_news, false)), (HeadlineList{"new", "old", "sent"}));
    // The page disregards the old and distributed flags. With hot items asked for, it also takes
    // old hot items of other feeds, unlike mail.
    EXPECT_EQ(Headlines(CollectNewsForWeb(m_news, true)),
              (HeadlineList{"new", "old", "sent", "hot elsewhere", "old hot"}));
}

TEST_F(NewsDistribution, OnlyHotNewsGoWhenNoFeedIsMarked)
{
    // With the option cleared no feed is marked. Mail without hot items is empty, and mail with
    // them carries only the hot item.
    m_distributed.options = 0;
    Add(m_distributed, 0, "plain");
    Add(m_distributed, kNewsFlagHot, "hot");
    EXPECT_FALSE(HasDistributableSubscriptionList(&m_distributed));
    EXPECT_EQ(Headlines(CollectNewsForMail(m_news, true)), (HeadlineList{"hot"}));
    EXPECT_TRUE(CollectNewsForMail(m_news, false).empty());
}

TEST_F(NewsDistribution, AMarkedFeedInsideAFolderCounts)
{
    // A local folder whose child is the marked feed is chained after m_other, so the check must
    // descend into children. The links are undone before the locals go away.
    SubscriptionList folder;
    folder.child = &m_distributed;
    m_other.next = &folder;
    EXPECT_TRUE(HasDistributableSubscriptionList(&m_other));
    folder.child = nullptr;
    m_other.next = nullptr;
}

TEST_F(NewsDistribution, MailBodyEndsEachItemWithTheMarkerAndDropsShortDescriptions)
{
    Add(m_distributed, 0, "One", std::string_view("AT&T <b>buys</b>"));
    Add(m_distributed, 0, "Two", std::string_view("ab"));
    Add(m_distributed, 0, "Three");
    const std::string marker(kMailNewsMarker);
    // Each item gives its headline, then its description when it is long enough, then a marker
    // line. The two-character description is dropped and the absent one adds nothing, while markup
    // characters pass into the mail unescaped.
    EXPECT_EQ(BindNewsForMail(CollectNewsForMail(m_news, false)),
              "One\nAT&T <b>buys</b>\n" + marker + "\nTwo\n" + marker + "\nThree\n" + marker + "\n");
    // The marker survives the clean-up.
    std::string cleaned = marker;
    CleanUpDistributionText(cleaned);
    EXPECT_EQ(cleaned, marker);
}

// Whole texts go out; past the mail's budget a text is cut on a character
// and ends with a line linking to the item, and later items still give
// their headlines and links.
TEST_F(NewsDistribution, MailCarriesWholeTextsAndCutsOnlyPastItsBudget)
{
    // Grown past 42,000 bytes from a sentence holding a multi-byte UTF-8 character, so a cut
    // anywhere in the text may land inside a character.
    std::string longText;
    while (longText.size() < 42'000)
        longText += "Caf\xC3\xA9 society, a long article. ";
    Add(m_distributed, 0, "Long", std::string_view(longText), "https://n.example/long");
    Add(m_distributed, 0, "Next", std::string_view("More text"), "https://n.example/next");
    const std::string marker(kMailNewsMarker);
    const NewsSelection selection = CollectNewsForMail(m_news, false);
    // Without a budget argument the whole text goes out unchanged, however long it is.
    EXPECT_EQ(BindNewsForMail(selection), "Long\n" + longText + "\n" + marker + "\nNext\nMore text\n" + marker + "\n");

    // With a 1000-byte budget the result stays within it and keeps the start of the long text. The
    // rest of that text gives way to a line with the item's link, followed by the marker.
    const std::string cut = BindNewsForMail(selection, 1000);
    EXPECT_LE(cut.size(), 1000u);
    EXPECT_TRUE(cut.starts_with("Long\nCaf\xC3\xA9 society")) << cut;
    EXPECT_NE(cut.find("\n[\xE2\x80\xA6] The whole text: https://n.example/long\n" + marker + "\n"), std::string::npos)
        << cut;
    // With no room left, a text gives way to its link alone.
    const std::string tight = BindNewsForMail(selection, 60);
    // At 60 bytes the headline still fits but none of the text does, so the link line follows the
    // headline directly.
    EXPECT_EQ(tight.substr(0, 5), "Long\n");
    EXPECT_NE(tight.find("Long\n[\xE2\x80\xA6] The whole text: https://n.example/long\n"), std::string::npos) << tight;
    // This is checked on the 1000-byte result: the cut left enough room for the short second item
    // to arrive whole, marker included.
    EXPECT_TRUE(cut.ends_with("\nNext\nMore text\n" + marker + "\n")) << "room was kept for the next item";
    // No character is split where the text is cut.
    const size_t end = cut.find("\n[\xE2\x80\xA6]");
    // A byte whose top two bits are both set is a UTF-8 lead byte. Finding one last before the
    // link line would mean the cut kept the start of a character without its continuation.
    EXPECT_NE(static_cast<unsigned char>(cut[end - 1]) & 0xC0, 0xC0);
}

TEST_F(NewsDistribution, MarkingGoesByIdentityAndSkipsItemsGoneMeanwhile)
{
    const NewsList* first = Add(m_distributed, 0, "first");
    const NewsList* second = Add(m_distributed, 0, "second");
    // A real item's id goes in together with an id that matches nothing. Marking goes by nid, so
    // only the matching item gets kNewsFlagDistributed.
    const uint32_t ids[] = {second->nid, 999999};
    MarkNewsForMail(m_news, ids);
    EXPECT_FALSE(first->flags & kNewsFlagDistributed);
    EXPECT_TRUE(second->flags & kNewsFlagDistributed);
    MarkNewsForMail(nullptr, ids); // the viewer closed: nothing to mark, no crash
}

TEST_F(NewsDistribution, PageEscapesTextsAndPublishesOnlyWebLinks)
{
    // Headline, description and link all hold markup characters. The & in the link must become
    // &amp; inside the href attribute.
    Add(m_distributed, 0, "AT&T <script>", std::string_view("Fish & chips < 5 > 3"), "http://example.org/?a=1&b=2");
    // A javascript: link is not published. The headline then stands as a plain list item without
    // an anchor.
    Add(m_distributed, 0, "Click me", std::nullopt, "javascript:alert(document.cookie)");
    // A one-character headline leaves the whole item out, including its long description.
    Add(m_distributed, 0, "x", std::string_view("a headline too short leaves the item out"));
    const std::string page = BindNewsForWeb(CollectNewsForWeb(m_news, false));

    EXPECT_NE(page.find("<a href=\"http://example.org/?a=1&amp;b=2\">AT&amp;T &lt;script&gt;</a>"), std::string::npos);
    EXPECT_NE(page.find("Fish &amp; chips &lt; 5 &gt; 3"), std::string::npos);
    EXPECT_NE(page.find("<li>Click me</li>"), std::string::npos);
    EXPECT_EQ(page.find("javascript"), std::string::npos);
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("too short"), std::string::npos);
    // The page still holds the encoding placeholder, which AdjustHtmlEncoding replaces before the
    // file is saved.
    EXPECT_NE(page.find(kHtmlEncodingPlaceholder), std::string::npos);
}

TEST_F(NewsDistribution, ItemsWithoutDescriptionShareOneListUntilALongItem)
{
    Add(m_distributed, 0, "s1");
    Add(m_distributed, 0, "s2");
    Add(m_distributed, 0, "long", std::string_view("text\r- a\r- b"));
    Add(m_distributed, 0, "s3");
    const std::string page = BindNewsForWeb(CollectNewsForWeb(m_news, false));
    // Skips past the title's closing tag and its newline, six characters in all, and stops at the
    // first rule, leaving only the items' markup.
    const std::string body = page.substr(page.find("</h1>\n") + 6);
    // Items without a description share one <ul>, which closes before an item with a description.
    // That item becomes an h2 and a paragraph in which each carriage return turns into <br> and a
    // newline, and a new list opens after it.
    EXPECT_EQ(body.substr(0, body.find("<hr>")),
              "<ul>\n<li>s1</li>\n<li>s2</li>\n</ul>\n<h2>long</h2>\n<p>text<br>\n- a<br>\n- b</p>\n"
              "<ul>\n<li>s3</li>\n</ul>\n");
}

TEST_F(NewsDistribution, TestPageIsHeaderMessageAndFooter)
{
    // The test page begins with the doctype at offset zero, carries the test message and closes
    // the document.
    const std::string page = LoadMsgForWeb();
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("test page"), std::string::npos);
    EXPECT_NE(page.find("</html>"), std::string::npos);
}

TEST(NewsPageFile, IsWrittenInTheChosenEncodingAndReplaced)
{
    ScratchFolder folder;
    // A page with the placeholder and a multi-byte UTF-8 body. AdjustHtmlEncoding chooses an
    // encoding, writes its name into the meta tag and returns it, and the save converts the body
    // into that encoding.
    std::string page = "<meta charset=\"$_Encoding_$\"><p>\xE6\x96\xB0\xE8\x81\x9E</p>";
    std::optional<HtmlEncoding> encoding = AdjustHtmlEncoding(page);
    ASSERT_TRUE(encoding);
    std::filesystem::path path;
    ASSERT_EQ(SaveNewsHtmlFile(page, *encoding, path, folder.Path()), kNoErr);
    // The file name is fixed, so a later save replaces this file instead of adding another.
    EXPECT_EQ(path, folder.Path() / "varnoke.html");
    EXPECT_EQ(GetDataFromFile(path).value_or(""), "<meta charset=\"Shift_JIS\"><p>\x90V\x95\xB7</p>");

    // A body without a placeholder is saved to the same path in the single-byte encoding chosen
    // for it, overwriting the first file.
    std::string latin = "<p>caf\xC3\xA9</p>";
    ASSERT_EQ(SaveNewsHtmlFile(latin, *AdjustHtmlEncoding(latin), path, folder.Path()), kNoErr);
    EXPECT_EQ(GetDataFromFile(path).value_or(""), "<p>caf\xE9</p>");

    // A folder that cannot hold the file is an error, not a success.
    std::filesystem::path blocked;
    // The folder given is the saved page file itself, a regular file that can hold no entry, so
    // the save must report an error.
    EXPECT_NE(SaveNewsHtmlFile(latin, *encoding, blocked, folder.Path() / "varnoke.html"), kNoErr);
}

TEST(DistributionOrders, CarryTheSettingsAndNoPassword)
{
    // The global extended settings are saved here and restored at the end, so later tests see them
    // as before.
    ExtendedSettingsRecord saved = GetExtendedSettings();
    ExtendedSettingsRecord environs = saved;
    environs.mobileMailAddr = "phone@example.org";
    environs.mobileSmtpHost = "127.0.0.1:2525";
    environs.mobileSmtpAddr = "me@example.org";
    environs.mobileSiteAddr = "ftp://127.0.0.1/news.html";
    environs.mobileSiteUser = "me";
    SetExtendedSettings(environs);

    // The mail order takes the addresses and host from the settings and keeps the body as given,
    // with & and < left unescaped.
    std::optional<MailOrder> mail = BuildMailPlist("body & <more>");
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->toAddress, "phone@example.org");
    EXPECT_EQ(mail->smtpHost, "127.0.0.1:2525");
    EXPECT_EQ(mail->fromAddress, "me@example.org");
    EXPECT_EQ(mail->mailBody, "body & <more>");
    EXPECT_EQ(mail->mailSubject.rfind("Varnoke news ", 0), 0u);
    // A body the agent would refuse unread is not sent at all.
    EXPECT_FALSE(BuildMailPlist(std::string(kMaximumOrderBytes, 'x')));

    std::optional<UploadOrder> upload = BuildUploadPlist("/tmp/varnoke.html");
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->uploadPath, "ftp://127.0.0.1/news.html");
    EXPECT_EQ(upload->userID, "me");
    // The serialized upload order is searched for the word password, so no password from the
    // settings reaches the agent's text.
    EXPECT_EQ(BuildUploadOrder(*upload).find("password"), std::string::npos);
    // A relative local path gives no upload order.
    EXPECT_FALSE(BuildUploadPlist("relative.html"));

    SetExtendedSettings(saved);
}

TEST(DistributionTrigger, ANeverPeriodNeverDistributes)
{
    SettingsRecord saved = GetSettings();
    SettingsRecord environs = saved;
    SubscriptionList feed;
    // A viewer with one empty feed and a news getter returning null, so a distribution has nothing
    // to send.
    const DistributionViewer viewer{&feed, [] { return static_cast<NewsList*>(nullptr); }, nullptr};
    // The shared state is reset, then set to automatic with a last run at zero, so any non-zero
    // period is due.
    InitDistributionState();
    GetDistributionState().autoDistribute = true;
    GetDistributionState().prevDistribute = 0; // long ago
    // A period of 0 means never: no run happens and prevDistribute stays at zero.
    environs.mobilePeriod = 0;
    SetSettings(environs);
    EXPECT_FALSE(CheckAutoDistribute(viewer));
    EXPECT_EQ(GetDistributionState().prevDistribute, 0u);
    // A due period with nothing to send restarts the period all the same.
    environs.mobilePeriod = 1;
    SetSettings(environs);
    EXPECT_FALSE(CheckAutoDistribute(viewer));
    EXPECT_NE(GetDistributionState().prevDistribute, 0u);
    SetSettings(saved);
}
