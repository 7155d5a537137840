// The console-exact mesh builder against a plain single-precision transform-and-project of the
// same vertices in the same run: a synthetic part of 65,536 vertices (1,724 strips of 38 and one
// of 24) on a grid in front of the camera, built unclipped and with clipping on (one strip in
// eight lies past the scaled test box and goes through the fan clipper). Counters: vertices per
// second of each form; the plain form is the baseline the builder is held to (within 3x). On a
// shared machine compare them with interleaved repetitions (--benchmark_repetitions=15
// --benchmark_enable_random_interleaving=true), so that a change of load falls on all three.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/geometry/mesh_geometry.h"

namespace {

namespace mg = title::MeshGeometry;

constexpr float kOriginX = 1728.0f, kOriginY = 1824.0f;

const mg::Prepared& Part() {
  static const mg::Prepared part = [] {
    mg::Mesh mesh;
    uint32_t left = 65536, k = 0;
    while (left > 0) {
      const uint32_t n = left >= 38 ? 38 : left;
      mg::Strip s(n);
      for (uint32_t j = 0; j < n; ++j) {
        const float x = -0.45f + 0.9f * float(j / 2) / 19.0f;
        const float y = -0.45f + 0.9f * float(k % 64) / 64.0f + 0.01f * float(j & 1);
        // One strip in eight lies past the test box's edge (inside the view volume).
        const float push = (k % 8 == 0) ? 1.0f : 0.0f;
        s[j] = {{x + push, y, 2.0f + 0.001f * float(k)},
                {float(j) / 38.0f, 0.5f, 1.0f},
                {200, 150, 100, 128},
                0};
      }
      mesh.push_back(std::move(s));
      left -= n;
      ++k;
    }
    mg::Prepared p;
    if (mg::Prepare(mesh, p) != mg::Result::Ok) std::abort();
    return p;
  }();
  return part;
}

// A perspective view: clip = (x, y, 0, z), screen = 12.4 pixels around the origin; the test box is
// a third of the view volume.
mg::View MakeView(bool clipped) {
  mg::View v;
  v.clip[0][0] = 1.0f;
  v.clip[1][1] = 1.0f;
  v.clip[2][3] = 1.0f;
  v.screen[0][0] = 16.0f * 256.0f;
  v.screen[1][1] = 16.0f * 224.0f;
  v.screen[2][2] = 1000.0f;
  v.screen[2][0] = 16.0f * kOriginX;
  v.screen[2][1] = 16.0f * kOriginY;
  v.screen[2][3] = 1.0f;
  for (int i = 0; i < 3; ++i) v.clip_scale[i] = 3.0f;
  v.clip_scale[3] = 1.0f;
  v.clipped = clipped ? 1 : 0;
  return v;
}

struct Count {
  uint64_t vertices = 0;
};
void Sink(void* ctx, const orvo::gs::VertexRec*, uint32_t n, bool) {
  static_cast<Count*>(ctx)->vertices += n;
}

void Build(benchmark::State& st, bool clipped) {
  const mg::Prepared& p = Part();
  const mg::View view = MakeView(clipped);
  const orvo::gs::DrawIr t = orvo::gs::MakeBuildTemplate(kOriginX, kOriginY);
  Count count;
  for (auto _ : st) {
    if (mg::BuildPrepared(p, view, t, nullptr, Sink, &count) != mg::Result::Ok) std::abort();
    benchmark::ClobberMemory();
  }
  st.counters["vertices_per_s"] =
      benchmark::Counter(double(p.vertex_count), benchmark::Counter::kIsIterationInvariantRate);
  benchmark::DoNotOptimize(count.vertices);
}

void BM_BuildUnclipped(benchmark::State& st) { Build(st, false); }
void BM_BuildClipped(benchmark::State& st) { Build(st, true); }
BENCHMARK(BM_BuildUnclipped);
BENCHMARK(BM_BuildClipped);

// The baseline: each vertex through the screen matrix, divided by w, to frame pixels, stored.
void BM_PlainTransformAndProject(benchmark::State& st) {
  const mg::Prepared& p = Part();
  const mg::View view = MakeView(false);
  std::vector<orvo::gs::VertexRec> out(p.vertex_count);
  for (auto _ : st) {
    for (size_t i = 0; i < p.vertex_count; ++i) {
      const auto& pos = p.positions[i];
      float r[4];
      for (int l = 0; l < 4; ++l) {
        r[l] = view.screen[3][l] + pos[0] * view.screen[0][l] + pos[1] * view.screen[1][l] +
               pos[2] * view.screen[2][l];
      }
      const float q = 1.0f / r[3];
      orvo::gs::VertexRec& v = out[i];
      v.x = r[0] * q / 16.0f - kOriginX;
      v.y = r[1] * q / 16.0f - kOriginY;
      v.z = r[2] * q;
      v.s = p.texcoords[i][0] * q;
      v.t = p.texcoords[i][1] * q;
      v.q = q;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  st.counters["vertices_per_s"] =
      benchmark::Counter(double(p.vertex_count), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainTransformAndProject);

}  // namespace
