// Crash safety of the saved files: the saver process (CrashSaver.cpp) is
// killed with SIGKILL at random moments while it saves generation after
// generation, and after every kill each file must parse, be one whole
// generation (the one saved last or the one being saved), and hold no
// generation older than the last one the saver reported as saved.
#include "CrashModel.h"

#include "feeds/PermanentsFile.h"
#include "model/HistoryFiles.h"
#include "model/NewsList.h"
#include "model/SubscriptionList.h"
#include "model/SubscriptionsFile.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/ResourceStore.h"
#include "settings/PreferencesFile.h"
#include "settings/SettingsRecords.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace crashmodel;

namespace {

// Each kill waits a random 1 to 150 ms after the saver starts, over 100 runs; 5000 ms bounds the
// wait for the killed process to end.
constexpr int kKills = 100;
constexpr int kShortestLifeMs = 1;
constexpr int kLongestLifeMs = 150;
constexpr int kFinishTimeoutMs = 5000;

// What one look at the files found.
struct Generations {
    // More than one generation here means a kill landed between two files of one save.
    std::set<uint32_t> seen; // every generation some file holds
    std::vector<std::string> faults;
};

// The fixture shares one temporary home with the saver: the saver gets it through its environment,
// and this process gets it through the same variables set in SetUp, which TearDown puts back.
class CrashSafety : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_home = m_root.path().toStdString();
        // The saver's folders, so that this process finds its files where it puts them.
        QProcessEnvironment environment = Environment();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            // Each old value is kept in m_saved before its variable is overwritten, so TearDown
            // can restore it.
            m_saved.emplace_back(name, qgetenv(name));
            qputenv(name, environment.value(name).toUtf8());
        }
    }

    void TearDown() override
    {
        for (const auto& [name, value] : m_saved)
            qputenv(name.c_str(), value);
    }

    // The system environment with HOME and the three XDG folders moved under m_home; both the
    // saver and SetUp use it, so both sides see one set of folders.
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", QString::fromStdString(m_home.string()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString((m_home / "config").string()));
        environment.insert("XDG_DATA_HOME", QString::fromStdString((m_home / "data").string()));
        environment.insert("XDG_CACHE_HOME", QString::fromStdString((m_home / "cache").string()));
        return environment;
    }

    // Checks that `generation` is one the files may hold after the kill:
    // not older than the last saved, not newer than the one begun.
    void CheckGeneration(Generations& found, const std::string& file, std::optional<uint32_t> generation,
                         uint32_t saved, uint32_t begun)
    {
        // A file with no readable generation is a fault in itself; an empty tree or list ends up
        // here.
        if (!generation) {
            found.faults.push_back(file + ": no generation found");
            return;
        }
        found.seen.insert(*generation);
        // The allowed range runs from saved to begun: with saved 7 and begun 8, generations 7 and
        // 8 pass, and 6 or 9 is a fault.
        if (*generation < saved || *generation > begun)
            found.faults.push_back(file + ": generation " + std::to_string(*generation) + ", expected " +
                                   std::to_string(saved) + " to " + std::to_string(begun));
    }

    // Looks at every file the saver writes.
    Generations LookAtFiles(uint32_t saved, uint32_t begun)
    {
        Generations found;
        auto fault = [&found](const std::string& text) { found.faults.push_back(text); };

        // The subscriptions file: intact, the tree of one generation.
        std::optional<std::string> site = GetDataFromFile(GetSubscriptionsFile());
        uint32_t feeds = 0;
        if (!site) {
            if (saved > 0)
                fault("the subscriptions file is gone");
        } else {
            SubscriptionsReading reading = ReadSubscriptions(*site);
            if (!reading.isIntact)
                fault("the subscriptions file is not intact");
            // The first node's generation is taken as the file's. Every node must match it, and
            // the node count must be the feed count that generation has.
            std::optional<uint32_t> generation =
                reading.tree ? ReadGeneration(reading.tree->description.view()) : std::nullopt;
            for (SubscriptionList* node = reading.tree; node; node = node->next) {
                ++feeds;
                if (ReadGeneration(node->description.view()) != generation)
                    fault("the subscriptions file mixes generations");
            }
            CheckGeneration(found, "subscriptions", generation, saved, begun);
            if (generation && feeds != FeedCount(*generation))
                fault("the subscriptions file has " + std::to_string(feeds) + " feeds");
            DisposeSubscriptionList(reading.tree);
        }

        // One history file per feed saved, each one whole generation.
        for (uint32_t feed = 1; feed <= FeedCount(std::max(saved, 1u)); ++feed) {
            // Feeds run from 1 to FeedCount(max(saved, 1)), so before any save the first
            // generation's feeds are looked at.
            fs::path file = GetHistoryFile(FeedName(feed));
            std::optional<std::string> data = GetDataFromFile(file);
            if (!data) {
                if (saved > 0)
                    fault(file.filename().string() + ": missing");
                continue;
            }
            NewsList* items = ReadHistory(*data);
            std::optional<uint32_t> generation = items ? ReadGeneration(items->headline.view()) : std::nullopt;
            uint32_t count = 0;
            // Counting items in the same walk lets the count be checked against ItemCount for the
            // generation found.
            for (NewsList* item = items; item; item = item->next, ++count) {
                if (ReadGeneration(item->headline.view()) != generation)
                    fault(file.filename().string() + ": mixes generations");
            }
            CheckGeneration(found, file.filename().string(), generation, saved, begun);
            if (generation && count != ItemCount(*generation, feed))
                fault(file.filename().string() + ": " + std::to_string(count) + " items");
            // Each item takes exactly one line, so a newline count that differs from the item
            // count shows a torn or extra line.
            if (std::count(data->begin(), data->end(), '\n') != count)
                fault(file.filename().string() + ": a damaged line");
            DisposeNewsList(items);
        }

        // The permanent news: one generation's permanent items.
        std::optional<std::string> rdf = GetDataFromFile(GetPermanentRdfFile());
        if (!rdf) {
            if (saved > 0)
                fault("the permanents file is gone");
        } else {
            // The permanents file is parsed as RDF with every item flagged permanent; each item's
            // generation is then checked, and the item count is held against PermanentCount.
            NewsList* items = ParseRdfData(*rdf, nullptr, kNewsFlagPermanent);
            std::optional<uint32_t> generation = items ? ReadGeneration(items->headline.view()) : std::nullopt;
            for (NewsList* item = items; item; item = item->next) {
                if (ReadGeneration(item->headline.view()) != generation)
                    fault("the permanents file mixes generations");
            }
            CheckGeneration(found, "permanents", generation, saved, begun);
            if (generation && CountNews(items) != PermanentCount(*generation))
                fault("the permanents file has " + std::to_string(CountNews(items)) + " items");
            DisposeNewsList(items);
        }

        // The settings: an intact store with both records.
        fs::path preferences = GetUserPreferencesFile();
        ResourceStore store = ReadResourceStore(preferences);
        // The store is missing, intact or something else; only an intact store has its records
        // read.
        if (store.state == ResourceStoreState::kMissing) {
            if (saved > 0)
                fault("the preferences file is gone");
        } else if (store.state != ResourceStoreState::kIntact) {
            fault("the preferences file is not intact");
        } else {
            std::optional<std::string> block = GetResourceFile(preferences, kSettingsRecordType, kSettingsRecordID);
            std::optional<SettingsRecord> environs = block ? UnflattenSettingsRecord(*block) : std::nullopt;
            // The settings record carries its generation in mobileLimits and the extended record
            // in mobileMailAddr. A missing settings record reaches CheckGeneration as no
            // generation and is a fault even before the first save. The extended record counts as
            // gone only after a save.
            CheckGeneration(found, "settings record",
                            environs ? std::optional<uint32_t>(uint32_t(environs->mobileLimits)) : std::nullopt, saved,
                            begun);
            block = GetResourceFile(preferences, kExtendedSettingsRecordType, kSettingsRecordID);
            std::optional<ExtendedSettingsRecord> extendedSettings =
                block ? UnflattenExtendedSettingsRecord(*block) : std::nullopt;
            if (extendedSettings)
                CheckGeneration(found, "distribution record", ReadGeneration(extendedSettings->mobileMailAddr), saved,
                                begun);
            else if (saved > 0)
                fault("the distribution record is gone");
        }
        return found;
    }

    QTemporaryDir m_root;
    fs::path m_home;
    std::vector<std::pair<std::string, QByteArray>> m_saved;
};

TEST_F(CrashSafety, EveryFileIsOneWholeGenerationAfterEachKill)
{
    // A fixed seed repeats the same kill times on every run.
    std::mt19937 random(20261211);
    std::uniform_int_distribution<int> life(kShortestLifeMs, kLongestLifeMs);
    uint32_t saved = 0;   // the last generation reported saved, over every run
    uint32_t begun = 0;   // the last generation begun, over every run
    int killsMidSave = 0; // kills after a "begin" without its "saved"
    int killsMixed = 0;   // kills that left files of two generations

    for (int kill = 0; kill < kKills; ++kill) {
        // A new saver starts for each kill in the same folders, so each look sees what every
        // earlier run left.
        QProcess saver;
        saver.setProcessEnvironment(Environment());
        saver.start(CRASH_SAVER_BINARY, {});
        ASSERT_TRUE(saver.waitForStarted());
        // On Unix, QProcess::kill sends SIGKILL, so the saver gets no chance to finish a write.
        QThread::msleep(life(random));
        saver.kill();
        ASSERT_TRUE(saver.waitForFinished(kFinishTimeoutMs));
        // A normal exit means the saver stopped before the kill, and the kill tested nothing.
        ASSERT_EQ(saver.exitStatus(), QProcess::CrashExit)
            << "the saver stopped by itself: " << saver.readAllStandardOutput().toStdString();

        bool midSave = false;
        // The output read after the kill holds "begin N" and "saved N" lines; mid(6) skips the
        // six-character prefix. For "begin 5", "saved 5", "begin 6", begun becomes 6, saved
        // becomes 5 and midSave ends true, so the files may hold 5 or 6.
        for (const QByteArray& line : saver.readAllStandardOutput().split('\n')) {
            if (line.startsWith("begin ")) {
                begun = std::max(begun, line.mid(6).toUInt());
                midSave = true;
            } else if (line.startsWith("saved ")) {
                // max keeps both counters, which span every run, from going back.
                saved = std::max(saved, line.mid(6).toUInt());
                midSave = false;
            }
        }
        killsMidSave += midSave ? 1 : 0;

        Generations found = LookAtFiles(saved, begun);
        killsMixed += found.seen.size() > 1 ? 1 : 0;
        for (const std::string& fault : found.faults)
            ADD_FAILURE() << "kill " << kill << " (saved " << saved << ", begun " << begun << "): " << fault;
        // The first kill with faults ends the loop, so the kills after it do not report one broken
        // state again.
        if (!found.faults.empty())
            break;
    }
    // Without one saved generation and one mixed kill, the checks above would never have met a
    // save cut off between files.
    EXPECT_GT(saved, 0u) << "the saver never finished a generation";
    EXPECT_GT(killsMixed, 0) << "no kill landed between two files of one save";
    // Temporaries of the saves that were cut short stay behind, hidden.
    size_t leftovers = 0;
    // Names starting with "." are counted as leftover temporaries; the count is only printed.
    for (const fs::path& folder : {GetUserPreferencesFolder(), GetUserSupportFolder(), GetHistoryFolder()}) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            leftovers += entry.path().filename().string().starts_with(".") ? 1 : 0;
    }
    std::printf("%d kills: %d during a save, %d left files of two generations; %u generations saved; "
                "%zu unfinished temporaries left\n",
                kKills, killsMidSave, killsMixed, saved, leftovers);
}

} // namespace

int main(int argc, char** argv)
{
    // The Qt application exists for the whole run, before any test starts a process.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
