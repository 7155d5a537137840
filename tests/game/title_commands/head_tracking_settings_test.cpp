// The head-tracking settings of the create command: as made, and the three limits given in degrees
// (the truncated angle kept, the yaw limit's bit set).
#include "game/libc/string.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"
#include "game/title/commands/perception_motion_commands.h"

namespace {
u32 Word(const u8* s, u32 offset) {
  u32 v = 0;
  memcpy(&v, s + offset, 4);
  return v;
}
}  // namespace

QT_TEST(HeadTrackingSettings, AsMade) {
  u8* s = static_cast<u8*>(static_cast<void*>(qt::NewRecord<u8[80]>()));
  memset(s, 0xCD, 80);
  InitHeadTrackingSettings(s);
  const struct {
    u32 offset;
    u32 word;
  } expected[] = {
      {0, 0u},           {4, 0x41200000u},  {8, 0x3F000000u},  {12, 0u},          {16, 0u},
      {20, 0u},          {24, 0xBF800000u}, {28, 0x3F800000u}, {32, 0xBF800000u}, {36, 0u},
      {40, 0u},          {44, 0u},          {48, 0u},          {52, 0u},          {56, 0u},
      {60, 0xC0FFFFFFu},  // bits 28-31 kept from before
      {64, 0x3F800000u}, {68, 0u},
      {72, 0xCDCDCDCDu},  // past the block
  };
  for (const auto& e : expected) QT_EXPECT_EQ(Word(s, e.offset), e.word);
}

QT_TEST(HeadTrackingSettings, LimitsKeepTheTruncatedAngle) {
  u8* s = static_cast<u8*>(static_cast<void*>(qt::NewRecord<u8[80]>()));
  InitHeadTrackingSettings(s);
  SetHeadTrackingNegativePitch(s, 45.0f);
  SetHeadTrackingPositivePitch(s, 30.0f);
  SetHeadTrackingYawLimit(s, 90.0f);
  QT_EXPECT_EQ(Word(s, 12), 8192u);  // 45 x 182.04445 = 8192.0001, truncated
  QT_EXPECT_EQ(Word(s, 16), 5461u);
  QT_EXPECT_EQ(Word(s, 20), 16384u);
  QT_EXPECT_EQ(Word(s, 60), 0x08FFFFFFu);
}
