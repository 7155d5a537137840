/*
 * Checks VertexConvert::Convert, which turns a run of vertex records into GPU vertices and reports
 * two bounding boxes, one over the whole triangles and one over all the records. Records builds
 * runs whose x grows by 10 per record, so an x edge of a box tells which records were counted. The
 * texture mode picks how s, t and q are filled.
 */
#include "engine/render/vertex_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using orvo::gs::VertexRec;
using orvo::render::GpuVertex;
using orvo::render::VertexConvert;

std::vector<VertexRec> Records(size_t n) {
  std::vector<VertexRec> run(n);
  for (size_t i = 0; i < n; ++i) {
    // The cast comes before the subtraction: 10 * i is unsigned, and taking 20 from it at i = 0
    // would wrap.
    run[i].x = float(10 * i) - 20;  // -20, -10, 0, 10, 20, ...
    run[i].y = float(i % 2 ? 100 : 5 * i);
    run[i].z = 7;
    run[i].s = 0.5f, run[i].t = 0.25f, run[i].q = 2.0f;
    run[i].u = 16, run[i].v = 40;
    run[i].rgba[0] = 1, run[i].rgba[3] = 128;
    run[i].fog = 200;
  }
  return run;
}

TEST(VertexConvert, BoxesOfWholeTrianglesAndOfAll) {
  // Five records hold one whole triangle and two left over, which only all_box takes in.
  std::vector<VertexRec> run = Records(5);
  std::vector<GpuVertex> out(5);
  auto r = VertexConvert::Convert(run.data(), 5, out.data(), VertexConvert::kUntextured, 0, 0);
  EXPECT_TRUE(r.converted);
  // Records 0-2: x -20..0, y 0..100; records 0-4: x -20..20, y 0..100.
  EXPECT_EQ(r.tri_box.x0, -20);
  EXPECT_EQ(r.tri_box.x1, 0);
  EXPECT_EQ(r.tri_box.y0, 0);
  EXPECT_EQ(r.tri_box.y1, 100);
  EXPECT_EQ(r.all_box.x0, -20);
  EXPECT_EQ(r.all_box.x1, 20);

  auto two = VertexConvert::Convert(run.data(), 2, out.data(), VertexConvert::kUntextured, 0, 0);
  EXPECT_FALSE(two.converted);
  EXPECT_EQ(two.tri_box.x0, -20) << "the first record's point";
  EXPECT_EQ(two.tri_box.x1, -20);
  EXPECT_EQ(two.all_box.x1, -10);

  auto none = VertexConvert::Convert(run.data(), 0, out.data(), VertexConvert::kUntextured, 0, 0);
  EXPECT_FALSE(none.converted);
  EXPECT_EQ(none.all_box.x1, 0);
}

TEST(VertexConvert, TextureCoordinatesByMode) {
  std::vector<VertexRec> run = Records(1);
  struct Case {
    const char* label;
    int32_t mode, scale_s, scale_t;
    float s, t, q;
  } cases[] = {
      {"fixed UV: U 16 is texel 1", VertexConvert::kFixedUv, 0, 0, 1.0f, 2.5f, 1.0f},
      {"STQ scaled by the texture size", VertexConvert::kStq, 256, 64, 128.0f, 16.0f, 2.0f},
      {"untextured", VertexConvert::kUntextured, 256, 64, 0.0f, 0.0f, 1.0f},
      {"unknown mode is untextured", 7, 256, 64, 0.0f, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    GpuVertex v;
    // Fills the vertex with junk, so a checked field that Convert leaves unwritten is caught, the
    // zero bytes included.
    std::memset(&v, 0xAB, sizeof v);
    // STQ gives 0.5 * 256 = 128 and 0.25 * 64 = 16 and keeps q; fixed UV counts in sixteenths, so
    // V 40 becomes 2.5.
    VertexConvert::Convert(run.data(), 1, &v, c.mode, c.scale_s, c.scale_t);
    EXPECT_EQ(v.s, c.s) << c.label;
    EXPECT_EQ(v.t, c.t) << c.label;
    EXPECT_EQ(v.q, c.q) << c.label;
    EXPECT_EQ(v.x, -20) << c.label;
    EXPECT_EQ(v.z, 7) << c.label;
    EXPECT_EQ(v.rgba[0], 1) << c.label;
    EXPECT_EQ(v.rgba[3], 128) << c.label;
    EXPECT_EQ(v.fog, 200) << c.label;
    EXPECT_EQ(v.zero[0] | v.zero[1] | v.zero[2], 0) << c.label;
  }
}

}  // namespace
