// The character's resets (full, set-up, quiet mode and its end), fall tracking and landing, on
// characters the kit builds with the product's contexts.
#include "game/animation/ogi_node.h"
#include "game/character/character_blocks.h"
#include "game/character/coop_link.h"
#include "game/character/resets_falls.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/math/vector.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/objects/object_instance_context.h"
#include "game/objects/playable_character_context.h"
#include "game/testkit/animation/animation_kit.h"
#include "game/testkit/builders.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/objects/object_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/objects/starter_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/title_kit.h"
#include "game/testkit/world/world_kit.h"
#include "game/world/box_hull_cache.h"
#include "game/world/collision_surface.h"

namespace {

struct Hero {
  qt::ObjectInstance o;
  PlayableCharacterContext* c;
};
Hero NewHero(s32 type = 0) {
  Hero h{qt::NewCharacter(type), nullptr};
  h.c = reinterpret_cast<PlayableCharacterContext*>(h.o.agent);
  return h;
}
u32 Pose(PlayableCharacterContext* c) { return CharacterBody(c)->requests; }
u32 BodyState(PlayableCharacterContext* c) { return CharacterBody(c)->state; }
void StandAt(const Hero& h, f32 y) {
  ObjectPlace* place = h.o.context->place;
  place->position = Vector4{0.0f, y, 0.0f, 1.0f};
  place->flags &= ~(kPlaceTranslationNewer | kPlacePositionNewer);
}
f32 LookHold(PlayableCharacterContext* c) { return static_cast<LookController*>(c->look_part)->hold; }
u32 Slots(const Hero& h, u32* out) { return qt::QueuedSlots(h.o.context, out, 8); }

}  // namespace

// A fall reset puts the reference point at y -100000: the check that follows sees a negative drop
// and sends neither 11 nor 34, even with fall damage back on.
QT_TEST(ResetsFalls, FallResetThenCheckSendsNothing) {
  Hero h = NewHero();
  StandAt(h, -50.0f);
  CharacterBody(h.c)->state |= 0x20;
  CharacterAgent_ResetFall(h.c);
  QT_EXPECT_EQ(BodyState(h.c) & 0x20u, 0u);
  QT_EXPECT_EQ(Pose(h.c) & 0x1000000u, 0x1000000u);
  QT_EXPECT_EQ(h.c->fall_point.y, kNoFallHeight);
  qt::ClearCalls();
  FUN_001329c0(h.c, nullptr);
  CharacterBody(h.c)->requests &= ~0x1000000u;
  FUN_001329c0(h.c, nullptr);
  u32 slots[8];
  QT_EXPECT_EQ(Slots(h, slots), 0u);
  QT_EXPECT_EQ(qt::Calls("FUN_00140908"), 2u);  // the creation helper's update runs each time
}

// A fall from 15 tested at 4.5 (a drop of 10.5) is hard: 34 and the look held 3 s; the landing
// then sends 41, holds the look 2 s and ends the fall state.
QT_TEST(ResetsFalls, HardFallThenLanding) {
  Hero h = NewHero();
  StandAt(h, 15.0f);
  h.c->state |= 0x1000;
  FUN_0013f650(h.c, 1);
  QT_EXPECT_EQ(h.c->fall_point.y, 15.0f);
  QT_EXPECT_EQ(Pose(h.c) & 0x6000u, 0x2000u);
  QT_EXPECT_EQ(BodyState(h.c) & 0x20u, 0x20u);
  StandAt(h, 4.5f);
  FUN_001329c0(h.c, nullptr);
  QT_EXPECT_EQ(Pose(h.c) & 0x6000u, 0x4000u);
  QT_EXPECT_EQ(LookHold(h.c), 3.0f);
  CharacterBody(h.c)->requests |= 0x1000000u;
  h.c->state |= 0x2000;
  FUN_00132b50(h.c, 1);
  QT_EXPECT_EQ(LookHold(h.c), 2.0f);
  QT_EXPECT_EQ(Pose(h.c) & 0x1000000u, 0u);
  QT_EXPECT_EQ(BodyState(h.c) & 0x20u, 0u);
  QT_EXPECT_EQ(h.c->state & 0x2000u, 0u);
  u32 slots[8];
  QT_ASSERT_EQ(Slots(h, slots), 3u);
  QT_EXPECT_EQ(slots[0], 33u);
  QT_EXPECT_EQ(slots[1], 34u);
  QT_EXPECT_EQ(slots[2], 41u);
}

// The frame's drop tests: 10 exactly while falling is hard; 20 without the falling flag sends 11
// unless fall damage is off; a no-fall-check state tests nothing.
QT_TEST(ResetsFalls, DropThresholds) {
  struct Case {
    const char* label;
    f32 drop;
    u32 pose, state;
    u32 event;  // 0 none
    u32 pose_after;
  };
  static const Case cases[] = {
      {"falling, drop 10", 10.0f, 0x2000, 0, 34, 0x4000},
      {"falling, drop 9.5", 9.5f, 0x2000, 0, 0, 0x2000},
      {"not falling, drop 20", 20.0f, 0, 0, 11, 0},
      {"not falling, drop 19.5", 19.5f, 0, 0, 0, 0},
      {"no fall damage, drop 30", 30.0f, 0x1000000, 0, 0, 0x1000000},
      {"no fall check", 30.0f, 0x2000, 0x2000, 0, 0x2000},
  };
  for (const Case& k : cases) {
    Hero h = NewHero();
    StandAt(h, 100.0f - k.drop);
    h.c->fall_point = Vector4{0.0f, 100.0f, 0.0f, 1.0f};
    CharacterBody(h.c)->requests = k.pose;
    h.c->state = k.state;
    FUN_001329c0(h.c, nullptr);
    u32 slots[8];
    const u32 n = Slots(h, slots);
    QT_EXPECT_EQ(n, k.event != 0 ? 1u : 0u);
    if (n == 1) QT_EXPECT_EQ(slots[0], k.event);
    QT_EXPECT_EQ(Pose(h.c), k.pose_after);
  }
}

// The landing event by motion mode: 42 in modes 7 and 11 even after a hard fall, none in 6 and 10,
// otherwise 41 after a hard fall, else 40 with the body's landing kind and 39 without; nothing
// without announce. Modes 13 and 14 end the hurt blink.
QT_TEST(ResetsFalls, LandingEvents) {
  struct Case {
    const char* label;
    u32 mode, pose, body_state, announce;
    u32 event;  // 0 none
  };
  static const Case cases[] = {
      {"mode 7 after a hard fall", 7, 0x4000, 0, 1, 42}, {"mode 11", 11, 0, 0, 1, 42},
      {"mode 6", 6, 0x4000, 0, 1, 0},                    {"mode 10", 10, 0, 0, 1, 0},
      {"hard fall", 0, 0x4000, 0x10, 1, 41},             {"landing kind", 0, 0, 0x10, 1, 40},
      {"plain", 3, 0, 0, 1, 39},                         {"not announced", 7, 0x4000, 0, 0, 0},
      {"mode 13", 13, 0, 0, 1, 39},                      {"mode 14", 14, 0, 0, 1, 39},
  };
  for (const Case& k : cases) {
    Hero h = NewHero();
    SetModeOf(h.c, k.mode);
    CharacterBody(h.c)->base.events |= 0x400;
    CharacterBody(h.c)->requests = k.pose;
    CharacterBody(h.c)->state = k.body_state;
    FUN_00132b50(h.c, k.announce);
    u32 slots[8];
    const u32 n = Slots(h, slots);
    QT_EXPECT_EQ(n, k.event != 0 ? 1u : 0u);
    if (n == 1) QT_EXPECT_EQ(slots[0], k.event);
    const bool blink_ends = k.mode == 13 || k.mode == 14;
    QT_EXPECT_EQ(CharacterBody(h.c)->base.events & 0x400u, blink_ends ? 0u : 0x400u);
    QT_EXPECT_EQ(Pose(h.c) & 0x4000u, k.pose & 0x4000u);  // the hard-fall mark is kept
  }
}

// The full reset clears the motion fields and takes the reset point from a newer translation; the
// ground snap runs for every type but 4, and animation 8 starts (0.2 s of
// blend) only on foot.
QT_TEST(ResetsFalls, FullReset) {
  struct Case {
    const char* label;
    s32 type;
    bool riding;
    u32 snaps, animations;
  };
  static const Case cases[] = {
      {"on foot", 0, false, 1, 1}, {"riding", 0, true, 1, 0}, {"type 4", 4, false, 0, 1}};
  for (const Case& k : cases) {
    Hero h = NewHero(k.type);
    GameNode* agent = qt::AddKitNode(h.o.context, 1, 320);
    ModelNode* model = qt::GiveSlotAnimation(agent, 8);
    ObjectPlace* place = h.o.context->place;
    place->matrix.m[12] = 1.0f;
    place->matrix.m[13] = 2.0f;
    place->matrix.m[14] = 3.0f;
    place->matrix.m[15] = 1.0f;
    place->flags |= kPlaceTranslationNewer;
    if (k.riding) h.c->vehicle = GuestAddress(qt::NewBlock(16));
    CharacterBody(h.c)->state |= 0x4u;  // on the ground: a snap that finds none clears it
    h.c->state = 0x3F05;
    h.c->velocity = Vector4{4.0f, 5.0f, 6.0f, 0.0f};
    h.c->stood_hull = 3;
    h.c->height_offset = 0.5f;
    h.c->squeeze = 7;
    h.c->input.move_z = 9.0f;
    if (auto* spin = static_cast<SpinPart*>(h.c->spin_part)) spin->angle = 99;
    qt::ClearCalls();
    CharacterAgent_Reset(h.c);
    QT_EXPECT_EQ(h.c->state, 0u);
    QT_EXPECT_EQ(h.c->probe_point.y, 2.0f);
    QT_EXPECT_EQ(h.c->frame_start.z, 3.0f);
    QT_EXPECT_EQ(h.c->velocity.x, 0.0f);
    QT_EXPECT_EQ(h.c->velocity.w, 1.0f);
    QT_EXPECT_EQ(h.c->ground_normal.y, 1.0f);
    QT_EXPECT_EQ(h.c->stood_hull, -1);
    QT_EXPECT_EQ(h.c->height_offset, 0.0f);
    QT_EXPECT_EQ(h.c->squeeze, 0);
    QT_EXPECT_EQ(h.c->input.move_z, 0.0f);
    QT_EXPECT_EQ(h.c->surface, GuestPointer<CollisionSurface>(qr::guest::kCollisionSurfaces));
    if (auto* spin = static_cast<SpinPart*>(h.c->spin_part)) {
      QT_EXPECT_EQ(spin->state, 64u);
      QT_EXPECT_EQ(spin->angle, 0u);
    }
    // No floor: the snap clears the on-ground bit.
    const bool snapped = (CharacterBody(h.c)->state & 0x4u) == 0;
    if (snapped != (k.snaps != 0)) QT_FAIL(k.label);
    // Slot 8's animation plays on the base slot, looping, over a blend of 0.2 s (1,800 ticks).
    const AnimationPlayer* p = model->animator != 0 ? qt::SlotPlayer(model->animator, kAnimatorBaseSlot) : nullptr;
    if ((p != nullptr) != (k.animations != 0)) QT_FAIL(k.label);
    if (p != nullptr && (p->blend_ticks != 1800 || (p->flags & kPlayerLoops) == 0)) QT_FAIL(k.label);
    h.c->vehicle = 0;
  }
}

// The full reset empties the contact report and releases what it held (the touched instance's
// reference count drops back), and lets go of a held instance whose reference still names one.
QT_TEST(ResetsFalls, FullResetReleasesTheContactReport) {
  Hero h = NewHero(), other = NewHero();
  ReferenceRecord* kept = AddReference(other.o.context);
  h.c->contact_report.holders[0] = AddReference(other.o.context);
  h.c->contact_report.count = 1;
  h.c->second_holder = AddReference(other.o.context);
  QT_EXPECT_EQ(kept->count_flags & kReferenceCountMask, 3u);
  CharacterAgent_Reset(h.c);
  QT_EXPECT_EQ(h.c->contact_report.count, 0u);
  QT_EXPECT_EQ(h.c->contact_report.holders[0], static_cast<ReferenceRecord*>(nullptr));
  QT_EXPECT_EQ(h.c->second_holder, static_cast<ReferenceRecord*>(nullptr));
  QT_EXPECT_EQ(kept->count_flags & kReferenceCountMask, 1u);
}

// Every set-up reset adds the body box and the reach box to the one shared set, each once however
// many characters are set up, and gives every character the same two handles.
QT_TEST(ResetsFalls, SetUpAddsTheTwoBoxesOnce) {
  qr::guest::CharacterHitboxSet() = 0;
  Hero a = NewHero(), b = NewHero(3);
  qt::ClearCalls();
  FUN_00131ac8(a.c, 5);
  FUN_00131ac8(b.c, 6);
  BoxHullCache* set = CharacterHitboxSet();
  QT_ASSERT_NE(set, static_cast<BoxHullCache*>(nullptr));
  QT_EXPECT_EQ(set->count, 2);
  QT_EXPECT_EQ(set->boxes[0].x, Exact(-0.99f));
  QT_EXPECT_EQ(set->boxes[1].y, Exact(0.9f));
  QT_EXPECT_EQ(set->boxes[2].y, 0.5f);
  QT_EXPECT_EQ(set->boxes[3].y, Exact(1.4f));
  QT_EXPECT_EQ(a.c->hit_boxes[0], set->hulls[0]);
  QT_EXPECT_EQ(a.c->hit_boxes[1], set->hulls[1]);
  QT_EXPECT_NE(a.c->hit_boxes[0], 0u);
  QT_EXPECT_EQ(b.c->hit_boxes[0], a.c->hit_boxes[0]);
  QT_EXPECT_EQ(b.c->hit_boxes[1], a.c->hit_boxes[1]);
  QT_EXPECT_EQ(a.c->state & 0xFFu, 2u);
  QT_EXPECT_EQ(a.o.context->flags & 0x20000u, 0x20000u);
  QT_EXPECT_NE(b.c->sub_state_part, static_cast<void*>(nullptr));  // the parts were built again
}

// The set-up reset over a character in use: the state's low byte becomes 2 and bits 0x3000 go, the
// root speed and word +144 are 0, the reset point is the position, the parts are made anew, the
// contact report and the held instance are let go, the motion is reset and the context's own hull
// released; both shared boxes are whole vectors (w 1).
QT_TEST(ResetsFalls, SetUpResetsACharacterInUse) {
  qr::guest::CharacterHitboxSet() = 0;
  Hero h = NewHero(), other = NewHero(3);
  StandAt(h, 2.0f);
  ReferenceRecord* kept = AddReference(other.o.context);
  h.c->contact_report.holders[0] = AddReference(other.o.context);
  h.c->contact_report.count = 1;
  h.c->second_holder = AddReference(other.o.context);
  h.c->state |= 0x30FFu;
  h.c->root_vertical_speed = 5.0f;
  h.c->reserved_144 = 7;
  h.c->probe_point = Vector4{9.0f, 9.0f, 9.0f, 1.0f};
  h.c->velocity = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  static_cast<JumpController*>(h.c->jump_part)->state = 0x2Du;
  static_cast<LookController*>(h.c->look_part)->hold = 3.0f;  // a full build remakes the look part
  auto* hull = static_cast<CollisionHull*>(MemoryAllocate(sizeof(CollisionHull)));
  InitHull(hull);
  u32* hull_word = reinterpret_cast<u32*>(&h.o.context->collision) + 1;
  *hull_word = GuestAddress(hull);
  FUN_00131ac8(h.c, 5);
  QT_EXPECT_EQ(h.c->state & 0x30FFu, 2u);
  QT_EXPECT_EQ(h.c->root_vertical_speed, 0.0f);
  QT_EXPECT_EQ(h.c->reserved_144, 0u);
  QT_EXPECT_EQ(h.c->probe_point.y, 2.0f);
  QT_EXPECT_EQ(h.c->velocity.x, 0.0f);
  QT_EXPECT_EQ(static_cast<JumpController*>(h.c->jump_part)->state, 656u);
  QT_EXPECT_EQ(LookHold(h.c), 0.0f);
  QT_EXPECT_EQ(h.c->contact_report.count, 0u);
  QT_EXPECT_EQ(h.c->second_holder, static_cast<ReferenceRecord*>(nullptr));
  QT_EXPECT_EQ(kept->count_flags & kReferenceCountMask, 1u);
  QT_EXPECT_EQ(*hull_word, 0u);
  const BoxHullCache* set = CharacterHitboxSet();
  for (u32 i = 0; i < 4; ++i) QT_EXPECT_EQ(set->boxes[i].w, 1.0f);
}

// The character's start is its set-up, so a restart (RestartObjectInstance, a nonzero flag) runs it
// again: the shared set keeps its two boxes and the character the same handles, the parts are torn
// down and built anew, and nothing of the game heap is kept: after many restarts the heap holds
// what it held after the first.
QT_TEST(ResetsFalls, ARestartRunsTheSetUpAgainWithoutAddingBoxesOrKeepingMemory) {
  qr::guest::CharacterHitboxSet() = 0;
  GameResourcesPrototype* set = qt::NewResourceSet();
  Hero h = NewHero();
  ReinitObjectContext(&h.c->common.base, set);
  QT_EXPECT_EQ(h.c->state & 0xFFu, 2u);
  QT_EXPECT_EQ(h.o.context->flags & 0x20000u, 0x20000u);
  const BoxHullCache* boxes = CharacterHitboxSet();
  QT_ASSERT_NE(boxes, static_cast<const BoxHullCache*>(nullptr));
  QT_EXPECT_EQ(boxes->count, 2);
  const u32 body_box = h.c->hit_boxes[0], reach_box = h.c->hit_boxes[1];
  const HeapManager* heap = GetHeapManager_();
  struct Use {
    u32 blocks, bytes, free_pages;
  };
  const auto use = [&] { return Use{heap->used_blocks, heap->used_bytes, heap->cache.free_pages}; };
  h.c->state &= ~0xFFu;
  h.o.context->flags &= ~0x20000u;
  ReinitObjectContext(&h.c->common.base, set, 0, 1);
  QT_EXPECT_EQ(h.c->state & 0xFFu, 2u);
  QT_EXPECT_EQ(h.o.context->flags & 0x20000u, 0x20000u);
  QT_EXPECT_EQ(boxes->count, 2);
  QT_EXPECT_EQ(h.c->hit_boxes[0], body_box);
  QT_EXPECT_EQ(h.c->hit_boxes[1], reach_box);
  const Use first = use();
  for (u32 i = 0; i < 256; ++i) ReinitObjectContext(&h.c->common.base, set, 0, 1);
  const Use last = use();
  QT_EXPECT_EQ(last.blocks, first.blocks);
  QT_EXPECT_EQ(last.bytes, first.bytes);
  QT_EXPECT_EQ(last.free_pages, first.free_pages);
  QT_EXPECT_EQ(boxes->count, 2);
  // The parts are there after the restarts, made again each time.
  QT_EXPECT_NE(h.c->crouch_part, static_cast<void*>(nullptr));
  QT_EXPECT_NE(h.c->jump_part, static_cast<void*>(nullptr));
  QT_EXPECT_NE(h.c->walk_part, static_cast<void*>(nullptr));
  QT_EXPECT_NE(h.c->collision_profile, static_cast<void*>(nullptr));
}

namespace {
u32 g_model_calls[3];
u32 g_model_call_count;
void ModelQuiet(void*, u32 value) { g_model_calls[g_model_call_count++ % 3] = 3500 + value; }
void ModelOperation20(void*) { g_model_calls[g_model_call_count++ % 3] = 20; }
void ModelOperation21(void*, u32 value) { g_model_calls[g_model_call_count++ % 3] = 2100 + value; }
}  // namespace

// The quiet mode resets the fall, clears the last damage and the full-frame bit, and tells the
// model node (operations 35 with no value, 0, as every other caller of the object node's entry 35
// passes one; 20; then 21 with 1); leaving it stands the character upright facing
// its forward row's horizontal part (the up row's when the forward row is vertical).
QT_TEST(ResetsFalls, QuietModeAndLeavingIt) {
  Hero h = NewHero();
  GameNode* model = qt::AddKitNode(h.o.context, 1, 320);
  *GuestPointer<u32>(GuestAddress(model) + 20) = qt::ClassTable::New(40)
                                                     .Entry(280, &ModelQuiet)
                                                     .Entry(160, &ModelOperation20)
                                                     .Entry(168, &ModelOperation21)
                                                     .address();
  g_model_call_count = 0;
  h.o.context->flags |= 0x10;
  h.c->common.base.damage.valid = 1;
  h.c->common.base.damage.kind = 8;
  FUN_0013c088(h.c);
  QT_EXPECT_EQ(h.c->fall_point.y, kNoFallHeight);
  QT_EXPECT_EQ(h.c->common.base.damage.valid, 0u);
  QT_EXPECT_EQ(h.c->common.base.damage.kind, 0u);
  QT_EXPECT_EQ(h.o.context->flags & 0x10u, 0u);
  QT_EXPECT_EQ(CharacterBody(h.c)->base.events & 0x100000u, 0x100000u);
  QT_ASSERT_EQ(g_model_call_count, 3u);
  QT_EXPECT_EQ(g_model_calls[0], 3500u);
  QT_EXPECT_EQ(g_model_calls[1], 20u);
  QT_EXPECT_EQ(g_model_calls[2], 2101u);

  // Pitched straight up: the forward row is vertical, so the character faces its up row (-z).
  ObjectPlace* place = h.o.context->place;
  const f32 rows[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  for (u32 i = 0; i < 16; ++i) place->matrix.m[i] = rows[i];
  place->flags = (place->flags & ~0xFull) | kPlaceMatrixNewer;
  h.o.context->flags &= ~kContextOnMovedList;
  FUN_0013c1a8(h.c);
  QT_EXPECT_EQ(h.o.context->flags & 0x10u, 0x10u);
  QT_EXPECT_EQ(CharacterBody(h.c)->base.events & 0x100000u, 0u);
  QT_EXPECT_EQ(place->flags & 0xAull, kPlaceRotationNewer);
  QT_EXPECT_EQ(h.o.context->flags & kContextOnMovedList, kContextOnMovedList);
  RotateAndTranslate(place);
  QT_EXPECT_NEAR(place->matrix.m[5], 1.0f, 1e-6f);   // upright
  QT_EXPECT_NEAR(place->matrix.m[10], -1.0f, 1e-6f);  // facing -z
}

// Every event of the falls and the landing names the character's own instance and is queued with
// no start flag and runner slot 0.
QT_TEST(ResetsFalls, FallAndLandingEventsNameTheInstance) {
  struct Case {
    const char* label;
    u32 pose, mode, body_state;
    f32 drop;
    u32 event;
  };
  static const Case cases[] = {
      {"fall start", 0, 0, 0, 0.0f, 33},        {"hard fall", 0x2000, 0, 0, 12.0f, 34},
      {"long drop", 0, 0, 0, 25.0f, 11},         {"landing", 0, 3, 0, 0.0f, 39},
      {"soft landing", 0, 3, 0x10, 0.0f, 40},    {"hard landing", 0x4000, 3, 0, 0.0f, 41},
      {"landing while jumping", 0, 7, 0, 0.0f, 42},
  };
  for (const Case& k : cases) {
    Hero h = NewHero();
    SetModeOf(h.c, k.mode);
    CharacterBody(h.c)->requests = k.pose;
    CharacterBody(h.c)->state = k.body_state;
    h.c->state = 0;
    if (k.event == 33) {
      FUN_0013f650(h.c, 1);
    } else if (k.event == 34 || k.event == 11) {
      StandAt(h, 100.0f - k.drop);
      h.c->fall_point = Vector4{0.0f, 100.0f, 0.0f, 1.0f};
      FUN_001329c0(h.c, nullptr);
    } else {
      FUN_00132b50(h.c, 1);
    }
    qt::QueuedStarter queued[4];
    const u32 n = qt::QueuedStarters(h.o.context, queued, 4);
    const bool ok = n == 1 && queued[0].id == qt::kFirstTestStarter + k.event &&
                    queued[0].other == h.o.context && queued[0].flag == 0 && queued[0].slot == 0;
    if (!ok) QT_FAIL(k.label);
  }
}

// Leaving the quiet mode a second time, standing upright facing +z or -z: the place's quaternion
// already holds the upright one word for word, so neither its flags nor the moved-contexts list
// change; the full frame is back all the same.
QT_TEST(ResetsFalls, LeavingQuietModeUprightAlreadyChangesNoPlace) {
  struct Case {
    const char* label;
    f32 facing;  // the forward row's z, the right row's x
  };
  static const Case cases[] = {{"facing +z", 1.0f}, {"facing -z", -1.0f}};
  for (const Case& k : cases) {
    Hero h = NewHero();
    ObjectPlace* place = h.o.context->place;
    const f32 rows[16] = {k.facing, 0, 0, 0, 0, 1, 0, 0, 0, 0, k.facing, 0, 0, 0, 0, 1};
    for (u32 i = 0; i < 16; ++i) place->matrix.m[i] = rows[i];
    place->flags = (place->flags & ~0xFull) | kPlaceMatrixNewer;
    FUN_0013c1a8(h.c);
    RotateAndTranslate(place);
    const u64 flags = place->flags;
    const Vector4 before = place->rotation;
    h.o.context->flags &= ~(kContextOnMovedList | 0x10u);
    FUN_0013c1a8(h.c);
    const u32* q = reinterpret_cast<const u32*>(&place->rotation);
    const u32* was = reinterpret_cast<const u32*>(&before);
    const bool ok = place->flags == flags && q[0] == was[0] && q[1] == was[1] && q[2] == was[2] &&
                    q[3] == was[3] && (h.o.context->flags & kContextOnMovedList) == 0 &&
                    (h.o.context->flags & 0x10u) != 0;
    if (!ok) QT_FAIL(k.label);
  }
}

// The fall reset on warping also puts both smoothed steps of each of the part's joint entries back
// to the zero vector, leaving the rest of each entry and any entry past the part's count; a
// character without the joint-motion part (type 4) has only its fall reset.
QT_TEST(ResetsFalls, WarpResetsTheFallAndTheJointSteps) {
  struct Case {
    const char* label;
    s32 type;
    s32 fewer;  // entries left out of the part's count
  };
  static const Case cases[] = {{"every entry", 0, 0}, {"a count one short", 0, 1}, {"type 4", 4, 0}};
  for (const Case& k : cases) {
    Hero h = NewHero(k.type);
    auto* part = static_cast<JointMotionPart*>(h.c->joint_motion_part);
    QT_ASSERT_EQ(part != nullptr, k.type == 0);
    const s32 made = part != nullptr ? part->count : 0;
    QT_ASSERT_TRUE(k.type != 0 || made >= 2);
    for (s32 i = 0; i < made; ++i) {
      part->entries[i].sample = Vector4{5.0f, 6.0f, 7.0f, 1.0f};
      part->entries[i].steps[0] = Vector4{1.0f, 2.0f, 3.0f, 4.0f};
      part->entries[i].steps[1] = Vector4{-1.0f, -2.0f, -3.0f, -4.0f};
    }
    if (part != nullptr) part->count = made - k.fewer;
    CharacterBody(h.c)->state |= 0x20;
    h.c->fall_point = Vector4{1.0f, 2.0f, 3.0f, 4.0f};
    FUN_0013fa50(h.c);
    const Vector4& f = h.c->fall_point;
    bool ok = f.x == 0.0f && f.y == kNoFallHeight && f.z == 0.0f && f.w == 1.0f &&
              (BodyState(h.c) & 0x20u) == 0 && (Pose(h.c) & 0x1000000u) != 0;
    const Vector4 zero = CharacterZeroVector();
    for (s32 i = 0; i < made; ++i) {
      const JointEntry& e = part->entries[i];
      const bool reset = i < made - k.fewer;
      for (const Vector4& s : e.steps) {
        const bool zeroed = s.x == zero.x && s.y == zero.y && s.z == zero.z && s.w == 1.0f;
        ok = ok && zeroed == reset;
      }
      ok = ok && e.sample.x == 5.0f;
    }
    if (part != nullptr) part->count = made;
    if (!ok) QT_FAIL(k.label);
  }
}

namespace {
bool IsZeroVector(const Vector4& v) {
  const Vector4 zero = CharacterZeroVector();
  return v.x == zero.x && v.y == zero.y && v.z == zero.z && v.w == 1.0f;
}
}  // namespace

// The full reset puts back every field of the motion it owns, each from a value it could not have
// kept: the stood-on instance's reference is released (its count drops back).
QT_TEST(ResetsFalls, FullResetPutsEveryMotionFieldBack) {
  Hero h = NewHero(), other = NewHero(3);
  ReferenceRecord* kept = AddReference(other.o.context);
  h.c->first_holder = AddReference(other.o.context);
  h.c->move = Vector4{1.0f, 2.0f, 3.0f, 4.0f};
  h.c->input.mask = 0xFF;
  h.c->input.action[2] = 1.0f;
  h.c->kick_cooldown = 0.5f;
  h.c->shove_cooldown = 0.25f;
  h.c->forced_move = Vector4{1.0f, 0.0f, 1.0f, 0.0f};
  h.c->ground_normal = Vector4{0.5f, 0.5f, 0.5f, 0.0f};
  h.c->ground_stamp = 7;
  h.c->remembered_height_offset = 0.25f;
  h.c->foot_mode = 2;
  h.c->root_vertical_speed = 5.0f;
  auto* spin = static_cast<SpinPart*>(h.c->spin_part);
  QT_ASSERT_NE(spin, static_cast<SpinPart*>(nullptr));
  spin->state = 3;
  CharacterAgent_Reset(h.c);
  const struct {
    const char* label;
    bool ok;
  } checks[] = {
      {"the wanted move", IsZeroVector(h.c->move)},
      {"the input", h.c->input.mask == 0 && h.c->input.action[2] == 0.0f},
      {"the kick cooldown", h.c->kick_cooldown == 0.0f},
      {"the shove cooldown", h.c->shove_cooldown == 0.0f},
      {"the stood-on instance", h.c->first_holder == nullptr},
      {"its reference released", (kept->count_flags & kReferenceCountMask) == 1u},
      {"the forced move", IsZeroVector(h.c->forced_move)},
      {"the ground normal",
       h.c->ground_normal.x == 0.0f && h.c->ground_normal.y == 1.0f && h.c->ground_normal.z == 0.0f &&
           h.c->ground_normal.w == 1.0f},
      {"the ground stamp", h.c->ground_stamp == 0u},
      {"the remembered height offset", h.c->remembered_height_offset == 0.0f},
      {"the foot mode", h.c->foot_mode == 0},
      {"the root's vertical speed", h.c->root_vertical_speed == 0.0f},
      {"the spin state", spin->state == 64u},
  };
  for (const auto& k : checks)
    if (!k.ok) QT_FAIL(k.label);
}

// The full reset's ground snap starts 2 above the reset point and reaches 20 below it: a floor
// under the start is landed on down to just above 20 below; one past 20 below is not found; one
// that the character's box already meets at the start leaves it standing there, 2 above.
QT_TEST(ResetsFalls, FullResetSnapsBetweenTwoAboveAndTwentyBelow) {
  struct Case {
    const char* label;
    f32 floor;  // the reset point is at y 30
    bool found;
    f32 y;      // where the character stands after
  };
  static const Case cases[] = {
      {"1.5 above", 31.5f, true, 31.5f},
      {"2.5 above, met at the start", 32.5f, true, 32.0f},
      {"19.5 below", 10.5f, true, 10.5f},
      {"20.5 below", 9.5f, false, 30.0f},
  };
  for (const Case& k : cases) {
    Hero h = NewHero();
    qt::GiveChunkFloor(h.o.context->chunk, k.floor, 0x00100010u);
    StandAt(h, 30.0f);
    CharacterBody(h.c)->state |= 0x4u;
    CharacterAgent_Reset(h.c);
    const f32 y = h.o.context->place->position.y;
    const bool on_ground = (CharacterBody(h.c)->state & 0x4u) != 0;
    if (on_ground != k.found || gm::Abs(y - k.y) > 0.004f) QT_FAIL(k.label);
  }
}

// The quiet mode lets go of the instance the character stands on: its reference is released.
QT_TEST(ResetsFalls, QuietModeLetsGoOfTheInstanceStoodOn) {
  Hero h = NewHero(), other = NewHero(3);
  ReferenceRecord* kept = AddReference(other.o.context);
  h.c->first_holder = AddReference(other.o.context);
  h.c->state = (h.c->state & ~0xF00u) | 0x200u;
  h.c->ground_stamp = 5;
  FUN_0013c088(h.c);
  QT_EXPECT_EQ(h.c->first_holder, static_cast<ReferenceRecord*>(nullptr));
  QT_EXPECT_EQ(kept->count_flags & kReferenceCountMask, 1u);
  QT_EXPECT_EQ(h.c->state & 0xF00u, 0u);
  QT_EXPECT_EQ(h.c->ground_stamp, 0u);
}

// Leaving the quiet mode faces the level part of the forward row of the newer of the place's
// matrix and quaternion; of the up row when the forward row's level part squared is below 1e-6
// (exactly 1e-6 is not). A newer matrix that is upright already leaves the quaternion, now taken
// from it, alone and the context off the moved list.
QT_TEST(ResetsFalls, LeavingQuietModeFacesTheLevelPartOfTheNewerRotation) {
  constexpr f32 kX = 0x1.3a91dcp-11f, kZ = 0x1.a36ec6p-11f;  // x² + z² is 1e-6 to the bit, rounded toward zero
  struct Case {
    const char* label;
    f32 rows[9];           // right, up and forward rows of a newer matrix
    bool quaternion_newer;  // a half turn round y over a stale identity matrix instead
    f32 facing_x, facing_z;
    s32 moved;  // 1 on the moved list, 0 not, -1 either
  };
  static const Case cases[] = {
      {"turned and pitched", {0.8f, 0, -0.6f, -0.36f, 0.8f, -0.48f, 0.48f, 0.6f, 0.64f}, false,
       0.6f, 0.8f, 1},
      {"forward row vertical: the up row's", {0.8f, 0, 0.6f, 0.6f, 0, -0.8f, 0, 1, 0}, false, 0.6f,
       -0.8f, 1},
      {"level part exactly 1e-6 squared: the forward row's",
       {0.8f, 0, -0.6f, -0.6f, 0, -0.8f, kX, 1, kZ}, false, 0.6f, 0.8f, 1},
      {"the quaternion newer", {}, true, 0.0f, -1.0f, -1},
      {"a newer upright matrix", {-1, 0, 0, 0, 1, 0, 0, 0, -1}, false, 0.0f, -1.0f, 0},
  };
  for (const Case& k : cases) {
    Hero h = NewHero();
    ObjectPlace* place = h.o.context->place;
    InitIdentityMatrix(&place->matrix);
    place->rotation = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    place->flags &= ~0xFull;
    if (k.quaternion_newer) {
      place->rotation = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
      place->flags |= kPlaceRotationNewer;
    } else {
      for (u32 r = 0; r < 3; ++r)
        for (u32 i = 0; i < 3; ++i) place->matrix.m[4 * r + i] = k.rows[3 * r + i];
      place->flags |= kPlaceMatrixNewer;
    }
    h.o.context->flags &= ~kContextOnMovedList;
    FUN_0013c1a8(h.c);
    const bool moved = (h.o.context->flags & kContextOnMovedList) != 0;
    const bool flags_ok = !moved ? (place->flags & 0xAull) == 0 : true;
    RotateAndTranslate(place);
    const f32* m = place->matrix.m;
    const bool ok = gm::Abs(m[5] - 1.0f) <= 1e-4f && gm::Abs(m[8] - k.facing_x) <= 1e-4f &&
                    gm::Abs(m[10] - k.facing_z) <= 1e-4f && flags_ok &&
                    (k.moved < 0 || moved == (k.moved != 0));
    if (!ok) QT_FAIL(k.label);
  }
}
