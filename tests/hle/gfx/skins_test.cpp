// The skin stores: loads through the game's import over guest memory, ignored and refused loads,
// part-count changes, the 16-entry cache and its rule for id 0, releases, refused-packet dumps and
// capped lines, the savestate sources and their replay, and the blend-skin store's release.
#include "hle/gfx/skins.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hle/gfx/gfx.h"
#include "tests/fixtures/env_scope.h"
#include "tests/fixtures/skin_packet.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/hle/gfx/frame_fixture.h"

namespace qr::gfx {
namespace {

// These tests drive the skin store through the game's load and release imports and read it back
// with FindSkin, SkinSources and the counters. A load copies its packet into guest memory,
// announces it as one submodel of a skin, and leaves a part that holds the source bytes and, if
// they were accepted, the decoded geometry. Lookups pass through a small cache in front of the
// store, so releases and replays have to clear both. The store, cache and counters are shared by
// the whole process, which is why SetUp resets them before each test.
constexpr uint32_t kPacketAt = 0x300000;

class SkinStoreTest : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    testing::ResetSkins();
    State().counters = {};
  }
  void TearDown() override {
    testing::ResetSkins();
    FrameFixture::TearDown();
  }
  // Puts `bytes` at guest address kPacketAt and announces them as submodel `index` of `count`.
  void Load(uint32_t skin, int32_t index, int32_t count, const std::vector<uint8_t>& bytes,
            uint32_t declared) {
    std::memcpy(At(kPacketAt), bytes.data(), bytes.size());
    orve_gfx2_skin_loaded(skin, uint32_t(index), uint32_t(count), kPacketAt,
                          uint32_t(bytes.size()), declared);
  }
  // The search resumes one character after each hit, so overlapping matches would count too.
  static size_t Count(const std::string& text, const char* what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(SkinStoreTest, LoadsAndDecodesSubmodels) {
  fixtures::EnvScope log("QR_GFX_LOG", "1");
  Reset();
  ::testing::internal::CaptureStderr();
  // Submodel 1 arrives first: the part list is sized by the announced count, so the order of
  // loading does not matter.
  Load(0x4000, 1, 2, fixtures::SkinPacketOf(5), 5);
  Load(0x4000, 0, 2, fixtures::SkinPacketOf(5), 6);  // declared more than the packet holds
  const std::string err = ::testing::internal::GetCapturedStderr();
  SkinModel* m = FindSkin(0x4000);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->parts.size(), 2u);
  EXPECT_TRUE(m->parts[1].decoded);
  EXPECT_EQ(m->parts[1].geometry.vertex_count, 5u);
  EXPECT_EQ(m->parts[1].source, fixtures::SkinPacketOf(5));
  EXPECT_FALSE(m->parts[0].decoded);
  EXPECT_EQ(m->parts[0].declared, 6u);
  EXPECT_EQ(m->parts[0].source, fixtures::SkinPacketOf(5)) << "a refused packet is kept too";
  EXPECT_EQ(State().counters.skins_decoded, 1u);
  EXPECT_EQ(State().counters.skins_refused, 1u);
  EXPECT_NE(err.find("[qr.gfx] skin 0x4000 submodel 1/2: 1 batches, 5 vertices (declared 5)"),
            std::string::npos)
      << err;
  const std::string refused = "[qr.gfx] skin 0x4000 submodel 0/2: packet not decoded (1; " +
                              std::to_string(fixtures::SkinPacketOf(5).size()) +
                              " bytes, 6 vertices)";
  EXPECT_NE(err.find(refused), std::string::npos) << err;
}

// A load with a bad count or index is ignored: no skin appears and nothing is counted. A load
// whose numbers are valid but whose bytes cannot be used is refused: the skin exists afterwards
// and the refusal is counted. The count must be 1 to 4096 and the index below it, so 4095 of 4096
// is the highest pair accepted.
TEST_F(SkinStoreTest, IgnoredAndRefusedLoads) {
  struct Case {
    const char* label;
    uint32_t index, count, packet, bytes;  // bytes 1: the whole good packet
    bool stored;    // the skin exists afterwards
    bool refused;   // counted as a refusal
  } cases[] = {
      {"count 4097", 0, 4097, kPacketAt, 1, false, false},
      {"index equal to count", 2, 2, kPacketAt, 1, false, false},
      {"negative index", 0xFFFFFFFF, 2, kPacketAt, 1, false, false},
      {"count 0", 0, 0, kPacketAt, 1, false, false},
      {"zero bytes", 0, 1, kPacketAt, 0, true, true},
      {"negative bytes", 0, 1, kPacketAt, 0x80000000u, true, true},
      {"packet past guest memory", 0, 1, 0x1FFFFF0, 1, true, true},
      {"count 4096", 4095, 4096, kPacketAt, 1, true, false},
  };
  const std::vector<uint8_t> good = fixtures::SkinPacketOf(3);
  std::memcpy(At(kPacketAt), good.data(), good.size());
  for (const Case& c : cases) {
    testing::ResetSkins();
    State().counters = {};
    ::testing::internal::CaptureStderr();
    // The value 1 stands for the real packet size; other values are passed on as they are,
    // including 0x80000000, which is negative as a signed 32-bit number.
    const uint32_t bytes = c.bytes == 1 ? uint32_t(good.size()) : c.bytes;
    orve_gfx2_skin_loaded(0x5000, c.index, c.count, c.packet, bytes, 3);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(FindSkin(0x5000) != nullptr, c.stored) << c.label;
    EXPECT_EQ(State().counters.skins_refused, c.refused ? 1u : 0u) << c.label;
  }
}

TEST_F(SkinStoreTest, ANewPartCountDropsTheOtherParts) {
  Load(0x6000, 0, 3, fixtures::SkinPacketOf(3), 3);
  Load(0x6000, 2, 3, fixtures::SkinPacketOf(4), 4);
  // Announcing 2 parts where the skin had 3 starts the list afresh, so part 0 is lost as well
  // although its index is still valid.
  Load(0x6000, 1, 2, fixtures::SkinPacketOf(5), 5);
  SkinModel* m = FindSkin(0x6000);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->parts.size(), 2u);
  EXPECT_FALSE(m->parts[0].decoded);
  EXPECT_TRUE(m->parts[0].source.empty());
  EXPECT_EQ(m->parts[1].geometry.vertex_count, 5u);
  // A part with no bytes yields no source, so only the part just loaded is listed.
  EXPECT_EQ(SkinSources().size(), 1u);
}

TEST_F(SkinStoreTest, CacheReleaseAndIdZero) {
  EXPECT_EQ(FindSkin(0), nullptr);
  orve_gfx2_skin_released(0x7000);  // never loaded: nothing changes
  Load(0, 0, 1, fixtures::SkinPacketOf(3), 3);
  ASSERT_NE(FindSkin(0), nullptr) << "id 0 is looked up in the store, never in the cache";
  // 0x10 and 0x110 share the cache slot ((id >> 4) ^ (id >> 9)) & 15 = 1.
  Load(0x10, 0, 1, fixtures::SkinPacketOf(3), 3);
  Load(0x110, 0, 1, fixtures::SkinPacketOf(4), 4);
  // Each lookup finds the other skin's entry in the shared slot: 0x10 gives 1 ^ 0 and 0x110 gives
  // 17 ^ 0, both 1 after the mask. The second round shows that a displaced skin is still found in
  // the store.
  for (int round = 0; round < 2; ++round) {
    ASSERT_NE(FindSkin(0x10), nullptr);
    EXPECT_EQ(FindSkin(0x10)->parts[0].geometry.vertex_count, 3u);
    EXPECT_EQ(FindSkin(0x110)->parts[0].geometry.vertex_count, 4u);
  }
  // 0x110 was looked up last and so holds the slot; a release that cleared only the store would
  // leave the lookup below returning a skin that is gone.
  orve_gfx2_skin_released(0x110);
  EXPECT_EQ(FindSkin(0x110), nullptr) << "the cache forgets the released skin";
  EXPECT_NE(FindSkin(0x10), nullptr);
  orve_gfx2_skin_released(0x10);
  EXPECT_EQ(FindSkin(0x10), nullptr);
  EXPECT_NE(FindSkin(0), nullptr);
}

// The cap of 16 applies to the log lines alone: all 20 refusals are counted.
TEST_F(SkinStoreTest, RefusedPacketsAreDumpedAndTheirLinesCapped) {
  fixtures::TempDir dir;
  fixtures::EnvScope dump("QR_GFX_SKIN_DUMP", dir.path());
  std::vector<uint8_t> bad = fixtures::SkinPacketOf(3);
  bad[4] = 1;  // the DMA tag's address word
  ::testing::internal::CaptureStderr();
  for (uint32_t i = 0; i < 20; ++i) Load(0x8000 + 16 * i, 2, 3, bad, 3);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Count(err, "packet not decoded"), 16u);
  EXPECT_EQ(State().counters.skins_refused, 20u);
  // The name is made of the skin's id in eight hex digits and the submodel index, so this is the
  // second load, 0x8000 + 16, at index 2.
  std::ifstream f(dir / "skin_00008010_2.bin", std::ios::binary);
  ASSERT_TRUE(f.good());
  const std::vector<uint8_t> written((std::istreambuf_iterator<char>(f)),
                                     std::istreambuf_iterator<char>());
  EXPECT_EQ(written, bad);
}

TEST_F(SkinStoreTest, ADumpFolderThatCannotBeWrittenIsSkipped) {
  fixtures::EnvScope dump("QR_GFX_SKIN_DUMP", "/nonexistent/folder");
  ::testing::internal::CaptureStderr();
  // A failed dump must not disturb the load itself, which still returns and counts its refusal.
  Load(0x9000, 0, 1, std::vector<uint8_t>(32, 0xEE), 3);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(State().counters.skins_refused, 1u);
}

TEST_F(SkinStoreTest, ReplayRestoresSkinsAndKeepsTheCounters) {
  ::testing::internal::CaptureStderr();
  Load(0xA000, 0, 2, fixtures::SkinPacketOf(3), 3);
  // This packet is refused, yet its bytes are saved with the others, so the replay has a refusal
  // to repeat.
  Load(0xA000, 1, 2, std::vector<uint8_t>(32, 9), 3);
  Load(0xB000, 0, 1, fixtures::SkinPacketOf(6), 6);
  ::testing::internal::GetCapturedStderr();
  const std::vector<ModelSource> sources = SkinSources();
  ASSERT_EQ(sources.size(), 3u);
  Load(0xC000, 0, 1, fixtures::SkinPacketOf(3), 3);  // not saved: gone after the replay
  // The entry is made by hand, since the replay only has to find something there to clear.
  BlendSkinParts(0xD000)[0x1234].attempted = true;
  const uint64_t decoded = State().counters.skins_decoded;
  const uint64_t refused = State().counters.skins_refused;
  // The lookup matters as much as the check: it puts the skin in the cache, so a replay that
  // emptied only the store would be noticed.
  ASSERT_NE(FindSkin(0xC000), nullptr);  // now in the cache
  ::testing::internal::CaptureStderr();
  ReplaySkinSources(sources);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(FindSkin(0xC000), nullptr) << "store and cache emptied";
  EXPECT_TRUE(BlendSkinParts(0xD000).empty()) << "the blend skins go too";
  // The replay decodes two packets and refuses one again, but the counters must read as they did
  // before it.
  EXPECT_EQ(State().counters.skins_decoded, decoded);
  EXPECT_EQ(State().counters.skins_refused, refused);
  ASSERT_NE(FindSkin(0xA000), nullptr);
  EXPECT_TRUE(FindSkin(0xA000)->parts[0].decoded);
  EXPECT_FALSE(FindSkin(0xA000)->parts[1].decoded) << "the refusal replays";
  EXPECT_EQ(FindSkin(0xB000)->parts[0].geometry.vertex_count, 6u);
  std::vector<ModelSource> again = SkinSources();
  ASSERT_EQ(again.size(), sources.size());
  // The sources are matched without regard to order; with equal sizes, each saved one needs a
  // counterpart alike in all five fields.
  for (const ModelSource& s : sources) {
    bool found = false;
    for (const ModelSource& t : again) {
      found |= s.model == t.model && s.part == t.part && s.count == t.count &&
               s.declared == t.declared && s.bytes == t.bytes;
    }
    EXPECT_TRUE(found) << s.model << " " << s.part;
  }
}

TEST_F(SkinStoreTest, BlendSkinReleaseErasesItsParts) {
  BlendSkinParts(0xE000)[0x100].decoded = true;
  BlendSkinParts(0xF000)[0x200].decoded = true;
  orve_gfx2_blend_skin_released(0xE000);
  EXPECT_TRUE(BlendSkinParts(0xE000).empty());
  // Reading back the flag set above shows that the other skin's entry itself survived, not just
  // that its map has something in it.
  EXPECT_TRUE(BlendSkinParts(0xF000)[0x200].decoded);
}

}  // namespace
}  // namespace qr::gfx
