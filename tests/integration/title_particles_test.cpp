// The particle pages on the road: the default resource set's file (tests/fixtures/title_particles.h)
// carries the particle section whose pages the start-up reads, and the HUD's particle material,
// made when the start-up ends, takes page 0's texture. Damaged copies of the section never trap.
#include <string>
#include <vector>

#include "tests/fixtures/title_particles.h"
#include "tests/integration/title_road.h"

namespace title_road {

namespace {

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

}  // namespace title_road
