// The spoken-news run: a worker task that starts the converter when needed,
// then for each item writes its text file, sends the settings and the file,
// and counts what failed. The task owns its copies of the items, so nothing
// it reads can go away while it waits for the converter.
#include "distribution/SpokenNews.h"

#include "distribution/AgentMessages.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/Tasks.h"

#include <cstdio>
#include <system_error>

namespace {

// The one run at work; empty between runs.
std::weak_ptr<SpokenRun> gSpokenRun;

const char* const kConvertFailedMessage = "Failed to transform text to sound.";

// The length of the UTF-8 sequence led by `lead`, 1 for a byte that leads none.
size_t SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    if (lead >= 0xE0)
        return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2)
        return 2;
    return 1;
}

} // namespace

std::string ReplaceUnicodePuncts(std::string_view text)
{
    std::string plain;
    plain.reserve(text.size());
    size_t units = 0;
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        size_t length = SequenceLength(lead);
        if (at + length > text.size())
            length = 1;
        const size_t characterUnits = length == 4 ? 2 : 1;
        if (units + characterUnits > kSpokenTextMaxUnits)
            break;
        units += characterUnits;
        // U+2010..U+2026 are E2 80 90 .. E2 80 A6.
        if (length == 3 && lead == 0xE2 && static_cast<unsigned char>(text[at + 1]) == 0x80) {
            const auto low = static_cast<unsigned char>(text[at + 2]);
            if (low >= 0x90 && low <= 0xA6) {
                const char32_t code = 0x2000 + (low - 0x80);
                if (code >= 0x201C && code <= 0x201E)
                    plain += '"';
                else if (code >= 0x2018 && code <= 0x201A)
                    plain += '\'';
                else if (code == 0x2010 || code == 0x2011)
                    plain += '-';
                else
                    plain += ' ';
                at += 3;
                continue;
            }
        }
        plain.append(text.substr(at, length));
        at += length;
    }
    return plain;
}

std::string MakeSpokenText(const SpokenItem& item)
{
    // The breaks make the converter pause after the headline and at the end.
    return ReplaceUnicodePuncts(item.headline + "\n\n\n\n\n" + item.text + "\n\n\n\n\n\n\n\n\n\n");
}

ConverterSettings MakeSpokenSettings(const SpokenItem& item, std::time_t now)
{
    std::tm local{};
    localtime_r(&now, &local);
    char date[32];
    std::snprintf(date, sizeof date, "%d/%d - %02d:%02d", local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
    return ConverterSettings{item.headline, item.site, date, item.language};
}

void SpokenRun::Stop()
{
    if (m_progress.ended || m_stopRequested)
        return;
    m_stopRequested = true;
    m_progress.status = SpokenRunStatus::kAborting;
    Tell();
}

void SpokenRun::Tell()
{
    if (m_observer)
        m_observer(m_progress);
}

struct SpokenRunTask {
    static WorkerTask Run(std::shared_ptr<SpokenRun> run)
    {
        SpokenProgress& progress = run->m_progress;
        const SpokenRunOptions& options = run->m_options;
        run->Tell();

        const bool ready =
            co_await AwaitAgentRunning(options.converterProgram, kCreatorSaffrel, options.converterStartTicks);
        if (!ready) {
            LogFailure("the converter %s could not be started: no news spoken", options.converterProgram.c_str());
            progress.converterMissing = true;
            progress.errorMessage = kConvertFailedMessage;
            progress.errors = progress.total;
            progress.done = progress.total;
        }

        const std::filesystem::path folder =
            options.textFolder.empty() ? GetUserSupportFolder() / "spoken" : options.textFolder;
        std::error_code error;
        std::filesystem::create_directories(folder, error);

        for (size_t index = 0; ready && index < run->m_items.size() && !run->m_stopRequested; ++index) {
            const SpokenItem& item = run->m_items[index];
            progress.headline = item.headline;
            progress.step = 0;
            run->Tell();

            // A file per item: the converter reads it when the order comes,
            // and no later item can overwrite it before then.
            const std::filesystem::path textPath = folder / ("item-" + std::to_string(index + 1) + ".txt");
            OSStatus status = PutDataToFile(textPath, MakeSpokenText(item));
            if (status != kNoErr) {
                LogFailure("cannot write the text of \"%s\" to %s (%d)", item.headline.c_str(), textPath.c_str(),
                           int(status));
                progress.errorMessage = "The text could not be written.";
            } else {
                progress.step = 1;
                run->Tell();
                // The converter: its settings for this item, then the file;
                // the second answer comes when the track is filed.
                status = co_await SetConverterParams(
                    MakeConverterSettingsList(MakeSpokenSettings(item, std::time(nullptr))));
                if (status == kNoErr)
                    status = co_await RunConverter(textPath.string());
                if (status != kNoErr)
                    progress.errorMessage = kConvertFailedMessage;
                DeleteFile(textPath);
            }
            if (status != kNoErr)
                ++progress.errors;
            ++progress.done;
        }

        progress.stopped = run->m_stopRequested;
        progress.status = progress.errors == progress.total && !progress.stopped ? SpokenRunStatus::kFailed
                                                                                 : SpokenRunStatus::kFinished;
        progress.headline.clear();
        progress.ended = true;
        gSpokenRun.reset();
        run->Tell();
    }
};

std::shared_ptr<SpokenRun> StartSpokenNews(std::vector<SpokenItem> items, SpokenObserver observer,
                                           SpokenRunOptions options)
{
    if (items.empty())
        return nullptr;
    if (IsSpokenNewsRunning()) {
        LogInfo("spoken news are being made already: the new run is refused");
        return nullptr;
    }
    auto run = std::make_shared<SpokenRun>();
    run->m_items = std::move(items);
    run->m_observer = std::move(observer);
    run->m_options = std::move(options);
    run->m_progress.total = run->m_items.size();
    gSpokenRun = run;
    StartWorkerTask(SpokenRunTask::Run(run));
    return run;
}

bool IsSpokenNewsRunning()
{
    return !gSpokenRun.expired();
}
