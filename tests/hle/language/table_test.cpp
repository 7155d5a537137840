/*
 * Checks how the language table is worked out from a disc's slots and the settings, and how a
 * choice from the menu is stored. Disc() writes an image and a slot table, and Resolve() then
 * builds text rows, speech rows and the selected row of each, with a note on how it was chosen.
 * The result is kept, so a test that changes settings_ must call Publish(), which also resets the
 * table. Row numbers and bank numbers are separate: rows are sorted for the menu, banks count the
 * slots.
 */
#include "hle/language/table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/whole_file.h"
#include "game/guest_map.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/mod_disc.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/hle/disc/disc_fixture.h"
#include "tests/hle/language/language_fixture.h"

namespace qr::language {
namespace {

// The European slots: english, french, german with voices, spanish text only, no italian.
const std::vector<Slot> kEurope = {{"English", kEnglish, true},
                                   {"French", kFrench, true},
                                   {"German", kGerman, true},
                                   {"Spanish", "x", false},
                                   {"Italian", "", false}};

TEST_F(LanguageTable, RowsFromTheDisc) {
  // English stands in slot 1 on purpose, and German has no voice file, so rows, banks and speech
  // rows cannot be mistaken for one another.
  Disc({{"French", kFrench, true}, {"English", kEnglish, true}, {"German", kGerman, false}});
  const Table& t = Resolve();
  ASSERT_EQ(t.banks.size(), 3u);
  ASSERT_EQ(TextCount(), 3);
  EXPECT_EQ(TextLabel(0), "english");  // english first, the others in slot order
  EXPECT_EQ(TextLabel(1), "french");
  EXPECT_EQ(TextLabel(2), "german");
  EXPECT_EQ(TextLabel(3), "");
  EXPECT_EQ(TextLabel(-1), "");
  ASSERT_EQ(SpeechCount(), 2);
  EXPECT_EQ(t.speech[0].voice_file, "Zorbi6\\English.mb");
  EXPECT_EQ(SpeechLabel(1), "french");
  EXPECT_EQ(TextSelected(), 0);
  // Text row 0 is english, whose bank is its slot number, 1.
  EXPECT_EQ(TextBank(), 1);
  // The code belongs to the language and not to the slot: English gives 1 from slot 1 here, and
  // also from slot 0 on the European disc.
  EXPECT_EQ(ConsoleLanguage(), 1);
}

TEST_F(LanguageTable, RequestsByName) {
  const struct {
    const char* text;
    const char* speech;
    // The older single setting. "English+French" means text and speech; a lone name stands for
    // both, and for spanish, which has no voices, the speech falls back to english.
    const char* legacy;
    const char* text_label;
    const char* speech_label;
    const char* text_how;
    const char* speech_how;
    // Follows the speech row: french text with english voices gives 1, english text with german
    // voices gives 4.
    int32_t console;
  } cases[] = {
      {"", "", "English+French", "english", "french", "name", "name", 2},
      {"", "", "spanish", "spanish", "english", "name", "the pairing of 'spanish'", 1},
      {"dutch", "", "", "english", "english", "no text language 'dutch' on this disc: english",
       "name", 1},
      {"", "German", "", "english", "german", "name", "name", 4},
      {"french", "italian", "", "french", "english", "name",
       "no speech language 'italian' on this disc: english", 1},
  };
  for (const auto& c : cases) {
    Disc(kEurope);
    settings_.text_language = c.text;
    settings_.speech_language = c.speech;
    settings_.language = c.legacy;
    Publish();
    const Table& t = Resolve();
    ASSERT_GE(t.text_selected, 0);
    ASSERT_GE(t.speech_selected, 0);
    EXPECT_EQ(t.text[t.text_selected].label, c.text_label) << c.legacy << c.text;
    EXPECT_EQ(t.speech[t.speech_selected].label, c.speech_label) << c.legacy << c.speech;
    EXPECT_EQ(t.text_how, c.text_how);
    EXPECT_EQ(t.speech_how, c.speech_how);
    EXPECT_EQ(ConsoleLanguage(), c.console) << c.legacy << c.text << c.speech;
  }
}

TEST_F(LanguageTable, LegacyPairFallsBackByBank) {
  // The text rows are given as label, bank and pack; an empty pack marks a row of the disc.
  const std::vector<TextLanguage> text = {{"french", 1, ""}, {"german", 2, ""}};
  const std::vector<SpeechLanguage> speech = {{"english", 0, ""}, {"german", 2, ""}};
  const struct {
    const char* name;
    const char* text;
    const char* speech;
  } cases[] = {
      {"french", "french", "english"},    // no french voices: english
      {"english", "english", "english"},  // no english text row, none of its bank: the name stays
      {"German", "german", "german"},
      {"a+b+c", "a", "b+c"},
  };
  // "a+b+c" is split at its first plus, and the halves are not looked up in the rows.
  for (const auto& c : cases) {
    std::string t, s;
    LegacyPair(text, speech, c.name, &t, &s);
    EXPECT_EQ(t, c.text) << c.name;
    EXPECT_EQ(s, c.speech) << c.name;
  }
  // Without an english row the bank decides, passing over pack rows.
  std::string t, s;
  // No text row is called german, so the bank of the german voices, 2, is looked for. klingon has
  // it but comes from a pack, so dutch is taken.
  LegacyPair({{"french", 1, ""}, {"klingon", 2, "pack"}, {"dutch", 2, ""}}, {{"german", 2, ""}},
             "german", &t, &s);
  EXPECT_EQ(t, "dutch");
  EXPECT_EQ(s, "german");
  // The reverse way: french text has bank 1, there are neither french nor english voices, and
  // italian is the speech row with bank 1.
  LegacyPair({{"french", 1, ""}}, {{"spanish", 3, ""}, {"italian", 1, ""}}, "french", &t, &s);
  EXPECT_EQ(s, "italian");
}

TEST_F(LanguageTable, ForcedSlots) {
  Disc(kEurope);
  // Slot 3 is Spanish, which has text but no voices, so the text bank is forced while no speech
  // row can be selected.
  settings_.language_bank = 3;
  Publish();
  EXPECT_EQ(TextBank(), 3);
  EXPECT_EQ(Resolve().requested_text, "slot 3");
  EXPECT_EQ(Resolve().text_how, "raw slot 3");
  EXPECT_EQ(Resolve().speech_how, "raw slot 3");
  EXPECT_EQ(SpeechSelected(), -1);  // no spanish voices
  EXPECT_EQ(ConsoleLanguage(), 3);

  settings_.language_bank = 4;  // no bank there: ignored
  Publish();
  EXPECT_EQ(Resolve().forced_slot, -1);
  EXPECT_EQ(TextBank(), 0);

  // -1 means that no bank is forced, which leaves the console code to pick the slot: code 4 is
  // German, slot 2.
  settings_.language_bank = -1;
  settings_.console_language = 4;
  Publish();
  EXPECT_EQ(Resolve().forced_slot, 2);
  EXPECT_EQ(Resolve().slot_how, "console code 4 -> slot 2");
  EXPECT_EQ(ConsoleLanguage(), 4);
  EXPECT_EQ(RowTitle(0), "textsprache");
  EXPECT_EQ(RowTitle(1), "sprachausgabe");

  settings_.console_language = 1;
  Publish();
  EXPECT_EQ(Resolve().forced_slot, 0);
  EXPECT_EQ(Resolve().slot_how, "console code 1 -> slot 0");

  // A name set: the code forces nothing and the rows decide.
  settings_.console_language = 4;
  settings_.text_language = "french";
  Publish();
  EXPECT_EQ(Resolve().forced_slot, -1);
  EXPECT_EQ(ConsoleLanguage(), 1);  // the english speech row's bank
  EXPECT_EQ(TextBank(), 1);
}

TEST_F(LanguageTable, SelectWritesBothKeysAndDropsTheLegacyOne) {
  Disc(kEurope);
  // The file starts with the older key, so that its removal can be seen below.
  ASSERT_TRUE(fixtures::WriteBytes(dir_ / "orvo.ini", "game.language = french\n"));
  settings_.settings_path = dir_ / "orvo.ini";
  settings_.language_bank = 2;
  settings_.language = "french";
  Publish();
  // The forced slot 2 has selected the german voices. Choosing a text must keep them, so
  // SelectText writes both keys and not just its own.
  ASSERT_EQ(SpeechSelected(), 2);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(SelectText(1));
  std::string log = testing::internal::GetCapturedStderr();
  const std::string ini = Ini();
  EXPECT_NE(ini.find("game.text_language = french"), std::string::npos) << ini;
  EXPECT_NE(ini.find("game.speech_language = german"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("game.language ="), std::string::npos) << ini;
  EXPECT_NE(log.find("[quillrun] language: game.text_language = french, game.speech_language = "
                     "german written to " +
                     dir_ / "orvo.ini"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[quillrun] language: disc slots"), std::string::npos);
  EXPECT_EQ(GetSettings().text_language, "french");
  EXPECT_EQ(GetSettings().speech_language, "german");
  // The forced bank is cleared as well; otherwise slot 2 would go on overriding the french just
  // chosen.
  EXPECT_EQ(GetSettings().language_bank, -1);
  EXPECT_EQ(Resolve().forced_slot, -1);
  EXPECT_EQ(TextBank(), 1);

  // Out of range: refused with its line, nothing changed.
  testing::internal::CaptureStderr();
  // The European disc has three speech rows, 0 to 2.
  EXPECT_FALSE(SelectSpeech(7));
  log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log,
            "[quillrun] language: the Options menu named speech language 7, which this disc has no "
            "row for\n");
  EXPECT_EQ(SpeechSelected(), 2);
}

TEST_F(LanguageTable, SelectWithNoSpeechChosenPicksEnglishAndAnEmptyPathWritesNothing) {
  Disc(kEurope);
  settings_.language_bank = 3;  // spanish: no speech row chosen
  Publish();
  ASSERT_EQ(SpeechSelected(), -1);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(SelectText(2));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(SpeechLabel(SpeechSelected()), "english");
  EXPECT_EQ(Resolve().speech_how, "options menu");
  // With no settings path the choice lives in the published settings alone, and no "written" line
  // may claim otherwise.
  EXPECT_EQ(log.find("written"), std::string::npos) << log;
  // rfind with position 0 tests that the log begins with this text, so nothing is printed ahead of
  // the table's line.
  EXPECT_EQ(log.rfind("[quillrun] language: disc slots", 0), 0u) << log;
  EXPECT_EQ(GetSettings().speech_language, "english");
}

TEST_F(LanguageTable, NoDiscImage) {
  // Without a disc the answer comes from the console code: 9 is not taken and gives 1, while 5
  // below is passed through.
  settings_.console_language = 9;
  Publish();
  EXPECT_EQ(Describe(), "language: no banks enumerated (no disc image); Language() answers 1");
  EXPECT_EQ(TextBank(), -1);
  EXPECT_EQ(TextSelected(), -1);
  settings_.console_language = 5;
  Publish();
  EXPECT_EQ(ConsoleLanguage(), 5);
  EXPECT_EQ(RowTitle(0), "text language");
  EXPECT_EQ(RowTitle(2), "");
}

TEST_F(LanguageTable, RowTitles) {
  // Dutch is a full language of this disc, yet there are no Dutch titles, so its rows keep the
  // English ones.
  Disc({{"English", kEnglish, true},
        {"German", kGerman, true},
        {"Dutch", "Nieuw spel\nTaal\n", true}});
  const struct {
    const char* text;
    const char* row0;
    const char* row1;
  } cases[] = {{"german", "textsprache", "sprachausgabe"},
               {"dutch", "text language", "speech language"},
               {"english", "text language", "speech language"}};
  for (const auto& c : cases) {
    settings_.text_language = c.text;
    Publish();
    EXPECT_EQ(RowTitle(0), c.row0);
    EXPECT_EQ(RowTitle(1), c.row1);
  }
}

TEST_F(LanguageTable, DescribeAndResetReadEverythingAgain) {
  // "plain text" does not reveal its language, so the French row takes its label from the slot
  // name and is marked "(slot name)" in the description.
  Disc({{"English", kEnglish, true}, {"French", "plain text", false}});
  EXPECT_EQ(Describe(),
            "language: disc slots [0 English: text english '', speech english "
            "(Zorbi6\\English.mb)] [1 French: text "
            "french (slot name) '', speech none]; text languages [english: text slot 0] [french: "
            "text slot 1]; "
            "speech languages [english: voice slot 0 (Zorbi6\\English.mb)]; requested text "
            "'english' speech "
            "'english' -> text english by name: text slot 0; speech english by name: voice slot 0; "
            "Language() 1");
  // The table stays as it was worked out until Reset.
  Settings s = GetSettings();
  s.text_language = "french";
  SetSettings(s);
  EXPECT_EQ(TextSelected(), 0);
  Reset();
  EXPECT_EQ(TextSelected(), 1);
  // A slot table naming something that is not letters ends the list: only English is asked for.
  std::memcpy(memory_->begin() + 0x500020, "Fr3nch", 7);
  Reset();
  EXPECT_EQ(Resolve().banks.size(), 1u);
}

TEST_F(LanguageTable, SlotNamesFromGuestMemory) {
  uint8_t* m = memory_->begin();
  const auto word = [&](uint32_t i, uint32_t value) {
    std::memcpy(m + guest::kGlobalLanguagesArray + 4 * i, &value, 4);
  };
  EXPECT_TRUE(ReadSlotNames().empty());
  std::memcpy(m + 0x500000, "English", 8);
  std::memset(m + 0x500100, 'A', 40);  // no NUL within 32 bytes
  // Fills 17 entries with the same name. Reading stops after 16, and repeated names are kept.
  for (uint32_t i = 0; i < 17; ++i) word(i, 0x500000);
  EXPECT_EQ(ReadSlotNames().size(), 16u);
  // A bad entry ends the list and what came before it is kept: entry 2 fails, so entries 0 and 1
  // remain.
  word(2, 0x500100);
  EXPECT_EQ(ReadSlotNames(), (std::vector<std::string>{"English", "English"}));
  word(1, 0x7FFFFFF0);  // outside guest memory
  EXPECT_EQ(ReadSlotNames(), (std::vector<std::string>{"English"}));
  word(1, 0);
  // The letters run to 0x500127 and a NUL follows in the cleared memory, but that is beyond the 32
  // bytes looked at. As the first entry fails, the list is empty.
  word(0, 0x500101);  // 39 letters: no NUL within 32 bytes
  EXPECT_TRUE(ReadSlotNames().empty());
}

}  // namespace
}  // namespace qr::language
