// The particle-block imports over guest records: block headers and chains, the render table from
// a look, and drawing chains through the particle program at once or as deferred builds, with the
// continuation's forms counted by the unclamped-mode switch.
#include "hle/gfx/particle_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "hle/gfx/build_pool.h"
#include "tests/fixtures/env_scope.h"
#include "tests/hle/gfx/program_draw_fixture.h"

namespace qr::gfx {
namespace {

using qr::fixtures::EnvScope;

// Guest addresses far enough apart that no record reaches the next; the blocks stand 0x800 apart,
// more than the larger size takes.
constexpr uint32_t kTable = 0x140000, kMatrix = 0x141000, kLook = 0x142000, kList = 0x143000;
constexpr uint32_t kBlocks = 0x300000;

class ParticleBlocks : public ProgramDrawFixture {
 protected:
  void SetUp() override {
    ProgramDrawFixture::SetUp();
    // With 0 the builds run inside the draw call, so a test can read the vertices right after it;
    // -1 leaves the choice to the switches.
    testing::SetParticleDeferral(0);
    orve_graphics_init_particle_render_table(kTable);
    // Every entry: A = centre + (4, 4) pixels, D = centre + (2, 2), the offset (1, 1).
    for (uint32_t k = 0; k < 64; ++k) {
      // The values are sixteenths of a pixel: 64 is 4 pixels, 32 is 2 and 16 is 1. They go over
      // what the initialisation wrote, so it has to come first.
      Floats(kTable + 112 + 32 * k, {64, 64, 16, 16, 32, 32, 0, 0});
    }
    // Scales by 16 into sixteenths and moves to the GS origin (1792, 1824): x = 10 becomes 160 +
    // 28672, which lowers to pixel 10 again.
    Floats(kMatrix, {16, 0, 0, 0, 0, 16, 0, 0, 0, 0, 1, 0, 16 * 1792.0f, 16 * 1824.0f, 0, 1});
  }
  // A case starts as the set-up leaves the front: reset, drawing on the test's own device (a
  // device the front made for itself after a bare reset would outlive the test).
  void StartCase() {
    Reset();
    testing::SetDevice(device_);
  }
  uint32_t BlockAt(uint32_t i) { return kBlocks + 0x800 * i; }
  // n blocks chained in order; particle j of each at (10 + 8 j, 50), born at 0, age rate 1.
  void Blocks(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t b = BlockAt(i);
      orve_graphics_init_particle_block(b, 0);
      for (uint32_t j = 0; j < 32; ++j) {
        // The particles start after 32 bytes of header and take 32 bytes each, so the 32 of them
        // end at 1056, where the header test finds the closing word.
        Floats(b + 32 + 32 * j, {10.0f + 8.0f * float(j), 50.0f, 0.0f, 0.0f, 0, 0, 0, 1.0f});
      }
      mem_.Put<uint32_t>(kList + 4 * i, b);
    }
    orve_graphics_chain_particle_blocks(kList, n);
  }
  void Draw(uint32_t material = kMaterial) {
    // Only the first block is named; the rest are reached through the links in their headers.
    orve_graphics_draw_particle_block(BlockAt(0), kTable, kMatrix, material, 1.0f);
  }
};

TEST_F(ParticleBlocks, HeadersOfBothSizes) {
  orve_graphics_init_particle_block(BlockAt(0), 0);
  orve_graphics_init_particle_block(BlockAt(1), 1);
  struct Case {
    uint32_t block, offset;
    uint64_t value;
    int bytes;
  } cases[] = {
      {BlockAt(0), 0, 0x60000042, 4}, {BlockAt(0), 12, 0x6C418000, 4},
      {BlockAt(0), 16, 0x9002400000008008ull, 8}, {BlockAt(0), 24, 0x535353513ull, 8},
      {BlockAt(0), 1056, 0x17000000, 4}, {BlockAt(1), 0, 0x6000001A, 4},
      {BlockAt(1), 12, 0x6C198000, 4}, {BlockAt(1), 16, 0xD002400000008006ull, 8},
      {BlockAt(1), 24, 0x5252152152512ull, 8}, {BlockAt(1), 428, 0x17000000, 4},
  };
  for (const Case& c : cases) {
    // Reads as many bytes as the case says, since a four-byte field read as eight would bring its
    // neighbour along.
    const uint64_t got = c.bytes == 8 ? mem_.Get<uint64_t>(c.block + c.offset)
                                      : mem_.Get<uint32_t>(c.block + c.offset);
    EXPECT_EQ(got, c.value) << std::hex << c.block << " +" << std::dec << c.offset;
  }
}

TEST_F(ParticleBlocks, ChainsLinkInOrderAndBadCountsChangeNothing) {
  for (uint32_t i = 0; i < 3; ++i) {
    orve_graphics_init_particle_block(BlockAt(i), 0);
    // A recognisable link in each block, so that a call which touches one it should not is seen.
    mem_.Put<uint32_t>(BlockAt(i) + 4, 0xABCD0);
    mem_.Put<uint32_t>(kList + 4 * i, BlockAt(i));
  }
  // All three blocks, 3 * 0x800 bytes, so a refused count is checked against every byte and not
  // just the headers.
  const std::vector<uint8_t> before(mem_.begin() + kBlocks, mem_.begin() + kBlocks + 0x1800);
  for (uint32_t count : {0u, 4097u}) {
    orve_graphics_chain_particle_blocks(kList, count);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), mem_.begin() + kBlocks)) << count;
  }
  // The block starts as a linking one, so the one-block chain has to turn its tag back into a
  // returning one and clear the link.
  mem_.Put<uint32_t>(BlockAt(0), 0x20000042);  // id 2
  orve_graphics_chain_particle_blocks(kList, 1);
  EXPECT_EQ(mem_.Get<uint32_t>(BlockAt(0)), 0x60000042u);
  EXPECT_EQ(mem_.Get<uint32_t>(BlockAt(0) + 4), 0u);
  EXPECT_EQ(mem_.Get<uint32_t>(BlockAt(1) + 4), 0xABCD0u);  // the others untouched
  // The first two tags now link, each with the next block's address in its second word, and the
  // last one returns.
  orve_graphics_chain_particle_blocks(kList, 3);
  EXPECT_EQ(mem_.Get<uint32_t>(BlockAt(0)), 0x20000042u);
  EXPECT_EQ(mem_.Get<uint32_t>(BlockAt(0) + 4), BlockAt(1));
  EXPECT_EQ(mem_.Get<uint32_t>(BlockAt(1) + 4), BlockAt(2));
  EXPECT_EQ(mem_.Get<uint32_t>(BlockAt(2)), 0x60000042u);
  // Cuts the chain at the first block: its tag returns again and its link is zero.
  orve_graphics_end_particle_block(BlockAt(0));
  EXPECT_EQ(mem_.Get<uint32_t>(BlockAt(0)), 0x60000042u);
  EXPECT_EQ(mem_.Get<uint32_t>(BlockAt(0) + 4), 0u);
}

TEST_F(ParticleBlocks, TheRenderTableFromALook) {
  // The 18 leading words hold 100 to 117, so a value in the table names the word it came from.
  for (uint32_t i = 0; i < 18; ++i) mem_.Put<uint32_t>(kLook + 4 * i, 100 + i);
  for (uint32_t j = 0; j < 64; ++j) {
    // The low byte of each word is left zero to show where the colour bytes land. The 64 entries
    // start at 18 * 4 = 72 and take 28 bytes each, the last four being the colour.
    for (uint32_t w = 0; w < 6; ++w) mem_.Put<uint32_t>(kLook + 72 + 28 * j + 4 * w, 0x11111100u * (w + 1));
    mem_.Put<uint32_t>(kLook + 96 + 28 * j, 0x44332211u);
  }
  // This is the low byte of word 5, written after the loop filled that word; 0 selects the short
  // form, which spreads words 0 to 4 over the table.
  mem_.Put<uint8_t>(kLook + 20, 0);
  orve_graphics_write_particle_render_table(kTable, kLook);
  const auto word = [&](uint32_t i) { return mem_.Get<uint32_t>(kTable + 4 * i); };
  EXPECT_EQ(word(5), 100u);
  // Word 1 of the look goes to two places, 16 and 20.
  EXPECT_EQ(word(16), 101u);
  EXPECT_EQ(word(20), 101u);
  EXPECT_EQ(word(17), 102u);
  EXPECT_EQ(word(22), 103u);
  EXPECT_EQ(word(23), 104u);
  EXPECT_EQ(word(24), 0u);
  // Entry 1: six words with the colour bytes in the low bytes of the first four.
  EXPECT_EQ(word(36), 0x11111111u);
  EXPECT_EQ(word(37), 0x22222222u);
  EXPECT_EQ(word(39), 0x44444444u);
  EXPECT_EQ(word(40), 0x55555500u);
  EXPECT_EQ(word(3), 0x6C020053u);  // the fixed words stay
  mem_.Put<uint8_t>(kLook + 20, 1);  // the whole words 6..17
  orve_graphics_write_particle_render_table(kTable, kLook);
  // In the long form words 6 to 17 go to 16 to 27 in order, so 106 comes first and 117 last.
  EXPECT_EQ(word(16), 106u);
  EXPECT_EQ(word(27), 117u);
}

TEST_F(ParticleBlocks, ABlockBecomesOneParticleDraw) {
  Blocks(1);
  Draw();
  ASSERT_EQ(Row().live, 1u);
  const gfx::Draw& d = Row().draws[0];
  EXPECT_EQ(d.particle, 1);
  // Each of the 32 particles is a strip of four corners, so two triangles or six vertices: 192 in
  // all, and 64 triangles.
  ASSERT_EQ(d.vertices.size(), 32u * 6);
  // Particle 0 at (10, 50): the strip A (14, 54), B (11, 51), C (15, 55), D (12, 52).
  EXPECT_FLOAT_EQ(d.vertices[0].x, 14.0f);
  EXPECT_FLOAT_EQ(d.vertices[0].y, 54.0f);
  EXPECT_FLOAT_EQ(d.vertices[1].x, 11.0f);
  EXPECT_FLOAT_EQ(d.vertices[2].x, 15.0f);
  // The draw call also writes into the guest's own table, so a table is not unchanged after a
  // draw.
  EXPECT_EQ(mem_.Get<float>(kTable + 16), 0.5f);
  EXPECT_EQ(mem_.Get<float>(kTable + 28), 1.0f);
  EXPECT_EQ(State().counters.particle_blocks, 1u);
  EXPECT_EQ(State().counters.particle_triangles, 64u);
}

TEST_F(ParticleBlocks, AReturnTagEndsTheChain) {
  Blocks(5);
  mem_.Put<uint32_t>(BlockAt(2), 0x60000042);  // the third block returns; its address stays
  Draw();
  // The tag decides and not the link left behind it; the returning block itself is still drawn,
  // which makes three of the five.
  EXPECT_EQ(State().counters.particle_blocks, 3u);
}

TEST_F(ParticleBlocks, AMaterialWithoutAShaderDrawsInRowTwentyFour) {
  Blocks(1);
  Draw(kBareMaterial);
  EXPECT_EQ(Row().live, 0u);
  EXPECT_EQ(Row(24).live, 1u);
}

TEST_F(ParticleBlocks, ADeclinedBlockEndsTheChainAndKeepsTheEarlierDraws) {
  Blocks(3);
  mem_.Put<uint32_t>(BlockAt(1) + 16, 0x7FFF);  // its tag's body cannot be kicked
  ::testing::internal::CaptureStderr();
  Draw();
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The first block counts as drawn, the second as refused, and the third is never reached.
  EXPECT_EQ(State().counters.particle_blocks, 1u);
  EXPECT_EQ(State().counters.particles_refused, 1u);
  ASSERT_EQ(Row().live, 1u);
  EXPECT_EQ(Row().draws[0].vertices.size(), 32u * 6);
  EXPECT_NE(err.find("[qr.gfx] particle block 0x300800: the program declined"), std::string::npos) << err;
}

TEST_F(ParticleBlocks, TheUnclampedSwitchChoosesTheFormAndItsCount) {
  struct Case {
    const char* value;
    // Two blocks a case. With "0" neither form is counted although both blocks are drawn; unset
    // uses the unclamped form, and "2" also compares each block.
    uint64_t unclamped, clamped, compared;
  } cases[] = {{"0", 0, 0, 0}, {nullptr, 2, 0, 0}, {"2", 2, 0, 2}};
  for (const Case& c : cases) {
    // Set before StartCase, so that the reset front reads the new value.
    EnvScope mode("QR_GFX_PARTICLE_UNCLAMPED", c.value);
    StartCase();
    // Set again so that the build does not depend on what the reset leaves of the fixture's
    // choice.
    testing::SetParticleDeferral(0);
    Blocks(2);
    Draw();
    const char* label = c.value != nullptr ? c.value : "unset";
    EXPECT_EQ(testing::ParticleBlocksUnclamped(), c.unclamped) << label;
    EXPECT_EQ(testing::ParticleBlocksClamped(), c.clamped) << label;
    EXPECT_EQ(testing::ParticleBlocksCompared(), c.compared) << label;
    EXPECT_EQ(testing::ParticleBlocksDiffering(), 0u) << label;
    EXPECT_EQ(State().counters.particle_blocks, 2u) << label;
  }
  // One infinite matrix element makes both blocks take the clamped form, though the switch still
  // allows the other. The chain of the last case is still in guest memory and is drawn again.
  Floats(kMatrix, {std::numeric_limits<float>::infinity()});  // the plain form is not allowed
  StartCase();
  testing::SetParticleDeferral(0);
  Draw();
  EXPECT_EQ(testing::ParticleBlocksUnclamped(), 0u);
  EXPECT_EQ(testing::ParticleBlocksClamped(), 2u);
  // Two blocks over 2.0 presents give 1.0 a present.
  EXPECT_EQ(ParticleCensusLine(2.0),
            "[qr.gfx.lusk] particle builds per present: blocks 1.0 by the emitter's form: unclamped "
            "0.0, clamped 1.0 (QR_GFX_PARTICLE_UNCLAMPED 1)\n");
}

TEST_F(ParticleBlocks, TheFullImageFormDrawsTheSameTriangles) {
  Blocks(2);
  Draw();
  ASSERT_EQ(Row().live, 1u);
  // A copy, because StartCase clears the row the vertices live in.
  const std::vector<orve_draw_vertex> plain = Row().draws[0].vertices;
  StartCase();
  testing::SetParticleDeferral(0);
  SetParticleFull(true);
  Draw();
  ASSERT_EQ(Row().live, 1u);
  const std::vector<orve_draw_vertex>& full = Row().draws[0].vertices;
  ASSERT_EQ(full.size(), plain.size());
  // The bytes are compared, which is stricter than equality of floats: even a zero of the other
  // sign would show.
  EXPECT_EQ(std::memcmp(full.data(), plain.data(), full.size() * sizeof full[0]), 0);
  EXPECT_EQ(testing::ParticleBlocksUnclamped() + testing::ParticleBlocksClamped(), 0u);
}

class DeferredParticleBlocks : public ParticleBlocks {
 protected:
  // As a member it is built before SetUp runs and restored after TearDown, so the thread count
  // holds for the whole test.
  EnvScope threads_{"QR_GFX_BUILD_THREADS", "2"};
};

TEST_F(DeferredParticleBlocks, ChainsAreBuiltOnThePoolUnlessAPictureIsDiagnosed) {
  for (const char* diag : {static_cast<const char*>(nullptr), "99"}) {
    EnvScope scope("QR_GFX_DIAG_PRESENT", diag);
    StartCase();
    testing::SetParticleDeferral(-1);
    // Deferring is on in both cases, so the diagnosis switch alone makes the difference below.
    ASSERT_TRUE(DeferringBuilds());
    Blocks(2);
    Draw();
    ASSERT_EQ(Row().live, 1u) << (diag ? diag : "unset");
    const gfx::Draw& d = Row().draws[0];
    EXPECT_EQ(State().counters.particle_blocks, 2u);
    if (diag == nullptr) {
      ASSERT_NE(d.deferred, nullptr);
      EXPECT_EQ(d.deferred->particle, 1);
      // The pool may still be writing, so the vertices and runs are not to be read before this
      // returns.
      Builds().Wait(*d.deferred);
      EXPECT_EQ(d.deferred->vertices.size(), 2u * 32 * 6);
      // One run a block, 32 * 6 = 192 vertices each, so the blocks stay separable inside the one
      // Draw.
      EXPECT_EQ(d.deferred->runs, (std::vector<uint32_t>{192, 192}));
    } else {
      EXPECT_EQ(d.deferred, nullptr);
      EXPECT_EQ(d.vertices.size(), 2u * 32 * 6);
    }
  }
}

TEST_F(ParticleBlocks, DistortionBlocksAreSaidOnce) {
  ::testing::internal::CaptureStderr();
  // Small numbers stand where guest addresses would go; the call only logs, and the second one
  // adds no line.
  orve_graphics_draw_distortion_block(1, 2, 3, 4, 0, 0, 0);
  orve_graphics_draw_distortion_block(1, 2, 3, 4, 0, 0, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[qr.gfx] DrawDistortionBlock: the distorting hexagons (the frame as their texture) are "
            "not drawn yet\n");
  EXPECT_EQ(Row().live, 0u);
}

}  // namespace
}  // namespace qr::gfx
