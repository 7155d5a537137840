// The service locator's chain, the console's start-up steps and their state section, and the system
// imports' host side over a bound guest memory.
#include "hle/app/services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "hle/app/settings.h"
#include "hle/audio/audio_service.h"
#include "hle/disc/disc.h"
#include "hle/iop/io_heap.h"
#include "hle/module/guest_memory.h"
#include "hle/savestate/savestate.h"
#include "hle/system/system_calls.h"

namespace qr {
namespace {

// Both ends of a test clear the same process-wide state: the savestate registry, the locator, the
// settings and the audio switch. A test therefore begins with no service made and leaves nothing
// for the next one.
class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savestate::testing::Reset();
    Services::ResetForTest();
    Settings settings;
    settings.deterministic = true;
    SetSettings(settings);
    // Starting the services opens the process-wide sound device; these tests run without one
    // (as "--audio off" would), so the audio tests in this process still find it free.
    audio::Configure(false);
  }
  void TearDown() override {
    Services::ResetForTest();
    savestate::testing::Reset();
    SetSettings(Settings());
    audio::Configure(true);
  }
  // The blob's own version stays 1, so the cases vary the payload alone: four little-endian
  // version bytes, then an initialised flag and a started flag.
  orvo::savestate::Blob Qrsy(std::vector<uint8_t> payload) {
    orvo::savestate::Blob blob;
    blob.tag = savestate::MakeTag("QRSY");
    blob.version = 1;
    blob.payload = std::move(payload);
    return blob;
  }
};

TEST_F(ServicesTest, EachServiceMakesTheOnesBeforeIt) {
  Services& s = Services::Get();
  EXPECT_FALSE(s.has_clock());
  // Asking for the files makes the clock and the disc on the way, but nothing that comes later in
  // the chain; the heap's QRIO section is registered only once io() has run.
  s.files();
  EXPECT_TRUE(s.has_clock());
  EXPECT_TRUE(s.has_disc());
  EXPECT_TRUE(s.has_files());
  EXPECT_FALSE(s.has_io());
  EXPECT_FALSE(savestate::Registry().Has(savestate::MakeTag("QRIO")));
  IoHeap& heap = s.io();
  EXPECT_EQ(&heap, &s.io());
  EXPECT_EQ(heap.heap_break(), IoHeap::kStart);
  EXPECT_TRUE(savestate::Registry().Has(savestate::MakeTag("QRIO")));
}

TEST_F(ServicesTest, InitialiseOnceWithAClosedDiscReportsIt) {
  Services& s = Services::Get();
  testing::internal::CaptureStderr();
  system::Initialise();
  system::Initialise();
  // The whole text is compared, so a second disc line from the repeated call would fail here. A
  // disc that is not ready is reported and still leaves the services initialised.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[quillrun] system: disc NOT READY (no disc image (qr::Settings::iso_path empty))\n");
  EXPECT_TRUE(s.initialised());
  EXPECT_FALSE(s.started());
  EXPECT_TRUE(savestate::Registry().Has(savestate::MakeTag("QRSY")));
}

TEST_F(ServicesTest, StartingTheServicesInitialisesFirstAndLeavesAnEmptyHeap) {
  Services& s = Services::Get();
  testing::internal::CaptureStderr();
  system::StartServices();
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(s.initialised());
  EXPECT_TRUE(s.started());
  EXPECT_EQ(s.io().drivers(), 8u);
  EXPECT_TRUE(s.io().blocks().empty());
  // The one block is a marker: a second start that ran its steps again would empty the heap or
  // raise the driver count above 8.
  s.io().Allocate(16);
  system::StartServices();  // once per locator
  EXPECT_EQ(s.io().drivers(), 8u);
  EXPECT_EQ(s.io().blocks().size(), 1u);
}

TEST_F(ServicesTest, StatePayloads) {
  Services& s = Services::Get();
  struct Case {
    std::vector<uint8_t> payload;
    bool restores;
  };
  // One payload is a byte short, one has version 2, and one is whole with both flags 0. The last
  // is accepted but makes no service, which is why the checks after Restore are the same for all
  // three.
  const Case cases[] = {
      {{1, 0, 0, 0, 1}, false},
      {{2, 0, 0, 0, 1, 1}, false},
      {{1, 0, 0, 0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_EQ(s.Restore(Qrsy(c.payload), &reason), c.restores);
    EXPECT_EQ(reason, c.restores ? "" : "qr::Services: payload");
    EXPECT_FALSE(s.initialised());
    EXPECT_FALSE(s.has_clock());
  }
  testing::internal::CaptureStderr();
  std::string reason;
  EXPECT_TRUE(s.Restore(Qrsy({1, 0, 0, 0, 1, 1}), &reason));
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(s.started());
  std::vector<uint8_t> out;
  // Writing the state back gives the six bytes that were restored, so the flags come from the
  // locator's condition.
  s.Serialize(out);
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 0, 0, 0, 1, 1}));
}

TEST_F(ServicesTest, PrepareForRestoreBringsTheStatesCondition) {
  Services& s = Services::Get();
  testing::internal::CaptureStderr();
  // The flags 1, 0 ask for initialised but not started, and PrepareForRestore brings the locator
  // there.
  s.PrepareForRestore({Qrsy({9, 0, 0, 0, 1, 0})});  // the version is not looked at here
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(s.initialised());
  EXPECT_FALSE(s.started());
  EXPECT_TRUE(s.has_io());
  EXPECT_TRUE(savestate::Registry().Has(savestate::MakeTag("QRSY")));
}

class SystemCallsTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    memory_ = std::make_unique<MainMemory>();
    Env() = GameModuleEnv{};
    BindMainMemory(Env(), *memory_);
  }
  void TearDown() override {
    // The binding goes while memory_ is still alive, so Env() never points into a freed guest
    // memory.
    Env() = GameModuleEnv{};
    ServicesTest::TearDown();
  }
  // Asks for one byte only; a caller that touches more keeps within kSize itself, as with 7 bytes
  // from kSize - 7.
  uint8_t* At(uint32_t address) { return memory_->Pointer(address, 1); }
  std::unique_ptr<MainMemory> memory_;
};

TEST_F(SystemCallsTest, KputsWritesOnlyWholeTextsInsideMemory) {
  // Six bytes take the NUL along; Kputs returns the length without it, 5.
  std::memcpy(At(0x1000), "hello", 6);
  testing::internal::CaptureStderr();
  EXPECT_EQ(system::Kputs(0x1000), 5);
  std::memset(At(0x2000), 'x', 1024);  // no NUL within 1,024 bytes
  EXPECT_EQ(system::Kputs(0x2000), 0);
  // The first address past the end. Both refused texts return 0 and add nothing to the captured
  // output.
  EXPECT_EQ(system::Kputs(MainMemory::kSize), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "hello");
}

TEST_F(SystemCallsTest, LocalTimeRecord) {
  system::LocalTime(0x3000);
  // Deterministic mode starts at the fixed epoch, 2005-06-15 12:00:00.
  const uint8_t want[8] = {0xD5, 0x07, 6, 15, 12, 0, 0, 0};
  // The year comes first as a little-endian 16-bit number: 0xD5 + 0x07 * 256 = 213 + 1792 = 2005.
  EXPECT_EQ(std::memcmp(At(0x3000), want, 8), 0);
  // Seven of the record's eight bytes would fit here. The first keeps its 0xEE, so the record is
  // dropped whole and not cut short.
  std::memset(At(MainMemory::kSize - 7), 0xEE, 7);
  system::LocalTime(MainMemory::kSize - 7);  // the last byte would pass the end
  EXPECT_EQ(*At(MainMemory::kSize - 7), 0xEE);
}

TEST_F(SystemCallsTest, LabelCopies) {
  const std::string label = system::LanguageLabel(9, "");
  EXPECT_EQ(label, "language 9");
  // The number is used when the name is empty or the language is negative; otherwise the name
  // itself is the label.
  EXPECT_EQ(system::LanguageLabel(-1, "English"), "language -1");
  EXPECT_EQ(system::LanguageLabel(2, "English"), "English");
  struct Case {
    uint32_t address, size;
    const char* want;  // null: nothing written
  };
  // The size counts the NUL: 4 leaves room for "lan", 1 for the NUL alone, 0 for nothing. Sixteen
  // bytes from kSize - 8 pass the end, so nothing is copied, not even the part that fits.
  const Case cases[] = {
      {0x4000, 16, "language 9"},
      {0x4100, 4, "lan"},
      {0x4200, 1, ""},
      {0x4300, 0, nullptr},
      {MainMemory::kSize - 8, 16, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // Keeps the eight-byte fill inside memory even for an address nearer the end than kSize - 8.
    const uint32_t probe = c.address < MainMemory::kSize - 8 ? c.address : MainMemory::kSize - 8;
    std::memset(At(probe), 0xEE, 8);
    system::CopyText(label, c.address, c.size);
    if (c.want == nullptr) {
      EXPECT_EQ(*At(probe), 0xEE);
    } else {
      EXPECT_STREQ(reinterpret_cast<const char*>(At(c.address)), c.want);
    }
  }
}

}  // namespace
}  // namespace qr
