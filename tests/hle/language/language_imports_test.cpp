// The language imports through the host functions the game module calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/guest_map.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/imports/host_functions.h"
#include "hle/language/table.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/mod_disc.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/hle/disc/disc_fixture.h"

namespace qr {
namespace {

// Guest address the labels are written to; the tests read it back as an offset from the start of
// guest memory.
constexpr uint32_t kBuffer = 0x600000;

// Gives each test a disc where the text and speech rows differ: English and German have text, but
// German alone has a voice file. A row number therefore means different languages in the two
// lists.
class LanguageImports : public ::testing::Test {
 protected:
  void SetUp() override {
    memory_ = &disctest::BoundMemory();
    memory_->Clear();
    Services::ResetForTest();
    std::string index, data;
    fixtures::BuildArchive({{"Language\\Code\\English.txt", "New Game\nLoad Game\n"},
                            {"Language\\Code\\German.txt", "Neues Spiel\nSprache\n"}},
                           &index, &data);
    fixtures::IsoWriter iso;
    iso.AddFile("ZORBI6/ZORBI.BH", index);
    iso.AddFile("ZORBI6/ZORBI.BD", data);
    iso.AddFile("ZORBI6/German.MB", "voice");
    ASSERT_TRUE(iso.Write(dir_ / "disc.iso"));
    Settings s;
    s.iso_path = dir_ / "disc.iso";  // no slot table in memory: the European slots
    SetSettings(s);
    // The worked-out table is kept until Reset, so this must follow SetSettings; otherwise a table
    // from an earlier test could answer.
    language::Reset();
  }
  void TearDown() override {
    Services::ResetForTest();
    language::Reset();
    SetSettings(Settings());
  }
  // Reads up to the first NUL, so it relies on the label call having ended its text with one.
  std::string Text(uint32_t address) {
    return reinterpret_cast<const char*>(memory_->begin() + address);
  }

  MainMemory* memory_ = nullptr;
  fixtures::TempDir dir_;
};

TEST_F(LanguageImports, AnswersAndLabels) {
  EXPECT_EQ(orve_system_text_language_count(), 2u);
  EXPECT_EQ(orve_system_speech_language_count(), 1u);
  EXPECT_EQ(orve_system_text_language_selected(), 0u);
  EXPECT_EQ(orve_system_speech_language_selected(), 0u);  // german voices are the only ones
  EXPECT_EQ(orve_system_language_text_bank(), 0u);
  EXPECT_EQ(orve_system_language(), 4u);  // told by the chosen speech row's bank

  const struct {
    uint32_t index;
    uint32_t size;
    const char* text;
  } cases[] = {
      {1, 64, "german"}, {1, 4, "ger"}, {5, 64, "language 5"}, {0xFFFFFFFF, 64, "language -1"}};
  for (const auto& c : cases) {
    // 80 bytes are filled because the check below looks at the byte just after the buffer, at most
    // kBuffer + 64. With size 4 the label is cut to "ger" and its NUL takes the fourth byte.
    std::memset(memory_->begin() + kBuffer, 'z', 80);
    orve_system_text_language_label(c.index, kBuffer, c.size);
    EXPECT_EQ(Text(kBuffer), c.text) << c.index;
    EXPECT_EQ(memory_->begin()[kBuffer + c.size], 'z');  // nothing past the buffer
  }
  std::memset(memory_->begin() + kBuffer, 'z', 8);
  orve_system_speech_language_label(0, kBuffer, 0);  // no room: nothing written
  EXPECT_EQ(memory_->begin()[kBuffer], 'z');
  orve_system_speech_language_label(0, 0x01FFFFFC, 64);  // past the memory's end: refused
  orve_system_speech_language_label(0, kBuffer, 64);
  EXPECT_EQ(Text(kBuffer), "german");
  // Row 1 is the speech title; it is in English because the selected text row is still english,
  // although the voices are German.
  orve_system_language_row_title(1, kBuffer, 64);
  EXPECT_EQ(Text(kBuffer), "speech language");
}

TEST_F(LanguageImports, ChoicesFromTheMenu) {
  testing::internal::CaptureStderr();
  orve_system_set_text_language(0xFFFFFFFF);  // negative: ignored without a line
  orve_system_set_text_language(1);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find("named text language"), std::string::npos) << log;
  EXPECT_EQ(orve_system_text_language_selected(), 1u);
  EXPECT_EQ(GetSettings().text_language, "german");
  // The titles follow the new text choice at once, with no Reset in between.
  orve_system_language_row_title(0, kBuffer, 64);
  EXPECT_EQ(Text(kBuffer), "textsprache");
  // Row and bank numbers differ: german is text row 1, as French has no text here, but it keeps
  // slot 2 of the European list.
  EXPECT_EQ(orve_system_language_text_bank(), 2u);
}

}  // namespace
}  // namespace qr
