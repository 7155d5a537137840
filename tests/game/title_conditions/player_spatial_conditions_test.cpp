// The title's player-relative spatial conditions built by the factory on spatial kit agents over
// the kit world: no player (0, the squared distances 1e30), chunks apart, the facing test before
// any collision query, the pass value 2T, the fall probe's reach, the way around the agent, keys
// nearer the player, the last shooter's line of fire and window, the focus dropped when removed,
// key-point poses, speeds and the camera's distance.
#include "game/agents/focus.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/script/key_path.h"
#include "game/testkit/builders.h"
#include "game/testkit/fakes/world.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/spatial_kit.h"
#include "game/testkit/script/title_kit.h"
#include "game/testkit/world/world_kit.h"
#include "game/title/conditions/title_condition_reads.h"

namespace {

constexpr f32 kUlps = 1e-5f;
constexpr u32 kSight = 128, kGround = 64;

// The agent at the origin facing +Z and the player (a character, by slot and by reference) at
// `player`.
struct Scene {
  qt::SpatialScene s;
  qt::TitleObject character;
  InstanceContext* player;
};
Scene NewScene(const Vector4& player) {
  Scene c{qt::NewSpatialScene(player), {}, nullptr};
  c.player = qt::Instance(c.s.other);
  c.character = qt::AddTitleObjectNode(c.player, 12);
  qt::SetActivePlayer(c.player);
  qt::SetActiveCharacter(c.player);
  return c;
}
f32 Check(Scene& c, u32 id, f32 threshold = 0.0f, u32 parameter = 0) {
  return qt::CheckSpatial(c.s, id, threshold, parameter);
}
// The static casts made (each loads the ray kernel once; the scene's chunk has static collision).
u32 CollisionQueries() { return qt::Calls("orve_math_set_ray"); }

KeyPath* NewKeys(Scene& c, const Vector4* keys, u32 count, u32 current) {
  KeyPath* path = qt::NewRecord<KeyPath>();
  InitKeyPath(path);
  for (u32 k = 0; k < count; ++k) {
    auto* key = static_cast<Vector4*>(MemoryAllocate(sizeof(Vector4)));
    *key = keys[k];
    AddKey(path, GuestAddress(key));
  }
  path->key = static_cast<u8>(current);
  c.s.agent->key_path = path;
  return path;
}

}  // namespace

QT_TEST(TitleSpatialConditions, NoPlayer) {
  const u32 zero[] = {540, 541, 618, 552, 553, 555, 542, 543, 544,
                      554, 556, 568, 582, 584, 585, 609, 619};
  const u32 far[] = {517, 538, 616};
  for (int by_slot = 0; by_slot < 2; ++by_slot) {
    Scene c = NewScene(Vector4{0, 0, 5, 1});
    qt::SetKeyPointPose(qt::Instance(c.s.agent), 0, Vector4{0, 1, 0, 1}, Vector4{0, 0, 1, 0});
    SetFocusPoint(c.s.agent, Vector4{1, 0, 0, 1});
    // The lookups are separate: with no slot the squared distances still measure, and the rest
    // give 0 with no reference.
    if (by_slot == 0) {
      qt::SetActivePlayer(nullptr);
      for (u32 id : zero) QT_EXPECT_EQ(Check(c, id, -1.0f), 0.0f);
      QT_EXPECT_EQ(Check(c, 517), 25.0f);
    } else {
      qt::SetActiveCharacter(nullptr);
      for (u32 id : far) QT_EXPECT_EQ(Check(c, id), 1e30f);
    }
  }
}

QT_TEST(TitleSpatialConditions, SquaredDistances) {
  Scene c = NewScene(Vector4{0, 0, 5, 1});
  QT_EXPECT_EQ(Check(c, 517), 25.0f);
  qt::Instance(c.s.agent)->chunk = qt::NewTestChunk();
  QT_EXPECT_EQ(Check(c, 517), 1e30f);  // next to each other, chunks apart

  c = NewScene(Vector4{0, 0, 5, 1});
  QT_EXPECT_EQ(Check(c, 538), 1e30f);  // no focus
  QT_EXPECT_EQ(Check(c, 616), 1e30f);
  SetFocusPoint(c.s.agent, Vector4{3, 0, 5, 1});
  QT_EXPECT_EQ(Check(c, 538), 9.0f);
  QT_EXPECT_EQ(Check(c, 616), 9.0f);
  // A focus object counts for 538 only; removed, it is dropped and later tests see no focus.
  InstanceContext* object = qt::Instance(qt::NewSpatialAgent(c.s.chunk, Vector4{0, 0, 1, 1}));
  SetFocusObject(c.s.agent, object);
  QT_EXPECT_EQ(Check(c, 538), 16.0f);
  QT_EXPECT_EQ(Check(c, 616), 1e30f);
  object->flags |= kContextDormant;
  qt::SetActiveCharacter(nullptr);
  QT_EXPECT_EQ(Check(c, 538), 1e30f);  // no player: the focus is not read
  QT_EXPECT_TRUE(c.s.agent->prototype.focus.instance == object);
  qt::SetActiveCharacter(c.player);
  QT_EXPECT_EQ(Check(c, 538), 1e30f);
  QT_EXPECT_TRUE(c.s.agent->prototype.focus.instance == nullptr);
  QT_EXPECT_EQ(c.s.agent->prototype.flags & (kAgentFocusInstance | kAgentFocusPosition), 0u);
}

QT_TEST(TitleSpatialConditions, SightAfterFacing) {
  struct Case {
    const char* label;
    u32 id;
    Vector4 player;
    f32 threshold;
    bool wall;  // a sight wall between the two
    f32 expected;
    bool queried;
  };
  const Case cases[] = {
      {"543: 45 degrees, clear", 543, {3, 0, 3, 1}, 0.5f, false, 1.0f, true},
      {"543: behind", 543, {0, 0, -5, 1}, 0.5f, false, 0.0f, false},
      {"543: ahead, blocked", 543, {0, 0, 5, 1}, 0.5f, true, 0.0f, true},
      {"543: T -0.5 holds", 543, {0, 0, 5, 1}, -0.5f, false, -1.0f, true},
      {"543: T -0.5 fails", 543, {0, 0, -5, 1}, -0.5f, false, 0.0f, false},
      // 4 straight ahead: the unit direction is exact and its cosine 1 is not above T = 1.
      {"543: the cosine exactly at T", 543, {0, 0, 4, 1}, 1.0f, false, 0.0f, false},
      {"544: the player faces away", 544, {0, 0, 5, 1}, 0.5f, false, 0.0f, false},
      {"542: no facing test", 542, {0, 0, -5, 1}, 0.5f, false, 1.0f, true},
      {"542: blocked", 542, {0, 0, 5, 1}, 0.5f, true, 0.0f, true},
  };
  for (const Case& k : cases) {
    Scene c = NewScene(k.player);
    if (k.wall) qt::AddWorldBox(c.s.chunk, Vector4{-5, -5, 2, 1}, Vector4{5, 5, 2.5f, 1}, kSight);
    const f32 v = Check(c, k.id, k.threshold);
    if (v != k.expected || (CollisionQueries() != 0) != k.queried) QT_FAIL(k.label);
  }
  // The player facing the agent sees it (544).
  Scene c = NewScene(Vector4{0, 0, 5, 1});
  qt::PlaceInstance(c.player, Vector4{0, 0, 5, 1}, 0.0f, -1.0f, 0.5f);
  QT_EXPECT_EQ(Check(c, 544, 0.5f), 1.0f);
  // A wall under the aim points' line is not in the way (both ends 0.5 up). The static cast here
  // is the fast one, whose ray kernel meets a face of this size up to about 0.1 past its edge: the
  // wall stops 0.5 below the line.
  qt::AddWorldBox(c.s.chunk, Vector4{-5, -5, 2, 1}, Vector4{5, 0.0f, 2.5f, 1}, kSight);
  QT_EXPECT_EQ(Check(c, 544, 0.5f), 1.0f);
}

QT_TEST(TitleSpatialConditions, FacingAndHeights) {
  Scene c = NewScene(Vector4{0, -0.5f, 5, 1});
  QT_EXPECT_NEAR(Check(c, 540), 1.0f, kUlps);
  // The player faces +Z, away from the agent's aim point.
  QT_EXPECT_NEAR(Check(c, 541), -5.0f / __builtin_sqrtf(26.0f), kUlps);
  QT_EXPECT_EQ(Check(c, 552), 0.5f);
  qt::PlaceInstance(c.player, Vector4{0, 0, 5, 1}, 1.0f, 0.0f, 0.5f);  // facing +X
  QT_EXPECT_TRUE(Check(c, 618) > 0.99f);  // its X axis is -Z: the agent is on its +X side

  // Key-point poses: the header's index, 63 refused.
  qt::SetKeyPointPose(qt::Instance(c.s.agent), 3, Vector4{0, 0.5f, 0, 1}, Vector4{0, 0, 1, 0});
  QT_EXPECT_NEAR(Check(c, 553, 0.0f, 3), 1.0f, kUlps);
  QT_EXPECT_EQ(Check(c, 553, 0.0f, 4), 0.0f);
  qt::SetKeyPointPose(c.player, 63, Vector4{0, 0, 5, 1}, Vector4{0, 0, -1, 0});
  QT_EXPECT_EQ(Check(c, 555, 0.0f, 63), 0.0f);
  qt::SetKeyPointPose(c.player, 5, Vector4{0, 0.5f, 5, 1}, Vector4{0, 0, -1, 0});
  QT_EXPECT_NEAR(Check(c, 555, 0.0f, 5), 1.0f, kUlps);
}

QT_TEST(TitleSpatialConditions, HeadSightAndHarm) {
  // The player's eye heights: standing 1.5, crouching 0.75.
  Scene c = NewScene(Vector4{0, 0, 5, 1});
  u8* eyes = qt::NewBlock(16);
  qt::FieldAt<f32>(eyes, 4) = 1.5f;
  qt::FieldAt<f32>(eyes, 12) = 0.75f;
  qt::FieldAt<u32>(c.character.object, 192) = GuestAddress(eyes);
  qt::SetKeyPointPose(qt::Instance(c.s.agent), 2, Vector4{0, 1.5f, 0, 1}, Vector4{0, 0, 1, 0});
  QT_EXPECT_EQ(Check(c, 554, 0.9f, 2), 1.8f);
  // 554 aims at the standing eye whatever the pose: a crouching player is still seen at 1.5.
  c.character.state[28] = 1;
  QT_EXPECT_EQ(Check(c, 554, 0.999f, 2), 1.998f);
  // 568 aims at the crouching eye: 0.75 below the joint's line at 5 units is outside 0.999.
  QT_EXPECT_EQ(Check(c, 568, 0.999f, 2), 0.0f);
  c.character.state[28] = 0;
  QT_EXPECT_EQ(Check(c, 568, 0.999f, 2), 1.998f);
  // 568 beyond 40 units: 0 before any collision query.
  qt::PlaceInstance(c.player, Vector4{0, 0, 41, 1}, 0.0f, 1.0f, 0.5f);
  qt::ClearCalls();
  QT_EXPECT_EQ(Check(c, 568, 0.5f, 2), 0.0f);
  QT_EXPECT_EQ(CollisionQueries(), 0u);
  // A placed instance between stops the ray; the player itself does not.
  qt::PlaceInstance(c.player, Vector4{0, 0, 5, 1}, 0.0f, 1.0f, 0.5f);
  qt::PlaceWorldInstance(c.s.chunk, c.player, 0x15B010u);
  QT_EXPECT_EQ(Check(c, 568, 0.5f, 2), 1.0f);
  QT_EXPECT_EQ(Check(c, 582, 0.5f), 1.0f);  // the box centres' ray reaches the player first
  InstanceContext* between =
      qt::Instance(qt::NewSpatialAgent(c.s.chunk, Vector4{0, 1.5f, 2.5f, 1}));
  qt::PlaceWorldInstance(c.s.chunk, between, 0x15B010u);
  QT_EXPECT_EQ(Check(c, 568, 0.5f, 2), 0.0f);
  QT_EXPECT_EQ(Check(c, 582, 0.5f), 1.0f);  // above the box centres' ray
  InstanceContext* low = qt::Instance(qt::NewSpatialAgent(c.s.chunk, Vector4{0, 0, 2.5f, 1}));
  qt::PlaceWorldInstance(c.s.chunk, low, qt::kGameStartVisibilityKinds);
  QT_EXPECT_EQ(Check(c, 582, 0.5f), 0.0f);
}

QT_TEST(TitleSpatialConditions, HeadSightEdges) {
  // The agent's joint 2 at 1.5 facing +Z; the player's joint 5 at its own 1.5 facing -Z; the
  // player's eyes standing 1.5, crouching 0.75 (+12; +8 holds 0, so a read one byte low is 2).
  struct Case {
    const char* label;
    u32 id;
    Vector4 player;
    f32 threshold;
    u32 key;     // the looking joint; 7 has no pose
    bool crouching;
    f32 joint_y;  // of the agent's joint 2
    bool wall;    // a sight wall between the two
    f32 expected;
  };
  const f32 k40 = 40.0f, kIn = 39.99f, kOut = 40.01f;
  const Case cases[] = {
      {"554: no pose", 554, {0, 0, 5, 1}, -1.0f, 7, false, 1.5f, false, 0.0f},
      {"556: no pose", 556, {0, 0, 5, 1}, -1.0f, 7, false, 1.5f, false, 0.0f},
      {"568: no pose", 568, {0, 0, 5, 1}, -1.0f, 7, false, 1.5f, false, 0.0f},
      {"554: looking away", 554, {0, 0, -5, 1}, 0.5f, 2, false, 1.5f, false, 0.0f},
      {"556: the player looks away", 556, {0, 0, -5, 1}, 0.5f, 5, false, 1.5f, false, 0.0f},
      {"554: blocked", 554, {0, 0, 5, 1}, 0.5f, 2, false, 1.5f, true, 0.0f},
      {"556: blocked", 556, {0, 0, 5, 1}, 0.5f, 5, false, 1.5f, true, 0.0f},
      // 4 straight ahead at the eye's height: the cosine is exactly 1, not above T = 1.
      {"554: the cosine exactly at T", 554, {0, 0, 4, 1}, 1.0f, 2, false, 1.5f, false, 0.0f},
      {"568: the cosine exactly at T", 568, {0, 0, 4, 1}, 1.0f, 2, false, 1.5f, false, 0.0f},
      {"568: just below T", 568, {0, 0, 4, 1}, 0.999f, 2, false, 1.5f, false, 1.998f},
      // The joint at the crouching eye's height: only the crouching eye (0.75) lies on its line.
      {"568: the crouching eye on the line", 568, {0, 0, 5, 1}, 0.999f, 2, true, 0.75f, false,
       1.998f},
      {"568: standing, the eye above the line", 568, {0, 0, 5, 1}, 0.999f, 2, false, 0.75f,
       false, 0.0f},
      // The harm range: the player's position (not its eye) 40 from the joint is out.
      {"568: exactly 40 away", 568, {0, 1.5f, k40, 1}, 0.5f, 2, false, 1.5f, false, 0.0f},
      {"568: 39.99 away", 568, {0, 1.5f, kIn, 1}, 0.5f, 2, false, 1.5f, false, 1.0f},
      {"568: 40.01 away", 568, {0, 1.5f, kOut, 1}, 0.5f, 2, false, 1.5f, false, 0.0f},
  };
  for (const Case& k : cases) {
    Scene c = NewScene(k.player);
    u8* eyes = qt::NewBlock(16);
    qt::FieldAt<f32>(eyes, 4) = 1.5f;
    qt::FieldAt<f32>(eyes, 12) = 0.75f;
    qt::FieldAt<u32>(c.character.object, 192) = GuestAddress(eyes);
    c.character.state[28] = k.crouching ? 1 : 0;
    qt::SetKeyPointPose(qt::Instance(c.s.agent), 2, Vector4{0, k.joint_y, 0, 1},
                        Vector4{0, 0, 1, 0});
    qt::SetKeyPointPose(c.player, 5, Vector4{0, 1.5f, k.player.z, 1}, Vector4{0, 0, -1, 0});
    if (k.wall) qt::AddWorldBox(c.s.chunk, Vector4{-5, -5, 2, 1}, Vector4{5, 5, 2.5f, 1}, kSight);
    const f32 v = Check(c, k.id, k.threshold, k.key);
    if (v != k.expected) QT_FAIL(k.label);
  }
}

QT_TEST(TitleSpatialConditions, HarmRayKinds) {
  // Only the kinds of 0x15B010 stop the harm ray: bit 4 alone does, bit 0 alone does not. The
  // agent's own instance on the ray (placed in the world's lists with every harm kind) is skipped.
  struct Case {
    const char* label;
    u32 kinds;  // of an instance between
    bool agent_between;  // the agent itself there in place of another instance
    f32 expected;
  };
  const Case cases[] = {
      {"kind bit 4 between", 0x10u, false, 0.0f},
      {"kind bit 0 between", 0x1u, false, 1.0f},
      {"the agent itself between", 0x15B010u, true, 1.0f},
  };
  for (const Case& k : cases) {
    Scene c = NewScene(Vector4{0, 0, 5, 1});
    u8* eyes = qt::NewBlock(16);
    qt::FieldAt<f32>(eyes, 4) = 1.5f;
    qt::FieldAt<u32>(c.character.object, 192) = GuestAddress(eyes);
    qt::SetKeyPointPose(qt::Instance(c.s.agent), 2, Vector4{0, 1.5f, 0, 1}, Vector4{0, 0, 1, 0});
    InstanceContext* between = nullptr;
    if (k.agent_between) {
      between = qt::Instance(c.s.agent);
      qt::PlaceInstance(between, Vector4{0, 1.5f, 2.5f, 1}, 0.0f, 1.0f, 0.5f);
    } else {
      between = qt::Instance(qt::NewSpatialAgent(c.s.chunk, Vector4{0, 1.5f, 2.5f, 1}));
    }
    qt::PlaceWorldInstance(c.s.chunk, between, k.kinds);
    if (Check(c, 568, 0.5f, 2) != k.expected) QT_FAIL(k.label);
  }
}

QT_TEST(TitleSpatialConditions, FallAndWay) {
  // 530, T = 3: from 2 above the agent to 3 below it.
  struct Case {
    const char* label;
    f32 top;  // of a ground box under the agent, 0 none
    f32 expected;
    f32 half = 1.0f;  // the box's half width in x and z
  };
  const Case cases[] = {
      {"over a drop", 0.0f, 6.1f},
      {"ground 2.9 below", -2.9f, 0.0f},
      {"ground 3.1 below", -3.1f, 6.1f},
      // The probe starts 2 above the agent: ground between 1 and 2 above is met, between 2 and 3
      // above is not.
      {"ground 1.2 to 1.8 above", 1.8f, 0.0f},
      {"ground 2.2 to 2.8 above", 2.8f, 6.1f},
      // The probe runs straight down: a post 0.6 wide under the agent is met.
      {"a narrow post 2.9 below", -2.9f, 0.0f, 0.3f},
  };
  for (const Case& k : cases) {
    Scene c = NewScene(Vector4{0, 0, 5, 1});
    const f32 depth = k.top > 0.0f ? 0.6f : 1.0f;
    if (k.top != 0.0f) {
      qt::AddWorldBox(c.s.chunk, Vector4{-k.half, k.top - depth, -k.half, 1},
                      Vector4{k.half, k.top, k.half, 1}, kGround);
    }
    if (Check(c, 530, 3.0f) != k.expected) QT_FAIL(k.label);
  }
  // Boxed in on every side: 525 (can move) 0, the others 2T; in the open the opposite.
  const u32 ids[] = {525, 526, 527, 528};
  for (u32 id : ids) {
    Scene open = NewScene(Vector4{0, 0, 50, 1});
    Scene boxed = NewScene(Vector4{0, 0, 50, 1});
    qt::AddWorldBox(boxed.s.chunk, Vector4{-3, -1, -3, 1}, Vector4{-2, 3, 3, 1}, kGround);
    qt::AddWorldBox(boxed.s.chunk, Vector4{2, -1, -3, 1}, Vector4{3, 3, 3, 1}, kGround);
    qt::AddWorldBox(boxed.s.chunk, Vector4{-3, -1, -3, 1}, Vector4{3, 3, -2, 1}, kGround);
    qt::AddWorldBox(boxed.s.chunk, Vector4{-3, -1, 2, 1}, Vector4{3, 3, 3, 1}, kGround);
    const f32 pass = 2.0f * 2.5f;
    QT_EXPECT_EQ(Check(open, id, 2.5f), id == 525 ? pass : 0.0f);
    QT_EXPECT_EQ(Check(boxed, id, 2.5f), id == 525 ? 0.0f : pass);
    // A post 0.6 wide on each side, 1.5 to 2.5 out: each way runs straight along its own axis
    // and meets its post.
    Scene posts = NewScene(Vector4{0, 0, 50, 1});
    qt::AddWorldBox(posts.s.chunk, Vector4{-0.3f, -1, 1.5f, 1}, Vector4{0.3f, 3, 2.5f, 1}, kGround);
    qt::AddWorldBox(posts.s.chunk, Vector4{-0.3f, -1, -2.5f, 1}, Vector4{0.3f, 3, -1.5f, 1},
                    kGround);
    qt::AddWorldBox(posts.s.chunk, Vector4{1.5f, -1, -0.3f, 1}, Vector4{2.5f, 3, 0.3f, 1}, kGround);
    qt::AddWorldBox(posts.s.chunk, Vector4{-2.5f, -1, -0.3f, 1}, Vector4{-1.5f, 3, 0.3f, 1},
                    kGround);
    if (Check(posts, id, 2.5f) != (id == 525 ? 0.0f : pass)) QT_FAIL("a post on each way");
  }
  // The way runs level 0.5 above the agent: a low box 0.3 to 0.7 up, 2 to 2.5 ahead, blocks it.
  Scene low = NewScene(Vector4{0, 0, 50, 1});
  qt::AddWorldBox(low.s.chunk, Vector4{-1, 0.3f, 2, 1}, Vector4{1, 0.7f, 2.5f, 1}, kGround);
  QT_EXPECT_EQ(Check(low, 525, 2.5f), 0.0f);
}

QT_TEST(TitleSpatialConditions, KeysNearThePlayer) {
  struct Case {
    const char* label;
    Vector4 keys[3];
    u32 count, current;
    f32 expected;
    u32 null_entry = 255;  // the key table entry made null, 255 none
  };
  const Case cases[] = {
      {"equally near", {{0, 0, 0, 1}, {0, 0, 10, 1}, {5, 0, 5, 1}}, 3, 0, 0.0f},
      {"one nearer", {{0, 0, 0, 1}, {0, 0, 10, 1}, {0, 0, 6, 1}}, 3, 0, 1.0f},
      {"the current is nearest", {{0, 0, 6, 1}, {0, 0, 10, 1}, {0, 0, 0, 1}}, 3, 0, 0.0f},
      {"one key", {{0, 0, 0, 1}}, 1, 0, 0.0f},
      {"no current key (255)", {{0, 0, 0, 1}, {0, 0, 5, 1}}, 2, 255, 0.0f},
      {"current at the count", {{0, 0, 0, 1}, {0, 0, 5, 1}}, 2, 2, 0.0f},
      {"key 0 the only nearer", {{0, 0, 6, 1}, {0, 0, 10, 1}, {0, 0, -20, 1}}, 3, 1, 1.0f},
      // The current key's entry null below the count: no key is compared (key 0, 0.5 from the
      // player, would be nearer than whatever the null entry reads).
      {"the current entry null", {{0, 0, 5.5f, 1}, {0, 0, 0, 1}, {0, 0, -20, 1}}, 3, 1, 0.0f, 1},
  };
  for (const Case& k : cases) {
    Scene c = NewScene(Vector4{0, 0, 5, 1});
    KeyPath* path = NewKeys(c, k.keys, k.count, k.current);
    if (k.null_entry < k.count) GuestPointer<u32>(path->keys)[k.null_entry] = 0;
    if (Check(c, 619) != k.expected) QT_FAIL(k.label);
  }
  Scene c = NewScene(Vector4{0, 0, 5, 1});
  QT_EXPECT_EQ(Check(c, 619), 0.0f);  // no key path
}

QT_TEST(TitleSpatialConditions, LineOfFire) {
  struct Case {
    const char* label;
    s32 since_shot;
    f32 facing_z;  // the shooter's forward axis
    bool gun;
    f32 expected;
    Vector4 shooter;
  };
  const Vector4 kBefore{0.3f, 0, 8, 1};
  const Case cases[] = {
      {"1800 ticks after the shot", 1800, -1.0f, true, 1.0f, kBefore},
      {"1801 ticks after", 1801, -1.0f, true, 0.0f, kBefore},
      {"facing away", 0, 1.0f, true, 0.0f, kBefore},
      {"no gun part", 0, -1.0f, false, 0.0f, kBefore},
      // The agent straight to the shooter's side: a cosine of 0 is not ahead, though the line
      // passes within the agent's extent (1).
      {"the agent beside", 0, -1.0f, true, 0.0f, {0.5f, 0, 0, 1}},
      // The line exactly the extent away is out; just inside (1 - 1e-5) it is in.
      {"exactly the extent off the line", 0, -1.0f, true, 0.0f, {1.0f, 0, 8, 1}},
      {"just inside the extent", 0, -1.0f, true, 1.0f, {0.99999f, 0, 8, 1}},
  };
  for (const Case& k : cases) {
    Scene c = NewScene(k.shooter);
    qt::PlaceInstance(c.player, k.shooter, 0.0f, k.facing_z, 0.5f);
    qr::guest::TicksToTime() = 9000.0f;
    qr::guest::ShooterReference() = qt::NewKitReference(c.player);
    // The gun's shot window runs on its owner's clock: the gun names its owner's agent, which
    // holds its instance at +0.
    u8* gun = qt::NewBlock(32);
    qt::FieldAt<u32>(gun, 0) = GuestAddress(c.character.object);
    qt::FieldAt<u32>(c.character.object, 0) = GuestAddress(c.player);
    qt::FieldAt<s32>(gun, 20) = 500;
    if (k.gun) qt::FieldAt<u32>(c.character.object, 164) = GuestAddress(gun);
    GetContextClock(c.player)->time = 500 + k.since_shot;
    if (Check(c, 581) != k.expected) QT_FAIL(k.label);
  }
  Scene c = NewScene(Vector4{0, 0, 8, 1});
  qr::guest::ShooterReference() = 0;
  QT_EXPECT_EQ(Check(c, 581), 0.0f);
  // Off the line by more than the agent's extent (1).
  qt::PlaceInstance(c.player, Vector4{1.5f, 0, 8, 1}, 0.0f, -1.0f, 0.5f);
  qr::guest::ShooterReference() = qt::NewKitReference(c.player);
  u8* gun = qt::NewBlock(32);
  qt::FieldAt<u32>(gun, 0) = GuestAddress(c.character.object);
  qt::FieldAt<u32>(c.character.object, 0) = GuestAddress(c.player);
  qt::FieldAt<u32>(c.character.object, 164) = GuestAddress(gun);
  GetContextClock(c.player)->time = 0;
  QT_EXPECT_EQ(Check(c, 581), 0.0f);
}

// The line of fire's measure: the squared distance from P to the line through A and B, |P - A|^2
// when u = (B - A) . (P - A) is 0, else |(|P - A|^2 - u^2 / |B - A|^2)|, the second term 0 when
// |B - A|^2 is not above 1e-10. The boundary lines: 1e-5 - 1 ulp along x with 1.5 x 2^-29 along y
// squares (rounded toward zero) to 1e-10 exactly; 1e-5 + 1 ulp squares to 1 ulp above it.
QT_TEST(TitleSpatialConditions, PointLineDistance) {
  struct Case {
    const char* label;
    Vector4 a, b, p;
    f32 expected;
  };
  const Case cases[] = {
      {"oblique", {1, 1, 1, 0}, {2, 3, 3, 0}, {3, 2, 2, 0}, 2.0f},
      {"u = 0: |P - A|^2", {1, 1, 1, 0}, {2, 1, 1, 0}, {1, 4, 5, 0}, 25.0f},
      {"u = 1", {0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, 1.0f},
      {"|B - A|^2 = 1e-12: no second term", {0, 0, 0, 0}, {1e-6f, 0, 0, 0}, {2, 0, 0, 0}, 4.0f},
      {"|B - A|^2 = 1e-10: no second term", {0, 0, 0, 0}, {0x1.4f8b58p-17f, 0x1.8p-29f, 0, 0},
       {1, 0, 0, 0}, 1.0f},
      {"|B - A|^2 above 1e-10", {0, 0, 0, 0}, {0x1.4f8b5ap-17f, 0, 0, 0}, {1, 0, 0, 0}, 0.0f},
  };
  for (const Case& k : cases) {
    const Vector4 line[2] = {k.a, k.b};
    if (title_conditions::PointLineDistanceSquared(line, k.p) != k.expected) QT_FAIL(k.label);
  }
}

QT_TEST(TitleSpatialConditions, SpeedsAndCamera) {
  Scene c = NewScene(Vector4{0, 0, 5, 1});
  qt::FieldAt<Vector4>(c.character.object, 96) = Vector4{3, 4, 0, 0};
  c.s.agent->mover = nullptr;
  QT_EXPECT_EQ(Check(c, 609), 0.0f);  // no mover
  u8* mover = qt::NewBlock(96);
  qt::FieldAt<Vector4>(mover, 32) = Vector4{6, 0, 8, 0};
  c.s.agent->mover = reinterpret_cast<Mover*>(mover);
  QT_EXPECT_EQ(Check(c, 609), 5.0f);
  qt::FieldAt<u32>(c.character.object, 184) = GuestAddress(qt::NewKitRide(3, Vector4{0, 2, 0, 0}));
  QT_EXPECT_EQ(Check(c, 609), 8.0f);
  QT_EXPECT_EQ(qt::Calls("RideVelocity"), 1u);

  // 635: the camera's distance along its own forward axis; the peek bit gives 0.
  QT_EXPECT_EQ(Check(c, 635), 0.0f);
  InstanceContext* camera = qt::Instance(qt::NewSpatialAgent(c.s.chunk, Vector4{0, 0, -4, 1}));
  Matrix4x4 clip;
  InitIdentityMatrix(&clip);
  qt::SetWorldCamera(camera, clip);
  QT_EXPECT_EQ(Check(c, 635), -4.0f);
  qt::Instance(c.s.agent)->flags |= 1u << 9;
  QT_EXPECT_EQ(Check(c, 635), 0.0f);
}
