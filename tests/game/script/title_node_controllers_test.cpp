// The script support base classes (the destroys of conditions, object events, builders, joint hooks
// and node controllers, the title command constructors) and the node controllers: the
// create-node-controller command on a kit title agent, the controller word's replacement order and
// the controllers' constructors and destroys, with the agents' trail-record fakes.
#include "game/agents/node_controller_slot.h"
#include "game/agents/trail_arguments.h"
#include "game/animation/ogi_node.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_node.h"
#include "game/instances/object_builder.h"
#include "game/script/commands/title_command_frame.h"
#include "game/script/support_routines.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/command_kit.h"
#include "game/testkit/script/title_kit.h"
#include "game/script/behaviour_runner.h"
#include "game/objects/game_object.h"
#include "game/title/controllers/controller_commands.h"
#include "game/title/controllers/create_node_controller.h"
#include "game/title/controllers/node_controller.h"
#include "game/title/controllers/title_controllers.h"

namespace {

using qt::Keyword;

u32 Held(qt::TitleScene& s) { return s.agent->controller_list; }
void Create(qt::TitleScene& s, const ScriptToken* tokens, u32 count) {
  qt::RunCommand(qt::NewCommand(645, tokens, count), &s.agent->prototype.base, nullptr);
}
// A runner of the scene's agent, made before a heap count so that only the command's own
// allocations change it.
BehaviourRunner* RunnerOf(qt::TitleScene& s) {
  auto* runner = static_cast<BehaviourRunner*>(qt::ZeroedRecord(sizeof(BehaviourRunner)));
  runner->agent = &s.agent->prototype.base;
  return runner;
}
NodeController* HeldController(qt::TitleScene& s) { return GuestPointer<NodeController>(Held(s)); }

void OldStop(NodeController* c) { qt::NeighbourCall("OldStop", 0, c); }
void OldDestroy(NodeController* c, u32 flags) { qt::NeighbourCall("OldDestroy", 0, c, flags); }
void NewStart(NodeController* c) { qt::NeighbourCall("NewStart", 0, c); }

NodeController* RecordingController() {
  auto* c = static_cast<NodeController*>(MemoryAllocate(16));
  c->table = qt::ClassTable::New(7)
                 .Entry(kNodeControllerDestroySlot, &OldDestroy)
                 .Entry(kNodeControllerStartSlot, &NewStart)
                 .Entry(kNodeControllerStopSlot, &OldStop)
                 .address();
  return c;
}

}  // namespace

// Each base destroy stores its base's table at its own word; flags 0 keep the object, 1 free it.
QT_TEST(ScriptBases, DestroysRestoreTheirTables) {
  struct Case {
    const char* label;
    u32 table_word;
    u32 restored;
    void (*destroy)(void*, u32);
  };
  const Case cases[] = {
      {"node controller", 8, qr::guest::kNodeControllerMethods,
       [](void* o, u32 f) { NodeController_Destroy(static_cast<NodeController*>(o), f); }},
      {"joint hook", 0, qr::guest::kJointHookMethods, [](void* o, u32 f) { JointHook_Destroy(static_cast<u32*>(o), f); }},
      {"builder", 0, qr::guest::kBuilderBaseFunctions,
       [](void* o, u32 f) { DestroyScriptBuilderObject(static_cast<ObjectBuilder*>(o), f); }},
      {"item builder base", 0, qr::guest::kBuilderBaseFunctions,
       [](void* o, u32 f) { DestroyItemBuilderBase(static_cast<ObjectBuilder*>(o), f); }},
      {"script builder", 0, qr::guest::kBuilderBaseFunctions,
       [](void* o, u32 f) { DestroyScriptBuilder(static_cast<ObjectBuilder*>(o), f); }},
      {"object event", 16, qr::guest::kEventCallerMethods,
       [](void* o, u32 f) { GameEvent_Destroy(static_cast<EventCaller*>(o), f); }},
      {"argument event", 16, qr::guest::kEventCallerMethods,
       [](void* o, u32 f) { GameEvent_ArgumentEventDestroy(static_cast<EventCaller*>(o), f); }},
      {"event caller event", 16, qr::guest::kEventCallerMethods,
       [](void* o, u32 f) { GameEvent_EventCallerDestroy(static_cast<EventCaller*>(o), f); }},
      {"spline controller", 8, qr::guest::kNodeControllerMethods,
       [](void* o, u32 f) { SplineController_Destroy(static_cast<SplineController*>(o), f); }},
  };
  for (const Case& c : cases) {
    u32* object = static_cast<u32*>(qt::ZeroedRecord(48));
    object[c.table_word / 4] = 0x1234u;
    const u32 before = qt::HeapItemsInUse();
    c.destroy(object, 0);
    if (object[c.table_word / 4] != c.restored) QT_FAIL(c.label);
    if (qt::HeapItemsInUse() != before) QT_FAIL(c.label);
    c.destroy(object, 1);
    if (qt::HeapItemsInUse() != before - 1) QT_FAIL(c.label);
  }
}

// The object-event and builder destroys are each their own port at their own address; the base
// operations and constructors are registered at theirs.
QT_TEST(ScriptBases, SharedPortsAtTheirAddresses) {
  struct Case {
    const char* label;
    u32 address;
    u32 port;
  };
  const Case cases[] = {
      {"GameEvent::Destroy", 0x123068u, qt::PortIndex(&GameEvent_Destroy)},
      {"GameEvent::ArgumentEventDestroy", 0x123008u,
       qt::PortIndex(&GameEvent_ArgumentEventDestroy)},
      {"GameEvent::EventCallerDestroy", 0x122FA0u, qt::PortIndex(&GameEvent_EventCallerDestroy)},
      {"DestroyItemBuilderBase", 0x122EC0u, qt::PortIndex(&DestroyItemBuilderBase)},
      {"DestroyScriptBuilder", 0x11C220u, qt::PortIndex(&DestroyScriptBuilder)},
  };
  for (const Case& c : cases) {
    if (qt::RetailPortIndex(c.address) != c.port) QT_FAIL(c.label);
  }
  QT_EXPECT_EQ(qt::RetailPortIndex(0x122EF0), qt::PortIndex(&NodeController_Destroy));
  QT_EXPECT_EQ(qt::RetailPortIndex(0x123000), qt::PortIndex(&GameEvent_ApplyNothing));
}

// The title command constructors write the factory's head: 0x00FFFFFF, no next command, their
// class table.
QT_TEST(ScriptBases, CommandConstructorsWriteTheHead) {
  struct Case {
    u32 address;
    ScriptCommand* (*construct)(ScriptCommand*);
    u32 table;
  };
  const Case cases[] = {
      {0x1216D8, &Cmd524_SetKeyNearestPlayer_Construct, 0x002EF848},
      {0x121130, &Cmd525_RaycastFocusPosition_Construct, 0x002EF1C8},
      {0x11F658, &Cmd528_ReduceHitPoints_Construct, 0x002EEF48},
      {0x11F780, &Cmd529_SetHitPoints_Construct, 0x002EEF08},
      {0x11F370, &Cmd530_DUMMY_SetRayTests_Construct, 0x002EEDC8},
      {0x1292C0, &Cmd539_HX_SetPickup_Construct, 0x002F1CB0},
      {0x11CCD0, &Cmd549_GetShortRoute_Construct, 0x002EF7C8},
      {0x11D4A0, &Cmd557_RequestFocus_Construct, 0x002EF088},
  };
  for (const Case& c : cases) {
    u32 words[4] = {1, 2, 3, 4};
    ScriptCommand* command = reinterpret_cast<ScriptCommand*>(words);
    QT_EXPECT_EQ(GuestAddress(c.construct(command)), GuestAddress(command));
    QT_EXPECT_EQ(words[0], 0x00FFFFFFu);
    QT_EXPECT_EQ(words[1], 0u);
    QT_EXPECT_EQ(words[2], c.table);
    QT_EXPECT_EQ(words[3], 4u);
    QT_EXPECT_EQ(qt::RetailPortIndex(c.address), qt::PortIndex(c.construct));
  }
}

// Kinds 0-3 make their class (head: kind, owner, table) and start it; kind 4 makes nothing.
QT_TEST(NodeControllers, CreateByKind) {
  struct Case {
    u32 keyword;
    u32 table;
  };
  const Case cases[] = {{666, qr::guest::kJointAimControllerMethods},
                        {667, qr::guest::kMaskControllerMethods},
                        {668, qr::guest::kSplineControllerMethods},
                        {669, qr::guest::kSkateControllerMethods}};
  for (u32 kind = 0; kind < 4; ++kind) {
    qt::TitleScene s = qt::NewTitleScene(0x6610u);
    const ScriptToken token = Keyword(cases[kind].keyword);
    Create(s, &token, 1);
    NodeController* c = HeldController(s);
    QT_EXPECT_NE(Held(s), 0u);
    QT_EXPECT_EQ(c->kind, kind);
    QT_EXPECT_EQ(c->owner, GuestAddress(s.agent));
    QT_EXPECT_EQ(c->table, cases[kind].table);
  }
  qt::TitleScene s = qt::NewTitleScene(0x6610u);
  ScriptCommand* command = qt::NewCommand(645);
  Payload<u32>(command, 12) = 4;
  BehaviourRunner* runner = RunnerOf(s);
  const u32 items = qt::HeapItemsInUse(), blocks = qt::HeapBlocksInUse();
  Cmd645_CreateNodeController_Execute(command, nullptr, runner, nullptr);
  QT_EXPECT_EQ(Held(s), 0u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  QT_EXPECT_EQ(qt::HeapBlocksInUse(), blocks);
}

// 253 sets bit 8 and the kind keywords keep it; 253 after a kind keeps the kind. With bit 8 a
// node that holds a controller keeps it and nothing is allocated; on a full heap nothing is held.
QT_TEST(NodeControllers, CreateOnlyWithoutController) {
  const ScriptToken first[] = {Keyword(253), Keyword(668), Keyword(999)};
  const ScriptToken later[] = {Keyword(669), Keyword(253)};
  QT_EXPECT_EQ(Payload<u32>(qt::NewCommand(645, first), 12), 0x102u);
  QT_EXPECT_EQ(Payload<u32>(qt::NewCommand(645, later), 12), 0x103u);

  qt::TitleScene s = qt::NewTitleScene(0x6610u);
  NodeController* old = RecordingController();
  SetNodeController(s.agent, old);
  ScriptCommand* command = qt::NewCommand(645, first);
  BehaviourRunner* runner = RunnerOf(s);
  const u32 items = qt::HeapItemsInUse(), blocks = qt::HeapBlocksInUse();
  Cmd645_CreateNodeController_Execute(command, nullptr, runner, nullptr);
  QT_EXPECT_EQ(Held(s), GuestAddress(old));
  QT_EXPECT_EQ(qt::Calls("OldStop"), 0u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  QT_EXPECT_EQ(qt::HeapBlocksInUse(), blocks);

  qt::TitleScene full = qt::NewTitleScene(0x6610u);
  const ScriptToken mask = Keyword(667);
  ScriptCommand* make_mask = qt::NewCommand(645, &mask, 1);
  BehaviourRunner* full_runner = RunnerOf(full);
  qt::FillHeap();
  Cmd645_CreateNodeController_Execute(make_mask, nullptr, full_runner, nullptr);
  QT_EXPECT_EQ(Held(full), 0u);
}

// A replacement runs the old controller's Stop, then its Destroy with flags 3, stores the new
// one and runs its Start.
QT_TEST(NodeControllers, ReplacementOrder) {
  qt::TitleScene s = qt::NewTitleScene(0x6610u);
  NodeController* old = RecordingController();
  NodeController* next = RecordingController();
  SetNodeController(s.agent, old);
  QT_EXPECT_EQ(qt::Calls("OldStop"), 0u);
  QT_EXPECT_EQ(qt::Calls("NewStart"), 1u);
  qt::ClearCalls();
  SetNodeController(s.agent, next);
  QT_EXPECT_EQ(Held(s), GuestAddress(next));
  QT_EXPECT_EQ(qt::CallArg("OldStop", 0, 0), u64(GuestAddress(old)));
  QT_EXPECT_EQ(qt::CallArg("OldDestroy", 0, 0), u64(GuestAddress(old)));
  QT_EXPECT_EQ(qt::CallArg("OldDestroy", 0, 1), 3u);
  QT_EXPECT_EQ(qt::CallArg("NewStart", 0, 0), u64(GuestAddress(next)));
  QT_EXPECT_TRUE(qt::CalledBefore("OldStop", "OldDestroy"));
  QT_EXPECT_TRUE(qt::CalledBefore("OldDestroy", "NewStart"));

  // The command replaces a held controller the same way, and the skate controller's Start runs.
  qt::ClearCalls();
  const ScriptToken skate = Keyword(669);
  Create(s, &skate, 1);
  QT_EXPECT_EQ(qt::CallArg("OldDestroy", 0, 0), u64(GuestAddress(next)));
  auto* ride = GuestPointer<SkateController>(Held(s));
  QT_EXPECT_EQ(ride->reserved_3e4, 0u);
  QT_EXPECT_EQ(ride->flags & 7u, 0u);
}

// A trail record's destructor frees the record only with bit 0 of its flags (a controller's
// records are its own and are destroyed with 0).
QT_TEST(NodeControllers, TrailRecordDestructorFreesOnBitZero) {
  struct Case {
    const char* label;
    u32 flags;
    u32 freed;
  };
  const Case cases[] = {{"flags 0", 0, 0}, {"flags 2", 2, 0}, {"flags 1", 1, 1}, {"flags 3", 3, 1}};
  for (const Case& c : cases) {
    void* record = MemoryAllocate(kTrailArgumentsBytes);
    QT_ASSERT_TRUE(record != nullptr);
    ConstructTrailArguments(record);
    const u32 items = qt::HeapItemsInUse();
    DestroyTrailArguments(record, c.flags);
    if (qt::HeapItemsInUse() != items - c.freed) QT_FAIL(c.label);
    if (c.freed == 0) MemoryDeallocate_(record);
  }
}

// The constructors' own fields, and the destroys that tear down their trail records (last first)
// before the base destroy.
QT_TEST(NodeControllers, ConstructAndDestroy) {
  qt::TitleScene s = qt::NewTitleScene(0x6610u);
  const u32 node = GuestAddress(s.agent);

  auto* skate = static_cast<SkateController*>(MemoryAllocate(kSkateControllerBytes));
  skate->flags = 0xFF;
  skate->counts = 0x55;
  SkateController_Construct(skate, node, 3);
  for (auto& trail : skate->trails) {
    QT_EXPECT_EQ(qt::FieldAt<u16>(trail, kTrailArgumentsSystem), 0xFFFFu);  // no trail system
    QT_EXPECT_EQ(trail[34], 63u);                                          // every part masked in
    QT_EXPECT_EQ(trail[kTrailArgumentsBytes - 1], 0u);
  }
  QT_EXPECT_EQ(skate->flags, 0xFEu);
  QT_EXPECT_EQ(skate->counts, 0u);
  QT_EXPECT_EQ(skate->trail_ids[0], 0xFFFFu);
  QT_EXPECT_EQ(skate->sound_ids[12], 0xFFFFu);
  QT_EXPECT_EQ(skate->words_3c0[7], -1);
  // The records are the controller's own: destroying it frees the controller alone.
  const u32 items = qt::HeapItemsInUse();
  SkateController_Destroy(skate, 1);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 1);

  auto* mask = static_cast<MaskController*>(MemoryAllocate(kMaskControllerBytes));
  mask->flags = 0xFF;
  MaskController_Construct(mask, node, 1);
  QT_EXPECT_EQ(mask->flags, 0x03u);
  QT_EXPECT_EQ(mask->state, 0u);
  QT_EXPECT_EQ(mask->trail_ids[2], 0xFFFFu);
  QT_EXPECT_EQ(mask->trail_handles[3], -1);
  const u32 kept = qt::HeapItemsInUse();
  MaskController_Destroy(mask, 0);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), kept);
  QT_EXPECT_EQ(mask->head.table, qr::guest::kNodeControllerMethods);

  auto* spline = static_cast<SplineController*>(MemoryAllocate(kSplineControllerBytes));
  SplineController_Construct(spline, node, 2);
  const f32* defaults = GuestPointer<const f32>(qr::guest::kDefaultBbox);
  QT_EXPECT_BITS(spline->values[2], __builtin_bit_cast(u32, defaults[2]));
  QT_EXPECT_BITS(spline->turn_rate, 0x3F800000u);
  QT_EXPECT_BITS(spline->tangent_drop, 0u);

  auto* aim = static_cast<JointAimController*>(MemoryAllocate(kJointAimControllerBytes));
  JointAimController::Construct(aim, node, 0);
  JointAimController_Destroy(aim, 0);
  QT_EXPECT_EQ(aim->table, qr::guest::kNodeControllerMethods);
  QT_EXPECT_EQ(aim->aimer.table, qr::guest::kJointHookMethods);
}

namespace {

// A skate controller held by a new scene's agent, and a game object with sound slots 0-2 (slot 1
// holds no sound) that the agent names as its own.
struct SkateScene {
  qt::TitleScene scene;
  SkateController* skate;
};
SkateScene NewSkateScene() {
  SkateScene s{qt::NewTitleScene(0x6610u), nullptr};
  const ScriptToken kind = Keyword(669);
  Create(s.scene, &kind, 1);
  s.skate = GuestPointer<SkateController>(Held(s.scene));
  auto* object = static_cast<GameObject*>(qt::ZeroedRecord(sizeof(GameObject)));
  u16* sounds = static_cast<u16*>(qt::ZeroedRecord(8));
  sounds[0] = 0x8005;
  sounds[1] = 0xFFFF;
  sounds[2] = 7;
  object->sounds.count = 3;
  object->sounds.items = GuestAddress(sounds);
  qt::SetNodeResource(&s.scene.agent->prototype, GuestAddress(object));
  return s;
}
void RunOn(qt::TitleScene& s, ScriptCommand* command) {
  Cmd661_SetSkateControllerIds_Execute(command, nullptr, RunnerOf(s), nullptr);
}

}  // namespace

// Without bit 9 only the first run applies its ids and sounds; with it a second run appends both
// again. Slot 0xFFFF and a slot without a sound add nothing; bit 15 of an id is cleared.
QT_TEST(NodeControllers, SkateIds) {
  const ScriptToken tokens[] = {qt::Token(21, 40), qt::Token(21, 41), qt::Token(22, 0), qt::Token(22, 0xFFFF),
                                qt::Token(22, 1), qt::Token(22, 2)};
  ScriptCommand* once = qt::NewCommand(661, tokens);
  QT_EXPECT_EQ(Payload<u32>(once, 100), 0x42u);
  SkateScene s = NewSkateScene();
  RunOn(s.scene, once);
  RunOn(s.scene, once);
  QT_EXPECT_EQ(s.skate->counts, 0x22u);
  QT_EXPECT_EQ(s.skate->trail_ids[1], 41u);
  QT_EXPECT_EQ(s.skate->trail_ids[2], 0xFFFFu);
  QT_EXPECT_EQ(s.skate->sound_ids[0], 5u);
  QT_EXPECT_EQ(s.skate->sound_ids[1], 7u);
  // Every trail record takes its id: 40, 41, then none.
  QT_EXPECT_EQ(qt::FieldAt<u16>(s.skate->trails[0], kTrailArgumentsSystem), 40u);
  QT_EXPECT_EQ(qt::FieldAt<u16>(s.skate->trails[1], kTrailArgumentsSystem), 41u);
  QT_EXPECT_EQ(qt::FieldAt<u16>(s.skate->trails[7], kTrailArgumentsSystem), 0xFFFFu);

  const ScriptToken again[] = {qt::Token(21, 50), qt::Token(22, 2), Keyword(296)};
  ScriptCommand* always = qt::NewCommand(661, again);
  RunOn(s.scene, always);
  QT_EXPECT_EQ(s.skate->counts, 0x33u);
  QT_EXPECT_EQ(s.skate->trail_ids[2], 50u);
  QT_EXPECT_EQ(s.skate->sound_ids[2], 7u);

  // A node whose controller has another kind is left alone.
  s.skate->head.kind = kSplineControllerKind;
  RunOn(s.scene, always);
  QT_EXPECT_EQ(s.skate->counts, 0x33u);
}

// Appends stop where the lists end: the command's 12 ids and 31 slots, the controller's 8 and 15,
// and no count carries into the next field.
QT_TEST(NodeControllers, SkateListsEnd) {
  ScriptToken tokens[50];
  for (u32 i = 0; i < 14; ++i) tokens[i] = qt::Token(21, 100 + i);
  for (u32 i = 14; i < 50; ++i) tokens[i] = qt::Token(22, 2);
  ScriptCommand* command = qt::NewCommand(661, tokens, 50);
  QT_EXPECT_EQ(Payload<u32>(command, 100), 12u | (31u << 4));
  SkateScene s = NewSkateScene();
  const u16 after = s.skate->pad_3e;
  Payload<u32>(command, 100) = 0x2FFu;  // a payload claiming 15 ids and 31 slots, always applied
  RunOn(s.scene, command);
  RunOn(s.scene, command);
  QT_EXPECT_EQ(s.skate->counts, 0xF8u);
  QT_EXPECT_EQ(s.skate->trail_ids[7], 107u);
  QT_EXPECT_EQ(s.skate->sound_ids[14], 7u);
  QT_EXPECT_EQ(s.skate->pad_3e, after);
}

// The seven values go to the spline controller (+28 becomes 1.0); a node whose controller has
// another kind keeps its values.
QT_TEST(NodeControllers, SplineValues) {
  const ScriptToken tokens[] = {qt::FloatToken(0, 1.5f),   qt::FloatToken(1, 2.5f),   qt::FloatToken(2, 8.0f),
                                qt::FloatToken(24, 0.5f),  qt::FloatToken(120, 3.0f), qt::FloatToken(317, 4.0f),
                                qt::FloatToken(318, 0.25f)};
  ScriptCommand* command = qt::NewCommand(658, tokens);
  qt::TitleScene s = qt::NewTitleScene(0x6610u);
  const ScriptToken kind = Keyword(668);
  Create(s, &kind, 1);
  auto* spline = GuestPointer<SplineController>(Held(s));
  spline->one = 0.0f;
  Cmd658_SetSplineControllerValues_Execute(command, nullptr, RunnerOf(s), nullptr);
  const f32 expected[] = {1.5f, 2.5f, 8.0f, 1.0f, 0.5f, 3.0f, 4.0f, 0.25f};
  for (u32 i = 0; i < 8; ++i) {
    QT_EXPECT_BITS(qt::FieldAt<f32>(spline, 16 + 4 * i), __builtin_bit_cast(u32, expected[i]));
  }

  spline->head.kind = kSkateControllerKind;
  spline->speed_gain = 9.0f;
  Cmd658_SetSplineControllerValues_Execute(command, nullptr, RunnerOf(s), nullptr);
  QT_EXPECT_BITS(spline->speed_gain, 0x41100000u);
}
