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
  orve_draw_state states[4]{};  // MixScene's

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

  // A picture as a moving camera and a mixed scene give it: the draws spread over four draw states
  // (opaque, alpha-blended without depth writes, alpha-tested and textured, additive), every rigid
  // instance turned about z by its own angle (0.01 radian per instance, plus `turn`), and the
  // camera moved by `camera_x` along x, which shifts every draw on the screen with it.
  void MixScene(float turn, float camera_x) {
    states[1].blend = 1, states[1].blend_d = 1;
    states[2].texture = 1, states[2].alpha_test = 1;
    states[2].alpha_method = 4, states[2].alpha_ref = 64;
    states[3].blend = 1, states[3].blend_b = 2, states[3].blend_fixed = 128;
    for (orve_draw_state& s : states) s.depth_write = &s == &states[0] || &s == &states[2];
    for (size_t i = 0; i < items.size(); ++i) items[i].state = &states[(i * 7 / 3) % 4];
    for (size_t i = 0; i < items.size(); i += 3) {
      const float angle = 0.01f * static_cast<float>(i / 3) + turn;
      const float c = std::cos(angle), s = std::sin(angle);
      for (int k = 0; k < 2; ++k) {
        float* r = &matrices[i * 32 + 16 * k];
        r[0] = c, r[1] = s, r[4] = -s, r[5] = c;
      }
    }
    for (orve_draw_vertex& v : vertices) v.x -= camera_x;
    for (size_t i = 0; i < items.size(); ++i) matrices[i * 32 + 16 + 12] -= camera_x;
    scene.camera.view[12] = -camera_x;
  }

  // The camera turned by `angle` about the view axis: every vertex, every carried draw's
  // model-to-screen matrix and the camera's view turned with it on the screen.
  void TurnCamera(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    const auto turn = [c, s](float* m) {
      for (int column = 0; column < 4; ++column) {
        const float x = m[4 * column], y = m[4 * column + 1];
        m[4 * column] = c * x - s * y;
        m[4 * column + 1] = s * x + c * y;
      }
    };
    for (orve_draw_vertex& v : vertices) {
      const float x = v.x, y = v.y;
      v.x = c * x - s * y;
      v.y = s * x + c * y;
    }
    for (size_t i = 0; i < items.size(); i += 3) turn(&matrices[i * 32 + 16]);
    turn(scene.camera.view);
  }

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

// The pictures the benchmarks compare with their plain blend (BM_AgainstPlainBlend's range(0)):
// 0 the plain pair, 1 every rigid instance turning, 2 a moving camera over a mixed scene, 3 the
// camera turning by 3 degrees, 4 the plain pair whose newer picture is another every call (the
// benchmark's second newer picture, 1/64 further on, taken in turn).
enum BenchPicture : int { kPlainPicture, kTurning, kMixed, kCameraTurning, kNewPictures };

// The time of kNewPictures' second newer picture (the first is at 0.5).
constexpr float kNextNewerTime = 0.5f + 1.0f / 64.0f;

// The mixed picture's pair: four draw states, every rigid instance turned by its own angle and
// turning by 3 degrees between the pictures, the camera 2 units further along x in the newer one.
inline void MixedPair(Frame& a, Frame& b) {
  a.MixScene(0.0f, 0.0f);
  b.MixScene(0.0523599f, 2.0f);
}

// Makes the pair (a, b) of two fresh frames into `picture`'s.
inline void SetUpPicture(int picture, Frame& a, Frame& b) {
  if (picture == kTurning) b.TurnRigid();
  if (picture == kMixed) MixedPair(a, b);
  if (picture == kCameraTurning) b.TurnCamera(0.0523599f);
}

}  // namespace orvo::orve::bench
