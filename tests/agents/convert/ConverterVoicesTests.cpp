// The converter's choices that need no program: the voice for a language
// tag or a script, reading espeak-ng's voice list, and the track's name.
#include "agents/convert/ConverterVoices.h"
#include "agents/convert/SpeechConverter.h"

#include <gtest/gtest.h>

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
