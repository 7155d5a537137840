// Checkpoints: set at an instance of a loaded chunk, released, restored onto the progress's
// characters; entering a level at them.
#include "game/core/game_string.h"
#include "game/core/heap.h"
#include "game/flow/game_progress.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/props_holder.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/loading/chunk_flags.h"
#include "game/loading/chunk_loader.h"
#include "game/objects/chunk_table.h"
#include "game/objects/game_object.h"
#include "game/objects/object_instance_context.h"
#include "game/testkit/builders.h"
#include "game/testkit/flow/progress_kit.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/instances/props_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"

namespace {

constexpr u16 kId = 6;

u32 MarkerClass(GameNode*) { return 13; }

// A checkpoint instance in chunk "yard": its object node names its object context (persistent id
// `id`) and its marker node (class 13) the same context, whose holder keeps a persistent flag
// (0x40) and whose object has a starter in event slot 15.
struct Marked {
  ChunkManager* manager;
  ChunkEntry* entry;
  ChunkData* chunk;
  InstanceContext* instance;
};
Marked NewMarked(u16 id) {
  Marked m{};
  m.manager = qt::NewChunkManager();
  m.chunk = qt::NewLoadedChunk("yard", m.manager, &m.entry);
  qt::KitObjectNode* on = qt::NewObjectNode(1);
  auto* head = qt::NewRecord<ObjectInstanceContextBase>();
  head->flag_slot = id;
  auto* object = qt::NewRecord<GameObject>();
  static const u16 kStarters[16] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 3};
  u16* starters = static_cast<u16*>(MemoryAllocate(sizeof(kStarters)));
  memcpy(starters, kStarters, sizeof(kStarters));
  object->scripts.count = 16;
  object->scripts.items = GuestAddress(starters);
  head->object = object;
  InstancePropsHolderBase* holder = qt::NewHolder(2, nullptr);
  holder->instance_flags = 0x40u;
  head->holder = holder;
  *GuestPointer<u32>(GuestAddress(on) + 132) = GuestAddress(head);
  GameNode* marker = qt::NewKitNode(MemoryAllocate(32), 32, qt::DefaultNodeClass(16, &MarkerClass).address());
  *GuestPointer<u32>(GuestAddress(marker) + 24) = GuestAddress(head);
  m.instance = qt::NewContext(m.chunk, on);
  qt::AddNodeToContext(m.instance, marker);
  head->owner = m.instance;
  qt::SortIntoChunk(m.chunk, m.instance);
  // The chunk being played is "yard".
  auto* played = qt::NewRecord<ChunkLoader>();
  CopyToString(&played->name, "yard");
  auto* loading = qt::NewRecord<ChunkLoadingManager>();
  loading->focus_loader = played;
  qr::guest::ChunkLoadingManager() = GuestAddress(loading);
  return m;
}

bool LeaveEventSent(InstanceContext* c) { return c->pending_messages != nullptr; }

}  // namespace

// Set records the instance's id, the chunk being played and the mode; Set at the recorded
// instance answers 1 after a Release without forgetting and 0 after a Restore, and never sends
// event 15; a Release that spares it sends nothing; a forgetting Release sends event 15.
QT_TEST(Checkpoint, SetReleaseAndRestoreAtTheRecordedInstance) {
  Marked m = NewMarked(kId);
  GameProgress* p = qt::NewProgress();
  Checkpoint* cp = p->quick_checkpoint;
  ChunkTable* list = &m.manager->base;
  QT_EXPECT_EQ(Checkpoint::Set(cp, 3, list, m.instance, nullptr, nullptr), 1u);
  QT_EXPECT_EQ(cp->mark.flag_id, kId);
  QT_EXPECT_EQ(strcmp(TextOf(&cp->mark.chunk_name), "yard"), 0);
  QT_EXPECT_EQ(cp->mark.word, 1u + (3u << 2) + (6u << 6) + (6u << 10));

  QT_EXPECT_EQ(Checkpoint::Release(cp, 0, list, m.instance), 0u);
  QT_EXPECT_EQ(Checkpoint::Set(cp, 3, list, m.instance, nullptr, nullptr), 1u);
  QT_EXPECT_EQ(Checkpoint::Restore(cp, reinterpret_cast<u8*>(p), list), 1u);
  QT_EXPECT_EQ(GetPersistentFlag(m.entry->unsaved, kId), 1);
  QT_EXPECT_EQ(Checkpoint::Set(cp, 3, list, m.instance, nullptr, nullptr), 0u);
  QT_EXPECT_EQ(cp->mark.word & kCheckpointRestored, kCheckpointRestored);
  QT_EXPECT_FALSE(LeaveEventSent(m.instance));

  QT_EXPECT_EQ(Checkpoint::Release(cp, 1, list, nullptr), 1u);
  QT_EXPECT_TRUE(LeaveEventSent(m.instance));
  QT_EXPECT_EQ(cp->mark.word, 0u);
  QT_EXPECT_EQ(cp->mark.flag_id, 0xFFFFu);
}

// With no instance while the recorded one is live: id 0xFFFF, the placement kept, event 15 sent,
// the mode set. With neither: nothing changes and the answer is 0.
QT_TEST(Checkpoint, SetWithoutAnInstance) {
  Marked m = NewMarked(kId);
  GameProgress* p = qt::NewProgress();
  Checkpoint* cp = p->entry_checkpoint;
  ChunkTable* list = &m.manager->base;
  QT_EXPECT_EQ(Checkpoint::Set(cp, 2, list, m.instance, nullptr, nullptr), 1u);
  cp->main_place.position.x = 7.0f;
  QT_EXPECT_EQ(Checkpoint::Set(cp, 5, list, nullptr, nullptr, nullptr), 1u);
  QT_EXPECT_TRUE(LeaveEventSent(m.instance));
  QT_EXPECT_EQ(cp->mark.flag_id, 0xFFFFu);
  QT_EXPECT_EQ(cp->main_place.position.x, 7.0f);
  QT_EXPECT_EQ(cp->mark.word & 0x3Fu, 1u + (5u << 2));
  const u32 before = cp->mark.word;
  QT_EXPECT_EQ(Checkpoint::Set(cp, 4, list, nullptr, nullptr, nullptr), 0u);
  QT_EXPECT_EQ(cp->mark.word, before);
}

// Restore: nothing without a place; with main character 6 it marks the checkpoint restored and
// moves nobody; with characters both get the main placement as their comeback placement.
QT_TEST(Checkpoint, RestoreOntoTheCharacters) {
  GameProgress* p = qt::NewProgress();
  Checkpoint* cp = p->marked_checkpoint;
  QT_EXPECT_EQ(Checkpoint::Restore(cp, reinterpret_cast<u8*>(p), nullptr), 0u);
  QT_EXPECT_EQ(cp->mark.word, 0u);

  qt::KitObjectNode* main_node = qt::NewObjectNode(1);
  qt::KitObjectNode* second_node = qt::NewObjectNode(1);
  InstanceContext* main = qt::NewContext(nullptr, main_node);
  InstanceContext* second = qt::NewContext(nullptr, second_node);
  p->character_refs[2] = AddReference(main);
  p->character_refs[4] = AddReference(second);
  auto* main_proto = reinterpret_cast<InstanceNodePrototype*>(main_node);

  cp->mark.word = kCheckpointHolds | (6u << 6) | (4u << 10);
  QT_EXPECT_EQ(Checkpoint::Restore(cp, reinterpret_cast<u8*>(p), nullptr), 1u);
  QT_EXPECT_EQ(cp->mark.word & kCheckpointRestored, kCheckpointRestored);
  QT_EXPECT_EQ(reinterpret_cast<InstanceNodePrototype*>(second_node)->second_placement, nullptr);

  cp->mark.word = kCheckpointHolds | (2u << 6) | (4u << 10);
  cp->main_place.flags = kPlacementKeep;  // no chunk of that name: nobody is removed
  cp->main_place.position.y = 3.0f;
  QT_EXPECT_EQ(Checkpoint::Restore(cp, reinterpret_cast<u8*>(p), nullptr), 1u);
  QT_EXPECT_NE(main_proto->second_placement, nullptr);
  QT_EXPECT_EQ(main_proto->current_placement, main_proto->second_placement);
  QT_EXPECT_EQ(main_proto->second_placement->position.y, 3.0f);
  QT_EXPECT_EQ(cp->second_place.position.y, 3.0f);
  auto* second_proto = reinterpret_cast<InstanceNodePrototype*>(second_node);
  QT_EXPECT_EQ(second_proto->current_placement->position.y, 3.0f);

  // A reset drops the comeback placements again.
  GameProgress::Reset(p, 5, nullptr);
  QT_EXPECT_EQ(main_proto->second_placement, nullptr);
  QT_EXPECT_EQ(main_proto->current_placement, &main_proto->placement);
}
