/*
 * Draws rigid and placed models from guest records. Both entry points build a view (screen and
 * clip matrices, clip scale, clipped flag) and an instance state, set a tag when interpolation is
 * on, and pass them to DrawInstance. A placed model is first offered to DrawPlacedShort, which
 * records mesh Draws straight from cached material slots and reports false when the full path must
 * run instead. The short path's switches and the screen origin are held in one static record that
 * is refreshed when qr_seam_epoch moves.
 */
#include "hle/gfx/model_draws.h"

#include <cmath>
#include <cstring>

#include "engine/base/bytes.h"
#include "engine/base/notice.h"
#include "hle/diag/prof.h"
#include "hle/gfx/culling.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/instance_draw.h"
#include "hle/gfx/material_slots.h"
#include "hle/gfx/model_parts.h"
#include "hle/gfx/native_meshes.h"
#include "hle/gfx/part_meshes.h"
#include "hle/gfx/renderer_record.h"
#include "hle/gfx/scene.h"
#include "hle/gfx/scene_options.h"
#include "hle/gfx/switches.h"
#include "hle/imports/seam.h"
#include "hle/module/guest_memory.h"

namespace qr::gfx {
namespace {

namespace geo = title::MeshGeometry;

// The placed draws' settings, taken again whenever a crossing happened since.
struct Crossing {
  bool valid = false;
  uint32_t stamp = 0;
  bool short_path = false;
  float origin_x = 0, origin_y = 0;
};

// `valid` covers the first call, when a zero stamp could equal the epoch. An option changed
// without a crossing goes unseen until the epoch moves or ResetModelDraws clears the record.
Crossing& PlacedSettings() {
  static Crossing c;
  if (!c.valid || c.stamp != qr_seam_epoch) {
    const SceneOptions& o = Options();
    c.valid = true;
    c.stamp = qr_seam_epoch;
    // Logging closes the short path because that path writes none of the per-draw diagnostic
    // lines.
    c.short_path = o.gamecpu2 && !o.no_draw && !o.no_passes && o.skip_bucket.empty() &&
                   ReadSeamLean() && !Diag::Get().flat && !Diag::Logging();
    c.origin_x = GsOriginX();
    c.origin_y = GsOriginY();
  }
  return c;
}

float F32(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

struct ShortEntry {
  MaterialSlot* slot;
  Part* part;
  float scroll_s, scroll_t;
};

// The short native path of a placed model; false when any part needs the full instance draw.
bool DrawPlacedShort(const uint8_t* r, const uint8_t* chunk, const Crossing& c) {
  // Works in two phases: the loop over the parts checks and collects, and meshes are queued and
  // Draws recorded only after every part has passed. A false return therefore leaves nothing
  // recorded, and the caller can draw the whole model the full way without doubling parts.
  const uint32_t model_address = orvo::bytes::Load32(r + kRigidModel);
  const uint8_t* model_record = model_address != 0 ? GuestRange(model_address, kModelRecordBytes) : nullptr;
  if (model_record == nullptr) return false;
  Model* model = FindModel(model_address);
  if (model == nullptr) return false;
  // The smallest count bounds both the guest part table and model->parts: counts of 5, 4 and 6
  // give 4. Zero parts is a success with nothing recorded.
  const uint32_t n =
      std::min({orvo::bytes::Load32(model_record + kModelPartCountOffset),
                orvo::bytes::Load32(r + kRigidPartCount), uint32_t(model->parts.size())});
  if (n > kShortPathParts) return false;
  const uint8_t* table = nullptr;
  if (n > 0) {
    table = GuestRange(orvo::bytes::Load32(r + kRigidPartTable), uint64_t(n) * 4);
    if (table == nullptr) return false;
  }
  // The entries point into the slot cache and model->parts, so no slot may be refilled and no part
  // may move until the recording loop has ended.
  ShortEntry list[kShortPathParts];
  uint32_t listed = 0;
  uint32_t indices[kShortPathParts];
  for (uint32_t k = 0; k < n; ++k) {
    Part& part = model->parts[k];
    // Skipped before its table entry is read, so an undrawable part with a bad entry does not
    // force the full path.
    if (!part.drawable) continue;
    if (part.mesh_id == 0 || part.mesh_state == 3) return false;
    const uint32_t entry = orvo::bytes::Load32(table + 4 * k);
    const uint8_t* record = entry != 0 ? GuestRange(entry, 12) : nullptr;
    if (record == nullptr) return false;
    const ShortLookup look =
        FrontSlots().ShortSlot(GuestMemory(), GuestMemorySize(), orvo::bytes::Load32(record + 8));
    if (look.slot == nullptr || !look.slot->single_pass_native) return false;
    float s = 0, t = 0;
    if (look.slot->shader != nullptr) {
      s = F32(look.slot->shader + 36);
      t = F32(look.slot->shader + 40);
      // One non-finite offset drops both: s NaN with t 0.25 scrolls by 0, 0.
      if (!std::isfinite(s) || !std::isfinite(t)) s = t = 0;
    }
    if ((s != 0 || t != 0) && look.slot->blended && !NativeScrolled()) return false;
    // Skipped parts leave gaps: with only parts 0 and 2 drawable, the list positions are 0 and 1
    // but the indices are 0 and 2, and QueuePartMesh is given the index within the model.
    indices[listed] = k;
    list[listed++] = {look.slot, &part, s, t};
  }
  Scene& scene = TheScene();
  for (uint32_t i = 0; i < listed; ++i) {
    if (list[i].part->mesh_state == 0) QueuePartMesh(model_address, indices[i], *list[i].part);
  }
  scene.materials_cached += listed;
  scene.native_draws += listed;
  float screen[16];
  ReadMatrix(chunk + kChunkScreen, screen);
  for (uint32_t i = 0; i < listed; ++i) {
    const ShortEntry& e = list[i];
    orve_draw_mesh_params& p = RecordMeshInPlace(e.slot->row, e.slot->state, e.part->mesh_id);
    std::memcpy(p.screen, screen, sizeof p.screen);
    p.shift[0] = c.origin_x;
    p.shift[1] = c.origin_y;
    p.shift[2] = e.scroll_s;
    p.shift[3] = e.scroll_t;
    p.screen_box[0] = p.screen_box[1] = -1e9f;
    p.screen_box[2] = p.screen_box[3] = 1e9f;
    p.first_vertex = p.vertex_count = 0;
    p.lit = 0;
  }
  ++scene.placed;
  ++scene.placements_in_short;
  State().rows.ClearDrawTag();
  return true;
}

void RigidDiagLine(const uint8_t* rec, const float* world) {
  float screen[16], proj[16];
  ReadMatrix(rec + kRendererScreen, screen);
  ReadMatrix(rec + kRendererProjection, proj);
  float scale[4], c2s[16];
  std::memcpy(scale, rec + kRendererClipScale, 16);
  ReadMatrix(rec + kRendererCameraToScreen, c2s);
  const uint8_t* target = CurrentTarget();
  // The target's offsets, viewport size, frame size and GS position (all 0 without one).
  int32_t t[8] = {};
  if (target != nullptr) {
    const int offsets[8] = {4, 8, 12, 16, 24, 28, 96, 100};
    for (int i = 0; i < 8; ++i) t[i] = int32_t(orvo::bytes::Load32(target + offsets[i]));
  }
  // The number is one ahead of the count, naming the picture still being drawn: after 41 presents
  // the line says 42.
  orvo::notice::Printf(
      "[qr.gfx.diag] present %ld rigid view: toScreen row3 (%.1f %.1f %.1f %.1f) proj row0 (%.3f "
      "%.3f %.3f %.3f) clip (%.2f %.2f %.2f %.2f) world row3 (%.2f %.2f %.2f) target %s off (%d "
      "%d) size (%d %d) display (%d %d) xy (%d %d) c2s row3 (%.1f %.1f %.1f %.1f)\n",
      long(TheScene().presents + 1), double(screen[12]), double(screen[13]), double(screen[14]),
      double(screen[15]), double(proj[0]), double(proj[1]), double(proj[2]), double(proj[3]),
      double(scale[0]), double(scale[1]), double(scale[2]), double(scale[3]), double(world[12]),
      double(world[13]), double(world[14]), target != nullptr ? "yes" : "none", t[0], t[1], t[2],
      t[3], t[4], t[5], t[6], t[7], double(c2s[12]), double(c2s[13]), double(c2s[14]),
      double(c2s[15]));
}

}  // namespace

namespace testing {
void ResetModelDraws() { PlacedSettings() = Crossing{}; }
}  // namespace testing

}  // namespace qr::gfx

namespace qr {

void orve_graphics_draw_rigid_model(u32 rigid, u32 world, u32 lights, u32 flags) {
  using namespace qr::gfx;
  prof::SeamScope seam(prof::kSeamModels);
  const uint8_t* w = GuestRange(world, 64);
  if (w == nullptr) return;
  const uint8_t* r = GuestRange(rigid, kRigidBytes);
  const uint8_t* rec = RendererRecord();
  if (r == nullptr || rec == nullptr || !EnsureDevice()) return;
  Scene& scene = TheScene();
  ++scene.rigid_calls;
  float W[16], screen[16], clip[16], S[16], C[16];
  ReadMatrix(w, W);
  ReadMatrix(rec + kRendererScreen, screen);
  ReadMatrix(rec + kRendererClip, clip);
  MultiplyMatrices(W, screen, S);
  MultiplyMatrices(W, clip, C);
  // A NaN or infinity in either product drops the draw, though the call has already been counted
  // in rigid_calls.
  if (!Finite(S) || !Finite(C)) return;
  const bool clipped = flags != 1;

  // `state` holds pointers to model_lights and W, so both are declared at function scope and must
  // live until DrawInstance returns.
  InstanceState state;
  std::optional<Lights> model_lights = ReadModelLights(lights);
  if (model_lights) {
    *model_lights = InModelFrame(*model_lights, W);
    state.lights = &*model_lights;
  }
  if (r[kRigidEnvironment] != 0) {
    float view[16];
    ReadMatrix(rec + kRendererView, view);
    const Eye eye = EyeIn(W, view);
    std::memcpy(state.eye, eye.position, sizeof state.eye);
    state.eye_valid = eye.valid ? 1 : 0;
  }
  state.world = W;
  if (Interpolating()) {
    float G[16];
    if (WorldOfScreen(S, G)) {
      TagRigid(OrdinalId(uint64_t(rigid) << 32), G, S, RigidSubKey(rigid), clipped);
    }
  }
  if (Diag::Logging()) RigidDiagLine(rec, W);

  geo::View view;
  std::memcpy(view.screen, S, sizeof S);
  std::memcpy(view.clip, C, sizeof C);
  std::memcpy(view.clip_scale, rec + kRendererClipScale, sizeof view.clip_scale);
  view.clipped = clipped ? 1 : 0;
  DrawInstance(rigid, view, state, scene.rigid);
  // Ends this model's tag, so that a following draw which sets none does not inherit it.
  State().rows.ClearDrawTag();
}

void orve_graphics_draw_placed_model(u32 rigid, u32 chunk_view, u32 world) {
  using namespace qr::gfx;
  prof::SeamScope seam(prof::kSeamModels);
  const uint8_t* r = GuestRange(rigid, kRigidBytes);
  const uint8_t* chunk = GuestRange(chunk_view, kChunkViewBytes);
  if (r == nullptr || chunk == nullptr || !EnsureDevice()) return;
  Scene& scene = TheScene();
  ++scene.placed_calls;
  geo::View view;
  ReadMatrix(chunk + kChunkScreen, &view.screen[0][0]);
  ReadMatrix(chunk + kChunkClip, &view.clip[0][0]);
  const uint32_t visibility = orvo::bytes::Load32(chunk + kChunkVisibility);
  if (!Finite(&view.screen[0][0])) return;
  // The clip matrix matters only when visibility is not 1, since view.clipped is derived from that
  // word. An unclipped model with a broken clip matrix is still drawn, with the matrix zeroed so
  // that no NaN travels on in the view.
  if (!Finite(&view.clip[0][0])) {
    if (visibility != 1) return;
    ++scene.placements_past_unused_clip;
    UnusedClipLine(chunk_view);
    std::memset(view.clip, 0, sizeof view.clip);
  }
  const Crossing& c = PlacedSettings();
  // The short path has no code for clipping, environment eyes or interpolation tags, so models
  // needing them go on to DrawInstance. DrawPlacedShort has to stay the last operand, because its
  // true result means the Draws are already recorded.
  if (c.short_path && visibility == 1 && r[kRigidBillboard] == 0 && r[kRigidEnvironment] == 0 &&
      !Interpolating() && NativeMeshes() && DrawPlacedShort(r, chunk, c)) {
    return;
  }
  std::memcpy(view.clip_scale, chunk + kChunkClipScale, sizeof view.clip_scale);
  view.clipped = visibility != 1 ? 1 : 0;
  if (r[kRigidBillboard] != 0) {
    orvo::notice::Once("[qr.gfx] DrawPlacedModel: a billboard model drawn without its turn to the camera\n");
  }
  const uint8_t* w = GuestRange(world, 64);
  float W[16];
  // W stays uninitialised when the world matrix is unreadable, so each use below tests `w` first.
  // The draw goes on without it, since its position comes from the chunk's screen matrix.
  if (w != nullptr) ReadMatrix(w, W);
  if (Diag::Logging() && w != nullptr) {
    orvo::notice::Printf(
        "[qr.gfx.diag] present %ld placed view: model %#x world row0 (%.4f %.4f %.4f) row1 (%.4f "
        "%.4f %.4f) row2 (%.4f %.4f %.4f) row3 (%.4f %.4f %.4f) visibility %u clip (%.2f %.2f "
        "%.2f %.2f)\n",
        long(scene.presents + 1), rigid, double(W[0]), double(W[1]), double(W[2]), double(W[4]),
        double(W[5]), double(W[6]), double(W[8]), double(W[9]), double(W[10]), double(W[12]),
        double(W[13]), double(W[14]), visibility, double(view.clip_scale[0]),
        double(view.clip_scale[1]), double(view.clip_scale[2]), double(view.clip_scale[3]));
  }
  InstanceState state;
  if (r[kRigidEnvironment] != 0 && w != nullptr) {
    if (const uint8_t* rec = RendererRecord()) {
      float v[16];
      ReadMatrix(rec + kRendererView, v);
      const Eye eye = EyeIn(W, v);
      std::memcpy(state.eye, eye.position, sizeof state.eye);
      state.eye_valid = eye.valid ? 1 : 0;
    }
  }
  if (Interpolating()) {
    float G[16];
    if (WorldOfScreen(&view.screen[0][0], G)) {
      // The model fills the high half of the key and the chunk view the low half: 0x1000 and
      // 0x2000 give 0x0000100000002000, so one model placed through two chunk views gets two keys.
      TagRigid(uint64_t(rigid) << 32 | chunk_view, G, &view.screen[0][0], 0, view.clipped != 0);
    }
  }
  DrawInstance(rigid, view, state, scene.placed);
  State().rows.ClearDrawTag();
}

}  // namespace qr
