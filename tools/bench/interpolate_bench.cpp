// Interpolate on a synthetic picture pair of 5,000 draws: rigid instances, vertex runs and
// untagged draws in equal parts, 6 vertices each (still, turning, or a moving camera over a mixed
// scene); beside it the floor of that work, a plain loop that blends the same arrays, and each
// picture against that floor in one loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/orve/interp_kernels.h"
#include "engine/orve/scene_interpolator.h"
#include "tools/bench/interp_frames.h"
#include "tools/bench/plain_blend.h"
#include "tools/bench/side_by_side.h"

namespace {

using orvo::orve::InterpOutput;
using orvo::orve::SceneInterpolator;
using orvo::orve::bench::Frame;
using orvo::orve::bench::MixedPair;
using orvo::orve::bench::SetUpPicture;

void BM_Interpolate5000(benchmark::State& st) {
  Frame a(5000, 0.0f), b(5000, 0.5f);
  SceneInterpolator si;
  si.options().displacement_checks = st.range(0) != 0;
  std::vector<InterpOutput> out;
  for (auto _ : st) {
    si.Interpolate(a.scene, b.scene, 0.5, out);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetItemsProcessed(st.iterations() * 5000);
}
BENCHMARK(BM_Interpolate5000)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same pair with every rigid instance turned by 5 degrees about z in the newer picture, so
// that no placement keeps its rotation and scale from one picture to the next.
void BM_Interpolate5000Turning(benchmark::State& st) {
  Frame a(5000, 0.0f), b(5000, 0.5f);
  b.TurnRigid();
  SceneInterpolator si;
  si.options().displacement_checks = st.range(0) != 0;
  std::vector<InterpOutput> out;
  for (auto _ : st) {
    si.Interpolate(a.scene, b.scene, 0.5, out);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetItemsProcessed(st.iterations() * 5000);
}
BENCHMARK(BM_Interpolate5000Turning)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The work's floor (plain_blend.cpp, its own translation unit, aligned): the same two pictures'
// vertex and matrix arrays blended at the same fraction.
void PlainBlend(const Frame& a, const Frame& b, std::vector<orve_draw_vertex>& vertices,
                std::vector<float>& matrices) {
  orvo::orve::bench::PlainBlend(a.vertices.data(), b.vertices.data(), vertices.data(), vertices.size(),
                                a.matrices.data(), b.matrices.data(), matrices.data(), matrices.size(), 0.5f);
  benchmark::DoNotOptimize(vertices.data());
  benchmark::DoNotOptimize(matrices.data());
  benchmark::ClobberMemory();
}

void BM_PlainBlend5000(benchmark::State& st) {
  Frame a(5000, 0.0f), b(5000, 0.5f);
  std::vector<orve_draw_vertex> vertices(a.vertices.size());
  std::vector<float> matrices(a.matrices.size());
  for (auto _ : st) PlainBlend(a, b, vertices, matrices);
  st.SetItemsProcessed(st.iterations() * 5000);
}
BENCHMARK(BM_PlainBlend5000)->Unit(benchmark::kMicrosecond);

void BM_Interpolate5000Mixed(benchmark::State& st) {
  Frame a(5000, 0.0f), b(5000, 0.5f);
  MixedPair(a, b);
  SceneInterpolator si;
  si.options().displacement_checks = st.range(0) != 0;
  std::vector<InterpOutput> out;
  for (auto _ : st) {
    si.Interpolate(a.scene, b.scene, 0.5, out);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetItemsProcessed(st.iterations() * 5000);
}
BENCHMARK(BM_Interpolate5000Mixed)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Each picture against its plain blend, timed in turn in one loop (side_by_side.h), with the
// displacement checks on or off (`checks`): range(0) is a BenchPicture (interp_frames.h). In
// kNewPictures nothing kept from the call before serves the next, as for the first picture the
// presenter makes between two game pictures; in the others the same pair comes again at the same
// fraction, where the presenter meets a pair again only at another one (at 120, twice a pair).
// Reports interp_us, blend_us and ratio (interpolation / blend).
void AgainstPlainBlend(benchmark::State& st, bool checks) {
  Frame a(5000, 0.0f), b(5000, 0.5f), b_next(5000, orvo::orve::bench::kNextNewerTime);
  SetUpPicture(static_cast<int>(st.range(0)), a, b);
  const bool alternate = st.range(0) == orvo::orve::bench::kNewPictures;
  bool next = false;
  SceneInterpolator si;
  si.options().displacement_checks = checks;
  std::vector<InterpOutput> out;
  std::vector<orve_draw_vertex> vertices(a.vertices.size());
  std::vector<float> matrices(a.matrices.size());
  qr::bench::TimeInTurn(
      st, "interp",
      [&] {
        si.Interpolate(a.scene, next ? b_next.scene : b.scene, 0.5, out);
        next = alternate && !next;
        benchmark::DoNotOptimize(out.data());
      },
      "blend", [&] { PlainBlend(a, b, vertices, matrices); });
}

// The five pictures, five runs each (their median and least).
void FivePictures(benchmark::internal::Benchmark* b) {
  for (int picture = 0; picture <= orvo::orve::bench::kNewPictures; ++picture) b->Arg(picture);
  qr::bench::FiveRuns(b);
}

// The pictures as the program interpolates them: without the checks, which only
// QR_GFX_INTERP_CHECK or QR_GFX_INTERP_DIAG switches on.
void BM_AgainstPlainBlend(benchmark::State& st) { AgainstPlainBlend(st, false); }
BENCHMARK(BM_AgainstPlainBlend)->Apply(FivePictures);

// The same pictures with the displacement checks on, as those switches have them.
void BM_AgainstPlainBlendChecked(benchmark::State& st) { AgainstPlainBlend(st, true); }
BENCHMARK(BM_AgainstPlainBlendChecked)->Apply(FivePictures);

// The placements of a picture pair's 1,667 rigid instances, batch by batch as the interpolator
// works them out, each with its first carried draw (its older draw's model-to-screen matrix) where
// `carrying`. range(0) 0: the plain form; 1: the vector form this CPU runs; 2: the AVX2 lanes
// form; 3: PlaceSteps through the vector kernels this CPU runs.
void TimePlacements(benchmark::State& st, const Frame& a, const Frame& b, bool carrying) {
  using orvo::orve::InterpKernels;
  using orvo::orve::kPlaceLanes;
  using orvo::orve::PlaceLane;
  using orvo::orve::PlaceOutcome;
  const InterpKernels& k =
      st.range(0) != 0 ? orvo::orve::FastInterpKernels() : orvo::orve::PlainInterpKernels();
  const orvo::orve::PlaceFn place = st.range(0) == 2   ? orvo::orve::Avx2Place()
                                     : st.range(0) == 3 ? nullptr
                                                        : k.place;
  if (st.range(0) == 2 && place == nullptr) {
    st.SkipWithError("no AVX2 on this CPU");
    return;
  }
  const size_t count = 5000 / 3 + 1;
  std::vector<PlaceLane> lanes;
  std::vector<double> out(count * 16);
  std::vector<orvo::orve::ReprojectConstants> folded(count), carried(count);
  std::vector<char> carried_ok(count);
  for (int i = 0; i < 5000; i += 3) {
    const size_t l = lanes.size();
    PlaceLane& lane = lanes.emplace_back();
    lane = {&a.matrices[i * 32], &b.matrices[i * 32], out.data() + l * 16, &folded[l]};
    if (carrying) {
      lane.carried_screen = &a.matrices[i * 32 + 16];
      lane.carried_k = &carried[l];
      lane.carried_ok = reinterpret_cast<bool*>(&carried_ok[l]);
    }
  }
  double vp[16] = {};
  for (int e = 0; e < 16; e += 5) vp[e] = 1.0;
  const orvo::orve::PlaceParams p{0.5, 60.0, vp, 0.0f, 0.0f, 1.0f};
  double turn[kPlaceLanes];
  PlaceOutcome outcome[kPlaceLanes];
  for (auto _ : st) {
    for (size_t first = 0; first < lanes.size(); first += kPlaceLanes) {
      const int n = static_cast<int>(std::min<size_t>(kPlaceLanes, lanes.size() - first));
      if (place != nullptr) {
        place(&lanes[first], n, p, turn, outcome);
      } else {
        orvo::orve::PlaceSteps(k, &lanes[first], n, p, turn, outcome);
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(folded.data());
    benchmark::DoNotOptimize(carried.data());
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(lanes.size()));
}

// The rigid placements' maths alone: the picture's 1,667 rigid instances with their older draws'
// matrices. Arg as TimePlacements'.
void BM_Place1667(benchmark::State& st) {
  Frame a(5000, 0.0f), b(5000, 0.5f);
  TimePlacements(st, a, b, false);
}
BENCHMARK(BM_Place1667)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// The same placements with every instance turned about a tilted axis and turning a little between
// the two pictures, and scaled by 1.25: no decomposition is shared and no division is by a power
// of two. Arg as above.
void BM_PlaceTurning1667(benchmark::State& st) {
  Frame a(5000, 0.0f), b(5000, 0.5f);
  for (int i = 0; i < 5000; i += 3) {
    for (Frame* frame : {&a, &b}) {
      const double angle = 0.001 * i + (frame == &b ? 0.05 : 0.0);
      const double c = std::cos(angle), s = std::sin(angle), x = 0.6, y = 0.0, z = 0.8;
      const double u = 1.0 - c;
      const double rot[9] = {c + x * x * u,     x * y * u + z * s, x * z * u - y * s,
                             y * x * u - z * s, c + y * y * u,     y * z * u + x * s,
                             z * x * u + y * s, z * y * u - x * s, c + z * z * u};
      float* m = &frame->matrices[i * 32];
      for (int r = 0; r < 3; ++r) {
        for (int e = 0; e < 3; ++e) m[4 * r + e] = static_cast<float>(1.25 * rot[3 * r + e]);
      }
    }
  }
  TimePlacements(st, a, b, false);
}
BENCHMARK(BM_PlaceTurning1667)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// The picture's own placements as the interpolator hands them over: each rigid instance with its
// first carried draw (its older draw, whose model-to-screen matrix is the older picture's), kept
// (range(1) 0) or turned by 5 degrees (1, as BM_Interpolate5000Turning). range(0) as above.
void BM_PlaceCarrying1667(benchmark::State& st) {
  Frame a(5000, 0.0f), b(5000, 0.5f);
  if (st.range(1) != 0) b.TurnRigid();
  TimePlacements(st, a, b, true);
}
BENCHMARK(BM_PlaceCarrying1667)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The per-vertex kernels alone on the picture's share of them: 3,334 rigid draws' constants and
// re-projection (each draw's six vertices), and 1,667 vertex runs' blends. Arg 0: the plain forms;
// 1: the forms this CPU runs.
void BM_ReprojectDraws(benchmark::State& st) {
  Frame b(5000, 0.5f);
  const orvo::orve::InterpKernels& k =
      st.range(0) != 0 ? orvo::orve::FastInterpKernels() : orvo::orve::PlainInterpKernels();
  std::vector<orve_draw_vertex> out(b.vertices.size());
  double c[16];
  for (int e = 0; e < 16; ++e) c[e] = (e % 5 == 0) ? 1.25 : 0.01 * e;
  for (auto _ : st) {
    orve_draw_vertex* o = out.data();
    for (int twice = 0; twice < 2; ++twice) {
      for (size_t i = 0; i < b.items.size(); i += 3) {
        if (k.reproject_draw != nullptr) {
          benchmark::DoNotOptimize(
              k.reproject_draw(b.items[i].vertices, 6, c, 10.0f, 20.0f, 1.0f, o));
        } else {
          orvo::orve::ReprojectConstants f;
          k.fold(c, 10.0f, 20.0f, 1.0f, &f);
          benchmark::DoNotOptimize(k.reproject(b.items[i].vertices, 6, f, 10.0f, 20.0f, o));
        }
        o += 6;
      }
    }
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * 3334 * 6);
}
BENCHMARK(BM_ReprojectDraws)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_BlendRuns(benchmark::State& st) {
  Frame a(5000, 0.0f), b(5000, 0.5f);
  const orvo::orve::BlendFn blend = st.range(0) != 0 ? orvo::orve::FastInterpKernels().blend
                                                      : orvo::orve::PlainInterpKernels().blend;
  std::vector<orve_draw_vertex> out(b.vertices.size());
  for (auto _ : st) {
    orve_draw_vertex* o = out.data();
    for (size_t i = 1; i < b.items.size(); i += 3) {
      benchmark::DoNotOptimize(blend(a.items[i].vertices, b.items[i].vertices, 6, 0.5, o));
      o += 6;
    }
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * 1667 * 6);
}
BENCHMARK(BM_BlendRuns)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The vertex jobs alone as the output pass hands them over, 32 draws' jobs a call: the rigid
// draws re-projected and the runs blended, over the picture's draws (5,000: the vertices from the
// third-level cache) or a few (300: from the first two). Arg 0: MoveSteps through the plain
// kernels; 1: the form this CPU runs.
void BM_MoveJobs(benchmark::State& st) {
  using orvo::orve::VertexJob;
  const int draws = static_cast<int>(st.range(1));
  Frame a(draws, 0.0f), b(draws, 0.5f);
  const orvo::orve::InterpKernels& k =
      st.range(0) != 0 ? orvo::orve::FastInterpKernels() : orvo::orve::PlainInterpKernels();
  double c[16];
  for (int e = 0; e < 16; ++e) c[e] = (e % 5 == 0) ? 1.25 : 0.01 * e;
  orvo::orve::ReprojectConstants f;
  k.fold(c, 10.0f, 20.0f, 1.0f, &f);
  std::vector<VertexJob> jobs;
  std::vector<uint64_t> starts(b.items.size());
  for (size_t i = 0; i < b.items.size(); ++i) {
    const orve_draw_vertex* in = b.items[i].vertices;
    if (i % 3 == 0) jobs.push_back({in, nullptr, &f, &starts[i], 6});
    if (i % 3 == 1) jobs.push_back({in, a.items[i].vertices, nullptr, &starts[i], 6});
  }
  const orvo::orve::VertexParams p{10.0f, 20.0f, 1.0f, 0.5, 64.0};
  std::vector<orve_draw_vertex> out(b.vertices.size());
  constexpr uint32_t kChunkJobs = 22;  // the jobs of 32 draws
  for (auto _ : st) {
    uint64_t written = 0;
    for (size_t j = 0; j < jobs.size(); j += kChunkJobs) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(kChunkJobs, jobs.size() - j));
      written += k.move != nullptr
                     ? k.move(&jobs[j], n, p, out.data() + written, written)
                     : orvo::orve::MoveSteps(k, &jobs[j], n, p, out.data() + written, written);
    }
    benchmark::DoNotOptimize(written);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(jobs.size()) * 6);
}
BENCHMARK(BM_MoveJobs)
    ->Args({0, 5000})
    ->Args({1, 5000})
    ->Args({0, 300})
    ->Args({1, 300})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
