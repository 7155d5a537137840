/*
 * Drives a VerifyHost through whole runs in temporary folders and checks the text files it leaves
 * behind. A run goes Arm, then OnBoundary, OnPresentHashed and OnPadServe calls, then Finalize,
 * which completes run.meta; the files are read back both before and after that last call. Arm
 * takes its mode from Config: an empty out_dir gives a host that counts but writes nothing, and
 * record_input adds a pad log that BeginInputSegment can continue in another file. Refusals are
 * checked by a false return plus the message left in the error string.
 */
#include "engine/verify/verify_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/whole_file.h"
#include "engine/hash/fnv1a.h"
#include "tests/fixtures/temp_dir.h"

namespace orvo::verify {
namespace {

// A file that cannot be read gives a marker text, so a comparison with "" passes for an existing
// empty file and fails for one that was not created.
std::string Read(const std::string& path) {
  std::string text;
  if (!file::ReadWhole(path, 1 << 20, &text)) return "<missing>";
  return text;
}

size_t Lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

Config Settings(const std::string& leg) {
  Config c;
  c.harness.out_dir = leg;
  c.meta.profile = "play";
  return c;
}

// Arm takes this as an extra entry: it goes into the text hashed for env_hash and also becomes a
// line of its own in run.meta.
const std::vector<VerifyHost::FingerprintEntry> kPort = {{"port", "quillrun"}};

TEST(VerifyLeg, AnEmptyLegFolderWritesNothingButCountsBoundaries) {
  VerifyHost host;
  std::string error;
  // A true result means that nothing failed, not that files will be written; armed() tells the two
  // cases apart.
  ASSERT_TRUE(host.Arm(Settings(""), "b", "t", &error, kPort));
  EXPECT_FALSE(host.armed());
  EXPECT_EQ(host.meta(), nullptr);
  EXPECT_EQ(host.LegPath("run.meta"), "");
  EXPECT_EQ(host.OpenLeg("x"), nullptr);
  const float frames[2] = {0.5f, -0.5f};
  // The result is the index of this boundary, counted from 0, so two calls give 0 and 1 while
  // boundaries() gives 2. One audio frame is two floats; a null pointer with a count of 0 is a
  // boundary without audio and still counts.
  EXPECT_EQ(host.OnBoundary(frames, 1, {}), 0u);
  EXPECT_EQ(host.OnBoundary(nullptr, 0, {}), 1u);
  host.OnPresentHashed(1, 5, "none");
  host.Finalize();
  EXPECT_EQ(host.boundaries(), 2u);
}

TEST(VerifyLeg, ArmingWritesTheHashFilesAndRunMeta) {
  qr::fixtures::TempDir dir;
  const std::string leg = dir / "legs/one";  // parents are made
  const Config settings = Settings(leg);
  VerifyHost host;
  std::string error;
  ASSERT_TRUE(host.Arm(settings, "quillrun 0000abcd", "slus", &error, kPort)) << error;
  ASSERT_TRUE(host.armed());
  for (const char* name : {"frames.fhash", "audio.ahash", "mem.mhash"})
    EXPECT_EQ(Read(leg + "/" + name), "") << name;
  host.SetMemLane(false);
  host.OnPresentHashed(7, 0, "none");
  // The mask is applied before the call, so the host receives frame 3. Stepping from 7 down to 3
  // is accepted here, unlike in OnPadServe, which refuses a falling frame number.
  host.OnPresentHashed(0x1'0000'0003ull & 0xFFFFFFFF, 0xABCDEF, "orve_draw/gl");
  // 4801 frames give one line at once and a second one after Finalize, so samples left over from a
  // full block are held back until the run ends. The first line is checked by length alone, which
  // leaves its hash value open.
  std::vector<float> audio(4801 * 2, 0.25f);
  host.OnBoundary(audio.data(), 4801, {});
  // This read comes before Finalize, so the lines must reach the disk while the host is still
  // running.
  EXPECT_EQ(Read(leg + "/frames.fhash"), "7,0x0000000000000000\n3,0x0000000000abcdef\n");
  EXPECT_EQ(Read(leg + "/audio.ahash").size(), std::string("0,0x0123456789abcdef\n").size());
  host.Finalize();
  EXPECT_EQ(Lines(Read(leg + "/audio.ahash")), 2u);

  // env_hash: the fingerprint's pieces each with ";" and then "port=quillrun;".
  const std::string fingerprint = settings.Fingerprint();
  EXPECT_EQ(fingerprint, "profile=play");
  const std::string hashed = fingerprint + ";port=quillrun;";
  // The text needs 29 bytes: 11 for the key and 0x, 16 hex digits, the newline and the terminator.
  char expected[32];
  std::snprintf(expected, sizeof expected, "env_hash=0x%016llx\n",
                (unsigned long long)hash::Fnv1a64(hashed.data(), hashed.size(), hash::kFnv1a64Basis));
  const std::string meta = Read(leg + "/run.meta");
  // One search string across several lines also checks their order and that nothing stands between
  // them.
  EXPECT_NE(meta.find("build_id=quillrun 0000abcd\ngl_renderer=none\ntree=new\nprofile=play\n"
                      "env_ps2=profile=play\n"),
            std::string::npos)
      << meta;
  EXPECT_NE(meta.find(expected), std::string::npos) << meta;
  // Two presents were reported but just one boundary, so this count follows the presents.
  EXPECT_NE(meta.find("frames=2\n"), std::string::npos);
  EXPECT_NE(meta.find("finalized=1\nport=quillrun\nmem_lane=off\n"), std::string::npos) << meta;
}

TEST(VerifyLeg, TheMemoryLaneHashesEverySixtiethBoundary) {
  qr::fixtures::TempDir dir;
  VerifyHost host;
  ASSERT_TRUE(host.Arm(Settings(dir.path()), "b", "t", nullptr, kPort));
  const uint8_t bytes[4] = {1, 2, 3, 4};
  // The indices run from 0 to 120, so 121 calls are the fewest that reach the third hashed
  // boundary. The bytes do not change, hence the same hash in all three lines.
  for (int i = 0; i < 121; ++i) host.OnBoundary(nullptr, 0, {{bytes, 4}});
  char line[40];
  std::snprintf(line, sizeof line, "0x%016llx\n",
                (unsigned long long)hash::Fnv1a64(bytes, 4, hash::kFnv1a64Basis));
  EXPECT_EQ(Read(dir / "mem.mhash"),
            std::string("0,") + line + "60," + line + "120," + line);
}

TEST(VerifyLeg, ALegFolderThatCannotBeMadeRefusesArming) {
  qr::fixtures::TempDir dir;
  // A plain file now occupies the path that Arm needs as a folder, which makes the creation fail
  // on any platform.
  std::ofstream(dir / "file") << "x";
  VerifyHost host;
  std::string error;
  EXPECT_FALSE(host.Arm(Settings(dir / "file"), "b", "t", &error, kPort));
  // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
  // The rest of the message is left open because it follows the reason for the failure.
  EXPECT_EQ(error.rfind("cannot create harness leg dir " + (dir / "file") + ": ", 0), 0u) << error;
  EXPECT_FALSE(host.armed());
}

// With an empty path the log is input.padlog inside the leg folder; otherwise the given path is
// used as it stands.
Config Recording(const std::string& leg, const std::string& path = "") {
  Config c = Settings(leg);
  c.harness.record_input = true;
  c.harness.record_input_path = path;
  return c;
}

constexpr uint16_t kNone = 0xFFFF;           // active-low: nothing held
// Clearing bit 14 gives 0xBFFF, which the log spells as CROSS.
constexpr uint16_t kCrossHeld = 0xFFFF & ~0x4000;
const uint8_t kRest[4] = {128, 128, 128, 128};

TEST(VerifyInput, RecordsSamplesAsAPadLog) {
  qr::fixtures::TempDir dir;
  VerifyHost host;
  std::string error;
  ASSERT_TRUE(host.Arm(Recording(dir.path()), "b", "slus_20000_zorbi_velkorn", &error, kPort)) << error;
  EXPECT_EQ(host.InputPath(), dir / "input.padlog");
  // Frames 100 and 101 are held, 102 and 103 are not. The first frame served becomes start_frame,
  // and frames with nothing held get no line, so a gap between ranges means a released pad.
  for (uint32_t f = 100; f <= 103; ++f) ASSERT_TRUE(host.OnPadServe(f, f < 102 ? kCrossHeld : kNone, kRest, &error)) << error;
  // A frame below the last one is refused and writes nothing.
  const std::string before = Read(dir / "input.padlog");
  EXPECT_FALSE(host.OnPadServe(50, kCrossHeld, kRest, &error));
  EXPECT_EQ(error, "input recording clock moved backwards; start a new recording after loading a state");
  EXPECT_EQ(Read(dir / "input.padlog"), before);
  // A hold longer than 60 frames is written in consecutive ranges.
  for (uint32_t f = 104; f <= 170; ++f) ASSERT_TRUE(host.OnPadServe(f, kCrossHeld, kRest, &error));
  host.Finalize();
  EXPECT_EQ(host.InputPath(), "");
  EXPECT_EQ(Read(dir / "input.padlog"),
            "# padlog v1 start_frame=100 clock=frame title=slus_20000_zorbi_velkorn\n"
            "100-101:CROSS\n"
            "104-160:CROSS\n"
            "161-170:CROSS\n");
  // pad_record_lines counts the three ranges without the header, while the file itself has four
  // lines. The path is stored as a bare file name, not with its folder.
  const std::string meta = Read(dir / "run.meta");
  for (const char* line : {"pad_record_path=input.padlog\n", "pad_record_clock=frame\n",
                           "pad_record_start=100\n", "pad_record_lines=3\n", "pad_record_last=170\n"})
    EXPECT_NE(meta.find(line), std::string::npos) << line << meta;
  EXPECT_TRUE(host.OnPadServe(171, kNone, kRest, &error));  // finalised: nothing more is taken
  EXPECT_EQ(Lines(Read(dir / "input.padlog")), 4u);
}

TEST(VerifyInput, AGivenRecordingPathIsNeverOverwritten) {
  qr::fixtures::TempDir dir;
  const std::string path = dir / "rec/run.padlog";
  VerifyHost first;
  std::string error;
  ASSERT_TRUE(first.Arm(Recording(dir / "leg1", path), "b", "t", &error, kPort)) << error;
  EXPECT_EQ(first.PadPath(), path);
  VerifyHost second;
  // The first host has received no samples, so this refusal shows that Arm itself creates the log.
  // The leg folders differ; the shared recording path is what collides.
  EXPECT_FALSE(second.Arm(Recording(dir / "leg2", path), "b", "t", &error, kPort));
  EXPECT_EQ(error, "cannot create input recording " + path + " (an existing file is never overwritten)");
}

TEST(VerifyInput, ASegmentContinuesTheRecordingInANewFile) {
  qr::fixtures::TempDir dir;
  VerifyHost host;
  std::string error;
  ASSERT_TRUE(host.Arm(Recording(dir.path()), "b", "t", &error, kPort));
  ASSERT_TRUE(host.OnPadServe(10, kCrossHeld, kRest, &error));
  ASSERT_TRUE(host.OnPadServe(11, kCrossHeld, kRest, &error));
  std::ofstream(dir / "input-000001.padlog") << "taken";  // an existing name is skipped
  // 2^32 is one more than 32 bits can hold. The refusal must leave the current recording usable,
  // as the next call still continues from it.
  EXPECT_FALSE(host.BeginInputSegment(uint64_t(1) << 32, &error));
  EXPECT_EQ(error, "Restored input tick exceeds the recording grammar.");
  // Starting a segment closes the open range: CROSS was still held at frame 11, yet 10-11 is
  // already in the old file.
  ASSERT_TRUE(host.BeginInputSegment(500, &error)) << error;
  EXPECT_EQ(Read(dir / "input.padlog"), "# padlog v1 start_frame=10 clock=frame title=t\n10-11:CROSS\n");
  EXPECT_EQ(Read(dir / "input-000001.padlog"), "taken");
  EXPECT_EQ(host.PadPath(), dir / "input-000002.padlog");
  // A state loaded earlier in the run: the new segment starts its own clock.
  ASSERT_TRUE(host.OnPadServe(3, kCrossHeld, kRest, &error)) << error;
  host.Finalize();
  EXPECT_EQ(Read(dir / "input-000002.padlog"),
            "# restore_tick=500 previous_segment=input.padlog\n"
            "# padlog v1 start_frame=3 clock=frame title=t\n"
            "3-3:CROSS\n");
  // run.meta describes the newest segment, so the start is 3 and not the 10 of the first file.
  const std::string meta = Read(dir / "run.meta");
  for (const char* line : {"pad_record_path=input-000002.padlog\n", "pad_record_segment=2\n",
                           "pad_record_restore_tick=500\n", "pad_record_start=3\n"})
    EXPECT_NE(meta.find(line), std::string::npos) << line << meta;
  EXPECT_FALSE(host.BeginInputSegment(1, &error));
  EXPECT_EQ(error, "No active input recorder to segment.");
}

TEST(VerifyInput, SegmentNamesRunOutAfterTheBudget) {
  qr::fixtures::TempDir dir;
  VerifyHost host;
  std::string error;
  ASSERT_TRUE(host.Arm(Recording(dir.path()), "b", "t", &error, kPort));
  for (int n = 1; n <= VerifyHost::kSegmentNameBudget; ++n) {
    char name[40];
    std::snprintf(name, sizeof name, "input-%06d.padlog", n);
    // An empty file is enough to take a name, since existence is what counts.
    std::ofstream(dir / name) << "";
  }
  EXPECT_FALSE(host.BeginInputSegment(1, &error));
  EXPECT_EQ(error, "No unused input segment name within the reservation budget.");
  // Running out of names does not end the recording: the old file stays the active one.
  EXPECT_EQ(host.PadPath(), dir / "input.padlog");
  VerifyHost off;
  ASSERT_TRUE(off.Arm(Settings(dir / "plain"), "b", "t", &error, kPort));
  EXPECT_FALSE(off.BeginInputSegment(1, &error));
  EXPECT_EQ(error, "No active input recorder to segment.");
  EXPECT_TRUE(off.OnPadServe(1, kCrossHeld, kRest, &error));  // not recording: nothing to do
  EXPECT_FALSE(std::filesystem::exists(dir / "plain/input.padlog"));
}

}  // namespace
}  // namespace orvo::verify
