// The visited pages: the newest first, each address once, the last 100,
// listed by local day, saved and read back, and a damaged file kept aside.
#include "web/WebHistory.h"

#include "support/ScratchSpace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// 2026-03-10 09:00 UTC, and a day's length.
constexpr int64_t kMorning = 1773133200;
constexpr int64_t kDay = 24 * 60 * 60;

class WebHistoryTest : public testing::Test {
protected:
    void SetUp() override { InitWebHistory(); }
    void TearDown() override { InitWebHistory(); }

    ScratchFolder fHome;
    ScopedVariable fData{"XDG_DATA_HOME", (fHome / "data").string()};
    ScopedTimeZone fZone{"UTC0"};
};

std::vector<std::string> Addresses()
{
    std::vector<std::string> urls;
    for (const WebVisit& visit : WebVisits())
        urls.push_back(visit.url);
    return urls;
}

} // namespace

TEST_F(WebHistoryTest, VisitsAreKeptNewestFirstAndOnceEach)
{
    NoteWebVisit("http://a.test/", "A", kMorning);
    NoteWebVisit("https://b.test/", "", kMorning + 60);
    NoteWebVisit("file:///tmp/item.html", "generated", kMorning + 61);
    NoteWebVisit("data:text/html,x", "text", kMorning + 62);
    NoteWebVisit("http://a.test/", "A again", kMorning + 120);
    NoteWebVisitTitle("https://b.test/", "B\tand\nbreak");
    EXPECT_EQ(Addresses(), (std::vector<std::string>{"http://a.test/", "https://b.test/"}));
    EXPECT_EQ(WebVisits()[0].title, "A again");
    EXPECT_EQ(WebVisits()[0].time, kMorning + 120);
    EXPECT_EQ(WebVisits()[1].title, "B and break");

    InitWebHistory();
    EXPECT_EQ(Addresses(), (std::vector<std::string>{"http://a.test/", "https://b.test/"}));
    EXPECT_EQ(WebVisits()[1].title, "B and break");
}

TEST_F(WebHistoryTest, OnlyTheLastHundredStay)
{
    for (int64_t at = 0; at < int64_t(kWebHistoryLimit) + 5; ++at)
        NoteWebVisit("http://site.test/" + std::to_string(at), "page", kMorning + at);
    ASSERT_EQ(WebVisits().size(), kWebHistoryLimit);
    EXPECT_EQ(WebVisits().front().url, "http://site.test/104");
    EXPECT_EQ(WebVisits().back().url, "http://site.test/5");
    InitWebHistory();
    EXPECT_EQ(WebVisits().size(), kWebHistoryLimit);
}

TEST_F(WebHistoryTest, DaysGroupVisitsNewestDayFirst)
{
    NoteWebVisit("http://old.test/", "Old", kMorning - kDay);
    NoteWebVisit("http://first.test/", "First", kMorning);
    NoteWebVisit("http://late.test/", "Late", kMorning + 14 * 60 * 60);
    std::vector<WebVisitDay> days = OrderedWebVisitDays();
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].year, 2026);
    EXPECT_EQ(days[0].month, 3);
    EXPECT_EQ(days[0].day, 10);
    ASSERT_EQ(days[0].visits.size(), 2u);
    EXPECT_EQ(days[0].visits[0].title, "Late");
    EXPECT_EQ(days[0].visits[1].title, "First");
    EXPECT_EQ(days[1].day, 9);
    EXPECT_EQ(days[1].visits[0].title, "Old");
}

TEST_F(WebHistoryTest, DamagedLinesAreLeftAndTheFileKeptAside)
{
    std::filesystem::path file = GetWebHistoryFile();
    std::filesystem::create_directories(file.parent_path());
    const std::string bytes = "1773133200\thttp://a.test/\tA\nnot a time\thttp://b.test/\tB\n"
                              "1773133200\tjavascript:alert(1)\tC\n1773133200\thttp://d.test/";
    WriteBytes(file, bytes);
    InitWebHistory();
    EXPECT_EQ(Addresses(), (std::vector<std::string>{"http://a.test/"}));
    EXPECT_EQ(ReadBytes(file), bytes);
    EXPECT_EQ(ReadBytes(file.string() + ".damaged"), bytes);
}
