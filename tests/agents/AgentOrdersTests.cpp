// Orders without a bus: what Varnoke builds the agent reads back exactly,
// whatever the text holds, and whatever else arrives is refused with a
// reason, never half read.
#include "agents/common/AgentOrders.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Texts that broke hand-filled orders: markup characters, a CR, control
// characters (XML cannot carry them, so they are dropped), other scripts.
struct TrickyText {
    std::string given;
    std::string read;
};

const TrickyText kTrickyTexts[] = {
    {"AT&T <news> & \"more\" > less", "AT&T <news> & \"more\" > less"},
    {"http://example.com/a?b=1&c=<2>", "http://example.com/a?b=1&c=<2>"},
    {"line\r\nbreaks\rand\ttabs\n", "line\r\nbreaks\rand\ttabs\n"},
    {"bell\x07 escape\x1B", "bell escape"},
    {"\xC3\xA9t\xC3\xA9 \xE6\x96\xB0\xE8\x81\x9E \xF0\x9F\x93\xB0 \xD0\xBD\xD0\xBE\xD0\xB2",
     "\xC3\xA9t\xC3\xA9 \xE6\x96\xB0\xE8\x81\x9E \xF0\x9F\x93\xB0 \xD0\xBD\xD0\xBE\xD0\xB2"},
    {"]]> <![CDATA[ &amp;", "]]> <![CDATA[ &amp;"},
};

} // namespace

TEST(AgentOrders, EveryOrderReadsBackTheValuesGiven)
{
    for (const TrickyText& text : kTrickyTexts) {
        MailOrder mail{"smtp." + text.given, "me" + text.given, "you" + text.given, text.given, text.given, 4096};
        Result<MailOrder> readMail = ParseMailOrder(BuildMailOrder(mail));
        ASSERT_TRUE(readMail) << readMail.Reason();
        EXPECT_EQ(readMail->smtpHost, "smtp." + text.read);
        EXPECT_EQ(readMail->fromAddress, "me" + text.read);
        EXPECT_EQ(readMail->toAddress, "you" + text.read);
        EXPECT_EQ(readMail->mailSubject, text.read);
        EXPECT_EQ(readMail->mailBody, text.read);
        EXPECT_EQ(readMail->maxLength, 4096);

        UploadOrder upload{"/tmp/" + text.given, "ftp://host/" + text.given, text.given};
        Result<UploadOrder> readUpload = ParseUploadOrder(BuildUploadOrder(upload));
        ASSERT_TRUE(readUpload) << readUpload.Reason();
        EXPECT_EQ(readUpload->filePath, "/tmp/" + text.read);
        EXPECT_EQ(readUpload->uploadPath, "ftp://host/" + text.read);
        EXPECT_EQ(readUpload->userID, text.read);

        DownloadOrder downloads{{"http://a/" + text.given, text.given, ""}, {"http://b/", "", text.given}};
        Result<DownloadOrder> readDownloads = ParseDownloadOrder(BuildDownloadOrder(downloads));
        ASSERT_TRUE(readDownloads) << readDownloads.Reason();
        ASSERT_EQ(readDownloads->size(), 2u);
        EXPECT_EQ((*readDownloads)[0].url, "http://a/" + text.read);
        EXPECT_EQ((*readDownloads)[0].title, text.read);
        EXPECT_EQ((*readDownloads)[1].site, text.read);
    }
}

TEST(AgentOrders, NothingInAnOrderIsAPassword)
{
    std::string order = BuildUploadOrder({"/tmp/page.html", "ftp://host/page.html", "user"});
    EXPECT_EQ(order.find("assword"), std::string::npos) << order;
}

TEST(AgentOrders, BadOrdersAreRefusedWithTheirReason)
{
    const std::string good = BuildMailOrder({"smtp.example", "a@example", "b@example", "s", "b", 100});
    std::string withNul = good;
    withNul.insert(withNul.find("<string>s") + 8, 1, '\0');
    std::string huge = good;
    huge.insert(huge.find("<string>b") + 8, kMaximumOrderBytes, 'x');
    auto Replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* what;
        std::string bytes;
        const char* reasonHolds;
    } const cases[] = {
        {"empty", "", "empty"},
        {"not a property list", "smtpHost=a&toAddress=b", "not a property list"},
        {"a NUL byte", withNul, "NUL"},
        {"over the size limit", huge, "bytes"},
        {"an array, not a dictionary", BuildDownloadOrder({{"http://a/", "t", "s"}}), "not a dictionary"},
        {"a missing key", Replaced("<key>toAddress</key>", "<key>toAddr</key>"), "toAddress is missing"},
        {"a number as a text", Replaced("<string>s</string>", "<integer>5</integer>"), "mailSubject is not a string"},
        {"a text as the number", Replaced("<integer>100</integer>", "<string>100</string>"),
         "maxLength is not an integer"},
        {"a negative length", Replaced("<integer>100</integer>", "<integer>-1</integer>"), "negative"},
        {"an empty recipient", Replaced("<string>b@example</string>", "<string></string>"), "toAddress is empty"},
        {"cut short", good.substr(0, good.size() / 2), "not a property list"},
    };
    for (const Case& c : cases) {
        Result<MailOrder> read = ParseMailOrder(c.bytes);
        EXPECT_FALSE(read) << c.what;
        EXPECT_EQ(read.Status(), kOrderRefusedErr) << c.what;
        EXPECT_NE(read.Reason().find(c.reasonHolds), std::string::npos) << c.what << ": " << read.Reason();
    }
}

TEST(AgentOrders, DownloadOrdersRefuseAnEmptyListAndNameTheBadItem)
{
    struct Case {
        const char* what;
        std::string bytes;
        const char* reasonHolds;
    } const cases[] = {
        {"no downloads", BuildDownloadOrder({}), "no download"},
        {"a dictionary", BuildUploadOrder({"/a", "ftp://b", "c"}), "not an array"},
        {"a second item without its address", BuildDownloadOrder({{"http://a/", "", ""}, {"", "t", "s"}}),
         "download 2: the key url is empty"},
    };
    for (const Case& c : cases) {
        Result<DownloadOrder> read = ParseDownloadOrder(c.bytes);
        EXPECT_FALSE(read) << c.what;
        EXPECT_EQ(read.Status(), kOrderRefusedErr) << c.what;
        EXPECT_NE(read.Reason().find(c.reasonHolds), std::string::npos) << c.what << ": " << read.Reason();
    }
}
