// The model store: the packet walker's refusals and strip rules, loads through the game's import
// over guest memory, part-count changes, releases, the cache, the savestate sources and replay,
// and the capped log lines.
#include "hle/gfx/model_parts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hle/gfx/gfx.h"
#include "hle/gfx/part_meshes.h"
#include "hle/imports/seam.h"
#include "tests/fixtures/env_scope.h"
#include "tests/fixtures/mesh_packet.h"
#include "tests/hle/gfx/frame_fixture.h"

namespace qr::gfx {
namespace {

using fixtures::FloatBits;

// VIF codes.
uint32_t Unpack(uint32_t vn, uint32_t vl, uint32_t n, uint32_t addr) {
  // The command sits in the top byte, the element count in bits 16 to 23 and the address below
  // them, so V3(5, 3) gives 0x68050003. The count is masked to 8 bits, so 256 would be written as
  // 0.
  return (0x60u | vn << 2 | vl) << 24 | (n & 0xFF) << 16 | addr;
}
uint32_t V3(uint32_t n, uint32_t addr) { return Unpack(2, 0, n, addr); }
constexpr uint32_t kMscal = 0x14000000, kMscalf = 0x15000000, kMscnt = 0x17000000;

// A DMA tag of `id` followed by `data` padded to quadwords (QWC counts them).
void Tag(std::vector<uint32_t>& w, uint32_t id, std::vector<uint32_t> data, uint32_t vif0 = 0,
         uint32_t vif1 = 0) {
  while (data.size() % 4 != 0) data.push_back(0);
  // The first word holds the quadword count of the data, without the tag's own 16 bytes, and the
  // id in its top bits. The last two words are the VIF codes carried in the tag. The zeros used as
  // padding read as VIF NOPs.
  w.insert(w.end(), {uint32_t(data.size() / 4) | id << 28, 0, vif0, vif1});
  w.insert(w.end(), data.begin(), data.end());
}

// A V3-32 positions unpack of n vertices at (i, 0, i & 1) to `addr`.
void Positions(std::vector<uint32_t>& d, uint32_t n, uint32_t addr = 3) {
  // One code word and then three words per vertex: n = 3 gives 10 words, which Tag pads to 12.
  d.push_back(V3(n, addr));
  for (uint32_t i = 0; i < n; ++i) {
    d.insert(d.end(), {FloatBits(float(i)), 0, FloatBits(float(i & 1))});
  }
}

std::vector<uint8_t> Bytes(const std::vector<uint32_t>& w) { return fixtures::Bytes(w); }

// Folds the result into one string, so a table can compare success and each refusal reason in the
// same way.
std::string Decode(const std::vector<uint8_t>& b, Part& part) {
  std::string reason;
  return DecodePacket(b.data(), int32_t(b.size()), part, &reason) ? "ok" : reason;
}

TEST(ModelPacket, RefusalReasons) {
  struct Case {
    const char* label;
    std::vector<uint32_t> words;
    size_t cut;  // bytes taken off the end
    std::string expected;
  };
  std::vector<Case> cases;
  {
    std::vector<uint32_t> w;
    Tag(w, 7, {});
    cases.push_back({"one end tag with two NOPs", w, 0, "no strips"});
    cases.push_back({"15 bytes", w, 1, "size"});
  }
  {
    std::vector<uint32_t> w;
    Tag(w, 7, {}, 0, 0);
    w.push_back(0);
    w.push_back(0);
    // 16 + 8 - 2 = 22 bytes: long enough for a tag, but not a whole number of words.
    cases.push_back({"not a multiple of 4", w, 2, "size"});
  }
  {
    std::vector<uint32_t> w;
    std::vector<uint32_t> d;
    Positions(d, 3);
    Tag(w, 7, d);
    // The count is in the low bits, so adding 1 turns 3 quadwords into 4 while the packet still
    // holds 3.
    w[0] += 1;  // one quadword more than the packet holds
    cases.push_back({"QWC past the end", w, 0, "tag overruns"});
  }
  {
    std::vector<uint32_t> w;
    Tag(w, 7, {0x08000000});
    cases.push_back({"unknown VIF code", w, 0, "vif code"});
  }
  {
    std::vector<uint32_t> w;
    // In the VIF formats VL 3 is defined for four components only, so with three there is no
    // element size to step by.
    Tag(w, 7, {Unpack(2, 3, 4, 0), 0, 0, 0});
    cases.push_back({"V3 with VL 3", w, 0, "unpack format"});
  }
  {
    std::vector<uint32_t> w;
    // Five V3-32 elements need 15 words; the data is padded to 8 words, and 7 of them follow the
    // code.
    Tag(w, 7, {V3(5, 3), 0, 0, 0, 0, 0, 0});
    cases.push_back({"positions past the tag's data", w, 0, "unpack overruns"});
  }
  for (const Case& c : cases) {
    std::vector<uint8_t> b = Bytes(c.words);
    // The cut is made on bytes, since whole words could not give sizes such as 15 or 22.
    b.resize(b.size() - c.cut);
    Part part;
    EXPECT_EQ(Decode(b, part), c.expected) << c.label;
    // A refused packet must not leave a part that would be drawn.
    EXPECT_EQ(part.drawable, 0) << c.label;
  }
}

TEST(ModelPacket, SkipsPastTheirStreamEndItsParse) {
  // A DIRECT in the tag's two VIF codes would take 4 words the 8 bytes do not hold; an MPG in the
  // data counts more words than the tag carries. Both end their stream's parse; what came first
  // still decodes.
  std::vector<uint32_t> d;
  Positions(d, 3);
  d.push_back(kMscal);
  // The data is padded to 16 words, so 4 are left after this code while it asks for 10. Were the
  // next word read as a code, its 200 elements would give "unpack overruns" in place of "ok".
  d.push_back(0x4A050000);  // MPG of 5 x 2 words
  d.push_back(V3(200, 3));  // inside the MPG's count: never read as a code
  std::vector<uint32_t> w;
  Tag(w, 6, d, 0x50000001, 0);
  Part part;
  EXPECT_EQ(Decode(Bytes(w), part), "ok");
  ASSERT_EQ(part.strips.size(), 1u);
  EXPECT_EQ(part.vertex_count, 3u);
}

// Two tags give strips of 4, 2 and 3 vertices. Positions at address 3 open a strip, and the
// unpacks that follow at other addresses belong to the strip then open, so the order of the pushes
// below matters.
TEST(ModelPacket, StripRules) {
  std::vector<uint32_t> d;
  Positions(d, 4);
  d.push_back(Unpack(3, 0, 1, 4));  // a single V4-32: skipped
  d.insert(d.end(), {FloatBits(0.5f), FloatBits(0.5f), FloatBits(2.0f), 0x8001});
  d.push_back(kMscalf);             // does not end the strip
  d.push_back(kMscnt);              // nor does this
  Positions(d, 3, 5);               // normals: the strip has positions, ADDR 5
  Positions(d, 4, 5);               // replaces them: one per vertex now
  Positions(d, 2);                  // ADDR 3 again: a new strip of 2
  d.push_back(kMscal);
  std::vector<uint32_t> w;
  Tag(w, 1, d);  // cnt: the next tag follows
  std::vector<uint32_t> d2;
  Positions(d2, 3);
  d2.push_back(Unpack(3, 0, 3, 4));
  for (uint32_t i = 0; i < 3; ++i) {
    // s is 0.25, t a NaN and q infinity. In the fourth word bit 15 is the ADC flag and the low
    // byte the alpha: 0x8007 gives adc 1 and alpha 7, and 9 gives adc 0.
    d2.insert(d2.end(), {FloatBits(0.25f), 0x7FC00000u, 0x7F800000u, i == 1 ? 0x8000u | 7 : 9});
  }
  // V4-8 packs a vertex's colour into one word, so three words give the strip of 3 one colour per
  // vertex.
  d2.push_back(Unpack(3, 2, 3, 6));  // colours
  d2.insert(d2.end(), {0x11223344, 0x55667788, 0x99AABBCC});
  Tag(w, 7, d2);
  Part part;
  ASSERT_EQ(Decode(Bytes(w), part), "ok");
  ASSERT_EQ(part.strips.size(), 3u);
  EXPECT_EQ(part.vertex_count, 9u);
  EXPECT_EQ(part.triangles, 2u + 1u) << "the strip of 2 adds none";
  const auto& a = part.strips[0];
  ASSERT_EQ(a.size(), 4u);
  // The single V4-32 was skipped, so this strip has the defaults: s 0, q 1 and colour 128.
  EXPECT_EQ(a[1].texture[0], 0.0f);
  EXPECT_EQ(a[1].texture[2], 1.0f);
  EXPECT_EQ(a[1].colour[0], 128);
  EXPECT_EQ(part.normals[0].size(), 4u);
  EXPECT_TRUE(part.colours[0].empty());
  EXPECT_EQ(part.strips[1].size(), 2u);
  const auto& c = part.strips[2];
  EXPECT_EQ(c[1].texture[0], 0.25f);
  EXPECT_EQ(c[1].texture[1], 0.0f) << "NaN t becomes 0";
  EXPECT_EQ(c[1].texture[2], 1.0f) << "infinite q becomes 1";
  EXPECT_EQ(c[1].colour[3], 7);
  EXPECT_EQ(c[1].adc, 1);
  EXPECT_EQ(c[0].adc, 0);
  ASSERT_EQ(part.colours[2].size(), 3u);
  EXPECT_EQ(part.colours[2][1], 0x55667788u);
  EXPECT_TRUE(part.normals[2].empty());
}

TEST(ModelPacket, ReadsTheGamesStrictPackets) {
  // Normals and colours are asked for on the first strip. The two strips give 3 + 1 = 4 triangles.
  fixtures::MeshStripSpec s = fixtures::SimpleStrip(5);
  s.normals = true;
  s.colours = true;
  const auto b = fixtures::MeshPacket({s, fixtures::SimpleStrip(3)});
  Part part;
  ASSERT_EQ(Decode(b, part), "ok");
  ASSERT_EQ(part.strips.size(), 2u);
  EXPECT_EQ(part.vertex_count, 8u);
  EXPECT_EQ(part.triangles, 4u);
  EXPECT_EQ(part.normals[0].size(), 5u);
  EXPECT_EQ(part.colours[0].size(), 5u);
  EXPECT_EQ(part.strips[0][3].position[2], 9.0f);
  EXPECT_EQ(part.strips[0][3].colour[0], 4);
}

// Drives the model store through the game's import calls. The store and the part meshes live
// outside the fixture, so both are emptied before and after each test; the counters are zeroed
// before it so that exact counts can be expected.
class ModelStoreTest : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    testing::ResetModels();
    testing::ResetPartMeshes();
    State().counters = {};
  }
  void TearDown() override {
    testing::ResetModels();
    testing::ResetPartMeshes();
    FrameFixture::TearDown();
  }
  // Puts `bytes` at guest address `at` and announces them as part `part` of `count`.
  void Load(uint32_t model, uint32_t part, uint32_t count, const std::vector<uint8_t>& bytes,
            uint32_t declared = 0, uint32_t at = 0x300000) {
    // Loads share one guest address by default, so each overwrites the previous packet. The
    // sources compared later can match only if the store took its own copy of the bytes.
    std::memcpy(At(at), bytes.data(), bytes.size());
    orve_gfx2_model_loaded(model, part, count, at, uint32_t(bytes.size()), declared);
  }
  // n must be 3 or more for a part that draws; a strip of 2 decodes but is then refused by
  // Prepare.
  static std::vector<uint8_t> Good(uint32_t n = 4) {
    return fixtures::MeshPacket({fixtures::SimpleStrip(n)});
  }
};

TEST_F(ModelStoreTest, LoadsDecodesAndPrepares) {
  ::testing::internal::CaptureStderr();
  Load(0x4000, 1, 2, Good(), 4);
  Load(0x4000, 0, 2, fixtures::MeshPacket({fixtures::SimpleStrip(2)}));  // Prepare refuses
  orve_gfx2_model_loaded(0x4000, 0, 2, 0x1FFFFFF, 3, 0);  // past guest memory: no packet
  orve_gfx2_model_loaded(0x4000, 2, 2, 0x300000, 64, 4);  // index past the count: ignored
  orve_gfx2_model_loaded(0x4000, 0, 5000, 0x300000, 64, 4);  // count above 4096: ignored
  const std::string err = ::testing::internal::GetCapturedStderr();
  Model* m = FindModel(0x4000);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->parts.size(), 2u);
  EXPECT_EQ(m->parts[1].drawable, 1);
  EXPECT_EQ(m->parts[1].prepared.vertex_count, 4u);
  EXPECT_EQ(m->sources[1].declared, 4u);
  EXPECT_EQ(m->sources[1].bytes, Good());
  EXPECT_EQ(m->parts[0].drawable, 0);
  EXPECT_EQ(m->sources[0].bytes, fixtures::MeshPacket({fixtures::SimpleStrip(2)}))
      << "a load without a packet keeps the last one received";
  // Of the five calls one decodes, the strip of 2 and the load without a packet are refused, and
  // the two ignored calls touch neither counter.
  EXPECT_EQ(State().counters.models_decoded, 1u);
  EXPECT_EQ(State().counters.models_refused, 2u);
  EXPECT_NE(err.find("[qr.gfx] model 0x4000 submodel 0/2: geometry refused by the engine (2; 1 "
                     "strips, 2 vertices)"),
            std::string::npos)
      << err;
  // No packet was read, so the reason before the semicolon is empty while the announced size is
  // still printed.
  EXPECT_NE(err.find("[qr.gfx] model 0x4000 submodel 0/2: packet not decoded (; 3 bytes, 0 "
                     "vertices)"),
            std::string::npos)
      << err;
}

TEST_F(ModelStoreTest, ANewPartCountDropsEveryEarlierPart) {
  Load(0x5000, 0, 3, Good());
  Load(0x5000, 2, 3, Good());
  // Going from 3 parts to 2 starts the model over: part 0 comes from this load, and part 1 stays
  // empty because no load under the new count has brought it.
  Load(0x5000, 0, 2, Good(5));
  Model* m = FindModel(0x5000);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->parts.size(), 2u);
  EXPECT_EQ(m->parts[0].vertex_count, 5u);
  EXPECT_EQ(m->parts[1].drawable, 0);
  EXPECT_TRUE(m->sources[1].bytes.empty());
  // Part 1 has received no bytes, so it is not listed as a source.
  EXPECT_EQ(ModelSources().size(), 1u);
}

TEST_F(ModelStoreTest, ReleaseAndTheCache) {
  EXPECT_EQ(FindModel(0), nullptr);
  EXPECT_EQ(FindModel(0x6000), nullptr);
  orve_gfx2_model_released(0x6000);  // never loaded: nothing changes
  EXPECT_TRUE(Models().empty());
  // Two ids of one cache slot: 0x10 and 0x400010 share ((id >> 4) ^ (id >> 13)) & 511 = 1.
  Load(0x10, 0, 1, Good());
  Load(0x400010, 0, 1, Good(5));
  Model* a = FindModel(0x10);
  Model* b = FindModel(0x400010);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  // The lookups alternate, so each id is asked for after the other has used the slot. A cache that
  // checked the slot without the id would return the wrong model here.
  EXPECT_EQ(FindModel(0x10), a) << "found in the second entry";
  EXPECT_EQ(FindModel(0x400010), b);
  // The release must also drop the cached entry for 0x10, or the next lookup would return a model
  // that is gone, and it must leave the other id of the slot alone.
  orve_gfx2_model_released(0x10);
  EXPECT_EQ(FindModel(0x10), nullptr);
  EXPECT_EQ(FindModel(0x400010), b);
  Load(0x10, 0, 2, Good());
  ASSERT_NE(FindModel(0x10), nullptr);
  EXPECT_EQ(FindModel(0x10)->parts.size(), 2u) << "a load after a release starts anew";
}

TEST_F(ModelStoreTest, ReleaseWithoutDrainingRetiresTheStorage) {
  // Set before ResetModels, so the store starts over with the variable in place.
  fixtures::EnvScope drain("QR_GFX_MODEL_DRAIN", "0");
  testing::ResetModels();
  Load(0x7000, 0, 1, Good());
  // The list is compared with its size at this point, so entries already there do not matter.
  const size_t before = State().retired.size();
  orve_gfx2_model_released(0x7000);
  EXPECT_EQ(FindModel(0x7000), nullptr);
  EXPECT_EQ(State().retired.size(), before + 1);
  orve_gfx2_model_released(0x7000);
  EXPECT_EQ(State().retired.size(), before + 1) << "nothing left to retire";
  // The list outlives the test, so the retired storage is dropped here.
  State().retired.clear();
}

TEST_F(ModelStoreTest, ReplayRestoresPartsAndSourcesAndKeepsTheCounters) {
  ::testing::internal::CaptureStderr();
  Load(0x8000, 0, 2, Good());
  // Sixteen bytes pass the size check but do not decode. They are still kept as a source, which is
  // how the same failure can come back in the replay.
  Load(0x8000, 1, 2, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
  Load(0x9000, 0, 1, Good(6), 6);
  ::testing::internal::GetCapturedStderr();
  const auto sources = ModelSources();
  ASSERT_EQ(sources.size(), 3u);
  const uint64_t decoded = State().counters.models_decoded;
  const uint64_t refused = State().counters.models_refused;
  const uint32_t epoch = qr_seam_epoch;
  Load(0xA000, 0, 1, Good());  // not in the saved list: gone after the replay
  ::testing::internal::CaptureStderr();
  ReplayModelSources(sources);
  ::testing::internal::GetCapturedStderr();
  // One step for the whole replay, not one for each of the three parts.
  EXPECT_EQ(qr_seam_epoch, epoch + 1);
  EXPECT_EQ(FindModel(0xA000), nullptr);
  // The load of 0xA000 adds the 1; the three parts that are replayed add nothing.
  EXPECT_EQ(State().counters.models_decoded, decoded + 1) << "only the load before the replay";
  EXPECT_EQ(State().counters.models_refused, refused);
  ASSERT_NE(FindModel(0x8000), nullptr);
  EXPECT_EQ(FindModel(0x8000)->parts[0].drawable, 1);
  EXPECT_EQ(FindModel(0x8000)->parts[1].drawable, 0) << "the failure replays";
  EXPECT_EQ(FindModel(0x9000)->parts[0].vertex_count, 6u);
  const auto again = ModelSources();
  ASSERT_EQ(again.size(), sources.size());
  // No order is assumed, so every pair is compared. Model and part together are unique in the
  // saved list, so three matches mean that each source came back once.
  size_t matched = 0;
  for (const auto& s : sources) {
    for (const auto& t : again) {
      matched += s.model == t.model && s.part == t.part && s.count == t.count &&
                 s.declared == t.declared && s.bytes == t.bytes;
    }
  }
  EXPECT_EQ(matched, sources.size());
}

TEST_F(ModelStoreTest, LogLinesAreCapped) {
  fixtures::EnvScope log("QR_GFX_LOG", "1");
  // Comes after the variable is set, so the state starts over with logging on.
  Reset();
  // Sixteen bytes, so the size check passes and the refusal comes from the contents.
  const std::vector<uint8_t> bad(16, 0xEE);
  ::testing::internal::CaptureStderr();
  // Twenty refusals print 16 lines and seventy good loads print 64, while the counters are not
  // capped and reach 20 and 70. Ids 16 apart make each load a new model.
  for (uint32_t i = 0; i < 20; ++i) Load(0x100000 + i * 16, 0, 1, bad);
  for (uint32_t i = 0; i < 70; ++i) Load(0x200000 + i * 16, 0, 1, Good());
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Each search restarts one past the last match, so a line is counted once.
  const auto count = [&](const char* text) {
    size_t n = 0;
    for (size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("packet not decoded"), 16u);
  EXPECT_EQ(count("1 strips, 4 vertices (declared 0), 2 triangles, normals no, colours no"), 64u);
  EXPECT_EQ(State().counters.models_refused, 20u);
  EXPECT_EQ(State().counters.models_decoded, 70u);
}

TEST_F(ModelStoreTest, ResourcesChangedAdvancesTheEpoch) {
  // The epoch is global, so the test checks the step of 1 and not a fixed value.
  const uint32_t epoch = qr_seam_epoch;
  orve_gfx2_resources_changed();
  EXPECT_EQ(qr_seam_epoch, epoch + 1);
}

}  // namespace
}  // namespace qr::gfx
