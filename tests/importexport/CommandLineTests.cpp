// `varnoke --import FILE` and `varnoke --export FILE` of the real program:
// without a running copy they change the subscriptions file themselves and
// exit without a window; with one (on this test's private session bus) they
// hand the order to it. A list that cannot be read changes nothing and
// exits with a message and a non-zero status.
#include "ImportTree.h"

#include "importexport/OpmlExport.h"
#include "importexport/OpmlImport.h"
#include "model/SubscriptionsFile.h"
#include "support/VarnokeLauncher.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kOrderTimeoutMs = 30000;

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_varnoke.IsReady()); }

    OrderRun Run(const QStringList& arguments) { return m_varnoke.RunOrder(arguments, {}, kOrderTimeoutMs); }

    QString WriteList(const std::string& name, const std::string& text)
    {
        const fs::path file = m_varnoke.Root() / name;
        std::ofstream(file, std::ios::binary) << text;
        return QString::fromStdString(file.string());
    }

    fs::path SiteFile() const { return m_varnoke.PreferencesFolder() / kSubscriptionsFileName; }

    std::string SiteBytes() const
    {
        std::ifstream in(SiteFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static std::string List(const std::string& title, const std::string& first, const std::string& second)
    {
        return "<?xml version=\"1.0\"?>\n<opml version=\"1.0\"><head><title>" + title +
            "</title></head><body>\n<outline text=\"Folder\"><outline text=\"one\" xmlUrl=\"" + first +
            "\"/></outline>\n<outline text=\"two\" xmlUrl=\"" + second + "\"/>\n</body></opml>\n";
    }

    VarnokeLauncher m_varnoke{VARNOKE_BINARY, VARNOKE_SHARE};
};

TEST_F(CommandLine, WithoutARunningCopyChangesTheFileAndOpensNoWindow)
{
    const QString list =
        WriteList("list.opml", List("Mine", "http://127.0.0.1:9/one?a=1&amp;b=2", "http://127.0.0.1:9/two"));
    OrderRun run = Run({"--import", list});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.output.find("imported 2 feeds"), std::string::npos) << run.output;
    ImportTree tree;
    tree.head = LoadSubscriptionsFromFile(SiteFile(), {});
    ASSERT_NE(tree.head, nullptr);
    const SubscriptionList* one = FindSubscriptionByURL(tree.head, "http://127.0.0.1:9/one?a=1&b=2");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(one->parent, nullptr);
    EXPECT_EQ(one->parent->name.view(), "Folder");
    const SubscriptionList* two = FindSubscriptionByURL(tree.head, "http://127.0.0.1:9/two");
    ASSERT_NE(two, nullptr);
    ASSERT_NE(two->parent, nullptr);
    EXPECT_EQ(two->parent->name.view(), "Mine");

    // A damaged list, one that is not there, and a missing argument change nothing.
    const std::string before = SiteBytes();
    const std::string good = List("T", "http://127.0.0.1:9/three", "http://127.0.0.1:9/four");
    const QString cut = WriteList("cut.opml", good.substr(0, good.size() / 2));
    run = Run({"--import", cut});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.errors.find("varnoke: the subscription list ends too early"), std::string::npos) << run.errors;
    run = Run({"--import", QString::fromStdString((m_varnoke.Root() / "none.opml").string())});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.errors.find("cannot read"), std::string::npos) << run.errors;
    run = Run({"--import"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.errors.find("varnoke: --import needs FILE.opml"), std::string::npos) << run.errors;
    EXPECT_EQ(SiteBytes(), before);

    // The export writes what the file holds, from a relative path too.
    run = Run({"--export", "out.opml"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ImportTree back;
    ASSERT_EQ(ImportOpmlFile(m_varnoke.Root() / "out.opml", back.head).status, kNoErr);
    EXPECT_NE(FindSubscriptionByURL(back.head, "http://127.0.0.1:9/one?a=1&b=2"), nullptr);
    EXPECT_NE(FindSubscriptionByURL(back.head, "http://127.0.0.1:9/two"), nullptr);
    run = Run({"--export", QString::fromStdString((m_varnoke.Root() / "no-folder" / "out.opml").string())});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.errors.find("cannot write"), std::string::npos) << run.errors;
}

TEST_F(CommandLine, HandsTheOrderToARunningCopy)
{
    ASSERT_TRUE(m_varnoke.Start());
    const QString list = WriteList("list.opml", List("Mine", "http://127.0.0.1:9/one", "http://127.0.0.1:9/two"));
    OrderRun run = Run({"--import", list});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.output.find("imported 2 feeds"), std::string::npos) << run.output;
    // The running copy took them: its export lists them.
    const fs::path exported = m_varnoke.Root() / "from-running.opml";
    run = Run({"--export", QString::fromStdString(exported.string())});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ImportTree back;
    ASSERT_EQ(ImportOpmlFile(exported, back.head).status, kNoErr);
    EXPECT_NE(FindSubscriptionByURL(back.head, "http://127.0.0.1:9/one"), nullptr);
    EXPECT_NE(FindSubscriptionByURL(back.head, "http://127.0.0.1:9/two"), nullptr);
    // A damaged list is refused by the running copy with its reason.
    run = Run({"--import", WriteList("bad.opml", "<?xml version=\"1.0\"?><opml><body><outline></body></opml>")});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.errors.find("damaged"), std::string::npos) << run.errors;
    // The running copy saved the import at once.
    ImportTree saved;
    saved.head = LoadSubscriptionsFromFile(SiteFile(), {});
    EXPECT_NE(FindSubscriptionByURL(saved.head, "http://127.0.0.1:9/two"), nullptr);
    EXPECT_TRUE(m_varnoke.Quit());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
