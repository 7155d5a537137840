// The 2D layer over guest records in a bound test memory: sprite corners and clamping, merged
// sprites, turned sprites, strips and their point bounds, glyph quads with their texture size and
// glyph hash, and the text item.
#include "hle/gfx/sprites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "game/guest_map.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/textures.h"
#include "tests/fixtures/bound_memory.h"

namespace qr {
namespace {

// Places materials, rectangles, points and glyphs at fixed guest addresses, calls the 2D drawing
// functions with those addresses and reads the vertices that land in the material's row. Sprites,
// turned sprites, strips and glyph quads all become plain triangles there, and compatible ones
// collect in a single draw. The tests therefore look at both the number of live draws and the
// number of vertices. The rows and texture state are global, so the fixture resets them before and
// after each test, and loops over cases clear the rows themselves.
constexpr uint32_t kMaterial = 0x10000, kShader = 0x10100, kTexture = 0x10200;
constexpr uint32_t kPlace = 0x11000, kUv = 0x11010, kCorners = 0x11020, kTarget = 0x11100;
constexpr uint32_t kPoints = 0x20000, kColours = 0x30000, kGlyphs = 0x40000;
constexpr uint32_t kRow = 20;

class Sprites : public testing::Test {
 protected:
  void SetUp() override {
    gfx::testing::ResetFrameFront();
    gfx::testing::ResetTextures();
    gfx::State().rows.Clear();
    // An untextured material in row 20 (one pass, settings 0).
    std::memcpy(mem_.begin() + kMaterial, "QRMT", 4);
    // The material names its own row, which is how the tests know where to look for the result.
    mem_.Put<uint32_t>(kMaterial + 8, kRow);
    mem_.Put<uint32_t>(kMaterial + 12, 1);
    mem_.Put<uint32_t>(kMaterial + 16, kShader);
    std::memcpy(mem_.begin() + kShader, "QRSH", 4);
    mem_.Put<uint32_t>(kShader + 4, 1);
  }
  void TearDown() override {
    gfx::State().rows.Clear();
    gfx::testing::ResetTextures();
    gfx::testing::ResetFrameFront();
  }

  void Rect(uint32_t at, float a, float b, float c, float d) {
    const float v[4] = {a, b, c, d};
    std::memcpy(mem_.begin() + at, v, 16);
  }
  // The current render target: at (x, y) in a frame of 512 x 448.
  void Target(int32_t x, int32_t y) {
    mem_.Put<int32_t>(kTarget + 4, x);
    mem_.Put<int32_t>(kTarget + 8, y);
    mem_.Put<int32_t>(kTarget + 24, 512);
    mem_.Put<int32_t>(kTarget + 28, 448);
    // The current target is found through this guest word, so the record counts only once its
    // address is stored here. A test that never calls Target leaves the word as the memory was set
    // up.
    mem_.Put<uint32_t>(guest::kCurrentRenderTarget, kTarget);
  }
  const gfx::Bucket& Row(uint32_t row = kRow) { return gfx::State().rows.row(row); }

  fixtures::BoundMemory mem_;
};

TEST_F(Sprites, SpriteCornersAreScreenUnitsInsideTheTarget) {
  // The 640 x 480 screen differs from the target's 512 x 448, so scaling a sprite by the wrong
  // size would show in the corners.
  mem_.Put<int32_t>(guest::kScreenWidth, 640);
  mem_.Put<int32_t>(guest::kScreenHeight, 480);
  Target(16, 8);
  Rect(kPlace, 0.25f, 0.5f, 0.5f, 0.25f);
  Rect(kUv, 0.0f, 0.0f, 1.0f, 1.0f);
  orve_graphics_draw_sprite(kMaterial, 0x80112233u, kPlace, kUv);
  ASSERT_EQ(Row().live, 1u);
  const std::vector<orve_draw_vertex>& v = Row().draws[0].vertices;
  ASSERT_EQ(v.size(), 6u);
  // Top-left at 0.25 x 640 + 16, 0.5 x 480 + 8 in frame pixels; bottom-right 320 and 120 on.
  EXPECT_FLOAT_EQ(v[0].x, 176.0f);
  EXPECT_FLOAT_EQ(v[0].y, 248.0f);
  EXPECT_FLOAT_EQ(v[4].x, 496.0f);
  EXPECT_FLOAT_EQ(v[4].y, 368.0f);
  // Index 1 is on the right edge and index 2 on the bottom edge. A turned sprite orders its
  // vertices differently, with the bottom-left corner at index 1.
  EXPECT_FLOAT_EQ(v[1].s, 1.0f);
  EXPECT_FLOAT_EQ(v[2].t, 1.0f);
  for (const orve_draw_vertex& x : v) {
    EXPECT_EQ(x.colour, 0x80112233u);
    EXPECT_EQ(x.z, gfx::kDepth2d);
  }
}

// Each axis is decided separately, and direction does not matter. "Right half" runs from 0.5 to 1
// in s, which is not the full range, but from 0 to 1 in t, so only t clamps. "Flipped" runs from 1
// to 1 - 1 = 0 on both axes and clamps both.
TEST_F(Sprites, AnAxisRunningFromZeroToOneClamps) {
  struct Case {
    const char* label;
    float u, v, du, dv;
    int clamp_s, clamp_t;
  } cases[] = {
      {"whole texture", 0, 0, 1, 1, 1, 1},
      {"right half", 0.5f, 0, 0.5f, 1, 0, 1},
      {"flipped", 1, 1, -1, -1, 1, 1},
      {"inner", 0.25f, 0.25f, 0.5f, 0.5f, 0, 0},
  };
  Rect(kPlace, 0, 0, 0.5f, 0.5f);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    // Without this, the live count would include draws from earlier cases.
    gfx::State().rows.Clear();
    Rect(kUv, k.u, k.v, k.du, k.dv);
    orve_graphics_draw_sprite(kMaterial, 0x80808080u, kPlace, kUv);
    ASSERT_EQ(Row().live, 1u);
    EXPECT_EQ(Row().draws[0].state.clamp_s, k.clamp_s);
    EXPECT_EQ(Row().draws[0].state.clamp_t, k.clamp_t);
  }
}

TEST_F(Sprites, SpritesOfOneMaterialMergeAndBadArgumentsDrawNothing) {
  Rect(kPlace, 0, 0, 0.5f, 0.5f);
  Rect(kUv, 0.25f, 0.25f, 0.5f, 0.5f);
  const uint64_t before = gfx::State().counters.sprites;
  orve_graphics_draw_sprite(kMaterial, 1, kPlace, kUv);
  // The colour is stored in each vertex, so a different colour does not prevent merging: two
  // sprites of 6 vertices make one draw of 12.
  orve_graphics_draw_sprite(kMaterial, 2, kPlace, kUv);
  ASSERT_EQ(Row().live, 1u);
  EXPECT_EQ(Row().draws[0].vertices.size(), 12u);
  // A rectangle takes 16 bytes and only 8 are left before the end of guest memory.
  orve_graphics_draw_sprite(kMaterial, 3, guest::kMemorySize - 8, kUv);
  // In 32 bits this address plus 16 wraps round to 8, so a bounds check on the wrapped end would
  // wrongly accept it.
  orve_graphics_draw_sprite(kMaterial, 3, kPlace, 0xFFFFFFF8u);
  // Four corners take 32 bytes, so a start 16 bytes before the end is too late here, though it
  // would do for a plain rectangle.
  orve_graphics_draw_turned_sprite(kMaterial, 3, guest::kMemorySize - 16, kUv);
  EXPECT_EQ(Row().draws[0].vertices.size(), 12u);
  // The refused calls are not counted; only the two sprites drawn are.
  EXPECT_EQ(gfx::State().counters.sprites, before + 2);
  // An unreadable material draws with the default state in row 24.
  orve_graphics_draw_sprite(0x300, 4, kPlace, kUv);
  EXPECT_EQ(Row(24).live, 1u);
}

TEST_F(Sprites, TurnedSpriteCornersTakeTheirOwnPlaces) {
  Target(100, 100);  // a turned sprite does not use the target's position
  const float corners[8] = {0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f};  // TL BL TR BR
  std::memcpy(mem_.begin() + kCorners, corners, sizeof corners);
  Rect(kUv, 0, 0, 1, 1);
  // The corners are fractions of the screen: 0.5 becomes 256 across and 224 down. Had the target's
  // position been added, 256 would read 356.
  orve_graphics_draw_turned_sprite(kMaterial, 7, kCorners, kUv);
  ASSERT_EQ(Row().live, 1u);
  const std::vector<orve_draw_vertex>& v = Row().draws[0].vertices;
  ASSERT_EQ(v.size(), 6u);
  // TL, BL, TR, then BL, BR, TR; the 2D screen is the 512 x 448 frame.
  const float want[6][4] = {{0, 0, 0, 0},     {0, 224, 0, 1},   {256, 0, 1, 0},
                            {0, 224, 0, 1},   {256, 224, 1, 1}, {256, 0, 1, 0}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, want[i][0]) << i;
    EXPECT_FLOAT_EQ(v[i].y, want[i][1]) << i;
    EXPECT_FLOAT_EQ(v[i].s, want[i][2]) << i;
    EXPECT_FLOAT_EQ(v[i].t, want[i][3]) << i;
  }
}

TEST_F(Sprites, StripsAreTrianglesOfConsecutivePoints) {
  Target(10, 20);
  // Writes one point more than the largest strip allows, so the case of 4097 fails on its count
  // and not on unreadable memory.
  for (uint32_t i = 0; i < 4097; ++i) {
    const float p[2] = {float(i), float(2 * i)};
    std::memcpy(mem_.begin() + kPoints + 8 * i, p, 8);
    mem_.Put<uint32_t>(kColours + 4 * i, 0x80000000u | i);
  }
  struct Case {
    const char* label;
    uint32_t n;
    size_t vertices;
  } cases[] = {{"two points", 2, 0}, {"three points", 3, 3}, {"five points", 5, 9},
               {"4096 points", 4096, 3 * 4094}, {"4097 points", 4097, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    gfx::State().rows.Clear();
    orve_graphics_draw_strip(kMaterial, k.n, kPoints, kColours);
    // n points give n - 2 triangles, so 5 points make 9 vertices. Two points make none, and 4097
    // are refused outright, not cut down to 4096.
    if (k.vertices == 0) {
      EXPECT_EQ(Row().live, 0u);
      continue;
    }
    ASSERT_EQ(Row().live, 1u);
    const std::vector<orve_draw_vertex>& v = Row().draws[0].vertices;
    ASSERT_EQ(v.size(), k.vertices);
    EXPECT_EQ(Row().draws[0].state.texture, 0);
    // Triangle i is points i, i + 1, i + 2, each at its pixel inside the target.
    for (size_t t = 0; t < std::min<size_t>(3, v.size() / 3); ++t) {
      for (size_t c = 0; c < 3; ++c) {
        const orve_draw_vertex& x = v[3 * t + c];
        EXPECT_FLOAT_EQ(x.x, float(t + c) + 10.0f);
        EXPECT_FLOAT_EQ(x.y, float(2 * (t + c)) + 20.0f);
        EXPECT_EQ(x.colour, 0x80000000u | uint32_t(t + c));
      }
    }
  }
  gfx::State().rows.Clear();
  // The points can be read, but four colours need 16 bytes and only 8 remain, so the colour array
  // is bounded as well.
  orve_graphics_draw_strip(kMaterial, 4, kPoints, guest::kMemorySize - 8);
  EXPECT_EQ(Row().live, 0u);
}

// 36-byte glyph quads: x0, y0, x1, y1, uA, vA, uB, vB (sixteenths), colour.
void Glyph(fixtures::BoundMemory& mem, uint32_t i, const float q[8], uint32_t colour) {
  std::memcpy(mem.begin() + kGlyphs + 36 * i, q, 32);
  mem.Put<uint32_t>(kGlyphs + 36 * i + 32, colour);
}

TEST_F(Sprites, GlyphQuadsArePixelsOfTheGsPlane) {
  // A textured material whose texture record says 256 x 64 (log2 8 and 6 at offsets 16, 18).
  mem_.Put<uint32_t>(kShader + 20, kTexture);
  // Sizes are stored as powers of two: 1 << 8 = 256 wide and 1 << 6 = 64 high.
  mem_.Put<uint16_t>(kTexture + 16, 8);
  mem_.Put<uint16_t>(kTexture + 18, 6);
  // Positions are in sixteenths of a pixel. 29184 / 16 = 1824 is the top of the frame, so y runs
  // from pixel 10 to 30 and x from 256 to 272.
  const float q[8] = {32768, 29184 + 160, 32768 + 256, 29184 + 480, 2048, 512, 4096, 1024};
  Glyph(mem_, 0, q, 0x80FFFFFFu);
  Glyph(mem_, 1, q, 0x80FFFFFFu);
  // A count of zero is accepted quietly and leaves no empty draw behind.
  orve_gfx2_text_quads(kMaterial, kGlyphs, 0);
  EXPECT_EQ(Row().live, 0u);
  const uint64_t before = gfx::State().counters.text_quads;
  orve_gfx2_text_quads(kMaterial, kGlyphs, 2);
  EXPECT_EQ(gfx::State().counters.text_quads, before + 2);
  ASSERT_EQ(Row().live, 1u);
  const std::vector<orve_draw_vertex>& v = Row().draws[0].vertices;
  ASSERT_EQ(v.size(), 12u);
  // x0 32768 / 16 = 2048 at the origin 1792 of a 512-wide frame: pixel 256.
  EXPECT_FLOAT_EQ(v[0].x, 256.0f);
  EXPECT_FLOAT_EQ(v[0].y, 1834.0f - 1824.0f);
  EXPECT_FLOAT_EQ(v[4].x, 272.0f);
  EXPECT_FLOAT_EQ(v[0].s, 0.5f);   // 2048 / 16 / 256
  EXPECT_FLOAT_EQ(v[0].t, 0.5f);   // 512 / 16 / 64
  EXPECT_FLOAT_EQ(v[4].s, 1.0f);
  EXPECT_FLOAT_EQ(v[4].t, 1.0f);
  orve_gfx2_text_quads(kMaterial, kGlyphs, 4097);
  // Only the first of the two 36-byte glyphs fits in memory. The call is refused whole, so the
  // vertex count stays at 12.
  orve_gfx2_text_quads(kMaterial, guest::kMemorySize - 36, 2);
  EXPECT_EQ(Row().draws[0].vertices.size(), 12u);
}

// A coordinate that is not finite would reach the vertices (and every pass that bounds them):
// the call is refused and counted, one damaged float per row.
TEST_F(Sprites, CoordinatesThatAreNotFiniteRefuseTheDraw) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float corners[8] = {0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f};
  const float q[8] = {32768, 29184, 32768 + 256, 29184 + 480, 2048, 512, 4096, 1024};
  const struct {
    const char* label;
    // The guest address of the one float to overwrite. In the last case it lies in the second
    // glyph, so a bad value in a later glyph must also stop the good one before it.
    uint32_t at;  // the damaged float
    float value;
    void (*draw)();
  } cases[] = {
      {"sprite place", kPlace + 8, nan,
       [] { orve_graphics_draw_sprite(kMaterial, 1, kPlace, kUv); }},
      {"sprite texture rectangle", kUv + 4, inf,
       [] { orve_graphics_draw_sprite(kMaterial, 1, kPlace, kUv); }},
      {"turned corner", kCorners + 28, -inf,
       [] { orve_graphics_draw_turned_sprite(kMaterial, 1, kCorners, kUv); }},
      {"strip point", kPoints + 8 * 2 + 4, nan,
       [] { orve_graphics_draw_strip(kMaterial, 3, kPoints, kColours); }},
      {"second glyph's texture corner", kGlyphs + 36 + 20, nan,
       [] { orve_gfx2_text_quads(kMaterial, kGlyphs, 2); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // All inputs are written afresh, because the previous case left its damaged float in memory.
    Rect(kPlace, 0, 0, 0.5f, 0.5f);
    Rect(kUv, 0, 0, 1, 1);
    std::memcpy(mem_.begin() + kCorners, corners, sizeof corners);
    for (uint32_t i = 0; i < 3; ++i) {
      const float p[2] = {float(i), float(2 * i)};
      std::memcpy(mem_.begin() + kPoints + 8 * i, p, 8);
    }
    Glyph(mem_, 0, q, 0x80FFFFFFu);
    Glyph(mem_, 1, q, 0x80FFFFFFu);
    gfx::State().rows.Clear();
    // The same call first succeeds on good data, so the refusal below can only be caused by the
    // float changed in between.
    c.draw();
    ASSERT_EQ(Row().live, 1u) << "drawn whole";
    gfx::State().rows.Clear();
    std::memcpy(mem_.begin() + c.at, &c.value, 4);
    const uint64_t refused = gfx::State().counters.refused.rectangles;
    c.draw();
    EXPECT_EQ(Row().live, 0u);
    // Strips, turned sprites and glyphs share this counter with rectangles, and it rises by one
    // per call.
    EXPECT_EQ(gfx::State().counters.refused.rectangles, refused + 1);
  }
}

TEST_F(Sprites, GlyphHashIsFnv1aOverTheTextureCorners) {
  for (uint32_t i = 0; i < 3; ++i) {
    // Positions and colours also change from glyph to glyph, so a hash that took in bytes outside
    // 16 to 31 would give another value.
    const float q[8] = {float(i), 1, 2, 3, float(16 * i), 32, 48.5f, -64};
    Glyph(mem_, i, q, 0x12345678u * i);
  }
  // Independently: FNV-1a from its own start over bytes 16..31 of each glyph.
  uint64_t want = 0x14650FB0739D0383ull;
  for (uint32_t i = 0; i < 3; ++i) {
    for (uint32_t b = 16; b < 32; ++b) {
      want ^= mem_.begin()[kGlyphs + 36 * i + b];
      // Unsigned 64-bit multiplication wraps, and the hash relies on that.
      want *= 0x100000001B3ull;
    }
  }
  EXPECT_EQ(gfx::GlyphHash(mem_.begin() + kGlyphs, 3), want);
  // With no glyphs there is nothing to mix in, so the start value itself comes back.
  EXPECT_EQ(gfx::GlyphHash(mem_.begin() + kGlyphs, 0), 0x14650FB0739D0383ull);
}

TEST_F(Sprites, TheTextItemKeepsItsFourValues) {
  // The string is kept as a guest address, and the item can still be read after the call has
  // returned.
  orve_gfx2_text_item(0x1234, 1.5f, -2.0f, 0x21);
  const gfx::TextItem& item = gfx::CurrentTextItem();
  EXPECT_EQ(item.string, 0x1234u);
  EXPECT_EQ(item.x, 1.5f);
  EXPECT_EQ(item.y, -2.0f);
  EXPECT_EQ(item.alignment, 0x21u);
}

}  // namespace
}  // namespace qr
