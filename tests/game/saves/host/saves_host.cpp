// Host side of the save tests: each test of the device, dialogue and manager suites runs on the
// product's memory-card service over a card folder of its own (a fresh temporary folder, removed
// after the test); some tests shape the card first (a full card, a file the host cannot replace).
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "hle/app/settings.h"
#include "tests/game/kit/host_disc.h"
#include "tests/game/kit/module_test.h"

namespace {

namespace fs = std::filesystem;

fs::path& CardRoot() {
  static fs::path root;
  return root;
}

// The kit's save folder on card 0 (the prefix and serial the device names, then the kit's folder).
fs::path KitSaveFolder() { return CardRoot() / "mc0" / "BESLES-50000QRSAVE"; }

void UseFreshCard(qr::testkit::ModuleRun&) {
  static unsigned counter = 0;
  CardRoot() = fs::temp_directory_path() /
               ("qr-saves-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::error_code ec;
  fs::remove_all(CardRoot(), ec);
  fs::create_directories(CardRoot() / "mc0");
  qr::Settings settings = qr::GetSettings();
  settings.mc_dir = CardRoot().string();
  qr::PublishSettings(settings);
}

// Set by a test whose own check reads the card after it: the suite's check then leaves the card.
bool& KeepCard() {
  static bool keep = false;
  return keep;
}

void RemoveCard(qr::testkit::ModuleRun&) {
  std::error_code ec;
  if (!KeepCard() && !CardRoot().empty()) fs::remove_all(CardRoot(), ec);
}

// The little-endian u32 at `offset` of a file of the kit's save; 0 when it is not there.
uint32_t SavedWord(const char* file, std::uintmax_t offset) {
  std::ifstream in(KitSaveFolder() / file, std::ios::binary);
  in.seekg(std::streamoff(offset));
  unsigned char b[4] = {};
  if (!in.read(reinterpret_cast<char*>(b), 4)) return 0;
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// A file of `kilobytes` on card 0 outside the save (sparse: only its size counts).
void FillCard(unsigned kilobytes) {
  const fs::path filler = CardRoot() / "mc0" / "OTHERGAME" / "data.bin";
  fs::create_directories(filler.parent_path());
  std::ofstream(filler).close();
  fs::resize_file(filler, std::uintmax_t(kilobytes) * 1024u);
}

}  // namespace

QR_MODULE_SETUP("SaveDevice") { UseFreshCard(run); }
QR_MODULE_CHECK("SaveDevice") { RemoveCard(run); }
QR_MODULE_SETUP("SaveDialogue") { UseFreshCard(run); }
QR_MODULE_CHECK("SaveDialogue") { RemoveCard(run); }
QR_MODULE_SETUP("SaveManager") { UseFreshCard(run); }
QR_MODULE_CHECK("SaveManager") { RemoveCard(run); }

// The icon a save copies from the disc: 300 bytes of which byte i is 13 i + 7.
QR_MODULE_SETUP("SaveCopiedFile") {
  std::string error;
  using qr::testkit::ImageMaker;
  using qr::testkit::StreamLanding;
  ASSERT_TRUE(qr::testkit::UseDisc({{"ICON.ICO", qr::testkit::PatternBytes(300, 7)}},
                                   StreamLanding::kInstant, ImageMaker::kIsoWriter, &error))
      << error;
}

// The header file's place in the save folder is taken by a folder: the host accepts the write and
// then fails it when the file cannot replace it.
QR_MODULE_SETUP("SaveDevice.AcceptedWriteReportedFailedEndsTheKind") {
  fs::create_directories(KitSaveFolder() / "head.dat" / "in-the-way");
}

// The same for the save dialogues: the save on the card cannot be measured, and every write of the
// header fails.
QR_MODULE_SETUP("SaveDialogue.FailedCardJobsBecomeMessagesOrEndTheAutosave") {
  fs::create_directories(KitSaveFolder() / "head.dat" / "in-the-way");
}

// A card with less room than a save needs, with no save of the game on it.
QR_MODULE_SETUP("SaveDialogue.FullCardAtStartUpAsksMessage2") { FillCard(7800); }
QR_MODULE_SETUP("SaveDialogue.SaveOnAFullCardAsksMessage8") { FillCard(7800); }

// The kit's save as big as the kit's files (its bytes not a save's), and the rest of the card full
// but for 10 KiB: 7,936 less the save's 253 (its files' 247, the folder's 2, half its seven files)
// and the other folder's 3.
QR_MODULE_SETUP("SaveDialogue.ASameSizeSaveAlwaysHasRoom") {
  const std::pair<const char*, unsigned> files[] = {{"icon.sys", 964},       {"icon.ico", 0},
                                                    {"bank0.dat", 62464},    {"bank1.dat", 62464},
                                                    {"bank2.dat", 62464},    {"bank3.dat", 62464},
                                                    {"head.dat", 2048}};
  fs::create_directories(KitSaveFolder());
  for (const auto& [name, bytes] : files) {
    std::ofstream(KitSaveFolder() / name).close();
    fs::resize_file(KitSaveFolder() / name, bytes);
  }
  FillCard(7670);
}

// After the rebuilt header: slot 1's file still holds its own save (time played, after the file's
// date and the record's two words), slot 0 the last save, and the header's version is whole.
QR_MODULE_SETUP("SaveDialogue.ADamagedHeaderIsRebuiltFromTheSlotFiles") { KeepCard() = true; }
QR_MODULE_CHECK("SaveDialogue.ADamagedHeaderIsRebuiltFromTheSlotFiles") {
  EXPECT_EQ(SavedWord("bank0.dat", 16), 3333u);
  EXPECT_EQ(SavedWord("bank1.dat", 16), 2222u);
  EXPECT_EQ(SavedWord("head.dat", 2048 - 8), 1u);
  KeepCard() = false;
  RemoveCard(run);
}

// Files past 32 KiB cannot be written (the kernel's file size limit, its signal ignored): the slot
// files of 61 KiB fail as on a full card, with the system's reason.
namespace {
rlimit& SavedFileLimit() {
  static rlimit limit;
  return limit;
}
}  // namespace
QR_MODULE_SETUP("SaveDialogue.ACardThatCannotTakeTheSaveSaysSo") {
  KeepCard() = true;
  getrlimit(RLIMIT_FSIZE, &SavedFileLimit());
  rlimit small = SavedFileLimit();
  small.rlim_cur = 32 * 1024;
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  testing::internal::CaptureStderr();
}
QR_MODULE_CHECK("SaveDialogue.ACardThatCannotTakeTheSaveSaysSo") {
  setrlimit(RLIMIT_FSIZE, &SavedFileLimit());
  signal(SIGXFSZ, SIG_DFL);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[quillrun] saves: Write failed: "), std::string::npos) << err;
  EXPECT_NE(err.find("/.save-new-BESLES-50000QRSAVE/bank0.dat: File too large"), std::string::npos) << err;
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(CardRoot() / "mc0")) left.push_back(e.path().filename().string());
  EXPECT_TRUE(left.empty()) << left.front();
  KeepCard() = false;
  RemoveCard(run);
}
