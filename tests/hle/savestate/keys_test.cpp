// The savestate keys over the clock in deterministic mode and injected keys: edges, slot paths,
// the requests they file, the reports and the on-screen notice.
#include "hle/savestate/keys.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/clock/clock.h"
#include "hle/input/input.h"
#include "hle/savestate/savestate.h"
#include "hle/texts/texts.h"
#include "tests/fixtures/temp_dir.h"

namespace qr::savestate_keys {
namespace {

using qr::fixtures::TempDir;

// Each test runs on fresh process-wide state with a deterministic clock. Press schedules a key
// over a range of boundaries, RunTo steps the clock through them, and the test then takes the
// filed requests and reads the notice.
class SavestateKeys : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(60); }
  void TearDown() override { Forget(); }
  // Runs before and after a test, so that keys, text providers and requests left by one test
  // cannot reach the next.
  void Forget() {
    input::testing::Reset();
    texts::testing::ResetTexts();
    savestate::testing::Reset();
    Services::ResetForTest();
  }
  // The settings go in after the reset and before Start, so the clock starts with the rate and the
  // deterministic mode in place. A test can call this again to change the rate midway.
  void Fresh(uint32_t hz) {
    Forget();
    Settings s;
    s.deterministic = true;
    s.hz = hz;
    SetSettings(s);
    Services::Get().clock().Start();
  }
  // Runs boundaries up to and including `b`.
  void RunTo(uint64_t b) {
    // A boundary already reached runs nothing more: RunTo(8) after RunTo(7) runs exactly one
    // boundary.
    Clock& clock = Services::Get().clock();
    while (clock.boundary_count() < b) clock.Boundary();
  }
  // Both ends are inclusive, so a range of 8 to 8 holds the key for one boundary. A failed ASSERT
  // here leaves only this helper, not the calling test.
  void Press(const char* key, uint64_t from, uint64_t to) {
    std::string error;
    ASSERT_TRUE(input::InjectKey(key, from, to, &error)) << error;
  }
  // Taking a request removes it, so each call counts only the requests filed since the last one
  // was taken.
  int SaveRequests() {
    int n = 0;
    std::string path;
    while (savestate::TakeSaveRequest(path)) ++n;
    return n;
  }
  TempDir root_;
};

TEST_F(SavestateKeys, HoldingF5SavesOnceAndAPressAfterAReleaseSavesAgain) {
  ::testing::internal::CaptureStderr();
  Install(root_.path(), 0);
  // The key is down from 2 to 6, up at 7 and down again at 8. That gives two press edges, at 2 and
  // 8, and stopping at 5 looks into the middle of the hold.
  Press("F5", 2, 6);
  Press("F5", 8, 8);
  RunTo(5);
  std::string path;
  ASSERT_TRUE(savestate::TakeSaveRequest(path));
  EXPECT_EQ(path, root_ / "savestates/slot0.ps2st");
  // Taking the request does not end the save: the path stays pending until Saved reports its
  // outcome.
  EXPECT_TRUE(IsPendingSave(path));
  RunTo(7);
  EXPECT_EQ(SaveRequests(), 0);
  RunTo(8);
  EXPECT_EQ(SaveRequests(), 1);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[quillrun] savestate: F5 saves the game to slot 0 (" + path + "), F8 loads it\n"),
            std::string::npos)
      << log;
  // The number after @ is the boundary of the press edge, 2, not boundary 5 where the request was
  // taken.
  EXPECT_NE(log.find("[quillrun] savestate: F5 -> slot 0 (" + path + ") @2\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[quillrun] savestate: F5 -> slot 0 (" + path + ") @8\n"), std::string::npos) << log;
  // The folder was made for the state.
  std::ofstream(path) << "x";
  // An ofstream creates a file but no folders, so this succeeds only if the F5 press made the
  // savestates folder.
  EXPECT_TRUE(std::ifstream(path).good());
  Saved(path, true, "");
  EXPECT_EQ(Notice(), "state saved to slot 0");
  EXPECT_FALSE(IsPendingSave(path));
}

TEST_F(SavestateKeys, SlotPathsJoinTheirPartsOnce) {
  struct Case {
    std::string root;
    int64_t slot;
    std::string path;
  };
  // A root that ends in either kind of slash gets no second one, and an empty root gives a
  // relative path instead of one that starts at the file system's root.
  const Case cases[] = {
      {"/data/", 3, "/data/savestates/slot3.ps2st"},
      {"/data", 3, "/data/savestates/slot3.ps2st"},
      {"C:\\data\\", 1, "C:\\data\\savestates/slot1.ps2st"},
      {"", 0, "savestates/slot0.ps2st"},
  };
  for (const Case& c : cases) EXPECT_EQ(SlotPath(c.root, c.slot), c.path) << c.root;
  ::testing::internal::CaptureStderr();
  Install(root_.path() + "/", 3);
  Press("F5", 1, 1);
  RunTo(1);
  ::testing::internal::GetCapturedStderr();
  std::string path;
  ASSERT_TRUE(savestate::TakeSaveRequest(path));
  EXPECT_EQ(path, root_.path() + "/savestates/slot3.ps2st");
  EXPECT_EQ(Slot(), 3);
  // A second Install replaces the root and the slot of the first, and a negative slot becomes slot
  // 0.
  Install(root_.path(), -2);
  EXPECT_EQ(Slot(), 0);
  EXPECT_EQ(Root(), root_.path());
}

// The keys' state goes with the service locator that owns it: a new locator starts with no keys,
// no notice and no text provider, and the keys install again on the new clock.
TEST_F(SavestateKeys, ANewLocatorStartsWithoutTheKeys) {
  ::testing::internal::CaptureStderr();
  // Slot 2 is not the default, so reading slot 0 after the reset shows that the value was dropped.
  Install(root_.path(), 2);
  ShowNotice("state saved to slot 2");
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(Installed());
  Services::ResetForTest();
  EXPECT_FALSE(Installed());
  EXPECT_EQ(Slot(), 0);
  EXPECT_EQ(Notice(), "");
  std::vector<texts::Line> lines;
  texts::Collect(&lines);
  EXPECT_TRUE(lines.empty());
  // The new locator has its own clock, which must be started before boundaries are run; its count
  // begins again, so the key is injected for boundary 1.
  Services::Get().clock().Start();
  ::testing::internal::CaptureStderr();
  Install(root_.path(), 1);
  ::testing::internal::GetCapturedStderr();
  Press("F5", 1, 1);
  RunTo(1);
  std::string path;
  ASSERT_TRUE(savestate::TakeSaveRequest(path));
  EXPECT_EQ(path, SlotPath(root_.path(), 1));
}

TEST_F(SavestateKeys, F8WithoutAStateShowsItsNoticeAndRequestsNothing) {
  ::testing::internal::CaptureStderr();
  Install(root_.path(), 0);
  Press("F8", 1, 1);
  RunTo(1);
  const std::string log = ::testing::internal::GetCapturedStderr();
  std::string path;
  EXPECT_FALSE(savestate::TakeLoadRequest(path));
  EXPECT_EQ(Notice(), "no saved state in slot 0");
  EXPECT_NE(log.find("[quillrun] savestate: F8 -- no saved state in slot 0 (" +
                     (root_ / "savestates/slot0.ps2st") + "): F5 saves one\n"),
            std::string::npos)
      << log;
  // With the file there, F8 asks for it; F5 and F8 at once save, then load.
  Press("F5", 3, 3);
  // Both keys go down on the same boundary, and the test never writes the slot's file itself. The
  // load is accepted along with the save filed at that boundary, where F8 alone at boundary 1 was
  // refused.
  Press("F8", 3, 3);
  RunTo(3);
  ASSERT_TRUE(savestate::TakeSaveRequest(path));
  ASSERT_TRUE(savestate::TakeLoadRequest(path));
  EXPECT_EQ(path, root_ / "savestates/slot0.ps2st");
  Loaded(path, false, "");
  EXPECT_EQ(Notice(), "state not loaded (see the log)");
}

TEST_F(SavestateKeys, NoticesLastTwoSecondsOfFieldsAndOnlyTheKeysOwnPathsReport) {
  for (const uint32_t hz : {50u, 60u}) {
    SCOPED_TRACE(hz);
    Fresh(hz);
    ::testing::internal::CaptureStderr();
    Install(root_.path(), 0);
    Press("F5", 1, 1);
    RunTo(1);
    ::testing::internal::GetCapturedStderr();
    const std::string path = SlotPath(root_.path(), 0);
    Saved(root_ / "other.ps2st", false, "");  // a --save-state or practice state: not the keys'
    EXPECT_EQ(Notice(), "");
    // This path belongs to the keys because F5 filed it at boundary 1, so the failure is shown;
    // the unrelated path above left the notice empty.
    Saved(path, false, "disk full");
    EXPECT_EQ(Notice(), "state not saved (see the log)");
    int asks = 0;
    // The clock stands still here: the notice is used up by being collected, one field for each
    // call. Two seconds are 100 calls at 50 Hz and 120 at 60 Hz.
    for (;;) {
      std::vector<texts::Line> lines;
      texts::Collect(&lines);
      if (lines.empty()) break;
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].text, "state not saved (see the log)");
      EXPECT_FLOAT_EQ(lines[0].y, 0.9f);
      EXPECT_EQ(lines[0].flags, 6u);
      EXPECT_EQ(lines[0].colour[3], 128);
      ++asks;
    }
    EXPECT_EQ(asks, int(2 * hz));
    EXPECT_EQ(Notice(), "");
  }
}

TEST_F(SavestateKeys, AFolderThatCannotBeMadeSavesNothing) {
  // A regular file stands where the root folder should be, so making a folder below it fails
  // whatever rights the test runs with.
  std::ofstream(root_ / "file") << "x";
  ::testing::internal::CaptureStderr();
  Install(root_ / "file", 0);
  Press("F5", 1, 1);
  RunTo(1);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(SaveRequests(), 0);
  EXPECT_EQ(Notice(), "state not saved (its folder cannot be made)");
  EXPECT_NE(log.find("[quillrun] savestate: F5 -- the folder " + (root_ / "file/savestates") +
                     " cannot be made; nothing saved\n"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace qr::savestate_keys
