// The particle pages on the road: the default resource set's file (tests/fixtures/title_particles.h)
// carries the particle section whose pages the start-up reads, and the HUD's particle material,
// made when the start-up ends, takes page 0's texture. The level's emitter, placed by the title
// chunk's particle section, emits in Playing and draws its particles with page 0's material.
// Damaged copies of both sections never trap.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/fixtures/ppm.h"
#include "tests/fixtures/title_particles.h"
#include "tests/integration/title_road.h"

namespace title_road {

namespace {

using qr::fixtures::EmitterFields;
using qr::fixtures::ParticleFields;

constexpr int kAt = 140;                          // WaitingForPad's card check, after the start-up
constexpr uint32_t kGameController = 0x30988C;    // the game controller's word
constexpr uint32_t kHudParticleMaterial = 1504 + 2072;  // its HUD, the HUD's particle shader
constexpr uint32_t kShaderTextureId = 16;         // a shader's texture id, then its texture

qr::fixtures::TitleDisc PagesDisc(const ParticleFields& fields = {}) {
  qr::fixtures::TitleDisc disc;
  qr::fixtures::PlaceParticlePages(&disc, fields);
  return disc;
}

// The whole level with the pages, and the level's emitter unless `emitter` is null.
qr::fixtures::TitleDisc LevelDisc(const EmitterFields* emitter) {
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  qr::fixtures::PlaceParticlePages(&disc);
  if (emitter != nullptr) qr::fixtures::PlaceParticleEmitter(&disc, *emitter);
  return disc;
}

constexpr int kPicture = 600;  // Title: the level drawn from the hero's follow camera behind the title's hint

// The graphics summary's particle blocks and their triangles.
std::pair<long, long> ParticleBlocks(const std::string& err) {
  const size_t at = err.find("particle blocks ");
  long blocks = -1, triangles = -1;
  if (at != std::string::npos) std::sscanf(err.c_str() + at, "particle blocks %ld (triangles %ld", &blocks, &triangles);
  return {blocks, triangles};
}

}  // namespace

class TitleParticles : public TitleRoad {
 protected:
  // The HUD particle shader's texture id and texture at kAt.
  std::vector<uint32_t> HudParticleTexture(const qr::fixtures::TitleDisc& disc) {
    const uint32_t controller = WordsAt(disc, kAt, kGameController, 1)[0];
    EXPECT_NE(controller, 0u);
    const uint32_t shader = WordsAt(disc, kAt, controller + kHudParticleMaterial, 1)[0];
    EXPECT_NE(shader, 0u) << "the start-up made the HUD's particle material";
    return WordsAt(disc, kAt, shader + kShaderTextureId, 2);
  }
};

TEST_F(TitleParticles, TheHudsParticleMaterialTakesPageZerosTexture) {
  const std::vector<uint32_t> with_pages = HudParticleTexture(PagesDisc());
  EXPECT_EQ(with_pages[0], qr::fixtures::kTitleParticleTexture);
  EXPECT_NE(with_pages[1], 0u) << "the page's texture, held by the material";
  const Road road = Run(PagesDisc(), kAt + 1);
  ExpectRanOn(road, "CheckingCard", "");
  EXPECT_FALSE(Has(road.err, "Default.rm2")) << road.err;  // the file is found and read
  EXPECT_FALSE(Has(road.err, "[quillrun] particles: ")) << road.err;
  EXPECT_FALSE(Has(road.err, "[quillrun] decals: ")) << road.err;

  // The disc without them: the HUD's particle material has no texture.
  const qr::fixtures::TitleDisc bare;
  const std::vector<uint32_t> without = HudParticleTexture(bare);
  EXPECT_EQ(without[1], 0u);
}

// Damaged particle sections (one field a run): the start-up goes on to the card check, no trap.
TEST_F(TitleParticles, ADamagedParticleSectionNeverTrapsTheGame) {
  struct Case {
    const char* name;
    ParticleFields fields;
    const char* line;
  };
  const Case cases[] = {
      // Page 0 naming a material no section holds: the page has no material, the HUD's particle
      // material no texture.
      {"page material", {.page0_material = 0x5777}, ""},
      // The main section of a format the reader does not know: refused without a line (the
      // reader's clean-up), the decal page and data read from the words after it.
      {"version", {.version = 99}, ""},
      // The main section claiming more systems than its bytes hold.
      {"systems", {.systems = 0x01000000}, "[quillrun] particles: a particle section claims more systems than it holds; it is not read"},
      // The decal data cut inside its presence words.
      {"decal data", {.decal_data_cut = true}, "[quillrun] decals: the decal data ends early; the types read so far are kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Road road = Run(PagesDisc(c.fields), kAt + 1);
    ExpectRanOn(road, "CheckingCard", c.line);
  }
  const std::vector<uint32_t> no_material = HudParticleTexture(PagesDisc({.page0_material = 0x5777}));
  EXPECT_EQ(no_material[1], 0u);
}

// The level's emitter at (-2, 1, 20), ahead of the hero on its left: the title chunk's particle
// section makes it when the chunk loads, and from Title on (the level drawn from the hero's follow
// camera behind the title's screens) the frame's particle step emits and draws. In the picture of
// 600 its particles, rising from it, are the page's yellow texels added over the floor and the
// clear colour; the same level without the emitter draws no particle block, and the two pictures
// differ there alone.
TEST_F(TitleParticles, TheLevelsEmitterDrawsItsParticlesWithThePagesMaterial) {
  harness_ = true;
  const std::string plan;
  const std::string save = "QR_HARNESS_SAVE_AT=" + std::to_string(kPicture);
  const EmitterFields emitter;
  const Road with = Run(LevelDisc(&emitter), kPicture + 1, save, plan);
  ExpectRanOn(with, "Title", "");
  qr::fixtures::Ppm a, b;
  ASSERT_TRUE(a.Read(HarnessPath(PictureName(kPicture))));
  const std::pair<long, long> drawn = ParticleBlocks(with.err);
  EXPECT_GT(drawn.first, 0) << with.err;
  EXPECT_GT(drawn.second, 0);
  EXPECT_FALSE(Has(with.err, "[quillrun] particles: ")) << with.err;

  const Road without = Run(LevelDisc(nullptr), kPicture + 1, save, plan);
  ExpectRanOn(without, "Title", "");
  ASSERT_TRUE(b.Read(HarnessPath(PictureName(kPicture))));
  EXPECT_EQ(ParticleBlocks(without.err), std::make_pair(0L, 0L)) << without.err;

  // Where the pictures differ: around the emitter's place on the screen (left of the hero, which
  // stands in the middle from x 237), and brighter (the particles' pass adds its texels).
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  HueBox box;
  int brighter = 0, yellow = 0;
  const auto sum = [](uint32_t p) { return (p & 0xFF) + (p >> 8 & 0xFF) + (p >> 16 & 0xFF); };
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const uint32_t pa = a.At(x, y), pb = b.At(x, y);
      if (pa == pb) continue;
      if (box.pixels++ == 0) box = {x, y, x, y, 1};
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
      brighter += sum(pa) > sum(pb) ? 1 : 0;
      // Red and green high, blue lower: the page's yellow added over the scene.
      yellow += (pa & 0xFF) >= 200 && (pa >> 8 & 0xFF) >= 150 && (pa >> 16 & 0xFF) < (pa >> 8 & 0xFF) ? 1 : 0;
    }
  }
  EXPECT_GT(box.pixels, 1000);
  EXPECT_GE(box.left, 120);
  EXPECT_LE(box.right, 236);
  EXPECT_GE(box.top, 100);
  EXPECT_LE(box.bottom, 300);
  EXPECT_EQ(brighter, box.pixels);
  EXPECT_GT(yellow, box.pixels * 9 / 10);
}

// Damaged level sections (one field a run): on to Title, no trap, no particle drawn.
TEST_F(TitleParticles, ADamagedLevelParticleSectionNeverTrapsTheGame) {
  struct Case {
    const char* name;
    EmitterFields fields;
    const char* line;
  };
  const Case cases[] = {
      // The placed emitters' count past the section's bytes: the section refused.
      {"placed count", {.placed = 0x01000000}, "[quillrun] particles: a particle section claims more placed emitters than it holds; it is not read"},
      // The system's generator outside the generator table: read, marked, makes nothing.
      {"generator", {.generator = 20}, "[quillrun] particles: 1 particle systems of a section break the data's limits and make nothing"},
      // The placed emitter naming a system no section holds: no emitter.
      {"name", {.placed_name = "nothing"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Road road = Run(LevelDisc(&c.fields), kPicture + 1);
    ExpectRanOn(road, "Title", c.line);
    EXPECT_EQ(ParticleBlocks(road.err), std::make_pair(0L, 0L)) << road.err;
  }
}

}  // namespace title_road
