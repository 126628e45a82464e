// The checks an upload passes before curl starts, and what Tarvish hands
// curl: bad orders are refused with their reason, the credentials go only
// into the config curl reads from standard input, quoted so that no value
// can add a line of its own.
#include "agents/common/AgentOrders.h"
#include "agents/upload/CurlUpload.h"
#include "agents/upload/UploadRequest.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

// Each test has a temporary folder with a small page.html; Page and Folder give its path and the
// folder's.
class UploadChecks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        QFile page(m_folder.filePath("page.html"));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html></html>\n");
    }

    std::string Page() const { return m_folder.filePath("page.html").toStdString(); }
    std::string Folder() const { return m_folder.path().toStdString(); }

    QTemporaryDir m_folder;
};

} // namespace

TEST_F(UploadChecks, BadOrdersAreRefusedWithTheirReason)
{
    struct Case {
        std::string filePath;
        std::string uploadPath;
        std::string userID;
        std::string reasonHolds;
    };
    // The scheme check ignores case, so FILE is refused like file, and schemes outside the five in
    // --proto are refused too. A leading "-" would let the address be read as a curl option. "-"
    // and "~joe/" count as not absolute, since only "~" alone or "~/" is expanded. The user may
    // not hold a colon because the config joins user and password with one.
    const Case cases[] = {
        {Page(), "file:///home/joe/.profile", "joe", "scheme \"file\""},
        {Page(), "FILE:///etc/passwd", "joe", "scheme \"file\""},
        {Page(), "gopher://host/page", "joe", "scheme \"gopher\""},
        {Page(), "scp://host/page", "joe", "scheme \"scp\""},
        {Page(), "ftp.example.org/news.html", "joe", "no scheme"},
        {Page(), "://host/news.html", "joe", "no scheme"},
        {Page(), "ftp://", "joe", "no host"},
        {Page(), "-o/tmp/x", "joe", "begins with \"-\""},
        {Page(), "--config=/tmp/evil", "joe", "begins with \"-\""},
        {Page(), "ftp://host/a b.html", "joe", "space"},
        {Page(), "ftp://host/a\tb.html", "joe", "control character"},
        {Page(), "ftp://host/a\nb.html", "joe", "control character"},
        {Page(), "ftp://host/a\"b.html", "joe", "quote"},
        {Page(), "ftp://host/a'b.html", "joe", "quote"},
        {Folder() + "/missing.html", "ftp://host/a.html", "joe", "does not exist"},
        {Folder(), "ftp://host/a.html", "joe", "is a folder"},
        {"/dev/null", "ftp://host/a.html", "joe", "not a plain file"},
        {"page.html", "ftp://host/a.html", "joe", "absolute path"},
        {"-", "ftp://host/a.html", "joe", "absolute path"},
        {"~joe/page.html", "ftp://host/a.html", "joe", "absolute path"},
        {Page(), "ftp://host/a.html", "joe:admin", "colon"},
    };
    for (const Case& c : cases) {
        Result<UploadRequest> request = ReadTarvishOrder(BuildUploadOrder({c.filePath, c.uploadPath, c.userID}));
        EXPECT_FALSE(request) << c.filePath << " " << c.uploadPath;
        EXPECT_EQ(request.Status(), kOrderRefusedErr) << c.uploadPath;
        EXPECT_NE(request.Reason().find(c.reasonHolds), std::string::npos) << c.uploadPath << ": " << request.Reason();
    }
    // An order with no uploadPath key is refused, and the reason names the key.
    Result<UploadRequest> cut = ReadTarvishOrder("<plist><dict><key>filePath</key><string>/x</string></dict></plist>");
    EXPECT_FALSE(cut);
    EXPECT_NE(cut.Reason().find("uploadPath is missing"), std::string::npos) << cut.Reason();
}

TEST_F(UploadChecks, GoodOrdersAreTakenAsGiven)
{
    // Any case of scheme, a port, a trailing slash, a tilde inside the path, a query, and brackets
    // or braces are all taken; curl would read the brackets and braces as globs, which --globoff
    // turns off.
    const std::string addresses[] = {"ftp://h/n.html", "FTPS://h:990/dir/", "sftp://h/~/n.html",
                                     "http://127.0.0.1:8080/put?x=1&y=[2]", "https://h/{a,b}.html"};
    for (const std::string& address : addresses) {
        // Each address is kept exactly as given, and with an empty user the password stays empty.
        Result<UploadRequest> request = ReadTarvishOrder(BuildUploadOrder({Page(), address, ""}));
        ASSERT_TRUE(request) << address << ": " << request.Reason();
        EXPECT_EQ(request->uploadPath, address);
        EXPECT_EQ(request->filePath, Page());
        EXPECT_TRUE(request->password.empty());
    }
}

TEST_F(UploadChecks, ALeadingTildeIsTheHomeFolder)
{
    // Only "~" alone, or "~" followed by "/" at the start, becomes the home folder; "~joe" and a
    // tilde inside a path are left as they are.
    const std::string home = GetHomeFolder().string();
    EXPECT_EQ(ExpandTildeInPath("~"), home);
    EXPECT_EQ(ExpandTildeInPath("~/a/b.html"), (GetHomeFolder() / "a/b.html").string());
    EXPECT_EQ(ExpandTildeInPath("~joe/b.html"), "~joe/b.html");
    EXPECT_EQ(ExpandTildeInPath("/x/~/b.html"), "/x/~/b.html");

    // A page in the home folder, named from it.
    qputenv("HOME", QByteArray::fromStdString(Folder()));
    // HOME points at the temporary folder only while this order is read. It is put back before the
    // ASSERT below, whose early return would otherwise leave it changed for later tests.
    Result<UploadRequest> request = ReadTarvishOrder(BuildUploadOrder({"~/page.html", "ftp://h/n.html", "joe"}));
    qputenv("HOME", QByteArray::fromStdString(home));
    ASSERT_TRUE(request) << request.Reason();
    // equivalent compares the files themselves, so a different spelling of the same path still
    // passes.
    EXPECT_TRUE(std::filesystem::equivalent(request->filePath, Page()));
}

// A process's arguments can be read by other processes on the machine, so neither user nor
// password may appear in them; they reach curl only through the config read from standard input.
TEST(CurlCommand, ThePasswordIsOnlyInTheConfig)
{
    UploadRequest request{"/tmp/page.html", "ftp://host/news.html", "joe", "hunter2"};
    const std::vector<std::string> arguments = BuildCurlArguments(request);
    for (const std::string& argument : arguments) {
        EXPECT_EQ(argument.find("hunter2"), std::string::npos) << argument;
        EXPECT_EQ(argument.find("joe"), std::string::npos) << argument;
    }
    // Gives the argument after option, or "(none)" when the option is missing or is the last
    // argument.
    auto valueOf = [&](const std::string& option) {
        auto found = std::find(arguments.begin(), arguments.end(), option);
        return found == arguments.end() || found + 1 == arguments.end() ? std::string("(none)") : *(found + 1);
    };
    EXPECT_EQ(arguments.front(), "--disable") << "curl reads ~/.curlrc unless this comes first";
    EXPECT_EQ(valueOf("--url"), "ftp://host/news.html");
    EXPECT_EQ(valueOf("--upload-file"), "/tmp/page.html");
    EXPECT_EQ(valueOf("--config"), "-");
    // The leading "=" allows only these five protocols, and the redirect setting keeps a redirect
    // from moving to any other protocol.
    EXPECT_EQ(valueOf("--proto"), "=ftp,ftps,sftp,http,https");
    EXPECT_EQ(valueOf("--proto-redir"), "=ftp,ftps,sftp,http,https");
    for (const char* option : {"--fail", "--globoff"})
        EXPECT_NE(std::find(arguments.begin(), arguments.end(), option), arguments.end()) << option;
    EXPECT_GT(std::stoi(valueOf("--connect-timeout")), 0);
    EXPECT_GT(std::stoi(valueOf("--max-time")), 0);

    // The user and password go together on one quoted line.
    EXPECT_EQ(BuildCurlConfig(request), "user = \"joe:hunter2\"\n");
    EXPECT_EQ(BuildCurlConfig({"/tmp/p", "ftp://h/", "", "hunter2"}), "") << "no account, no credentials";
}

// A value that could end the quoted string or the line would let a password
// add options of its own to curl's config.
TEST(CurlCommand, ConfigValuesStayQuotedOnOneLine)
{
    // Quotes and backslashes get a backslash, and tab, CR, newline and vertical tab become \t, \r,
    // \n and \v; UTF-8 bytes and # ; = pass unchanged. The sixth case has its newline escaped, so
    // the would-be url line stays inside the one value.
    const struct {
        std::string value;
        std::string quoted;
    } cases[] = {
        {"plain", "\"plain\""},
        {"", "\"\""},
        {"a\"b", "\"a\\\"b\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"\\\"", "\"\\\\\\\"\""},
        {"x\"\nurl = \"file:///etc/passwd", "\"x\\\"\\nurl = \\\"file:///etc/passwd\""},
        {"tab\tcr\rvt\v", "\"tab\\tcr\\rvt\\v\""},
        {"caf\xC3\xA9 #;=", "\"caf\xC3\xA9 #;=\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuoteCurlConfigValue(c.value), c.quoted) << c.value;
}
