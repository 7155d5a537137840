/*
 * Drives the memory card service through the functions the game calls, with names, buffers and
 * results in guest memory. A request only starts work; clock boundaries and update calls carry it
 * to its end, and only then are results delivered, so the tests poll between requests. The
 * service, the mod registry, the settings and the guest memory are shared by the process and are
 * reset for each test. The tests also cover the separate card used while a mod is on, how it is
 * seeded from the vanilla card, and the savestate section that holds the service's state.
 */
#include "hle/saves/saves.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/games/slus_20000_zorbi_velkorn/saves/save_bindings.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/clock/clock.h"
#include "hle/mods/registry.h"
#include "hle/saves/saves_imports.h"
#include "hle/savestate/savestate.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/hle/disc/disc_fixture.h"

namespace qr {
namespace {

namespace fs = std::filesystem;

// Guest addresses set far enough apart that nothing overlaps: the serial takes 11 bytes with its
// terminator and has 16.
constexpr uint32_t kPrefix = 0x500000, kSerial = 0x500010, kSave = 0x500020, kFile = 0x500040;
constexpr uint32_t kValue = 0x500100, kEntry = 0x500200, kBuffer = 0x510000, kInfo = 0x500300,
                   kResult = 0x500400;

class SavesTest : public ::testing::Test {
 protected:
  // Clears what earlier tests left before setting anything up. The built-in mods are registered
  // after the registry is emptied, and the card folder is set before a test makes its first save
  // call.
  void SetUp() override {
    memory_ = &disctest::BoundMemory();
    memory_->Clear();
    savestate::testing::Reset();
    Services::ResetForTest();
    mods::ResetForTest();
    mods::RegisterBuiltins();
    Settings s;
    s.deterministic = true;
    // The folder is only named here, not created. Tests that need an existing save make the
    // directories themselves.
    s.mc_dir = dir_ / "cards";
    SetSettings(s);
    Text(kPrefix, "BE");
    Text(kSerial, "SLES-50000");
    Text(kSave, "save");
    Text(kFile, "data");
  }
  void TearDown() override {
    Services::ResetForTest();
    mods::ResetForTest();
    savestate::testing::Reset();
    // Puts the default settings back, so later tests do not point at a temporary folder that is
    // gone.
    SetSettings(Settings());
  }
  uint8_t* At(uint32_t address) { return memory_->begin() + address; }
  void Text(uint32_t address, const std::string& text) {
    // Copies the terminating zero too, since the guest side reads these as C strings.
    std::memcpy(At(address), text.c_str(), text.size() + 1);
  }
  int32_t Word(uint32_t address) {
    int32_t v;
    std::memcpy(&v, At(address), 4);
    return v;
  }
  Saves& S() { return Services::Get().saves(); }
  // One game poll a boundary until the card is idle again.
  void Poll(int boundaries = 8) {
    // The boundary comes first in each round, so the update that follows can deliver what has
    // completed by then.
    for (int i = 0; i < boundaries; ++i) {
      Services::Get().clock().Boundary();
      orve_saves_update(0, 0, kInfo);
    }
  }
  void SwitchMod(bool on) { mods::SetEnabled(0, on, false); }
  std::string SaveFolder(const std::string& cards = "cards") {
    // The folder name joins prefix, serial and save name: BE, SLES-50000 and save.
    return dir_ / (cards + "/mc0/BESLES-50000save");
  }

  MainMemory* memory_ = nullptr;
  fixtures::TempDir dir_;
};

TEST_F(SavesTest, WriteThenReadThroughGuestMemory) {
  ASSERT_EQ(orve_saves_initialise(kPrefix, kSerial), 1u);
  ASSERT_EQ(orve_saves_create_save(0, 0, kSave), 1u);
  Poll();
  std::memcpy(At(kBuffer), "hello", 5);
  ASSERT_EQ(orve_saves_write(0, 0, kSave, kFile, kBuffer, 5), 1u);
  Poll();
  orve_saves_get_result(kResult, 11);
  EXPECT_EQ(Word(kResult), 1);
  EXPECT_FALSE(fs::exists(SaveFolder()));  // a new save is put in place by the next request

  // Fills more than the file holds, so the read of 16 bytes shows that just the file's 5 bytes are
  // written.
  std::memset(At(kBuffer), 'z', 16);
  ASSERT_EQ(orve_saves_read(0, 0, kSave, kFile, kBuffer, 16), 1u);
  Poll();
  EXPECT_TRUE(fs::exists(SaveFolder() + "/data"));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(At(kBuffer)), 8), "hellozzz");  // the rest is kept
  // A read of zero bytes is a valid request and still has to be polled to its end, while a
  // negative size is refused at once.
  EXPECT_EQ(orve_saves_read(0, 0, kSave, kFile, kBuffer, 0), 1u);
  Poll();
  EXPECT_EQ(orve_saves_read(0, 0, kSave, kFile, kBuffer, 0xFFFFFFFF), 0u);  // -1
  // One byte over 2 MiB, refused when the request is made.
  EXPECT_EQ(orve_saves_write(0, 0, kSave, kFile, kBuffer, 2097153), 0u);
  // Four bytes from 0x01FFFFFE end at 0x02000002, two bytes past the 32 MiB of guest memory.
  EXPECT_EQ(orve_saves_write(0, 0, kSave, kFile, 0x01FFFFFE, 4), 0u);  // past guest memory
  EXPECT_EQ(orve_saves_save_bytes(3, 3), 7168u);
  // Sizes round up to whole kilobytes, so 1025 bytes take 2.
  EXPECT_EQ(orve_saves_file_kilobytes(1025), 2u);
  EXPECT_EQ(Word(kInfo), 2);
}

TEST_F(SavesTest, FindDeliveries) {
  ASSERT_EQ(orve_saves_initialise(kPrefix, kSerial), 1u);
  // The pattern tells "nothing delivered" from any delivered value, which matters because a
  // missing folder writes nothing while a missing file writes -1.
  std::memset(At(kValue), 0x55, 4);
  std::memset(At(kEntry), 0x55, 64);
  // No save folder: Find fails and delivers nothing.
  ASSERT_EQ(orve_saves_find_file(0, 0, kSave, kFile, kValue, kEntry), 1u);
  Poll();
  EXPECT_EQ(Word(kValue), 0x55555555);
  fs::create_directories(SaveFolder());
  ASSERT_EQ(orve_saves_find_file(0, 0, kSave, kFile, kValue, kEntry), 1u);
  Poll();
  EXPECT_EQ(Word(kValue), -1);  // a missing file: -1, no entry
  EXPECT_EQ(At(kEntry)[0], 0x55);
  ASSERT_TRUE(fixtures::WriteBytes(SaveFolder() + "/data", "abc"));
  ASSERT_EQ(orve_saves_find_file(0, 0, kSave, kFile, kValue, kEntry), 1u);
  Poll();
  // The value is the file's size, 3 for "abc", and its name stands 32 bytes into the entry.
  EXPECT_EQ(Word(kValue), 3);
  EXPECT_STREQ(reinterpret_cast<char*>(At(kEntry + 32)), "data");
}

TEST_F(SavesTest, AModSwitchesTheCardOnlyWhenBothAreIdle) {
  fs::create_directories(SaveFolder());
  ASSERT_TRUE(fixtures::WriteBytes(SaveFolder() + "/old", "vanilla"));
  ASSERT_EQ(orve_saves_initialise(kPrefix, kSerial), 1u);
  // The request is started before the mod is switched on, so the card is busy when the switch is
  // asked for.
  ASSERT_EQ(orve_saves_measure_save(0, 0, kSave, kValue), 1u);
  SwitchMod(true);
  testing::internal::CaptureStderr();
  // The request runs to its end on the vanilla card; the completion is delivered there too.
  for (int i = 0; i < 3; ++i) {
    Services::Get().clock().Boundary();
    // Zero for the info address is accepted and stands for no delivery wanted.
    orve_saves_update(0, 0, 0);
    if (i < 2) {
      EXPECT_FALSE(S().on_mods_card()) << i;
    }
  }
  EXPECT_EQ(Word(kValue), 2 + 1 + 1);
  // Once the request has been delivered, an update finds the card idle and can make the switch.
  orve_saves_update(0, 0, 0);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(S().on_mods_card());
  // The / operator binds tighter than +, so each path is built before it is joined to the message.
  EXPECT_NE(log.find("[quillrun] saves: the -mods card " + dir_ / "cards-mods" + " seeded from " +
                     dir_ / "cards\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[quillrun] saves: memory card -> " + dir_ / "cards-mods" +
                     " (the -mods card: a mod is on)"),
            std::string::npos)
      << log;
  EXPECT_TRUE(fs::exists(SaveFolder("cards-mods") + "/old"));

  // Writes go to the -mods card only; back on the vanilla card nothing is seeded again.
  std::memcpy(At(kBuffer), "mod", 3);
  ASSERT_EQ(orve_saves_write(0, 0, kSave, kFile, kBuffer, 3), 1u);
  Poll();
  EXPECT_TRUE(fs::exists(SaveFolder("cards-mods") + "/data"));
  EXPECT_FALSE(fs::exists(SaveFolder() + "/data"));
  SwitchMod(false);
  testing::internal::CaptureStderr();
  // Each update acts on the current mod state without a clock boundary, because no request is
  // pending. The -mods folder already exists by now, so it is used as it stands.
  orve_saves_update(0, 0, 0);
  SwitchMod(true);
  orve_saves_update(0, 0, 0);
  log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find("seeded"), std::string::npos) << log;
  EXPECT_TRUE(S().on_mods_card());
}

TEST_F(SavesTest, TheModsCardIsSeededWholeOrNotAtAll) {
  fs::create_directories(SaveFolder());
  ASSERT_TRUE(fixtures::WriteBytes(SaveFolder() + "/old", "vanilla"));
  // What an earlier seed cut short left behind is never taken for the card.
  fs::create_directories(dir_ / "cards-mods.seeding/stale");
  // A FIFO is neither a regular file nor a directory, so the folder copy fails on it, even when
  // the tests run as root.
  ASSERT_EQ(::mkfifo((SaveFolder() + "/pipe").c_str(), 0600), 0);  // a file no copy can take
  SwitchMod(true);
  testing::internal::CaptureStderr();
  orve_saves_update(0, 0, 0);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find(" seeded from " + dir_ / "cards (copy failed: "), std::string::npos) << log;
  // The copy is made in the .seeding folder and becomes the card only when it is complete, so a
  // failure leaves neither folder behind.
  EXPECT_FALSE(fs::exists(dir_ / "cards-mods")) << "a partial card";
  EXPECT_FALSE(fs::exists(dir_ / "cards-mods.seeding"));

  // The next start seeds it, whole.
  fs::remove(SaveFolder() + "/pipe");
  // Resetting the services stands in for a restart, after which seeding is tried again.
  Services::ResetForTest();
  // The leftover has to be removed before the copy starts, or its content would end up in the new
  // card.
  fs::create_directories(dir_ / "cards-mods.seeding/stale");
  SwitchMod(true);
  testing::internal::CaptureStderr();
  orve_saves_update(0, 0, 0);
  log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find("copy failed"), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(SaveFolder("cards-mods") + "/old"));
  EXPECT_FALSE(fs::exists(dir_ / "cards-mods/stale"));
  EXPECT_FALSE(fs::exists(dir_ / "cards-mods.seeding"));
}

TEST_F(SavesTest, AGuestSaveNameIsPrintedEscapedUnderVerbose) {
  Settings s = GetSettings();
  s.verbose = true;
  SetSettings(s);
  ASSERT_EQ(orve_saves_initialise(kPrefix, kSerial), 1u);
  // The name holds a real escape character, which would act on the terminal if printed raw. The
  // log has to show it as the four characters \x1b.
  Text(kSave, "s\x1b[2J");
  testing::internal::CaptureStderr();
  orve_saves_measure_save(0, 0, kSave, kValue);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
  EXPECT_NE(log.find("save 's\\x1b[2J'"), std::string::npos) << log;
}

TEST_F(SavesTest, NoVanillaFolderSeedsNothing) {
  Settings s = GetSettings();
  s.mc_dir = dir_ / "none";
  SetSettings(s);
  SwitchMod(true);
  testing::internal::CaptureStderr();
  orve_saves_update(0, 0, 0);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find("seeded"), std::string::npos) << log;
  // The switch happens even without a vanilla folder. There is nothing to copy, and no empty -mods
  // folder is created either.
  EXPECT_TRUE(S().on_mods_card());
  EXPECT_FALSE(fs::exists(dir_ / "none-mods"));
}

TEST_F(SavesTest, SectionRoundTripAndVersionOne) {
  ASSERT_EQ(orve_saves_initialise(kPrefix, kSerial), 1u);
  ASSERT_EQ(orve_saves_create_save(0, 0, kSave), 1u);
  Poll();
  const orvo::savestate::SectionSpec* section =
      savestate::Registry().Find(orvo::savestate::MakeTag("QRSV"));
  ASSERT_NE(section, nullptr);
  // Not required, so the section is marked as one that a savestate may lack.
  EXPECT_FALSE(section->required);
  orvo::savestate::Blob blob;
  blob.tag = section->tag;
  section->serialize(blob.payload);
  std::string error;
  ASSERT_TRUE(section->validate(blob, error)) << error;
  ASSERT_TRUE(section->restore(blob, error)) << error;

  // A version-1 payload: the vanilla card only.
  orvo::savestate::Blob v1 = blob;
  // The first byte is the low byte of the version number.
  v1.payload[0] = 1;
  v1.payload.resize(v1.payload.size() - 6);  // no flags, no -mods field
  // The -mods card is made active first, so that returning to the vanilla card shows the restore
  // did it.
  SwitchMod(true);
  orve_saves_update(0, 0, 0);
  ASSERT_TRUE(S().on_mods_card());
  ASSERT_TRUE(section->restore(v1, error)) << error;
  EXPECT_FALSE(S().on_mods_card());

  // Damage is refused, naming the service.
  const std::vector<std::vector<uint8_t>> bad = {
      {}, {3, 0, 0, 0, 1}, {2, 0, 0, 0}, {2, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0x7F}};
  for (const auto& payload : bad) {
    orvo::savestate::Blob b;
    b.tag = section->tag;
    b.payload = payload;
    EXPECT_FALSE(section->validate(b, error));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(error.rfind("qr::Saves: payload", 0), 0u) << error;
  }
  orvo::savestate::Blob flipped = blob;
  // The snapshot begins at 9, after the four-byte version, one byte and a four-byte length. The
  // flag is 12 bytes into it, and 2 is neither of its two valid values.
  flipped.payload[9 + 12] = 2;  // the vanilla snapshot's initialised flag
  EXPECT_FALSE(section->restore(flipped, error));
  EXPECT_EQ(error,
            "qr::Saves: SaveStorage: invalid snapshot payload length, version or field encoding");
}

}  // namespace
}  // namespace qr
