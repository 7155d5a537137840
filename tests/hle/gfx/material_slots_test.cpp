// The material slot cache: hits and misses across crossings, colliding materials, texture epochs,
// re-bound guest memory, the placed models' short lookup and the single-pass native flag.
#include "hle/gfx/material_slots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "hle/display/display.h"
#include "hle/gfx/textures.h"
#include "hle/imports/seam.h"

namespace {

using qr::gfx::Materials;
using qr::gfx::MaterialSlot;
using qr::gfx::MaterialSlots;
using qr::gfx::SlotLookup;
using qr::gfx::TextureMap;

// Writes materials, shaders and textures into test guest memory, looks them up through the slot
// cache and judges the result by three counters: materials_read for misses, materials_cached for
// hits and material_slots_compared for checks of a slot against guest words. Two global epochs
// steer the cache. qr_seam_epoch moves when guest code may have changed memory, and
// g_texture_epoch when a texture handle may have changed, so a test bumps the one that fits its
// change before expecting a lookup to notice.
void Put32(MainMemory& m, uint32_t a, uint32_t v) { std::memcpy(m.Pointer(a, 4), &v, 4); }
void Put64(MainMemory& m, uint32_t a, uint64_t v) { std::memcpy(m.Pointer(a, 8), &v, 8); }

// Bits of the 64-bit settings word that Material() writes at shader + 8.
constexpr uint64_t kTextured = uint64_t(1) << 27, kBlend = 1, kNoFba = uint64_t(1) << 56;
constexpr uint32_t kMat = 0x10000, kShader = 0x20000, kTex = 0x30000;

// A material at `at` of `passes` shaders at `shader` + 0x100 i, each of `kind` and `settings`,
// all over the texture at `texture` (0 none).
void Material(MainMemory& m, uint32_t at, uint32_t row, uint64_t settings, uint32_t texture,
              uint32_t shader = kShader, uint32_t passes = 1, uint32_t kind = 1) {
  // Both records need their magic words: a lookup of a material without one gives no slot.
  std::memcpy(m.Pointer(at, 4), "QRMT", 4);
  Put32(m, at + 8, row);
  Put32(m, at + 12, passes);
  for (uint32_t i = 0; i < passes; ++i) {
    const uint32_t sh = shader + 0x100 * i;
    Put32(m, at + 16 + 4 * i, sh);
    std::memcpy(m.Pointer(sh, 4), "QRSH", 4);
    Put32(m, sh + 4, kind);
    Put64(m, sh + 8, settings);
    Put32(m, sh + 20, texture);
  }
}

class MaterialSlotCache : public testing::Test {
 protected:
  void SetUp() override { Material(mem_, kMat, 5, kTextured, kTex); }
  SlotLookup Look(uint32_t address = kMat) { return slots_.Lookup(mats_, address); }

  // Members are constructed in this order, so the memory and the map must come before mats_, and
  // counts_ before slots_, which are built over them.
  MainMemory mem_;
  TextureMap map_{{kTex, 42}};
  Materials mats_{mem_, map_};
  qr::gfx::Scene counts_;
  // The first argument picks lean mode, in which a slot is compared with guest memory only after a
  // crossing.
  MaterialSlots slots_{true, counts_};
};

TEST_F(MaterialSlotCache, CollidingMaterialsReplaceEachOtherAndBothDrawRight) {
  constexpr uint32_t kOther = 0x12010, kOtherShader = 0x24000, kOtherTex = 0x34000;
  ASSERT_EQ(MaterialSlots::SlotOf(kMat), MaterialSlots::SlotOf(kOther));
  Material(mem_, kOther, 9, kTextured | kBlend, kOtherTex, kOtherShader);
  map_[kOtherTex] = 43;
  for (int round = 0; round < 3; ++round) {
    // The second lookup takes over the slot while a is still in use, so a's view and state must
    // stay right after the slot has changed hands.
    const SlotLookup a = Look(kMat), b = Look(kOther);
    EXPECT_EQ(a.view.row, 5u);
    EXPECT_EQ(a.state.texture, 42);
    EXPECT_EQ(a.state.blend, 0);
    EXPECT_EQ(b.view.row, 9u);
    EXPECT_EQ(b.state.texture, 43);
    EXPECT_EQ(b.state.blend, 1);
    // The last round runs after a crossing, so the collision is seen both with and without a new
    // epoch. Three rounds of two lookups give the 6 reads and no hit.
    if (round == 1) ++qr_seam_epoch;
  }
  EXPECT_EQ(slots_.counts().materials_cached, 0u);
  EXPECT_EQ(slots_.counts().materials_read, 6u);
  EXPECT_EQ(Look(kOther).view.row, 9u) << "the slot holds the last one";
  EXPECT_EQ(slots_.counts().materials_cached, 1u);
}

// One guest word changed: a crossing in between makes the next lookup miss and see it; within
// one crossing nothing can have changed, so the slot's copy stands (lean) or is compared (full).
TEST_F(MaterialSlotCache, AChangedByteMissesAfterACrossingOnly) {
  struct Case {
    const char* what;
    uint32_t address;
    uint8_t value;
    bool lean;
  } cases[] = {
      {"material row", kMat + 8, 7, true},      {"shader blend bit", kShader + 8, 1 | 0, true},
      {"texture word 24", kTex + 24, 3, true},  {"texture word 20", kTex + 20, 2, true},
      {"material row, full", kMat + 8, 7, false}, {"texture word 24, full", kTex + 24, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The changed byte of the previous case is still in memory, so material, shader and texture
    // are written afresh.
    Material(mem_, kMat, 5, kTextured, kTex);
    std::memset(mem_.Pointer(kTex, 108), 0, 108);
    counts_ = qr::gfx::Scene{};
    auto slots = std::make_unique<MaterialSlots>(c.lean, counts_);
    slots->Lookup(mats_, kMat);
    ++qr_seam_epoch;
    slots->Lookup(mats_, kMat);
    EXPECT_EQ(slots->counts().materials_cached, 1u) << "unchanged after a crossing";
    EXPECT_EQ(slots->counts().material_slots_compared, c.lean ? 1u : 0u);
    *mem_.Pointer(c.address, 1) = c.value;
    slots->Lookup(mats_, kMat);
    // Lean mode trusts its copy until the epoch moves, so the changed byte goes unseen once. Full
    // mode gets no new epoch here, because it has to find the change on the very next lookup.
    if (c.lean) {
      EXPECT_EQ(slots->counts().materials_cached, 2u) << "no crossing since: still a hit";
      ++qr_seam_epoch;
    }
    const SlotLookup after = slots->Lookup(mats_, kMat);
    // One read filled the slot at the start and one refilled it after the change.
    EXPECT_EQ(slots->counts().materials_read, 2u);
    EXPECT_EQ(after.view.row, c.address == kMat + 8 ? 7u : 5u);
    EXPECT_EQ(after.state.blend, c.address == kShader + 8 ? 1 : 0);
    // The handle comes from the map and not from the texture's guest words, so changing words 20
    // or 24 leaves it at 42.
    EXPECT_EQ(after.state.texture, 42);
    slots->Lookup(mats_, kMat);
    EXPECT_EQ(slots->counts().materials_read, 2u) << "refilled with the new words";
  }
}

TEST_F(MaterialSlotCache, AMovedTextureEpochConfirmsOrRefreshesTheHandle) {
  Look();
  ++qr::gfx::g_texture_epoch;  // some other texture loaded
  const SlotLookup same = Look();
  EXPECT_EQ(slots_.counts().materials_cached, 1u);
  EXPECT_EQ(slots_.counts().material_slots_compared, 0u) << "no crossing: no compare";
  ASSERT_NE(same.slot, nullptr);
  // The lookup found the same handle and moved the slot's stamp forward, so the entry counts as
  // current again.
  EXPECT_EQ(same.slot->texture_stamp, qr::gfx::g_texture_epoch) << "confirmed";

  map_[kTex] = 77;  // this material's texture reloaded
  // The handle cache sits in front of the map and would go on answering 42 without this.
  mats_.cache().Forget(kTex);
  ++qr::gfx::g_texture_epoch;
  EXPECT_EQ(Look().state.texture, 77);
  EXPECT_EQ(slots_.counts().materials_read, 2u);
  EXPECT_EQ(Look().state.texture, 77);
  EXPECT_EQ(slots_.counts().materials_cached, 2u);
}

TEST_F(MaterialSlotCache, ShortSlotNeedsTheCurrentStampsAndBase) {
  const uint8_t* base = mem_.begin();
  const uint64_t size = mem_.size();
  EXPECT_EQ(slots_.ShortSlot(base, size, kMat).slot, nullptr) << "never looked up";
  // The record pointer is given even without a usable slot, so a null slot alone does not mean a
  // bad address.
  EXPECT_EQ(slots_.ShortSlot(base, size, kMat).record, base + kMat);
  Look();
  ++qr_seam_epoch;
  MaterialSlot* slot = slots_.ShortSlot(base, size, kMat).slot;
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->state.texture, 42);
  EXPECT_EQ(slots_.counts().material_slots_compared, 1u);

  MainMemory other;
  EXPECT_EQ(slots_.ShortSlot(other.begin(), other.size(), kMat).slot, nullptr) << "other base";
  // Unlike Lookup, the short path does not confirm the handle after the texture epoch moves. It
  // returns no slot, even though the handle is still 42.
  ++qr::gfx::g_texture_epoch;
  const qr::gfx::ShortLookup old = slots_.ShortSlot(base, size, kMat);
  EXPECT_EQ(old.slot, nullptr) << "old texture stamp, handle unchanged";
  EXPECT_EQ(old.record, base + kMat);
  // A record takes 96 bytes, so size - 95 is one byte too far. 0xFFFFFFF0 + 96 would wrap to 0x50
  // in 32 bits, so the range check must not be fooled by the overflow.
  for (uint32_t bad : {0u, uint32_t(size - 95), uint32_t(size), 0xFFFFFFF0u}) {
    const qr::gfx::ShortLookup none = slots_.ShortSlot(base, size, bad);
    EXPECT_EQ(none.slot, nullptr) << std::hex << bad;
    EXPECT_EQ(none.record, nullptr) << std::hex << bad;
  }
  EXPECT_EQ(slots_.ShortSlot(nullptr, 0, kMat).record, nullptr);
}

TEST_F(MaterialSlotCache, ReboundMemoryAndUnreadableRecordsNeverHit) {
  Look();
  MainMemory other;
  // Same address and same contents in another memory: only the base differs, and that alone has to
  // cause a miss.
  Material(other, kMat, 5, kTextured, kTex);
  Materials over_other(other, map_);
  const SlotLookup moved = slots_.Lookup(over_other, kMat);
  EXPECT_EQ(slots_.counts().materials_read, 2u) << "another guest memory";
  EXPECT_EQ(moved.view.material, other.Pointer(kMat, 96));

  struct Case {
    const char* what;
    uint32_t address;
    void (*make)(MainMemory&);
  } cases[] = {
      {"address 0", 0, [](MainMemory&) {}},
      {"past the end", MainMemory::kSize - 90, [](MainMemory&) {}},
      {"no magic", 0x40000, [](MainMemory&) {}},
      {"shader not readable", 0x50000,
       [](MainMemory& m) { Material(m, 0x50000, 3, 0, 0, MainMemory::kSize - 100); }},
      {"texture not readable", 0x60000,
       [](MainMemory& m) { Material(m, 0x60000, 3, kTextured, MainMemory::kSize - 100); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make(mem_);
    const uint64_t misses = slots_.counts().materials_read;
    for (int i = 0; i < 2; ++i) {
      // A refused record fills no slot, so the second try counts as a read again: misses + 1, then
      // misses + 2.
      const SlotLookup l = Look(c.address);
      EXPECT_EQ(l.slot, nullptr);
      EXPECT_EQ(slots_.counts().materials_read, misses + 1 + i);
    }
  }
}

TEST_F(MaterialSlotCache, SinglePassNativeFlag) {
  struct Case {
    const char* what;
    uint32_t passes, kind;
    uint64_t settings;
    bool shadows_on_crates;
    uint32_t handle;
    uint8_t native;
  } cases[] = {
      {"two passes", 2, 1, kNoFba, false, 42, 0},
      {"kind 16", 1, 16, kNoFba, false, 42, 0},
      {"kind 17", 1, 17, kNoFba, false, 42, 0},
      {"shadows on crates off", 1, 1, kTextured, false, 42, 1},
      {"no FBA", 1, 1, kTextured | kNoFba, true, 42, 1},
      {"blended", 1, 1, kTextured | kBlend, true, 42, 1},
      {"a part the floor split may want", 1, 1, kTextured, true, 42, 0},
      {"the screen copy", 1, 1, kTextured, true, uint32_t(-16), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qr::display::Settings s;
    s.shadows_on_crates = c.shadows_on_crates;
    qr::display::Configure(s);
    // Guest words, map entry and settings all change per case, so the handle is forgotten and both
    // epochs move before the lookup.
    Material(mem_, kMat, 5, c.settings, kTex, kShader, c.passes, c.kind);
    map_[kTex] = c.handle;
    mats_.cache().Forget(kTex);
    ++qr::gfx::g_texture_epoch;
    ++qr_seam_epoch;
    const SlotLookup l = Look();
    ASSERT_NE(l.slot, nullptr);
    // The floor split row gives 0. The shadow, FBA, blend and screen copy rows each differ from it
    // in one thing, and that one thing brings the flag back to 1.
    EXPECT_EQ(l.slot->single_pass_native, c.native);
    EXPECT_EQ(l.slot->blended, (c.settings & kBlend) != 0);
    EXPECT_EQ(l.slot->row, 5u);
  }
  // The display settings are global, so the defaults are put back for the tests that follow.
  qr::display::Configure(qr::display::Settings{});
}

}  // namespace
