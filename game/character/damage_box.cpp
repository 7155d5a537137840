#include "game/character/character_damage.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"
#include "game/world/collision_hull.h"

void FUN_00141210() {
  const Vector4 minimum = {-2.0f, -0.15f, -2.0f, 1.0f};
  const Vector4 maximum = {2.0f, 0.15f, 2.0f, 1.0f};
  BuildBoxHull(reinterpret_cast<CollisionHull*>(qr::guest::DefaultDamageHull()), &minimum, &maximum);
}

QR_RETAIL_PORT(0x00141210, FUN_00141210);
