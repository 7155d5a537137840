// The playable character's part blocks by character type, the barrel blocks, the joint entries and
// the small part operations, on characters the kit's object builder makes with the product's
// context, holders and helpers.
#include "game/animation/ogi_animator.h"
#include "game/animation/ogi_node.h"
#include "game/character/character_aim.h"
#include "game/character/character_blocks.h"
#include "game/character/character_gun_aim.h"
#include "game/character/character_parts.h"
#include "game/character/character_shared.h"
#include "game/character/part_operations.h"
#include "game/character/spring_event_bodies.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/objects/playable_character_context.h"
#include "game/physics/spring_rig.h"
#include "game/testkit/animation/animation_kit.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/qtest.h"
#include "game/world/bounding_box.h"

namespace {

const CharacterCollisionProfile* Profile(const PlayableCharacterContext* x) {
  return static_cast<const CharacterCollisionProfile*>(x->collision_profile);
}
const JointMotionPart* JointMotion(const PlayableCharacterContext* x) {
  return static_cast<const JointMotionPart*>(x->joint_motion_part);
}

}  // namespace

QT_TEST(CharacterParts, BlocksByType) {
  struct Case {
    const char* label;
    s32 type;
    u32 height, half_width;  // bits of the standing hull's dimensions
    s32 probes;
    s32 joints;  // -1: no joint-motion part
    bool gun, spin, crouch;
  } cases[] = {
      {"type 0", 0, 0x3FE66666u, 0x3E947AE1u, 6, 12, false, true, true},
      {"type 1", 1, 0x3FE66666u, 0x3E947AE1u, 3, 8, true, false, true},
      {"type 2 is type 0 taller with fewer joints", 2, 0x40000000u, 0x3E947AE1u, 0, 6, false, true, true},
      {"type 3", 3, 0x3FE66666u, 0x3E947AE1u, 4, 6, false, true, false},
      {"type 4: a profile only", 4, 0x3F800000u, 0x3F000000u, 0, -1, false, false, false},
      {"type 5: seven probes, a gun and a spin part", 5, 0x41100000u, 0x3FCCCCCDu, 7, 0, true, true, false},
      {"type 6: no dimensions", 6, 0u, 0u, 0, 0, false, false, false},
  };
  for (const Case& c : cases) {
    qt::ObjectInstance o = qt::NewCharacter(c.type);
    auto* x = reinterpret_cast<PlayableCharacterContext*>(o.agent);
    const CharacterCollisionProfile* p = Profile(x);
    QT_ASSERT_NE(p, static_cast<const CharacterCollisionProfile*>(nullptr));
    const bool ok = __builtin_bit_cast(u32, p->height) == c.height &&
                    __builtin_bit_cast(u32, p->half_width) == c.half_width && p->probe_count == c.probes &&
                    (c.joints < 0 ? x->joint_motion_part == nullptr
                                  : x->joint_motion_part != nullptr && JointMotion(x)->count == c.joints) &&
                    (x->gun != nullptr) == c.gun && (x->spin_part != nullptr) == c.spin &&
                    (x->crouch_part != nullptr) == c.crouch && p->standing.data != 0 && p->low.data != 0;
    if (!ok) QT_FAIL(c.label);
  }
}

// What the part constructors leave, read from the character the kit builds: the state words, the
// look limits, the jump's tuning from the instance's properties, the squash bit of a crouch with float property 41
// beyond the zero threshold (either sign), and the block offsets each block copies from the six
// the start-up writes after the camera's tuning vectors (given marks here: entry n at height n).
QT_TEST(CharacterParts, FreshPartsStartInTheirStates) {
  struct Case {
    const char* label;
    s32 type;
    f32 squash;  // float property 41
    u32 crouch;  // the crouch part's state, 0: none
  } cases[] = {
      {"type 0 without a squash", 0, 0.0f, 0x400u},
      {"type 0 with a squash", 0, 0.5f, 0xC00u},
      {"a squash below zero counts", 0, -0.5f, 0xC00u},
      {"a squash at the zero threshold does not", 0, gm::kZeroComponent, 0x400u},
      {"type 1: a gun", 1, 0.5f, 0xC00u},
      {"type 3: a sub-state part", 3, 0.5f, 0u},
      {"type 5: a gun, no crouch", 5, 0.5f, 0u},
  };
  Vector4* offsets = GuestPointer<Vector4>(qr::guest::kCameraTuningVectors) + 6;
  Vector4 kept[6];
  for (u32 n = 0; n < 6; ++n) {
    kept[n] = offsets[n];
    offsets[n] = Vector4{0.0f, static_cast<f32>(n), 0.0f, 1.0f};
  }
  for (const Case& c : cases) {
    f32 floats[42] = {};
    floats[1] = -9.5f;   // gravity
    floats[15] = 2.25f;  // air speed
    floats[41] = c.squash;
    s32 flags[7] = {};
    flags[6] = 1234;  // the air turn limit
    qt::ObjectInstance o = qt::NewTunedCharacter(c.type, {flags, 7}, {floats, 42});
    auto* x = reinterpret_cast<PlayableCharacterContext*>(o.agent);
    const auto* crouch = static_cast<const CrouchPart*>(x->crouch_part);
    const auto* jump = static_cast<const JumpController*>(x->jump_part);
    const auto* sub = static_cast<const SubStatePart*>(x->sub_state_part);
    const auto* gun = static_cast<const Gun*>(x->gun);
    const auto* walk = static_cast<const WalkController*>(x->walk_part);
    const auto* body = reinterpret_cast<const InstanceCreationHelperPlayableCharacter*>(o.helper);
    bool ok = (c.crouch == 0 ? crouch == nullptr : crouch != nullptr && crouch->state == c.crouch &&
                                                      crouch->strength == 1.0f) &&
              jump != nullptr && jump->state == 656u && jump->gravity == -9.5f &&
              jump->air_speed == 2.25f && jump->air_turn_limit == 1234 && jump->speed_bits == 0u &&
              body->reserved == __builtin_bit_cast(u32, -9.5f) && walk != nullptr && walk->state == 1u;
    if (c.type == 3) {
      ok = ok && sub != nullptr && sub->state == 224u && sub->pressed_at == 0 && sub->stamp == 0 &&
           sub->duration == 0 && sub->block.offset.y == 0.0f && sub->block.dimensions[0] == 10.0f &&
           sub->block.dimensions[1] == 1.0f && sub->block.dimensions[2] == 7.0f &&
           sub->block.flags == 0x100u && sub->block.pairs[0][0] == 17u && sub->block.pairs[0][1] == 1u;
    }
    const auto* look = static_cast<const LookController*>(x->look_part);
    const f32 limits[5] = {-1.0f, 0.5f, 1.0f, -1.0f, 1.0f};
    for (u32 i = 0; i < 5; ++i) ok = ok && look != nullptr && look->limits[i] == limits[i];
    if (gun != nullptr) {
      for (u32 i = 0; i < 4; ++i) ok = ok && gun->barrels[i].offset.y == static_cast<f32>(2 + i);
      ok = ok && gun->state_start == 0u && gun->state_ticks == 0u && gun->stamp == 0u;
    }
    if (!ok) QT_FAIL(c.label);
  }
  for (u32 n = 0; n < 6; ++n) offsets[n] = kept[n];
}

// The constructors write every word they own over whatever the block held before.
QT_TEST(CharacterParts, ConstructorsWriteOverWhatTheBlockHeld) {
  qt::ObjectInstance o = qt::NewCharacter(1);
  auto* x = reinterpret_cast<PlayableCharacterContext*>(o.agent);
  auto filled = [](u32 bytes) {
    u8* p = qt::NewBlock(bytes);
    memset(p, 0xA5, bytes);
    return p;
  };
  Gun* g = FUN_00149f28(reinterpret_cast<Gun*>(filled(sizeof(Gun))), x);
  QT_EXPECT_EQ(g->reference, nullptr);
  QT_EXPECT_EQ(g->state_start, 0u);
  QT_EXPECT_EQ(g->state_ticks, 0u);
  QT_EXPECT_EQ(g->stamp, 0u);
  const u32 pairs[4] = {3, 2, 2, 1};
  for (u32 i = 0; i < 4; ++i) {
    const BarrelBlock& b = g->barrels[i];
    QT_EXPECT_EQ(b.flags, pairs[i] << 8);
    QT_EXPECT_EQ(b.blocking_classes, 0u);
    QT_EXPECT_EQ(b.target_time, 0u);
    QT_EXPECT_EQ(b.target, nullptr);
    QT_EXPECT_EQ(b.marker, nullptr);
  }
  SubStatePart* sub = FUN_001466b8(reinterpret_cast<SubStatePart*>(filled(sizeof(SubStatePart))), x);
  QT_EXPECT_EQ(sub->state, 224u);
  QT_EXPECT_EQ(sub->grabbed, nullptr);
  QT_EXPECT_EQ(sub->pressed_at, 0);
  QT_EXPECT_EQ(sub->stamp, 0);
  QT_EXPECT_EQ(sub->duration, 0);
  QT_EXPECT_EQ(sub->block.flags, 0x100u);
  JumpController* jump = FUN_0015edf0(reinterpret_cast<JumpController*>(filled(sizeof(JumpController))), x);
  QT_EXPECT_EQ(jump->speed_bits, 0u);
  for (u32 w : jump->words_24) QT_EXPECT_EQ(w, 0u);
  QT_EXPECT_NE(jump->words_40, 0u);  // not the constructor's
  SpinPart* spin = FUN_0015fe60(reinterpret_cast<SpinPart*>(filled(sizeof(SpinPart))), x);
  QT_EXPECT_EQ(spin->state, 64u);
  QT_EXPECT_EQ(spin->angle, 0u);
  // The factory's constructor zero-fills the record first: the words no constructor owns read 0.
  void* block = filled(sizeof(SpinPart));
  auto* made = static_cast<SpinPart*>(InitCharacterPart(kCharacterPart20, block, x));
  QT_EXPECT_EQ(static_cast<void*>(made), block);
  QT_EXPECT_EQ(made->stamp, 0);
  QT_EXPECT_EQ(made->duration, 0);
  QT_EXPECT_EQ(made->state, 64u);
  QT_EXPECT_EQ(made->owner, x);
}

QT_TEST(CharacterParts, ProfileProbesAndJointEntries) {
  qt::ObjectInstance o = qt::NewCharacter(0);
  auto* x = reinterpret_cast<PlayableCharacterContext*>(o.agent);
  const CharacterCollisionProfile* p = Profile(x);
  QT_EXPECT_EQ(p->probe_joints[3], 1u);
  QT_EXPECT_BITS(p->probe_offsets[3].z, 0x3E051EB8u);  // 0.13
  QT_EXPECT_BITS(p->probe_weights[3], 0x3FCCCCCDu);    // 1.6
  const JointMotionPart* m = JointMotion(x);
  QT_EXPECT_EQ(m->foot_probes, 1u);
  QT_EXPECT_EQ(m->scale_spring, 1u);
  QT_EXPECT_EQ(*GuestPointer<s32>(GuestAddress(m->entries) - 16), 12);  // the count header
  const JointEntry& swing = m->entries[2];
  QT_EXPECT_EQ(swing.kind, 1);
  QT_EXPECT_EQ(swing.source, 9);
  QT_EXPECT_EQ(swing.driven, 26);
  QT_EXPECT_EQ(swing.values[3], 25.0f);
  QT_EXPECT_EQ(swing.components[1], 1);
  QT_EXPECT_EQ(swing.slots[1], 2);
  QT_EXPECT_EQ(m->entries[9].kind, 2);
  QT_EXPECT_EQ(m->entries[9].driven, 11);
  QT_EXPECT_EQ(m->entries[10].kind, 3);
  QT_EXPECT_BITS(m->entries[10].speed, 0x3FA66666u);  // 1.3
  QT_EXPECT_EQ(m->entries[11].driven, 28);
  QT_EXPECT_EQ(m->entries[11].source, -1);
  QT_EXPECT_EQ(m->entries[11].direction.y, 1.0f);
  QT_EXPECT_EQ(m->scale, 1.0f);
}

// Every joint entry the build writes for types 0 to 3: the swing rows, the six leg joints, type 0's
// tilt and scale joints; the other fields keep the entry defaults (no source, a speed of 0).
QT_TEST(CharacterParts, JointEntriesOfEachType) {
  struct Swing {
    s32 source, driven;
    f32 values[7];  // half-lives, gains, then the three at +112
    s32 components[2], slots[2];
  };
  const Swing shoulders[2] = {
      {1, 20, {0.05f, 0.1f, -165.0f, -70.0f, 3.3f, 2.1f, 1.6f}, {0, 2}, {2, 0}},
      {0, 21, {0.05f, 0.1f, -165.0f, -70.0f, 3.3f, 2.1f, 1.6f}, {0, 2}, {2, 0}}};
  const Swing type0_hips[2] = {
      {9, 26, {0.05f, 0.1f, -23.0f, 25.0f, 3.2f, 1.1f, 1.1f}, {0, 1}, {1, 2}},
      {10, 27, {0.05f, 0.1f, -23.0f, -25.0f, 3.2f, 1.1f, 1.1f}, {0, 1}, {1, 2}}};
  const Swing type1_hips[2] = {
      {9, 26, {0.05f, 0.1f, -23.0f, 45.0f, 5.2f, 2.0f, 1.1f}, {0, 1}, {1, 2}},
      {10, 27, {0.05f, 0.1f, -23.0f, -45.0f, 5.2f, 2.0f, 1.1f}, {0, 1}, {1, 2}}};
  const s32 legs[6] = {6, 9, 7, 10, 8, 11};
  struct Case {
    const char* label;
    s32 type, count;
    const Swing* swings;  // two rows each
    s32 swing_at[2];      // the entries of the first and second pair of swing rows, -1 none
    s32 legs_at;
    u8 foot_probes, scale_spring;
    const Swing* more;
  } cases[] = {
      {"type 0", 0, 12, shoulders, {0, 2}, 4, 1, 1, type0_hips},
      {"type 1", 1, 8, type1_hips, {6, -1}, 0, 1, 0, nullptr},
      {"type 2", 2, 6, nullptr, {-1, -1}, 0, 1, 0, nullptr},
      {"type 3", 3, 6, nullptr, {-1, -1}, 0, 1, 0, nullptr},
  };
  auto swing_ok = [](const JointEntry& e, const Swing& w) {
    bool ok = e.kind == 1 && e.speed == 0.0f && e.source == w.source && e.driven == w.driven;
    for (u32 i = 0; i < 7; ++i) ok = ok && e.values[i] == w.values[i];
    for (u32 i = 0; i < 2; ++i)
      ok = ok && e.components[i] == w.components[i] && e.slots[i] == w.slots[i];
    return ok;
  };
  for (const Case& c : cases) {
    qt::ObjectInstance o = qt::NewCharacter(c.type);
    const JointMotionPart* m = JointMotion(reinterpret_cast<PlayableCharacterContext*>(o.agent));
    bool ok = m->count == c.count && *GuestPointer<s32>(GuestAddress(m->entries) - 16) == c.count &&
              m->foot_probes == c.foot_probes && m->scale_spring == c.scale_spring &&
              m->scale == 1.0f && m->scale_rate == 0.0f && m->leg_heights[0] == 1.0f &&
              m->leg_heights[1] == 1.0f && m->foot_slopes[0] == 0.0f && m->foot_slopes[1] == 0.0f;
    const Swing* rows[2] = {c.swings, c.more};
    for (u32 pair = 0; pair < 2; ++pair) {
      if (c.swing_at[pair] < 0) continue;
      for (u32 i = 0; i < 2; ++i)
        ok = ok && swing_ok(m->entries[c.swing_at[pair] + i], rows[pair][i]);
    }
    for (u32 i = 0; i < 6; ++i) {
      const JointEntry& e = m->entries[c.legs_at + i];
      ok = ok && e.kind == 2 && e.driven == legs[i] && e.source == -1 && e.speed == 0.0f;
    }
    if (c.type == 0) {
      const JointEntry& tilt = m->entries[10];
      const JointEntry& scale = m->entries[11];
      ok = ok && tilt.kind == 3 && tilt.driven == 5 && tilt.source == -1 &&
           __builtin_bit_cast(u32, tilt.speed) == 0x3FA66666u && scale.kind == 4 &&
           scale.driven == 28 && scale.source == -1 && scale.speed == 0.0f;
    }
    if (!ok) QT_FAIL(c.label);
  }
  // A part made over a filled block for a type-4 owner (which has none of its own) gets no entries,
  // no foot probes, no scale spring and is not registered.
  qt::ObjectInstance four = qt::NewCharacter(4);
  auto* own = static_cast<JointMotionPart*>(MemoryAllocate(sizeof(JointMotionPart)));
  memset(own, 0xA5, sizeof(JointMotionPart));
  FUN_0015f1a8(own, reinterpret_cast<PlayableCharacterContext*>(four.agent));
  QT_EXPECT_EQ(own->count, 0);
  QT_EXPECT_EQ(own->entries, nullptr);
  QT_EXPECT_EQ(own->foot_probes, 0u);
  QT_EXPECT_EQ(own->scale_spring, 0u);
  QT_EXPECT_EQ(own->registered, 0u);
  QT_EXPECT_EQ(own->scale, 1.0f);
  // A build for type 5 turns the foot probes off; one for type 6 leaves them. Neither touches the
  // entries the part holds, and both reset the weights.
  const s32 others[] = {5, 6};
  for (s32 type : others) {
    qt::ObjectInstance o = qt::NewCharacter(type);
    auto* m = static_cast<JointMotionPart*>(
        reinterpret_cast<PlayableCharacterContext*>(o.agent)->joint_motion_part);
    QT_ASSERT_NE(m, static_cast<JointMotionPart*>(nullptr));
    QT_EXPECT_EQ(m->count, 0);
    m->foot_probes = 1;
    m->scale = m->scale_rate = 0.5f;
    m->leg_heights[0] = m->leg_heights[1] = m->foot_slopes[0] = m->foot_slopes[1] = 0.5f;
    FUN_0014a940(m);
    QT_EXPECT_EQ(m->foot_probes, type == 5 ? 0u : 1u);
    QT_EXPECT_EQ(m->count, 0);
    QT_EXPECT_EQ(m->entries, nullptr);
    QT_EXPECT_EQ(m->scale, 1.0f);
    QT_EXPECT_EQ(m->scale_rate, 0.0f);
    for (u32 i = 0; i < 2; ++i) {
      QT_EXPECT_EQ(m->leg_heights[i], 1.0f);
      QT_EXPECT_EQ(m->foot_slopes[i], 0.0f);
    }
  }
}

// The entry array is replaced whole: the old one goes back to the heap first, a count of 0 still
// takes a header, every entry starts at its defaults; a count below zero is refused and leaves the
// part without entries. The destructor frees the array, and the part too for flag bit 0.
QT_TEST(CharacterParts, EntryArraysAreReplacedAndFreed) {
  qt::ObjectInstance o = qt::NewCharacter(0);
  auto* x = reinterpret_cast<PlayableCharacterContext*>(o.agent);
  auto* m = static_cast<JointMotionPart*>(x->joint_motion_part);
  auto in_use = [] { return qt::HeapItemsInUse() + qt::HeapBlocksInUse(); };
  const u32 before = in_use();
  FUN_0014a940(m);
  QT_EXPECT_EQ(m->count, 12);
  QT_EXPECT_EQ(in_use(), before);
  struct Case {
    const char* label;
    s32 count;
    bool built;
  } cases[] = {{"none", 0, true}, {"three", 3, true}, {"one", 1, true}, {"below zero", -1, false}};
  for (const Case& c : cases) {
    m->count = 99;
    const bool built = FUN_0015f0c8(m, c.count);
    bool ok = built == c.built && m->count == (c.built ? c.count : 0) &&
              (m->entries != nullptr) == c.built && in_use() == before - (c.built ? 0u : 1u);
    if (c.built) {
      ok = ok && *GuestPointer<s32>(GuestAddress(m->entries) - 16) == c.count;
      for (s32 i = 0; i < c.count; ++i) {
        const JointEntry& e = m->entries[i];
        ok = ok && e.kind == 0 && e.source == -1 && e.driven == -1 && e.speed == 0.0f &&
             e.sampled == 0 && e.direction.x == 0.0f && e.direction.y == 1.0f &&
             e.direction.w == 1.0f && e.rotation[2] == 0;
      }
    }
    if (!ok) QT_FAIL(c.label);
  }
  QT_EXPECT_TRUE(FUN_0015f0c8(m, 2));
  FUN_0015f1f8(m, 0);
  QT_EXPECT_EQ(m->table, qr::guest::kJointHookMethods);
  QT_EXPECT_EQ(m->entries, nullptr);
  QT_EXPECT_EQ(in_use(), before - 1);
  auto* own = static_cast<JointMotionPart*>(MemoryAllocate(sizeof(JointMotionPart)));
  FUN_0015f1a8(own, x);
  QT_EXPECT_EQ(own->table, qr::guest::kJointMotionPartMethods);
  QT_EXPECT_EQ(own->count, 12);
  QT_EXPECT_EQ(in_use(), before + 1);
  FUN_0015f1f8(own, 1);
  QT_EXPECT_EQ(in_use(), before - 1);
}

// The hulls and reference holders the teardown walks: the profile's standing and low hulls, the
// sub-state part's block hull, its marker, target and grabbed references; nothing past them.
QT_TEST(CharacterParts, HullsAndHoldersTheTeardownReleases) {
  qt::ObjectInstance o = qt::NewCharacter(3);
  auto* x = reinterpret_cast<PlayableCharacterContext*>(o.agent);
  auto* profile = static_cast<CharacterCollisionProfile*>(x->collision_profile);
  auto* sub = static_cast<SubStatePart*>(x->sub_state_part);
  struct Hull {
    CharacterPartKind kind;
    void* part;
    u32 n;
    const CollisionHull* hull;
  } hulls[] = {
      {kCharacterPart304, profile, 0, &profile->standing},
      {kCharacterPart304, profile, 1, &profile->low},
      {kCharacterPart304, profile, 2, nullptr},
      {kCharacterPart368, sub, 0, &sub->block.hull},
      {kCharacterPart368, sub, 1, nullptr},
      {kCharacterPart160, x->walk_part, 0, nullptr},
  };
  for (const Hull& h : hulls) {
    if (CharacterPartHull(h.kind, h.part, h.n) != h.hull) QT_FAIL("hull");
  }
  ReferenceRecord** holders[] = {&sub->block.marker, &sub->block.target, &sub->grabbed, nullptr};
  for (u32 n = 0; n < 4; ++n) QT_EXPECT_EQ(CharacterPartHolder(sub, n), holders[n]);
}

// Every type's profile row: the standing and low boxes (built from the row's heights and
// half-widths, on the ground and centred), then each probe's joint entry, offset (w 1) and weight.
QT_TEST(CharacterParts, ProfileRowsOfEachType) {
  struct Probe {
    u32 joint;
    f32 x, y, z, weight;
  };
  const Probe type0[] = {{7, 0, 0, 0.2f, 1.0f},  {6, 0, 0, 0.2f, 1.0f}, {0, 0, 0, 0, 4.0f},
                         {1, 0, 0, 0.13f, 1.6f}, {4, 0, 0, 0, 3.0f},    {3, 0, 0, 0, 3.0f}};
  const Probe type1[] = {{4, 0, 0, 0, 4.0f}, {3, 0, 0, 0, 4.0f}, {1, 0, 0, 0, 4.0f}};
  const Probe type3[] = {
      {4, 0, 0, 0, 0.7f}, {3, 0, 0, 0, 0.7f}, {2, 0, 0, 0, 1.0f}, {1, 0, 0.35f, 0, 1.0f}};
  const Probe type5[] = {{7, 0, 0, 3.0f, 2.0f},     {6, 0, 0, -3.0f, 2.0f},
                         {13, 0, 0, 0, 2.0f},       {14, 0, 0, -2.0f, 4.0f},
                         {16, 0, 0, -2.0f, 4.0f},   {9, 0, -1.0f, 3.2f, 4.0f},
                         {10, 0, -1.0f, 3.2f, 4.0f}};
  struct Case {
    const char* label;
    s32 type;
    f32 height, half_width, low_height, low_half_width;
    const Probe* probes;
    s32 count;
  } cases[] = {
      {"type 0", 0, 1.8f, 0.29f, 0.75f, 0.29f, type0, 6},
      {"type 1", 1, 1.8f, 0.29f, 0.75f, 0.29f, type1, 3},
      {"type 2", 2, 2.0f, 0.29f, 0.75f, 0.29f, nullptr, 0},
      {"type 3", 3, 1.8f, 0.29f, 0.75f, 0.29f, type3, 4},
      {"type 4", 4, 1.0f, 0.5f, 1.0f, 0.5f, nullptr, 0},
      {"type 5", 5, 9.0f, 1.6f, 5.5f, 1.6f, type5, 7},
  };
  Matrix4x4 identity;
  InitIdentityMatrix(&identity);
  for (const Case& c : cases) {
    qt::ObjectInstance o = qt::NewCharacter(c.type);
    const CharacterCollisionProfile* p =
        Profile(reinterpret_cast<PlayableCharacterContext*>(o.agent));
    bool ok = p->height == c.height && p->half_width == c.half_width &&
              p->low_height == c.low_height && p->low_half_width == c.low_half_width &&
              p->probe_count == c.count;
    BoundingBox standing{}, low{};
    GetHullBoundingBox(&p->standing, &identity, &standing);
    GetHullBoundingBox(&p->low, &identity, &low);
    ok = ok && standing.max.x == c.half_width && standing.max.y == c.height &&
         standing.max.z == c.half_width && standing.min.x == -c.half_width &&
         standing.min.y == 0.0f && standing.min.z == -c.half_width &&
         low.max.x == c.low_half_width && low.max.y == c.low_height &&
         low.max.z == c.low_half_width && low.min.x == -c.low_half_width && low.min.y == 0.0f &&
         low.min.z == -c.low_half_width;
    for (s32 i = 0; i < c.count; ++i) {
      const Probe& e = c.probes[i];
      const Vector4& at = p->probe_offsets[i];
      ok = ok && p->probe_joints[i] == e.joint && at.x == e.x && at.y == e.y && at.z == e.z &&
           at.w == 1.0f && p->probe_weights[i] == e.weight;
    }
    if (!ok) QT_FAIL(c.label);
  }
  // The table's own writers: type 0's and type 5's rows without building the hulls.
  CharacterCollisionProfile row{};
  FUN_0013c3c0(&row);
  QT_EXPECT_EQ(row.probe_count, 6);
  QT_EXPECT_EQ(row.probe_weights[2], 4.0f);
  QT_EXPECT_EQ(row.standing.data, 0u);
  FUN_0013c540(&row);
  QT_EXPECT_EQ(row.probe_count, 7);
  QT_EXPECT_EQ(row.height, 9.0f);
  QT_EXPECT_EQ(row.probe_offsets[5].y, -1.0f);
  QT_EXPECT_EQ(row.standing.data, 0u);
}

QT_TEST(CharacterParts, GunBarrelsAndPairs) {
  qt::ClearCalls();
  qt::ObjectInstance o = qt::NewCharacter(1);
  auto* x = reinterpret_cast<PlayableCharacterContext*>(o.agent);
  const Gun* g = static_cast<const Gun*>(x->gun);
  QT_EXPECT_EQ(g->counters, 125552u);
  QT_EXPECT_EQ(g->strength, -1.0f);
  struct Barrel {
    f32 a, b, c;     // the volume's sizes
    u32 form;        // of its builder
    u32 count;       // pairs
    u8 pairs[3][2];
  } barrels[4] = {
      {20.0f, 1.25f, 7.5f, 1, 3, {{13, 3}, {16, 2}, {15, 1}}},
      {50.0f, 1.25f, 24.0f, 0, 2, {{16, 2}, {15, 1}}},
      {40.0f, 2.5f, 15.0f, 0, 2, {{16, 2}, {15, 1}}},
      {50.0f, 10.0f, 10.0f, 1, 1, {{16, 1}}},
  };
  Matrix4x4 identity;
  InitIdentityMatrix(&identity);
  for (u32 i = 0; i < 4; ++i) {
    const BarrelBlock& b = g->barrels[i];
    const Barrel& e = barrels[i];
    QT_EXPECT_EQ((b.flags >> 8) & 0xFu, e.count);
    QT_EXPECT_EQ(b.dimensions[0], e.a);
    QT_EXPECT_EQ(b.dimensions[1], e.b);
    QT_EXPECT_EQ(b.dimensions[2], e.c);
    for (u32 n = 0; n < e.count; ++n) {
      QT_EXPECT_EQ(b.pairs[n][0], e.pairs[n][0]);
      QT_EXPECT_EQ(b.pairs[n][1], e.pairs[n][1]);
    }
    // Each barrel's volume is built from its sizes: as long as the first, flat along the bottom
    // (at minus the second) in form 1, with the bottom mirroring the top in form 0.
    BoundingBox box{};
    GetHullBoundingBox(&b.hull, &identity, &box);
    QT_EXPECT_EQ(box.max.z, b.dimensions[0]);
    QT_EXPECT_EQ(box.min.y, e.form == 1 ? -b.dimensions[1] : -box.max.y);
  }
  // The pair counter wraps after 16 and overwrites the storage from the start.
  BarrelBlock b{};
  FUN_0015d098(&b);
  b.flags = 0x1000;  // a bit above the counter stays
  for (u32 n = 0; n < 17; ++n) FUN_00161d58(&b, 100 + n, n);
  QT_EXPECT_EQ(b.flags, 0x1100u);
  QT_EXPECT_EQ(b.pairs[0][0], 116u);
  QT_EXPECT_EQ(b.pairs[15][0], 115u);
  // The reset keeps bits 8-12 alone.
  const u32 resets[][2] = {{0x1100u, 0x1100u}, {0xFFFFFFFFu, 0x1F00u}, {0x20FFu, 0u}, {0x0801u, 0x0800u}};
  for (const auto& r : resets) {
    b.flags = r[0];
    FUN_0015d0e8(&b);
    QT_EXPECT_EQ(b.flags, r[1]);
  }
}

QT_TEST(CharacterParts, AimQueriesFollowTheBarrelInUse) {
  qt::ObjectInstance o = qt::NewCharacter(1);
  auto* x = reinterpret_cast<PlayableCharacterContext*>(o.agent);
  Gun* g = static_cast<Gun*>(x->gun);
  InstanceContext* target = qt::NewContext(nullptr);
  g->barrels[1].target = AddReference(target);
  g->barrels[1].aim_point = Vector4{4.0f, 5.0f, 6.0f, 1.0f};
  Vector4 aim{};
  QT_EXPECT_EQ(GetPartAimPoint(x, &aim), 0);  // on foot: barrel 0, and no node target
  QT_EXPECT_EQ(GetPartHeldObject(x), static_cast<InstanceContext*>(nullptr));
  x->vehicle = 1;  // riding: barrel 1
  QT_EXPECT_EQ(GetPartAimPoint(x, &aim), 1);
  QT_EXPECT_EQ(aim.y, 5.0f);
  QT_EXPECT_EQ(FUN_00161d28(&g->barrels[1], &aim), 1);  // the barrel's own answer, as its callers read it
  QT_EXPECT_EQ(GetPartHeldObject(x), target);
  u8 controller[1408] = {};
  *reinterpret_cast<u32*>(controller + 1284) = 24u << 16;  // mode 24: barrel 3 for type 1
  qr::guest::GameControllerCopy3() = GuestAddress(controller);
  QT_EXPECT_EQ(BarrelInUse(g), 3u);
  // Only bits 16-20 of the word name the mode: the bits beside them change nothing.
  struct Mode {
    const char* label;
    u32 word, barrel;
  };
  const Mode modes[] = {{"mode 24 among other bits", 0xFFF8FFFFu, 3},
                        {"mode 24 and bit 0", (24u << 16) | 1u, 3},
                        {"mode 25", 25u << 16, 1}};
  for (const Mode& m : modes) {
    *reinterpret_cast<u32*>(controller + 1284) = m.word;
    if (BarrelInUse(g) != m.barrel) QT_FAIL(m.label);
  }
  qr::guest::GameControllerCopy3() = 0;
  x->vehicle = 0;
  static_cast<JumpController*>(x->jump_part)->state = 0x2Du;
  QT_EXPECT_EQ(CharacterMotionState(x), 13u);
  // Type 4 has no jump controller: state 0.
  qt::ObjectInstance four = qt::NewCharacter(4);
  QT_EXPECT_EQ(CharacterMotionState(reinterpret_cast<PlayableCharacterContext*>(four.agent)), 0u);
}

namespace {
u32 MainNodeClass(GameNode*) { return 1; }
}  // namespace

QT_TEST(CharacterParts, WithoutABarrelTargetTheAimIsTheCentreOfTheMainNodesTarget) {
  // The main node's word +280 names a record with its box at +64 and +80; the words beside +280
  // name a record of another box. Bit 0 of the record's byte +4 (removed) forgets it; bit 1 does not.
  struct Case {
    const char* label;
    bool named;  // +280 names the record, else it is 0
    u8 flags;
    s32 found;
  };
  const Case cases[] = {
      {"a live record", true, 0, 1}, {"bit 1 set", true, 0x2, 1}, {"removed", true, 0x1, 0}, {"no record", false, 0, 0}};
  for (const Case& k : cases) {
    qt::ObjectInstance o = qt::NewCharacter(1);
    auto* x = reinterpret_cast<PlayableCharacterContext*>(o.agent);
    u8* record = qt::NewBlock(96);
    u8* other = qt::NewBlock(96);
    record[4] = k.flags;
    *reinterpret_cast<Vector4*>(record + 64) = Vector4{2, 4, 6, 1};
    *reinterpret_cast<Vector4*>(record + 80) = Vector4{4, 8, 10, 7};
    *reinterpret_cast<Vector4*>(other + 64) = Vector4{-50, -50, -50, 3};
    *reinterpret_cast<Vector4*>(other + 80) = Vector4{-40, -40, -40, 3};
    GameNode* main = qt::NewKitNode(MemoryAllocate(320), 320, qt::DefaultNodeClass(13, &MainNodeClass).address());
    qt::AddNodeToContext(o.context, main);
    u32* words = GuestPointer<u32>(GuestAddress(main) + 276);
    words[0] = words[2] = GuestAddress(other);
    words[1] = k.named ? GuestAddress(record) : 0u;
    Vector4 aim{9, 9, 9, 9};
    if (GetPartAimPoint(x, &aim) != k.found) QT_FAIL(k.label);
    if (k.found == 1 && !(aim.x == 3 && aim.y == 6 && aim.z == 8 && aim.w == 7)) QT_FAIL(k.label);
    if (words[1] != (k.found == 1 ? GuestAddress(record) : 0u) || words[0] != GuestAddress(other)) QT_FAIL(k.label);
  }
}

QT_TEST(CharacterParts, JointListenersAndEntryOperations) {
  qt::ObjectInstance o = qt::NewCharacter(2);
  OgiAnimator* an = qt::NewModelAnimator(o.context, 24);
  JointMotionPart empty{};
  FUN_0015f370(&empty, GuestAddress(an));  // no entries: no listener
  bool any = false;
  for (u32 slot = 0; slot < 24; ++slot) any = any || qt::HoldsJointController(an, slot, &empty);
  QT_EXPECT_FALSE(any);
  auto* x = reinterpret_cast<PlayableCharacterContext*>(o.agent);
  auto* m = static_cast<JointMotionPart*>(x->joint_motion_part);
  m->entries[0].driven = 0x106;  // the low byte is the joint id
  FUN_0015f370(m, GuestAddress(an));
  QT_EXPECT_TRUE(qt::HoldsJointController(an, 6, m));
  QT_EXPECT_TRUE(qt::HoldsJointController(an, 9, m));  // the second entry's joint
  FUN_0015f3f0(m, GuestAddress(an));
  QT_EXPECT_FALSE(qt::HoldsJointController(an, 6, m));
  QT_EXPECT_FALSE(qt::HoldsJointController(an, 9, m));
  // The destructor of a part registered with the animation node takes its joints off the animator;
  // an unregistered one's are left. Both go through the part's class table.
  const u8 registered[] = {1, 0};
  for (u8 r : registered) {
    NotifyAnimatorLinked(GuestAddress(m), o.context);
    if (!qt::HoldsJointController(an, 6, m)) QT_FAIL("linked");
    m->registered = r;
    FUN_0015f1f8(m, 0);
    if (qt::HoldsJointController(an, 6, m) != (r == 0)) QT_FAIL(r ? "registered" : "unregistered");
    FUN_0015f0c8(m, 1);
    m->entries[0].driven = 6;
    m->table = qr::guest::kJointMotionPartMethods;
  }
  // A link record without bit 0x4 of its byte +2 leaves the entry as it was.
  u8 link[148] = {};
  JointEntry e{};
  FUN_0015f528(&e);
  e.sample.x = 3.0f;
  QT_EXPECT_EQ(FUN_0015f8d0(&e, 0, reinterpret_cast<LinkView*>(link)), 0);
  QT_EXPECT_EQ(e.sample.x, 3.0f);
}

QT_TEST(CharacterParts, AngleStepperAndGravity) {
  struct Case {
    const char* label;
    s32 current, target;
    f32 x;
    s32 expected;
  } cases[] = {
      {"no step", 100, 9000, 0.0f, 100},
      {"within the limit", 0, 1000, 1.0f, 999},
      // -60000 units is the plain difference (not the short way up), clamped to -1.6 radians.
      {"the plain difference", 30000, -30000, 1.0f, 30000 - 16688},
  };
  for (const Case& c : cases) {
    s32 current[3] = {c.current, c.current, c.current};
    const s32 target[3] = {c.target, c.target, c.target};
    FUN_00147448_n32(current, target, c.x);
    if (current[0] != c.expected || current[2] != c.expected) QT_FAIL(c.label);
  }
  qt::ObjectInstance o = qt::NewCharacter(0);
  auto* x = reinterpret_cast<PlayableCharacterContext*>(o.agent);
  auto* body = reinterpret_cast<InstanceCreationHelperPlayableCharacter*>(o.helper);
  body->reserved = __builtin_bit_cast(u32, 2.0f);
  *GuestPointer<Vector4>(qr::guest::kObjectDownVector) = Vector4{0.0f, -1.0f, 0.0f, 1.0f};
  body->state = 0x2 | 0x4;  // gravity on, grounded
  x->velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  FUN_00140830_n32(x, 0.5f);
  QT_EXPECT_EQ(x->velocity.y, 0.0f);
  body->state = 0x2;
  FUN_00140830_n32(x, 0.5f);
  QT_EXPECT_EQ(x->velocity.y, -1.0f);  // the down vector (0, -1, 0) at scale 2 for half a second
}

// The crouch part counts as stopped while byte +30 of the character's body (bits 16-23 of its
// requests) has bit 0x20 or 0x40 set, and only then.
QT_TEST(CharacterShared, CrouchStoppedBits) {
  qt::ObjectInstance o = qt::NewCharacter(0);
  auto* x = reinterpret_cast<PlayableCharacterContext*>(o.agent);
  struct Case {
    u32 requests;
    bool stopped;
  } cases[] = {
      {0x200000u, true}, {0x400000u, true}, {0x600000u, true}, {0xFF9FFFFFu, false}, {0, false}};
  for (const Case& c : cases) {
    reinterpret_cast<InstanceCreationHelperPlayableCharacter*>(o.helper)->requests = c.requests;
    if (FUN_0013fb80(x) != c.stopped) QT_FAIL("requests");
  }
}

QT_TEST(CharacterShared, IntegerAngleSteps) {
  s32 v = 5;
  MultiplyAngle(&v, 0.5f);
  QT_EXPECT_EQ(v, 2);
  v = -5;
  MultiplyAngle(&v, 0.5f);
  QT_EXPECT_EQ(v, -2);
  s32 angle = 0;
  FUN_0015ddd0_n32(&angle, gm::kHalfPi);
  QT_EXPECT_EQ(angle, 16383);  // truncated under rounding toward zero
}

QT_TEST(SpringEventBodies, SuccessorsByChain) {
  struct Case {
    const char* label;
    bool long_chain;
    u32 event;
    bool handled;
    u32 successor;
  } cases[] = {
      {"short 0", false, 0, true, 1},   {"short 1 ends", false, 1, true, 255}, {"short 2", false, 2, false, 0},
      {"long 1", true, 1, true, 0},     {"long 2", true, 2, false, 0},         {"long 5", true, 5, true, 1},
      {"long 15", true, 15, true, 23},  {"long 22", true, 22, true, 255},      {"long 24", true, 24, false, 0},
  };
  for (const Case& c : cases) {
    u32 next = 7;
    const bool handled = SpringEventSuccessor(c.long_chain, c.event, &next);
    if (handled != c.handled || (handled && next != c.successor)) QT_FAIL(c.label);
  }
  // An unhandled event reaching the long chain's handler answers 0 and leaves the body alone.
  u8 c[96] = {}, b[96] = {}, a[16] = {};
  c[80] = 2;
  *reinterpret_cast<u32*>(b + 84) = GuestAddress(c);
  *reinterpret_cast<u32*>(a + 8) = GuestAddress(b);
  u8 body[sizeof(SpringRig)] = {};
  QT_EXPECT_EQ(FUN_0015d930(reinterpret_cast<SpringRig*>(body), GuestAddress(a), 0.0f, 0.0f, 0.0f), 0);
  for (u8 byte : body) QT_EXPECT_EQ(byte, 0u);
}

// Start listening puts the body on the controller chain of each event slot of its chain and of no
// other; stop listening takes it off every one again. A slot's chain already holding the body is
// told by a second add failing.
QT_TEST(SpringEventBodies, ListenedEventSlots) {
  qt::AnimationStartUpValues();
  constexpr u32 kSlots = 24;
  u8 parents[kSlots];
  for (u32 i = 0; i < kSlots; ++i) parents[i] = i == 0 ? 255 : static_cast<u8>(i - 1);
  Ogi* ogi = qt::NewSkeleton(kSlots, parents);
  auto* an = static_cast<OgiAnimator*>(MemoryAllocate(sizeof(OgiAnimator)));
  memset(an, 0, sizeof(OgiAnimator));
  InitOgiAnimatorService(an, GuestAddress(ogi), kSlots, 0);
  const u32 animator = GuestAddress(an);
  struct Case {
    const char* label;
    void (*listen)(SpringRig*, u32);
    void (*stop)(SpringRig*, u32);
    u32 slots;  // bit n: slot n listened to
  } cases[] = {
      {"short chain", &FUN_00162210, &FUN_00162270, 0x3u},
      {"long chain", &FUN_00161e10, &FUN_00161f50, 0xCEEFE3u},
  };
  u8 body[sizeof(SpringRig)] = {};
  SpringRig* rig = reinterpret_cast<SpringRig*>(body);
  const u32 address = GuestAddress(rig);
  for (const Case& c : cases) {
    c.listen(rig, animator);
    for (u32 n = 0; n < kSlots; ++n) {
      const bool listened = !AddJointController(an, n, address);
      if (listened != (((c.slots >> n) & 1u) != 0)) QT_FAIL(c.label);
      if (!listened) RemoveJointController(an, n, address);
    }
    c.stop(rig, animator);
    for (u32 n = 0; n < kSlots; ++n) {
      if (!AddJointController(an, n, address)) QT_FAIL(c.label);
      RemoveJointController(an, n, address);
    }
  }
  DeleteOgiAnimator(animator);
}

// A handled event poses the joint it names through the body: one whose chain ends there is moved
// toward the body's point (its translation set); one with a successor turns toward that joint,
// which this joint node does not hold (so nothing is posed). An event outside the chain answers 0.
QT_TEST(SpringEventBodies, HandledEventsPoseTheirJoint) {
  struct Case {
    const char* label;
    s32 (*handler)(SpringRig*, u32, f32, f32, f32);
    u8 event;
    s32 result;
    bool translated;
  } cases[] = {
      {"short 0 turns", &FUN_001622d0, 0, 1, false},  {"short 1 ends", &FUN_001622d0, 1, 1, true},
      {"short 2", &FUN_001622d0, 2, 0, false},        {"long 0 ends", &FUN_0015d930, 0, 1, true},
      {"long 1 turns", &FUN_0015d930, 1, 1, false},   {"long 22 ends", &FUN_0015d930, 22, 1, true},
      {"long 23 ends", &FUN_0015d930, 23, 1, true},   {"long 2", &FUN_0015d930, 2, 0, false},
  };
  for (const Case& c : cases) {
    OgiJoint bind{};
    bind.translation = Vector4{2.0f, 0.0f, 0.0f, 1.0f};
    bind.rotation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    bind.id = c.event;
    JointNode node{};
    node.joint = GuestAddress(&bind);
    JointAnimator ja{};
    ja.joint = node.joint;
    ja.node = GuestAddress(&node);
    u8 body[sizeof(SpringRig)] = {};
    SpringRig* rig = reinterpret_cast<SpringRig*>(body);
    rig->flags = 2u << 3;  // on
    rig->weight = 0.5f;
    if (c.handler(rig, GuestAddress(&ja), 0.0f, 0.0f, 0.0f) != c.result) QT_FAIL(c.label);
    if (((ja.flags & kJointTranslation) != 0) != c.translated) QT_FAIL(c.label);
    // half way from the bind place toward the body's point (no points: the origin)
    if (c.translated && ja.translation.x != 1.0f) QT_FAIL(c.label);
  }
}

// The long chain's destructor ends in the spring body's own: an unregistered body, not freed (flag
// bit 0 clear), is left with the base class table.
QT_TEST(SpringEventBodies, LongChainDestructorRunsTheBodys) {
  auto* rig = static_cast<SpringRig*>(MemoryAllocate(sizeof(SpringRig)));
  memset(rig, 0, sizeof(SpringRig));
  rig->table = qr::guest::kLongChainSpringBodyMethods;
  FUN_00161dc8(rig, 0);
  QT_EXPECT_EQ(rig->table, qr::guest::kSpringRigBaseMethods);
  MemoryDeallocate_(rig);
}

// Every event number of both chains, the ones just past the last handled event included: the
// handled set and each successor, so one wrong bit of the mask or one wrong table entry shows.
QT_TEST(SpringEventBodies, EveryEventOfBothChains) {
  constexpr u32 kNone = 0xFFFFFFFFu;  // not handled
  // successor of event n on the long chain, kNone for an event it does not handle
  const u32 long_chain[26] = {255, 0,     kNone, kNone, kNone, 1,     7,     8,     255,
                              10,  11,    255,   kNone, 14,    15,    23,    kNone, 18,
                              19,  22,    kNone, kNone, 255,   255,   kNone, kNone};
  const u32 short_chain[4] = {1, 255, kNone, kNone};
  struct Case {
    const char* label;
    bool long_chain;
    const u32* successors;
    u32 count;
  } cases[] = {{"long chain", true, long_chain, 26}, {"short chain", false, short_chain, 4}};
  for (const Case& c : cases) {
    for (u32 n = 0; n < c.count; ++n) {
      u32 next = 7;
      const bool handled = SpringEventSuccessor(c.long_chain, n, &next);
      const bool want = c.successors[n] != kNone;
      if (handled != want) QT_FAIL(c.label);
      if (handled && next != c.successors[n]) QT_FAIL(c.label);
      if (!handled && next != 7u) QT_FAIL(c.label);
    }
  }
}
