// Cutscene key evaluation over key blocks the tests write: rows A and B by the fraction, constant
// channels, the finish's row 0, rows clamped to the block, angles the short way round, 16-bit cut
// values, blocks without keys, and the switch and cut rules.
#include "game/animation/animation_data.h"
#include "game/cutscenes/cutscene_tracks.h"
#include "game/loading/stream.h"
#include "game/platform/float.h"
#include "game/testkit/animation/animation_kit.h"
#include "game/testkit/loading/loading_kit.h"
#include "game/testkit/qtest.h"

namespace {

// Channels 0 and 2 animated (columns 0 and 1), channel 1 the constant 7.
const f32 kConstants[] = {7.0f};
// Row r holds r + 1 and 10 * (r + 1), so a result shows which row and column it was read from.
const f32 kRows[] = {1, 10, 2, 20, 3, 30};

}  // namespace

QT_TEST(CutsceneKeys, RowsByFractionFrameAndFinish) {
  qt::AnimationStartUpValues();
  // Bit 1 of the mask 0x2 makes channel 1 constant. It takes up no column, so channel 2 reads
  // column 1 of the rows.
  const AnimationDataInformation info = qt::FloatKeyBlock(3, 0x2, kConstants, 1, kRows, 2, 3);
  QT_ASSERT_TRUE(info.node >= 0);
  struct Case {
    const char* label;
    u32 frame;
    f32 fraction;
    f32 first, third;
  } cases[] = {{"fraction 0: row A", 1, 0.0f, 2, 20},     {"fraction 1: row B", 1, 1.0f, 3, 30},
               {"half way", 1, 0.5f, 2.5f, 25},            {"the last row: B clamped", 2, 1.0f, 3, 30},
               {"past the rows: clamped", 40, 0.0f, 3, 30}, {"the finish: row 0", kCutsceneFinish, 0.0f, 1, 10}};
  // Row A is the row at the frame and row B the one after it: frame 1 at 0.5 gives 2 + (3 - 2) *
  // 0.5 = 2.5. At frame 2 there is no row 3, so row B is row 2 again.
  for (const Case& c : cases) {
    AnimationData cursor{};
    if (!PointCutsceneCursor(&cursor, &info, c.frame, 4)) QT_FAIL(c.label);
    CutsceneChannels channels(&cursor, c.fraction, 4);
    // Each read moves on to the next channel, so the constant must be read to reach the third.
    const f32 first = channels.Value();
    const f32 constant = channels.Value();
    const f32 third = channels.Value();
    if (first != c.first || third != c.third || constant != 7.0f) QT_FAIL(c.label);
  }
}

QT_TEST(CutsceneKeys, AnglesGoTheShortWayRound) {
  qt::AnimationStartUpValues();
  const f32 rows[] = {0.1f, 6.2f};
  const AnimationDataInformation info = qt::FloatKeyBlock(1, 0, nullptr, 0, rows, 1, 2);
  AnimationData cursor{};
  QT_ASSERT_TRUE(PointCutsceneCursor(&cursor, &info, 0, 4));
  // With 65536 units to a turn, a is about 1043 and b about 64668, more than half a turn apart.
  // Raising a by a turn to 66579 leaves only 1911 units to blend over.
  const s32 a = FloatToInt(0.1f * kRadiansToAngle);
  const s32 b = FloatToInt(6.2f * kRadiansToAngle);
  QT_EXPECT_EQ(CutsceneChannels(&cursor, 0.0f, 4).Angle(), a + 65536);  // row A unwrapped
  QT_EXPECT_EQ(CutsceneChannels(&cursor, 1.0f, 4).Angle(), b);
  const s32 half = CutsceneChannels(&cursor, 0.5f, 4).Angle();
  QT_EXPECT_TRUE(half > b && half < a + 65536);  // across the zero angle, not through half a turn
}

QT_TEST(CutsceneKeys, CutValuesAreFixedPointAndKeylessBlocksReadNothing) {
  qt::AnimationStartUpValues();
  qt::ItemBytes bytes;
  bytes.U32(1u | (1u << 22));
  bytes.U16(2);
  static const u8 kGroup[8] = {0, 1, 0, 0, 0, 0, 0, 0};  // one channel, animated, column 0
  for (u8 v : kGroup) bytes.Byte(v);
  bytes.U16(0x1000);  // 1.0
  bytes.U16(0xF000);  // -1.0
  AnimationDataInformation cut{0, 0, 0, -1};
  ReadAnimationData(&cut, AsStream(qt::ReaderOf(bytes)));
  AnimationData cursor{};
  // The last argument is the bytes per stored value, 2 here and 4 for float rows; the cursor and
  // the channels must be given the same one.
  QT_ASSERT_TRUE(PointCutsceneCursor(&cursor, &cut, 0, 2));
  QT_EXPECT_EQ(CutsceneChannels(&cursor, 0.0f, 2).Value(), 1.0f);
  QT_EXPECT_EQ(CutsceneChannels(&cursor, 1.0f, 2).Value(), -1.0f);
  const AnimationDataInformation none{1u | (1u << 22), 2, 0, -1};
  QT_EXPECT_FALSE(PointCutsceneCursor(&cursor, &none, 0, 4));
  QT_EXPECT_EQ(CutsceneChannels(&cursor, 0.5f, 4).Value(), 0.0f);
}

QT_TEST(CutsceneKeys, SwitchesAndCuts) {
  struct Switch {
    u32 flags;
    f32 value;
    u32 after;
  } switches[] = {{0, 0.75f, 0x400}, {0x401, 0.25f, 0x1}, {0x400, 0.5f, 0x400}, {0, 0.5f, 0}};
  // A value above 0.5 sets the bit, one below clears it and exactly 0.5 changes nothing. Other
  // bits stay, as 0x1 does in 0x401.
  for (const Switch& s : switches) QT_EXPECT_EQ(ApplyCutsceneSwitch(s.flags, s.value, 0x400), s.after);
  const f32 values[] = {1, 1, 1, 0, 1, -1, 0.5f, 0.25f};
  const bool cuts[] = {true, false, false, false, true, false, true, false};
  u8 cut = 0;
  // The byte carries the state from frame to frame: a cut comes when the value rises above 0 and
  // not again until it has been 0 or less, so 0.25 after 0.5 does not cut.
  for (u32 i = 0; i < 8; ++i) {
    if (CutsceneCuts(&cut, values[i]) != cuts[i]) QT_FAIL("the cut channel cut at the wrong frame");
  }
}
