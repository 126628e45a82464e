// The converter's choices that need no program: the voice for a language
// tag or a script, reading espeak-ng's voice list, the track's name, and
// reading an order's text file.
#include "agents/convert/ConverterVoices.h"
#include "agents/convert/SpeechConverter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::set<std::string> kVoices{"de", "en", "en-us", "pt-br", "pt", "ru", "el", "cmn", "ja", "ar"};

} // namespace

TEST(ConverterVoices, TheFeedsLanguageComesFirstThenTheScript)
{
    struct Case {
        const char* language;
        const char* text;
        const char* voice;
    } const cases[] = {
        {"de", "Hello world", "de"},                 // the tag wins over the script
        {"en_US", "Hi", "en-us"},                    // underscore and case as feeds write them
        {"PT-br", "Olá", "pt-br"},                   // the whole tag when there is a voice for it
        {"pt-PT", "Olá", "pt"},                      // else its first part
        {"xx-yy", "Привет, мир", "ru"},              // an unknown tag: the script decides
        {"", "Καλημέρα κόσμε", "el"},                // Greek
        {"", "新聞です", "ja"},                      // kana among Han: Japanese
        {"", "新闻报道", "cmn"},                     // Han alone
        {"", "שלום עולם", "en"},                     // Hebrew, but no Hebrew voice here
        {"", "12345 !?", "en"},                      // no letters at all
        {"", "Mostly English with один word", "en"}, // the script of most letters
        {"", "\xFF\xFE broken \xC3", "en"},          // bytes that are no UTF-8 are skipped
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseVoice(c.language, c.text, kVoices), c.voice) << c.language << " / " << c.text;
    EXPECT_EQ(ChooseVoice("", "Hello", {}), "") << "no voices known: espeak-ng's default";
}

TEST(ConverterVoices, TheVoiceListIsReadFromItsSecondColumn)
{
    const char* listing = "Pty Language       Age/Gender VoiceName          File                 Other Languages\n"
                          " 5  af              --/M      Afrikaans          gmw/af\n"
                          " 2  en-GB-scotland  --/M      English_(Scotland) gmw/en-GB-scotland  (en 4)\n"
                          "\n"
                          "garbage line\n"
                          " 5  cmn             --/M      Chinese_(Mandarin) sit/cmn             (zh-cmn 5)(zh 5)\n";
    EXPECT_EQ(ParseEspeakVoiceList(listing),
              (std::set<std::string>{"af", "en-gb-scotland", "en", "cmn", "zh-cmn", "zh"}));
}

TEST(ConverterVoices, TrackNamesStayInTheirFolder)
{
    struct Case {
        const char* site;
        const char* title;
        const char* name;
    } const cases[] = {
        {"Site", "Title", "Site - Title"},
        {"", "Title", "Title"},
        {"Site", "  ", "Site"},
        {"", "", "Spoken News"},
        {"..", "", "Spoken News"},
        {"a/b", "../../etc/passwd", "a-b - ..-..-etc-passwd"},
        {"Café", "Новости", "Café - Новости"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeTrackName({c.title, c.site, "", ""}), c.name) << c.site << " / " << c.title;
}

TEST(SpokenTextFiles, ATextIsReadCleanedOrRefusedWithItsReason)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("varnoke-spoken-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto Write = [&folder](const char* name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return folder / name;
    };
    struct Case {
        const char* what;
        std::filesystem::path path;
        std::string text;   // when read
        std::string reason; // when refused
        OSStatus status;
    };
    const Case cases[] = {
        {"a headline", Write("news.txt", "Rain in Spain\nmostly on the plain"), "Rain in Spain\nmostly on the plain",
         "", kNoErr},
        {"control characters are dropped", Write("bell.txt", "Bell\x07 rings"), "Bell rings", "", kNoErr},
        {"no such file", folder / "gone.txt", "", "no text file at " + (folder / "gone.txt").string(),
         kFileNotFoundErr},
        {"a folder", folder, "", "no text file at " + folder.string(), kFileNotFoundErr},
        {"an empty file", Write("empty.txt", ""), "", "the text is empty", kParamErr},
        {"only white space", Write("blank.txt", " \n\t\r\n"), "", "the text is empty", kParamErr},
        {"too long", Write("long.txt", std::string(kMaximumSpokenTextBytes + 1, 'a')), "",
         "a text of " + std::to_string(kMaximumSpokenTextBytes + 1) + " bytes, more than " +
             std::to_string(kMaximumSpokenTextBytes),
         kParamErr},
    };
    for (const Case& c : cases) {
        const Result<std::string> text = ReadSpokenTextFile(c.path);
        EXPECT_EQ(text.Status(), c.status) << c.what;
        EXPECT_EQ(text.Reason(), c.reason) << c.what;
        if (text) {
            EXPECT_EQ(*text, c.text) << c.what;
        }
    }
    std::filesystem::remove_all(folder);
}
