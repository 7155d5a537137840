// The console-exact skin builder against a plain single-precision skinning, clip test, transform
// and lighting of the same vertices in the same run, both ending in triangle lists of vertex
// records: one lit, clipped batch of 64 vertices, each blended over three of eight bones, with
// three lights. Counters: vertices per second of each form and their
// ratio; the plain form is the baseline the builder is held to (within 3x).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/geometry/skin_geometry.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"

namespace {

namespace sg = title::SkinGeometry;

constexpr uint32_t kVertices = 64, kBones = 8;
constexpr float kOrigin = 2048.0f;

// Four quadwords a vertex, all integers but the weights. PlainBatch divides positions and normal x
// (p[3]) by 16, and texture coordinates and normal y and z (t[2], t[3]) by 256. Each word of w
// holds a float weight with a bone row index in its low nine bits.
struct Vertex {
  int32_t p[4], t[4];
  uint32_t w[4];
  int32_t c[4];
};

std::vector<Vertex> Vertices() {
  std::vector<Vertex> v(kVertices);
  for (uint32_t i = 0; i < kVertices; ++i) {
    // The remainder stops at 5 so that the third bone stays in range: i = 5 gives b = 20, and its
    // bones start at rows 20, 24 and 28 of the 32 that MakeInputs pushes.
    const uint32_t b = (i % (kBones - 2)) * 4;  // bones b/4, b/4 + 1, b/4 + 2
    // Odd and even vertices lie on opposite sides, x = 32 and -32 (2 and -2 once divided by 16),
    // and y rises by 4 a pair, so the strip zigzags upward.
    v[i].p[0] = int32_t(i % 2) * 64 - 32;
    v[i].p[1] = int32_t(i / 2) * 4 - 64;
    v[i].p[2] = int32_t(i % 5) * 3;
    v[i].p[3] = 40;  // normal x
    v[i].t[0] = int32_t(i * 8);
    v[i].t[1] = int32_t((i % 2) * 256);
    v[i].t[2] = 20;
    v[i].t[3] = 30;
    // Clearing nine mantissa bits makes room for the row index. PlainBatch reads the whole word
    // back as the weight, index included, which moves 0.5 by at most 511 / 2^24, about 0.00003.
    v[i].w[0] = (title::FloatBits(0.5f) & ~0x1FFu) | b;
    v[i].w[1] = (title::FloatBits(0.3f) & ~0x1FFu) | (b + 4);
    v[i].w[2] = (title::FloatBits(0.2f) & ~0x1FFu) | (b + 8);
    v[i].w[3] = i < 2 ? 0x8000 : 0;  // three bones; the first two vertices open the strip
    for (int j = 0; j < 4; ++j) v[i].c[j] = 128;
  }
  return v;
}

sg::Part MakePart() {
  sg::Part part;
  sg::Batch batch;
  // The counts here must agree with what the loop below pushes: 64 vertices, and 4 * 64 = 256
  // quadwords. The 1/16 and 1/256 are the same scales PlainBatch applies by division.
  batch.header = {sg::Quadword{0x8000 | kVertices, 0x30024000, 0x512, 0},
                  sg::Quadword{4 * kVertices, 0, 0, 0},
                  sg::Quadword{title::FloatBits(1.0f / 16), title::FloatBits(1.0f / 256), 0, 0}};
  for (const Vertex& v : Vertices()) {
    // The casts keep the two's complement bits, so x = -32 is stored as 0xFFFFFFE0. The quadword
    // order p, t, w, c follows Vertex.
    batch.vertices.push_back({uint32_t(v.p[0]), uint32_t(v.p[1]), uint32_t(v.p[2]), uint32_t(v.p[3])});
    batch.vertices.push_back({uint32_t(v.t[0]), uint32_t(v.t[1]), uint32_t(v.t[2]), uint32_t(v.t[3])});
    batch.vertices.push_back({v.w[0], v.w[1], v.w[2], v.w[3]});
    batch.vertices.push_back({uint32_t(v.c[0]), uint32_t(v.c[1]), uint32_t(v.c[2]), uint32_t(v.c[3])});
  }
  part.batches.push_back(std::move(batch));
  part.vertex_count = kVertices;
  return part;
}

sg::Inputs MakeInputs() {
  sg::Inputs in;
  // Bone b turns by 0.1 * b radians about z and shifts by 0.1 * b along x. Its four rows start at
  // in.bones[4 * b], which is why the weights carry four times the bone number.
  for (uint32_t b = 0; b < kBones; ++b) {
    const float a = 0.1f * float(b), c = std::cos(a), s = std::sin(a);
    const float rows[4][4] = {{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0.1f * b, 0, 0, 1}};
    for (const auto& r : rows) {
      in.bones.push_back({title::FloatBits(r[0]), title::FloatBits(r[1]), title::FloatBits(r[2]),
                          title::FloatBits(r[3])});
    }
  }
  // Points are row vectors, so w comes out as z + 5. The batch's z runs from 0 to about 0.75,
  // which keeps the divide well away from zero. The origin gives x = 163840 / 5 = 32768, the
  // centre 2048 in sixteenths.
  const float screen[4][4] = {{16 * 100, 0, 0, 0}, {0, 16 * 100, 0, 0}, {0, 0, 1000, 1},
                              {16 * kOrigin * 5, 16 * kOrigin * 5, 50000, 5}};
  std::memcpy(in.screen, screen, sizeof screen);
  for (int l = 0; l < 3; ++l) {
    in.light_directions[l][l] = 1.0f;
    for (int j = 0; j < 3; ++j) in.light_colours[l][j] = 0.3f;
  }
  for (float& a : in.ambient) a = 0.4f;
  in.clipped = true;
  // Clip w is also z + 5, and the skinned x and y stay below 5 in size, so every vertex passes.
  // The test is paid for in full, yet all 62 triangles of the strip are drawn.
  const float clip[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}, {0, 0, 0, 5}};
  std::memcpy(in.clip, clip, sizeof clip);
  for (float& s : in.clip_scale) s = 1.0f;
  return in;
}

// The same work in plain floats: unpack, skin over three bones, clip test, transform, divide,
// three lights, and the strip's triangles as vertex records.
void PlainBatch(const std::vector<Vertex>& verts, const sg::Inputs& in,
                std::vector<orvo::gs::VertexRec>& out) {
  // Holds the last three vertices at index i % 3, with their clip results in the matching slots of
  // outside. At i = 4 the triangle is slots 2, 0, 1, oldest first.
  orvo::gs::VertexRec ring[3];
  bool outside[3] = {false, false, false};
  for (size_t i = 0; i < verts.size(); ++i) {
    const Vertex& v = verts[i];
    const float p[3] = {v.p[0] / 16.0f, v.p[1] / 16.0f, v.p[2] / 16.0f};
    const float n[3] = {v.p[3] / 16.0f, v.t[2] / 256.0f, v.t[3] / 256.0f};
    float pos[3] = {0, 0, 0}, nor[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      const float w = title::BitsFloat(v.w[k]);
      const uint32_t bone = v.w[k] & 0x1FF;
      float m[4][3];
      for (int r = 0; r < 4; ++r) {
        for (int j = 0; j < 3; ++j) m[r][j] = title::BitsFloat(in.bones[bone + size_t(r)][j]);
      }
      for (int j = 0; j < 3; ++j) {
        pos[j] += w * (m[0][j] * p[0] + m[1][j] * p[1] + m[2][j] * p[2] + m[3][j]);
        // Positions blend all three bones, but the normal is turned by the first bone alone and is
        // not weighted.
        if (k == 0) nor[j] = m[0][j] * n[0] + m[1][j] * n[1] + m[2][j] * n[2];
      }
    }
    float c[4], k[4];
    for (int j = 0; j < 4; ++j) {
      c[j] = in.screen[0][j] * pos[0] + in.screen[1][j] * pos[1] + in.screen[2][j] * pos[2] +
             in.screen[3][j];
      k[j] = (in.clip[0][j] * pos[0] + in.clip[1][j] * pos[1] + in.clip[2][j] * pos[2] +
              in.clip[3][j]) * in.clip_scale[j];
    }
    // A vertex is outside when x, y or z exceeds w in size. Triangles are not cut at the planes:
    // one outside corner drops the whole triangle.
    outside[i % 3] = std::fabs(k[0]) > std::fabs(k[3]) || std::fabs(k[1]) > std::fabs(k[3]) ||
                     std::fabs(k[2]) > std::fabs(k[3]);
    const float q = 1.0f / c[3];
    orvo::gs::VertexRec& r = ring[i % 3];
    for (int j = 0; j < 3; ++j) {
      float lit = in.ambient[j];
      for (int l = 0; l < 3; ++l) {
        const float d = in.light_directions[l][0] * nor[0] + in.light_directions[l][1] * nor[1] +
                        in.light_directions[l][2] * nor[2];
        lit += in.light_colours[l][j] * (d > 0 ? d : 0);
      }
      // The cap keeps the float within what uint8_t can hold, since converting a larger value is
      // undefined. Below, the positive ambient and the d > 0 test keep it from going negative.
      r.rgba[j] = uint8_t(std::fmin(lit * float(v.c[j]), 255.0f));
    }
    r.rgba[3] = uint8_t(v.c[3]);
    // Truncation to a whole sixteenth of a pixel comes before the origin is taken off. With x = 1
    // and z = 0, (1600 + 163840) / 5 = 33088, which is 2068 pixels, so 20 is stored.
    r.x = float(uint16_t(c[0] * q)) * 0.0625f - kOrigin;
    r.y = float(uint16_t(c[1] * q)) * 0.0625f - kOrigin;
    r.z = float(uint32_t(c[2] * q));
    r.s = v.t[0] / 256.0f * q;
    r.t = v.t[1] / 256.0f * q;
    r.q = q;
    if (i >= 2 && (v.w[3] & 0x8000) == 0 && !outside[0] && !outside[1] && !outside[2]) {
      out.push_back(ring[(i - 2) % 3]);
      out.push_back(ring[(i - 1) % 3]);
      out.push_back(ring[i % 3]);
    }
  }
}

void BM_SkinBuildOverPlain(benchmark::State& state) {
  const sg::Part part = MakePart();
  const sg::Inputs in = MakeInputs();
  const std::vector<Vertex> verts = Vertices();
  const orvo::gs::DrawIr draw_template = orvo::gs::MakeBuildTemplate(kOrigin, kOrigin);
  std::vector<orvo::gs::DrawIr> out;
  std::vector<orvo::gs::VertexRec> plain_out;
  double exact_s = 0, plain_s = 0;
  for (auto _ : state) {
    // Cleared before the clock starts, so releasing the last iteration's draws is not charged to
    // the builder.
    out.clear();
    const auto t0 = std::chrono::steady_clock::now();
    // A failed build ends the program, as its time would otherwise enter the ratio as if it were a
    // full batch.
    if (sg::Build(part, in, draw_template, out) != sg::Result::Ok) std::abort();
    const auto t1 = std::chrono::steady_clock::now();
    plain_out.clear();
    plain_out.reserve(3 * kVertices);
    PlainBatch(verts, in, plain_out);
    benchmark::DoNotOptimize(plain_out.data());
    const auto t2 = std::chrono::steady_clock::now();
    exact_s += std::chrono::duration<double>(t1 - t0).count();
    plain_s += std::chrono::duration<double>(t2 - t1).count();
    benchmark::DoNotOptimize(out.data());
  }
  const double vertices = double(state.iterations()) * kVertices;
  state.counters["build_vertices_per_s"] = exact_s > 0 ? vertices / exact_s : 0;
  state.counters["plain_vertices_per_s"] = plain_s > 0 ? vertices / plain_s : 0;
  // Time over time for the same vertices, so 2 means the builder took twice as long as the plain
  // form.
  state.counters["ratio"] = plain_s > 0 ? exact_s / plain_s : 0;
}
BENCHMARK(BM_SkinBuildOverPlain);

}  // namespace
