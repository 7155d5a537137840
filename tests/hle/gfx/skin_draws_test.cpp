// The skin draws over guest memory and the recording device: skins not loaded, bone counts, the
// clipped and unclipped forms, non-finite matrices, unreadable lights, submodel counts, the draw
// tag, immediate against deferred builds, and the blend skins' entries, shapes, refused packets
// and shared parts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "game/guest_map.h"
#include "hle/gfx/build_pool.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/renderer_record.h"
#include "hle/gfx/scene_options.h"
#include "hle/gfx/skins.h"
#include "tests/fixtures/env_scope.h"
#include "tests/fixtures/skin_packet.h"
#include "tests/hle/gfx/frame_fixture.h"

namespace qr::gfx {
namespace {

using fixtures::EnvScope;

// Each test sets up a small skin in guest memory, calls the game's draw import on it and checks
// what reached one row of the recorded frame. SkinDraws::SetUp writes the renderer record, world,
// bones, lights and a one-submodel skin record; a test then loads a packet, changes an input and
// draws. A draw's vertices may be built at once or by a pool job, and RowOut gathers them either
// way. BlendSkinDraws keeps that setup and adds a tree of submodels, parts and shapes, which the
// blend draw reads straight from guest memory with no load call before it.
constexpr uint32_t kRecord = 0x200000, kWorld = 0x201000, kBones = 0x202000;
constexpr uint32_t kLights = 0x210000, kSkin = 0x211000, kPacket = 0x220000;
constexpr uint32_t kBlend = 0x230000;
constexpr uint32_t kRow = 2;  // the row of a submodel whose material cannot be read

class SkinDraws : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    MakeDevice();
    testing::ResetSkins();
    testing::ResetSkinDraws();
    State().counters = {};
    State().rows.Clear();
    // The draw reaches the renderer record through this guest word, so the matrices written below
    // count only because it points at kRecord.
    Put32(0x309BE0, kRecord);
    const float ox = GsOriginX(), oy = GsOriginY();
    // Sixteen units make one pixel and the origin is added in the same units: model x = 10 becomes
    // 160 + 16 * ox, which is pixel 10 once the origin is taken off again.
    const float screen[16] = {16, 0, 0, 0, 0, 16, 0, 0, 0, 0, 1, 0, 16 * ox, 16 * oy, 1000, 1};
    Floats(kRecord + kRendererScreen, screen, 16);
    const float clip[16] = {0.25f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1};
    Floats(kRecord + kRendererClip, clip, 16);
    const float scale[4] = {1, 1, 1, 1};
    Floats(kRecord + kRendererClipScale, scale, 4);
    World(1.0f);
    // One matrix more than the 100 bones a draw accepts, so the 101-bone case is refused for its
    // count and not for a matrix that was never written.
    for (uint32_t b = 0; b < 101; ++b) {
      const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      Floats(kBones + 64 * b, m, 16);
    }
    // Lights: no directions, no colours, ambient one half.
    Put32(kLights, kLights + 0x100);
    Put32(kLights + 4, kLights + 0x200);
    Put32(kLights + 8, kLights + 0x300);
    const float ambient[4] = {0.5f, 0.5f, 0.5f, 1};
    Floats(kLights + 0x300, ambient, 4);
    Put32(kSkin + 8, 0);   // no material table
    Put32(kSkin + 20, 1);  // one submodel
  }
  void TearDown() override {
    // Jobs still in the pool must finish before the rows and skins they were queued from are
    // emptied.
    DrainBuilds();
    State().rows.Clear();
    testing::ResetSkins();
    testing::ResetSkinDraws();
    FrameFixture::TearDown();
  }
  void Put32(uint32_t a, uint32_t v) { std::memcpy(At(a), &v, 4); }
  void Floats(uint32_t a, const float* f, size_t n) { std::memcpy(At(a), f, 4 * n); }
  void World(float scale, float tx = 0) {
    const float w[16] = {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, tx, 0, 0, 1};
    Floats(kWorld, w, 16);
  }
  // All loads pass through the same guest buffer, so a later load overwrites the bytes of the one
  // before. A test with several submodels therefore relies on the store having taken what it needs
  // by the time the import returns.
  void LoadSkin(uint32_t skin, int32_t index, int32_t count, const std::vector<uint8_t>& bytes,
                uint32_t declared) {
    std::memcpy(At(kPacket), bytes.data(), bytes.size());
    orve_gfx2_skin_loaded(skin, uint32_t(index), uint32_t(count), kPacket, uint32_t(bytes.size()),
                          declared);
  }
  void DrawSkin(uint32_t bones = 1, uint32_t flags = 1, uint32_t lights = kLights) {
    orve_graphics_draw_skin(kSkin, kBones, bones, kWorld, lights, flags);
  }
  Bucket& Row() { return State().rows.row(kRow); }
  // The row's vertices in order, whether built at once or by a job (waited for).
  std::vector<orve_draw_vertex> RowOut() {
    std::vector<orve_draw_vertex> out;
    // The live count bounds the loop, not the size of the vector, which may be larger.
    for (uint32_t i = 0; i < Row().live; ++i) {
      const Draw& d = Row().draws[i];
      const std::vector<orve_draw_vertex>* v = &d.vertices;
      // A deferred draw keeps its vertices in the job, and they may be read only after Wait has
      // returned.
      if (d.deferred != nullptr) {
        Builds().Wait(*d.deferred);
        v = &d.deferred->vertices;
      }
      out.insert(out.end(), v->begin(), v->end());
    }
    return out;
  }
  size_t RowVertices() { return RowOut().size(); }
  static uint8_t Red(const orve_draw_vertex& v) { return uint8_t(v.colour & 0xFF); }
};

TEST_F(SkinDraws, ASkinNotLoadedCountsAsMissing) {
  DrawSkin();
  EXPECT_EQ(State().counters.models_missing, 1u);
  EXPECT_EQ(Row().live, 0u);
  EXPECT_EQ(g_seamCalls[kDrawSkin] > 0, true);
}

TEST_F(SkinDraws, DrawsTheStripAsTriangles) {
  LoadSkin(kSkin, 0, 1, fixtures::SkinPacketOf(4), 4);
  DrawSkin();
  ASSERT_EQ(Row().live, 1u);
  const Draw& d = Row().draws[0];
  const std::vector<orve_draw_vertex> v = RowOut();
  // A strip of n vertices gives n - 2 triangles written out in full, so 4 vertices make 2
  // triangles and 6 output vertices.
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[2].x, 10.0f) << "model units are pixels from the origin";
  EXPECT_EQ(v[1].y, 10.0f);
  EXPECT_EQ(Red(v[0]), 100) << "ambient one half of 200";
  EXPECT_EQ(d.tag.kind, 2);
  EXPECT_EQ(d.tag.family_or_part, 0u);
  // The skin's address fills the upper 32 bits and the lower half is 0 here, so the id is
  // 0x0021100000000000.
  EXPECT_EQ(d.tag.id, uint64_t(kSkin) << 32) << "the skin's first draw in the picture";
  EXPECT_EQ(State().counters.skins, 1u);
}

// The bone count must lie in 1 to 100. The last world matrix is itself finite, but 3e38 times the
// screen matrix's 16 exceeds the largest float (about 3.4e38), so it is the product that gets the
// draw refused.
TEST_F(SkinDraws, InputsThatDrawNothing) {
  struct Case {
    const char* label;
    uint32_t bones, flags;
    float world_scale;
    bool drawn;
  } cases[] = {
      {"one bone", 1, 1, 1.0f, true},
      {"100 bones", 100, 1, 1.0f, true},
      {"no bones", 0, 1, 1.0f, false},
      {"101 bones", 101, 1, 1.0f, false},
      {"a world making the screen product infinite", 1, 1, 3e38f, false},
  };
  for (const Case& c : cases) {
    testing::ResetSkins();
    State().rows.Clear();
    LoadSkin(kSkin, 0, 1, fixtures::SkinPacketOf(4), 4);
    World(c.world_scale);
    DrawSkin(c.bones, c.flags);
    EXPECT_EQ(Row().live != 0, c.drawn) << c.label;
  }
}

TEST_F(SkinDraws, FlagsOneDrawsUnclipped) {
  // Clip space a quarter of model space: vertices 2 and 3 (x = 10) lie outside; a hundredth: all
  // inside.
  for (float clip : {0.25f, 0.01f}) {
    const float m[16] = {clip, 0, 0, 0, 0, clip, 0, 0, 0, 0, clip, 0, 0, 0, 0, 1};
    Floats(kRecord + kRendererClip, m, 16);
    for (uint32_t flags : {1u, 0u, 2u}) {
      testing::ResetSkins();
      State().rows.Clear();
      LoadSkin(kSkin, 0, 1, fixtures::SkinPacketOf(4), 4);
      DrawSkin(1, flags);
      const size_t expected = flags == 1 || clip < 0.1f ? 6u : 0u;
      EXPECT_EQ(RowVertices(), expected) << "flags " << flags << " clip " << clip;
    }
  }
}

TEST_F(SkinDraws, UnreadableLightsDrawWithFullAmbient) {
  LoadSkin(kSkin, 0, 1, fixtures::SkinPacketOf(4), 4);
  // The block is four floats, so from 0x1FFFFF8 it would end at 0x2000008. The draw goes on with
  // an ambient of one, which leaves the vertex's red of 200 unchanged where one half gave 100.
  Put32(kLights + 8, 0x1FFFFF8);  // the ambient block runs past guest memory
  DrawSkin();
  ASSERT_FALSE(RowOut().empty());
  EXPECT_EQ(Red(RowOut()[0]), 200);
  State().rows.Clear();
  // The first word of this record can still be read, but the pointers at +4 and +8 fall at
  // 0x2000000 and beyond.
  DrawSkin(1, 1, 0x1FFFFFC);  // the lights record itself outside
  ASSERT_FALSE(RowOut().empty());
  EXPECT_EQ(Red(RowOut()[0]), 200);
}

// The count is read from the guest record at each draw, not fixed at load time. Strips of 3, 4 and
// 5 vertices give 3, 6 and 9 output vertices, so each total shows which submodels were drawn; a
// count of 9 stops at the three that were loaded.
TEST_F(SkinDraws, TheRecordsSubmodelCountLimitsTheDraw) {
  LoadSkin(kSkin, 0, 3, fixtures::SkinPacketOf(3), 3);
  LoadSkin(kSkin, 1, 3, fixtures::SkinPacketOf(4), 4);
  LoadSkin(kSkin, 2, 3, fixtures::SkinPacketOf(5), 5);
  struct Case {
    uint32_t count;
    size_t vertices;
  } cases[] = {{1, 3}, {2, 3 + 6}, {3, 3 + 6 + 9}, {9, 3 + 6 + 9}};
  for (const Case& c : cases) {
    State().rows.Clear();
    Put32(kSkin + 20, c.count);
    DrawSkin();
    EXPECT_EQ(RowVertices(), c.vertices) << c.count;
  }
}

TEST_F(SkinDraws, DeferredBuildsGiveTheSameBytes) {
  // Without deferring there would be no job to compare with the immediate build, so the test stops
  // here.
  ASSERT_TRUE(DeferringBuilds());
  LoadSkin(kSkin, 0, 1, fixtures::SkinPacketOf(12), 12);
  std::vector<orve_draw_vertex> immediate;
  {
    EnvScope diag("QR_GFX_DIAG_PRESENT", "1");  // the next picture is diagnosed: built at once
    ResetSceneForTesting();
    ::testing::internal::CaptureStderr();
    DrawSkin();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[qr.gfx.diag] present 1 skin 0x211000 part 0/1 UNCLIPPED joints 1 bucket "
                       "2"),
              std::string::npos)
        << err;
    ASSERT_EQ(Row().live, 1u);
    EXPECT_EQ(Row().draws[0].deferred, nullptr);
    immediate = Row().draws[0].vertices;
  }
  // The diagnosis variable went away with its scope; resetting the scene starts a picture without
  // it, and this draw is handed to the pool.
  ResetSceneForTesting();
  State().rows.Clear();
  DrawSkin();
  ASSERT_EQ(Row().live, 1u);
  DeferredBuild* build = Row().draws[0].deferred;
  ASSERT_NE(build, nullptr);
  Builds().Wait(*build);
  ASSERT_EQ(build->vertices.size(), immediate.size());
  // Two empty results would compare as equal, so the immediate build must hold something.
  ASSERT_FALSE(immediate.empty());
  EXPECT_EQ(std::memcmp(build->vertices.data(), immediate.data(),
                        immediate.size() * sizeof immediate[0]),
            0);
  // Waiting for the job does not count its triangles. The next draw adds the 10 from this
  // 12-vertex strip, while its own 10 are not in the counter yet, hence an increase of 10 and not
  // 20.
  const uint64_t before = State().counters.skin_triangles;
  DrawSkin();  // the finished job's triangles reach the counter at the next draw
  EXPECT_EQ(State().counters.skin_triangles, before + immediate.size() / 3);
}

// ---- blend skins ----------------------------------------------------------------------------

class BlendSkinDraws : public SkinDraws {
 protected:
  void SetUp() override {
    SkinDraws::SetUp();
    Submodels(1);
    // Packet must come before PartRecord, because it stores the byte count that PartRecord writes
    // into the record.
    Packet(kPacket, fixtures::SkinPacket().Batch(fixtures::SkinStripOf(4)).Bytes());
    for (uint32_t s = 0; s < 4; ++s) PartRecord(s, kPacket, 2);
    // Shapes: shape 0 moves every vertex by +2 in x (scale 1), shape 1 by -1 in y.
    std::vector<uint32_t> deltas0(4, 0x00000002), deltas1(4, 0x0000FF00);
    std::memcpy(At(kBlend + 0x900), deltas0.data(), 16);
    std::memcpy(At(kBlend + 0x980), deltas1.data(), 16);
    Put32(kBlend + 0x800, kBlend + 0x900);
    Put32(kBlend + 0x804, kBlend + 0x980);
    Put32(kBlend + 0x840, 4);
    Put32(kBlend + 0x844, 4);
  }
  // n submodels of one part each; submodel s's part record is at kBlend + 0x400 + 64 s.
  void Submodels(uint32_t n) {
    Put32(kBlend + 8, 0);
    Put32(kBlend + 12, kBlend + 0x100);
    Put32(kBlend + 16, n);
    for (uint32_t s = 0; s < n; ++s) {
      Put32(kBlend + 0x100 + 4 * s, kBlend + 0x200 + 8 * s);
      Put32(kBlend + 0x200 + 8 * s, kBlend + 0x300 + 4 * s);
      Put32(kBlend + 0x200 + 8 * s + 4, 1);
      Put32(kBlend + 0x300 + 4 * s, kBlend + 0x400 + 64 * s);
    }
  }
  void PartRecord(uint32_t s, uint32_t packet, uint8_t shapes) {
    const uint32_t p = kBlend + 0x400 + 64 * s;
    Put32(p, kBlend + 0x800);
    Put32(p + 8, kBlend + 0x840);
    Put32(p + 12, packet);
    *At(p + 16) = shapes;
    const float scales[3] = {1, 1, 1};
    Floats(p + 20, scales, 3);
    Put32(p + 36, packet_bytes_);
  }
  void Packet(uint32_t at, const std::vector<uint8_t>& bytes) {
    std::memcpy(At(at), bytes.data(), bytes.size());
    packet_bytes_ = uint32_t(bytes.size());
  }
  // The 64 weights that fit here end at +0xB00, exactly where the indices start, so a longer list
  // would be overwritten by them.
  void Entries(const std::vector<float>& weights, const std::vector<int32_t>& indices) {
    std::memcpy(At(kBlend + 0xA00), weights.data(), 4 * weights.size());
    std::memcpy(At(kBlend + 0xB00), indices.data(), 4 * indices.size());
  }
  void DrawBlend(uint32_t entries, uint32_t flags = 1) {
    orve_graphics_draw_blend_skin(kBlend, kBones, 1, kWorld, kLights, kBlend + 0xA00,
                                  kBlend + 0xB00, entries, flags);
  }
  uint32_t packet_bytes_ = 0;
};

// Entry 0 applies shape 0 at full weight, moving vertex 2 from x = 10 to 12; the other 63 weigh
// nothing, so 1 and 64 entries agree. More than 64 entries refuse the whole draw, and a refused
// draw is not counted, which leaves 3 of the 5.
TEST_F(BlendSkinDraws, EntryCounts) {
  std::vector<float> weights(64, 0.0f);
  std::vector<int32_t> indices(64, 0);
  weights[0] = 1.0f;
  Entries(weights, indices);
  struct Case {
    uint32_t entries;
    bool drawn;
    float x2;  // vertex 2's x (model 10)
  } cases[] = {{0, true, 10}, {1, true, 12}, {64, true, 12}, {65, false, 0}, {0xFFFFFFFF, false, 0}};
  for (const Case& c : cases) {
    State().rows.Clear();
    DrawBlend(c.entries);
    const std::vector<orve_draw_vertex> v = RowOut();
    ASSERT_EQ(!v.empty(), c.drawn) << c.entries;
    if (c.drawn) {
      EXPECT_EQ(v[2].x, c.x2) << c.entries;
    }
  }
  EXPECT_EQ(State().counters.blend_skins, 3u);
}

TEST_F(BlendSkinDraws, ABadShapeIndexSkipsOnlyThatPart) {
  Submodels(2);
  PartRecord(0, kPacket, 2);
  Packet(kPacket + 0x1000, fixtures::SkinPacket().Batch(fixtures::SkinStripOf(5)).Bytes());
  PartRecord(1, kPacket + 0x1000, 1);
  // Shape index 1 exists in the first part, which has two shapes, but not in the second, which has
  // one. The second part's 5-vertex strip would raise the total from 6 to 15 if it were drawn.
  Entries({0.5f}, {1});
  DrawBlend(1);
  EXPECT_EQ(RowVertices(), 6u) << "the part with one shape is not drawn";
  State().rows.Clear();
  // A negative index is out of range for both parts, so nothing at all is drawn.
  Entries({0.5f}, {-1});
  DrawBlend(1);
  EXPECT_EQ(RowVertices(), 0u);
  EXPECT_EQ(BlendSkinParts(kBlend).size(), 2u);
}

TEST_F(BlendSkinDraws, ABadPacketIsLoggedOnceAndStaysSkipped) {
  Packet(kPacket, std::vector<uint8_t>(48, 0xEE));
  // The record is written again so that it carries the new length of 48 bytes, which the log line
  // reports.
  PartRecord(0, kPacket, 2);
  ::testing::internal::CaptureStderr();
  DrawBlend(0);
  DrawBlend(0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[qr.gfx] blend skin 0x230000 submodel 0 part 0: packet not decoded (1; 48 bytes)\n");
  EXPECT_EQ(State().counters.skins_refused, 1u);
  EXPECT_EQ(Row().live, 0u);
}

// Decoded parts are kept by packet, not by submodel: one decode serves both, yet each submodel
// still draws its own 6 vertices.
TEST_F(BlendSkinDraws, SubmodelsSharingAPacketShareOneDecodedPart) {
  Submodels(2);
  PartRecord(0, kPacket, 2);
  PartRecord(1, kPacket, 2);
  DrawBlend(0);
  EXPECT_EQ(BlendSkinParts(kBlend).size(), 1u);
  EXPECT_EQ(State().counters.skins_decoded, 1u);
  EXPECT_EQ(RowVertices(), 12u);
  orve_gfx2_blend_skin_released(kBlend);
  EXPECT_TRUE(BlendSkinParts(kBlend).empty());
}

}  // namespace
}  // namespace qr::gfx
