// Guest materials and shaders read in place into views, texture handles through the cache, and
// the draw state of a shader's settings word.
#include "hle/gfx/materials.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using qr::gfx::Materials;
using qr::gfx::MaterialView;
using qr::gfx::StateOf;
using qr::gfx::TextureMap;

// Writes one material with its shaders into test guest memory, reads it through Materials into a
// MaterialView and turns that view into a draw state with StateOf. The tables set chosen bits of
// the settings word and check the fields that come out. Texture handles pass through a small cache
// in front of the texture map, which the last test drives directly.
void Put32(MainMemory& m, uint32_t a, uint32_t v) { std::memcpy(m.Pointer(a, 4), &v, 4); }
void Put64(MainMemory& m, uint32_t a, uint64_t v) { std::memcpy(m.Pointer(a, 8), &v, 8); }

constexpr uint32_t kMat = 0x1000, kShader0 = 0x2000, kTex = 0x3000;

// A material with `passes` shaders (all at kShader0 + 0x100 i) and the first one's settings.
void Material(MainMemory& m, uint32_t row, uint32_t passes, uint64_t settings, uint32_t type = 1,
              uint32_t texture = 0) {
  std::memcpy(m.Pointer(kMat, 4), "QRMT", 4);
  Put32(m, kMat + 8, row);
  Put32(m, kMat + 12, passes);
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t sh = kShader0 + 0x100 * i;
    // All four shader records are written, but pointers past the pass count are 0, which also
    // clears those left by an earlier call with more passes.
    Put32(m, kMat + 16 + 4 * i, i < passes ? sh : 0);
    std::memcpy(m.Pointer(sh, 4), "QRSH", 4);
    Put32(m, sh + 4, type);
    Put64(m, sh + 8, settings);
    Put32(m, sh + 20, texture);
  }
}

class GfxMaterials : public testing::Test {
 protected:
  MainMemory mem_;
  TextureMap map_{{kTex, 42}};
  Materials mats_{mem_, map_};
};

TEST_F(GfxMaterials, ViewsOfRowsAndPasses) {
  Material(mem_, 31, 4, 0);
  MaterialView v = mats_.ReadMaterial(kMat);
  ASSERT_NE(v.material, nullptr);
  EXPECT_EQ(v.row, 24u) << "row word 31";
  EXPECT_NE(v.shader, nullptr);
  EXPECT_NE(mats_.ShaderView(v, 3).shader, nullptr);
  // Passes count from 0, so with four shaders 3 is the last one that has a view.
  EXPECT_EQ(mats_.ShaderView(v, 4).shader, nullptr) << "pass 4 of 4";
  EXPECT_EQ(mats_.ReadMaterial(MainMemory::kSize - 50).material, nullptr) << "does not fit";
  // With the magic broken there is no material, yet the view still names row 24 and StateOf still
  // gives a usable default state, as checked below.
  std::memcpy(mem_.Pointer(kMat, 4), "QRMX", 4);
  v = mats_.ReadMaterial(kMat);
  EXPECT_EQ(v.material, nullptr);
  EXPECT_EQ(v.row, 24u);
  const orve_draw_state d = StateOf(v);
  EXPECT_EQ(d.gouraud, 1);
  EXPECT_EQ(d.depth_test, 1);
  EXPECT_EQ(d.texture_alpha, 1);
}

TEST_F(GfxMaterials, StatesOfSettingsWords) {
  struct Case {
    uint64_t settings;
    uint8_t a, b, c, d, fix;
  } cases[] = {
      {1 | 7u << 1, 0, 2, 2, 2, 128},  // preset 7
      {7u << 1, 0, 0, 0, 0, 0},        // blending off: no blend fields
      {1 | 3u << 1, 1, 2, 0, 1, 0},
      {1 | uint64_t(1) << 38 | uint64_t(2) << 39 | uint64_t(1) << 41 | uint64_t(1) << 45 |
           uint64_t(100) << 47,
       2, 1, 0, 1, 100},
  };
  // The last case sets bit 38, which takes the blend fields from the word itself instead of a
  // preset: a = 2 from bit 39, b = 1 from bit 41, c = 0, d = 1 from bit 45 and the fixed value 100
  // from bit 47.
  for (const Case& c : cases) {
    Material(mem_, 3, 1, c.settings);
    const orve_draw_state s = StateOf(mats_.ReadMaterial(kMat));
    EXPECT_EQ(s.blend_a, c.a) << std::hex << c.settings;
    EXPECT_EQ(s.blend_b, c.b) << std::hex << c.settings;
    EXPECT_EQ(s.blend_c, c.c) << std::hex << c.settings;
    EXPECT_EQ(s.blend_d, c.d) << std::hex << c.settings;
    EXPECT_EQ(s.blend_fixed, c.fix) << std::hex << c.settings;
  }
  // Each field gets a value that can be told from its neighbours: method 6 at bit 6, reference
  // 0x80 at bit 9, fail mode 2 at bit 17, depth test 3 at bit 21. Bits 26 and 56 work the other
  // way round, as setting them turns depth_write and frame_alpha off.
  const uint64_t tests = 1u << 5 | 6u << 6 | 0x80u << 9 | 2u << 17 | 3u << 21 | 1u << 26 |
                         uint64_t(1) << 56 | uint64_t(1) << 59;
  Material(mem_, 3, 1, tests);
  const orve_draw_state s = StateOf(mats_.ReadMaterial(kMat));
  EXPECT_EQ(s.alpha_test, 1);
  EXPECT_EQ(s.alpha_method, 6);
  EXPECT_EQ(s.alpha_ref, 0x80);
  EXPECT_EQ(s.alpha_fail, 2);
  EXPECT_EQ(s.depth_test, 3);
  EXPECT_EQ(s.depth_write, 0);
  EXPECT_EQ(s.frame_alpha, 0);
  EXPECT_EQ(s.gouraud, 1);
}

TEST_F(GfxMaterials, TexturesAndMips) {
  const uint64_t textured = uint64_t(1) << 27;
  struct Case {
    uint64_t settings;
    uint32_t type, levels;
    int32_t texture, mxl, mode, filter;
  } cases[] = {
      {textured, 13, 4, 42, 3, 4, 1},
      {textured, 3, 4, 42, 0, 0, 0},   // no mips for type 3
      {textured, 1, 1, 42, 0, 0, 0},   // one level: no mips
      {0, 13, 4, 0, 0, 0, 0},          // not textured although the view has a handle
  };
  for (const Case& c : cases) {
    Material(mem_, 3, 1, c.settings, c.type, kTex);
    *mem_.Pointer(kTex + 20, 1) = uint8_t(c.levels);
    *mem_.Pointer(kTex + 23, 1) = 0;
    *mem_.Pointer(kTex + 25, 1) = 0x6;  // TFX 2
    // A little-endian 16-bit 5, which comes back as lod_k in the case with mips.
    std::memcpy(mem_.Pointer(kShader0 + 32, 2), "\x05\x00", 2);
    const MaterialView v = mats_.ReadMaterial(kMat);
    // The view carries the handle even when the settings word is not textured; it is StateOf that
    // drops it to 0.
    EXPECT_EQ(v.handle, 42u);
    const orve_draw_state s = StateOf(v);
    EXPECT_EQ(s.texture, c.texture) << c.type << "/" << c.levels;
    // Four levels give a highest level of 3, counted from 0.
    EXPECT_EQ(s.mip_max_level, c.mxl) << c.type << "/" << c.levels;
    EXPECT_EQ(s.minify_filter, c.mode) << c.type << "/" << c.levels;
    EXPECT_EQ(s.linear_filter, c.filter) << c.type << "/" << c.levels;
    if (c.texture) {
      EXPECT_EQ(s.texture_function, 2);
      EXPECT_EQ(s.texture_alpha, 0);
    }
    if (c.mxl) {
      EXPECT_EQ(s.lod_k, 5);
    }
  }
}

TEST_F(GfxMaterials, TheHandleCacheKeepsTheTwoMostRecentOfASet) {
  // Three addresses of one set: a, a + (1 << 17) and a + (2 << 17) share (a >> 4) ^ (a >> 13).
  const uint32_t a = 0x4000;
  // The extra 1 << 8 keeps the set the same: (1 << 17) >> 13 and (1 << 8) >> 4 are both 16 and
  // cancel in the exclusive or. For c both are 32.
  const uint32_t b = a + (1u << 17) + (1u << 8), c = a + (2u << 17) + (2u << 8);
  ASSERT_EQ(qr::gfx::TextureHandleCache::SetOf(a), qr::gfx::TextureHandleCache::SetOf(b));
  ASSERT_EQ(qr::gfx::TextureHandleCache::SetOf(a), qr::gfx::TextureHandleCache::SetOf(c));
  TextureMap map{{a, 1}, {b, 2}, {c, 3}};
  qr::gfx::TextureHandleCache cache;
  EXPECT_EQ(cache.Lookup(a, map), 1u);
  EXPECT_EQ(cache.Lookup(b, map), 2u);
  // The set holds two entries, so c pushes out a, the one used longest ago.
  EXPECT_EQ(cache.Lookup(c, map), 3u);
  // The two most recent answer from the cache even when the map forgets them.
  TextureMap empty;
  // With an empty map a nonzero answer can come only from the cache, and 0 means the entry is
  // gone.
  EXPECT_EQ(cache.Lookup(c, empty), 3u);
  EXPECT_EQ(cache.Lookup(b, empty), 2u);
  EXPECT_EQ(cache.Lookup(a, empty), 0u) << "evicted";
  EXPECT_EQ(cache.Lookup(0, map), 0u);
  // b was still answered a moment ago, so the 0 that follows is the work of Forget.
  cache.Forget(b);
  EXPECT_EQ(cache.Lookup(b, empty), 0u);
}

}  // namespace
