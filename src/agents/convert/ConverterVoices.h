// Which espeak-ng voice speaks a text: the feed's language where espeak-ng
// has a voice for it, else a language guessed from the script the text is
// mostly written in, else English.
#pragma once

#include <set>
#include <string>
#include <string_view>

// The voice names of `espeak-ng --voices` output (its second column, "de",
// "pt-br", "cmn", and the other languages a voice speaks, "(en 2)"), lower
// case. Lines that are no voice are skipped.
std::set<std::string> ParseEspeakVoiceList(std::string_view listing);

// The language most letters of the UTF-8 `text` belong to, as a voice name:
// "ru" for Cyrillic, "el" Greek, "he" Hebrew, "ar" Arabic, "hi" Devanagari,
// "th" Thai, "ja" kana, "ko" Hangul, "cmn" Han without kana, "en" Latin;
// empty when the text has no letters of these scripts. Broken UTF-8 bytes
// are skipped.
std::string GuessLanguageFromScript(std::string_view text);

// The voice for `language` (a tag like "pt-BR", "en_US" or "DE"; may be
// empty) among `voices`: the whole tag, then its first part; failing both,
// the voice of the text's script; failing that "en" (or, with no "en"
// either, empty: espeak-ng's own default).
std::string ChooseVoice(std::string_view language, std::string_view text, const std::set<std::string>& voices);
