// The visited pages: module state, one file, saved after each change.
#include "web/WebHistory.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "web/WebText.h"

#include <charconv>
#include <ctime>
#include <system_error>

namespace {

// Newest first, at most kWebHistoryLimit visits. NoteWebVisit removes every earlier visit of the
// address it adds; a list read from the file is taken as it stands.
std::vector<WebVisit> gWebVisits;
// False when a damaged file could not be kept aside: saving would lose it.
bool gWebHistorySaveAllowed = true;

// Only these prefixes count, and the comparison is case-sensitive.
bool IsWebAddress(std::string_view url)
{
    return url.starts_with("http://") || url.starts_with("https://");
}

// The whole field must be a non-negative int64. For example, "12x", an empty field, "-5" and a
// number too large for int64 are all refused.
std::optional<int64_t> ReadTime(std::string_view text)
{
    int64_t time = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), time);
    if (error != std::errc() || end != text.data() + text.size() || time < 0)
        return std::nullopt;
    return time;
}

// Converts the UTC seconds to the local calendar. tm_year counts from 1900 and tm_mon from 0, so
// tm_mon 0 gives month 1.
void LocalDay(int64_t time, WebVisitDay& day)
{
    std::time_t when = static_cast<std::time_t>(time);
    std::tm local{};
    localtime_r(&when, &local);
    day.year = local.tm_year + 1900;
    day.month = local.tm_mon + 1;
    day.day = local.tm_mday;
}

} // namespace

/* ---- The file's text ---- */

WebHistoryText ReadWebHistoryText(std::string_view data)
{
    WebHistoryText text;
    ForEachTextLine(data, [&](std::string_view line) {
        // Lines past the limit are older visits a later list would drop anyway.
        if (line.empty() || text.visits.size() >= kWebHistoryLimit)
            return;
        size_t firstTab = line.find('\t');
        // The search for the second TAB runs only when a first one was found. Anything after the
        // second TAB, further TABs included, is the title.
        size_t secondTab = firstTab == std::string_view::npos ? firstTab : line.find('\t', firstTab + 1);
        if (secondTab == std::string_view::npos || !IsValidUTF8(line)) {
            ++text.damagedLines;
            return;
        }
        std::optional<int64_t> time = ReadTime(line.substr(0, firstTab));
        // For example, "5 TAB address TAB Page" gives time 5, the cleaned address and the title
        // "Page".
        std::optional<std::string> url = CleanWebAddress(line.substr(firstTab + 1, secondTab - firstTab - 1));
        // A readable line whose address is not http or https is counted as damaged too.
        if (!time || !url || !IsWebAddress(*url)) {
            ++text.damagedLines;
            return;
        }
        text.visits.push_back({CleanWebTitle(line.substr(secondTab + 1)), std::move(*url), *time});
    });
    return text;
}

std::string WriteWebHistoryText(const std::vector<WebVisit>& visits)
{
    std::string data;
    for (const WebVisit& visit : visits) {
        // Writes the time as plain decimal, the form ReadTime accepts.
        data += std::to_string(visit.time);
        data += '\t';
        data += visit.url;
        data += '\t';
        data += visit.title;
        data += '\n';
    }
    return data;
}

/* ---- The list ---- */

std::filesystem::path GetWebHistoryFile()
{
    return GetUserSupportFolder() / kWebHistoryFileName;
}

void InitWebHistory()
{
    gWebVisits.clear();
    gWebHistorySaveAllowed = true;
    std::filesystem::path file = GetWebHistoryFile();
    std::error_code error;
    // A missing file, or one whose existence cannot be checked, leaves an empty list with saving
    // allowed.
    if (!std::filesystem::exists(file, error))
        return;
    uintmax_t size = std::filesystem::file_size(file, error);
    // A file too large, or of unknown size, is not read. The list stays empty, and saving is
    // allowed only if the copy was made.
    if (error || size > kWebHistoryFileLimit) {
        gWebHistorySaveAllowed = KeepDamagedFileCopy(file);
        LogFailure("the visited pages file %s is not read: it is not a file of visits", file.c_str());
        return;
    }
    std::optional<std::string> data = GetDataFromFile(file);
    if (!data)
        return;
    WebHistoryText text = ReadWebHistoryText(*data);
    gWebVisits = std::move(text.visits);
    // The readable visits are kept. Saving is then allowed only when KeepDamagedFileCopy succeeds,
    // so the unread lines survive in the copy.
    if (text.damagedLines > 0) {
        gWebHistorySaveAllowed = KeepDamagedFileCopy(file);
        LogFailure("the visited pages file %s has %zu lines that are not visits", file.c_str(), text.damagedLines);
    }
}

void NoteWebVisit(std::string_view url, std::string_view title, int64_t time)
{
    std::optional<std::string> address = CleanWebAddress(url);
    // A refused address, or one that is not a web page, notes nothing and saves nothing.
    if (!address || !IsWebAddress(*address))
        return;
    // Every earlier visit of the address goes before the new one is put first, so the address
    // appears once at the front.
    std::erase_if(gWebVisits, [&](const WebVisit& visit) { return visit.url == *address; });
    gWebVisits.insert(gWebVisits.begin(), {CleanWebTitle(title), std::move(*address), time});
    // Only the oldest visits past the limit are dropped, because the new one sits at the front.
    if (gWebVisits.size() > kWebHistoryLimit)
        gWebVisits.resize(kWebHistoryLimit);
    SaveWebHistory();
}

void NoteWebVisitTitle(std::string_view url, std::string_view title)
{
    std::optional<std::string> address = CleanWebAddress(url);
    if (!address)
        return;
    std::string clean = CleanWebTitle(title);
    // The first match is the newest visit of the address. An empty title never erases a known one,
    // and an unchanged title causes no save.
    for (WebVisit& visit : gWebVisits) {
        if (visit.url != *address)
            continue;
        if (visit.title == clean || clean.empty())
            return;
        visit.title = std::move(clean);
        SaveWebHistory();
        return;
    }
}

const std::vector<WebVisit>& WebVisits()
{
    return gWebVisits;
}

std::vector<WebVisitDay> OrderedWebVisitDays()
{
    // The list is newest first, so one pass builds the days in order; a
    // clock set back makes a day appear twice rather than reorder visits.
    std::vector<WebVisitDay> days;
    for (const WebVisit& visit : gWebVisits) {
        WebVisitDay day;
        LocalDay(visit.time, day);
        // For example, visits on day 5, then 5, then 4 give two days holding two visits and one
        // visit. A clock set back could give 5, 4, 5, which makes three days.
        if (days.empty() || days.back().year != day.year || days.back().month != day.month ||
            days.back().day != day.day)
            days.push_back(std::move(day));
        days.back().visits.push_back(visit);
    }
    return days;
}

OSStatus SaveWebHistory()
{
    std::filesystem::path file = GetWebHistoryFile();
    // A refused save returns kPermissionErr without logging, unlike a failed write.
    if (!gWebHistorySaveAllowed)
        return kPermissionErr;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    OSStatus status = PutDataToFile(file, WriteWebHistoryText(gWebVisits));
    if (status != kNoErr)
        LogFailure("cannot save the visited pages to %s (%d)", file.c_str(), int(status));
    return status;
}
