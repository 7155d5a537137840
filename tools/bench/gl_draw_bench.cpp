// GS draws per second through the GL device's draw executor on the GL test context (Mesa under
// Xvfb here): one state repeated, where the state and uniform caches leave only the vertex upload
// and the draw call, against two states alternating, where every draw changes texture, blend,
// alpha test and uniforms. Small triangles, so the CPU side is measured rather than the fill.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/gl/gl_api.h"
#include "engine/gl/gl_device.h"
#include "tests/fixtures/gl/gl_test_context.h"

namespace {

using namespace orvo::render;
using orvo::gs::kTexTexture;

// Holds the context, device and surfaces shared by both benchmarks. Members are destroyed in
// reverse order, so the device goes while the context member still exists. params points at
// copy_state in the same object, so a Rig must stay where it was built.
struct Rig {
  qr::fixtures::GlTestContext gl;
  std::unique_ptr<GlDevice> dev;
  CdCopyState copy_state = ResetCdCopyState();
  DrawParams params;
  SurfaceId textures[2] = {};
  bool ok = false;

  // Each early return leaves ok false, which Run turns into a skipped benchmark instead of a
  // crash.
  Rig() {
    std::string error;
    if (!gl.Make(&error)) {
      std::fprintf(stderr, "gl_draw_bench: %s\n", error.c_str());
      return;
    }
    dev = std::make_unique<GlDevice>(GlDeviceSettings{1, 0});
    if (!dev->Init([] {})) return;
    SurfaceDesc target;
    target.width = target.height = 256, target.renderable = 1;
    params.target = dev->CreateSurface(target);
    SurfaceDesc depth;
    depth.width = depth.height = 256, depth.format = kSurfaceDepth32f;
    params.depth = dev->CreateSurface(depth);
    params.width = params.height = params.clip_width = params.clip_height = 256;
    params.scale = 1, params.copy_state = &copy_state;
    // 1,024 bytes, four for each of 16 x 16 texels. Both textures get the same content but
    // separate surfaces, so alternating between them still changes the bound texture.
    std::vector<uint8_t> px(16 * 16 * 4, 90);
    for (SurfaceId& t : textures) {
      SurfaceDesc d;
      d.width = d.height = 16;
      t = dev->CreateTextureWithData(d, px.data());
    }
    ok = params.target != 0;
  }
};

// The variants differ in blend_c, ate, aref, tfx and fge; geometry and the other fields are equal,
// so a difference in cost comes from state changes.
orvo::gs::DrawIr SmallDraw(int variant) {
  orvo::gs::DrawIr ir;
  ir.prim = 3, ir.zte = 1, ir.ztst = 1, ir.colclamp = 1, ir.sc_x1 = 255, ir.sc_y1 = 255;
  ir.abe = 1, ir.blend_a = 0, ir.blend_b = 1, ir.blend_c = variant ? 2 : 0, ir.blend_d = 1;
  ir.fix = 64, ir.ate = variant, ir.atst = 5, ir.aref = uint8_t(variant ? 40 : 0);
  ir.tfx = uint32_t(variant ? 1 : 0), ir.tcc = 1, ir.fge = uint8_t(variant);
  for (int i = 0; i < 6; ++i) {
    orvo::gs::VertexRec v;
    v.x = float(i % 3) * 2, v.y = float(i / 3) * 2, v.q = 1, v.s = 0.5f, v.t = 0.5f;
    v.rgba[0] = v.rgba[1] = v.rgba[2] = 100, v.rgba[3] = 128, v.fog = 200;
    ir.vertices.push_back(v);
  }
  return ir;
}

orvo::gs::TextureSource Texture(SurfaceId s, int variant) {
  orvo::gs::TextureSource t;
  t.kind = kTexTexture, t.surface = s, t.valid = 1, t.width = t.height = 16;
  t.st_width = t.st_height = 16, t.mag_linear = uint8_t(variant), t.wrap_s = uint8_t(variant);
  return t;
}

void Run(benchmark::State& state, bool alternate) {
  // Built on the first call and reused by later ones, which keeps set-up out of the timed loop.
  static Rig rig;
  if (!rig.ok) {
    state.SkipWithError("no GL context");
    return;
  }
  // Draws and texture sources are prepared up front, so the loop does not time filling the vertex
  // vectors.
  const orvo::gs::DrawIr draws[2] = {SmallDraw(0), SmallDraw(1)};
  const orvo::gs::TextureSource tex[2] = {Texture(rig.textures[0], 0),
                                          Texture(rig.textures[1], 1)};
  rig.dev->BeginFrame();
  uint64_t n = 0;
  for (auto _ : state) {
    // n is read before its increment below, so alternation goes 0, 1, 0, 1.
    const int k = alternate ? int(n & 1) : 0;
    benchmark::DoNotOptimize(rig.dev->Draw(draws[k], tex[k], rig.params));
    // Waits for the GL after draws 4,096, 8,192 and so on, so queued work stays bounded and its
    // cost enters the measured time.
    if ((++n & 4095) == 0) glFinish();
  }
  // Finishes the remaining draws, at most 4,095, after timing has ended and before the frame is
  // closed.
  glFinish();
  rig.dev->EndFrame();
  state.counters["draws_per_second"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DrawOneStateRepeated(benchmark::State& state) { Run(state, false); }
void BM_DrawTwoStatesAlternating(benchmark::State& state) { Run(state, true); }

BENCHMARK(BM_DrawOneStateRepeated);
BENCHMARK(BM_DrawTwoStatesAlternating);

}  // namespace
