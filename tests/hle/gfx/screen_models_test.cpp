// Screen models: ids, the builder, drawing under the two matrices with clipping at T.w 0.001, and
// the store's state bytes with damaged and bounded restores.
#include "hle/gfx/screen_models.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/gl/orve_draw.h"
#include "game/guest_map.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/textures.h"
#include "tests/fixtures/bound_memory.h"

namespace qr {
namespace {

constexpr uint32_t kMaterial = 0x10000, kA = 0x11000, kB = 0x11100, kVector = 0x11200;
constexpr uint32_t kRow = 18;

class ScreenModels : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gfx::RestoreScreenModelState(nullptr, 0));
    gfx::testing::ResetFrameFront();
    gfx::testing::ResetTextures();
    const orve_draw_config config{512, 448, 0, 0, 1, "test", 0, 24, 0};
    device_ = orve_draw_create(&config);
    gfx::testing::SetDevice(device_);
    gfx::State().rows.Clear();
    std::memcpy(mem_.begin() + kMaterial, "QRMT", 4);
    mem_.Put<uint32_t>(kMaterial + 8, kRow);
    // A: 16 GS units a unit, at the GS origin, so that a vertex's x and y are its frame pixels.
    const float a[16] = {16, 0, 0, 0, 0, 16, 0, 0, 0, 0, 1, 0, 16 * 1792.0f, 16 * 1824.0f, 0, 1};
    // B: T.w is the vertex's z.
    const float b[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0};
    std::memcpy(mem_.begin() + kA, a, 64);
    std::memcpy(mem_.begin() + kB, b, 64);
  }
  void TearDown() override {
    gfx::State().rows.Clear();
    ASSERT_TRUE(gfx::RestoreScreenModelState(nullptr, 0));
    gfx::testing::ResetTextures();
    gfx::testing::ResetFrameFront();
    orve_draw_destroy(device_);
  }

  void Add(float x, float y, float z) {
    const float v[4] = {x, y, z, 99};
    std::memcpy(mem_.begin() + kVector, v, 16);
    orve_graphics_add_screen_model_vertex(kVector);
  }
  // A model of the points (x, y, z) with colour i * 0x10 for point i.
  uint32_t Model(const std::vector<std::array<float, 3>>& points, uint32_t material = kMaterial) {
    orve_graphics_begin_screen_model();
    orve_graphics_set_screen_model_material(material);
    for (size_t i = 0; i < points.size(); ++i) {
      orve_graphics_set_screen_model_colour(0x80000000u | uint32_t(0x10 * i));
      Add(points[i][0], points[i][1], points[i][2]);
    }
    return orve_graphics_end_screen_model();
  }
  const gfx::Bucket& Row() { return gfx::State().rows.row(kRow); }

  fixtures::BoundMemory mem_;
  orve_draw* device_ = nullptr;
};

TEST_F(ScreenModels, IdsStartAboveTheHostMarkAndWrapBackThere) {
  const uint32_t first = Model({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}});
  EXPECT_EQ(first, 0xF0000001u);
  EXPECT_EQ(Model({{0, 0, 1}}), 0xF0000002u);
  EXPECT_EQ(gfx::ScreenModelCount(), 2u);
  // A store saved with the next id at the top wraps to the first id.
  std::vector<uint8_t> state(8, 0);
  const uint32_t top = 0xFFFFFFFFu;
  std::memcpy(state.data() + 4, &top, 4);
  ASSERT_TRUE(gfx::RestoreScreenModelState(state.data(), state.size()));
  EXPECT_EQ(Model({}), 0xFFFFFFFFu);
  EXPECT_EQ(Model({}), 0xF0000001u);
}

TEST_F(ScreenModels, DrawingClipsAtTheTestPlane) {
  struct Case {
    const char* label;
    std::vector<std::array<float, 3>> points;
    size_t vertices;
  } cases[] = {
      {"in front", {{10, 10, 1}, {50, 10, 1}, {10, 50, 1}}, 3},
      {"wholly behind", {{10, 10, -1}, {50, 10, -1}, {10, 50, 0.001f}}, 0},
      {"one vertex behind", {{10, 10, 1}, {50, 10, 1}, {10, 50, -1}}, 6},
      {"two vertices behind", {{10, 10, 1}, {50, 10, -1}, {10, 50, -1}}, 3},
      {"a strip of four", {{0, 0, 1}, {8, 0, 1}, {0, 8, 1}, {8, 8, 1}}, 6},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    gfx::State().rows.Clear();
    const uint32_t id = Model(k.points);
    orve_graphics_draw_screen_model(id, kA, kB, 0);
    if (k.vertices == 0) {
      EXPECT_EQ(Row().live, 0u);
      continue;
    }
    ASSERT_EQ(Row().live, 1u);
    const std::vector<orve_draw_vertex>& v = Row().draws[0].vertices;
    ASSERT_EQ(v.size(), k.vertices);
    EXPECT_EQ(Row().draws[0].state.texture, 0);
    EXPECT_FLOAT_EQ(v[0].x, k.points[0][0]);
    EXPECT_FLOAT_EQ(v[0].y, k.points[0][1]);
    EXPECT_EQ(v[0].colour, 0x80000000u);
  }
}

TEST_F(ScreenModels, AClippedPointTakesItsShareOfTheEdge) {
  // Point 1 (colour 0x10) is behind. The edge from point 0 crosses T.w 0.001 at t = 0.4995
  // (x 29.98 on the 1/16 grid, red 7.99 -> 8), the edge to point 2 (colour 0x20) at t = 0.5005
  // (red 24.008 -> 24): the quadrilateral 0, crossing, crossing, 2 is fanned from point 0.
  orve_graphics_draw_screen_model(Model({{10, 10, 1}, {50, 10, -1}, {10, 50, 1}}), kA, kB, 0);
  ASSERT_EQ(Row().live, 1u);
  const std::vector<orve_draw_vertex>& v = Row().draws[0].vertices;
  ASSERT_EQ(v.size(), 6u);
  EXPECT_NEAR(v[1].x, 29.9375, 1e-4);
  EXPECT_NEAR(v[1].y, 10.0, 1e-4);
  EXPECT_EQ(v[1].colour, 0x80000008u);
  EXPECT_EQ(v[2].colour, 0x80000018u);
  EXPECT_EQ(v[5].colour, 0x80000020u);
}

TEST_F(ScreenModels, WhatCannotBeDrawnDrawsNothing) {
  const uint32_t id = Model({{10, 10, 1}, {50, 10, 1}, {10, 50, 1}});
  const uint32_t no_material = Model({{10, 10, 1}, {50, 10, 1}, {10, 50, 1}}, 0);
  const uint32_t two = Model({{10, 10, 1}, {50, 10, 1}});
  orve_graphics_draw_screen_model(no_material, kA, kB, 0);
  orve_graphics_draw_screen_model(two, kA, kB, 0);
  orve_graphics_draw_screen_model(id, guest::kMemorySize - 32, kB, 0);
  orve_graphics_draw_screen_model(id, kA, 0xFFFFFFF0u, 0);
  orve_graphics_draw_screen_model(0x1234, kA, kB, 0);
  orve_graphics_delete_screen_model(id);
  orve_graphics_delete_screen_model(id);  // twice: ignored
  orve_graphics_draw_screen_model(id, kA, kB, 0);
  EXPECT_EQ(Row().live, 0u);
  EXPECT_EQ(gfx::State().rows.row(24).live, 0u);
  EXPECT_EQ(gfx::ScreenModelCount(), 2u);
}

TEST_F(ScreenModels, StateBytesRoundTrip) {
  Model({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  orve_graphics_delete_screen_model(Model({{0, 0, 0}}));
  Model({{-1, -2, -3}}, kMaterial + 0x100);
  const std::vector<uint8_t> saved = gfx::ScreenModelState();
  ASSERT_EQ(saved.size(), 8u + (12 + 3 * 16) + (12 + 16));
  ASSERT_TRUE(gfx::RestoreScreenModelState(nullptr, 0));
  EXPECT_EQ(gfx::ScreenModelCount(), 0u);
  ASSERT_TRUE(gfx::RestoreScreenModelState(saved.data(), saved.size()));
  EXPECT_EQ(gfx::ScreenModelState(), saved);
  EXPECT_EQ(Model({}), 0xF0000004u);
}

TEST_F(ScreenModels, DamagedStateBytesFail) {
  Model({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  Model({{1, 1, 1}});
  const std::vector<uint8_t> good = gfx::ScreenModelState();
  struct Case {
    const char* label;
    size_t offset;       // the u32 to change, or past the end: the length to cut to
    uint32_t value;
    size_t keep;         // models left from the damaged restore
  } cases[] = {
      {"4 bytes", 99999, 4, 0},
      {"7 bytes", 99999, 7, 0},
      {"count above 65536", 0, 65537, 0},
      {"vertex count above 1048576", 16, 1048577, 0},
      {"first model's vertices past the end", 16, 5, 0},
      {"second model's vertices past the end", 8 + 12 + 48 + 8, 2, 1},
      {"one model too many", 0, 3, 2},
      {"cut inside a vertex", 99999, uint32_t(good.size() - 3), 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    std::vector<uint8_t> bad = good;
    if (k.offset < bad.size()) {
      std::memcpy(bad.data() + k.offset, &k.value, 4);
    } else {
      bad.resize(k.value);
    }
    EXPECT_FALSE(gfx::RestoreScreenModelState(bad.data(), bad.size()));
    EXPECT_EQ(gfx::ScreenModelCount(), k.keep);
  }
  const uint32_t seven = 7;
  std::vector<uint8_t> low(8, 0);
  std::memcpy(low.data() + 4, &seven, 4);
  ASSERT_TRUE(gfx::RestoreScreenModelState(low.data(), low.size()));
  EXPECT_EQ(Model({}), 0xF0000001u);
}

}  // namespace
}  // namespace qr
