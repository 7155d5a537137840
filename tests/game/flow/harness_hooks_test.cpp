// The harness's test requests, taken from the product's queue (queued by the host side of these
// tests, instance names resolved through the slot table below), and the per-frame debug record.
#include "game/core/object_place.h"
#include "game/cutscenes/cutscene_skip_state.h"
#include "game/flow/frame_hooks.h"
#include "game/flow/game_controller.h"
#include "game/flow/harness_hooks.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_node.h"
#include "game/instances/reference.h"
#include "game/objects/chunk_table.h"
#include "game/platform/platform.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"

namespace {
constexpr u32 kHarnessSlots = 0x01F00000;  // the host side's name table: "slotN" is word N

InstanceNodeType0* SlotAgent(u32 slot) {
  InstanceNodeType0* agent = qt::NewBehaviourAgent();
  *GuestPointer<u32>(kHarnessSlots + 4 * slot) = GuestAddress(agent->prototype.base.owner);
  return agent;
}
InstanceContext* OwnerOf(InstanceNodeType0* a) { return a->prototype.base.owner; }

// A game controller whose progress names `player` (null: no character) as the main character.
u8* Controller(InstanceContext* player) {
  u8* controller = static_cast<u8*>(qt::NewBlock(8192));
  qr::guest::GameContext() = GuestAddress(controller);
  const u32 slot = player != nullptr ? 2 : 6;
  *reinterpret_cast<u32*>(controller + game_controller::kModeWord) = slot << 8;
  if (player != nullptr) {
    *reinterpret_cast<ReferenceRecord**>(controller + game_controller::kCharacterSlots + 4 * slot) =
        AddReference(player);
  }
  return controller;
}
u8* Progress(u8* controller) { return controller + game_controller::kProgressWord; }

// A character node (class 12) with its agent record and status record.
struct Character {
  u32 agent[64];
  u32 status[8];
};
u32 CharacterClass(GameNode*) { return 12; }
Character* GiveCharacter(InstanceContext* c) {
  auto* character = qt::NewRecord<Character>();
  GameNode* node = qt::NewKitNode(qt::NewBlock(32), 32, qt::DefaultNodeClass(16, &CharacterClass).address());
  *GuestPointer<u32>(GuestAddress(node) + 24) = GuestAddress(character->agent);
  character->agent[4] = GuestAddress(character->status);
  qt::AddNodeToContext(c, node);
  return character;
}

u16 NewestMessage(InstanceContext* c) {
  if (c->pending_messages == nullptr) return 0xFFFF;
  return static_cast<const EventCaller*>(HolderTarget(&c->pending_messages->event))->message_id;
}
}  // namespace

QT_TEST(HarnessHooks, TeleportsMoveOnlyWhenThePositionChanges) {
  InstanceNodeType0* moved = SlotAgent(0);
  InstanceNodeType0* staying = SlotAgent(1);
  InstanceNodeType0* player = qt::NewBehaviourAgent();
  OwnerOf(staying)->place->position = Vector4{4, 5, 6, 1};
  OwnerOf(staying)->place->flags = 0;
  u8* controller = Controller(OwnerOf(player));
  QT_EXPECT_EQ(ApplyTestRequests(Progress(controller)), 0);
  const ObjectPlace* place = OwnerOf(moved)->place;
  QT_EXPECT_EQ(place->position.x, 1.0f);
  QT_EXPECT_EQ(place->position.z, 3.0f);
  QT_EXPECT_EQ(place->position.w, 1.0f);
  QT_EXPECT_EQ(place->flags & (kPlacePositionNewer | kPlaceTranslationNewer), kPlacePositionNewer);
  QT_EXPECT_TRUE((OwnerOf(moved)->flags & kContextOnMovedList) != 0);
  // The same position: not moved, but the object node takes it all the same.
  QT_EXPECT_FALSE((OwnerOf(staying)->flags & kContextOnMovedList) != 0);
  QT_EXPECT_EQ(staying->position_copy.y, 5.0f);
  QT_EXPECT_EQ(staying->position_copy.w, 1.0f);
  // No name: the main character.
  QT_EXPECT_EQ(OwnerOf(player)->place->position.y, 8.0f);
  QT_EXPECT_EQ(player->position_copy.z, 9.0f);
}

QT_TEST(HarnessHooks, MessagesWithAndWithoutASource) {
  InstanceNodeType0* a = SlotAgent(0);
  InstanceNodeType0* b = SlotAgent(1);
  Controller(nullptr);
  ApplyTestRequests(Progress(GameControllerRecord()));
  QT_EXPECT_EQ(NewestMessage(OwnerOf(a)), 33u);
  QT_EXPECT_EQ(HolderTarget(&static_cast<const EventCaller*>(
                                HolderTarget(&OwnerOf(a)->pending_messages->event))->sender),
               nullptr);
  QT_EXPECT_EQ(NewestMessage(OwnerOf(b)), 44u);
  // Only the message with a source is one for the cutscene skip's ring.
  QT_EXPECT_EQ(SkipState().ring_index, 1u);
  QT_EXPECT_EQ(SkipState().ring[0].sender, GuestAddress(OwnerOf(a)));
  QT_EXPECT_EQ(SkipState().ring[0].receiver, GuestAddress(OwnerOf(b)));
}

QT_TEST(HarnessHooks, CountersOfTheGameAndOfAnInstance) {
  InstanceNodeType0* a = SlotAgent(0);
  u8 counters[32] = {};
  a->prototype.linked_record = GuestAddress(counters);
  auto* table = qt::NewRecord<ChunkTable>();
  qr::guest::ChunkManager() = GuestAddress(table);
  ApplyTestRequests(Progress(Controller(nullptr)));
  QT_EXPECT_EQ(GameCounter(table, 7), -5);
  QT_EXPECT_EQ(counters[24], 11u);
  QT_EXPECT_EQ(counters[27], 12u);
}

// What the product's queue refuses to take (an instance counter index of 4, negative hit points)
// changes nothing when some host sends it.
QT_TEST(HarnessHooks, OperandsOutOfRangeChangeNothing) {
  InstanceNodeType0* a = SlotAgent(0);
  u8 counters[32] = {};
  a->prototype.linked_record = GuestAddress(counters);
  Character* character = GiveCharacter(OwnerOf(a));
  character->status[5] = 0xFFu << 6;
  qt::Fake("orve_system_next_test_request");
  const Platform::System::TestRequest requests[] = {
      {4, GuestAddress(OwnerOf(a)), 0, 3, 9, 0, 0, 0},
      {4, GuestAddress(OwnerOf(a)), 0, 4, 13, 0, 0, 0},
      {5, GuestAddress(OwnerOf(a)), 0, 0, -1, 0, 0, 0}};
  for (const auto& r : requests) qt::AnswerWith("orve_system_next_test_request", 1, 0, &r, sizeof r);
  ApplyTestRequests(Progress(Controller(nullptr)));
  QT_EXPECT_EQ(counters[27], 9u);  // the requests were taken
  QT_EXPECT_EQ(counters[28], 0u);
  QT_EXPECT_EQ(character->status[5], 0xFFu << 6);
}

QT_TEST(HarnessHooks, HitPoints) {
  Character* characters[2];
  for (u32 i = 0; i < 2; ++i) {
    characters[i] = GiveCharacter(OwnerOf(SlotAgent(i)));
    characters[i]->status[5] = 0xFFu << 6 | 0x7u;  // hit points 255, other bits set
    characters[i]->agent[28] = 1u << 14;            // the dead mark
  }
  ApplyTestRequests(Progress(Controller(nullptr)));
  QT_EXPECT_EQ(characters[0]->status[5], 0x7u);        // 0: set to 0, the mark kept
  QT_EXPECT_EQ(characters[0]->agent[28], 1u << 14);
  QT_EXPECT_EQ(characters[1]->status[5], 2u << 6 | 0x7u);
  QT_EXPECT_EQ(characters[1]->agent[28], 0u);          // alive again
}

QT_TEST(HarnessHooks, NoPlayerNoTarget) {
  ApplyTestRequests(Progress(Controller(nullptr)));  // main character 6: nothing happens
  QT_EXPECT_EQ(qt::Calls("orve_system_next_test_request"), 3u);
}

QT_TEST(DebugFrameRecord, KeepsTheRandomStateAndAtMost64StateChanges) {
  u32 library[32] = {};
  qr::guest::CLibraryState() = GuestAddress(library);
  library[22] = 0x1234;
  DebugFrameRendered();  // no controller: counted, nothing logged
  QT_EXPECT_EQ(DebugFrames().frame, 1u);
  QT_EXPECT_EQ(DebugFrames().random[1], 0x1234u);
  QT_EXPECT_EQ(DebugFrames().state_log_count, 0u);
  u8* controller = Controller(nullptr);
  u64& state = *reinterpret_cast<u64*>(controller + game_controller::kStateWord);
  for (u32 i = 0; i < 100; ++i) {
    state = static_cast<u64>(i % 2 == 0 ? 12 : 13) << 44;
    DebugFrameRendered();
    DebugFrameRendered();  // the same state again: not logged
  }
  QT_EXPECT_EQ(DebugFrames().state_log_count, 64u);
  QT_EXPECT_EQ(DebugFrames().state_log[0], 2u << 8 | 12u);
  QT_EXPECT_EQ(DebugFrames().state_log[63], 128u << 8 | 13u);
  QT_EXPECT_EQ(DebugFrames().frame, 201u);
}
