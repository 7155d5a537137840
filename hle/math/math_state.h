#pragma once
// What the ray, collision and particle-view imports keep between the game's paired calls (the
// console kept it in VU0's registers), process-wide and game thread only, and the checked copies
// of guest records they and the other maths imports share. A record is copied only when its whole
// range lies in guest memory (checked in 64 bits).

#include <array>
#include <cstdint>
#include <cstring>

#include "engine/games/slus_20000_zorbi_velkorn/math/collision_math.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/ray_math.h"
#include "hle/module/guest_memory.h"

namespace qr::math {

template <typename T>
bool LoadGuest(uint32_t address, T& out) {
  const uint8_t* p = GuestRange(address, sizeof out);
  if (p == nullptr) return false;
  std::memcpy(&out, p, sizeof out);
  return true;
}

template <typename T>
bool StoreGuest(uint32_t address, const T& value) {
  uint8_t* p = GuestRange(address, sizeof value);
  if (p == nullptr) return false;
  std::memcpy(p, &value, sizeof value);
  return true;
}

struct RayRecords {
  title::RayMath::Ray ray{};
  bool ray_set = false;  // never lowered once raised
  title::RayMath::Triangle triangle{};
  title::Vec4 nearest{};  // w: the nearest hit's parameter so far
  bool pending = false;
  title::CollisionMath::EdgeSetup setup{};  // the compatibility test's
  bool setup_present = false;
  bool mode_read = false;
  bool legacy = false;  // QR_MATH_RAY=legacy
};

struct CollisionRecords {
  title::CollisionMath::EdgeSetup setup{};
  bool setup_present = false;
  title::CollisionMath::HullSupportGroups support{};
  bool support_loaded = false;
};

inline constexpr uint32_t kParticleViews = 64;

struct ParticleView {
  title::Vec4 position{};  // the chunk matrix's row 3: the camera
  title::Mat4 kept{};      // the record's second 64 bytes, as they stand
  std::array<title::Vec4, 6> planes{};  // the game's view planes in the chunk's frame
  bool loaded = false;
};

struct ParticleViewRecords {
  std::array<ParticleView, kParticleViews> views{};
  uint64_t loads = 0;
  bool switches_read = false;
  bool no_cull = false;  // QR_PARTICLE_NOCULL
  bool legacy = false;   // QR_PARTICLE_VIEW=legacy
  uint64_t diag_lines_left = 0;
};

RayRecords& Rays();
CollisionRecords& Collision();
ParticleViewRecords& ParticleViews();

}  // namespace qr::math
