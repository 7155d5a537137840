#include "game/character/character_damage.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"
#include "game/world/collision_hull.h"

// The shared flat box hull (4 wide and deep, 0.3 high) goes into the hull header the character
// code empties at start, entry 8 of the damage hulls (character_hits.cpp).
void MakeFlatBoxHull() {
  const Vector4 minimum = {-2.0f, -0.15f, -2.0f, 1.0f};
  const Vector4 maximum = {2.0f, 0.15f, 2.0f, 1.0f};
  BuildBoxHull(GuestPointer<CollisionHull>(qr::guest::kCharacterEmptyHull), &minimum, &maximum);
}

QR_RETAIL_PORT(0x00141210, MakeFlatBoxHull);
