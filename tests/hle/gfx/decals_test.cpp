// The decal imports over guest records: the fixed words of blocks and UV packets, the decal view
// and types in the VU0 image (entries, counts, non-finite words), ageing into the look record,
// and drawing block chains through the decal program into the material's row.
#include "hle/gfx/decals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/base/bytes.h"
#include "game/guest_map.h"
#include "tests/hle/gfx/program_draw_fixture.h"

namespace qr::gfx {
namespace {

constexpr uint32_t kData = 0x100000, kRenderer = 0x120000, kBlocks = 0x200000;
constexpr uint32_t kPlace = 0x130000, kFrame = 0x130010, kLook = 0x130040;
constexpr uint32_t kView = 0x130100, kSecond = 0x130140, kType = 0x131000;

class Decals : public ProgramDrawFixture {
 protected:
  void SetUp() override {
    ProgramDrawFixture::SetUp();
    // The renderer's matrix: 16 GS units a unit at the GS origin, so that x and y are frame pixels.
    mem_.Put<uint32_t>(guest::kCurrentRenderView, kRenderer);
    Floats(kRenderer + 192, {16, 0, 0, 0, 0, 16, 0, 0, 0, 0, 1, 0, 16 * 1792.0f, 16 * 1824.0f, 0, 1});
    mem_.Put<uint64_t>(kData + 56864, 0xC002400000008008ull);  // the UV packet's tag
    mem_.Put<uint64_t>(kData + 56864 + 8, 0x0000512512512512ull);
    mem_.Put<uint32_t>(kData + 58136, 1);
    mem_.Put<uint32_t>(kData + 56844, kMaterial);
  }
  uint32_t BlockAt(uint32_t i) { return kBlocks + 0x800 * i; }
  // Block i of a chain of n: decal j at (16 + 12 j, 100), half-extents 4 pixels.
  void Chain(uint32_t n, uint32_t key = 0) {
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t b = BlockAt(i);
      orve_graphics_init_decal_block(b);
      mem_.Put<uint32_t>(b + 12, i + 1 < n ? BlockAt(i + 1) : 0);
      for (uint32_t j = 0; j < 32; ++j) {
        Floats(b + 576 + 16 * j, {16.0f + 12.0f * float(j), 100.0f, 1.0f, 0.0f});
        mem_.Put<int16_t>(b + 1104 + 8 * j, 16384);
        mem_.Put<int16_t>(b + 1104 + 8 * (32 + j) + 2, 16384);
        mem_.Put<uint32_t>(b + 1632 + 4 * j, 0x40302010u);
      }
    }
    mem_.Put<uint32_t>(kData + 58116 + 4 * key, BlockAt(0));
  }
  void Planes(float far_x_constant) {
    std::vector<float> far(24, 0.0f), view(24, 0.0f);
    far[4] = 1.0f, far[7] = far_x_constant;  // far plane 1 = (1, 0, 0, c)
    view[1] = 1.0f, view[3] = 2.0f;          // view plane 0 = (0, 1, 0, 2)
    std::memcpy(mem_.begin() + guest::kFarViewPlanes, far.data(), 96);
    std::memcpy(mem_.begin() + guest::kViewPlanes, view.data(), 96);
  }
  void ChunkMatrix(float tx) { Floats(kView, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, tx, 0, 0, 1}); }
  uint32_t Head(uint32_t key) { return mem_.Get<uint32_t>(kData + 58116 + 4 * key); }
};

TEST_F(Decals, InitialisersWriteTheFixedWords) {
  orve_graphics_init_decal_block(kBlocks);
  EXPECT_EQ(mem_.Get<uint32_t>(kBlocks + 572), 0x6C208000u);
  EXPECT_EQ(mem_.Get<uint32_t>(kBlocks + 1100), 0x6D408020u);
  EXPECT_EQ(mem_.Get<uint32_t>(kBlocks + 1628), 0x6E208060u);
  EXPECT_EQ(mem_.Get<uint32_t>(kBlocks + 1772), 0x17000000u);
  orve_graphics_init_decal_uv_packet(kType);
  EXPECT_EQ(mem_.Get<uint64_t>(kType), 0xC002400000008008ull);
  EXPECT_EQ(mem_.Get<uint64_t>(kType + 8), 0x0000512512512512ull);
  orve_graphics_init_decal_block(0x02000000u - 100);  // past the end of guest memory: nothing
}

TEST_F(Decals, ABlockBecomesTheQuadsOfOneDraw) {
  Chain(1);
  orve_graphics_draw_decals(kData);
  ASSERT_EQ(Row().live, 1u);
  const std::vector<orve_draw_vertex>& v = Row().draws[0].vertices;
  ASSERT_EQ(v.size(), 32u * 6);
  // Decal 0 at (16, 100): the strip d (16, 104), a (20, 100), b (12, 100), c (16, 96).
  EXPECT_FLOAT_EQ(v[0].x, 16.0f);
  EXPECT_FLOAT_EQ(v[0].y, 104.0f);
  EXPECT_FLOAT_EQ(v[1].x, 20.0f);
  EXPECT_FLOAT_EQ(v[2].x, 12.0f);
  EXPECT_EQ(v[0].colour, 0x40302010u);
  EXPECT_EQ(State().counters.decal_blocks, 1u);
  EXPECT_EQ(State().counters.decal_quads, 32u);
  for (uint32_t key = 0; key < 4; ++key) EXPECT_EQ(Head(key), 0u) << key;
}

TEST_F(Decals, AChainDrawsItsFirstThirtyTwoBlocks) {
  Chain(40);
  orve_graphics_draw_decals(kData);
  EXPECT_EQ(State().counters.decal_blocks, 32u);
  EXPECT_EQ(State().counters.decal_quads, 32u * 32);
}

TEST_F(Decals, DrawingClearsTheHeadsEvenWhenNothingDraws) {
  struct Case {
    const char* label;
    uint32_t material, wanted;
    bool cleared;
  } cases[] = {
      {"no material", 0, 1, true},
      {"drawing not wanted", kMaterial, 0, false},
  };
  for (const Case& c : cases) {
    Chain(2);
    for (uint32_t key = 0; key < 4; ++key) mem_.Put<uint32_t>(kData + 58116 + 4 * key, BlockAt(0));
    for (uint32_t key = 0; key < 4; ++key) mem_.Put<uint32_t>(kData + 56844 + 4 * key, c.material);
    mem_.Put<uint32_t>(kData + 58136, c.wanted);
    mem_.Put<uint32_t>(kData + 58132, 7);
    orve_graphics_draw_decals(kData);
    EXPECT_EQ(Row().live, 0u) << c.label;
    for (uint32_t key = 0; key < 4; ++key) EXPECT_EQ(Head(key) == 0, c.cleared) << c.label << key;
    EXPECT_EQ(mem_.Get<uint32_t>(kData + 58132), c.wanted ? 7u : 0u) << c.label;
  }
}

TEST_F(Decals, ADeclinedBlockIsCountedAndTheChainGoesOn) {
  Chain(2);
  mem_.Put<uint32_t>(kData + 56864, 0x7FFF);  // a tag whose body cannot be kicked
  ::testing::internal::CaptureStderr();
  orve_graphics_draw_decals(kData);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(State().counters.decals_refused, 2u);
  EXPECT_EQ(Row().live, 0u);
  EXPECT_NE(err.find("[qr.gfx] decal block 0x200000: the program declined"), std::string::npos) << err;
  EXPECT_NE(err.find("[qr.gfx] decal block 0x200800: the program declined"), std::string::npos) << err;
}

TEST_F(Decals, AgeingBeforeAViewGivesThePlaceInGrey) {
  Floats(kPlace, {1.5f, 2.5f, 3.5f, 0.25f});
  for (uint32_t i = 0; i < kDecalLookBytes; ++i) mem_.Put<uint8_t>(kLook + i, 0xEE);
  orve_graphics_age_decal(kPlace, kFrame, 0, kLook);
  EXPECT_EQ(mem_.Get<float>(kLook), 1.5f);
  EXPECT_EQ(mem_.Get<float>(kLook + 12), 0.25f);
  EXPECT_EQ(mem_.Get<uint32_t>(kLook + 16), 0x80808080u);
  for (uint32_t i = 20; i < 32; ++i) EXPECT_EQ(mem_.Get<uint8_t>(kLook + i), 0) << i;
  for (uint32_t i = 32; i < 36; ++i) EXPECT_EQ(mem_.Get<uint8_t>(kLook + i), 0xEE) << i;
  EXPECT_EQ(State().counters.decals_aged, 1u);
}

TEST_F(Decals, ViewsTakeTheirEntryFromTheSecondMatrix) {
  Planes(5.0f);
  ChunkMatrix(2.0f);
  orve_graphics_load_decal_view(kView, 0);
  EXPECT_EQ(testing::DecalMode(), 448u);
  const float* image = testing::DecalImage();
  EXPECT_EQ(image[0], 1.0f);        // far plane 1's normal . column 0
  EXPECT_EQ(image[12], 5.0f - 2.0f);  // its constant less the translation's share
  EXPECT_EQ(image[16 + 4], 1.0f);   // the view plane's y in every lane of quadword 5
  EXPECT_EQ(image[16 + 7], 1.0f);
  EXPECT_EQ(image[28 + 3], 2.0f);
  Floats(kSecond, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1});
  orve_graphics_load_decal_view(kView, kSecond);
  EXPECT_EQ(testing::DecalMode(), 864u);
  EXPECT_EQ(image[44], 10.0f);
  orve_graphics_load_decal_view(kView, 0x02000000u - 8);  // a second matrix outside: plain
  EXPECT_EQ(testing::DecalMode(), 448u);
}

TEST_F(Decals, ATypeLoadsAtMostFifteenEntries) {
  for (uint32_t i = 0; i < 2176 / 4; ++i) mem_.Put<float>(kType + 16 + 4 * i, 7.0f);
  mem_.Put<int32_t>(kType + 1936, 20);
  orve_graphics_load_decal_type(kType);
  const float* image = testing::DecalImage();
  EXPECT_EQ(image[(16 + 15 * 8 - 1) * 4 + 3], 7.0f);  // the last quadword of entry 14
  EXPECT_EQ(image[(16 + 15 * 8) * 4], 0.0f);          // entry 15 is not loaded
  for (uint32_t i = 0; i < 2176 / 4; ++i) mem_.Put<float>(kType + 16 + 4 * i, 9.0f);
  mem_.Put<int32_t>(kType + 1936, 0);
  orve_graphics_load_decal_type(kType);  // a count of 0 loads nothing
  EXPECT_EQ(image[16 * 4], 7.0f);
}

TEST_F(Decals, NonFiniteWordsAreCountedUntilOverwritten) {
  Planes(5.0f);
  ChunkMatrix(std::numeric_limits<float>::infinity());
  orve_graphics_load_decal_view(kView, 0);
  EXPECT_GT(testing::DecalNonFinite(), 0);
  for (int i = 0; i < 3; ++i) orve_graphics_age_decal(kPlace, kFrame, 0, kLook);
  ChunkMatrix(2.0f);
  orve_graphics_load_decal_view(kView, 0);
  EXPECT_EQ(testing::DecalNonFinite(), 0);
  orve_graphics_age_decal(kPlace, kFrame, 0, kLook);
  EXPECT_EQ(DecalsUnclamped(), 0u);  // the clamped form is the only one taken
  EXPECT_EQ(State().counters.decals_aged, 4u);
}

TEST_F(Decals, AgeingWritesTheLookAndCountsCulledDecals) {
  Planes(5.0f);
  ChunkMatrix(0.0f);
  orve_graphics_load_decal_view(kView, 0);
  // Type 0: colour keys (16, 32, 48, 64); size keys x 2, z 4; rate 1.
  for (uint32_t q = 0; q < 8; ++q) Floats(kType + 16 + 16 * q, {16, 32, 48, 64});
  for (uint32_t q = 4; q < 8; ++q) Floats(kType + 16 + 16 * q, {2, 0, 4, 1});
  mem_.Put<int32_t>(kType + 1936, 1);
  orve_graphics_load_decal_type(kType);
  // The view plane and the three empty far planes lie within the radius: the decal is culled.
  Floats(kPlace, {10.0f, 0.0f, 0.0f, 0.0f});
  mem_.Put<int32_t>(kFrame, 32768);
  mem_.Put<int32_t>(kFrame + 24, 32768);
  orve_graphics_age_decal(kPlace, kFrame, 0, kLook);
  EXPECT_EQ(mem_.Get<float>(kLook), 10.0f);
  EXPECT_EQ(mem_.Get<float>(kLook + 12), 1.0f);
  EXPECT_EQ(mem_.Get<uint8_t>(kLook + 16), 16);  // colour key 3, sizes from key 3: x 2, z 4
  EXPECT_EQ(mem_.Get<uint8_t>(kLook + 18), 48);
  EXPECT_EQ(mem_.Get<int16_t>(kLook + 20), -4096);  // corner A x: -size.x / 2 in 1/4096
  EXPECT_EQ(mem_.Get<int16_t>(kLook + 26), 0xF0);  // every plane of the view group
  EXPECT_EQ(State().counters.decals_culled, 1u);
}

}  // namespace
}  // namespace qr::gfx
