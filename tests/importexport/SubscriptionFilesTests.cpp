// Web location and podcast files of one subscription: what the readers take
// from files of our own and of other programs' kinds, what they refuse, and
// that what the writers give passes xmllint and reads back the same.
#include "ImportTree.h"

#include "feeds/SubscriptionFiles.h"
#include "support/ScratchSpace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Wraps plist entries in the XML header and the plist and dict elements of a web location file.
std::string Webloc(const std::string& entries)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + entries +
        "</dict>\n</plist>\n";
}

// Builds one string entry. The value goes in unescaped, so a test writes entities such as &amp;
// itself.
std::string Entry(const std::string& key, const std::string& value)
{
    return "<key>" + key + "</key><string>" + value + "</string>\n";
}

// Builds the same entry as an integer element, for keys whose reader must handle values that are
// not strings.
std::string IntegerEntry(const std::string& key, const std::string& value)
{
    return "<key>" + key + "</key><integer>" + value + "</integer>\n";
}

// xmllint's verdict on the file: empty when it is well-formed XML, else
// what xmllint says.
std::string XmlFaults(const fs::path& file)
{
    // The name is quoted for the shell, its own single quotes included.
    std::string quoted;
    // Each single quote closes the quoted string, adds an escaped quote and reopens it, so any
    // path stays one shell word.
    for (char c : file.string())
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    // --noout makes xmllint print nothing for a good file, and 2>&1 brings its complaints from
    // standard error into the captured output.
    const std::string command = "xmllint --noout '" + quoted + "' 2>&1";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return "xmllint did not start";
    char buffer[1024];
    // Reads until fread returns 0 at the end of the output.
    while (size_t read = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, read);
    // A non-zero exit with no text still counts as a fault, so the result is empty only when
    // xmllint succeeded without printing anything.
    if (::pclose(pipe) != 0 && output.empty())
        output = "xmllint failed";
    return output;
}

struct WeblocCase {
    const char* what;
    std::string text;
    std::optional<std::string> rssURL; // null: refused
};

TEST(WeblocReading, FeedAddressesAndRefusals)
{
    // Accepted: http and https as given, and feed and feeds turned into http and https. The scheme
    // is matched in any case while the path keeps its case, entities are decoded, surrounding
    // spaces are trimmed and UTF-8 beyond ASCII is kept. Refused: no URL key, a URL that is not a
    // string, other schemes, a space inside, invalid UTF-8, a scheme with nothing after it, an
    // overlong path, and text that is not a property list with a dict at its root.
    const WeblocCase cases[] = {
        {"http", Webloc(Entry("URL", "http://127.0.0.1/a.rss")), "http://127.0.0.1/a.rss"},
        {"https accepted", Webloc(Entry("URL", "https://127.0.0.1/a.rss")), "https://127.0.0.1/a.rss"},
        {"feed scheme", Webloc(Entry("URL", "feed://127.0.0.1/a.rss")), "http://127.0.0.1/a.rss"},
        {"secure feed scheme", Webloc(Entry("URL", "feeds://127.0.0.1/a.rss")), "https://127.0.0.1/a.rss"},
        {"scheme in capitals", Webloc(Entry("URL", "FEED://127.0.0.1/A.rss")), "http://127.0.0.1/A.rss"},
        {"entity in the address", Webloc(Entry("URL", "http://127.0.0.1/?a=1&amp;b=2")), "http://127.0.0.1/?a=1&b=2"},
        {"white space around", Webloc(Entry("URL", "  http://127.0.0.1/a  ")), "http://127.0.0.1/a"},
        {"missing URL", Webloc(Entry("VK-SiteName", "Name")), std::nullopt},
        {"URL not a string", Webloc(IntegerEntry("URL", "5")), std::nullopt},
        {"ftp", Webloc(Entry("URL", "ftp://127.0.0.1/a.rss")), std::nullopt},
        {"script", Webloc(Entry("URL", "javascript:alert(1)")), std::nullopt},
        {"file", Webloc(Entry("URL", "file:///etc/passwd")), std::nullopt},
        {"space inside", Webloc(Entry("URL", "http://127.0.0.1/a b")), std::nullopt},
        {"non-ASCII path", Webloc(Entry("URL", "http://127.0.0.1/caf\xC3\xA9")), "http://127.0.0.1/caf\xC3\xA9"},
        {"byte that is no UTF-8", Webloc(Entry("URL", "http://127.0.0.1/\xC3(")), std::nullopt},
        {"scheme alone", Webloc(Entry("URL", "http://")), std::nullopt},
        {"overlong", Webloc(Entry("URL", "http://127.0.0.1/" + std::string(3000, 'a'))), std::nullopt},
        {"not a property list", "URL=http://127.0.0.1/a.rss", std::nullopt},
        {"array at the root", "<plist><array><string>http://127.0.0.1/</string></array></plist>", std::nullopt},
        {"broken XML", "<plist><dict><key>URL</key><string>http://127.0.0.1/", std::nullopt},
    };
    for (const WeblocCase& c : cases) {
        std::optional<SubscriptionFileRecord> record = ReadWeblocText(c.text);
        // Whether a record exists must match first, so the address is compared only when one is
        // expected.
        ASSERT_EQ(record.has_value(), c.rssURL.has_value()) << c.what;
        if (record) {
            EXPECT_EQ(record->rssURL, *c.rssURL) << c.what;
        }
    }
}

TEST(WeblocReading, OwnKeysAreCheckedAndClamped)
{
    struct KeyCase {
        const char* what;
        std::string entries;
        std::string name;
        std::string homeURL;
        CheckType checkType;
        uint16_t options;
    };
    // Each case adds entries after a valid URL. Names decode entities, and check type 3 is the
    // thirty-minute check. Out-of-range numbers are clamped to kCheckManual or kCheckEvery3Hours,
    // numbers written as strings count, and options are masked by kWeblocReadOptionsMask (768
    // gives 0). A javascript home page is dropped, line breaks and tabs in a name become spaces
    // with the outer spaces gone, and a word where a number belongs is ignored.
    const KeyCase cases[] = {
        {"none", "", "", "", kCheckAtLaunch, 0},
        {"all",
         Entry("VK-SiteName", "AT&amp;T &lt;News&gt;") + Entry("VK-HomeURL", "https://127.0.0.1/") +
             IntegerEntry("VK-CheckType", "3") + IntegerEntry("VK-Options", "1"),
         "AT&T <News>", "https://127.0.0.1/", kCheckEvery30Min, kOptionRetainRead},
        {"check type too high", IntegerEntry("VK-CheckType", "99"), "", "", kCheckEvery3Hours, 0},
        {"check type negative", IntegerEntry("VK-CheckType", "-4"), "", "", kCheckManual, 0},
        {"numbers as strings", Entry("VK-CheckType", "4") + Entry("VK-Options", "16"), "", "", kCheckEveryHour,
         kOptionShowCategory},
        {"unknown option bits", IntegerEntry("VK-Options", "65535"), "", "", kCheckAtLaunch, kWeblocReadOptionsMask},
        {"distribution and downloads", IntegerEntry("VK-Options", "768"), "", "", kCheckAtLaunch, 0},
        {"script home page", Entry("VK-HomeURL", "javascript:alert(1)"), "", "", kCheckAtLaunch, 0},
        {"name with line breaks", Entry("VK-SiteName", " One\nTwo\t "), "One Two", "", kCheckAtLaunch, 0},
        {"words as numbers", Entry("VK-CheckType", "often"), "", "", kCheckAtLaunch, 0},
    };
    for (const KeyCase& c : cases) {
        std::optional<SubscriptionFileRecord> record =
            ReadWeblocText(Webloc(Entry("URL", "http://127.0.0.1/f") + c.entries));
        ASSERT_TRUE(record) << c.what;
        EXPECT_EQ(record->name, c.name) << c.what;
        EXPECT_EQ(record->homeURL, c.homeURL) << c.what;
        EXPECT_EQ(record->checkType, c.checkType) << c.what;
        EXPECT_EQ(record->options, c.options) << c.what;
    }
}

// Wraps channel content in the pcast header, the doctype and the version 1.0 marker.
std::string Pcast(const std::string& channel)
{
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE pcast>\n<pcast version=\"1.0\">\n<channel>\n" + channel +
        "</channel>\n</pcast>\n";
}

struct PcastCase {
    const char* what;
    std::string text;
    PcastStatus status;
    std::string rssURL;
    std::string name;
    std::string description;
};

TEST(PcastReading, MarkerLinkAndEntities)
{
    const std::string link = "<link rel=\"feed\" type=\"application/rss+xml\" href=\"http://127.0.0.1/p.rss\"/>\n";
    // The feed link must follow the version 1.0 pcast marker, and the first link with an href
    // wins, in either kind of quotes. References decode once. Named, decimal and hex references
    // become UTF-8, while unknown names, &#0;, &#xD800; and a bare & stay as written. Text cut off
    // after the link still reads. No marker, another version or empty text gives kNoPcastMarker. A
    // missing, unclosed, invalid-UTF-8 or ftp href gives kNoFeedAddress.
    const PcastCase cases[] = {
        {"whole", Pcast(link + "<title>Talk</title><subtitle>Weekly</subtitle>"), PcastStatus::kRead,
         "http://127.0.0.1/p.rss", "Talk", "Weekly"},
        {"entities", Pcast(link + "<title>AT&amp;T &lt;Talk&gt; &eacute;t&#233; &#x263A;</title>"), PcastStatus::kRead,
         "http://127.0.0.1/p.rss", "AT&T <Talk> \xC3\xA9t\xC3\xA9 \xE2\x98\xBA", ""},
        {"escaped references decode once", Pcast(link + "<title>&amp;#38; &amp;amp; &bogus; &#0; &#xD800; & x</title>"),
         PcastStatus::kRead, "http://127.0.0.1/p.rss", "&#38; &amp; &bogus; &#0; &#xD800; & x", ""},
        {"single quotes and entity in href", Pcast("<link href='feed://127.0.0.1/p?a=1&amp;b=2' rel='feed'>"),
         PcastStatus::kRead, "http://127.0.0.1/p?a=1&b=2", "", ""},
        {"first link wins", Pcast(link + "<link href=\"http://127.0.0.1/second\"/>"), PcastStatus::kRead,
         "http://127.0.0.1/p.rss", "", ""},
        {"no marker", "<rss version=\"2.0\"><channel>" + link + "</channel></rss>", PcastStatus::kNoPcastMarker, "", "",
         ""},
        {"other version", "<pcast version=\"2.0\">" + link + "</pcast>", PcastStatus::kNoPcastMarker, "", "", ""},
        {"link before the marker only", link + "<pcast version=\"1.0\"><channel></channel></pcast>",
         PcastStatus::kNoFeedAddress, "", "", ""},
        {"no link", Pcast("<title>Talk</title>"), PcastStatus::kNoFeedAddress, "", "", ""},
        {"link without href", Pcast("<link rel=\"feed\" xhref=\"http://127.0.0.1/\"/>"), PcastStatus::kNoFeedAddress,
         "", "", ""},
        {"unclosed href", Pcast("<link href=\"http://127.0.0.1/p.rss>"), PcastStatus::kNoFeedAddress, "", "", ""},
        {"href with a byte that is no UTF-8", Pcast("<link href=\"http://127.0.0.1/\xC3(\"/>"),
         PcastStatus::kNoFeedAddress, "", "", ""},
        {"ftp href", Pcast("<link href=\"ftp://127.0.0.1/p.rss\"/>"), PcastStatus::kNoFeedAddress, "", "", ""},
        {"cut off after the link", "<pcast version=\"1.0\"><link href=\"http://127.0.0.1/p\"/><title>Cut",
         PcastStatus::kRead, "http://127.0.0.1/p", "", ""},
        {"empty", "", PcastStatus::kNoPcastMarker, "", "", ""},
    };
    for (const PcastCase& c : cases) {
        PcastReading reading = ReadPcastText(c.text);
        ASSERT_EQ(reading.status, c.status) << c.what;
        EXPECT_EQ(reading.record.rssURL, c.rssURL) << c.what;
        EXPECT_EQ(reading.record.name, c.name) << c.what;
        EXPECT_EQ(reading.record.description, c.description) << c.what;
    }
    // For files that cannot be read, the pcast reader reports kUnreadable and the web location
    // reader gives no record.
    ScratchFolder folder;
    EXPECT_EQ(GetRssRecordFromPcast(folder / "missing.pcast").status, PcastStatus::kUnreadable);
    EXPECT_FALSE(GetRssRecordFromWebloc(folder / "missing.webloc"));
}

class SubscriptionFileWriting : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The group and feed carry characters XML must escape, a bell control byte, an invalid
        // byte and an option bit outside the named ones. The writers must escape all of these, and
        // the readers must give back the cleaned form.
        SubscriptionList* group = m_tree.Group("Shows & <Talks>");
        m_feed = m_tree.Feed("AT&T <News> \"q\" 'a' bell\x07 \xFF", "https://127.0.0.1/f?a=1&b=<2>", group);
        m_feed->description = "Line one\nline two & <three>";
        m_feed->homeURL = "http://127.0.0.1/home?x=\"y\"";
        m_feed->checkType = kCheckEvery10Min;
        m_feed->options = kOptionRetainRead | kOptionAlwaysShowPage | 0x8000;
    }

    ImportTree m_tree;
    SubscriptionList* m_feed = nullptr;
    ScratchFolder m_folder;
};

// The feed name as the readers return it: the bell becomes a space and the invalid byte becomes
// U+FFFD, while the markup characters come back as written.
const char* const kCleanName = "AT&T <News> \"q\" 'a' bell \xEF\xBF\xBD";

TEST_F(SubscriptionFileWriting, WeblocRoundTrip)
{
    NewFileResult written = SaveSubscriptionAsWebloc(m_folder.Path(), *m_feed);
    ASSERT_EQ(written.status, kNoErr);
    EXPECT_EQ(written.path.extension(), ".webloc");
    // An empty result means xmllint accepted the file as well-formed.
    EXPECT_EQ(XmlFaults(written.path), "");
    std::optional<SubscriptionFileRecord> back = GetRssRecordFromWebloc(written.path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rssURL, "https://127.0.0.1/f?a=1&b=<2>");
    EXPECT_EQ(back->name, kCleanName);
    EXPECT_EQ(back->homeURL, "http://127.0.0.1/home?x=\"y\"");
    EXPECT_EQ(back->checkType, kCheckEvery10Min);
    // The extra option bit set in SetUp is not read back.
    EXPECT_EQ(back->options, kOptionRetainRead | kOptionAlwaysShowPage);
}

TEST_F(SubscriptionFileWriting, PcastRoundTrip)
{
    NewFileResult written = SaveSubscriptionAsPcast(m_folder.Path(), *m_feed);
    ASSERT_EQ(written.status, kNoErr);
    EXPECT_EQ(written.path.extension(), ".pcast");
    EXPECT_EQ(XmlFaults(written.path), "");
    PcastReading back = GetRssRecordFromPcast(written.path);
    ASSERT_EQ(back.status, PcastStatus::kRead);
    EXPECT_EQ(back.record.rssURL, "https://127.0.0.1/f?a=1&b=<2>");
    EXPECT_EQ(back.record.name, kCleanName);
    // The line break in the description reads back as a space.
    EXPECT_EQ(back.record.description, "Line one line two & <three>");
    const std::string text = *ReadBytes(written.path);
    // The group name is written, escaped, as the category, and the link puts rel and type before
    // href.
    EXPECT_NE(text.find("<category>Shows &amp; &lt;Talks&gt;</category>"), std::string::npos) << text;
    EXPECT_NE(text.find("<link rel=\"feed\" type=\"application/rss+xml\" href="), std::string::npos) << text;
}

TEST_F(SubscriptionFileWriting, FilesAreNamedSafelyAndNeverReplaced)
{
    m_feed->name = "../News: Daily";
    // Saving twice under one name gives the second file a " 2" suffix instead of replacing the
    // first. The leading "../" is dropped and the colon becomes '-'.
    NewFileResult first = SaveSubscriptionAsWebloc(m_folder.Path(), *m_feed);
    NewFileResult second = SaveSubscriptionAsWebloc(m_folder.Path(), *m_feed);
    ASSERT_EQ(first.status, kNoErr);
    ASSERT_EQ(second.status, kNoErr);
    EXPECT_EQ(first.path, m_folder / "News- Daily.webloc");
    EXPECT_EQ(second.path, m_folder / "News- Daily 2.webloc");
    m_feed->name = "";
    // An empty name falls back to Untitled.
    NewFileResult untitled = SaveSubscriptionAsPcast(m_folder.Path(), *m_feed);
    ASSERT_EQ(untitled.status, kNoErr);
    EXPECT_EQ(untitled.path, m_folder / "Untitled.pcast");
    EXPECT_EQ(XmlFaults(untitled.path), "");
    // A folder that does not exist gives kFileNotFoundErr.
    EXPECT_EQ(SaveSubscriptionAsPcast(m_folder / "missing", *m_feed).status, kFileNotFoundErr);
}

} // namespace
