// Instance drawing: one instance of a loaded rigid model, every part in every shader pass of its
// material, the common back half of the rigid and placed model draws. Per (part, pass) it takes
// one of three ways: a native mesh record (the part's GPU mesh, transformed and lit on the GPU),
// an immediate CPU build through the game thread's Emitter, or a deferred build filled by a job
// on the build pool. On the way: the material slot cache, CPU lighting, environment-map and
// screen-copy coordinates, and the floor split.
//
// Guest records are bounded before use: unreadable ones count as absent and never fault.
// Threads: game thread; the shared lit-colour list and scratch meshes are its own.
#pragma once

#include <cstdint>

#include "engine/games/slus_20000_zorbi_velkorn/geometry/mesh_geometry.h"
#include "hle/gfx/model_lights.h"

namespace qr::gfx {

// The guest `qr_gfx_rigid_model` record as the draws read it (32 bytes).
inline constexpr uint32_t kRigidBytes = 32;
inline constexpr uint32_t kRigidPartTable = 8, kRigidModel = 12, kRigidEnvironment = 20,
                          kRigidBillboard = 21, kRigidPartCount = 24;
inline constexpr int32_t kScreenCopyTexture = -16;

struct InstanceState {
  const Lights* lights = nullptr;  // null: unlit
  float eye[4] = {};               // x, y, z, 1 in the model's frame
  uint8_t eye_valid = 0;           // enables the environment-mapped passes
  const float* world = nullptr;    // the instance's world matrix (16 floats), or null
};

// Draws the instance of the rigid model at guest `rigid` (its 32 bytes readable) under `view`,
// then adds one to `counter` (the scene's rigid or placed instance count, which also names the
// draw in the diagnostic line). An unloaded model adds to models_not_loaded instead.
void DrawInstance(uint32_t rigid, const title::MeshGeometry::View& view,
                  const InstanceState& state, uint64_t& counter);

// Whether a part's box (min x, y, z, max x, y, z) lies wholly in front under the screen matrix:
// every corner with w > 0 and z / w in [0, 2^31).
bool BoxInFront(const float (&bounds)[6], const float (&screen)[4][4]);

// QR_GFX_NATIVE_SCROLLED (on unless it begins with "0"): scrolled blended parts may go native.
bool NativeScrolled();

namespace testing {
// Forgets the immediate refusal count and the switches read once.
void ResetInstanceDraw();
}  // namespace testing

}  // namespace qr::gfx
