/*
 * Draws a guest sky record's layers into row 0 with the camera moved to a centre point, then
 * records a quad that resets the depth. The entry point tests the guest records and derives the
 * matrices V and S once; all layers share them. Each layer looks up its model and sends the parts
 * either through an Emitter on the spot or to a posted build that fills a reserved slot. The order
 * matters: sky_move.cpp recognises the sky only when the reset quad is the last draw of the row.
 */
#include "hle/gfx/sky.h"

#include <cmath>
#include <cstring>

#include "engine/base/bytes.h"
#include "hle/diag/prof.h"
#include "hle/gfx/build_pool.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/materials.h"
#include "hle/gfx/model_parts.h"
#include "hle/gfx/renderer_record.h"
#include "hle/gfx/scene.h"
#include "hle/gfx/scene_options.h"
#include "hle/gfx/textures.h"
#include "hle/gfx/vertex_sinks.h"
#include "hle/module/guest_memory.h"

namespace qr::gfx {
namespace {

namespace geo = title::MeshGeometry;

// Byte offsets in a layer record: the material table's address at 8, the model's address at 12,
// the part count at 24.
constexpr uint32_t kLayerBytes = 32, kLayerParts = 8, kLayerModel = 12, kLayerPartCount = 24;
constexpr uint32_t kSkyLayerCount = 8, kSkyLayerTable = 12;

// The fixed viewport matrix without a render target.
void FallbackTarget(float* t) {
  // Maps clip space to sixteenths of a pixel around 2048: at a width of 640, x/w = 1 gives 32768 +
  // 5120 = 37888, which is 2368 pixels. Depth is reversed: z/w = -1 gives 16777214 and z/w = 1
  // gives 0, so greater is nearer.
  const float w = float(ScreenW()), h = float(ScreenH());
  const float m[16] = {8 * w, 0, 0, 0, 0, -8 * h, 0, 0, 0, 0, -8388607.0f, 0,
                       32768.0f, 32768.0f, 8388607.0f, 1};
  std::memcpy(t, m, sizeof m);
}

// The material of part `j`: the u32 at 8 of the record its table entry addresses (0 without).
uint32_t PartMaterial(const uint8_t* table, uint32_t j) {
  if (table == nullptr) return 0;
  const uint32_t entry = orvo::bytes::Load32(table + 4 * size_t(j));
  const uint8_t* record = entry != 0 ? GuestRange(entry, 12) : nullptr;
  return record != nullptr ? orvo::bytes::Load32(record + 8) : 0;
}

// The shader's scroll at 36 and 40, (0, 0) unless both are finite.
void Scroll(const MaterialView& look, float* out) {
  // Zeroed first, so that a missing shader or one non-finite value leaves both offsets at 0.
  out[0] = out[1] = 0;
  if (look.shader == nullptr) return;
  float s, t;
  std::memcpy(&s, look.shader + 36, 4);
  std::memcpy(&t, look.shader + 40, 4);
  if (std::isfinite(s) && std::isfinite(t)) {
    out[0] = s;
    out[1] = t;
  }
}

// Draws one layer's parts; false when its model is not loaded.
bool DrawLayer(const uint8_t* layer, const float* sky, const float* screen,
               const uint8_t* renderer) {
  const uint32_t model_address = orvo::bytes::Load32(layer + kLayerModel);
  const uint8_t* guest_model = GuestRange(model_address, kModelRecordBytes);
  Model* model = guest_model != nullptr ? FindModel(model_address) : nullptr;
  if (model == nullptr) return false;
  // The smaller count wins, and the loop also stops at the parts stored: with 10 in the model
  // record, 6 in the layer and 4 stored, the table is tested for 6 entries and at most 4 parts are
  // drawn.
  const uint32_t n = std::min(orvo::bytes::Load32(guest_model + kModelPartCountOffset),
                              orvo::bytes::Load32(layer + kLayerPartCount));
  // An unreadable table does not drop the layer: its parts are then drawn with material 0.
  const uint8_t* table =
      n > 0 ? GuestRange(orvo::bytes::Load32(layer + kLayerParts), uint64_t(n) * 4) : nullptr;
  Materials* materials = FrontMaterials();
  const Diag& diag = Diag::Get();
  for (uint32_t j = 0; j < n && j < model->parts.size(); ++j) {
    const Part& part = model->parts[j];
    if (part.drawable == 0) continue;
    MaterialView look;
    if (materials != nullptr) look = materials->ReadMaterial(PartMaterial(table, j));
    orve_draw_state state = StateOf(look);
    if (diag.flat) state.texture = state.blend = state.alpha_test = 0;
    if (diag.Marks(0)) state.texture_function = 0;
    const bool textured = state.texture != 0 && !diag.Marks(0);
    geo::View view;
    std::memcpy(view.screen, screen, 64);
    std::memcpy(view.clip, sky, 64);
    std::memcpy(view.clip_scale, renderer + kRendererClipScale, 16);
    Scroll(look, view.texture_offset);
    view.clipped = 1;
    // The flat diagnostic builds at once even while builds are deferred.
    if (diag.flat || !DeferringBuilds()) {
      Emitter emitter;
      emitter.row = 0;
      emitter.state = state;
      emitter.textured = textured ? 1 : 0;
      geo::Result r;
      emitter.Build(part, view, nullptr, &r);
      if (r == geo::Result::Ok) TheScene().triangles += emitter.triangles;
    } else {
      // The slot is reserved here on the game thread, before the reset quad is recorded.
      DeferredBuild& slot = ReserveDeferred(0, state);
      PostSkyBuild({&slot, &part, view, BuildTemplate(), uint8_t(textured ? 1 : 0)});
    }
  }
  return true;
}

// The depth reset: depth 0 over the whole frame, colour untouched.
void RecordDepthReset() {
  // ResetQuad in sky_move.cpp tests these three fields; with one of them changed the sky is no
  // longer recognised.
  orve_draw_state state{};
  state.depth_test = 1;
  state.depth_write = 1;
  state.no_colour = 1;
  RecordFrameQuad(0, state, 128u << 24);
}

}  // namespace

// Only the last row differs from `clip`: with an identity clip whose last row is (1, 2, 3, 1) and
// the centre (10, 20, 30), it becomes (11, 22, 33, 1).
void SkyMatrices(const float* clip, const float* centre, const float* target, float* sky,
                 float* screen) {
  std::memcpy(sky, clip, 12 * sizeof(float));
  for (int j = 0; j < 4; ++j) {
    float acc = 0;
    for (int k = 0; k < 3; ++k) acc = std::fmaf(centre[k], clip[4 * k + j], acc);
    sky[12 + j] = acc + clip[12 + j];
  }
  float fallback[16];
  if (target == nullptr) {
    FallbackTarget(fallback);
    target = fallback;
  }
  MultiplyMatrices(sky, target, screen);
}

}  // namespace qr::gfx

namespace qr {

void orve_gfx2_draw_sky(u32 sky, u32 renderer, u32 centre) {
  using namespace qr::gfx;
  prof::SeamScope seam(prof::kSeamSky);
  const uint8_t* s = GuestRange(sky, kSkyRecordBytes);
  const uint8_t* rec = GuestRange(renderer, kRendererBytes);
  const uint8_t* c = GuestRange(centre, 16);
  if (s == nullptr || rec == nullptr || c == nullptr || !EnsureDevice()) return;
  const uint32_t layers = orvo::bytes::Load32(s + kSkyLayerCount);
  if (layers < 1 || layers > kSkyMostLayers) return;
  const uint8_t* table = GuestRange(orvo::bytes::Load32(s + kSkyLayerTable), uint64_t(layers) * 4);
  if (table == nullptr) return;
  float clip[16], point[3], target[16], V[16], S[16];
  ReadMatrix(rec + kRendererClip, clip);
  std::memcpy(point, c, sizeof point);
  const uint8_t* t = CurrentTarget();
  if (t != nullptr) ReadMatrix(t + 32, target);
  SkyMatrices(clip, point, t != nullptr ? target : nullptr, V, S);
  // Tested before anything is recorded, so a bad matrix leaves row 0 without layers and without a
  // reset.
  if (!Finite(V) || !Finite(S)) return;
  Scene& scene = TheScene();
  for (uint32_t i = 0; i < layers; ++i) {
    const uint32_t layer_address = orvo::bytes::Load32(table + 4 * size_t(i));
    const uint8_t* layer = GuestRange(layer_address, kLayerBytes);
    // An unreadable layer is skipped uncounted, while the others and the reset still follow.
    if (layer == nullptr) continue;
    if (Interpolating()) {
      float world[16];
      if (WorldOfScreen(S, world)) {
        // The key joins the sky's and the layer's addresses, so a layer used by two skies gets two
        // keys.
        TagRigid(uint64_t(sky) << 32 | layer_address, world, S, RigidSubKey(layer_address), true);
      }
    }
    if (!DrawLayer(layer, V, S, rec)) {
      ++scene.models_not_loaded;
      continue;
    }
    ++scene.sky;
  }
  // Cleared before the reset quad, which must not carry a layer's tag.
  State().rows.ClearDrawTag();
  RecordDepthReset();
}

}  // namespace qr
