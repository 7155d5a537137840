// The graphics savestate section over the recording draw device: a state saved and restored into a
// fresh front (frame state, counters, textures decoded and made again, models, screen models),
// the older payload versions, refusals that change nothing, a texture that no longer decodes, and
// the section as the savestate service sees it.
#include "hle/gfx/state_section.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gl/orve_draw.h"
#include "hle/gfx/frame_present.h"
#include "hle/gfx/model_parts.h"
#include "hle/gfx/part_meshes.h"
#include "hle/gfx/scene.h"
#include "hle/gfx/screen_models.h"
#include "hle/gfx/skins.h"
#include "hle/gfx/textures.h"
#include "hle/savestate/savestate.h"
#include "tests/fixtures/env_scope.h"
#include "tests/fixtures/mesh_packet.h"
#include "tests/fixtures/orve_draw_fake/orve_draw_fake.h"
#include "tests/fixtures/skin_packet.h"
#include "tests/fixtures/texture_chain.h"
#include "tests/hle/gfx/frame_fixture.h"

namespace qr::gfx {
namespace {

namespace fake = qr::fake_draw;

// The header of a texture starts 12 bytes past its address, so the two addresses are spaced 0x200
// apart to keep the headers from overlapping. The texel data of both goes to the one address
// kData.
constexpr uint32_t kTexture = 0x100000, kOther = 0x100200, kData = 0x200000;
constexpr uint32_t kPacket = 0x300000, kVector = 0x310000, kMaterial = 0x320000;

// The low 24 bits step with the index and the top byte is 0x80, so a texel out of place shows:
// Texel(1) is 0x800A0B0C and Texel2(1) is 0x80030201.
uint32_t Texel(size_t i) { return 0x80000000u | uint32_t(i * 0x0A0B0Cu & 0xFFFFFF); }
uint32_t Texel2(size_t i) { return 0x80000000u | uint32_t(i * 0x030201u & 0xFFFFFF); }

// The payload as the format gives it, field by field.
struct Writer {
  // The bytes written so far. The writing methods return the writer itself, so a payload is one
  // chain that ends in `.b`.
  std::vector<uint8_t> b;
  Writer& U8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Writer& U32(uint32_t v) {
    // Lowest byte first: 512 is written as 00 02 00 00.
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  Writer& U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  Writer& Raw(const std::vector<uint8_t>& bytes) {
    b.insert(b.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // A 32-bit byte count, then the bytes; an empty list is four zero bytes. The count comes from
  // the bytes given, so a case that needs a wrong count writes U32 and Raw itself.
  Writer& List(const std::vector<uint8_t>& bytes) { return U32(uint32_t(bytes.size())).Raw(bytes); }
  // Items 1..9: an NTSC 512 x 448 renderer without a latched frame start.
  Writer& Head(uint32_t version, uint64_t presented = 40, uint32_t width = 512) {
    // The version is the first word. The 32 zero bytes hold the place of the latched frame start,
    // which is there even when the flag before it is 0.
    U32(version).U8(0).U32(width).U32(448).U8(0).Raw(std::vector<uint8_t>(32, 0));
    return U64(presented).U64(41).U64(42);
  }
  Writer& Texture(uint32_t address, const fixtures::TextureChain& c) {
    // The header goes in without a length, as its size is fixed; only the texel data carries a
    // count.
    return U32(address).Raw(std::vector<uint8_t>(c.header.begin(), c.header.end())).List(c.data);
  }
  Writer& Source(uint32_t id, const std::vector<uint8_t>& bytes) {
    // One record layout serves models and skins: four words, then the packet as a counted list.
    return U32(id).U32(0).U32(1).U32(0).List(bytes);
  }
};

std::vector<uint8_t> Packet() { return fixtures::MeshPacket({fixtures::SimpleStrip(4)}); }

// The models, textures, skins and counters live in process-wide state, not in the fixture, so they
// are cleared both before and after each test.
class GraphicsState : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    Fresh();
  }
  void TearDown() override {
    Forget();
    FrameFixture::TearDown();
  }
  static void Forget() {
    testing::ResetModels();
    testing::ResetPartMeshes();
    testing::ResetSkins();
    testing::ResetTextures();
    (void)RestoreScreenModelState(nullptr, 0);
    TheScene().presents = 0;
    SetPictureNumber(0);
    State().counters = {};
    State().rows.SetRecorded(0);
  }
  // A fresh front over a new recording device.
  void Fresh() {
    // Clearing comes first, so that the handles of the old device are gone when the new one takes
    // its place.
    Forget();
    FreshDevice();
  }

  // A texture loaded through the game's import (decoded and made at its load).
  uint32_t LoadTexture(uint32_t address, const fixtures::TextureChain& c) {
    std::memcpy(At(address + 12), c.header.data(), c.header.size());
    std::memcpy(At(kData), c.data.data(), c.data.size());
    // The qualified name is needed: inside the fixture a plain LoadTexture would find this method
    // and not the import.
    return gfx::LoadTexture(address, address + 12, kData, int32_t(c.data.size()));
  }
  // Builds a model of three vertices, (1,2,3), (2,4,6) and (3,6,9), through the same calls a game
  // makes, and returns its id. Ids start again at kFirstScreenModel once Forget has run, which the
  // callers check.
  uint32_t ScreenModel() {
    std::memcpy(At(kMaterial), "QRMT", 4);
    orve_graphics_begin_screen_model();
    orve_graphics_set_screen_model_material(kMaterial);
    orve_graphics_set_screen_model_colour(0x80102030);
    for (float x : {1.0f, 2.0f, 3.0f}) {
      // All three vertices pass through the one address kVector, rewritten before each call.
      const float v[4] = {x, 2 * x, 3 * x, 0};
      std::memcpy(At(kVector), v, sizeof v);
      orve_graphics_add_screen_model_vertex(kVector);
    }
    return orve_graphics_end_screen_model();
  }
  // Frame state, counters, two textures, a model, a screen model.
  void Build() {
    FrameFront& f = Front();
    f.pal = true;
    f.renderer_width = 512;
    f.renderer_height = 512;
    f.has_latched = true;
    f.latched.left = 1792;
    f.latched.top = 1792;
    f.latched.width = f.latched.frame_width = 512;
    f.latched.height = f.latched.frame_height = 512;
    f.latched.red = 7;
    f.latched.clear_colour = 1;
    // The four counters get neighbouring but different values, 90 to 93, so one restored into
    // another's place fails. The gap between 90 here and 93 in the scene also tells the older
    // payload versions from version 5.
    f.presents = 90;
    State().counters.vblanks = 91;
    State().rows.SetRecorded(92);
    TheScene().presents = 93;
    // An ASSERT returns from the function it stands in, which is why Build returns void; a failure
    // here ends Build, not the test that called it.
    ASSERT_NE(LoadTexture(kTexture, fixtures::Ct32Texture(3, 0, Texel)), 0u);
    // This load overwrites the first texture's data at kData. The first can come back right from a
    // savestate only if its source bytes were kept at its own load.
    ASSERT_NE(LoadTexture(kOther, fixtures::Ct32Texture(2, 0, Texel2)), 0u);
    const std::vector<uint8_t> packet = Packet();
    std::memcpy(At(kPacket), packet.data(), packet.size());
    ::testing::internal::CaptureStderr();
    orve_gfx2_model_loaded(0x5000, 0, 1, kPacket, uint32_t(packet.size()), 4);
    ::testing::internal::GetCapturedStderr();
    ASSERT_NE(FindModel(0x5000), nullptr);
    const std::vector<uint8_t> skin = fixtures::SkinPacketOf(5);
    // The skin packet overwrites the model's at kPacket, so the saved model too depends on a copy
    // taken when it was loaded.
    std::memcpy(At(kPacket), skin.data(), skin.size());
    ::testing::internal::CaptureStderr();
    orve_gfx2_skin_loaded(0x7000, 0, 1, kPacket, uint32_t(skin.size()), 5);
    ::testing::internal::GetCapturedStderr();
    ASSERT_NE(FindSkin(0x7000), nullptr);
    ASSERT_EQ(ScreenModel(), kFirstScreenModel);
  }
  // Folds the outcome into one string, "ok" or the error text, so a test compares a single value
  // and a failure prints the reason. What the restore logged is left in log_ until the next call.
  static std::string Restore(const std::vector<uint8_t>& payload) {
    std::string error;
    ::testing::internal::CaptureStderr();
    const bool ok = RestoreState(payload.data(), payload.size(), &error);
    log_ = ::testing::internal::GetCapturedStderr();
    return ok ? "ok" : error;
  }
  // The texels the device was given for `address`'s handle, empty when none.
  std::vector<uint32_t> Made(uint32_t address) const {
    // Goes from address to handle in the front's table, then from handle to texels in the device's
    // record. An empty result therefore means either no handle or a handle this device never made.
    const auto it = TextureHandles().find(address);
    if (it == TextureHandles().end()) return {};
    for (const auto& [handle, t] : fake::Snapshot(device_).textures) {
      if (handle == it->second) return t.texels;
    }
    return {};
  }
  static std::vector<uint32_t> Decoded(uint32_t side, uint32_t (*texel)(size_t)) {
    std::vector<uint32_t> v(size_t(side) * side);
    // Decoding is expected to turn the stored alpha 0x80 into 0xFF: Texel(1), 0x800A0B0C, becomes
    // 0xFF0A0B0C.
    for (size_t i = 0; i < v.size(); ++i) v[i] = texel(i) | 0xFF000000u;
    return v;
  }

  // As a member it is set before SetUp runs and put back only after TearDown, so it covers the
  // whole test.
  fixtures::EnvScope eager_{"QR_GFX_EAGER_TEXTURES", "0"};
  // Static because Restore is static.
  static inline std::string log_;
};

TEST_F(GraphicsState, ASavedStateRestoresIntoAFreshFront) {
  Build();
  const std::vector<uint8_t> saved = SaveState();
  const std::vector<uint8_t> screen = ScreenModelState();
  Fresh();
  // Shows that the fresh front is empty, so that what is found below can only have come from the
  // payload.
  ASSERT_TRUE(TextureHandles().empty());
  ASSERT_EQ(ScreenModelCount(), 0u);
  ASSERT_EQ(Restore(saved), "ok") << log_;

  const FrameFront& f = Front();
  EXPECT_TRUE(f.pal);
  EXPECT_EQ(f.renderer_height, 512);
  ASSERT_TRUE(f.has_latched);
  EXPECT_EQ(f.latched.frame_height, 512);
  EXPECT_EQ(f.latched.red, 7);
  EXPECT_EQ(f.presents.load(), 90u);
  EXPECT_EQ(State().counters.vblanks, 91u);
  EXPECT_EQ(State().rows.recorded(), 92u);
  EXPECT_EQ(TheScene().presents, 93u);
  // The number of drawn pictures follows the scene's counter (93), not the front's presents (90).
  EXPECT_EQ(DrawnPictures(), 93u);
  // The device's frame follows the latched frame start's size.
  const fake::Record r = fake::Snapshot(device_);
  EXPECT_EQ(r.frame_height, 512);
  // Both textures decoded again and made on the new device.
  EXPECT_EQ(Made(kTexture), Decoded(8, Texel));
  EXPECT_EQ(Made(kOther), Decoded(4, Texel2));
  EXPECT_EQ(TextureSources().size(), 2u);
  ASSERT_NE(FindModel(0x5000), nullptr);
  EXPECT_EQ(FindModel(0x5000)->parts[0].vertex_count, 4u);
  ASSERT_NE(FindSkin(0x7000), nullptr);
  EXPECT_TRUE(FindSkin(0x7000)->parts[0].decoded);
  EXPECT_EQ(FindSkin(0x7000)->parts[0].geometry.vertex_count, 5u);
  EXPECT_EQ(ScreenModelState(), screen);
  // Saving again gives the same payload.
  EXPECT_EQ(SaveState(), saved);
}

TEST_F(GraphicsState, OlderVersionsRestoreTheirItems) {
  Build();
  // One payload in the current layout serves all the cases. Only its version word changes, so for
  // an older version the later items are left as trailing bytes, which the restore accepts and
  // ignores.
  std::vector<uint8_t> saved = SaveState();
  struct Case {
    uint32_t version;
    bool skins, screen_models;
    uint64_t pictures;  // item 17 from version 5, else the pictures presented (item 7)
  };
  for (const Case& c : {Case{2, false, false, 90}, Case{3, true, false, 90},
                        Case{4, true, true, 90}, Case{5, true, true, 93}}) {
    SCOPED_TRACE(c.version);
    Fresh();
    ASSERT_EQ(ScreenModel(), kFirstScreenModel);  // a model the restore must drop or replace
    // Two models, so that both outcomes differ from the start: 0 left when the version has no
    // screen models, 1 when the saved one replaces them.
    ASSERT_EQ(ScreenModel(), kFirstScreenModel + 1);
    // Three vertices under the id of the saved skin, which has five; the count then tells which of
    // the two is there after the restore.
    const std::vector<uint8_t> skin = fixtures::SkinPacketOf(3);
    std::memcpy(At(kPacket), skin.data(), skin.size());
    ::testing::internal::CaptureStderr();
    orve_gfx2_skin_loaded(0x7000, 0, 1, kPacket, uint32_t(skin.size()), 3);  // replaced or dropped
    ::testing::internal::GetCapturedStderr();
    // The version is the first four bytes of the payload.
    std::memcpy(saved.data(), &c.version, 4);
    ASSERT_EQ(Restore(saved), "ok") << log_;
    EXPECT_EQ(Made(kTexture), Decoded(8, Texel));
    EXPECT_NE(FindModel(0x5000), nullptr);
    if (c.skins) {
      ASSERT_NE(FindSkin(0x7000), nullptr);
      EXPECT_EQ(FindSkin(0x7000)->parts[0].geometry.vertex_count, 5u) << "the saved skin";
    } else {
      EXPECT_EQ(FindSkin(0x7000), nullptr) << "no skins replayed";
    }
    EXPECT_EQ(ScreenModelCount(), c.screen_models ? 1u : 0u);
    // Versions 2 to 4 carry no picture counter of their own, so the scene takes item 7 (90);
    // version 5 brings its own value, 93.
    EXPECT_EQ(TheScene().presents, c.pictures);
    EXPECT_EQ(DrawnPictures(), c.pictures);
    EXPECT_EQ(Front().presents.load(), 90u);
  }
}

TEST_F(GraphicsState, ARefusedPayloadChangesNothing) {
  const fixtures::TextureChain good = fixtures::Ct32Texture(3, 0, Texel);
  const std::vector<uint8_t> packet = Packet();
  // A well-formed payload with one texture and one model that stops just where the skins' count
  // belongs, so each case adds only the part it is about.
  auto head_to_skins = [&](uint32_t version) {
    Writer w;
    w.Head(version).U32(1).Texture(kTexture, good).U32(1).Source(0x5000, packet);
    return w;
  };
  struct Case {
    const char* label;
    std::vector<uint8_t> payload;
    const char* error;
  };
  // An error without a part name comes from the head, the version or the texture count; the others
  // name the part where reading stopped. The counts lie one past their limits: 65,536 textures, 64
  // MiB (67,108,864 bytes) and 1,048,576 models or skins. The payloads of versions 1 and 6 are
  // otherwise complete, so the version alone refuses them. Several late cuts follow a good texture
  // and model, which must not be applied either.
  std::vector<Case> cases = {
      {"no bytes", {}, "graphics: payload"},
      {"version 1", Writer().Head(1).U32(0).U32(0).b, "graphics: payload"},
      {"version 6", Writer().Head(6).U32(0).U32(0).U32(0).List({}).U64(0).b,
       "graphics: payload"},
      {"cut inside the head", Writer().U32(5).U8(0).U32(512).b, "graphics: payload"},
      {"a renderer width of 0", Writer().Head(2, 40, 0).U32(0).U32(0).b, "graphics: payload"},
      {"65,537 textures", Writer().Head(2).U32(65537).b, "graphics: payload"},
      {"a texture header cut", Writer().Head(2).U32(1).U32(kTexture).Raw({1, 2, 3}).b,
       "graphics: payload truncated (textures)"},
      {"a texture list longer than the payload",
       Writer().Head(2).U32(1).U32(kTexture).Raw(std::vector<uint8_t>(96)).U32(1000).Raw({1}).b,
       "graphics: payload truncated (textures)"},
      {"a texture list above 64 MiB",
       Writer().Head(2).U32(1).U32(kTexture).Raw(std::vector<uint8_t>(96)).U32(67108865).b,
       "graphics: payload truncated (textures)"},
      {"1,048,577 models", Writer().Head(2).U32(0).U32(1048577).b,
       "graphics: payload truncated (models)"},
      {"a model packet cut", Writer().Head(2).U32(0).U32(1).U32(0x5000).U32(0).U32(1).b,
       "graphics: payload truncated (models)"},
      {"cut inside the skins", head_to_skins(3).U32(2).Source(0x6000, packet).b,
       "graphics: payload truncated (skins)"},
      {"1,048,577 skins", head_to_skins(3).U32(1048577).b,
       "graphics: payload truncated (skins)"},
      {"screen models of 4 bytes", head_to_skins(4).U32(0).List({1, 0, 0, 0}).b,
       "graphics: payload truncated (screen models)"},
      {"a screen model's vertices cut",
       head_to_skins(4).U32(0).List(Writer().U32(1).U32(0).U32(7).U32(0).U32(2).b).b,
       "graphics: payload truncated (screen models)"},
      {"the screen-model list cut", head_to_skins(4).U32(0).U32(40).Raw({1, 2}).b,
       "graphics: payload truncated (screen models)"},
      {"version 5 without its picture counter", head_to_skins(5).U32(0).List({}).U32(7).b,
       "graphics: payload truncated (pictures)"},
  };
  Build();
  const std::vector<uint8_t> before = SaveState();
  // SaveState can't show a texture destroyed and made again with the same content, so the device's
  // own call counts are compared as well.
  const uint64_t made = fake::Count(device_, "texture_create_gpu_alpha");
  for (const Case& c : cases) {
    EXPECT_EQ(Restore(c.payload), c.error) << c.label;
    EXPECT_EQ(SaveState(), before) << c.label;
    EXPECT_EQ(fake::Count(device_, "texture_create_gpu_alpha"), made) << c.label;
    EXPECT_EQ(fake::Count(device_, "texture_destroy"), 0u) << c.label;
    std::string reason;
    // Reading alone, with no place to put the result, must refuse the same payloads.
    EXPECT_FALSE(ReadStatePayload(c.payload.data(), c.payload.size(), nullptr, &reason))
        << c.label;
  }
  // The same payloads whole restore.
  EXPECT_EQ(Restore(head_to_skins(3).U32(0).b), "ok");
  // With all eight bytes of the picture counter present, the payload refused above with four is
  // accepted.
  EXPECT_EQ(Restore(head_to_skins(5).U32(0).List({}).U64(7).b), "ok");
  EXPECT_EQ(TheScene().presents, 7u);
}

TEST_F(GraphicsState, ATextureThatNoLongerDecodesIsReportedAndSkipped) {
  fixtures::TextureChain bad = fixtures::Ct32Texture(3, 0, Texel);
  // 16 bytes are the last four texels. The list's count is taken after the cut, so the payload
  // itself is well formed and the fault shows only when the texture is decoded.
  bad.data.resize(bad.data.size() - 16);  // the texels run past the chain
  // The bad texture stands first, so the good one after it shows that the restore carries on.
  const std::vector<uint8_t> payload = Writer()
                                           .Head(2)
                                           .U32(2)
                                           .Texture(kTexture, bad)
                                           .Texture(kOther, fixtures::Ct32Texture(2, 0, Texel2))
                                           .U32(0)
                                           .b;
  ASSERT_EQ(Restore(payload), "ok");
  EXPECT_NE(log_.find("[qr.gfx] savestate: texture 0x100000: decode failed: "), std::string::npos)
      << log_;
  // Neither a handle nor a source is left behind for the skipped texture.
  EXPECT_EQ(TextureHandles().count(kTexture), 0u);
  EXPECT_EQ(TextureSources().count(kTexture), 0u);
  EXPECT_EQ(Made(kOther), Decoded(4, Texel2));
}

TEST_F(GraphicsState, WithoutADeviceNoTextureIsMade) {
  testing::SetDevice(nullptr);
  testing::FailDevice();
  // A missing device is no error: the restore reports success and leaves out only the textures.
  ASSERT_EQ(Restore(Writer().Head(2).U32(1).Texture(kTexture, fixtures::Ct32Texture(3, 0, Texel))
                        .U32(1)
                        .Source(0x5000, Packet())
                        .b),
            "ok");
  EXPECT_TRUE(TextureHandles().empty());
  EXPECT_NE(FindModel(0x5000), nullptr) << "the models replay all the same";
}

TEST_F(GraphicsState, TheSavestateServiceValidatesBeforeAnythingIsApplied) {
  // Empties the registry, so the count of one below speaks for the two registrations in this test
  // alone.
  savestate::testing::Reset();
  RegisterStateSection();
  RegisterStateSection();
  const uint32_t tag = savestate::MakeTag("QRGX");
  const orvo::savestate::SectionSpec* section = savestate::Registry().Find(tag);
  ASSERT_NE(section, nullptr);
  EXPECT_STREQ(section->name, "graphics host");
  EXPECT_FALSE(section->required);
  EXPECT_EQ(savestate::Registry().specs().size(), 1u) << "registered once";

  Build();
  const std::vector<orvo::savestate::Blob> blobs = savestate::Registry().Capture();
  ASSERT_EQ(blobs.size(), 1u);
  std::vector<orvo::savestate::Blob> cut = blobs;
  // Version 3 with no textures, no models and one skin announced but not there. Applied in part,
  // it would have emptied the texture table.
  cut[0].payload = Writer().Head(3).U32(0).U32(0).U32(1).b;
  std::string error;
  EXPECT_FALSE(savestate::Registry().Restore(cut, &error));
  EXPECT_NE(error.find("graphics: payload truncated (skins)"), std::string::npos) << error;
  EXPECT_EQ(TextureSources().size(), 2u) << "nothing applied";

  Fresh();
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(savestate::Registry().Restore(blobs, &error)) << error;
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Made(kTexture), Decoded(8, Texel));
  // The registry outlives the test; without this the section would stay registered for later ones.
  savestate::testing::Reset();
}

}  // namespace
}  // namespace qr::gfx
