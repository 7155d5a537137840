#include "tests/game/kit/game_data.h"

#include "game/guest_map.h"

namespace qr::testkit {

void WriteGameData(GuestImage& image, int32_t clock_delta) {
  image.Words(qr::guest::kDefaultBbox, {0, 0, 0, 0x3F800000u, 0x3F800000u, 0x3F800000u, 0x3F800000u, 0});
  image.U32(qr::guest::kTicksToTime, 0x460CA000u).U32(qr::guest::kTimeToTicks, 0x38E90453u);
  // The controller (136 bytes): last, frame delta, eight clocks {flags, time, delta}, field rate,
  // tick shift, ticks a second, allowance, last update.
  const uint32_t c = kTestGameClocks;
  image.Words(c, {0, uint32_t(clock_delta)});
  for (uint32_t k = 0; k < 8; ++k) image.Words(c + 8 + 12 * k, {1, 0, uint32_t(clock_delta)});
  image.Words(c + 104, {60, 6}).U64(c + 112, 576000).U64(c + 120, 78).U64(c + 128, 0);
  image.U32(qr::guest::kGameClockController, c);
}

void WriteCasingTable(GuestImage& image) {
  for (int c = 'A'; c <= 'Z'; ++c) image.U8(qr::guest::kCasingTable + uint32_t(c), 1);
  for (int c = 'a'; c <= 'z'; ++c) image.U8(qr::guest::kCasingTable + uint32_t(c), 2);
}

}  // namespace qr::testkit
