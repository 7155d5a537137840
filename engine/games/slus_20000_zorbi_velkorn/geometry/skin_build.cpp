// Skin building: the VU1 image laid out for the skinning program, its phases run per batch, the
// emitted GIF strip turned into triangle lists (see skin_geometry.h).
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/games/slus_20000_zorbi_velkorn/geometry/skin_geometry.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"
#include "engine/games/slus_20000_zorbi_velkorn/vu1/skinned_lit_strip.h"

namespace title::SkinGeometry {
namespace {

using orvo::gs::DrawIr;
using orvo::gs::VertexRec;
using orvo::vu::VuChopRoundGuard;

// Call-list routine numbers (micro address / 8) and the image's fixed offsets from N.
constexpr uint32_t kPlainSkin = 406, kBlendSkin = 520, kClipMark = 358, kLitBody = 740, kEnd = 18;
constexpr uint32_t kBatchOffset = 96, kOutputOffset = 356, kOutputEnd = 548;
// The batch area runs from N+96 up to N+355, ending just below the output at N+356. The output's
// 193 quadwords hold one leading quadword and three for each of 64 vertices.
constexpr uint32_t kBatchQuadwords = 260;

// Vector-unit data memory addressed in 16-byte quadwords. The accessors wrap the address at 1024
// quadwords, but Zero does not, so its range must lie inside the memory. One image exists per
// thread, and a second ForThread call on that thread wipes what the first caller laid out.
class Image {
 public:
  // The thread's image, zeroed.
  static Image& ForThread() {
    thread_local Image image;
    std::memset(image.mem_, 0, sizeof image.mem_);
    return image;
  }
  uint8_t* mem() { return mem_; }
  void Put(uint32_t q, const Quadword& v) { std::memcpy(mem_ + (q & 1023) * 16, v.data(), 16); }
  void Floats(uint32_t q, const float (&v)[4]) { std::memcpy(mem_ + (q & 1023) * 16, v, 16); }
  void Word(uint32_t q, int lane, uint32_t v) { std::memcpy(mem_ + (q & 1023) * 16 + 4 * lane, &v, 4); }
  uint32_t Word(uint32_t q, int lane) const {
    uint32_t v;
    std::memcpy(&v, mem_ + (q & 1023) * 16 + 4 * lane, 4);
    return v;
  }
  // Both ends are included, and last must not be below first.
  void Zero(uint32_t first, uint32_t last) {
    std::memset(mem_ + first * 16, 0, (last - first + 1) * 16);
  }

 private:
  alignas(16) uint8_t mem_[kVu1DataBytes];
};

// Lays out everything but the batch; returns O, the lit-body entry.
uint32_t LayOut(Image& image, const Inputs& in, uint32_t n, uint32_t skin_entry) {
  image.Put(1, {n + kOutputOffset, 0, 0, 0});
  image.Put(3, {n, 0, 0, 0});
  for (size_t r = 0; r < in.bones.size(); ++r) image.Put(13 + uint32_t(r), in.bones[r]);
  // Each call-list entry holds its routine in lane 0 and the address of the next entry in lane 2.
  // With n = 32 the chain is 32, 33, 37 unclipped, or 32, 33, 34, 38 with the clip entry put in
  // between.
  image.Put(n, {skin_entry, 0, n + 1, 0});
  uint32_t o = n + 1;
  if (in.clipped) {
    image.Put(n + 1, {kClipMark, 0, n + 2, 0});
    o = n + 2;
  }
  // The lit entry is followed by its three parameter quadwords, so the end entry is four further
  // on.
  image.Put(o, {kLitBody, 0, o + 4, 1});
  image.Put(o + 1, {128, 128, 128, 128});
  image.Put(o + 2, {FloatBits(in.texture_offset[0]), FloatBits(in.texture_offset[1]), 0, 0});
  image.Put(o + 3, {0x00008000, 0x10000000, 14, 0});
  image.Put(o + 4, {kEnd, 0, 0, 0});
  for (int r = 0; r < 4; ++r) image.Floats(n + 78 + uint32_t(r), in.screen[r]);
  // Directions are stored transposed: each quadword holds one axis of all three lights, while the
  // colours below keep one quadword per light.
  for (int axis = 0; axis < 3; ++axis) {
    const float row[4] = {in.light_directions[0][axis], in.light_directions[1][axis],
                          in.light_directions[2][axis], 0.0f};
    image.Floats(n + 82 + uint32_t(axis), row);
  }
  for (int l = 0; l < 3; ++l) image.Floats(n + 85 + uint32_t(l), in.light_colours[l]);
  image.Floats(n + 88, in.ambient);
  // Without clipping these quadwords stay zero, as ForThread cleared them.
  if (in.clipped) {
    for (int r = 0; r < 4; ++r) image.Floats(n + 89 + uint32_t(r), in.clip[r]);
    image.Floats(n + 93, in.clip_scale);
  }
  return o;
}

float V(float x) { return VuNormalize(x); }

// The first shape scales the packed vertex; every shape adds its weighted, scaled deltas.
bool Morph(Image& image, uint32_t t, const BlendInputs& blend) {
  // The low half of this word is four times the vertex count, so 48 means 12 vertices. Each vertex
  // takes four quadwords from t + 3; p scales its first quadword and s its second.
  const uint32_t h = image.Word(t + 1, 0);
  const uint32_t n = h & 0xFFFF;
  const float p = V(BitsFloat(image.Word(t + 2, 0))), s = V(BitsFloat(image.Word(t + 2, 1)));
  const float axis[3] = {V(blend.scale[0]), V(blend.scale[1]), V(blend.scale[2])};
  bool first = true;
  for (const Shape& shape : blend.shapes) {
    // A shape needs one word per vertex, so 48 here asks for at least 12 words. A refusal may
    // leave the image partly morphed.
    if (n == 0 || n % 4 != 0 || shape.data == nullptr || shape.words < n / 4) return false;
    const float weight = V(shape.weight);
    for (uint32_t k = 0; k < n / 4; ++k) {
      const uint32_t a = t + 3 + 4 * k;
      float base[3];
      // The packed integers are turned into scaled floats in place, so this may happen only once:
      // a second pass would read float bits as integers. Later shapes start from the sums already
      // stored.
      if (first) {
        image.Word(a, 3, FloatBits(V(p * V(float(int32_t(image.Word(a, 3)))))));
        for (int j = 0; j < 4; ++j) {
          image.Word(a + 1, j, FloatBits(V(s * V(float(int32_t(image.Word(a + 1, j)))))));
        }
        for (int j = 0; j < 3; ++j) base[j] = V(p * V(float(int32_t(image.Word(a, j)))));
      } else {
        for (int j = 0; j < 3; ++j) base[j] = V(BitsFloat(image.Word(a, j)));
      }
      // Four bytes per vertex, the first three signed. A delta byte of 0xFE is -2; with axis scale
      // 0.5, weight 0.25 and base 10 the result is 10 + 0.25 * -1 = 9.75.
      const uint8_t* delta = shape.data + 4 * size_t(k);
      for (int j = 0; j < 3; ++j) {
        const float d = V(axis[j] * float(int8_t(delta[j])));
        image.Word(a, j, FloatBits(V(base[j] + V(weight * d))));
      }
    }
    first = false;
  }
  return true;
}

// Reads three quadwords: texture coordinates, colour, then position. Screen x and y are 12.4 fixed
// point in the low 16 bits, so 0x7010 is 1793, and an ofx of 1728 leaves 65.
VertexRec OutputVertex(const Image& image, uint32_t o, const DrawIr& draw_template, bool& adc) {
  VertexRec v;
  v.x = float(image.Word(o + 2, 0) & 0xFFFF) * 0.0625f - draw_template.ofx;
  v.y = float(image.Word(o + 2, 1) & 0xFFFF) * 0.0625f - draw_template.ofy;
  v.z = float(image.Word(o + 2, 2));
  v.s = BitsFloat(image.Word(o, 0));
  v.t = BitsFloat(image.Word(o, 1));
  v.q = BitsFloat(image.Word(o, 2));
  for (int j = 0; j < 4; ++j) v.rgba[j] = uint8_t(image.Word(o + 1, j));
  adc = (image.Word(o + 2, 3) & 0x8000) != 0;
  v.kick = adc ? 0 : 1;
  return v;
}

// Compares x and y exactly and ignores depth: two corners on one screen point leave the triangle
// without area.
bool SamePlace(const VertexRec& a, const VertexRec& b) { return a.x == b.x && a.y == b.y; }

// The strip at N+357 as triangles; the GS's ADC bit restarts the winding.
void StripTriangles(const Image& image, uint32_t n, uint32_t count, const DrawIr& draw_template,
                    std::vector<VertexRec>& out) {
  // Holds the last three vertices, so a vertex that closes no triangle can still be a corner of
  // later ones.
  VertexRec ring[3];
  bool parity = false;
  for (uint32_t i = 0; i < count; ++i) {
    bool adc;
    ring[i % 3] = OutputVertex(image, n + kOutputOffset + 1 + 3 * i, draw_template, adc);
    if (adc) {
      parity = false;
      continue;
    }
    // The first two vertices only fill the ring and must not flip the parity.
    if (i < 2) continue;
    const VertexRec& a = ring[(i - 2) % 3];
    const VertexRec& b = ring[(i - 1) % 3];
    const VertexRec& c = ring[i % 3];
    // Odd triangles swap their first two corners to keep one winding: vertices 0 to 3 give 0, 1, 2
    // and then 2, 1, 3. A triangle dropped here still flips the parity below, or all after it
    // would turn over.
    if (!SamePlace(a, b) && !SamePlace(b, c) && !SamePlace(a, c)) {
      out.push_back(parity ? b : a);
      out.push_back(parity ? a : b);
      out.push_back(c);
    }
    parity = !parity;
  }
}

// Runs the program's phases on the batch at t; false when one refuses.
bool RunPhases(Image& image, uint32_t o, uint32_t t, bool clipped, const BlendInputs* blend) {
  // The phases work in place on the batch, so the order is fixed: scale or morph, skin, mark
  // clipping, then light and emit.
  uint8_t* mem = image.mem();
  if (blend == nullptr) {
    if (!SkinnedLitStrip::RunSkinCb0(mem, t)) return false;
  } else {
    // With no shapes Morph's loop would not run and the packed integers would stay unscaled, so
    // the plain scale phase takes over.
    const bool scaled = blend->shapes.empty() ? SkinnedLitStrip::RunScalePhase(mem, t, nullptr)
                                              : Morph(image, t, *blend);
    if (!scaled || !SkinnedLitStrip::RunSkin1040(mem, t, 0)) return false;
  }
  if (clipped && !SkinnedLitStrip::RunClipMark0B30(mem, t)) return false;
  return SkinnedLitStrip::RunSkinnedLitBody(mem, o, t).first;
}

Result BuildBatches(const Part& part, const Inputs& in, const BlendInputs* blend,
                    const DrawIr& draw_template, std::vector<DrawIr>& out) {
  if (!orvo::gs::IsBuildTemplate(draw_template) || !std::isfinite(draw_template.ofx) ||
      !std::isfinite(draw_template.ofy)) {
    return Result::Unsupported;
  }
  // A bone is four quadwords, one matrix.
  const size_t bones = in.bones.size() / 4;
  if (in.bones.size() % 4 != 0 || bones < 1 || bones > kMaxBones || part.batches.empty()) {
    return Result::Invalid;
  }
  Image& image = Image::ForThread();
  // Rounds the end of the bone rows, 13 + 4 * bones, up to a multiple of 16. Four bones fill
  // quadwords 13 to 28 and give n = 32; five end at 32 and give n = 48.
  const uint32_t n = (4 * uint32_t(bones) + 28) & ~15u;
  const uint32_t o = LayOut(image, in, n, blend == nullptr ? kPlainSkin : kBlendSkin);
  const uint32_t t = n + kBatchOffset;
  // Draws gather here and join out only at the end, so a batch refused midway leaves the caller's
  // list as it was.
  std::vector<DrawIr> draws;
  size_t records = 0;
  VuChopRoundGuard guard;
  for (const Batch& batch : part.batches) {
    const size_t v = batch.vertices.size() / 4;
    if (batch.vertices.size() % 4 != 0 || v < kMinBatchVertices || v > kMaxBatchVertices) {
      return Result::Invalid;
    }
    // The layout is written once for all batches, so only the batch and output areas are cleared.
    // Otherwise a short batch would run with the tail of a longer one behind it.
    image.Zero(t, t + kBatchQuadwords - 1);
    for (uint32_t q = 0; q < 3; ++q) image.Put(t + q, batch.header[q]);
    for (size_t q = 0; q < batch.vertices.size(); ++q) image.Put(t + 3 + uint32_t(q), batch.vertices[q]);
    image.Zero(n + kOutputOffset, n + kOutputEnd);
    if (!RunPhases(image, o, t, in.clipped, blend)) return Result::Invalid;
    DrawIr draw = draw_template;
    // A strip of v vertices closes at most v - 2 triangles, so this reserve is enough.
    draw.vertices.reserve(v * 3);
    StripTriangles(image, n, uint32_t(v), draw_template, draw.vertices);
    records += draw.vertices.size();
    // The limit is on the total over all batches, not on one draw.
    if (records > kMaxVertexRecords) return Result::TooLarge;
    // A batch whose triangles were all dropped adds no draw and is not an error.
    if (draw.vertices.empty()) continue;
    draw.vertex_count = uint32_t(draw.vertices.size());
    draws.push_back(std::move(draw));
  }
  for (DrawIr& d : draws) out.push_back(std::move(d));
  return Result::Ok;
}

}  // namespace

// The null blend selects the plain skin entry in the layout and the matching skin phase in
// RunPhases.
Result Build(const Part& part, const Inputs& inputs, const DrawIr& draw_template,
             std::vector<DrawIr>& out) {
  return BuildBatches(part, inputs, nullptr, draw_template, out);
}

Result BuildBlend(const Part& part, const Inputs& inputs, const BlendInputs& blend,
                  const DrawIr& draw_template, std::vector<DrawIr>& out) {
  return BuildBatches(part, inputs, &blend, draw_template, out);
}

Result BuildRuns(const Part&, const Inputs&, const DrawIr&, std::vector<VertexRec>&,
                 std::vector<uint32_t>&) {
  return Result::Unsupported;
}

Result BuildBlendRuns(const Part&, const Inputs&, const BlendInputs&, const DrawIr&,
                      std::vector<VertexRec>&, std::vector<uint32_t>&) {
  return Result::Unsupported;
}

void SetFastPaths(bool) {}

}  // namespace title::SkinGeometry
