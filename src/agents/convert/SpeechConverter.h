// The converter's work: a UTF-8 text spoken by espeak-ng into a WAV file,
// encoded by lame into an MP3 with title and artist tags, and filed in the
// user's music folder under Podcasts. Without lame the WAV is filed. The
// programs run with argument lists, never through a shell, and the event
// loop keeps running while they work.
#pragma once

#include "agents/common/AgentOrders.h"
#include "platform/Result.h"
#include "platform/Status.h"

#include <filesystem>
#include <functional>
#include <set>
#include <string>

// The most text one order speaks; a longer text file is refused.
constexpr size_t kMaximumSpokenTextBytes = 1024 * 1024;
// How long one program (espeak-ng or lame) may run before it is stopped.
constexpr int kSpeechStepLimitMilliseconds = 10 * 60 * 1000;

struct SpeechJob {
    std::string text;           // UTF-8
    ConverterSettings settings; // as they were when the order came
};

struct SpeechResult {
    OSStatus status = kNoErr;
    std::string reason;          // what failed, for the log and the reply
    std::filesystem::path track; // the file filed, on success
};

// $XDG_MUSIC_DIR, else the music folder named in user-dirs.dirs, else
// ~/Music; with "Podcasts" inside. Not created.
std::filesystem::path GetPodcastsFolder();

// The track's file name before its suffix: "<site> - <title>" (either alone
// when the other is empty, "Spoken News" when both are), made safe as a file
// name.
std::string MakeTrackName(const ConverterSettings& settings);

// The voices espeak-ng has, read once from `espeak-ng --voices`; empty when
// it cannot be run.
const std::set<std::string>& GetEspeakVoices();

// Reads the text file of an order: the UTF-8 text, never empty, or the
// reason it cannot be spoken: missing or not a regular file
// (kFileNotFoundErr), unreadable (kIOErr), larger than
// kMaximumSpokenTextBytes, empty or only white space (kParamErr).
Result<std::string> ReadSpokenTextFile(const std::filesystem::path& path);

// Speaks and files `job`; `done` is called once, from the event loop, when
// the track is filed or the work failed. The folder is created when missing.
// A track never replaces another: a taken name gets a number.
void ConvertTextToSpeech(SpeechJob job, std::function<void(const SpeechResult&)> done);
