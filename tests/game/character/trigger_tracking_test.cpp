// The character's trigger tracking on a kit character with a follow-camera node, standing among
// triggers (node class 7, recorded as "Stayed" and "Left") and camera hints (node class 8) in a kit
// chunk's grid: reports over consecutive frames, player-only triggers, hint priorities and the
// type-4 game-mode condition.
#include "game/character/trigger_tracking.h"

#include "game/camera/camera_nodes.h"
#include "game/camera/follow_node.h"
#include "game/camera/main_camera.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/objects/playable_character_context.h"
#include "game/script/trigger_node.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/title_kit.h"
#include "game/testkit/world/world_kit.h"
#include "game/world/touch_tracking.h"

namespace {

constexpr u32 kTriggerKinds = 1u << 7;
constexpr u32 kHintKinds = 1u << 8;
constexpr u32 kReactsToTouch = 0x100000;
constexpr u32 kHintEnabled = 0x100000;
constexpr u32 kTakenOnFoot = 1u << 27;  // a camera record the follow camera takes at once

template <u32 Kind>
u32 NodeKind(GameNode*) {
  return Kind;
}
void Stayed(GameNode* node, InstanceContext* who) { qt::NeighbourCall("Stayed", 0, node, who); }
void Left(GameNode* node, InstanceContext* who) { qt::NeighbourCall("Left", 0, node, who); }
void Nothing(GameNode*) {}

struct Scene {
  qt::ObjectInstance o;
  PlayableCharacterContext* c;
  ChunkData* chunk;
  FollowCamera* choice;
};
Scene NewScene(s32 type = 1) {
  Scene s{qt::NewCharacter(type), nullptr, nullptr, nullptr};
  s.c = reinterpret_cast<PlayableCharacterContext*>(s.o.agent);
  s.chunk = s.o.context->chunk;
  qt::GiveChunkGrid(s.chunk);
  qt::GiveBoxHull(s.o.context, Vector4{-0.5f, 0.0f, -0.5f, 1.0f}, Vector4{0.5f, 2.0f, 0.5f, 1.0f});
  s.choice =
      &reinterpret_cast<FollowNode*>(qt::AddKitNode(s.o.context, 22, sizeof(FollowNode)))->camera;
  qr::guest::CharacterLimit() = kTriggerKinds | kHintKinds;
  qr::guest::PlayerContextRef() = GuestAddress(AddReference(s.o.context));
  qt::ClearCalls();
  return s;
}
InstanceContext* Place(Scene& s, f32 x, u32 kinds) {
  InstanceContext* i = qt::NewContext(nullptr);
  const Vector4 at{x, 1.0f, 0.0f, 1.0f};
  i->place->MoveTo(&at);
  qt::GiveBoxHull(i, Vector4{-0.4f, -0.4f, -0.4f, 1.0f}, Vector4{0.4f, 0.4f, 0.4f, 1.0f});
  qt::PlaceWorldInstance(s.chunk, i, kinds);
  return i;
}
void MoveTo(InstanceContext* i, f32 x) {
  const Vector4 at{x, 1.0f, 0.0f, 1.0f};
  i->place->MoveTo(&at);
  qt::SortIntoChunk(i->chunk, i);
}
void MoveAway(InstanceContext* i) { MoveTo(i, 50.0f); }
// A trigger touching the character (at x) whose every check reports the instances inside.
TriggerNode* AddTrigger(Scene& s, f32 x, bool any_character, InstanceContext** instance = nullptr) {
  InstanceContext* i = Place(s, x, kTriggerKinds);
  const u32 table = qt::DefaultNodeClass(17, &NodeKind<7>)
                        .Entry(touch_slot::kBeginCheck, &Nothing)
                        .Entry(touch_slot::kEnteredOrStayed, &Stayed)
                        .Entry(touch_slot::kLeft, &Left)
                        .address();
  auto* node = reinterpret_cast<TriggerNode*>(
      qt::NewKitNode(MemoryAllocate(sizeof(TriggerNode)), sizeof(TriggerNode), table));
  node->trigger.word = kReactsToTouch | kTouchReportInside | kTouchReportLeaving;
  node->node_flags = any_character ? 0x2 : 0;
  qt::AddNodeToContext(i, &node->trigger.base);
  if (instance != nullptr) *instance = i;
  return node;
}
CameraNode* AddHint(Scene& s, f32 x, u32 priority) {
  InstanceContext* i = Place(s, x, kHintKinds);
  const u32 table = qt::DefaultNodeClass(17, &NodeKind<8>).address();
  auto* node = reinterpret_cast<CameraNode*>(
      qt::NewKitNode(MemoryAllocate(sizeof(CameraNode)), sizeof(CameraNode), table));
  node->trigger.word = kHintEnabled | priority;
  node->camera = qt::NewRecord<MainCamera>();
  node->camera->camera_flags = kTakenOnFoot;
  qt::AddNodeToContext(i, &node->trigger.base);
  return node;
}
u32 CallsFor(const char* name, const void* node, const InstanceContext* who) {
  u32 n = 0;
  for (u32 k = 0; k < qt::Calls(name); ++k) {
    if (qt::CallArg(name, k, 0) == GuestAddress(node) &&
        qt::CallArg(name, k, 1) == GuestAddress(who))
      ++n;
  }
  return n;
}

}  // namespace

QT_TEST(TriggerTracking, TouchedEachFrameAndLeftOnce) {
  Scene s = NewScene();
  InstanceContext* moving = nullptr;
  TriggerNode* trigger = AddTrigger(s, 0.6f, false, &moving);
  TriggerNode* far = AddTrigger(s, 5.0f, false);
  for (u32 frame = 1; frame <= 3; ++frame) {
    FUN_00131290(s.c);
    if (CallsFor("Stayed", trigger, s.o.context) != frame) QT_FAIL("touched in every frame");
  }
  QT_EXPECT_EQ(s.c->contact_report.count, 1u);
  QT_EXPECT_EQ(qt::Calls("Left"), 0u);
  MoveAway(moving);
  FUN_00131290(s.c);
  FUN_00131290(s.c);
  QT_EXPECT_EQ(CallsFor("Stayed", trigger, s.o.context), 3u);
  QT_EXPECT_EQ(qt::Calls("Left"),
               1u);  // the ending report names nobody; the trigger tells who left
  QT_EXPECT_EQ(CallsFor("Left", trigger, s.o.context), 1u);
  QT_EXPECT_EQ(s.c->contact_report.count, 0u);
  QT_EXPECT_EQ(CallsFor("Stayed", far, s.o.context), 0u);
}

QT_TEST(TriggerTracking, PlayerOnlyTriggers) {
  struct Case {
    const char* label;
    bool any_character;
    bool player;
    bool reacts;
    bool told;
  } cases[] = {
      {"the player at a player-only trigger", false, true, true, true},
      {"another character at a player-only trigger", false, false, true, false},
      {"another character at an open trigger", true, false, true, true},
      {"the player at an open trigger that does not react to touch", true, true, false, false},
  };
  for (const Case& k : cases) {
    Scene s = NewScene();
    if (!k.player) qr::guest::PlayerContextRef() = 0;
    InstanceContext* moving = nullptr;
    TriggerNode* trigger = AddTrigger(s, 0.6f, k.any_character, &moving);
    if (!k.reacts) trigger->trigger.word &= ~kReactsToTouch;
    FUN_00131290(s.c);
    MoveAway(moving);
    FUN_00131290(s.c);
    const bool told = CallsFor("Stayed", trigger, s.o.context) == 1 && qt::Calls("Left") == 1;
    const bool silent = qt::Calls("Stayed") == 0 && qt::Calls("Left") == 0;
    if (k.told ? !told : !silent) QT_FAIL(k.label);
  }
}

QT_TEST(TriggerTracking, CameraHintPriorities) {
  Scene s = NewScene();
  CameraNode* low = AddHint(s, -0.6f, 3);
  FUN_00131290(s.c);
  QT_EXPECT_EQ(s.choice->current, low);
  QT_EXPECT_EQ(s.choice->priority, 3);
  // An equal priority arriving later loses to last frame's choice, in whatever address order.
  CameraNode* equal = AddHint(s, 0.6f, 3);
  for (u32 frame = 0; frame < 3; ++frame) {
    FUN_00131290(s.c);
    if (s.choice->current != low || s.choice->previous != low) QT_FAIL("last frame's choice kept");
  }
  // A higher priority wins at once and then keeps winning.
  CameraNode* high = AddHint(s, 0.0f, 7);
  FUN_00131290(s.c);
  QT_EXPECT_EQ(s.choice->current, high);
  QT_EXPECT_EQ(s.choice->priority, 7);
  FUN_00131290(s.c);
  QT_EXPECT_EQ(s.choice->current, high);
  (void)equal;
  // A frame touching no hint starts from nothing: no choice and no priority, last frame's kept.
  CameraNode* all[] = {low, equal, high};
  for (CameraNode* hint : all) MoveAway(hint->trigger.base.owner);
  FUN_00131290(s.c);
  QT_EXPECT_EQ(s.choice->current, static_cast<CameraNode*>(nullptr));
  QT_EXPECT_EQ(s.choice->priority, 0);
  QT_EXPECT_EQ(s.choice->previous, high);
  // Last frame's choice keeps winning an equal priority even when it is offered second: the hint
  // made first (the lower address) arrives only in the second frame.
  Scene e = NewScene();
  CameraNode* first = AddHint(e, 0.6f, 5);
  MoveAway(first->trigger.base.owner);
  CameraNode* kept = AddHint(e, -0.6f, 5);
  FUN_00131290(e.c);
  QT_EXPECT_EQ(e.choice->current, kept);
  MoveTo(first->trigger.base.owner, 0.6f);
  FUN_00131290(e.c);
  QT_EXPECT_EQ(e.choice->current, kept);
  QT_EXPECT_EQ(e.choice->priority, 5);
  // A disabled hint is never offered.
  Scene d = NewScene();
  CameraNode* off = AddHint(d, 0.6f, 9);
  off->trigger.word &= ~kHintEnabled;
  FUN_00131290(d.c);
  QT_EXPECT_EQ(d.choice->current, static_cast<CameraNode*>(nullptr));
}

QT_TEST(TriggerTracking, TypeFourOnlyInTheTrackingMode) {
  struct Case {
    const char* label;
    s32 type;
    u32 mode_bits;
    bool tracked;
  } cases[] = {
      {"type 4 in mode 0x400", 4, 0x400, true},
      {"type 4 in mode 0x400 with other bits", 4, 0x1432, true},
      {"type 4 in mode 0x400 with the low bit", 4, 0x401, true},
      {"type 4 in mode 0x500", 4, 0x500, false},
      {"type 4 in mode 0", 4, 0, false},
      {"type 1 in any mode", 1, 0x500, true},
  };
  for (const Case& k : cases) {
    Scene s = NewScene(k.type);
    u8* controller = qt::NewBlock(2048);
    *reinterpret_cast<u32*>(controller + 1284) = k.mode_bits;
    qr::guest::GameControllerCopy3() = GuestAddress(controller);
    TriggerNode* trigger = AddTrigger(s, 0.6f, true);
    FUN_00131290(s.c);
    if ((CallsFor("Stayed", trigger, s.o.context) == 1) != k.tracked) QT_FAIL(k.label);
    qr::guest::GameControllerCopy3() = 0;
  }
  // Without a follow camera nothing is tracked.
  qt::ObjectInstance bare = qt::NewCharacter(1);
  qt::ClearCalls();
  FUN_00131290(reinterpret_cast<PlayableCharacterContext*>(bare.agent));
  QT_EXPECT_EQ(qt::Calls("Stayed"), 0u);
}

QT_TEST(TriggerTracking, TwoFramesOfChangingTouches) {
  // Three triggers; the bits name those touching in each of two frames. Whatever their address
  // order, a trigger touched in a frame is told it stays, and one missing from the second frame
  // after the first is told once that the character left.
  struct Case {
    const char* label;
    u32 first, second;
  } cases[] = {
      {"the lowest leaves as a higher one arrives", 0b101, 0b110},
      {"the highest leaves as a lower one arrives", 0b110, 0b011},
      {"one swapped for another", 0b001, 0b010},
      {"the other swapped back", 0b010, 0b001},
      {"the middle one swapped for the outer two", 0b010, 0b101},
      {"the outer two swapped for the middle one", 0b101, 0b010},
  };
  for (const Case& k : cases) {
    Scene s = NewScene();
    TriggerNode* triggers[3];
    InstanceContext* places[3];
    for (u32 t = 0; t < 3; ++t) triggers[t] = AddTrigger(s, 0.6f, true, &places[t]);
    for (u32 frame = 0; frame < 2; ++frame) {
      const u32 bits = frame == 0 ? k.first : k.second;
      for (u32 t = 0; t < 3; ++t) MoveTo(places[t], (bits >> t & 1u) != 0 ? 0.6f : 50.0f);
      FUN_00131290(s.c);
    }
    for (u32 t = 0; t < 3; ++t) {
      const u32 stayed = (k.first >> t & 1u) + (k.second >> t & 1u);
      const u32 left = (k.first >> t & 1u) != 0 && (k.second >> t & 1u) == 0 ? 1u : 0u;
      if (CallsFor("Stayed", triggers[t], s.o.context) != stayed ||
          CallsFor("Left", triggers[t], s.o.context) != left)
        QT_FAIL(k.label);
    }
  }
}
