// The pages visited in every web view (the description pane and the web
// windows): title, address and time, the last kWebHistoryLimit addresses,
// newest first, listed by day in the History menu. The engine keeps only
// each view's back and forward list, so the program keeps its own, in the
// file "Web History" of the support folder, saved atomically after each
// change. It lives beside, never inside, the news history folder, which the
// viewer empties on every save.
#pragma once

#include "platform/Status.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t kWebHistoryLimit = 100;
constexpr size_t kWebHistoryFileLimit = 1024 * 1024;
constexpr char kWebHistoryFileName[] = "Web History";

struct WebVisit {
    std::string title; // empty until the page gave one
    std::string url;
    int64_t time = 0; // seconds since 1970, UTC
};

// The visits of one local calendar day, newest first.
struct WebVisitDay {
    int year = 0;
    int month = 0; // 1 to 12
    int day = 0;   // 1 to 31
    std::vector<WebVisit> visits;
};

/* ---- The file's text ---- */

// One "time TAB address TAB title" line per visit, newest first. A line
// that is not one (no number, no address, not UTF-8) is counted and left.
struct WebHistoryText {
    std::vector<WebVisit> visits;
    size_t damagedLines = 0;
};
WebHistoryText ReadWebHistoryText(std::string_view data);
std::string WriteWebHistoryText(const std::vector<WebVisit>& visits);

/* ---- The list ---- */

// Empties the list and reads the file. A damaged file is copied aside as
// "Web History.damaged" (and logged) before anything may replace it; when
// no copy can be made the list stays unsaved for the run.
void InitWebHistory();
// A web page (http or https; other addresses are not pages the user
// visited) was shown at `time`: it becomes the newest visit, an earlier
// visit of the same address goes, and the oldest beyond the limit drop.
// Saves the file.
void NoteWebVisit(std::string_view url, std::string_view title, int64_t time);
// The page at `url` got its title: the newest visit of it takes it.
// Saves the file when that changed anything.
void NoteWebVisitTitle(std::string_view url, std::string_view title);
// Newest first.
const std::vector<WebVisit>& WebVisits();
// By local calendar day, newest day first.
std::vector<WebVisitDay> OrderedWebVisitDays();
OSStatus SaveWebHistory();
std::filesystem::path GetWebHistoryFile();
