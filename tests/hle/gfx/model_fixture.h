#pragma once
// Host model parts made directly from strips (positions, optional normals and colours) and the
// views that draw them, for the model drawing tests: the screen matrix maps model x, y to frame
// pixels around the live front's GS origin and z to depth, the clip matrix scales it down.

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/games/slus_20000_zorbi_velkorn/geometry/mesh_geometry.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/model_parts.h"

namespace qr::gfx::modeltest {

namespace geo = title::MeshGeometry;

struct V {
  float x, y, z;
  std::array<uint8_t, 4> rgba = {100, 100, 100, 128};
  std::array<float, 3> stq = {0.5f, 0.25f, 1.0f};
  uint8_t adc = 0;
};

struct StripSpec {
  std::vector<V> vertices;
  std::vector<std::array<float, 3>> normals;  // empty, or any length (one per vertex to count)
  std::vector<uint32_t> colours;              // the part's own colours, same rule
};

// A drawable part of the given strips, prepared.
inline Part MakePart(const std::vector<StripSpec>& strips) {
  Part part;
  for (const StripSpec& s : strips) {
    geo::Strip strip;
    for (const V& v : s.vertices) {
      geo::Vertex vx{};
      vx.position[0] = v.x;
      vx.position[1] = v.y;
      vx.position[2] = v.z;
      for (int i = 0; i < 3; ++i) vx.texture[i] = v.stq[i];
      for (int i = 0; i < 4; ++i) vx.colour[i] = v.rgba[i];
      vx.adc = v.adc;
      strip.push_back(vx);
    }
    part.strips.push_back(strip);
    part.normals.push_back(s.normals);
    part.colours.push_back(s.colours);
    part.vertex_count += uint32_t(strip.size());
    if (strip.size() >= 3) part.triangles += strip.size() - 2;
  }
  EXPECT_EQ(geo::Prepare(part.strips, part.prepared), geo::Result::Ok);
  part.drawable = 1;
  return part;
}

// A square strip of four vertices at depth z, corners (x0, y0)-(x0 + size, y0 + size).
inline std::vector<V> Square(float x0, float y0, float size, float z = 5) {
  return {{x0, y0, z}, {x0 + size, y0, z}, {x0, y0 + size, z}, {x0 + size, y0 + size, z}};
}

// Model units are frame pixels; clip space is model space scaled by `clip` (so a square within
// (-1/clip, 1/clip) lies wholly inside), the clip test scale is 1.
inline geo::View PlainView(bool clipped, float clip = 1.0f / 1024) {
  geo::View v;
  v.screen[0][0] = 16.0f;
  v.screen[1][1] = 16.0f;
  v.screen[2][2] = 1.0f;
  v.screen[3][0] = 16.0f * GsOriginX();
  v.screen[3][1] = 16.0f * GsOriginY();
  v.screen[3][3] = 1.0f;
  for (int i = 0; i < 3; ++i) v.clip[i][i] = clip;
  v.clip[3][3] = 1.0f;
  for (int i = 0; i < 4; ++i) v.clip_scale[i] = 1.0f;
  v.clipped = clipped ? 1 : 0;
  return v;
}

}  // namespace qr::gfx::modeltest
