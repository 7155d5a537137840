// Checkpoints: set at an instance of a loaded chunk, released, restored onto the progress's
// characters; entering a level at them.
#include "game/core/game_string.h"
#include "game/core/heap.h"
#include "game/flow/game_progress.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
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
#include "game/script/script_events.h"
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

template <u32 K>
u32 NodeClass(GameNode*) {
  return K;
}

// How a checkpoint instance's marker node is made.
struct MarkerShape {
  bool class_13 = true;       // else class 14, which names the id but is not the marker record's
  bool record = true;         // the node names the object context
  bool holder = true;         // the object context has a holder
  u32 holder_flags = 0x40u;   // 0x40: it keeps a persistent flag; 0x80: in the saved set
};

// A checkpoint instance in chunk "yard": its object node names its object context (persistent id
// `id`) and its marker node (class 13) the same context, whose holder keeps a persistent flag
// (0x40) and whose object has a starter in event slot 15.
struct Marked {
  ChunkManager* manager;
  ChunkEntry* entry;
  ChunkData* chunk;
  InstanceContext* instance;
};
Marked NewMarked(u16 id, MarkerShape shape = {}) {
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
  if (shape.holder) {
    InstancePropsHolderBase* holder = qt::NewHolder(2, nullptr);
    holder->instance_flags = shape.holder_flags;
    head->holder = holder;
  }
  *GuestPointer<u32>(GuestAddress(on) + 132) = GuestAddress(head);
  const u32 table = shape.class_13 ? qt::DefaultNodeClass(16, &NodeClass<13>).address()
                                   : qt::DefaultNodeClass(16, &NodeClass<14>).address();
  // A marker node's prototype keeps (+128) the holder its record names (+12).
  GameNode* marker = qt::NewKitNode(MemoryAllocate(160), 160, table);
  if (shape.record) *GuestPointer<u32>(GuestAddress(marker) + 24) = GuestAddress(head);
  if (shape.record) *GuestPointer<u32>(GuestAddress(marker) + 128) = GuestAddress(head->holder);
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

// Event 15 queued for the instance: the starter of its object's slot 15 (3), for runner slot 0,
// flag 0, from nobody.
bool LeaveEventSent(InstanceContext* c) {
  if (c->pending_messages == nullptr) return false;
  const auto* e = static_cast<const ScriptEventCaller*>(HolderTarget(&c->pending_messages->event));
  return e->starter == 3 && e->slot == 0 && e->flag == 0 && e->other == nullptr;
}

// How a character context names its character type.
enum class Typed { kNoNode, kNoRecord, kNoHolder, kProperty };

// A character context: with kProperty its class-12 node's record holds (+12) properties whose
// integer 0 is `value`; the other shapes stop short of it.
InstanceContext* NewCharacter(Typed shape, s32 value) {
  InstanceContext* c = qt::NewContext(nullptr, qt::NewObjectNode(1));
  if (shape == Typed::kNoNode) return c;
  GameNode* node =
      qt::NewKitNode(MemoryAllocate(32), 32, qt::DefaultNodeClass(16, &NodeClass<12>).address());
  qt::AddNodeToContext(c, node);
  if (shape == Typed::kNoRecord) return c;
  u8* record = qt::NewBlock(32);
  *GuestPointer<u32>(GuestAddress(node) + 24) = GuestAddress(record);
  if (shape == Typed::kNoHolder) return c;
  const s32 ints[] = {value};
  *reinterpret_cast<u32*>(record + 12) = GuestAddress(
      qt::NewHolder(0, qt::NewPropsList({nullptr, 0}, {nullptr, 0}, {ints, 1})));
  return c;
}

}  // namespace

// A checkpoint is built empty whatever its memory held: no chunk, id 0xFFFF, flags 0, both
// placements cleared.
QT_TEST(Checkpoint, ConstructedEmpty) {
  auto* cp = reinterpret_cast<Checkpoint*>(qt::NewBlock(sizeof(Checkpoint)));
  memset(cp, 0xA5, sizeof(Checkpoint));
  QT_EXPECT_EQ(Checkpoint::Construct(cp), cp);
  QT_EXPECT_EQ(cp->mark.chunk_name.text, 0u);
  QT_EXPECT_EQ(cp->mark.flag_id, 0xFFFFu);
  QT_EXPECT_EQ(cp->mark.word, 0u);
  const CharacterPlacement* places[] = {&cp->main_place, &cp->second_place};
  for (const CharacterPlacement* place : places) {
    QT_EXPECT_EQ(place->chunk.text, 0u);
    QT_EXPECT_EQ(place->flags, 0u);
  }
}

// Set records the instance's id, the chunk being played and the mode; Set at the recorded
// instance answers 1 after a Release without forgetting and 0 after a Restore, and never sends
// event 15; a Release that spares it sends nothing; a forgetting Release sends event 15.
QT_TEST(Checkpoint, SetReleaseAndRestoreAtTheRecordedInstance) {
  Marked m = NewMarked(kId);
  GameProgress* p = qt::NewProgress();
  Checkpoint* cp = p->quick_checkpoint;
  ChunkTable* list = &m.manager->base;
  cp->main_place.flags = kPlacementKeep;
  QT_EXPECT_EQ(Checkpoint::Set(cp, 3, list, m.instance, nullptr, nullptr), 1u);
  QT_EXPECT_EQ(cp->mark.flag_id, kId);
  // The instance's place, without the keep flag: restored into a chunk that is gone, the
  // characters are removed.
  QT_EXPECT_EQ(cp->main_place.flags & kPlacementKeep, 0u);
  QT_EXPECT_EQ(strcmp(TextOf(&cp->mark.chunk_name), "yard"), 0);
  QT_EXPECT_EQ(cp->mark.word, 1u + (3u << 2) + (6u << 6) + (6u << 10));

  QT_EXPECT_EQ(Checkpoint::Release(cp, 0, list, m.instance), 0u);
  QT_EXPECT_EQ(Checkpoint::Set(cp, 3, list, m.instance, nullptr, nullptr), 1u);
  QT_EXPECT_EQ(Checkpoint::Restore(cp, reinterpret_cast<u8*>(p), list), 1u);
  QT_EXPECT_EQ(GetPersistentFlag(m.entry->unsaved, kId), 1);
  QT_EXPECT_EQ(Checkpoint::Set(cp, 3, list, m.instance, nullptr, nullptr), 0u);
  QT_EXPECT_EQ(cp->mark.word & kCheckpointRestored, kCheckpointRestored);
  // A Release without forgetting takes the restored mark off again.
  QT_EXPECT_EQ(Checkpoint::Release(cp, 0, list, m.instance), 0u);
  QT_EXPECT_EQ(cp->mark.word, 1u + (3u << 2) + (6u << 6) + (6u << 10));
  QT_EXPECT_EQ(Checkpoint::Set(cp, 3, list, m.instance, nullptr, nullptr), 1u);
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

// Restore sets the persistent flag of the live instance in its chunk when its marker record's
// holder keeps one (0x40), in the saved set with 0x80; Set takes the id from the marker record and
// none without one.
QT_TEST(Checkpoint, RestoreKeepsTheInstancesFlag) {
  struct Case {
    const char* label;
    MarkerShape shape;
    u16 id;
    s32 unsaved, saved;
  };
  const Case cases[] = {
      {"kept", {}, kId, 1, 0},
      {"kept in the saved set", {.holder_flags = 0xC0u}, kId, 0, 1},
      {"not kept", {.holder_flags = 0xBFu}, kId, 0, 0},
      {"no holder", {.holder = false}, kId, 0, 0},
      {"a marker of class 14", {.class_13 = false}, kId, 0, 0},
      {"a marker without a record", {.record = false}, 0xFFFF, 0, 0},
  };
  for (const Case& c : cases) {
    Marked m = NewMarked(kId, c.shape);
    GameProgress* p = qt::NewProgress();
    Checkpoint* cp = p->quick_checkpoint;
    ChunkTable* list = &m.manager->base;
    Checkpoint::Set(cp, 1, list, m.instance, nullptr, nullptr);
    if (cp->mark.flag_id != c.id) QT_FAIL(c.label);
    QT_EXPECT_EQ(Checkpoint::Restore(cp, reinterpret_cast<u8*>(p), list), 1u);
    if (GetPersistentFlag(m.entry->unsaved, kId) != c.unsaved ||
        GetPersistentFlag(m.entry->saved, kId) != c.saved)
      QT_FAIL(c.label);
  }
}

// Set takes the main and the second character's types from their character records' integer
// property 0 (its low four bits), and 6 for a character that names none.
QT_TEST(Checkpoint, SetTakesTheCharactersTypes) {
  struct Case {
    const char* label;
    Typed shape;
    s32 value;
    u32 type;
  };
  const Case cases[] = {{"type 3", Typed::kProperty, 3, 3},
                        {"type 0", Typed::kProperty, 0, 0},
                        {"the low four bits", Typed::kProperty, 0x1D, 13},
                        {"no character node", Typed::kNoNode, 0, 6},
                        {"a node without a record", Typed::kNoRecord, 0, 6},
                        {"a record without properties", Typed::kNoHolder, 0, 6}};
  for (const Case& c : cases) {
    Marked m = NewMarked(kId);
    GameProgress* p = qt::NewProgress();
    Checkpoint* cp = p->quick_checkpoint;
    InstanceContext* character = NewCharacter(c.shape, c.value);
    InstanceContext* other = NewCharacter(Typed::kProperty, 2);
    Checkpoint::Set(cp, 1, nullptr, m.instance, character, other);
    if (((cp->mark.word >> 6) & 0xFu) != c.type || ((cp->mark.word >> 10) & 0xFu) != 2u)
      QT_FAIL(c.label);
    Checkpoint::Set(cp, 1, nullptr, m.instance, other, character);
    if (((cp->mark.word >> 6) & 0xFu) != 2u || ((cp->mark.word >> 10) & 0xFu) != c.type)
      QT_FAIL(c.label);
    // Each Set replaces both types.
    Checkpoint::Set(cp, 1, nullptr, m.instance, other, other);
    if ((cp->mark.word >> 6) != (2u | (2u << 4))) QT_FAIL(c.label);
  }
}

// Restore: nothing without a place; with main character 6 it marks the checkpoint restored and
// moves nobody; with characters (types 0 and 4) both get the main placement as their comeback
// placement.
QT_TEST(Checkpoint, RestoreOntoTheCharacters) {
  GameProgress* p = qt::NewProgress();
  Checkpoint* cp = p->marked_checkpoint;
  QT_EXPECT_EQ(Checkpoint::Restore(cp, reinterpret_cast<u8*>(p), nullptr), 0u);
  QT_EXPECT_EQ(cp->mark.word, 0u);

  qt::KitObjectNode* main_node = qt::NewObjectNode(1);
  qt::KitObjectNode* second_node = qt::NewObjectNode(1);
  InstanceContext* main = qt::NewContext(nullptr, main_node);
  InstanceContext* second = qt::NewContext(nullptr, second_node);
  p->character_refs[0] = AddReference(main);
  p->character_refs[4] = AddReference(second);
  auto* main_proto = reinterpret_cast<InstanceNodePrototype*>(main_node);

  cp->mark.word = kCheckpointHolds | (6u << 6) | (4u << 10);
  QT_EXPECT_EQ(Checkpoint::Restore(cp, reinterpret_cast<u8*>(p), nullptr), 1u);
  QT_EXPECT_EQ(cp->mark.word & kCheckpointRestored, kCheckpointRestored);
  QT_EXPECT_EQ(reinterpret_cast<InstanceNodePrototype*>(second_node)->second_placement, nullptr);

  cp->mark.word = kCheckpointHolds | (0u << 6) | (4u << 10);
  cp->main_place.flags = kPlacementKeep;  // no chunk of that name: nobody is removed
  cp->main_place.position.y = 3.0f;
  QT_EXPECT_EQ(Checkpoint::Restore(cp, reinterpret_cast<u8*>(p), nullptr), 1u);
  QT_EXPECT_NE(main_proto->second_placement, nullptr);
  QT_EXPECT_EQ(main_proto->current_placement, main_proto->second_placement);
  QT_EXPECT_EQ(main_proto->second_placement->position.y, 3.0f);
  QT_EXPECT_EQ(cp->second_place.position.y, 3.0f);
  auto* second_proto = reinterpret_cast<InstanceNodePrototype*>(second_node);
  QT_EXPECT_EQ(second_proto->current_placement->position.y, 3.0f);

  // A placement in a loaded chunk puts both characters there.
  ChunkData* yard = qt::NewLoadedChunk("yard");
  CharacterPlacement::Construct(&cp->main_place, yard);
  cp->main_place.position = Vector4{1.0f, 2.0f, 5.0f, 1.0f};
  QT_EXPECT_EQ(Checkpoint::Restore(cp, reinterpret_cast<u8*>(p), nullptr), 1u);
  QT_EXPECT_TRUE(main->chunk == yard && second->chunk == yard);
  QT_EXPECT_EQ(main->place->position.z, 5.0f);
  QT_EXPECT_EQ(second->place->position.z, 5.0f);

  // A reset drops the comeback placements again.
  GameProgress::Reset(p, 5, nullptr);
  QT_EXPECT_EQ(main_proto->second_placement, nullptr);
  QT_EXPECT_EQ(main_proto->current_placement, &main_proto->placement);
}

// Entering a level from a save or a warp: the three checkpoints are cleared, the entry checkpoint
// is set at the main character in the progress's mode, and the marked one at the named instance
// when it is live; the one chosen is restored onto the characters.
QT_TEST(Checkpoint, EnteringALevelFromASave) {
  struct Case {
    const char* label;
    const char* chunk;
    u16 id;
    bool list;
    bool marked;  // the marked checkpoint chosen, else the entry checkpoint
  };
  const Case cases[] = {{"the saved instance", "yard", kId, true, true},
                        {"no id (a warp)", "yard", 0xFFFF, true, false},
                        {"another chunk", "field", kId, true, false},
                        {"no chunk name", nullptr, kId, true, false},
                        {"no chunk list", "yard", kId, false, false}};
  for (const Case& c : cases) {
    Marked m = NewMarked(kId);
    GameProgress* p = qt::NewProgress();
    InstanceContext* main = NewCharacter(Typed::kProperty, 3);
    InstanceContext* second = NewCharacter(Typed::kProperty, 5);
    p->character_refs[3] = AddReference(main);
    p->character_refs[5] = AddReference(second);
    p->state = (5u << 12) | (3u << 8) | (3u << 4);
    p->quick_checkpoint->mark.word = kCheckpointHolds | (5u << 2);
    p->quick_checkpoint->mark.flag_id = 9;
    GameString name{};
    if (c.chunk != nullptr) CopyToString(&name, c.chunk);
    ChunkTable* list = c.list ? &m.manager->base : nullptr;
    Checkpoint* got =
        GameProgress::Enter(p, 2, &name.text, &c.id, reinterpret_cast<u8*>(p), list);
    Checkpoint* want = c.marked ? p->marked_checkpoint : p->entry_checkpoint;
    if (got != want) QT_FAIL(c.label);
    // Mode 3, the main character 3 and the second 5, restored.
    const u32 word = kCheckpointHolds | kCheckpointRestored | (3u << 2) | (3u << 6) | (5u << 10);
    if (want->mark.word != word) QT_FAIL(c.label);
    if ((p->entry_checkpoint->mark.word & 0x3FFDu) != (word & 0x3FFDu)) QT_FAIL(c.label);
    if (c.marked && p->marked_checkpoint->mark.flag_id != kId) QT_FAIL(c.label);
    if (!c.marked && p->marked_checkpoint->mark.word != 0) QT_FAIL(c.label);
    if (p->quick_checkpoint->mark.word != 0 || p->quick_checkpoint->mark.flag_id != 0xFFFFu)
      QT_FAIL(c.label);
    // Both characters have the chosen checkpoint's comeback placements.
    InstanceContext* const characters[] = {main, second};
    for (InstanceContext* character : characters) {
      auto* proto = reinterpret_cast<InstanceNodePrototype*>(GetGameNode_(&character->nodes, 1));
      if (proto->second_placement == nullptr) QT_FAIL(c.label);
    }
  }
}

// Other kinds reset the progress by kind and restore the checkpoint the reset answers.
QT_TEST(Checkpoint, EnteringALevelByOtherKinds) {
  struct Case {
    u32 kind;
    bool quick_holds;
    bool restored;  // the quick checkpoint answered and restored
  };
  const Case cases[] = {{3, true, true}, {3, false, false}, {0, true, false}, {5, true, false}};
  for (const Case& c : cases) {
    GameProgress* p = qt::NewProgress();
    // Characters of every type but none, none of which is moved without a checkpoint.
    InstanceContext* characters[kCharacterTypes] = {};
    for (u32 type = 0; type < kCharacterTypes; ++type) {
      characters[type] = NewCharacter(Typed::kProperty, static_cast<s32>(type));
      p->character_refs[type] = AddReference(characters[type]);
    }
    p->entry_checkpoint->mark.word = 0;
    p->quick_checkpoint->mark.word = (c.quick_holds ? kCheckpointHolds : 0) | (4u << 2) | (6u << 6);
    const u32 id = 0;
    Checkpoint* got = GameProgress::Enter(p, c.kind, &id, nullptr, reinterpret_cast<u8*>(p), nullptr);
    QT_EXPECT_EQ(got, c.restored ? p->quick_checkpoint : nullptr);
    for (InstanceContext* character : characters) {
      const auto* proto =
          reinterpret_cast<InstanceNodePrototype*>(GetGameNode_(&character->nodes, 1));
      if (proto->second_placement != nullptr || character->chunk != nullptr) QT_FAIL("moved");
    }
    if (c.restored) {
      QT_EXPECT_EQ(p->quick_checkpoint->mark.word & kCheckpointRestored, kCheckpointRestored);
      QT_EXPECT_EQ((p->state >> 4) & 0xFu, 4u);
    }
  }
}

// A new game with a chunk list: the entry checkpoint at a live instance is set again in mode 1
// with no instance (event 15 sent, id none, no characters) and answered; one at no live instance
// is not. The quick and marked checkpoints are forgotten and their instances' flags cleared.
QT_TEST(Checkpoint, NewGameWithAChunkList) {
  const bool entry_at_live[] = {true, false};
  for (bool live : entry_at_live) {
    Marked m = NewMarked(kId);
    GameProgress* p = qt::NewProgress();
    ChunkTable* list = &m.manager->base;
    Checkpoint* quick = p->quick_checkpoint;
    Checkpoint::Set(quick, 3, list, m.instance, nullptr, nullptr);
    Checkpoint::Restore(quick, reinterpret_cast<u8*>(p), list);
    QT_EXPECT_EQ(GetPersistentFlag(m.entry->unsaved, kId), 1);
    Checkpoint* entry = p->entry_checkpoint;
    if (live) Checkpoint::Set(entry, 4, list, m.instance, nullptr, nullptr);
    QT_EXPECT_EQ(GameProgress::Reset(p, 0, list), live ? entry : nullptr);
    QT_EXPECT_EQ(LeaveEventSent(m.instance), live);
    QT_EXPECT_EQ(entry->mark.word, live ? 1u + (1u << 2) + (6u << 6) + (6u << 10) : 0u);
    QT_EXPECT_EQ(entry->mark.flag_id, 0xFFFFu);
    QT_EXPECT_EQ(quick->mark.word, 0u);
    QT_EXPECT_EQ(quick->mark.flag_id, 0xFFFFu);
    QT_EXPECT_EQ(GetPersistentFlag(m.entry->unsaved, kId), 0);
  }
}
