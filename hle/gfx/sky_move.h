// The sky after the opaque scene. The game draws its sky first in row 0 (layers with the depth
// test always passing and no depth writes) and then a full-frame quad that writes depth 0 (the
// depth reset). The submission recognises that pattern, holds the layers back, lets the opaque
// scene draw first and draws the layers afterwards at depth 0 under a greater-or-equal test, so
// that they shade only what nothing opaque covers. The layers are flushed at the first draw that
// cannot be reordered across them, or at the picture's end. Drawing thread only (one SkyMove per
// submission); the statistics are process-wide under a mutex.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hle/gfx/draw_buckets.h"

struct orve_draw;

namespace qr::gfx {

// The far limit: a GS depth value; greater values are nearer.
inline constexpr float kSkyMinZ = 1024.0f;
inline constexpr uint32_t kMostSkyLayers = 128;

inline constexpr int kSkyFlushReasons = 12;
enum SkyFlushReason {
  kSkyFrameEnd = 0,
  kSkyScreenCopy = 1,
  kSkyStencil = 2,
  kSkyDepthOnly = 3,
  kSkyBlended = 4,
  kSkyOtherDepthTest = 5,
  kSkyNoDepthWrite = 6,
  kSkyAlphaFailWrites = 7,
  kSkyDestinationAlpha = 8,
  kSkySkin = 9,
  kSkyMeshNotInFront = 10,
  kSkyNearFar = 11,
};

// One submission's sky: whether it is held, the held layers and the scene draws let through.
struct SkyMove {
  bool active = false;
  const Draw* layers[kMostSkyLayers] = {};
  uint32_t count = 0;
  uint64_t scene_draws = 0;
};

// Row 0's check, after its expansion (a row with draws counts as examined): with the sky + depth
// reset pattern over a frame of `width` x `height` the move becomes active with every draw but
// the last as its layers. False when the row does not show the pattern.
bool SkyCheck(SkyMove& move, const Draw* const* draws, uint32_t count, int32_t width,
              int32_t height);
// The hold test of a later draw while the sky is held: the flush reason, or -1 to let it through
// (counted as a scene draw). `above` receives the mesh depth answer (-2 when not asked).
int SkyHoldTest(SkyMove& move, orve_draw* device, const Draw& draw, int32_t* above);
// Draws the held layers now (z 0, greater-or-equal) and counts the flush; `triangles` grows by
// the layers' triangles. Nothing when the sky is not held.
void FlushSky(SkyMove& move, orve_draw* device, int reason, uint64_t& triangles);

// The sky lines of QR_GFX_SKY_DIAG (first[,last[,every]], read once) for one picture: the
// submission notes each draw's mark as it goes and prints the row's lines at the row's end.
class SkyDiag {
 public:
  // Whether picture `picture` of a counted submission is selected; restarts the markers.
  bool Begin(bool counted, uint64_t picture);
  bool on() const { return on_; }
  // A draw's mark: 'L' held layer, 'R' the rest of row 0 of a moved sky, 'O' let through, 'S'
  // the draw that stops the sky (with its reason), 'A' after the flush, '-' no sky held.
  void Note(const Draw& draw, uint32_t row, uint32_t index, char mark, int reason, int32_t above);
  // The line of a row 0 without the pattern.
  void NoPattern(uint32_t draws);
  // Prints the row's lines.
  void EndRow(const SkyMove& move, uint32_t row);
  // The line at the picture's end when the sky is still held.
  void EndPicture(const SkyMove& move);

 private:
  struct Entry {
    const Draw* draw;
    uint32_t index;
    char mark;
    int reason;
    int32_t above;
  };
  void StopLine(const SkyMove& move, int32_t row, int64_t index, int reason);

  bool on_ = false;
  uint64_t picture_ = 0;
  std::vector<Entry> row_;
  float far_z_ = 1e30f;  // the smallest z of the draws let through
  int32_t far_row_ = -1;
  int64_t far_index_ = -1;
};

// The sky's statistics since the census last printed them.
struct SkyStatistics {
  uint64_t examined = 0;         // frames whose row 0 was examined
  uint64_t without_pattern = 0;  // of those, frames without the sky + depth reset pattern
  uint64_t moved = 0;            // frames whose sky was drawn after the opaque scene
  uint64_t layers = 0;           // sky layers moved
  uint64_t scene_draws = 0;      // scene draws let through before the flushes
  uint64_t reasons[kSkyFlushReasons] = {};  // flushes by reason
};
// Reads the statistics and clears them.
SkyStatistics TakeSkyStatistics();
// The text of flush reason 0..11 ("the frame's end", "a screen copy", ...); out of range clamps.
const char* SkyFlushReasonText(int reason);

namespace testing {
// Forgets QR_GFX_SKY_DIAG as read.
void ResetSkyDiag();
}  // namespace testing

}  // namespace qr::gfx
