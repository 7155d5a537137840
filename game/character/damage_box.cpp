#include "game/character/character_damage.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"
#include "game/world/collision_hull.h"

// The shared flat box hull (4 wide and deep, 0.3 high) goes into the hull header the character
// code empties at start; 0x30BA00, where a damage-hull table is also said to start, lies inside the
// pickup spin table (0x30AEA0..0x30BA9F).
void FUN_00141210() {
  const Vector4 minimum = {-2.0f, -0.15f, -2.0f, 1.0f};
  const Vector4 maximum = {2.0f, 0.15f, 2.0f, 1.0f};
  BuildBoxHull(GuestPointer<CollisionHull>(qr::guest::kCharacterEmptyHull), &minimum, &maximum);
}

QR_RETAIL_PORT(0x00141210, FUN_00141210);
