#pragma once
// The scene drawing's shared switches (scene options, diagnostic switches, the game-CPU-fast
// switch), the counts of the host's maths calls (seam calls) with the census of how often their
// words repeat the previous picture's, the one-off timing bench of the culling box tests, and the
// per-picture summaries printed at presents. Game thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/math/culling_math.h"

namespace qr::gfx {

struct SceneOptions {
  bool no_draw = false;         // QR_GFX_NO_DRAW
  bool no_passes = false;       // QR_GFX_NO_PASSES
  bool cull_all_out = false;    // QR_GFX_CULL_ALL_OUT
  bool cull_all_in = false;     // QR_GFX_CULL_ALL_IN
  bool cull_boxes_out = false;  // QR_GFX_CULL_BOXES_OUT
  // QR_GFX_DIAG_SKIP_BUCKET with a comma added at each end ("" when unset).
  std::string skip_bucket;
  bool gamecpu2 = true;  // QR_GAMECPU2: off when its value begins with "0"

  // Fills the record on the first call; later calls do nothing.
  static void Read();
};
// The options, read on first use.
const SceneOptions& Options();
// A bucket row that QR_GFX_DIAG_SKIP_BUCKET names.
bool SkipsBucket(int row);

struct Diag {
  int64_t present = -1;       // QR_GFX_DIAG_PRESENT: the picture whose draws print their lines
  bool flat = false;          // QR_GFX_DIAG_FLAT
  bool verts = false;         // QR_GFX_DIAG_VERTS
  uint32_t mark_bucket = 0;   // QR_GFX_DIAG_MARK_BUCKET: bucket rows 0..31 to mark
  bool floors = false;        // QR_GFX_DIAG_FLOORS set (any value): the floor split's lines
  bool floors_paint = false;  // QR_GFX_DIAG_FLOORS is exactly "paint": floors drawn magenta

  static void Read();
  // The picture being built is the diagnostic one.
  static bool Logging();
  static const Diag& Get();
  // A bucket row 0..31 that QR_GFX_DIAG_MARK_BUCKET names.
  bool Marks(uint32_t row) const { return row < 32 && (mark_bucket >> row & 1u) != 0; }
};
// QR_GFX_DIAG_FLOORS is exactly "paint".
inline bool FloorPaint() { return Diag::Get().floors_paint; }

// On: the culling keeps its matrices pending and uses the visibility box test; the instance draws
// find models through the model cache. Off: the reference box test and plain look-ups.
bool GameCpuFast();
// Turning it off makes the culling's pending matrices first.
void SetGameCpuFast(bool on);

// The host calls whose words the repeat census follows and the calls summary counts.
enum SeamCall : int {
  kGetBbox, kBboxPoints, kTriangleBounds, kJointMatrix, kEulerRotation, kMultiplyByParent, kLerp,
  kMultiplyMatrices, kStartRayTriangle, kFinishRayTriangle, kParticleBlockView, kDrawSkin,
  kDrawBlendSkin, kDrawShadowMesh, kSeamCallCount
};
const char* SeamCallName(int call);

extern uint32_t g_seamCalls[kSeamCallCount];
// The repeat census is on (QR_GFX_REPEAT_CENSUS, read at the first present): the host calls note
// their words only while it is set.
extern bool g_repeatCensus;

struct RepeatRecord {
  std::vector<uint32_t> previous;      // the previous picture's words, in call order
  std::vector<uint32_t> current;       // this picture's
  std::vector<uint32_t> previous_set;  // open-addressed, power-of-two size, 0 empty
  uint64_t calls = 0;
  uint64_t same_place = 0;  // equal to the previous picture's word at the same index
  uint64_t seen = 0;        // equal to one of the previous picture's words
};
const RepeatRecord& Repeat(SeamCall call);

// Notes one call's word: an FNV-1a hash of its input and outputs (a missing input, or a missing
// output with a length, mixes a marker byte), never 0.
void NoteRepeatWords(SeamCall call, const void* input, size_t input_length, const void* output1,
                     size_t output1_length, const void* output2, size_t output2_length);

// One recorded box test of the cull bench.
struct CullBenchCase {
  title::CullingMath::Frustum frustum;
  title::CullingMath::Link link;
  title::CullingMath::Box box;
  title::Mat4 matrix;
};
// The box tests of the bench picture are being recorded (QR_GAMECPU2_BENCH).
bool CullBenchRecording();
void RecordCullBenchCase(const CullBenchCase& c);

// At every present, before the native meshes are resolved (the first half of the front's native
// mesh flush): the deferred triangles into the scene record, the cull bench, the repeat census
// roll-over and, every QR_GFX_SUMMARY_EVERY pictures (600), the summary lines.
void PresentCensus();

// Everything back to its state at start (switches unread), with the culling state.
void ResetSceneForTesting();

}  // namespace qr::gfx
