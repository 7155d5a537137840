/*
 * Follows a translation pack from its text bank to what the guest can read of it. The TextBank
 * tests call the parser and the key functions directly. The LanguagePacks tests write a disc and
 * pack folders, let Load scan them and resolve the table, then check the printed line, the rows
 * and the imports. A pack is accepted when the English keys in its bank match the disc's own
 * English texts, so Bank() and EnglishDisc() must stay in step. Settings have to be filled in
 * before Load, because Load publishes them.
 */
#include "hle/language/packs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "hle/language/text_imports.h"
#include "hle/mods/folders.h"
#include "hle/mods/registry.h"
#include "tests/fixtures/font_writer.h"
#include "tests/fixtures/mod_folder.h"
#include "tests/hle/language/language_fixture.h"

namespace qr::language {
namespace {

using fixtures::ModFolder;

const char kAgentLab[] = "Agent one\nAgent two\n";
// Bank()'s Code texts as the parser hands them on: its line feeds have become CR LF, which makes
// 19 bytes.
const char kPackCode[] = "Neues\r\nLaden\r\nTon\r\n";

std::string Key(const std::string& text) { return mod::EnglishKey(text); }
// The key of the two English row titles joined by a line feed. A pack's port section must carry it
// for its titles to be used.
std::string PortKey() { return Key("text language\nspeech language"); }

// A bank translating the English disc: Code (3 texts) and AgentLab (2), then `more`.
std::string Bank(const std::string& code_key = Key(kEnglish),
                 const std::string& agentlab_key = Key(kAgentLab), const std::string& more = "") {
  // The default keys are those of the texts EnglishDisc() writes, so an unchanged bank is
  // accepted. The counts in the headers must equal the lines below them, or the parser refuses the
  // bank.
  return "@@ Code 3 " + code_key + "\nNeues\nLaden\nTon\n@@ AgentLab 2 " + agentlab_key +
         "\nAgent eins\nAgent zwei\n" + more;
}

std::string Font() {
  // The unchanged FontFile reads as a good font; it becomes a string because pack files are given
  // as strings.
  const std::vector<uint8_t> bytes = fixtures::FontFile().Bytes();
  return std::string(bytes.begin(), bytes.end());
}

// A pack of that folder whose language id is `id` (JSON text), its bank "bank.txt" and the
// further members and files given.
ModFolder Pack(const std::string& folder, const std::string& id, const std::string& bank,
               const std::string& members = "", std::map<std::string, std::string> files = {}) {
  files["bank.txt"] = bank;
  // The id goes into the JSON unescaped, so "a\\nb" in a case table reaches the JSON as an escape
  // and is read as a line feed.
  return ModFolder::Language(folder, "\"id\": \"" + id + "\", \"text_bank\": \"bank.txt\"" + members,
                             files);
}

// Adds an empty mods folder and a cleared mod registry to the disc and settings of LanguageTable.
// Both belong to the start of a case, since packs found by one scan would otherwise still be
// registered in the next.
class LanguagePacks : public LanguageTable {
 protected:
  void SetUp() override {
    LanguageTable::SetUp();
    mods::ResetForTest();
    mods::ResetFoldersForTest();
    mods_ = dir_ / "mods";
    std::filesystem::remove_all(mods_);  // a case table starts each case afresh
    // mkdir fails on a folder that exists, which is why the old one is removed first.
    ASSERT_EQ(::mkdir(mods_.c_str(), 0755), 0);
  }
  void TearDown() override {
    mods::ResetForTest();
    mods::ResetFoldersForTest();
    LanguageTable::TearDown();
  }
  // The English and French disc (English with its AgentLab text).
  void EnglishDisc() {
    // English is slot 0 and French slot 1. Only English gets an AgentLab text, as packs are
    // compared with the English texts alone.
    Disc({{"English", kEnglish, true, kAgentLab}, {"French", kFrench, true}});
  }
  // Writes the packs, scans the mods folder, publishes the settings and works the table out;
  // returns what was printed.
  std::string Load(const std::vector<ModFolder>& packs) {
    // The order matters: the folders must be on disk before the scan, and the scan must be done
    // before Resolve builds the rows. Publish in between drops any earlier table, so that Resolve
    // really works again.
    for (const ModFolder& p : packs) EXPECT_TRUE(p.Write(mods_)) << p.name;
    mods::ScanFolder(mods_);
    Publish();
    // Capturing starts after the scan, so the returned text holds what Resolve prints and nothing
    // the scan may print.
    testing::internal::CaptureStderr();
    Resolve();
    return testing::internal::GetCapturedStderr();
  }
  // Gives the text rows in menu order: the disc's rows first, then those added by packs.
  std::vector<std::string> Labels() {
    std::vector<std::string> labels;
    for (const TextLanguage& row : Resolve().text) labels.push_back(row.label);
    return labels;
  }

  std::string mods_;
};

TEST(TextBank, ParserMessages) {
  // A key is 64 characters long; the case with substr(1) has 63 and makes the whole header bad.
  const std::string key(64, 'a');
  const struct {
    const char* label;
    std::string bank;
    std::string error;
  } cases[] = {
      {"a text before any header", "hello\n@@ Code 1 " + key + "\nx\n",
       "text before the first section header"},
      {"an empty bank", "", "no section"},
      {"blank lines only", "\r\n\n\r", "no section"},
      {"a 63-character key", "@@ Code 1 " + key.substr(1) + "\nx\n",
       "bad section header '@@ Code 1 " + key.substr(1) + "'"},
      {"a missing count", "@@ Code " + key + "\n", "bad section header '@@ Code " + key + "'"},
      {"a control byte in the header is escaped", "@@ Co\x1b[2Jde 1\n",
       "bad section header '@@ Co\\x1b[2Jde 1'"},
      {"too few texts at the next header", "@@ Code 3 " + key + "\na\nb\n@@ x 0 " + key + "\n",
       "section Code has 2 texts, its header says 3"},
      {"too few texts at the end", "@@ Code 3 " + key + "\na\nb\n",
       "section Code has 2 texts, its header says 3"},
      {"too many texts", "@@ Code 1 " + key + "\na\nb\n", "section Code has 2 texts, its header says 1"},
  };
  // A section's count is checked when the section ends, at the next header or at the end of the
  // bank. "Code 3" followed by a and b therefore gives the same message, 2 texts against 3, in
  // both places.
  for (const auto& c : cases) {
    std::vector<mod::Section> sections;
    std::string error;
    EXPECT_FALSE(mod::ParseBank(c.bank, &sections, &error)) << c.label;
    EXPECT_EQ(error, c.error) << c.label;
  }
}

TEST(TextBank, SectionsAndLineEndings) {
  const std::string key(64, 'b');
  const std::string lf = "@@ Code 3 " + key + " a fourth token\nuno\n   \ndos\n@@ Port 0 " + key + "\n";
  // The same bank as above with CR LF, lone CR and blank lines mixed in and no line end after the
  // last header. Both must parse to the same sections.
  const std::string crlf =
      "\r\n@@ Code 3 " + key + " a fourth token\r\n\r\nuno\r\n   \r\n\n\ndos\r\r@@ Port 0 " + key;
  for (const std::string& bank : {lf, crlf}) {
    std::vector<mod::Section> sections;
    std::string error;
    ASSERT_TRUE(mod::ParseBank(bank, &sections, &error)) << error;
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].name, "Code");
    EXPECT_EQ(sections[0].count, 3u);
    EXPECT_EQ(sections[0].key, key);
    // Texts are stored with CR LF whatever the bank used, and the blank lines are gone; otherwise
    // the count of 3 would not fit.
    EXPECT_EQ(sections[0].texts, "uno\r\n   \r\ndos\r\n");  // a line of spaces is a text
    EXPECT_EQ(sections[1].name, "Port");
    EXPECT_EQ(sections[1].texts, "");
  }
  // A failure keeps what was read before it.
  std::vector<mod::Section> sections;
  // Section B promises one text and has none. It is kept in the list all the same, so a caller
  // must go by the return value and not by the sections. The error pointer may be null.
  EXPECT_FALSE(mod::ParseBank("@@ A 0 " + key + "\n@@ B 1 " + key + "\n", &sections, nullptr));
  EXPECT_EQ(sections.size(), 2u);
}

TEST(TextBank, EnglishKeysIgnoreLineEndingsAndBlankLines) {
  // The fixed digest pins the form of the text that is hashed. The comparisons below would still
  // hold if that form changed, but the keys in existing packs would no longer match.
  EXPECT_EQ(mod::EnglishKey("a\nb"),
            "7e18f737311b2dc3b2f269dd78396b0351f14fb66efa879f768cb23181883c78");
  EXPECT_EQ(mod::EnglishKey("\r\na\r\n\r\nb\r\n"), mod::EnglishKey("a\nb"));
  EXPECT_EQ(mod::EnglishKey("a\rb\n\n"), mod::EnglishKey("a\nb"));
  EXPECT_NE(mod::EnglishKey("a\n \nb"), mod::EnglishKey("a\nb"));  // a line of one space counts
  // Empty lines are dropped, while the spaces around a text belong to it and stay.
  EXPECT_EQ(mod::TextsOf("\nx\r\r\n y \n"), (std::vector<std::string>{"x", " y "}));
  EXPECT_EQ(mod::PortEnglish(), (std::vector<std::string>{"text language", "speech language"}));
}

TEST_F(LanguagePacks, AnAcceptedPackAddsItsRowAndAnswersTheImports) {
  EnglishDisc();
  // Names the pack's row in its final, lower-case form; the pack itself writes the id as
  // "Klingon".
  settings_.text_language = "klingon";
  const std::string err = Load({Pack("klingon", "Klingon", Bank())});
  EXPECT_EQ(err,
            "[quillrun] language packs: 1 row(s) [klingon: row 'klingon', 3 + 2 texts (made from "
            "this disc's English), the port's rows in English, font 0 bytes, left to right]\n");
  EXPECT_EQ(Labels(), (std::vector<std::string>{"english", "french", "klingon"}));
  const TextLanguage& row = Resolve().text[2];
  EXPECT_EQ(row.bank, 0);  // the English row's bank
  EXPECT_EQ(row.pack, "klingon");
  EXPECT_EQ(TextSelected(), 2);
  ASSERT_TRUE(mod::Active());
  EXPECT_FALSE(mod::RightToLeft());
  // Index 0 is the Code text and index 1 the AgentLab text; any other, such as 2 here, gives an
  // empty string.
  EXPECT_EQ(mod::Text(0), kPackCode);
  EXPECT_EQ(mod::Text(1), "Agent eins\r\nAgent zwei\r\n");
  EXPECT_EQ(mod::Text(2), "");
  EXPECT_EQ(mod::PortText(0), "");
  EXPECT_EQ(RowTitle(0), "text language");  // the English titles are kept
  // The size counts the bytes without a terminating NUL, 19 here.
  EXPECT_EQ(orve_system_language_text_size(0), std::strlen(kPackCode));
  EXPECT_EQ(orve_system_language_text_size(2), 0u);
  EXPECT_EQ(orve_text_font_size(), 0u);
  EXPECT_EQ(orve_text_direction(), 0u);
  // Describe() is the printed line without its 11-character prefix and its final line feed, hence
  // size - 12.
  EXPECT_EQ(mod::Describe(), err.substr(11, err.size() - 12));

  // Forgetting the table forgets the packs.
  Reset();
  EXPECT_EQ(mod::Describe(), "language packs: none");
}

TEST_F(LanguagePacks, WithoutPacksTheLineIsStillPrinted) {
  EnglishDisc();
  EXPECT_EQ(Load({}), "[quillrun] language packs: 0 row(s)\n");
  EXPECT_FALSE(mod::Active());
  EXPECT_EQ(orve_system_language_text_size(0), 0u);
}

// A refusal touches only the pack it names. In the first case a_pack keeps its row, and b_pack is
// refused because its id equals the lower-cased label a_pack has already added. The limit on ids
// lies between 64 letters, accepted, and 65, refused.
TEST_F(LanguagePacks, PacksThatDoNotFitOnlyAddTheirNote) {
  const std::string rtl_font = ", \"font\": \"f.font\", \"direction\": \"rtl\"";
  const struct {
    const char* label;
    std::vector<ModFolder> packs;
    const char* note;  // a part of the line
    std::vector<std::string> labels;
  } cases[] = {
      {"Arabic then arabic",
       {Pack("a_pack", "Arabic", Bank(), rtl_font, {{"f.font", Font()}}),
        Pack("b_pack", "arabic", Bank(), rtl_font, {{"f.font", Font()}})},
       "[b_pack: the disc has a text language 'arabic' already]",
       {"english", "french", "arabic"}},
      {"a language of the disc", {Pack("p", "French", Bank())},
       "[p: the disc has a text language 'french' already]", {"english", "french"}},
      {"an id with a line feed", {Pack("p", "a\\nb", Bank())},
       "[p: language.id is not a name of a-z, 0-9 and _]", {"english", "french"}},
      {"an id with #", {Pack("p", "a#b", Bank())},
       "[p: language.id is not a name of a-z, 0-9 and _]", {"english", "french"}},
      {"an id with a blank", {Pack("p", "a b", Bank())},
       "[p: language.id is not a name of a-z, 0-9 and _]", {"english", "french"}},
      {"an id of 65 letters", {Pack("p", std::string(65, 'x'), Bank())},
       "[p: language.id is not a name of a-z, 0-9 and _]", {"english", "french"}},
      {"an id of 64 letters", {Pack("p", std::string(64, 'X'), Bank())}, "[p: row 'xxxx",
       {"english", "french", std::string(64, 'x')}},
      {"no text bank", {ModFolder::Language("p", "\"id\": \"zz\"", {})},
       "[p: mod.json has no language.id / language.text_bank]", {"english", "french"}},
      {"a bank that is not there",
       {ModFolder::Language("p", "\"id\": \"zz\", \"text_bank\": \"gone.txt\"", {})},
       "[p: cannot read ", {"english", "french"}},
      {"a bank that does not parse", {Pack("p", "zz", "")}, "[p: bank.txt: no section]",
       {"english", "french"}},
      {"a bank without AgentLab", {Pack("p", "zz", "@@ Code 1 " + Key(kEnglish) + "\nx\n")},
       "[p: bank.txt has no AgentLab section]", {"english", "french"}},
      {"a right-to-left language without a font",
       {Pack("p", "zz", Bank(), ", \"direction\": \"RTL\"")},
       "[p: a right-to-left language needs its font (language.font)]", {"english", "french"}},
      {"a right-to-left language with a 0-byte font",
       {Pack("p", "zz", Bank(), rtl_font, {{"f.font", ""}})},
       "[p: a right-to-left language needs its font (language.font)]", {"english", "french"}},
      {"a font that is not one", {Pack("p", "zz", Bank(), rtl_font, {{"f.font", "abc"}})},
       "[p: f.font does not read as a font: page count 0]", {"english", "french"}},
      {"a font outside the folder", {Pack("p", "zz", Bank(), ", \"font\": \"../f.font\"")},
       "[p: '../f.font' is not a path inside the mod's folder]", {"english", "french"}},
      {"an upper-case key", {Pack("p", "zz", Bank(Key(kEnglish).substr(0, 60) + "ABCD"))},
       "[p: bank.txt's Code translates another English text", {"english", "french"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The loop runs inside one test, so the fixture is torn down and set up by hand. Without this
    // the folder "p" and the registry of the previous case would still be there. The disc has to
    // be written again afterwards, as SetUp also clears the image path from the settings.
    TearDown();
    SetUp();
    EnglishDisc();
    const std::string err = Load(c.packs);
    EXPECT_NE(err.find(c.note), std::string::npos) << err;
    EXPECT_EQ(Labels(), c.labels);
  }
}

TEST_F(LanguagePacks, AKeyOfAnotherReleaseNamesBothPrefixes) {
  EnglishDisc();
  // Differs from kEnglish in the third text only, "Sound" against "Sound Options", which is enough
  // to change the key.
  const std::string other = Key("New Game\nLoad Game\nSound\n");
  const std::string err = Load({Pack("p", "zz", Bank(other))});
  EXPECT_NE(err.find("[p: bank.txt's Code translates another English text than this disc's (sha256 " +
                     other.substr(0, 12) + ", the disc's " + Key(kEnglish).substr(0, 12) + ")]"),
            std::string::npos)
      << err;
  // Looks for the note that is printed when an English text cannot be read; a mere mismatch must
  // not bring it up.
  EXPECT_EQ(err.find("the disc's English"), std::string::npos);  // the disc's texts did read
}

TEST_F(LanguagePacks, AnUnreadableEnglishTextFailsEveryPackWithUnread) {
  // The English Code text claims more bytes than the data file holds; there is no AgentLab text.
  Disc({{"French", kFrench, true}, {"English", kEnglish, true}}, {}, [](std::string* index) {
    // Finds the entry by its name in the index and overwrites the size field, which starts 4 bytes
    // after the end of the name. Entry and name stay intact, so the file is found but cannot be
    // read whole.
    const std::string name = "Language\\Code\\English.txt";
    const size_t at = index->find(name);
    ASSERT_NE(at, std::string::npos);
    const uint32_t size = 0x7FFFFFFF;
    std::memcpy(&(*index)[at + name.size() + 4], &size, 4);
  });
  const std::string err = Load({Pack("p", "zz", Bank()), Pack("q", "yy", Bank())});
  // With no text read there is no key of the disc to show, so "unread" takes the place of its
  // 12-character prefix.
  const std::string unread = "translates another English text than this disc's (sha256 " +
                             Key(kEnglish).substr(0, 12) + ", the disc's unread)";
  // The two notes about the disc come once, ahead of the packs. Each pack is refused over Code
  // although AgentLab is missing too, so the first mismatch ends its check.
  EXPECT_EQ(err,
            "[quillrun] language packs: 0 row(s) [the disc's English Code text: "
            "Language\\Code\\English.txt did not read whole] [the disc's English AgentLab text: no "
            "Language\\AgentLab\\English.txt in the archive] [p: bank.txt's Code " + unread +
                "] [q: bank.txt's Code " + unread + "]\n");
}

TEST_F(LanguagePacks, ADiscWithoutEnglishRefusesEveryPack) {
  // No English slot at all gets a message of its own, apart from an English text that exists but
  // cannot be read.
  Disc({{"French", kFrench, true}});
  const std::string err = Load({Pack("p", "zz", Bank())});
  EXPECT_NE(err.find("[p: this disc has no English text to line the translation up with]"),
            std::string::npos)
      << err;
}

// The port section is optional: with a wrong key or count the pack still gets its row and merely
// keeps the English titles. Its name is matched without regard to case, as port, Port and PORT
// show.
TEST_F(LanguagePacks, PortTitles) {
  const struct {
    const char* label;
    std::string port;
    const char* note;
    const char* title;
  } cases[] = {
      {"the port key and 2 texts", "@@ port 2 " + PortKey() + "\ntexte\nvoix\n", "2 port rows",
       "texte"},
      {"the last good section wins",
       "@@ Port 2 " + PortKey() + "\na\nb\n@@ PORT 2 " + PortKey() + "\ntexte\nvoix\n",
       "2 port rows", "texte"},
      {"another key", "@@ port 2 " + Key("x") + "\ntexte\nvoix\n", "the port's rows in English",
       "text language"},
      {"3 texts", "@@ port 3 " + PortKey() + "\ntexte\nvoix\nautre\n",
       "the port's rows in English", "text language"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    EnglishDisc();
    // Titles come from the pack only while its row is the selected one.
    settings_.text_language = "zz";
    const std::string err = Load({Pack("p", "zz", Bank(Key(kEnglish), Key(kAgentLab), c.port))});
    EXPECT_NE(err.find(c.note), std::string::npos) << err;
    EXPECT_EQ(RowTitle(0), c.title);
  }
}

TEST_F(LanguagePacks, AForcedSlotMakesNoPackActive) {
  EnglishDisc();
  settings_.text_language = "zz";
  settings_.language_bank = 0;
  // The pack brings port titles, a font and right-to-left direction, so each answer below would
  // differ if the pack were active despite the forced slot.
  Load({Pack("p", "zz", Bank(Key(kEnglish), Key(kAgentLab),
                             "@@ port 2 " + PortKey() + "\ntexte\nvoix\n"),
             ", \"font\": \"f.font\", \"direction\": \"rtl\"", {{"f.font", Font()}})});
  ASSERT_GE(Resolve().forced_slot, 0);
  EXPECT_FALSE(mod::Active());
  EXPECT_EQ(mod::PortText(0), "");
  EXPECT_EQ(RowTitle(0), "text language");
  EXPECT_EQ(orve_system_language_text_size(0), 0u);
  EXPECT_EQ(orve_text_direction(), 0u);
  EXPECT_EQ(orve_text_font_size(), 0u);
}

TEST_F(LanguagePacks, TextAndFontCopiesStayInsideTheirRange) {
  EnglishDisc();
  settings_.text_language = "zz";
  const std::string font = Font();
  // The direction is given as "Rtl" here and as "rtl" or "RTL" elsewhere; letter case does not
  // matter.
  Load({Pack("p", "zz", Bank(), ", \"font\": \"f.font\", \"direction\": \"Rtl\"",
             {{"f.font", font}})});
  ASSERT_TRUE(mod::Active());
  EXPECT_EQ(orve_text_direction(), 1u);
  EXPECT_EQ(orve_text_font_size(), font.size());
  uint8_t* m = memory_->begin();
  const uint32_t at = 0x100000;
  // The filler byte 0xAA shows where a copy ended, since it occurs nowhere in the text.
  std::memset(m + at, 0xAA, 64);
  // n below the size: exactly n bytes, no NUL after them.
  orve_system_language_text(0, at, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m + at), 4), "Neue");
  EXPECT_EQ(m[at + 4], 0xAA);
  // n above the size: the whole text.
  orve_system_language_text(0, at, 60);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m + at), std::strlen(kPackCode)), kPackCode);
  EXPECT_EQ(m[at + std::strlen(kPackCode)], 0xAA);
  // An end past guest memory, n = 0 and a third text write nothing.
  const uint32_t end = uint32_t(GuestMemorySize());
  std::memset(m + end - 4, 0xAA, 4);
  // The range would end 4 bytes past guest memory. It is refused as a whole and not shortened to
  // the 4 bytes that fit, so even the first byte stays.
  orve_system_language_text(0, end - 4, 8);
  EXPECT_EQ(m[end - 4], 0xAA);
  std::memset(m + at, 0xAA, 64);
  orve_system_language_text(0, at, 0);
  orve_system_language_text(2, at, 8);
  EXPECT_EQ(m[at], 0xAA);

  testing::internal::CaptureStderr();
  // Refused reads return 0 and print no line, unlike the successful ones below.
  EXPECT_EQ(orve_text_font_read(at, 0), 0u);
  EXPECT_EQ(orve_text_font_read(end - 4, 8), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(orve_text_font_read(at, 8), 8u);
  EXPECT_EQ(std::memcmp(m + at, font.data(), 8), 0);
  // Each read starts at the front of the font: this one returns the full size although 8 bytes
  // were read before. A request larger than the font is cut to its size.
  EXPECT_EQ(orve_text_font_read(at, 1 << 20), font.size());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[quillrun] text: the language's own font read (8 bytes)\n"
            "[quillrun] text: the language's own font read (" + std::to_string(font.size()) +
                " bytes)\n");
}

}  // namespace
}  // namespace qr::language
