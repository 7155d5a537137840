// The interpolator benchmarks' synthetic picture: `draws` draws of 6 vertices in a 100-wide grid,
// rigid instances (with a carried draw each), vertex runs and untagged draws in equal parts,
// everything moved by `shift` along x. Shared by interpolate_bench and the paired timing
// (tools/bench/interp_pair).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/orve/scene_interpolator.h"

namespace orvo::orve::bench {

struct Frame {
  std::vector<orve_draw_vertex> vertices;
  std::vector<float> matrices;
  std::vector<InterpItem> items;
  InterpScene scene;
  orve_draw_state state{};

  Frame(int draws, float shift) {
    vertices.resize(static_cast<size_t>(draws) * 6);
    matrices.resize(static_cast<size_t>(draws) * 32);
    items.resize(draws);
    state.depth_write = 1;
    for (int i = 0; i < draws; ++i) {
      const float px = static_cast<float>(i % 100) * 10.0f + shift;
      const float py = static_cast<float>(i / 100) * 10.0f;
      for (int v = 0; v < 6; ++v) {
        vertices[i * 6 + v] = {px + v % 2, py + (v / 2) % 2, 1000.0f, 0.5f, 0.5f, 0x80808080u, 1.0f};
      }
      float* m = matrices.data() + i * 32;
      for (int k = 0; k < 2; ++k) {
        float* r = m + 16 * k;
        for (int e = 0; e < 16; ++e) r[e] = (e % 5 == 0) ? 1.0f : 0.0f;
        r[12] = px;
        r[13] = py;
      }
      InterpItem& item = items[i];
      item.state = &state;
      item.vertices = &vertices[i * 6];
      item.count = 6;
      switch (i % 3) {
        case 0: item.tag = {static_cast<uint64_t>(i + 1), 0, 1, 1}; item.matrices = m; break;
        case 1: item.tag = {static_cast<uint64_t>(i + 1), 0, 2, 0}; break;
        default: break;
      }
    }
    scene.camera.valid = true;
    for (int e = 0; e < 16; ++e) scene.camera.view[e] = scene.camera.projection[e] = (e % 5 == 0);
    scene.items = items.data();
    scene.count = items.size();
    scene.scale = 1.0f;
  }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // Every rigid instance turned by 5 degrees about z, so that no placement keeps its rotation and
  // scale from the other picture to this one.
  void TurnRigid() {
    const float c = std::cos(0.0872665f), s = std::sin(0.0872665f);
    for (size_t i = 0; i < items.size(); i += 3) {
      for (int k = 0; k < 2; ++k) {
        float* r = &matrices[i * 32 + 16 * k];
        r[0] = c, r[1] = s, r[4] = -s, r[5] = c;
      }
    }
  }
};

}  // namespace orvo::orve::bench
