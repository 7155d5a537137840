// The machine benchmark QR_PROF_BENCH asks for: what the host's everyday operations and the mesh
// builder cost, printed once at start on the game thread before anything is sampled.
#include <cfenv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "engine/base/notice.h"
#include "engine/games/slus_20000_zorbi_velkorn/geometry/mesh_geometry.h"
#include "engine/gs/draw_ir.h"
#include "hle/diag/prof.h"
#include "hle/diag/prof_state.h"

namespace qr::prof {
namespace {

// Sums every measure's results so that the compiler keeps each loop.
struct Check {
  unsigned long long value = 0;  // wraps rather than overflows
};

template <typename Op>
void Measure(const char* label, int count, Op op) {
  const uint64_t start = state::NowMicros();
  for (int i = 0; i < count; ++i) op(i);
  const long long elapsed = (long long)(state::NowMicros() - start);
  const state::HostRounding rounding;  // the measures ran in the game thread's own mode
  orvo::notice::Printf("[qr.prof] bench: %-44s %9.1f ns/op (%d ops, %lld us)\n", label,
                       double(elapsed) * 1000.0 / count, count, elapsed);
}

void MeasureTime(Check& check) {
  Measure("timer (sceKernelGetProcessTimeWide / steady)", 20'000,
          [&](int) { check.value += state::NowMicros(); });
  Measure("std::chrono::steady_clock::now", 20'000, [&](int) {
    check.value += uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  });
}

void MeasureAllocation(Check& check) {
  for (const auto& [label, base] :
       {std::pair{"malloc(48) + free", 48}, std::pair{"malloc(320) + free", 320}}) {
    Measure(label, 20'000, [&, base = base](int i) {
      void* volatile p = std::malloc(size_t(base + (i & 7)));
      check.value += p != nullptr;
      std::free(p);
    });
  }
  Measure("std::function(224-byte capture) + call + destroy", 20'000, [&](int i) {
    struct Capture {
      long long words[28];
    } capture{};
    capture.words[i % 28] = i;
    std::function<long long()> f = [capture] { return capture.words[0] + capture.words[27]; };
    check.value += uint64_t(f());
  });
  std::mutex mutex;
  Measure("std::mutex lock + unlock", 20'000, [&](int) {
    mutex.lock();
    ++check.value;
    mutex.unlock();
  });
}

void MeasureFloatingPoint(Check& check) {
  Measure("fegetenv + fesetenv", 20'000, [&](int) {
    fenv_t env;
    check.value += uint64_t(fegetenv(&env) + fesetenv(&env));
  });
  Measure("fegetround + fesetround x2", 20'000, [&](int) {
    const int mode = fegetround();
    check.value += uint64_t(fesetround(FE_TOWARDZERO) + fesetround(mode));
  });
  double x = 1;
  Measure("float multiply-add (1 op, dependent)", 1'000'000, [&](int) { x = x * 1.0001 + 0.5; });
  check.value += x > 0;
  volatile long long sum = 0;
  Measure("integer add (1 op, dependent, volatile)", 1'000'000, [&](int i) { sum = sum + i; });
  check.value += uint64_t(sum);
  double y = 3;
  Measure("float divide", 200'000, [&](int i) { y = 1.0 / (y + double(i & 3)); });
  check.value += uint64_t(y * 1000);
}

namespace mg = title::MeshGeometry;

constexpr float kOriginX = 2048.0f - 320.0f, kOriginY = 2048.0f - 224.0f;

// 50 strips of 30 vertices (1,500), x and y over [-spread, spread]: the clip box's edge is 1, so
// 0.9 stays inside and 1.6 makes the builder clip triangles into fans.
mg::Prepared SyntheticMesh(float spread) {
  mg::Mesh mesh;
  for (int s = 0; s < 50; ++s) {
    mg::Strip strip;
    for (int v = 0; v < 30; ++v) {
      const float x = spread * (float(v / 2) / 7.0f - 1.0f);
      const float y = spread * (float(s) / 24.5f - 1.0f) + (v & 1 ? 0.04f : 0.0f);
      strip.push_back({{x, y, 0.5f}, {0.5f, 0.5f, 1.0f}, {128, 128, 128, 128}, 0});
    }
    mesh.push_back(strip);
  }
  mg::Prepared prepared;
  (void)mg::Prepare(mesh, prepared);  // a valid mesh: 3..38 finite vertices a strip
  return prepared;
}

// Clip space is model space; the screen matrix maps the unit box onto a 640 x 448 frame.
mg::View BenchView(bool clipped) {
  mg::View v;
  v.screen[0][0] = 16.0f * 320.0f;
  v.screen[1][1] = 16.0f * 224.0f;
  v.screen[2][2] = 1.0f;
  v.screen[3][0] = 16.0f * kOriginX;
  v.screen[3][1] = 16.0f * kOriginY;
  v.screen[3][3] = 1.0f;
  for (int i = 0; i < 4; ++i) v.clip[i][i] = 1.0f;
  for (float& s : v.clip_scale) s = 1.0f;
  v.clipped = clipped ? 1 : 0;
  return v;
}

void CountOut(void* context, const orvo::gs::VertexRec*, uint32_t count, bool) {
  *static_cast<uint32_t*>(context) += count;
}

void MeasureBuild(const char* label, const mg::Prepared& mesh, bool clipped, Check& check) {
  const orvo::gs::DrawIr draw = orvo::gs::MakeBuildTemplate(kOriginX, kOriginY);
  const mg::View view = BenchView(clipped);
  uint32_t out = 0;
  const uint64_t start = state::NowMicros();
  for (int i = 0; i < 20; ++i)
    check.value += unsigned(mg::BuildPrepared(mesh, view, draw, nullptr, CountOut, &out));
  const uint64_t elapsed = state::NowMicros() - start;
  const uint32_t in = uint32_t(mesh.vertex_count * 20);
  check.value += out;
  const state::HostRounding rounding;
  orvo::notice::Printf("[qr.prof] bench: %-44s %9.1f ns/vertex (%u vertices in, %u out)\n", label,
                       double(elapsed) * 1000.0 / in, in, out);
}

void MeasureBuildRound(const mg::Prepared& inside, const mg::Prepared& crossing, Check& check) {
  MeasureBuild("MeshGeometry::BuildPrepared unclipped", inside, false, check);
  MeasureBuild("MeshGeometry::BuildPrepared clipped (no fans)", inside, true, check);
  MeasureBuild("MeshGeometry::BuildPrepared clipped (fans)", crossing, true, check);
}

// The three builds, then again through the builder's vector transform when it can be switched
// on (the builder's own setting is restored).
void MeasureMeshBuilds(Check& check) {
  const mg::Prepared inside = SyntheticMesh(0.9f);
  const mg::Prepared crossing = SyntheticMesh(1.6f);
  MeasureBuildRound(inside, crossing, check);
  const bool was = mg::VectorTransform();
  mg::SetVectorTransform(true);
  if (mg::VectorTransform()) {
    orvo::notice::Printf("[qr.prof] bench: (the same builds through the vector transform)\n");
    MeasureBuildRound(inside, crossing, check);
  }
  mg::SetVectorTransform(was);
}

}  // namespace

void RunMachineBench() {
  Check check;
  MeasureTime(check);
  MeasureAllocation(check);
  MeasureFloatingPoint(check);
  MeasureMeshBuilds(check);
  orvo::notice::Printf("[qr.prof] bench done (%lld)\n", (long long)check.value);
}

}  // namespace qr::prof
