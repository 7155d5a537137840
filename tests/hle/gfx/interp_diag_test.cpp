// The interpolation diagnostics: the reprojection check over a rigid item drawn through its own
// screen matrix (a camera that agrees with the drawn matrix lands every vertex on itself, one
// that does not shows the distance), and the item, vertex-run and counter lines.
#include "hle/gfx/interp_diag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qr::gfx {
namespace {

using orvo::orve::InterpItem;
using orvo::orve::InterpScene;

void Identity(float* m) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// One rigid triangle whose model-to-world is the identity and whose model-to-screen is `screen`
// (row vectors, translation in row 3), its vertices the model points drawn through it.
struct RigidPicture {
  float matrices[32];
  orve_draw_state state{};
  std::vector<orve_draw_vertex> vertices;
  InterpItem item;
  InterpScene scene;

  explicit RigidPicture(const float* camera_projection) {
    Identity(matrices);
    Identity(matrices + 16);
    matrices[16 + 12] = 100.0f;  // the screen matrix moves x by 100
    matrices[16 + 13] = 50.0f;
    const float model[3][3] = {{0, 0, 1}, {20, 0, 1}, {0, 30, 1}};
    for (const auto& p : model) {
      orve_draw_vertex v{};
      v.x = p[0] + 100.0f;
      v.y = p[1] + 50.0f;
      v.z = p[2];
      vertices.push_back(v);
    }
    item.state = &state;
    item.vertices = vertices.data();
    item.count = 3;
    item.tag.id = 0x77;
    item.tag.kind = 1;
    item.matrices = matrices;
    scene.items = &item;
    scene.count = 1;
    scene.scale = 1.0f;
    scene.camera.valid = true;
    Identity(scene.camera.view);
    for (int i = 0; i < 16; ++i) scene.camera.projection[i] = camera_projection[i];
  }
};

TEST(InterpDiag, TheReprojectionCheckMeasuresHowFarTheCameraDisagreesWithTheDrawnMatrix) {
  float agrees[16];
  Identity(agrees);
  agrees[12] = 100.0f;
  agrees[13] = 50.0f;
  const RigidPicture same(agrees);
  const ReprojectionCheck fine = CheckReprojection(same.scene, same.scene);
  EXPECT_TRUE(fine.found);
  EXPECT_EQ(fine.compared, 3u);
  EXPECT_LT(fine.worst_px, 0.01);
  const std::string line = ReprojectionLine(400, same.scene, fine);
  EXPECT_EQ(line.rfind("[qr.gfx.interp] picture 400 fraction-1 check: 3 vertices re-projected, "
                       "worst 0.000 px (item 0 v ",
                       0),
            0u)
      << line;
  EXPECT_NE(line.find(" | S^-1 -> w 1.00000 model ("), std::string::npos) << line;
  EXPECT_NE(line.find("; tag 77 count 3 | world rows (1 0 0 0) (0 1 0 0) (0 0 1 0) (0 0 0 1) "
                      "TRS round trip err 0 scale (1 1 1)"),
            std::string::npos)
      << line;
  EXPECT_NE(line.find(" | world.cam.c2s vs drawn S err 0 (camera valid 1))\n"), std::string::npos)
      << line;

  float shifted[16];
  Identity(shifted);
  shifted[12] = 110.0f;  // the camera puts the object 10 px right of where it was drawn
  shifted[13] = 50.0f;
  const RigidPicture off(shifted);
  const ReprojectionCheck moved = CheckReprojection(off.scene, off.scene);
  EXPECT_EQ(moved.compared, 3u);
  EXPECT_NEAR(moved.worst_px, 10.0, 0.01);
  EXPECT_NE(ReprojectionLine(400, off.scene, moved).find("drawn S err 10 (camera valid 1)"),
            std::string::npos);
}

TEST(InterpDiag, AnItemWithoutMatricesIsNamedWithoutItsDetails) {
  orve_draw_state state{};
  orve_draw_vertex v[3] = {};
  InterpItem run;
  run.state = &state;
  run.vertices = v;
  run.count = 3;
  run.tag.id = 0xab;
  run.tag.kind = 2;
  InterpScene scene;
  scene.items = &run;
  scene.count = 1;
  const ReprojectionCheck check = CheckReprojection(scene, scene);
  EXPECT_EQ(check.compared, 3u);
  EXPECT_EQ(check.worst_px, 0.0);
  EXPECT_EQ(ReprojectionLine(100, scene, check),
            "[qr.gfx.interp] picture 100 fraction-1 check: 3 vertices re-projected, worst 0.000 px "
            "(item 0 v 0 | no matrices; tag ab count 3)\n");
  EXPECT_EQ(ReprojectionLine(100, InterpScene{}, ReprojectionCheck{}),
            "[qr.gfx.interp] picture 100 fraction-1 check: 0 vertices re-projected, worst 0.000 px "
            "(item 0 v 0)\n");
}

TEST(InterpDiag, ItemsByKindVertexRunsAndTheCounters) {
  std::vector<InterpItem> items(5);
  items[0].tag = {0x10, 0, 1, 0};  // rigid
  items[1].tag = {0x20, 3, 2, 0};  // vertex run, part 3
  items[1].count = 42;
  items[2].tag = {0, 0, 2, 0};     // no key: untagged whatever its kind
  items[3].tag = {0x30, 1, 2, 0};
  items[3].count = 6;
  EXPECT_EQ(ItemsLine(300, items, true),
            "[qr.gfx.interp] picture 300 items: rigid 1 vertex runs 2 untagged 2 (splitting 1)\n");
  EXPECT_EQ(VertexRunLines(items),
            "[qr.gfx.interp]   vertex run 20 part 3 count 42\n"
            "[qr.gfx.interp]   vertex run 30 part 1 count 6\n");
  orvo::orve::SceneInterpolator::Counters k;
  k.rigid = 1;
  k.runs = 2;
  k.newest = 3;
  k.unmatched = 4;
  k.snaps = 5;
  k.unprojectable = 6;
  k.checks = 7;
  k.violations = 8;
  EXPECT_EQ(CountersLine(7, 0.25, true, k),
            "[qr.gfx.interp] picture 7 fraction 0.250 interpolated: rigid 1 vertices 2 newest 3 "
            "unmatched 4 snaps 5 unprojectable 6; displacement checks 7 violations 8\n");
  EXPECT_NE(CountersLine(7, 0.25, false, k).find("0.250 SNAPPED: "), std::string::npos);
}

}  // namespace
}  // namespace qr::gfx
