/*
 * Collects vertex strips from guest calls, stores them by id and turns a stored strip into
 * projected triangles for the frame's draw buckets. One static Store holds both the finished
 * models and the strip being described: begin empties the builder, the setters and vertex calls
 * fill it, and end moves it under a new id. Drawing puts every vertex through both matrices, clips
 * each triangle and records what is left as a plain triangle list. The save and restore functions
 * copy vertices byte for byte, so the layout of ModelVertex is also the layout of the state bytes.
 */
#include "hle/gfx/screen_models.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "engine/base/bytes.h"
#include "engine/base/env.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/sprites.h"
#include "hle/gfx/textures.h"
#include "hle/module/guest_memory.h"

namespace qr::gfx {
namespace {

using orvo::bytes::Load32;
using orvo::bytes::Store32;

// Copied whole with memcpy into and out of the state bytes, so reordering or resizing the fields
// changes the saved format.
struct ModelVertex {
  float x = 0, y = 0, z = 0;
  uint32_t colour = 0;  // red in the low byte
};
static_assert(sizeof(ModelVertex) == 16, "a stored vertex is 16 bytes");

struct ScreenModel {
  uint32_t material = 0;
  std::vector<ModelVertex> vertices;
};

// The map is ordered so that the state bytes list the models by ascending id and equal stores give
// equal bytes.
struct Store {
  std::map<uint32_t, ScreenModel> models;
  uint32_t next = kFirstScreenModel;
  // The model being described.
  bool collecting = false;
  // The colour stays in force for the vertices that follow until it is set again; the material
  // applies to the whole strip.
  uint32_t material = 0, colour = 0;
  bool colour_set = false;
  std::vector<ModelVertex> vertices;

  void ClearBuilder() {
    collecting = colour_set = false;
    material = colour = 0;
    // Swapping with an empty vector frees the memory, which clear() would keep, and also gives a
    // moved-from vector a known state.
    std::vector<ModelVertex>().swap(vertices);
  }
};

Store& S() {
  static Store store;
  return store;
}

// A point of a clipped triangle: the test vector T, the screen vector S and the colour.
struct ClipPoint {
  // Visibility is decided on t and position on s, so a clipped point must interpolate both by the
  // same fraction.
  float t[4], s[4];
  uint32_t colour;
};

constexpr float kNear = 0.001f;

// x, y, z, 1 through the row-major matrix m: the rows weighted by x, y, z plus the fourth row.
void Transform(const float* m, const ModelVertex& p, float out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = p.x * m[c] + p.y * m[4 + c] + p.z * m[8 + c] + m[12 + c];
}

// Mixes the four colour bytes separately. Bytes 10 and 20 at t = 0.25 give 12.5, stored as 13.
uint32_t MixColour(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int k = 0; k < 32; k += 8) {
    const float ca = float((a >> k) & 0xFF), cb = float((b >> k) & 0xFF);
    const long c = std::lround(ca + (cb - ca) * t);  // halves away from zero
    // The clamp keeps a value from spilling into the neighbouring byte.
    out |= uint32_t(std::clamp(c, 0L, 255L)) << k;
  }
  return out;
}

// The point where edge a-b reaches w = 0.001. ClipTriangle asks for it only when exactly one end
// is inside, so the two w values differ and the divisor is not zero. From w 1.001 to w -0.999 the
// fraction is -1 / -2 = 0.5.
ClipPoint Cross(const ClipPoint& a, const ClipPoint& b) {
  const float t = (kNear - a.t[3]) / (b.t[3] - a.t[3]);
  ClipPoint p;
  for (int c = 0; c < 4; ++c) {
    p.t[c] = a.t[c] + (b.t[c] - a.t[c]) * t;
    p.s[c] = a.s[c] + (b.s[c] - a.s[c]) * t;
  }
  p.colour = MixColour(a.colour, b.colour, t);
  return p;
}

// The triangle clipped to T.w > 0.001, as a polygon of 0 to 4 points.
int ClipTriangle(const ClipPoint* in, ClipPoint* out) {
  int n = 0;
  // Each edge emits its start when that is inside, then the crossing when its ends differ. One
  // corner inside gives 3 points, two give 4, and the order around the triangle is kept.
  for (int i = 0; i < 3; ++i) {
    const ClipPoint& a = in[i];
    const ClipPoint& b = in[(i + 1) % 3];
    const bool a_in = a.t[3] > kNear, b_in = b.t[3] > kNear;
    if (a_in) out[n++] = a;
    if (a_in != b_in) out[n++] = Cross(a, b);
  }
  return n;
}

// Divides by w, floors x and y to whole sixteenths of a pixel, then converts to pixels and takes
// off the GS origin: 32777.9 becomes 32777, then 2048.5625 before the origin. A w of zero makes
// the factor 0 instead of dividing by zero.
orve_draw_vertex ScreenVertex(const ClipPoint& p) {
  const float d = p.s[3] != 0.0f ? 1.0f / p.s[3] : 0.0f;
  return orve_draw_vertex{std::floor(p.s[0] * d) / 16 - GsOriginX(),
                          std::floor(p.s[1] * d) / 16 - GsOriginY(),
                          std::floor(p.s[2] * d), 0.0f, 0.0f, p.colour, 0.0f};
}

// The clipped, projected triangles of a model's strip.
std::vector<orve_draw_vertex> Build(const ScreenModel& model, const float* a, const float* b) {
  std::vector<ClipPoint> points(model.vertices.size());
  for (size_t i = 0; i < points.size(); ++i) {
    Transform(b, model.vertices[i], points[i].t);
    Transform(a, model.vertices[i], points[i].s);
    points[i].colour = model.vertices[i].colour;
  }
  std::vector<orve_draw_vertex> out;
  // Every vertex from the third on closes a triangle with the two before it, so 5 vertices give 3.
  // The alternating winding of the strip is left as it is.
  for (size_t i = 2; i < points.size(); ++i) {
    const ClipPoint tri[3] = {points[i - 2], points[i - 1], points[i]};
    ClipPoint poly[4];
    const int n = ClipTriangle(tri, poly);
    // Fans the polygon from its first point: 4 points give triangles 0-1-2 and 0-2-3, and an empty
    // polygon gives none.
    for (int k = 2; k < n; ++k) {
      out.push_back(ScreenVertex(poly[0]));
      out.push_back(ScreenVertex(poly[k - 1]));
      out.push_back(ScreenVertex(poly[k]));
    }
  }
  return out;
}

bool ReadMatrix(uint32_t address, float out[16]) {
  const uint8_t* m = GuestRange(address, 64);
  if (m == nullptr) return false;
  std::memcpy(out, m, 64);
  return true;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  // The offset is taken rather than a pointer because resize may move the buffer.
  const size_t at = out.size();
  out.resize(at + 4);
  Store32(out.data() + at, v);
}

}  // namespace

size_t ScreenModelCount() { return S().models.size(); }

// Only finished models are written; a strip still being described is not part of the state.
std::vector<uint8_t> ScreenModelState() {
  const Store& s = S();
  std::vector<uint8_t> out;
  Put32(out, uint32_t(s.models.size()));
  Put32(out, s.next);
  for (const auto& [id, model] : s.models) {
    Put32(out, id);
    Put32(out, model.material);
    Put32(out, uint32_t(model.vertices.size()));
    const size_t at = out.size();
    out.resize(at + model.vertices.size() * sizeof(ModelVertex));
    if (!model.vertices.empty()) {
      std::memcpy(out.data() + at, model.vertices.data(),
                  model.vertices.size() * sizeof(ModelVertex));
    }
  }
  return out;
}

namespace {

// Walks the state bytes; each model read goes to `store` when it is not null. False for bytes
// that are not a whole state (the models read before the fault stay in `store`).
bool ReadState(const uint8_t* bytes, size_t length, Store* store) {
  // No bytes count as a valid empty state, so the caller's cleared store stands.
  if (bytes == nullptr || length == 0) return true;
  if (length < 8) return false;
  const uint32_t count = Load32(bytes);
  const uint32_t next = Load32(bytes + 4);
  if (count > kScreenModelsMax) return false;
  size_t at = 8;
  for (uint32_t m = 0; m < count; ++m) {
    if (length - at < 12) return false;
    const uint32_t id = Load32(bytes + at), material = Load32(bytes + at + 4);
    const uint32_t n = Load32(bytes + at + 8);
    at += 12;
    // Dividing the bytes left avoids an overflowing product and bounds n before the resize: 40
    // bytes left allow at most 2 vertices.
    if (n > kScreenModelVerticesMax || (length - at) / sizeof(ModelVertex) < n) return false;
    if (store != nullptr) {
      ScreenModel model;
      model.material = material;
      model.vertices.resize(n);
      if (n > 0) std::memcpy(model.vertices.data(), bytes + at, size_t(n) * sizeof(ModelVertex));
      store->models[id] = std::move(model);
    }
    at += size_t(n) * sizeof(ModelVertex);
  }
  // A saved counter below the first model id falls back to that id, so new ids stay in range.
  if (store != nullptr) store->next = next > 0xF0000000u ? next : kFirstScreenModel;
  return true;
}

}  // namespace

bool CheckScreenModelState(const uint8_t* bytes, size_t length) {
  return ReadState(bytes, length, nullptr);
}

// The old store is gone before the bytes are read, and a refusal does not bring it back.
// CheckScreenModelState makes the same walk without writing.
bool RestoreScreenModelState(const uint8_t* bytes, size_t length) {
  Store& s = S();
  s.models.clear();
  s.ClearBuilder();
  s.next = kFirstScreenModel;
  return ReadState(bytes, length, &s);
}

}  // namespace qr::gfx

namespace qr {

void orve_graphics_begin_screen_model() {
  gfx::Store& s = gfx::S();
  s.ClearBuilder();
  s.collecting = true;
}

// Material 0 is ignored and leaves the earlier one in force. A strip that never gets a material is
// stored with 0, which the draw skips.
void orve_graphics_set_screen_model_material(u32 material) {
  if (material != 0) gfx::S().material = material;
}

void orve_graphics_set_screen_model_colour(u32 colour) {
  gfx::Store& s = gfx::S();
  s.colour = colour;
  s.colour_set = true;
}

void orve_graphics_add_screen_model_vertex(u32 vector) {
  const uint8_t* v = GuestRange(vector, 16);
  gfx::Store& s = gfx::S();
  // More vertices than a saved store may hold would make the store unrestorable.
  if (v == nullptr || s.vertices.size() >= gfx::kScreenModelVerticesMax) return;
  gfx::ModelVertex p;
  std::memcpy(&p.x, v, 4);
  std::memcpy(&p.y, v + 4, 4);
  std::memcpy(&p.z, v + 8, 4);
  p.colour = s.colour;
  s.vertices.push_back(p);
}

u32 orve_graphics_end_screen_model() {
  gfx::Store& s = gfx::S();
  const uint32_t id = s.next;
  // After id 0xFFFFFFFF the sum wraps to 0 and max lifts it back to 0xF0000001. A model still
  // stored under a reused id is overwritten.
  s.next = std::max(id + 1, gfx::kFirstScreenModel);
  gfx::ScreenModel& model = s.models[id];
  model.material = s.material;
  model.vertices = std::move(s.vertices);
  s.ClearBuilder();
  return id;
}

void orve_graphics_delete_screen_model(u32 id) { gfx::S().models.erase(id); }

void orve_graphics_draw_screen_model(u32 id, u32 matrix_a, u32 matrix_b, u32) {
  static const bool no_draw = orvo::env::IsSet("QR_GFX_NO_DRAW");
  if (no_draw) return;
  const gfx::Store& s = gfx::S();
  const auto it = s.models.find(id);
  float a[16], b[16];
  if (it == s.models.end() || !gfx::ReadMatrix(matrix_a, a) || !gfx::ReadMatrix(matrix_b, b)) {
    return;
  }
  const gfx::ScreenModel& model = it->second;
  if (model.vertices.size() < 3 || model.material == 0 || !gfx::EnsureDevice()) return;
  gfx::Materials* materials = gfx::FrontMaterials();
  const gfx::MaterialView view =
      materials != nullptr ? materials->ReadMaterial(model.material) : gfx::MaterialView{};
  orve_draw_state state = gfx::StateOf(view);
  // The vertices carry no texture coordinates, so any texture of the material is dropped while the
  // rest of its state is kept.
  state.texture = 0;
  const std::vector<orve_draw_vertex> v = gfx::Build(model, a, b);
  if (v.empty()) return;
  gfx::RecordVertices(view.row, state, v.data(), v.size());
  gfx::SummaryCounters& c = gfx::State().counters;
  ++c.screen_models;
  // The list holds three vertices per triangle after clipping, so a triangle cut to four points
  // counts as two.
  c.screen_model_triangles += v.size() / 3;
}

}  // namespace qr
