// A character's ground contact over synthetic contact sets: the ground record by volume kind and
// move, the carry of a moving hull and its stamp, the ground surface, squeezes to a crush, the
// squeeze events, touch reports, the wall grab and the bounce, on characters the kit builds.
#include "game/character/character_blocks.h"
#include "game/character/coop_link.h"
#include "game/character/ground_contact.h"
#include "game/core/math/geometry.h"
#include "game/core/virtual_call.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/props_holder.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/objects/playable_character_context.h"
#include "game/physics/contact_set.h"
#include "game/testkit/builders.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"
#include "game/vehicles/vehicle_base.h"
#include "game/world/collision_surface.h"
#include "tests/game/physics/contact_fixture.h"

namespace {

constexpr u32 kGroundedBit = 0x4;

struct Walker {
  qt::ObjectInstance o;
  PlayableCharacterContext* x;
  InstanceCreationHelperPlayableCharacter* body;
};

// A character whose touch (19) and damage (9) operations are recorded; `floats` its instance's
// float properties when given.
Walker NewWalker(s32 type = 0, const f32* floats = nullptr, u32 float_count = 0) {
  Walker w{floats != nullptr ? qt::NewTunedCharacter(type, {nullptr, 0}, {floats, float_count})
                             : qt::NewCharacter(type),
           nullptr, nullptr};
  w.x = reinterpret_cast<PlayableCharacterContext*>(w.o.agent);
  w.body = CharacterBody(w.x);
  qt::RecordCharacterTouchesAndDamage(&w.x->common.base);
  return w;
}

// An object instance with one box hull of surface `surface`, its stamp its model record.
InstanceContext* NewHullObject(u32 flags = 0, u16 surface = 0) {
  qt::ObjectInstance o = qt::NewObjectInstance(4);
  o.context->flags |= flags;
  const BoundingBox box{{-1.0f, -1.0f, -1.0f, 1.0f}, {1.0f, 0.0f, 1.0f, 1.0f}};
  qt::GiveModelHulls(o.context, &box, 1, surface);
  return o.context;
}

ContactVolume* AddVolume(ContactSet* set, u32 kind, InstanceContext* owner = nullptr,
                         s32 hull = 0) {
  ContactVolume* v = &set->a.volumes[set->a.count++];
  v->kind = kind;
  v->owner = GuestAddress(owner);
  v->hull_index = hull;
  return v;
}

// The lean of a wall facing +z.
enum class Lean {
  kNone,
  kFacing0707,  // turned about y: its unit normal's z exactly 0.707
  kUp001,       // tipped about x: its normal's y, unit again as the grab takes it, exactly 0.01
  kDown001,     // the same, exactly -0.01
  kTurned,      // upright, facing +x, for a character turned a quarter to face +x
};

// The wall's corners through the origin (only its plane's normal counts; the volume is a box):
// (0, 0, 0), then for a turn about y (L, 0, -t) and (0, 1, 0), for a tip about x (1, 0, 0) and
// (0, L, -t). The leans are found by stepping t a float at a time near its answer, over a few
// lengths L, until the plane meets its value exactly; false when none does.
bool LeanCorners(Lean lean, Vector4 corners[3]) {
  corners[0] = ct::P(0, 0, 0);
  corners[1] = ct::P(1, 0, 0);
  corners[2] = ct::P(0, 1, 0);
  if (lean == Lean::kTurned) corners[1] = ct::P(0, 0, 1);
  if (lean == Lean::kNone || lean == Lean::kTurned) return true;
  const bool about_y = lean == Lean::kFacing0707;
  const f32 want = about_y ? gm::Bits(0x3F34FDF4u)                        // 0.707
                           : gm::Bits(0x3C23D70Au) * (lean == Lean::kUp001 ? 1.0f : -1.0f);  // 0.01
  const f32 ratio = about_y ? 1.0004f : 0.0100005f;  // t / L near the answer
  for (f32 length = about_y ? 1.98f : 190.0f; length < (about_y ? 1.999f : 200.0f);
       length += about_y ? 0.001f : 1.0f) {
    f32 t = length * ratio * 0.9999f;
    for (u32 step = 0; step < 20000; ++step, t = gm::Bits(gm::BitsOf(t) + 1)) {
      const f32 dz = lean == Lean::kDown001 ? t : -t;
      corners[1] = about_y ? ct::P(length, 0, dz) : ct::P(1, 0, 0);
      corners[2] = about_y ? ct::P(0, 1, 0) : ct::P(0, length, dz);
      Vector4 n;
      PlaneThroughTriangle(&n, &corners[0], &corners[1], &corners[2]);
      if (n.z < 0.0f) n = Vector4{-n.x, -n.y, -n.z, 1.0f};  // facing +z, as the test lays it
      const f32 got = about_y ? n.z : n.y * RSQRT_n32(&n, gm::kNormaliseEps);
      if (gm::BitsOf(got) == gm::BitsOf(want)) return true;
    }
  }
  return false;
}

constexpr u32 kTurned = 8;  // a hull turned a quarter about y

u32 Kind(const PlayableCharacterContext* x) { return x->state & kGroundKindMask; }
bool Grounded(const Walker& w) { return (w.body->state & kGroundedBit) != 0; }

}  // namespace

// The ground kind by what the final resolve met and how the frame moved.
QT_TEST(GroundContact, GroundRecordByVolumeAndMove) {
  struct Case {
    const char* label;
    u32 volume;  // 0 none
    u32 instance_flags;
    bool with_instance;
    u32 shape;  // bits 0-2: the hull's matrix rows x, y, z stretched by 1.5; kTurned
    f32 move_y;
    u32 kind;
    bool grounded, referenced;
  } cases[] = {
      {"a floor triangle", kVolumeTriangle, 0, false, 0, -0.1f, kGroundTriangle, true, false},
      {"an upward move leaves the character ungrounded", kVolumeTriangle, 0, false, 0, 0.001f, 0,
       false, false},
      {"no contact", 0, 0, false, 0, -0.1f, 0, false, false},
      {"a still hull", kVolumeHull, 0, true, 0, -0.1f, kGroundHull, true, true},
      {"a moving hull", kVolumeHull, 0x4000, true, 0, -0.1f, kGroundMovingHull, true, true},
      {"a moving hull turned a quarter", kVolumeHull, 0x4000, true, kTurned, -0.1f,
       kGroundMovingHull, true, true},
      {"a scaled moving hull is kept static", kVolumeHull, 0x4000, true, 7, -0.1f, kGroundHull,
       true, true},
      {"a moving hull stretched along x alone is kept static", kVolumeHull, 0x4000, true, 1, -0.1f,
       kGroundHull, true, true},
      {"a moving hull stretched along z alone is kept static", kVolumeHull, 0x4000, true, 4, -0.1f,
       kGroundHull, true, true},
      {"a moving hull under an upward move", kVolumeHull, 0x4000, true, 0, 0.5f, 0, false, false},
      {"a hull volume of no instance", kVolumeHull, 0, false, 0, -0.1f, kGroundHull, true, false},
  };
  for (const Case& c : cases) {
    Walker w = NewWalker();
    w.x->stood_hull = 5;           // left from an earlier hull
    w.body->state |= kGroundedBit;  // grounded before
    const u32 others = w.x->state & ~kGroundKindMask;
    ContactSet* set = ct::FreshSet();
    InstanceContext* hull = c.with_instance ? NewHullObject(c.instance_flags) : nullptr;
    if (hull != nullptr && (c.shape & kTurned) != 0) {
      const Vector4 quarter{0.0f, gm::Bits(0x3F3504F3u), 0.0f, gm::Bits(0x3F3504F3u)};
      hull->place->TurnTo(&quarter);
    }
    if (hull != nullptr && (c.shape & 7) != 0) {
      RotateAndTranslate(hull->place);
      for (u32 r = 0; r < 3; ++r)
        for (u32 i = 0; (c.shape >> r & 1) != 0 && i < 3; ++i) hull->place->matrix.m[4 * r + i] *= 1.5f;
    }
    s32 contact = -1;
    if (c.volume != 0) {
      AddVolume(set, c.volume, hull, 0);
      contact = 0;
      set->a.triangles[0].points[1] = ct::P(1, 2, 3);
      set->a.triangles[0].surface = 5;
    }
    const Vector4 point = ct::P(0.5f, 0.0f, 0.0f), move = ct::P(0.0f, c.move_y, 0.0f),
                  normal = ct::P(0, 1, 0);
    FUN_00138700(w.x, contact, &point, &move, &normal, set);
    const bool referenced = HolderTarget(&w.x->first_holder) != nullptr;
    bool ok = Kind(w.x) == c.kind && Grounded(w) == c.grounded && referenced == c.referenced &&
              (w.x->state & ~kGroundKindMask) == others;
    const bool on_hull = c.kind == kGroundHull || c.kind == kGroundMovingHull;
    ok = ok && w.x->stood_hull == (on_hull ? 0 : -1);  // the volume's hull index, else none
    if (c.kind == 0) ok = ok && w.x->ground_stamp == 0;
    if (c.referenced) ok = ok && w.x->ground_stamp == hull->collision.model_record;
    if (c.kind == kGroundTriangle) {
      const auto* t = reinterpret_cast<const CollisionTriangle*>(w.x->ground_triangle);
      ok = ok && t->points[1].z == 3.0f && t->surface == 5 && w.x->ground_normal.y == 1.0f;
    }
    if (c.kind == kGroundMovingHull && c.shape == 0) ok = ok && w.x->contact_point.x == 0.5f;
    if (!ok) QT_FAIL(c.label);
  }
}

// The hull stood on is held by a counted reference: ground that is not that hull (no contact, a
// triangle, another hull, a hull volume of no instance) lets it go, so a hull the character held
// alone loses its record, and one held elsewhere too keeps its other holder's count; the same hull
// again is held once.
QT_TEST(GroundContact, TheHullIsHeldWhileStoodOn) {
  struct Case {
    const char* label;
    u32 next;  // the next contact's volume kind, 0 none
    bool same_hull, next_instance, held_elsewhere;
    u32 count;  // the first hull's holders after it, 0 for no record
  } cases[] = {
      {"then no contact", 0, false, false, false, 0},
      {"then no contact, held elsewhere", 0, false, false, true, 1},
      {"then a triangle", kVolumeTriangle, false, false, false, 0},
      {"then a triangle, held elsewhere", kVolumeTriangle, false, false, true, 1},
      {"then another hull", kVolumeHull, false, true, false, 0},
      {"then another hull, held elsewhere", kVolumeHull, false, true, true, 1},
      {"then a hull volume of no instance", kVolumeHull, false, false, true, 1},
      {"then the same hull", kVolumeHull, true, true, false, 1},
  };
  for (const Case& c : cases) {
    Walker w = NewWalker();
    InstanceContext* first = NewHullObject();
    ReferenceRecord* other = c.held_elsewhere ? AddReference(first) : nullptr;
    const Vector4 point = ct::P(0, 0, 0), move = ct::P(0, -0.1f, 0), normal = ct::P(0, 1, 0);
    ContactSet* set = ct::FreshSet();
    AddVolume(set, kVolumeHull, first, 0);
    FUN_00138700(w.x, 0, &point, &move, &normal, set);
    InstanceContext* second =
        !c.next_instance ? nullptr : c.same_hull ? first : NewHullObject();
    set = ct::FreshSet();
    if (c.next != 0) AddVolume(set, c.next, second, 0);
    FUN_00138700(w.x, c.next != 0 ? 0 : -1, &point, &move, &normal, set);
    const u32 count = first->reference == nullptr ? 0 : first->reference->count_flags & 0xFFFFFF;
    bool ok = count == c.count && HolderTarget(&w.x->first_holder) == second;
    if (c.held_elsewhere) ok = ok && first->reference == other;
    if (!ok) QT_FAIL(c.label);
  }
}

// A contact index counts only within the set's count, itself taken within the list's room; a
// negative count holds nothing.
QT_TEST(GroundContact, TheContactIndexWithinTheCount) {
  const s32 room = static_cast<s32>(kVolumesPerList);
  struct Case {
    const char* label;
    s32 count, contact;
    bool grounded;
  } cases[] = {
      {"the last volume", 2, 1, true},
      {"the index at the count", 1, 1, false},
      {"a negative count", -1, 0, false},
      {"a count past the room", room + 5, room, false},
  };
  for (const Case& c : cases) {
    Walker w = NewWalker();
    ContactSet* set = ct::FreshSet();
    for (s32 i = 0; i <= c.contact && i < room; ++i) set->a.volumes[i].kind = kVolumeTriangle;
    set->a.count = c.count;
    const Vector4 point = ct::P(0, 0, 0), move = ct::P(0, -0.1f, 0), normal = ct::P(0, 1, 0);
    FUN_00138700(w.x, c.contact, &point, &move, &normal, set);
    if (Grounded(w) != c.grounded) QT_FAIL(c.label);
  }
}

// A moving hull carries the character by its motion since the record; a changed stamp stops the
// carry and gives the default surface, but keeps the ground kind.
QT_TEST(GroundContact, MovingHullCarriesUntilItsStampChanges) {
  Walker w = NewWalker();
  ContactSet* set = ct::FreshSet();
  InstanceContext* hull = NewHullObject(0x4000, 3);
  const Vector4 away = ct::P(2.0f, 0.0f, 0.0f);  // the record's point in the hull's own frame
  hull->place->MoveTo(&away);
  AddVolume(set, kVolumeHull, hull, 0);
  Vector4 r = w.x->common.base.owner->place->position;
  r.y += w.x->height_offset;
  const Vector4 move = ct::P(0, -0.1f, 0), normal = ct::P(0, 1, 0);
  FUN_00138700(w.x, 0, &r, &move, &normal, set);
  QT_ASSERT_EQ(Kind(w.x), kGroundMovingHull);
  const Vector4 moved = ct::P(3.0f, 0.0f, 0.0f);
  hull->place->MoveTo(&moved);
  Vector4 carry{};
  f32 yaw = 1.0f;
  QT_EXPECT_EQ(FUN_00135730(w.x, &carry, &yaw), 1);
  QT_EXPECT_EQ(carry.x, 1.0f);
  QT_EXPECT_EQ(carry.y, 0.0f);
  QT_EXPECT_EQ(yaw, 0.0f);
  QT_EXPECT_EQ(FUN_00135650(w.x), CollisionSurfaceAt(HullSurfaceIndex(&hull->collision, 0)));

  // A quarter turn about y shows as a yaw of about pi/2.
  const Vector4 quarter{0.0f, gm::Bits(0x3F3504F3u), 0.0f, gm::Bits(0x3F3504F3u)};
  hull->place->TurnTo(&quarter);
  QT_EXPECT_EQ(FUN_00135730(w.x, &carry, &yaw), 1);
  const f32 magnitude = yaw < 0.0f ? -yaw : yaw;
  QT_EXPECT_NEAR(magnitude, 1.5708f, 0.01f);
  QT_EXPECT_EQ(w.x->platform_yaw, yaw);

  // A hull index the instance lacks gives no matrix to carry by.
  w.x->stood_hull = 9;
  QT_EXPECT_EQ(FUN_00135730(w.x, &carry, &yaw), 0);
  w.x->stood_hull = 0;

  hull->collision.model_record += 4;  // the hull's collision changed
  carry = ct::P(7, 7, 7);
  QT_EXPECT_EQ(FUN_00135730(w.x, &carry, &yaw), 0);
  QT_EXPECT_EQ(carry.x, 7.0f);
  QT_EXPECT_EQ(Kind(w.x), kGroundMovingHull);
  QT_EXPECT_EQ(FUN_00135650(w.x), CollisionSurfaceAt(0));

  // Off a moving hull: no carry and no yaw.
  w.x->state = (w.x->state & ~kGroundKindMask) | kGroundHull;
  QT_EXPECT_EQ(FUN_00135730(w.x, &carry, &yaw), 0);
  QT_EXPECT_EQ(w.x->platform_yaw, 0.0f);
}

// The ground surface by kind: a hull whose instance went is forgotten.
QT_TEST(GroundContact, GroundSurfaceByKind) {
  Walker w = NewWalker();
  w.body->state &= ~kGroundedBit;
  QT_EXPECT_EQ(FUN_00135650(w.x), static_cast<CollisionSurface*>(nullptr));
  w.body->state |= kGroundedBit;
  QT_EXPECT_EQ(FUN_00135650(w.x), CollisionSurfaceAt(0));
  w.x->state |= kGroundTriangle;
  reinterpret_cast<CollisionTriangle*>(w.x->ground_triangle)->surface = 6;
  QT_EXPECT_EQ(FUN_00135650(w.x), CollisionSurfaceAt(6));
  w.x->state = (w.x->state & ~kGroundKindMask) | kGroundHull;
  const u32 others = w.x->state & ~kGroundKindMask;
  w.x->first_holder = nullptr;
  QT_EXPECT_EQ(FUN_00135650(w.x), static_cast<CollisionSurface*>(nullptr));
  QT_EXPECT_EQ(w.x->state, others);  // the ground kind cleared, the other flags kept
}

// Squeezes add 4 (2 in the co-op modes) against the part machine's decay of 1 a frame: a crush
// of 100 in the third frame (4, 7, 10), later in the co-op modes, never while immune; the crush
// lands at the character's position (its place's newer translation).
QT_TEST(GroundContact, SqueezesCrushInTheThirdFrame) {
  struct Case {
    const char* label;
    u32 requests, events;
    u32 crush_frame;  // 0 never within ten frames
  } cases[] = {
      {"on foot", 0, 0, 3},
      {"immune", 0, 0x400, 0},
      {"co-op", 0x200000, 0, 7},
      {"co-op follower", 0x400000, 0, 7},
      {"on foot with other mode flags", 0x800001, 0, 3},
  };
  for (const Case& c : cases) {
    Walker w = NewWalker();
    w.body->requests |= c.requests;
    w.body->base.events |= c.events;
    w.x->squeeze = 0;
    ObjectPlace* place = w.o.context->place;
    place->matrix.m[12] = 3.0f, place->matrix.m[13] = 4.0f, place->matrix.m[14] = 5.0f;
    place->flags |= kPlaceTranslationNewer;
    qt::ClearCalls();
    u32 first = 0;
    for (u32 frame = 1; frame <= 10 && first == 0; ++frame) {
      if (w.x->squeeze > 0) w.x->squeeze -= 1;
      FUN_00136740(w.x);
      if (c.requests == 0 && frame <= 3 && w.x->squeeze != static_cast<s32>(3 * frame + 1))
        QT_FAIL(c.label);
      if (qt::Calls("CharacterDamage") != 0) first = frame;
    }
    if (first != c.crush_frame) QT_FAIL(c.label);
    if (first != 0 && (qt::CallArg("CharacterDamage", 0, 0) != 0xC00 ||
                       qt::CallArg("CharacterDamage", 0, 1) != 100 ||
                       qt::CallArg("CharacterDamage", 0, 2) != GuestAddress(w.o.context) ||
                       qt::CallArg("CharacterDamage", 0, 3) != 1 ||
                       qt::CallArg("CharacterDamage", 0, 4) != gm::BitsOf(3.0f) ||
                       qt::CallArg("CharacterDamage", 0, 5) != gm::BitsOf(4.0f) ||
                       qt::CallArg("CharacterDamage", 0, 6) != gm::BitsOf(5.0f)))
      QT_FAIL(c.label);
  }
}

// Pushing or overlapping objects that take squeeze events are told (event 8 with the target
// kind); the answer is false when one was.
QT_TEST(GroundContact, SqueezeEventsGoToObjectsThatTakeThem) {
  Walker w = NewWalker();
  qt::ObjectInstance taker = qt::NewObjectInstance(4), refuser = qt::NewObjectInstance(4);
  refuser.holder->instance_flags |= 0x800;
  ContactSet* set = ct::FreshSet();
  AddVolume(set, kVolumeHull, taker.context);                    // merely touched
  AddVolume(set, kVolumeHull | kVolumePushed, refuser.context);  // takes no squeeze
  AddVolume(set, kVolumeTriangle | kVolumePushed);
  qt::ObjectInstance beyond = qt::NewObjectInstance(4);
  AddVolume(set, kVolumeHull | kVolumePushed, beyond.context);  // past the count
  set->a.count -= 1;
  QT_EXPECT_EQ(FUN_001363e8(w.x, set), 1);
  u32 kinds[4];
  QT_EXPECT_EQ(qt::ObjectEventKinds(taker.context, kinds, 4), 0u);
  set->a.volumes[0].kind |= kVolumeDetected;
  QT_EXPECT_EQ(FUN_001363e8(w.x, set), 0);
  QT_ASSERT_EQ(qt::ObjectEventKinds(taker.context, kinds, 4), 1u);
  QT_EXPECT_EQ(kinds[0], 8u);
  QT_EXPECT_EQ(qt::ObjectEventKinds(refuser.context, kinds, 4), 0u);
  QT_EXPECT_EQ(qt::ObjectEventKinds(beyond.context, kinds, 4), 0u);
}

// Touch reports: above, below, both, and the origin once per touch flag; triangles and hull volumes
// of no instance tell nobody.
QT_TEST(GroundContact, TouchReportsBySide) {
  struct Case {
    const char* label;
    u32 kind;
    u32 calls;
    f32 first_y, second_y;
  } cases[] = {
      {"from above", kVolumeStepInside, 1, 1.0f, 0.0f},
      {"above and below", kVolumeStepInside | kVolumeStoodOn, 2, 1.0f, -1.0f},
      {"from below", kVolumeStoodOn | kVolumeCrossed, 1, -1.0f, 0.0f},
      {"crossed and pushed", kVolumeCrossed | kVolumePushed, 2, 0.0f, 0.0f},
      {"not touched", 0, 0, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    Walker w = NewWalker();
    InstanceContext* other = qt::NewContext(nullptr);
    ContactSet* set = ct::FreshSet();
    AddVolume(set, kVolumeHull | c.kind, other);
    AddVolume(set, kVolumeTriangle | c.kind);
    AddVolume(set, kVolumeHull | c.kind);
    AddVolume(set, kVolumeHull | c.kind, qt::NewContext(nullptr));
    set->a.count -= 1;  // the last lies past the count
    qt::ClearCalls();
    FUN_001358d0(w.x, set);
    bool ok = qt::Calls("CharacterTouch") == c.calls;
    for (u32 i = 0; ok && i < c.calls; ++i) {
      const f32 y = i == 0 ? c.first_y : c.second_y;
      const u32 side = static_cast<u32>(qt::CallArg("CharacterTouch", i, 1));
      ok = qt::CallArg("CharacterTouch", i, 0) == GuestAddress(other) &&
           side == __builtin_bit_cast(u32, y);
      // Above and below are the unit vertical vectors, w 1.
      if (y != 0.0f)
        ok = ok && qt::CallArg("CharacterTouch", i, 2) == 0 &&
             qt::CallArg("CharacterTouch", i, 3) == 0 &&
             qt::CallArg("CharacterTouch", i, 4) == gm::BitsOf(1.0f);
    }
    if (!ok) QT_FAIL(c.label);
  }
}

// A type-3 character in the air facing a grab-surface wall takes the wall-cling ride against it,
// unless static ground (surface bit 0x10) lies within 2 below it; the wall must face the character
// by more than 0.707 and stand upright within 0.01 either way (both met exactly grab nothing).
// The probe point lies 0.4 along the character's facing, at its height.
QT_TEST(GroundContact, WallGrabNeedsNoGroundWithinTwo) {
  struct Case {
    const char* label;
    f32 floor;  // 0: no floor
    u32 floor_flags;
    bool grounded, grab_surface;
    f32 volume_z;  // the wall volume's near face; the probe point is at z 0.4
    Lean lean;
    bool turned;  // a quarter about y, to face +x
    bool grabs;
  } cases[] = {
      {"nothing below", 0.0f, 0x10, false, true, 0.0f, Lean::kNone, false, true},
      {"ground 2.5 below", -2.5f, 0x10, false, true, 0.0f, Lean::kNone, false, true},
      {"ground 1.5 below", -1.5f, 0x10, false, true, 0.0f, Lean::kNone, false, false},
      {"a surface outside the static bit 1.5 below", -1.5f, 0x1, false, true, 0.0f, Lean::kNone,
       false, true},
      {"standing", 0.0f, 0x10, true, true, 0.0f, Lean::kNone, false, false},
      {"not a grab surface", 0.0f, 0x10, false, false, 0.0f, Lean::kNone, false, false},
      {"a wall volume 0.5 past the probe", 0.0f, 0x10, false, true, 0.9f, Lean::kNone, false,
       false},
      {"a wall facing at 0.707", 0.0f, 0x10, false, true, 0.0f, Lean::kFacing0707, false,
       false},
      {"a wall tipped up by 0.01", 0.0f, 0x10, false, true, 0.0f, Lean::kUp001, false, false},
      {"a wall tipped down by 0.01", 0.0f, 0x10, false, true, 0.0f, Lean::kDown001, false, false},
      {"turned to face a wall across x", 0.0f, 0x10, false, true, 0.0f, Lean::kTurned, true, true},
      {"turned away from a wall across z", 0.0f, 0x10, false, true, 0.0f, Lean::kNone, true, false},
  };
  const Vector4 quarter{0.0f, gm::Bits(0x3F3504F3u), 0.0f, gm::Bits(0x3F3504F3u)};
  for (const Case& c : cases) {
    Vector4 corners[3];
    if (!LeanCorners(c.lean, corners)) QT_FAIL(c.label);  // no float meets the lean
    const f32 floats[3] = {0.25f, 0.75f, 0.5f};  // the gravity scale a grab takes is the second
    Walker w = NewWalker(3, floats, 3);
    w.body->requests = 0xFFF;
    w.body->reserved = 0;  // the gravity scale, changed since the set-up
    // Turned a quarter about y the character faces +x.
    if (c.turned) {
      w.o.context->place->TurnTo(&quarter);
      RotateAndTranslate(w.o.context->place);  // its facing brought up to date, as a step leaves it
    }
    const bool across_x = c.lean == Lean::kTurned;
    if (c.grounded)
      w.body->state |= kGroundedBit;
    else
      w.body->state &= ~kGroundedBit;
    ChunkData* chunk = w.o.context->chunk;
    if (c.floor != 0.0f) qt::GiveChunkFloor(chunk, c.floor, c.floor_flags);
    CollisionSurfaceAt(9)->flags = c.grab_surface ? 0x800u : 0u;
    ContactSet* set = ct::FreshSet();
    // The wall facing +z (+x) so that its normal lies along the character's facing; the volume's
    // top 0.2 above the character.
    if (across_x)
      ct::AddBox(set, ct::P(c.volume_z, -1, -1), ct::P(2, 0.2f, 1), kVolumeTriangle);
    else
      ct::AddBox(set, ct::P(-1, -1, c.volume_z), ct::P(1, 0.2f, 2), kVolumeTriangle);
    CollisionTriangle& t = set->a.triangles[0];
    for (u32 i = 0; i < 3; ++i) t.points[i] = corners[i];
    t.surface = 9;
    Vector4 plane;
    PlaneThroughTriangle(&plane, &t.points[0], &t.points[1], &t.points[2]);
    if ((across_x ? plane.x : plane.z) < 0.0f) {
      const Vector4 swap = t.points[1];
      t.points[1] = t.points[2];
      t.points[2] = swap;
    }
    // A plain grab wall holding the probe past the list's count is never looked at.
    ct::AddBox(set, ct::P(-1, -1, 0), ct::P(1, 0.2f, 2), kVolumeTriangle);
    set->a.triangles[1] = set->a.triangles[0];
    for (u32 i = 0; i < 3; ++i) set->a.triangles[1].points[i] = ct::P(i == 1 ? 1 : 0, i == 2 ? 1 : 0, 0);
    set->a.count -= 1;
    // The place's newer translation holds the character's position; its position word is stale.
    ObjectPlace* place = w.o.context->place;
    RotateAndTranslate(place);
    place->position = ct::P(50, 50, 50);
    place->flags |= kPlaceTranslationNewer;
    FUN_00135d90(w.x, set);
    bool ok = (w.x->vehicle != 0) == c.grabs;
    if (c.grabs) {
      const Vector4& n = *GuestPointer<Vector4>(w.x->vehicle + 336);
      // The grab clears mode flags 0x186 alone of the low twelve (the ride adds its own above).
      auto* ride = GuestPointer<VehicleBase>(w.x->vehicle);
      const f32 facing_n = across_x ? n.x : n.z;
      const f32 facing_v = across_x ? w.x->velocity.x : w.x->velocity.z;
      ok = ok && facing_n == 1.0f && facing_v == -15.0f && w.x->velocity.w == 1.0f &&
           w.body->reserved == gm::BitsOf(0.75f) &&
           (w.body->requests & 0xFFFu) == (0xFFFu & ~0x186u) &&
           CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kGetRideKind) == 7u;
    }
    if (!ok) QT_FAIL(c.label);
  }
}

// The bounce reflects the velocity's normal part with the restitution; the tangential part stays.
QT_TEST(GroundContact, BounceReflectsTheNormalPart) {
  struct Case {
    const char* label;
    Vector4 n, v;
  } cases[] = {
      {"off a floor", ct::P(0, 1, 0), ct::P(2.0f, 2.0f, 3.0f)},
      {"off a wall across x", ct::P(1, 0, 0), ct::P(-1.0f, -4.0f, 3.0f)},
      {"off a wall across z", ct::P(0, 0, 1), ct::P(2.0f, -4.0f, -1.5f)},
  };
  for (const Case& c : cases) {
    auto* walk = qt::NewRecord<WalkController>();
    walk->vector_64 = ct::P(2.0f, -4.0f, 3.0f);
    FUN_001604b8_n32(walk, &c.n, 0.5f);
    const Vector4& v = walk->vector_64;
    if (v.x != c.v.x || v.y != c.v.y || v.z != c.v.z || v.w != 1.0f) QT_FAIL(c.label);
  }
}

// The partner's squeeze counts only past 0.2, and up to 0.4 (itself) only near the leader's point.
QT_TEST(GroundContact, PartnerSqueezeBand) {
  struct Case {
    const char* label;
    f32 push, distance;
    bool counts;
  } cases[] = {
      {"a push of 0.2", 0.2f, 0.0f, false},
      {"0.3 near the leader", 0.3f, 0.1f, true},
      {"0.3 away from the leader", 0.3f, 1.0f, false},
      // 0.2 x 0.3125 rounds to 0.0625, the square of 0.25, exactly: not below it.
      {"0.3125 at the edge of its reach", 0.3125f, 0.25f, false},
      {"0.4 away from the leader", 0.4f, 1.0f, false},
      {"0.5 anywhere", 0.5f, 5.0f, true},
  };
  for (const Case& c : cases) {
    qt::ObjectInstance a = qt::NewCharacter(0), b = qt::NewCharacter(0);
    auto* leader = reinterpret_cast<PlayableCharacterContext*>(a.agent);
    auto* follower = reinterpret_cast<PlayableCharacterContext*>(b.agent);
    CharacterAgent_Link(leader, follower);
    follower->squeeze = 0;
    Vector4 r = a.context->place->position;
    r.y += leader->height_offset;
    r.x += c.distance;
    FUN_001365e8_n32(leader, ct::FreshSet(), &r, c.push);
    if ((follower->squeeze != 0) != c.counts) QT_FAIL(c.label);
  }
}

// Surface messages go to the ground surface and to each touched or pushed volume's surface that
// wants them (through the character's operation 9); untouched volumes tell nothing.
QT_TEST(GroundContact, SurfaceMessagesToSurfacesThatWantThem) {
  Walker w = NewWalker();
  CollisionSurfaceAt(7)->flags = 0x200;  // wants messages
  CollisionSurfaceAt(8)->flags = 0;
  w.x->state |= kGroundTriangle;
  reinterpret_cast<CollisionTriangle*>(w.x->ground_triangle)->surface = 7;
  ContactSet* set = ct::FreshSet();
  const struct {
    u32 kind;
    u16 surface;
  } volumes[] = {
      {kVolumeTriangle | kVolumeCrossed, 7},  // told
      {kVolumeTriangle | kVolumeCrossed, 8},  // does not want it
      {kVolumeTriangle | kVolumePushed, 7},   // a pushed triangle is no touch
      {kVolumeTriangle, 7},                   // untouched
  };
  for (const auto& v : volumes) {
    set->a.triangles[set->a.count].surface = v.surface;
    AddVolume(set, v.kind);
  }
  InstanceContext* hull = NewHullObject(0, 7);
  AddVolume(set, kVolumeHull | kVolumePushed, hull, 0);  // told
  AddVolume(set, kVolumeHull, hull, 0);                  // untouched
  set->a.triangles[set->a.count].surface = 7;
  AddVolume(set, kVolumeTriangle | kVolumeCrossed);  // past the count
  set->a.count -= 1;
  qt::ClearCalls();
  FUN_00135a68(w.x, set);
  QT_EXPECT_EQ(qt::Calls("CharacterDamage"), 3u);
}

// The water test at the reference point: a water triangle holding it tells its surface and counts
// as water; a hull volume holding it reports a touch to its instance (none without one) and is no
// water; a volume that does not hold it does nothing. Out of water the object node's water state
// becomes -1; in water the node's water reaction (its entry) marks it in water (12). A volume past
// the list's count is not looked at.
QT_TEST(GroundContact, WaterAtTheReferencePoint) {
  struct Case {
    const char* label;
    u32 kind;
    bool holds, with_instance;
    u32 messages, touches;
    bool past_count;
    s32 water_state;  // from 5
  } cases[] = {
      {"a water triangle holding the point", kVolumeTriangle, true, false, 1, 0, false, 12},
      {"a water triangle beside the point", kVolumeTriangle, false, false, 0, 0, false, -1},
      {"a water triangle past the count", kVolumeTriangle, true, false, 0, 0, true, -1},
      {"a hull holding the point", kVolumeHull, true, true, 0, 1, false, -1},
      {"a hull of no instance", kVolumeHull, true, false, 0, 0, false, -1},
      {"a hull beside the point", kVolumeHull, false, true, 0, 0, false, -1},
  };
  for (const Case& c : cases) {
    Walker w = NewWalker();
    InstanceNodeType0* node = qt::GiveObjectNode(w.o.context);
    node->water_state = 5;
    qt::WatchWaterReactions(node);
    CollisionSurface* water = CollisionSurfaceAt(11);
    InitCollisionSurface(water);
    water->flags = 0x200;  // wants messages
    water->kind = 12;      // water
    Vector4 r = w.o.context->place->position;
    r.y += w.x->height_offset;
    const f32 off = c.holds ? 0.0f : 1.0f;  // beside: 0.5 outside the box
    ContactSet* set = ct::FreshSet();
    InstanceContext* other = c.with_instance ? qt::NewContext(nullptr) : nullptr;
    ct::AddBoxTo(&set->b, ct::P(r.x + off - 0.5f, r.y - 0.5f, r.z - 0.5f),
                 ct::P(r.x + off + 0.5f, r.y + 0.5f, r.z + 0.5f), c.kind, GuestAddress(other));
    set->b.triangles[0].surface = 11;
    if (c.past_count) set->b.count -= 1;
    qt::ClearCalls();
    FUN_00135bc8(w.x, set);
    const bool ok = qt::Calls("CharacterDamage") == c.messages &&
                    qt::Calls("CharacterTouch") == c.touches &&
                    (c.touches == 0 || qt::CallArg("CharacterTouch", 0, 0) == GuestAddress(other)) &&
                    node->water_state == c.water_state;
    if (!ok) QT_FAIL(c.label);
  }
}
