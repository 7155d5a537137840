/*
 * Checks how a language is recognized from menu text: the text is cut into lower-case lines, the
 * lines are compared with the words of each language, and the best match of at least two lines
 * wins. The slot name lookups are checked separately.
 */
#include "engine/app/host/language_probes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvo::app::language_probes {
namespace {

// A carriage return ends a line by itself, so "Load GAME\r  x  " is two lines. Spaces at either
// end are kept, and the second argument caps how many lines come back.
TEST(LanguageProbes, LinesDropBlankLinesAndMakeCapitalsSmall) {
  EXPECT_EQ(Lines("NEW Game\r\n\r\n\nLoad GAME\r  x  \n", 10),
            (std::vector<std::string>{"new game", "load game", "  x  "}));
  EXPECT_EQ(Lines("a\nb\nc\nd", 2), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Lines("a\nlast without end", 5), (std::vector<std::string>{"a", "last without end"}));
  EXPECT_EQ(Lines("\xC9T\xC9\n", 5), (std::vector<std::string>{"\xC9t\xC9"}));  // only A-Z change
  EXPECT_TRUE(Lines("", 5).empty());
}

TEST(LanguageProbes, RecognizeTable) {
  const struct {
    const char* text;
    const char* language;
  } cases[] = {
      {"new game\nload game\nsound options\n", "english"},
      {"new game\nsomething\n", ""},  // one matching line is not enough
      {"new game\nload game\nnouvelle partie\nlangue\n", "english"},  // a tie goes to the earlier
      {"nouvelle partie\nlangue\nnew game\n", "french"},
      {"graphic options and more\nwidescreen\n", "english"},  // a word of 6 or more begins a line
      {"aus und ein\nnein danke\nsprache\n", ""},             // short words must be the whole line
      {"aus\nein\n", "german"},
      {"NEW GAME\r\nLOAD GAME\r\n", "english"},
      {"nieuw spel\ntaal\nterug\n", "dutch"},
      {"op\nidioma\n", "portuguese"},  // "idioma" is Spanish too: the earlier wins
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Recognize(c.text, nullptr), c.language) << c.text;
}

TEST(LanguageProbes, SampleIsTheTenthLineAndOnlyFortyLinesCount) {
  std::string text;
  // The doubled newline puts a blank line after each of the nine; were blanks counted, the sample
  // would not be empty here.
  for (int i = 1; i <= 9; ++i) text += "Line " + std::to_string(i) + "\n\n";
  std::string sample = "kept?";
  Recognize(text, &sample);
  EXPECT_EQ(sample, "");
  Recognize(text + "Tenth LINE\nnew game\n", &sample);
  EXPECT_EQ(sample, "tenth line");

  std::string late;
  for (int i = 0; i < 40; ++i) late += "filler\n";
  EXPECT_EQ(Recognize(late + "new game\nload game\n", nullptr), "");
  EXPECT_EQ(Recognize("new game\n" + late.substr(14) + "load game\n", nullptr), "english");
}

TEST(LanguageProbes, SlotsAndSlotNames) {
  EXPECT_EQ(PalSlots(),
            (std::vector<std::string>{"English", "French", "German", "Spanish", "Italian"}));
  EXPECT_EQ(LanguageOfSlotName("American"), "english");
  EXPECT_EQ(LanguageOfSlotName("FRENCH"), "french");
  // The order of this list matters, since a tie goes to the earlier language.
  EXPECT_EQ(Tells().front().name, std::string("english"));
}

}  // namespace
}  // namespace orvo::app::language_probes
