// The game's renderer record as the scene draws read it, and the routines the model draws share:
// the camera's eye in a model's frame, the world matrix recovered from a screen matrix, the
// upright test, the finiteness test, the per-picture draw ordinals, the rigid draw tag and the
// picture's camera for the interpolator.
//
// Guest matrices are 16 floats, row-major, translation in row 3; points are row vectors.
// Threads: game thread (the present calls CurrentCamera and ResetDrawOrdinals on it too).
#pragma once

#include <cstdint>

#include "engine/orve/scene_interpolator.h"

namespace qr::gfx {

// The renderer record (pointer at guest 0x309BE0): 368 bytes.
inline constexpr uint32_t kRendererBytes = 368;
inline constexpr uint32_t kRendererProjection = 0, kRendererView = 64, kRendererClip = 128,
                          kRendererScreen = 192, kRendererCameraToScreen = 256,
                          kRendererClipScale = 320, kRendererCameraLink = 352;

// The record in guest memory, or null when the pointer word or the record does not lie in it (a
// pointer of 0 included).
const uint8_t* RendererRecord();
// 16 floats from a guest byte pointer.
void ReadMatrix(const uint8_t* p, float* out);

// out = a x b over 4x4 rows in single precision, each element the four products accumulated in
// order with fused multiply-adds from 0. `out` may not alias either input.
void MultiplyMatrices(const float* a, const float* b, float* out);

// None of the 16 floats is an infinity or a NaN.
bool Finite(const float* m);

struct Eye {
  float position[4] = {};  // x, y, z, 1 in the model's frame
  bool valid = false;
};
// The camera's eye (from the view matrix V) in the frame of the model under world matrix W;
// not valid when either upper 3x3 is singular (|det| < 1e-12 or not finite) or the result is not
// finite.
Eye EyeIn(const float* world, const float* view);

// The world matrix a screen matrix was made from, through the renderer's view and camera-to-
// screen matrices (double precision); false when the record is absent, the product does not
// invert or the result is not finite.
bool WorldOfScreen(const float* screen, float* world);

// A uniform scale (within 0.1 %) of orthogonal rows whose second row points up.
bool Upright(const float* m);

// The key of the next draw of `base` in this picture: base XOR (n x 0xD6E8FEB86659FD93) for the
// base's n-th draw (from 0). The present empties the counts (ResetDrawOrdinals, frame_hooks.h).
uint64_t OrdinalId(uint64_t base);
// The sub-key of a rigid record at `rigid`: bits 32-63 of rigid x 0x1D81F5CE7F4A7C15, or 1.
uint32_t RigidSubKey(uint32_t rigid);
// Makes {key, sub-key, kind 1, clipped} the current draw tag with both matrices.
void TagRigid(uint64_t key, const float* world, const float* screen, uint32_t sub_key,
              bool clipped);

// The picture's camera from the renderer record: its view and camera-to-screen matrices, and the
// camera link (+352) through `word` when given. False (nothing written) when the record is absent
// or a matrix is not finite.
bool CurrentCamera(orvo::orve::InterpCamera* camera, uint32_t* word);

}  // namespace qr::gfx
