// The follow node and its follow camera: construction, the restart on a chunk's camera anchor,
// the choice of camera nodes by group and record, the toggle request, the countdown and the
// option switches, on kit characters in test chunks with camera-view instances the factory makes.
#include "game/camera/camera_nodes.h"
#include "game/camera/follow_node.h"
#include "game/sound/game_pads.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "tests/game/camera/follow_camera_test.h"

namespace {

using follow_test::KitCharacter;
using follow_test::NewCharacter;
namespace fo = follow_option;

struct Scene {
  FollowNode* node;
  InstanceContext* character;
  KitCharacter kit;
  ChunkData* chunk;
};

// A character standing in a test chunk, with its agent in its node of class 12 and a follow
// node attached.
Scene NewScene() {
  follow_test::SetClock();
  InitCameraTuningGlobals(1, 0xFFFF);
  qr::guest::GameContext() = 0;  // no game controller: the node's own character is current
  Scene s{};
  s.chunk = qt::NewTestChunk();
  s.character = qt::NewRecord<InstanceContext>();
  s.character->chunk = s.chunk;
  s.kit = NewCharacter(1);
  u8* agent_node = qt::NewBlock(32);
  qt::FieldAt<u32>(agent_node, 24) = GuestAddress(s.kit.agent);
  s.character->nodes.nodes[12] = reinterpret_cast<GameNode*>(agent_node);
  s.character->nodes.classes |= 1u << 12;
  s.node = ConstructFollowNode(qt::NewBlock(kFollowNodeBytes), 0);
  s.node->base.owner = s.character;
  return s;
}

CameraNode* NodeWith(u32 flags, u8 group, u16 options = 0) {
  auto* record = ConstructMainCamera(qt::NewRecord<MainCamera>());
  record->camera_flags = flags;
  record->camera_group = group;
  record->camera_options = options;
  auto* node = qt::NewRecord<CameraNode>();
  node->camera = record;
  return node;
}

}  // namespace

QT_TEST(FollowNode, NewNodeAndRestartsInOneChunk) {
  Scene s = NewScene();
  FollowCamera& c = s.node->camera;
  QT_EXPECT_EQ(c.options, 35u);
  QT_EXPECT_EQ(s.node->anchor, nullptr);
  QT_EXPECT_EQ(c.current, nullptr);
  QT_EXPECT_EQ(c.rig.state & follow_rig::kTracking, follow_rig::kTracking);
  QT_EXPECT_EQ(NodeClass(&s.node->base), 22u);
  c.options = 0xFFu;
  c.countdown = 0.5f;
  RestartCamera(s.node, s.chunk);
  InstanceContext* anchor = FollowNodeAnchor(s.node);
  QT_ASSERT_NE(anchor, nullptr);
  QT_EXPECT_EQ(c.options, 0x27u);
  QT_EXPECT_EQ(c.countdown, 0.0f);
  CameraViewNode* lens = LensNodeOf(anchor);
  QT_ASSERT_NE(lens, nullptr);
  QT_EXPECT_EQ(lens->active, &c.rig.base);  // the rig on the anchor's lens
  QT_EXPECT_EQ(c.active, &c.rig.base);
  RestartCamera(s.node, s.chunk);
  QT_EXPECT_EQ(FollowNodeAnchor(s.node), anchor);  // reused
  QT_EXPECT_EQ(c.options, 0x27u);
  // Locked, the camera neither takes the lens back nor keeps a node.
  c.options |= fo::kLocked;
  lens->active = nullptr;
  PutFollowCameraOnLens(&c.options, anchor);
  QT_EXPECT_EQ(lens->active, nullptr);
  c.options &= ~fo::kLocked;
  PutFollowCameraOnLens(&c.options, anchor);
  QT_EXPECT_EQ(lens->active, &c.rig.base);
}

QT_TEST(FollowNode, CameraNodesByGroupAndRecord) {
  struct Case {
    const char* label;
    u32 flags;
    u8 group, used_group;
    bool riding;
    u32 taken;
  };
  constexpr u32 kAnyFoot = 1u << 27;  // applies on foot
  const Case cases[] = {{"on foot, not the node in use: refused", 0, 0, 0, false, 0},
                        {"on foot with bit 27", kAnyFoot, 0, 0, false, 1},
                        {"riding", 0, 0, 0, true, 1},
                        {"same group", kAnyFoot, 3, 3, false, 1},
                        {"another nonzero group: refused", kAnyFoot, 3, 4, false, 0},
                        {"the node in use has no group", kAnyFoot, 3, 0, false, 1},
                        {"bit 26 needs a node in use", (1u << 26) | kAnyFoot, 0, 0, false, 1}};
  for (const Case& c : cases) {
    Scene s = NewScene();
    follow_test::Ride(s.kit, c.riding, 2);
    FollowCamera& f = s.node->camera;
    f.rig.positioner.mode &= ~follow_mode::kNoFacingOnce;
    f.last_used = NodeWith(0, c.used_group);
    CameraNode* offered = NodeWith(c.flags, c.group);
    if (FollowCameraTakes(&f, offered, s.kit.agent) != c.taken) QT_FAIL(c.label);
    QT_EXPECT_EQ(f.forced, nullptr);
  }
  // A forced node needs option bit 6 and is offered with the node.
  Scene s = NewScene();
  FollowCamera& f = s.node->camera;
  CameraNode* forced = NodeWith(1u << 27, 0, 1);
  QT_EXPECT_EQ(FollowCameraTakes(&f, forced, s.kit.agent), 0u);
  f.options |= fo::kRideSteps;
  QT_EXPECT_EQ(FollowCameraTakes(&f, forced, s.kit.agent), 1u);
  QT_EXPECT_EQ(f.forced, forced);
}

QT_TEST(FollowNode, ToggleNeedsARecordThatAllowsIt) {
  struct Case {
    const char* label;
    u32 record_flags;  // of the current node (none: no node)
    bool node;
    bool toggled;
  };
  const Case cases[] = {{"no current node", 0, false, true},
                        {"a record with bit 1", 2, true, true},
                        {"a record without bit 1: ignored", 0, true, false}};
  for (const Case& c : cases) {
    Scene s = NewScene();
    RestartCamera(s.node, s.chunk);
    FollowCamera& f = s.node->camera;
    f.options &= ~fo::kRuns;  // the rig's frame is not the point here
    f.current = c.node ? NodeWith(c.record_flags, 0) : nullptr;
    f.options |= fo::kToggle;
    TimeClock event{1, 0, 150};
    StepFollowCamera(&f, &event, s.kit.agent, FollowNodeAnchor(s.node));
    if (((f.options & fo::kLocked) != 0) != c.toggled) QT_FAIL(c.label);
    QT_EXPECT_EQ((f.options & fo::kToggle) != 0, !c.toggled);  // an ignored request waits
    if (c.toggled) QT_EXPECT_EQ(f.current, nullptr);
  }
  Scene s = NewScene();
  s.node->camera.options |= fo::kToggle;
  // The pad read clears the request; the controls node reads only a pad it has (no stick moved).
  FollowCameraReadPad(&s.node->camera, qt::NewRecord<GamePad>());
  QT_EXPECT_EQ(s.node->camera.options & fo::kToggle, 0u);
}

QT_TEST(FollowNode, CountdownStopsAtZeroAndTheOptionSwitches) {
  Scene s = NewScene();
  RestartCamera(s.node, s.chunk);
  FollowCamera& f = s.node->camera;
  f.options &= ~fo::kRuns;
  f.countdown = 1.0f;
  TimeClock tick{1, 0, 4500};
  for (u32 k = 0; k < 3; ++k) FollowNodeUpdate(s.node, &tick);
  QT_EXPECT_EQ(f.countdown, 0.0f);
  QT_EXPECT_EQ(s.node->event_flags & 1u, 0u);
  TimeClock other{0, 0, 4500};  // not a frame tick
  FollowNodeUpdate(s.node, &other);
  QT_EXPECT_EQ(s.node->event_flags & 1u, 1u);
  SetFollowCameraSmoothed(&f.options, 0);
  QT_EXPECT_EQ(f.options & fo::kSmoothed, 0u);
  QT_EXPECT_EQ(f.rig.base.flags & rig_flag::kSmoothing, 0u);
  SetFollowCameraSteers(&f.options, 0);
  QT_EXPECT_EQ(f.rig.positioner.mode & follow_mode::kProbeSteeringAllowed, 0u);
  SetFollowCameraIgnoresTriggers(&f.options, 1);
  QT_EXPECT_EQ(f.rig.base.flags & rig_flag::kNoHints, rig_flag::kNoHints);
  QT_EXPECT_EQ(f.options & fo::kIgnoresTriggers, fo::kIgnoresTriggers);
  // Each frame copies the options into the rig's flags.
  f.options |= fo::kSmoothed;
  FollowNodeUpdate(s.node, &tick);
  QT_EXPECT_EQ(f.rig.base.flags & rig_flag::kSmoothing, rig_flag::kSmoothing);
}
