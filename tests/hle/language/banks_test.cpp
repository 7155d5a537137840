/*
 * Writes a small disc image holding an archive index and its data, then checks which language
 * banks EnumerateFromDisc finds on it. A bank joins a slot name to a text in the archive: the
 * text's opening menu words decide the language, while the slot name decides the console code and
 * speech language. The later tests damage the index or the image to fix what is still listed and
 * which error is given.
 */
#include "hle/language/banks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/mod_disc.h"
#include "tests/fixtures/temp_dir.h"

namespace qr::language {
namespace {

using fixtures::ArchiveItem;

// The two texts end their lines differently, CRLF here and LF in the French one, and both must be
// recognised.
const char kEnglish[] = "New Game\r\nLoad Game\r\nSound Options\r\n";
const char kFrench[] = "Nouvelle partie\nCharger\nLangue\n";

// A disc of the archive pair (built from items, or the index given whole) and extra files.
class Banks : public ::testing::Test {
 protected:
  // raw_index replaces the built index while the data still comes from items, so a test can damage
  // the one and keep the other valid. An extra file whose content is "<dir>" becomes a folder of
  // that name.
  bool Enumerate(const std::vector<ArchiveItem>& items, const std::vector<std::string>& slots,
                 const std::map<std::string, std::string>& extra = {},
                 const std::string* raw_index = nullptr) {
    std::string index, data;
    fixtures::BuildArchive(items, &index, &data);
    fixtures::IsoWriter iso;
    iso.AddFile("ZORBI6/ZORBI.BH", raw_index ? *raw_index : index);
    iso.AddFile("ZORBI6/ZORBI.BD", data);
    for (const auto& [path, bytes] : extra) {
      if (bytes == "<dir>") {
        iso.AddDirectory(path);
      } else {
        iso.AddFile(path, bytes);
      }
    }
    const std::string image = dir_ / "disc.iso";
    if (!iso.Write(image)) return false;
    // Clears the message of an earlier call in the same test. banks_ is left to EnumerateFromDisc,
    // which empties it even when it fails.
    error_.clear();
    return EnumerateFromDisc(image, slots, &banks_, &error_);
  }

  fixtures::TempDir dir_;
  std::vector<Bank> banks_;
  std::string error_;
};

TEST_F(Banks, SlotsPairWithTextsWithoutCaseAndKeepTheirOwnNames) {
  ASSERT_TRUE(Enumerate(
      {{"Language\\Code\\ENGLISH.txt", kEnglish},
       {"Language\\Code\\French.txt", "no menu words here"},
       {"Other\\thing.bin", "x"},
       {"Language\\Code\\Italian.txt", kFrench}},
      {"English", "French", "German", "Italian"},
      {{"ZORBI6/ENGLISH.MB", "voice"}, {"ZORBI6/FRENCH.MB", ""}, {"ZORBI6/ITALIAN.MB", "<dir>"}}))
      << error_;
  // Four slots give three banks, because German has no text. slot_index stays the position in the
  // slot list, so Italian keeps 3 although it is the third bank.
  ASSERT_EQ(banks_.size(), 3u);
  EXPECT_EQ(banks_[0].slot_index, 0u);
  EXPECT_EQ(banks_[0].slot_name, "English");
  EXPECT_EQ(banks_[0].language, "english");
  EXPECT_TRUE(banks_[0].recognized);
  EXPECT_TRUE(banks_[0].has_speech);
  EXPECT_EQ(banks_[0].console_language, 1);
  // Unrecognised text: the slot's name; an empty voice file gives no speech.
  EXPECT_EQ(banks_[1].slot_index, 1u);
  EXPECT_EQ(banks_[1].language, "french");
  EXPECT_FALSE(banks_[1].recognized);
  EXPECT_FALSE(banks_[1].has_speech);
  EXPECT_EQ(banks_[1].console_language, 2);
  // The German slot has no text; the Italian text reads as French; a folder is no voice file.
  EXPECT_EQ(banks_[2].slot_index, 3u);
  EXPECT_EQ(banks_[2].language, "french");
  // Speech language and console code follow the slot name, so they stay Italian even though the
  // text makes the language French.
  EXPECT_EQ(banks_[2].speech_language, "italian");
  EXPECT_EQ(banks_[2].console_language, 5);
  EXPECT_FALSE(banks_[2].has_speech);
}

// The folder prefix and the .txt suffix must match in case, unlike the slot name between them.
TEST_F(Banks, NamesThatAreNotBanks) {
  // Small-letter prefix, capital suffix: neither is a bank, so nothing is found.
  EXPECT_FALSE(Enumerate(
      {{"language\\code\\English.txt", kEnglish}, {"Language\\Code\\English.TXT", kEnglish}}, {}));
  EXPECT_TRUE(banks_.empty());
  EXPECT_EQ(error_,
            "no Language\\Code\\<slot>.txt bank in ZORBI.BH for any slot the executable names");
}

TEST_F(Banks, SlotNamesGiveConsoleCodesExactly) {
  ASSERT_TRUE(Enumerate(
      {{"Language\\Code\\American.txt", kEnglish}, {"Language\\Code\\FRENCH.txt", kFrench}},
      {"American", "FRENCH", "Spanish", "German"}));
  ASSERT_EQ(banks_.size(), 2u);
  EXPECT_EQ(banks_[0].console_language, 1);
  EXPECT_EQ(banks_[0].speech_language, "english");
  // The console code needs the slot name's exact spelling: "French" gives 2, but "FRENCH" gives 1.
  // The language is still French because it comes from the text.
  EXPECT_EQ(banks_[1].console_language, 1);  // "FRENCH" is not "French"
  EXPECT_EQ(banks_[1].language, "french");
}

TEST_F(Banks, AnEmptySlotListIsTheEuropeanOne) {
  ASSERT_TRUE(Enumerate(
      {{"Language\\Code\\Spanish.txt", "x"}, {"Language\\Code\\English.txt", kEnglish}}, {}));
  ASSERT_EQ(banks_.size(), 2u);
  // Banks come out in slot order, not archive order: Spanish is first in the archive but second
  // here.
  EXPECT_EQ(banks_[0].slot_name, "English");
  EXPECT_EQ(banks_[1].slot_name, "Spanish");
  EXPECT_EQ(banks_[1].slot_index, 3u);
  EXPECT_EQ(banks_[1].console_language, 3);
}

TEST_F(Banks, IndexBoundsAndDamage) {
  // Seven bytes are too few for an index and 0x100001 is one byte over 1 MiB. Both are reported
  // with the same message as a missing file.
  const std::string seven(7, '\1');
  EXPECT_FALSE(Enumerate({}, {}, {}, &seven));
  EXPECT_EQ(error_, "ZORBI6/ZORBI.BH or ZORBI.BD not on the disc");
  const std::string huge(0x100001, '\0');
  EXPECT_FALSE(Enumerate({}, {}, {}, &huge));
  EXPECT_EQ(error_, "ZORBI6/ZORBI.BH or ZORBI.BD not on the disc");

  // A cut index keeps the entries before the cut; a name length over 512 ends the scan.
  std::string index, data;
  // Just the index is used from this call. Enumerate builds the data again from the same items, so
  // the offsets in the index still fit it.
  fixtures::BuildArchive(
      {{"Language\\Code\\English.txt", kEnglish}, {"Language\\Code\\French.txt", kFrench}}, &index,
      &data);
  // An entry ends with 8 bytes of offset and size, so dropping 3 bytes damages the second entry
  // and leaves the first whole.
  std::string cut = index.substr(0, index.size() - 3);
  ASSERT_TRUE(Enumerate(
      {{"Language\\Code\\English.txt", kEnglish}, {"Language\\Code\\French.txt", kFrench}}, {}, {},
      &cut));
  ASSERT_EQ(banks_.size(), 1u);
  EXPECT_EQ(banks_[0].slot_name, "English");
  std::string long_name = index;
  // Start of the second entry's name length: a 4-byte header, then the first entry's 4-byte
  // length, 25-byte name and 8 bytes of offset and size, which makes 41. Writing 01 02 there in
  // little-endian order gives 0x0201, or 513, one over the limit.
  const size_t second = 4 + 4 + std::string("Language\\Code\\English.txt").size() + 8;
  long_name[second] = '\x01';
  long_name[second + 1] = '\x02';  // 513 and more
  ASSERT_TRUE(Enumerate(
      {{"Language\\Code\\English.txt", kEnglish}, {"Language\\Code\\French.txt", kFrench}}, {}, {},
      &long_name));
  EXPECT_EQ(banks_.size(), 1u);

  // A text whose offset lies past the data reads nothing: listed under its slot's name.
  std::string past;
  fixtures::BuildArchive({{"Language\\Code\\English.txt", kEnglish}}, &past, &data);
  // The last 8 bytes are the entry's offset and size. Setting the offset's three low bytes makes
  // it at least 0xFFFFFF, far beyond this small archive's data.
  past[past.size() - 8] = '\xff';
  past[past.size() - 7] = '\xff';
  past[past.size() - 6] = '\xff';
  ASSERT_TRUE(Enumerate({{"Language\\Code\\English.txt", kEnglish}}, {}, {}, &past));
  EXPECT_FALSE(banks_[0].recognized);
  EXPECT_EQ(banks_[0].language, "english");
}

TEST_F(Banks, OnlyTheOpeningIsRead) {
  // The menu words lie after 2,048 bytes of filler: not seen.
  std::string text = std::string(2048, 'x') + "\nnew game\nload game\n";
  // The filler ends at byte 2,048, so the first menu word starts just outside the part that is
  // read. The bank is still listed, with its language taken from the slot name.
  ASSERT_TRUE(Enumerate({{"Language\\Code\\German.txt", text}}, {}));
  EXPECT_FALSE(banks_[0].recognized);
  EXPECT_EQ(banks_[0].language, "german");
}

TEST_F(Banks, AnImageThatDoesNotOpen) {
  // A leftover bank from before the call, to prove that a failed call empties the list instead of
  // leaving old results in it.
  banks_.push_back(Bank());
  EXPECT_FALSE(EnumerateFromDisc(dir_ / "missing.iso", {}, &banks_, &error_));
  EXPECT_TRUE(banks_.empty());
  EXPECT_FALSE(error_.empty());
}

}  // namespace
}  // namespace qr::language
