/*
 * Checks the value semantics of a draw record: what a fresh one holds, that a copy shares no
 * vertex storage with its source, and that the build template differs from a default record in
 * just four fields. The tests flatten the scalar fields into a tuple and compare those, so the
 * vertex run is checked apart, by size, address and hash.
 */
#include "engine/gs/draw_ir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "engine/gs/gsdl_format.h"

namespace {

using orvo::gs::DrawIr;
using orvo::gs::VertexRec;

// Every scalar field of a record, for comparing records field by field (padding is not compared).
auto Scalars(const DrawIr& d) {
  // A field left out of this tuple goes unnoticed by the comparisons below, so a new scalar in
  // DrawIr has to be added here too.
  return std::make_tuple(
      d.prim, d.iip, d.fge, d.abe, d.scanmsk, d.textured, d.tex_width, d.tex_psm, d.tw, d.th,
      d.tcc, d.tfx, d.fst, d.mmag, d.mmin, d.wms, d.wmt, d.texa_alpha, d.fbp, d.fbw, d.psm,
      d.fbmsk, d.zbp, d.zpsm, d.zmsk, d.ate, d.atst, d.aref, d.afail, d.date, d.datm, d.zte,
      d.ztst, d.blend_a, d.blend_b, d.blend_c, d.blend_d, d.fix, d.sc_x0, d.sc_y0, d.sc_x1,
      d.sc_y1, d.colclamp, d.pabe, d.fba, d.fog_r, d.fog_g, d.fog_b, d.dthe, d.dimx_lo, d.dimx_hi,
      d.ofx, d.ofy, d.vertex_count, d.snap_bbox[0], d.snap_bbox[1], d.snap_bbox[2],
      d.snap_bbox[3], d.snap_bbox[4], d.snap_bbox[5], d.snap_hash, d.snap_valid);
}


TEST(DrawIr, DefaultIsZeroButTexaAlpha) {
  const DrawIr d;
  EXPECT_EQ(d.texa_alpha, 128);
  DrawIr cleared = d;
  cleared.texa_alpha = 0;
  // The fold compares each tuple element with zero, whatever its type; texa_alpha was cleared
  // first because its default of 128 would fail it.
  std::apply([](auto... field) { EXPECT_TRUE(((field == 0) && ...)); }, Scalars(cleared));
  EXPECT_TRUE(d.vertices.empty());
}

TEST(DrawIr, DefaultVertexIsAllZeroBytes) {
  const VertexRec v;
  const uint8_t zeros[sizeof v] = {};
  EXPECT_EQ(std::memcmp(&v, zeros, sizeof v), 0);
}

TEST(DrawIr, CopyOwnsItsVertexRun) {
  const DrawIr empty;
  const DrawIr empty_copy(empty);
  EXPECT_TRUE(empty_copy.vertices.empty());

  DrawIr ir;
  ir.prim = 3;
  ir.fbmsk = 0xFF000000u;
  ir.snap_bbox[5] = 9.0f;
  ir.vertices.resize(1000);
  for (size_t i = 0; i < ir.vertices.size(); ++i) {
    ir.vertices[i].x = float(i);
    ir.vertices[i].rgba[3] = uint8_t(i);
  }
  const uint64_t before = orvo::gs::GsdlFormat::VertexHash(ir.vertices.data(), 1000);

  DrawIr copy(ir);
  EXPECT_EQ(Scalars(copy), Scalars(ir));
  ASSERT_EQ(copy.vertices.size(), 1000u);
  // Equal contents at a different address show that the run was duplicated, not shared.
  EXPECT_NE(copy.vertices.data(), ir.vertices.data());
  EXPECT_EQ(orvo::gs::GsdlFormat::VertexHash(copy.vertices.data(), 1000), before);

  copy.vertices[500].y = 7.0f;
  copy.vertices.push_back(VertexRec{});
  EXPECT_EQ(ir.vertices.size(), 1000u);
  EXPECT_EQ(ir.vertices[500].y, 0.0f);
  EXPECT_EQ(orvo::gs::GsdlFormat::VertexHash(ir.vertices.data(), 1000), before);
}

TEST(DrawIr, BuildTemplateIsDefaultStripWithGouraudAndOrigin) {
  const DrawIr t = orvo::gs::MakeBuildTemplate(2048.0f, 1800.5f);
  // Starting from a default record makes the comparison demand defaults in the other fields,
  // including texa_alpha at 128.
  DrawIr want;
  want.prim = 4;
  want.iip = 1;
  want.ofx = 2048.0f;
  want.ofy = 1800.5f;
  EXPECT_EQ(Scalars(t), Scalars(want));
  EXPECT_TRUE(t.vertices.empty());
}

}  // namespace
