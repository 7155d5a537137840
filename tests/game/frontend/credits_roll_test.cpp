// The credits roll: lines cut at every line end in the file's own buffer, the rise with the clock,
// the visible lines queued on the draw list, the end once every line has left, and a missing file.
#include "game/core/clock.h"
#include "game/frontend/credits_roll.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/reader_storage.h"
#include "game/loading/stream_file.h"
#include "game/render/renderer.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"
#include "game/text2d/text_queue.h"

namespace {
inline constexpr u32 kFont = 0x00400000u;  // the draw list's groups are keyed by the font's address
inline constexpr s32 kTicksPerSecond = 9000;

CreditsRoll* RollOf(const char* path) {
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;  // the data image's value
  qr::guest::Colors()[15] = 0x80C0B0A0u;
  InitStreamSystem(9);
  InitReadersStorage(1);
  return CreditsRoll::Construct(qt::NewRecord<CreditsRoll>(), kFont, path);
}

Renderer* DrawList() {
  Renderer* r = qt::NewRecord<Renderer>();
  TextQueueConstruct(&r->texts);
  return r;
}

// Advances the roll by `frames` frames of `ticks` each; the last answer.
u32 Run(CreditsRoll* roll, u32 frames, s32 ticks) {
  TimeClock clock{kClockRunning, 0, ticks};
  u32 answer = 1;
  for (u32 i = 0; i < frames; ++i) answer = CreditsRoll::Update(roll, &clock);
  return answer;
}

TextGroup* Drawn(CreditsRoll* roll) {
  Renderer* r = DrawList();
  CreditsRoll::Draw(roll, r);
  return TextQueueFind(&r->texts, static_cast<s32>(kFont));
}
s32 DrawnCount(CreditsRoll* roll) {
  TextGroup* g = Drawn(roll);
  return g != nullptr ? g->count : 0;
}
}  // namespace

QT_TEST(CreditsRoll, EveryLineEndCutsALine) {
  struct Case {
    const char* label;
    const char* text;
    u32 count;
    const char* lines[3];
  };
  const Case cases[] = {
      {"CR LF ends", "A\r\nB\r\n", 2, {"A", "B"}},
      {"the last line needs an end", "A\nB", 1, {"A"}},
      {"LF CR ends", "A\n\rB\n\r", 2, {"A", "B"}},
      {"CR CR is two ends", "A\r\rB\n", 3, {"A", "", "B"}},
      {"an empty line", "A\n\nB\n", 3, {"A", "", "B"}},
      {"no line end", "ABC", 0, {}},
  };
  for (const Case& c : cases) {
    CreditsRoll* roll = qt::NewRecord<CreditsRoll>();
    roll->lines = 0x5A000000u;
    const u32 n = static_cast<u32>(strlen(c.text));
    char* text = static_cast<char*>(MemoryAllocate(n + 1));
    memcpy(text, c.text, n + 1);
    const u32* table = CreditsRoll::SplitLines(roll, text);
    QT_EXPECT_EQ(CreditsLineCount(roll), c.count);
    QT_EXPECT_EQ(roll->lines & 0xFF000000u, 0x5A000000u);
    bool same = CreditsLineCount(roll) == c.count;
    for (u32 i = 0; i < c.count && table != nullptr; ++i) {
      const char* line = GuestPointer<const char>(table[i]);
      QT_EXPECT_TRUE(line >= text && line <= text + n);
      same = same && strcmp(line, c.lines[i]) == 0;
    }
    QT_EXPECT_TRUE(same);
    if (!same) QT_FAIL(c.label);
  }
}

QT_TEST(CreditsRoll, LinesRiseATenthOfTheScreenASecond) {
  CreditsRoll* roll = RollOf("cdrom0:\\DATA\\CREDITS.TXT;1");
  QT_ASSERT_EQ(CreditsLineCount(roll), 40u);
  QT_EXPECT_EQ(DrawnCount(roll), 0);  // the first line starts at the bottom edge
  QT_EXPECT_EQ(Run(roll, 99, kTicksPerSecond / 100), 1u);
  QT_EXPECT_NEAR(roll->y, 0.901f, 1e-4f);
  QT_EXPECT_EQ(DrawnCount(roll), 2);
  Run(roll, 100, kTicksPerSecond / 100);
  QT_EXPECT_EQ(DrawnCount(roll), 4);
  TextGroup* g = Drawn(roll);
  QT_ASSERT_TRUE(g != nullptr);
  const TextItem* first = g->items[0];
  QT_EXPECT_BITS(first->x, 0x3F000000u);  // centred
  QT_EXPECT_NEAR(first->y, 0.801f, 1e-4f);
  QT_EXPECT_EQ(first->flags, 3u);
  QT_EXPECT_BITS(first->scale_x, 0x3F400000u);  // 0.75
  QT_EXPECT_EQ(strcmp(GuestPointer<const char>(first->text.text), "Line 0"), 0);
  QT_EXPECT_EQ(first->colour, qr::guest::Colors()[15]);
}

QT_TEST(CreditsRoll, EndsOnceEveryLineHasLeftTheTop) {
  CreditsRoll* roll = RollOf("cdrom0:\\DATA\\SHORT.TXT;1");
  QT_ASSERT_EQ(CreditsLineCount(roll), 3u);
  // Ten seconds to the top, then a line's spacing (half a second) for each line to leave.
  QT_EXPECT_EQ(Run(roll, 114, kTicksPerSecond / 10), 1u);
  QT_EXPECT_EQ(CreditsFirstLine(roll), 2u);
  QT_EXPECT_EQ(DrawnCount(roll), 1);
  u32 frames = 0;
  while (Run(roll, 1, kTicksPerSecond / 10) == 1 && frames < 100) frames += 1;
  QT_EXPECT_LE(frames, 2u);
  QT_EXPECT_EQ(CreditsFirstLine(roll), 3u);
  QT_EXPECT_EQ(DrawnCount(roll), 0);
  CreditsRoll::Destroy(roll, 1);
}

QT_TEST(CreditsRoll, AMissingFileRunsTenSecondsAndDrawsNothing) {
  CreditsRoll* roll = RollOf("cdrom0:\\DATA\\NONE.TXT;1");
  QT_EXPECT_EQ(roll->stream.start, 0u);
  QT_EXPECT_EQ(CreditsLineCount(roll), 0u);
  QT_EXPECT_EQ(Run(roll, 19, kTicksPerSecond / 2), 1u);  // 9.5 s
  QT_EXPECT_EQ(DrawnCount(roll), 0);
  QT_EXPECT_EQ(Run(roll, 2, kTicksPerSecond / 2), 0u);  // 10.5 s
  CreditsRoll::Destroy(roll, 0);
  QT_EXPECT_EQ(roll->table, 0u);
}
