// Writes the values the game's start-up leaves in guest memory that the game core and the
// instance framework read, for module tests that do not run that start-up: G_DefaultBbox_
// ((0, 0, 0, 1), (1, 1, 1, 0)), the tick factors (9,000 clock units a second, and the seconds of a
// unit), and a game clock controller at kTestGameClocks whose eight clocks run with the given delta.
#pragma once

#include <cstdint>

#include "tests/game/kit/guest_image.h"

namespace qr::testkit {

inline constexpr uint32_t kTestGameClocks = 0x01FFE000u;  // past the pools

void WriteGameData(GuestImage& image, int32_t clock_delta = 150);
// The game's casing table: bit value 1 on A-Z (lower-casing adds 32), 2 on a-z.
void WriteCasingTable(GuestImage& image);

}  // namespace qr::testkit
