/*
 * Keeps the culling state between calls and answers box visibility tests on data read from guest
 * memory. Views, links and frustums must be loaded before the tests that use them; a load or test
 * that lacks one, or cannot read its input, returns and leaves the state as it was. On the fast
 * path the screen and clip matrices are noted as pending and computed when they are read or before
 * their link changes. The state is one static without a lock, so calls must not overlap. The two
 * clip-box entries use none of it.
 */
#include "hle/gfx/culling.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/games/slus_20000_zorbi_velkorn/math/clipping_math.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/culling_math.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"
#include "game/guest_map.h"
#include "hle/diag/prof.h"
#include "hle/gfx/scene.h"
#include "hle/gfx/scene_options.h"
#include "hle/module/guest_memory.h"

namespace qr {
namespace {

using title::CullingMath;
using title::CullingPlanes;
using title::Mat4;
using title::Vec4;

// The valid flags say which parts may be used. box_valid and box_at_valid are never both set,
// since each kind of test clears the other's flag.
struct State {
  bool view_valid = false;
  CullingMath::View view{};
  bool link_valid = false;
  CullingMath::Link link{};
  bool frustum_valid = false;
  CullingMath::Frustum frustum{};
  bool model_valid = false;
  Mat4 model{};
  uint32_t model_distance = 0;
  bool box_valid = false;
  uint64_t box_outcome = 0;
  bool box_at_valid = false;
  uint64_t box_at_outcome = 0;
  uint32_t box_at_distance = 0;
  Mat4 screen{};
  Mat4 clip{};
  bool screen_pending = false;
  bool clip_pending = false;
  // Model matrices of the pending products. The link is not saved with them, so `link` must not
  // change while either flag is set.
  Mat4 screen_from{};
  Mat4 clip_from{};
  gfx::CullCounts counts;
  int chunk_logs = 0;
  bool unused_clip_told = false;
};

State& S() {
  static State state;
  return state;
}

// Every entry marks the culling seam's profiler section for its duration; only the box-at test
// counts its calls on the seam.
class CullingSeam : public prof::SeamScope {
 public:
  explicit CullingSeam(bool count = false) : SeamScope(prof::kSeamCulling, count) {}
};

// Copies the bytes, so the address needs no alignment; on failure `out` is left untouched.
bool Read(uint32_t address, void* out, uint32_t size) {
  const uint8_t* p = GuestRange(address, size);
  if (p == nullptr) return false;
  std::memcpy(out, p, size);
  return true;
}

bool Write(uint32_t address, const void* in, uint32_t size) {
  uint8_t* p = GuestRange(address, size);
  if (p == nullptr) return false;
  std::memcpy(p, in, size);
  return true;
}

bool ReadPlaneSets(CullingPlanes::PlaneSet& a, CullingPlanes::PlaneSet& b) {
  return Read(guest::kViewPlanes, a.data(), sizeof a) &&
         Read(guest::kFarViewPlanes, b.data(), sizeof b);
}

Mat4 Identity() {
  Mat4 m{};
  for (int i = 0; i < 4; ++i) m[i][i] = 1.0f;
  return m;
}

// Writes two result words, any and then all. Inputs are copied before the write, so `out` may
// overlap them. A null `model` means the box is clipped without a second matrix.
void ClipWords(uint32_t clip, uint32_t box, uint32_t out, const uint32_t* model) {
  uint8_t* result = GuestRange(out, 8);
  if (result == nullptr) return;
  struct {
    Mat4 matrix;
    Vec4 scale;
  } record;
  CullingMath::Box b;
  Mat4 second;
  // Both words stay 63 when an input cannot be read; when `out` itself cannot be reached, nothing
  // is written.
  uint32_t words[2] = {63, 63};
  if (Read(clip, &record, sizeof record) && Read(box, &b, sizeof b) &&
      (model == nullptr || Read(*model, &second, sizeof second))) {
    const auto r = title::ClippingMath::ClipBox(
        title::BoundsMath::Box{b.min, b.max}, record.matrix, record.scale,
        model ? std::optional<Mat4>(second) : std::nullopt, 1.0f);
    words[0] = r.any;
    words[1] = r.all;
  }
  std::memcpy(result, words, sizeof words);
}

}  // namespace

namespace gfx {

const CullCounts& CullingCounts() { return S().counts; }

// Must run before the link is replaced, since it multiplies by the current one. Repeated fast
// tests overwrite the pending source, so several visible boxes in a row cost one screen matrix,
// that of the last.
void FlushPendingCullMatrices() {
  State& s = S();
  if (s.screen_pending) {
    s.screen = CullingMath::ScreenMatrix(s.link, s.screen_from);
    ++s.counts.screen_made;
  }
  if (s.clip_pending) {
    s.clip = CullingMath::ClipMatrix(s.link, s.clip_from);
    ++s.counts.clip_made;
  }
  s.screen_pending = s.clip_pending = false;
}

void UnusedClipLine(uint32_t view) {
  State& s = S();
  if (s.unused_clip_told) return;
  // Zeroed first, so unreadable memory prints as zeros.
  uint32_t words[16] = {};
  uint32_t type = 0;
  Read(view + 64, words, sizeof words);
  Read(view + 260, &type, sizeof type);
  s.unused_clip_told = true;
  std::fprintf(stderr,
               "[qr.gfx] placement: a model wholly in view drawn past the clip matrix of %s, which it "
               "does not use and which holds an infinity or a NaN (a view none of whose meshes was "
               "partly in view never had it written): %08x %08x %08x %08x  %08x %08x %08x %08x  "
               "%08x %08x %08x %08x  %08x %08x %08x %08x; the seams census counts them\n",
               type == 0x2FBF60u ? "a linked chunk's view" : "a chunk view", words[0], words[1],
               words[2], words[3], words[4], words[5], words[6], words[7], words[8], words[9],
               words[10], words[11], words[12], words[13], words[14], words[15]);
}

void ResetCullingForTesting() {
  S() = State{};
}

}  // namespace gfx

void orve_graphics_load_chunk_planes(uint32_t chunk_matrix) {
  CullingSeam seam;
  CullingPlanes::PlaneSet a, b;
  Mat4 m;
  if (!Read(chunk_matrix, &m, sizeof m) || !ReadPlaneSets(a, b)) return;
  State& s = S();
  s.frustum = CullingPlanes::InChunk(a, b, m);
  s.frustum_valid = true;
  // Earlier outcomes were measured against the old frustum, so the result call must not report
  // them.
  s.box_valid = s.box_at_valid = false;
  if (gfx::LogEnabled() && s.chunk_logs < 3) {
    ++s.chunk_logs;
    std::fprintf(stderr,
                 "[qr.gfx] LoadChunkPlanes: near (%g %g %g %g) right (%g %g %g %g) far (%g %g %g "
                 "%g); far-set right (%g %g %g %g)\n",
                 a[0][0], a[0][1], a[0][2], a[0][3], a[1][0], a[1][1], a[1][2], a[1][3], a[5][0],
                 a[5][1], a[5][2], a[5][3], b[1][0], b[1][1], b[1][2], b[1][3]);
  }
}

void orve_graphics_load_portal_planes(uint32_t chunk_matrix, uint32_t portal_planes) {
  CullingSeam seam;
  CullingPlanes::PlaneSet portal, a, b;
  Mat4 m;
  if (!Read(portal_planes, portal.data(), sizeof portal)) return;
  if (!Read(chunk_matrix, &m, sizeof m) || !ReadPlaneSets(a, b)) return;
  State& s = S();
  s.frustum = CullingPlanes::ThroughPortal(a, b, m, portal);
  s.frustum_valid = true;
  s.box_valid = s.box_at_valid = false;
}

void orve_graphics_load_culling_view(uint32_t first, uint32_t second, uint32_t eye) {
  CullingSeam seam;
  CullingMath::View view;
  Vec4 e;
  if (!Read(first, &view.clip, sizeof view.clip) || !Read(second, &view.screen, sizeof view.screen) ||
      !Read(eye, &e, sizeof e)) {
    return;
  }
  view.eye = {e[0], e[1], e[2]};
  // Pending matrices belong to the old link and are finished before it is replaced below.
  gfx::FlushPendingCullMatrices();
  State& s = S();
  s.view = view;
  s.view_valid = true;
  // Identity matrices give a usable link at once, so models and boxes can be tested before a link
  // is loaded.
  s.link = CullingMath::LoadLink(view, Identity(), Identity());
  s.link_valid = true;
  // The model distance and both outcomes came from the old view; the frustum is kept.
  s.model_valid = s.box_valid = s.box_at_valid = false;
}

void orve_graphics_cull_load_link(uint32_t first, uint32_t second) {
  CullingSeam seam;
  Mat4 a, b;
  if (!Read(second, &b, sizeof b)) return;
  if (!Read(first, &a, sizeof a) || !S().view_valid) return;
  // Runs after the reads have succeeded and before the link changes, so boxes tested under the old
  // link keep their matrices.
  gfx::FlushPendingCullMatrices();
  State& s = S();
  s.link = CullingMath::LoadLink(s.view, a, b);
  s.link_valid = true;
}

void orve_graphics_cull_load_model(uint32_t matrix) {
  CullingSeam seam;
  State& s = S();
  Mat4 m;
  if (!Read(matrix, &m, sizeof m) || !s.link_valid) return;
  const CullingMath::ModelLoad load = CullingMath::LoadModel(s.link, m);
  s.model = load.screen;
  s.model_distance = load.distance;
  s.model_valid = true;
  s.screen = load.screen;
  // The model's screen matrix replaces any pending one, which would otherwise overwrite it at the
  // next flush. A pending clip matrix stays pending.
  s.screen_pending = false;
  s.box_valid = s.box_at_valid = false;
  ++gfx::TheScene().culls;
  ++s.counts.model_loads;
}

void orve_graphics_cull_test_box(uint32_t box) {
  CullingSeam seam;
  State& s = S();
  CullingMath::Box b;
  if (!Read(box, &b, sizeof b) || !s.frustum_valid) return;
  s.box_outcome = CullingMath::TestBox(s.frustum, b);
  s.box_valid = true;
  s.box_at_valid = false;
  ++s.counts.cell_tests;
}

void orve_graphics_cull_test_box_at(uint32_t box, uint32_t matrix) {
  CullingSeam seam(true);
  State& s = S();
  CullingMath::Box b;
  Mat4 m;
  if (!Read(box, &b, sizeof b) || !Read(matrix, &m, sizeof m) || !s.frustum_valid ||
      !s.link_valid) {
    return;
  }
  s.box_valid = false;
  ++gfx::TheScene().culls;
  ++s.counts.box_tests;
  if (gfx::CullBenchRecording()) gfx::RecordCullBenchCase({s.frustum, s.link, b, m});
  if (gfx::GameCpuFast()) {
    const CullingMath::BoxVisibility r = CullingMath::TestBoxAtVisibility(s.frustum, s.link, b, m);
    // Culled goes in the low 32 bits and clip in the high 32: clip 1 with culled 0 gives
    // 0x100000000.
    s.box_at_outcome = uint64_t(r.clip) << 32 | r.culled;
    s.box_at_distance = r.distance;
    s.box_at_valid = true;
    if (r.culled == 0) {
      ++s.counts.visible;
      // Set for visible boxes alone, so a culled box leaves the matrices of the last visible one
      // in place.
      s.screen_pending = true;
      s.screen_from = m;
      // A box wholly in view needs no clip matrix, so the one from the last clipped box remains.
      if (r.clip != 0) {
        ++s.counts.clipped;
        s.clip_pending = true;
        s.clip_from = m;
      }
    }
    return;
  }
  // Matrices still pending from fast tests are older than this one, so they are finished first and
  // cannot overwrite its results later.
  gfx::FlushPendingCullMatrices();
  const CullingMath::BoxVisibility r = CullingMath::TestBoxAtReference(s.frustum, s.link, b, m);
  s.box_at_outcome = uint64_t(r.clip) << 32 | r.culled;
  s.box_at_distance = r.distance;
  s.box_at_valid = true;
  if (r.screen) s.screen = *r.screen;
  if (r.clip_matrix) s.clip = *r.clip_matrix;
}

// Writes 12 bytes: the 8-byte outcome, then the 4-byte distance. The overrides come first, then a
// box-at outcome, then a plain box outcome with the model's distance.
void orve_graphics_cull_result(uint32_t out) {
  CullingSeam seam;
  State& s = S();
  uint8_t* p = GuestRange(out, 12);
  if (p == nullptr) return;
  ++s.counts.results;
  const gfx::SceneOptions& o = gfx::Options();
  uint64_t outcome = 0;
  uint32_t distance = 0;
  const uint32_t model_distance = s.model_valid ? s.model_distance : 0;
  if (o.cull_all_out) {
    outcome = 1;
  } else if (o.cull_all_in) {
    distance = s.box_at_valid ? s.box_at_distance : model_distance;
  } else if (s.box_at_valid) {
    outcome = o.cull_boxes_out ? 1 : s.box_at_outcome;
    distance = s.box_at_distance;
  } else {
    distance = model_distance;
    // With no box tested, the answer is 0 if a view and a frustum are loaded, else 1, which
    // reports culled.
    outcome = s.box_valid ? s.box_outcome : (s.view_valid && s.frustum_valid ? 0 : 1);
  }
  std::memcpy(p, &outcome, 8);
  std::memcpy(p + 8, &distance, 4);
}

void orve_graphics_cull_matrices(uint32_t clip_destination, uint32_t screen_destination) {
  CullingSeam seam;
  gfx::FlushPendingCullMatrices();
  State& s = S();
  ++s.counts.read;
  // A destination of 0 skips that matrix, though both pending ones have been computed by now.
  if (clip_destination != 0) Write(clip_destination, &s.clip, sizeof s.clip);
  if (screen_destination != 0) Write(screen_destination, &s.screen, sizeof s.screen);
}

void orve_graphics_clip_box(uint32_t clip, uint32_t box, uint32_t out) {
  CullingSeam seam;
  ClipWords(clip, box, out, nullptr);
}

void orve_graphics_clip_box_at(uint32_t clip, uint32_t box, uint32_t out, uint32_t model) {
  CullingSeam seam;
  ClipWords(clip, box, out, &model);
}

}  // namespace qr
