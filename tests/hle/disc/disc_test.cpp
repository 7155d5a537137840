/*
 * Checks how a Disc opens its image: on first demand, at most once, and with a stored reason when
 * it fails. The fixture writes a small ISO, and Make gives the Disc a maker whose volumes count
 * their opens in the fixture, so a test can tell a real open from a remembered result. Later tests
 * reach the same object through the orve_disc_* imports, which take no object and answer for the
 * newest Disc. The reader's state is process-wide and is reset around each fixture test.
 */
#include <gtest/gtest.h>

#include "engine/base/notice.h"
#include "hle/app/settings.h"
#include "hle/disc/disc.h"
#include "hle/disc/disc_imports.h"
#include "hle/disc/io.h"
#include "tests/hle/disc/disc_fixture.h"

namespace qr {
namespace {

// Counts the opens asked of it.
class CountingVolume : public orvo::app::IsoFs {
 public:
  // The counter is borrowed and must outlive the volume. It lives in the test because the volume
  // itself ends up inside the Disc.
  explicit CountingVolume(int* opens) : opens_(opens) {}
  bool Open(const std::string& path, std::string* error) override {
    *opens_ += 1;
    // Counted before the real open, so an attempt that fails counts too.
    return IsoFs::Open(path, error);
  }

 private:
  int* opens_;
};

class DiscService : public ::testing::Test {
 protected:
  void SetUp() override {
    io::testing::Reset();
    fixtures::IsoWriter iso;
    iso.SetVolumeId("ZORBI");
    iso.AddFile("SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_200.00;1\n");
    image_ = disctest::WriteImage(dir_, iso);
  }
  void TearDown() override { io::testing::Reset(); }

  // The maker captures this, so the Disc must not outlive the fixture. Every Disc made in one test
  // adds to the same opens_.
  std::unique_ptr<Disc> Make(const std::string& path, bool verbose = false) {
    Settings settings;
    settings.iso_path = path;
    settings.verbose = verbose;
    return std::make_unique<Disc>(
        settings, [this] { return std::make_unique<CountingVolume>(&opens_); });
  }

  fixtures::TempDir dir_;
  std::string image_;
  int opens_ = 0;
};

TEST_F(DiscService, OpensOnceOnFirstDemandAndStartsTheReader) {
  auto disc = Make(image_);
  EXPECT_EQ(disc->WaitReady(), 6);  // nothing opened before Initialise
  EXPECT_EQ(opens_, 0);
  EXPECT_FALSE(io::testing::Started());
  EXPECT_EQ(disc->media(), 2);
  EXPECT_TRUE(disc->Initialise());
  EXPECT_TRUE(disc->IsOpen());
  EXPECT_TRUE(io::testing::Started());
  EXPECT_EQ(disc->WaitReady(), 2);
  EXPECT_EQ(disc->volume().VolumeId(), "ZORBI");
  // A second call repeats the first result: opens_ stays at 1.
  EXPECT_TRUE(disc->Initialise());
  EXPECT_EQ(opens_, 1);
  EXPECT_EQ(disc->error(), "");
}

TEST_F(DiscService, AnEmptyPathFailsWithItsReasonAndNothingPrinted) {
  auto disc = Make("");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(disc->Initialise());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(disc->error(), "no disc image (qr::Settings::iso_path empty)");
  // The empty path is caught before a volume is asked to open, so the count stays 0.
  EXPECT_EQ(opens_, 0);
  EXPECT_EQ(disc->WaitReady(), 6);
  EXPECT_FALSE(io::testing::Started());
}

TEST_F(DiscService, AFailedOpenIsFinalAndPrintedOnlyOnceInVerboseMode) {
  auto disc = Make(dir_ / "missing.iso", true);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(disc->Initialise());
  EXPECT_FALSE(disc->Initialise());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(opens_, 1);
  EXPECT_EQ(err.rfind("[quillrun] disc: cannot open ", 0), 0u) << err;
  // The first newline is also the last character, which proves that two failing calls printed one
  // line.
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  EXPECT_EQ(disc->error().rfind("cannot open ", 0), 0u);
  EXPECT_FALSE(disc->IsOpen());

  auto quiet = Make(dir_ / "missing.iso", false);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(quiet->Initialise());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(DiscService, MediaTypes) {
  auto disc = Make(image_);
  struct Case {
    int media;
    bool taken;
    int stored;
  };
  // Order matters: the refused values run first and must leave the initial 2. Then 1 is taken, and
  // the last row shows that 2 can be set again.
  const Case cases[] = {{0, false, 2}, {3, false, 2}, {-1, false, 2}, {1, true, 1}, {2, true, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(disc->SetMedia(c.media), c.taken) << c.media;
    EXPECT_EQ(disc->media(), c.stored) << c.media;
  }
}

TEST_F(DiscService, TheImportsAnswerBeforeAndAfterInitialise) {
  auto disc = Make(image_);
  EXPECT_EQ(int32_t(orve_disc_wait_ready()), 6);
  EXPECT_EQ(int32_t(orve_disc_set_media(3)), 0);
  // The same word as -1 when read as signed.
  EXPECT_EQ(int32_t(orve_disc_set_media(0xFFFFFFFFu)), 0);
  EXPECT_EQ(disc->media(), 2);
  EXPECT_EQ(int32_t(orve_disc_set_media(1)), 1);
  EXPECT_EQ(int32_t(orve_disc_initialise()), 1);
  EXPECT_EQ(int32_t(orve_disc_wait_ready()), 2);
  EXPECT_EQ(int32_t(orve_disc_initialise()), 1);
  EXPECT_EQ(opens_, 1);

  // The first Disc is still alive here, so the imports must have moved to the new one.
  auto none = Make("");
  EXPECT_EQ(int32_t(orve_disc_initialise()), 0);  // the newest service answers
  EXPECT_EQ(int32_t(orve_disc_wait_ready()), 6);
}

TEST_F(DiscService, WithoutAServiceTheImportsRefuse) {
  ASSERT_EQ(Disc::Bound(), nullptr);
  // The count runs for the whole process, so only its growth is compared.
  const uint64_t refusals = DiscImportRefusals();
  EXPECT_EQ(int32_t(orve_disc_initialise()), 0);
  EXPECT_EQ(int32_t(orve_disc_set_media(2)), 0);
  EXPECT_EQ(int32_t(orve_disc_wait_ready()), 6);
  EXPECT_EQ(DiscImportRefusals(), refusals + 3);
}

TEST_F(DiscService, AMakerThatGivesNothingLeavesAPlainVolume) {
  Settings settings;
  settings.iso_path = image_;
  // The maker exists but returns null; below there is no maker at all. In both cases Initialise
  // still has a volume to open.
  Disc disc(settings, [] { return std::unique_ptr<orvo::app::IsoFs>(); });
  EXPECT_TRUE(disc.Initialise());
  Disc no_maker(settings, nullptr);
  EXPECT_TRUE(no_maker.Initialise());
}

}  // namespace
}  // namespace qr
