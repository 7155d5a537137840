/*
 * Checks what a harness run leaves in its folder: text files with lines for pictures, state
 * changes and audio chunks, and the run.meta summary. The plain tests call ReadGameState,
 * StateName and Describe directly on input they build. The HarnessRun tests share one cycle: arm
 * on a temporary folder, feed boundaries, presents or audio ticks, call Finalize, then read the
 * files back. The armed state lives outside the fixture, so the harness is reset before and after
 * each of those tests.
 */
#include "hle/diag/harness.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/base/whole_file.h"
#include "engine/hash/fnv1a.h"
#include "game/guest_map.h"
#include "tests/fixtures/env_scope.h"
#include "tests/fixtures/orve_draw_fake/orve_draw_fake.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/hle/disc/disc_fixture.h"
#include "tests/hle/pads/pads_fixture.h"

namespace qr::harness {
namespace {

class GameState : public ::testing::Test {
 protected:
  void SetUp() override {
    memory_ = &disctest::BoundMemory();
    memory_->Clear();
  }
  void Put32(uint32_t address, uint32_t v) { std::memcpy(memory_->begin() + address, &v, 4); }
  void Put64(uint32_t address, uint64_t v) { std::memcpy(memory_->begin() + address, &v, 8); }
  MainMemory* memory_ = nullptr;
};

// ReadGameState follows the pointer stored at kGameContext and takes its fields from the 64-bit
// word at +8 of the context. With a null pointer it returns false and leaves the caller's value
// alone, which the 99 shows.
TEST_F(GameState, ReadsTheThreeFieldsOfTheStateWord) {
  uint32_t state = 99, previous = 99, next = 99;
  EXPECT_FALSE(ReadGameState(&state, &previous, &next));  // no GameContext yet
  EXPECT_EQ(state, 99u);
  constexpr uint32_t kContext = 0x400000;
  Put32(guest::kGameContext, kContext);
  // Previous starts at bit 38, current at 44 and next at 50, so a field read too wide would pick
  // up bits of its neighbour. Bits 0 to 35 are all set to show that they do not leak into any of
  // the three.
  Put64(kContext + 8, uint64_t(12) << 44 | uint64_t(7) << 38 | uint64_t(15) << 50 | 0xFFFFFFFFFull);
  ASSERT_TRUE(ReadGameState(&state, &previous, &next));
  EXPECT_EQ(state, 12u);
  EXPECT_EQ(previous, 7u);
  EXPECT_EQ(next, 15u);
  // All three outputs may be null; the result still tells whether the word can be read.
  EXPECT_TRUE(ReadGameState(nullptr, nullptr, nullptr));
  // A context whose word would end past guest memory.
  Put32(guest::kGameContext, MainMemory::kSize - 15);
  // The word ends at context + 16. From kSize - 15 that is one byte past memory; from kSize - 16
  // it is exactly the end, the last context accepted.
  EXPECT_FALSE(ReadGameState(&state, nullptr, nullptr));
  Put32(guest::kGameContext, MainMemory::kSize - 16);
  EXPECT_TRUE(ReadGameState(&state, nullptr, nullptr));
}

// 23 and 24 have texts of their own, while the numbers tried from 25 up share "?", as far as
// UINT32_MAX.
TEST(StateNames, EveryNumberHasItsName) {
  struct Case {
    uint32_t state;
    const char* name;
  } cases[] = {{0, "WaitingForLoader"}, {7, "Title"},   {12, "Playing"}, {13, "Watching"},
               {15, "Paused"},          {22, "Restarting"}, {23, "?23"}, {24, "NoState"},
               {25, "?"},               {40, "?"},     {UINT32_MAX, "?"}};
  for (const Case& c : cases) EXPECT_STREQ(StateName(c.state), c.name) << c.state;
}

// w x h RGBA pixels, rows top first, from a function of (x, y).
template <typename F>
std::vector<uint8_t> Picture(int w, int h, F colour) {
  std::vector<uint8_t> p(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::array<uint8_t, 3> c = colour(x, y);
      uint8_t* px = &p[(size_t(y) * w + x) * 4];
      // The fourth byte differs from the colours, so a Describe that mixed it into the means would
      // not give the expected text.
      px[0] = c[0], px[1] = c[1], px[2] = c[2], px[3] = 0x77;
    }
  return p;
}

std::vector<uint8_t> Uniform(int w, int h) {
  return Picture(w, h, [](int, int) { return std::array<uint8_t, 3>{10, 20, 30}; });
}

// The text holds width, height, the luma of three bands, mean red, green and blue, a share and a
// 64-bit hash. Luma is 0.299 R + 0.587 G + 0.114 B: for (10, 20, 30) that is 2.99 + 11.74 + 3.42 =
// 18.15.
TEST(PictureDescription, BandsMeansShareAndDifferenceHash) {
  // (10, 20, 30) has luma 18.15.
  const std::vector<uint8_t> flat = Uniform(20, 8);
  const std::vector<uint8_t> tall = Uniform(20, 3);
  const std::vector<uint8_t> narrow = Uniform(1, 8);
  // Brightness rising to the right: every cell darker than its right neighbour.
  const std::vector<uint8_t> ramp =
      Picture(18, 8, [](int x, int) { return std::array<uint8_t, 3>{uint8_t(x * 14), 0, 0}; });
  // The upper half black, the lower half white; 4 columns over 9 grid cells leave cells empty,
  // whose mean is 0, so each white cell followed by an empty one is no bit and each empty one
  // followed by a white one is.
  const std::vector<uint8_t> halves = Picture(4, 20, [](int, int y) {
    // Column x falls in cell x * 9 / 4, so the four columns fill cells 0, 2, 4 and 6. Cells 1, 3
    // and 5 are darker than their right neighbour, which sets bits 1, 3 and 5: 0x2a for each white
    // row of the grid. The black rows are the low four bytes, hence 2a2a2a2a00000000.
    const uint8_t v = y < 10 ? 0 : 255;
    return std::array<uint8_t, 3>{v, v, v};
  });
  // The same colour without a fourth byte has to give the same text as the uniform RGBA picture.
  std::vector<uint8_t> rgb(size_t(20) * 8 * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 10, rgb[i + 1] = 20, rgb[i + 2] = 30;
  // For the ramp, mean red is 14 * 8.5 = 119 over all 18 columns, while the bands' 33.49 is 0.299
  // * 112, an average column of 8. Its share 0.1111 is 2 columns of 18, and every one of the 64
  // comparisons rises, so all hash bits are set.
  struct Case {
    const char* label;
    const uint8_t* pixels;
    int w, h, bpp;
    const char* text;
  } cases[] = {
      {"uniform", flat.data(), 20, 8, 4, "20,8,18.15,18.15,18.15,10.00,20.00,30.00,1.0000,0000000000000000"},
      {"three rows: no sky", tall.data(), 20, 3, 4, "20,3,0.00,18.15,18.15,10.00,20.00,30.00,1.0000,0000000000000000"},
      {"one column: no band", narrow.data(), 1, 8, 4, "1,8,0.00,0.00,0.00,10.00,20.00,30.00,1.0000,0000000000000000"},
      {"three bytes a pixel", rgb.data(), 20, 8, 3, "20,8,18.15,18.15,18.15,10.00,20.00,30.00,1.0000,0000000000000000"},
      {"ramp", ramp.data(), 18, 8, 4, "18,8,33.49,33.49,33.49,119.00,0.00,0.00,0.1111,ffffffffffffffff"},
      {"halves", halves.data(), 4, 20, 4, "4,20,0.00,51.00,255.00,127.50,127.50,127.50,0.5000,2a2a2a2a00000000"},
      {"two bytes a pixel", flat.data(), 20, 8, 2, ""},
      {"no width", flat.data(), 0, 8, 4, ""},
      {"no height", flat.data(), 20, 0, 4, ""},
      {"no pixels", nullptr, 20, 8, 4, ""},
  };
  // Input that cannot be described (null pixels, a zero side, two bytes a pixel) gives an empty
  // text, not a row of zeros.
  for (const Case& c : cases) EXPECT_EQ(Describe(c.pixels, c.w, c.h, c.bpp), c.text) << c.label;
}

// A failed read gives "<missing>", so a test can tell a file that was not written from one that is
// empty.
std::string Read(const std::string& path) {
  std::string text;
  return orvo::file::ReadWhole(path, 1 << 22, &text) ? text : "<missing>";
}

std::string Line(const std::string& key, const std::string& value) { return key + "=" + value + "\n"; }

// An armed harness over the locator's deterministic clock and a bound guest memory.
class HarnessRun : public padstest::PadsFixture {
 protected:
  void SetUp() override {
    PadsFixture::SetUp();
    // The harness keeps its state between tests; without this a run armed earlier would make Arm
    // do nothing here.
    testing::Reset();
    const orve_draw_config config{64, 64, 0, 0, 1, "test", 0, 24, 0};
    device_ = orve_draw_create(&config);
    ASSERT_NE(device_, nullptr);
  }
  // The harness is reset first, while the device it was given still exists.
  void TearDown() override {
    testing::Reset();
    orve_draw_destroy(device_);
    PadsFixture::TearDown();
  }
  // A failed ASSERT returns from this helper only; the test is marked as failed but its later
  // lines still run.
  void ArmHere() {
    std::string error;
    ASSERT_TRUE(Arm(dir_.path(), "quillrun 1234abcd", &error)) << error;
  }
  // Builds the layout ReadGameState expects: the context pointer, then the word at +8 with current
  // at bit 44, previous at 38 and next at 50. The low 38 bits are cleared on each call.
  void SetState(uint32_t current, uint32_t previous, uint32_t next) {
    constexpr uint32_t kContext = 0x400000;
    const uint32_t context = kContext;
    std::memcpy(At(guest::kGameContext), &context, 4);
    const uint64_t word = uint64_t(current) << 44 | uint64_t(previous) << 38 | uint64_t(next) << 50;
    std::memcpy(At(kContext + 8), &word, 8);
  }
  // Counts the clock's hooks by name, so that a hook registered twice shows as 2.
  size_t Hooks(const std::string& name) {
    size_t n = 0;
    for (const Clock::Entry& e : Services::Get().clock().hooks()) n += e.name == name;
    return n;
  }
  std::string Meta() { return Read(dir_ / "run.meta"); }
  fixtures::TempDir dir_;
  orve_draw* device_ = nullptr;
};

TEST_F(HarnessRun, ArmingWritesTheHeadsAndSecondArmingDoesNothing) {
  EXPECT_FALSE(Armed());
  EXPECT_EQ(LegDir(), "");
  ArmHere();
  EXPECT_TRUE(Armed());
  EXPECT_EQ(LegDir(), dir_.path());
  EXPECT_EQ(Hooks("harness"), 1u);
  const std::string header = "# key,w,h,lum_sky,lum_mid,lum_ground,mean_r,mean_g,mean_b,clear_share,dhash\n";
  // Read before Finalize: the heading is on disk as soon as arming returns.
  EXPECT_EQ(Read(dir_ / "frames.pdesc"), header);
  // A skipped present still gets its row, the key followed by ten zeros, and a zero hash, but it
  // does not count in "presents".
  OnPresentSkipped(3);
  std::string error;
  // Arming again reports success, yet keeps the first folder and build id and adds no second hook.
  ASSERT_TRUE(Arm(dir_ / "elsewhere", "other", &error));
  EXPECT_EQ(Hooks("harness"), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "elsewhere"));
  Finalize();
  EXPECT_EQ(Read(dir_ / "frames.pdesc"), header + "3,0,0,0,0,0,0,0,0,0,0\n");
  EXPECT_EQ(Read(dir_ / "frames.fhash"), "3,0x0000000000000000\n");
  const std::string meta = Meta();
  for (const std::string& line : {Line("build_id", "quillrun 1234abcd"), Line("gl_renderer", "none"),
                                  Line("profile", "deterministic"), Line("port", "quillrun"),
                                  Line("mem_lane", "off"), Line("harness", "port"),
                                  Line("frame_size", "0x0"), Line("presents", "0"),
                                  std::string("finalized=1\n")})
    EXPECT_NE(meta.find(line), std::string::npos) << line << meta;
  // The file exists and is empty; had it not been written, Read would give "<missing>".
  EXPECT_EQ(Read(dir_ / "mem.mhash"), "");
  EXPECT_TRUE(Armed());  // finalising leaves the harness armed
}

TEST_F(HarnessRun, ALegFolderThatCannotBeMadeLeavesTheHarnessUnarmed) {
  // A plain file already has the name, so no directory can be made there. The temporary stream
  // closes at the end of this statement, before Arm runs.
  std::ofstream(dir_ / "file") << "x";
  std::string error;
  EXPECT_FALSE(Arm(dir_ / "file", "b", &error));
  // Only the start of the message is compared, since the rest depends on the path.
  EXPECT_EQ(error.rfind("cannot create harness leg dir ", 0), 0u) << error;
  EXPECT_FALSE(Armed());
  EXPECT_EQ(Hooks("harness"), 0u);
  Set("k", "v");  // unarmed: nothing
  ArmHere();      // a failed arming may be repeated
  EXPECT_TRUE(Armed());
}

// Boundaries are numbered from 1, and one without a context still counts. Of the six here, 2, 4
// and 6 bring a new current state; 3 changes only the next state and 5 changes nothing, so neither
// writes a line.
TEST_F(HarnessRun, StateTraceWritesOneLinePerNewCurrentState) {
  ArmHere();
  Boundary();  // no GameContext yet: nothing
  SetState(7, 6, 7);
  Boundary();
  SetState(7, 6, 8);  // only the next state changed
  Boundary();
  SetState(8, 7, 8);
  Boundary();
  Boundary();
  SetState(40, 8, 8);
  Boundary();
  Finalize();
  EXPECT_EQ(Read(dir_ / "state.trace"), "2,7,Title\n4,8,MainMenu\n6,40,?\n");
  const std::string meta = Meta();
  EXPECT_NE(meta.find(Line("state_trace", "Title@2;MainMenu@4;?@6")), std::string::npos) << meta;
  EXPECT_NE(meta.find(Line("state_trace_lines", "3")), std::string::npos) << meta;
  EXPECT_NE(meta.find(Line("boundaries", "6")), std::string::npos) << meta;
}

TEST_F(HarnessRun, DrawnPicturesAreHashedDescribedAndSaved) {
  fixtures::EnvScope save("QR_HARNESS_SAVE", "1");
  ArmHere();
  // 2 x 2, top row red and green, bottom row blue and white.
  const std::vector<uint8_t> rgba = {255, 0, 0, 9, 0, 255, 0, 9, 0, 0, 255, 9, 255, 255, 255, 9};
  qr::fake_draw::SetPresented(device_, 2, 2, rgba);
  OnPresent(device_, 7);
  // Seven digits: the file name pads a key to six digits but does not cut a longer one.
  OnPresent(device_, 1234567);
  Finalize();
  // The explicit length 12 is needed because the pixels contain zero bytes, at which a C string
  // would end. The fourth byte of each pixel is dropped.
  const std::string ppm = std::string("P6\n2 2\n255\n") + std::string("\xff\0\0\0\xff\0\0\0\xff\xff\xff\xff", 12);
  EXPECT_EQ(Read(dir_ / "frame_000007.ppm"), ppm);
  EXPECT_EQ(Read(dir_ / "frame_1234567.ppm"), ppm);
  // The hash covers the picture from its top row, each row left to right.
  const uint8_t hashed[] = {2, 0, 0, 0, 2, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  char line[40];
  // The hash input is width and height as four little-endian bytes each, then red, green and blue
  // of the four pixels: 8 + 12 = 20 bytes.
  std::snprintf(line, sizeof line, "7,0x%016llx\n",
                (unsigned long long)orvo::hash::Fnv1a64(hashed, sizeof hashed, orvo::hash::kFnv1a64Basis));
  EXPECT_EQ(Read(dir_ / "frames.fhash").substr(0, std::strlen(line)), line);
  const std::string pdesc = Read(dir_ / "frames.pdesc");
  // The leading newline ties the match to the start of a row, and the tail shows that the second
  // present's row follows directly.
  EXPECT_NE(pdesc.find("\n7," + Describe(rgba.data(), 2, 2, 4) + "\n1234567,"), std::string::npos) << pdesc;
  const std::string meta = Meta();
  for (const std::string& l : {Line("gl_renderer", "orve_draw/gl"), Line("presents", "2"),
                               Line("frame_size", "2x2"), Line("frames", "2")})
    EXPECT_NE(meta.find(l), std::string::npos) << l << meta;
}

// QR_HARNESS_SAVE_AT names the keys whose pictures are saved, without QR_HARNESS_SAVE; a piece
// that is not a whole number names none, and every picture is still hashed and described.
TEST_F(HarnessRun, OnlyTheNamedKeysPicturesAreSaved) {
  fixtures::EnvScope all("QR_HARNESS_SAVE", nullptr);
  // "-3" does not name key 3, and "9 " with its trailing space does not name 9; both keys are
  // presented below to prove it.
  fixtures::EnvScope named("QR_HARNESS_SAVE_AT", "1234567,x,,-3,9 ,7");
  ArmHere();
  qr::fake_draw::SetPresented(device_, 2, 2, Uniform(2, 2));
  for (uint64_t key : {3, 7, 9, 1234567}) OnPresent(device_, key);
  Finalize();
  for (const char* saved : {"frame_000007.ppm", "frame_1234567.ppm"})
    EXPECT_TRUE(std::filesystem::exists(dir_ / saved)) << saved;
  for (const char* unsaved : {"frame_000003.ppm", "frame_000009.ppm"})
    EXPECT_FALSE(std::filesystem::exists(dir_ / unsaved)) << unsaved;
  const std::string pdesc = Read(dir_ / "frames.pdesc");
  EXPECT_NE(pdesc.find("\n3,2,2,"), std::string::npos) << pdesc;
  EXPECT_NE(pdesc.find("\n9,2,2,"), std::string::npos) << pdesc;
}

TEST_F(HarnessRun, PicturesWithoutPixels) {
  fixtures::EnvScope save("QR_HARNESS_SAVE", "0");
  ArmHere();
  OnPresent(device_, 1);  // nothing presented yet: 0 x 0
  OnPresent(nullptr, 2);
  qr::fake_draw::SetPresented(device_, 2, 2, Uniform(2, 2), /*readable=*/false);
  // This present gets a zero hash but no row in frames.pdesc, which goes straight from key 2 to
  // key 4.
  OnPresent(device_, 3);  // the size is known but the read fails
  qr::fake_draw::SetPresented(device_, 2, 2, Uniform(2, 2));
  OnPresent(device_, 4);
  Finalize();
  // Each hash line has 21 characters, so 63 covers the first three; the fourth carries a real
  // hash.
  EXPECT_EQ(Read(dir_ / "frames.fhash").substr(0, 63),
            "1,0x0000000000000000\n2,0x0000000000000000\n3,0x0000000000000000\n");
  const std::string pdesc = Read(dir_ / "frames.pdesc");
  EXPECT_NE(pdesc.find("\n1,0,0,0,0,0,0,0,0,0,0\n2,0,0,0,0,0,0,0,0,0,0\n4,2,2,"), std::string::npos) << pdesc;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "frame_000004.ppm"));
  const std::string meta = Meta();
  // Of the four calls only the last delivered pixels, and only that one is counted.
  EXPECT_NE(meta.find(Line("presents", "1")), std::string::npos) << meta;
  EXPECT_NE(meta.find(Line("gl_renderer", "none")), std::string::npos) << meta;
}

TEST_F(HarnessRun, AudioTicksFeedTheAudioHash) {
  ArmHere();
  std::vector<float> frames(800 * 2, 0.125f);
  // Seven ticks of 800 stereo frames make 5,600. The sixth completes 4,800, whose line is written
  // at once, 21 bytes long; the remaining 800 wait for Finalize.
  for (int i = 0; i < 7; ++i) OnAudioTick(frames.data(), 800);
  EXPECT_EQ(Read(dir_ / "audio.ahash").size(), 21u);  // one chunk of 4,800 frames
  Finalize();
  EXPECT_EQ(Read(dir_ / "audio.ahash").size(), 42u);  // and the tail of 800
}

}  // namespace
}  // namespace qr::harness
