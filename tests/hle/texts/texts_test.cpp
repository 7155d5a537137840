#include "hle/texts/texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/clock/clock.h"
#include "hle/display/display.h"
#include "hle/language/table.h"
#include "tests/fixtures/bound_memory.h"

namespace qr::texts {
namespace {

constexpr uint32_t kOut = 0x100000;

// The registry with a sampler the test moves, a fresh display and a deterministic clock.
class TextLines : public ::testing::Test {
 protected:
  void SetUp() override {
    Services::ResetForTest();
    Settings settings;
    settings.deterministic = true;
    SetSettings(settings);
    language::Reset();
    display::testing::ResetDisplay();
    testing::ResetTexts();
    testing::SetSampler([this] { return now_; });
  }
  void TearDown() override {
    testing::ResetTexts();
    display::testing::ResetDisplay();
    Services::ResetForTest();
    SetSettings(Settings());
  }
  // The records the game receives for `max`.
  uint32_t Ask(uint32_t max) { return orve_gfx2_platform_texts(kOut, max); }
  const uint8_t* Record(uint32_t i) { return memory_.begin() + kOut + kPlatformTextBytes * i; }
  std::string TextOf(uint32_t i) { return reinterpret_cast<const char*>(Record(i) + 20); }
  float FloatAt(uint32_t i, uint32_t offset) {
    float v;
    std::memcpy(&v, Record(i) + offset, 4);
    return v;
  }
  static Provider Fixed(const std::string& text) {
    return [text](std::vector<Line>* lines) {
      Line line;
      line.text = text;
      lines->push_back(line);
    };
  }

  fixtures::BoundMemory memory_;
  Sample now_{1000000000, 0, 0};
};

TEST_F(TextLines, TheFpsRecord) {
  display::SetFpsCounter(true);
  InstallFpsCounter();
  InstallFpsCounter();  // a second call registers nothing more
  ASSERT_EQ(Ask(8), 1u);
  EXPECT_EQ(TextOf(0), "0.0 fps~0.0 hz");  // the first frame has no rates yet
  EXPECT_FLOAT_EQ(FloatAt(0, 0), 0.97f);
  EXPECT_FLOAT_EQ(FloatAt(0, 4), 0.21f);  // below the HUD's top band
  EXPECT_FLOAT_EQ(FloatAt(0, 8), 0.5f);
  const uint8_t grey[4] = {192, 192, 192, 128};
  EXPECT_EQ(std::memcmp(Record(0) + 12, grey, 4), 0);
  uint32_t flags;
  std::memcpy(&flags, Record(0) + 16, 4);
  EXPECT_EQ(flags, 0x41u);
  // Under half a second the rates stay; then they are the counts over the time.
  now_ = {now_.ns + 400000000, 24, 24};
  Ask(8);
  EXPECT_EQ(TextOf(0), "0.0 fps~0.0 hz");
  now_ = {1000000000 + 500000000, 30, 25};
  Ask(8);
  EXPECT_EQ(TextOf(0), "60.0 fps~50.0 hz");
  now_ = {now_.ns + 1000000000, 30 + 5000, 85};
  Ask(8);
  EXPECT_EQ(TextOf(0), "999.0 fps~60.0 hz");
  double fps = 0, hz = 0;
  CurrentRates(&fps, &hz);
  EXPECT_DOUBLE_EQ(fps, 5000.0);
  display::SetFpsCounter(false);
  EXPECT_EQ(Ask(8), 0u);
  EXPECT_EQ(LastCount(), 0);
}

TEST_F(TextLines, RecordsInRegistrationOrderCutAndBounded) {
  const int32_t a = Register("a", Fixed(std::string(100, 'x')));
  const int32_t b = Register("b", Fixed("second"));
  Register("c", Fixed("third"));
  EXPECT_EQ(Register("empty", Provider()), 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  std::memset(memory_.begin() + kOut, 0xAA, 3 * kPlatformTextBytes);
  ASSERT_EQ(Ask(1), 1u);
  EXPECT_EQ(LastCount(), 3);
  EXPECT_EQ(TextOf(0), std::string(63, 'x'));  // 100 bytes cut to 63 and a NUL
  for (uint32_t i = 84; i < 84 + 4; ++i) EXPECT_EQ(memory_.begin()[kOut + i], 0xAA);  // 1 of 3
  ASSERT_EQ(Ask(8), 3u);
  EXPECT_EQ(TextOf(2), "third");
  for (uint32_t i = 20 + 6; i < kPlatformTextBytes; ++i) EXPECT_EQ(Record(1)[i], 0) << i;
  // Removed ids: the others are still asked in their order; a removed id again does nothing.
  Unregister(b);
  Unregister(b);
  ASSERT_EQ(Ask(8), 2u);
  EXPECT_EQ(TextOf(1), "third");
  // Records that would pass the memory's end: none written.
  const uint32_t end = uint32_t(GuestMemorySize());
  EXPECT_EQ(orve_gfx2_platform_texts(end - kPlatformTextBytes, 2), 0u);
  EXPECT_EQ(orve_gfx2_platform_texts(end - kPlatformTextBytes, 1), 1u);
}

TEST_F(TextLines, AMaxOfZeroAsksNoProvider) {
  int asked = 0;
  Register("count", [&asked](std::vector<Line>*) { asked += 1; });
  EXPECT_EQ(Ask(0), 0u);
  EXPECT_EQ(Ask(uint32_t(-3)), 0u);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(Ask(4), 0u);  // asked, but it adds nothing
  EXPECT_EQ(asked, 1);
}

TEST_F(TextLines, HelpLinesOnlyWhileThePageIsRead) {
  display::Settings s;
  s.vsync = true;
  s.frame_rate = 2;  // 120
  s.game_rate = 50;
  display::Configure(s);
  InstallFpsCounter();
  Clock& clock = Services::Get().clock();
  clock.Boundary();
  EXPECT_EQ(Ask(8), 0u);  // the page is not read
  display::Value(4);
  ASSERT_EQ(Ask(8), 2u);
  EXPECT_EQ(TextOf(0), "vsync on: the display refresh caps the frame rate");
  EXPECT_FLOAT_EQ(FloatAt(0, 4), 0.9f);
  EXPECT_EQ(TextOf(1), "the game rate changes the next time the game starts");
  EXPECT_FLOAT_EQ(FloatAt(1, 4), 0.94f);
  clock.Boundary();
  clock.Boundary();
  EXPECT_EQ(Ask(8), 0u);  // two boundaries without a read: the page is closed
  display::Value(4);
  display::Set(4, 1);  // 60: no frame-rate help
  ASSERT_EQ(Ask(8), 1u);
  EXPECT_EQ(TextOf(0), "the game rate changes the next time the game starts");
}

}  // namespace
}  // namespace qr::texts
