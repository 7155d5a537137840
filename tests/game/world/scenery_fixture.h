// Fixtures of the scenery tests: a writer of scenery-section bytes (little-endian records as the
// SM2 file carries them), a reader over those bytes in guest memory, the load queue the cells are
// read through, zeroed chunks, and placed instances with a render node.
#pragma once

#include <stddef.h>

#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/chunk_data.h"
#include "game/loading/reader_storage.h"
#include "game/loading/stream_file.h"
#include "game/world/scenery_cell.h"
#include "game/testkit/loading/loading_kit.h"
#include "game/testkit/qtest.h"
#include "game/world/scenery_render.h"

namespace st {

// Bytes of a section, appended in order.
struct Section : qt::ItemBytes {
  // The 64-byte box block: sphere, minimum, maximum, half extents (the sphere and half extents are
  // marked with 99 and 77: they must not reach the cell).
  void BoxBlock(f32 lo, f32 hi) {
    Vec(99, 99, 99, 99);
    Vec(lo, lo, lo, 1);
    Vec(hi, hi, hi, 1);
    Vec(77, 77, 77, 77);
  }
  // A cell record without meshes (type 3), its box from lo to hi, its light mask byte 0 = light.
  void Cell(f32 lo, f32 hi, u8 light = 0) {
    U32(kNoSceneryObject);
    BoxBlock(lo, hi);
    u8 mask[16] = {light};
    Raw(mask, 16);
  }
  void ChildTypes(const u32 (&types)[8]) { Raw(types, 32); }
  // The header with no sky and no lights: flags, name, u32, root type, byte.
  void Header(u32 flags, const char* name, u32 word, u32 root_type, u8 byte) {
    U32(flags);
    const u32 n = static_cast<u32>(strlen(name));
    U32(n);
    Raw(name, n);
    U32(word);
    U32(root_type);
    Byte(byte);
  }
};

// A reader over a heap copy of the bytes (the copy is the reader's).
inline BinaryReader* ReaderOver(const Section& s) {
  void* block = MemoryAllocate(s.size == 0 ? 1 : s.size);
  memcpy(block, s.bytes, s.size);
  auto* r = static_cast<BinaryReader*>(MemoryAllocate(sizeof(BinaryReader)));
  return CreateBinReader(r, block, s.size, 1, 64);
}
inline u32 ReadOffset(const BinaryReader* r) { return r->position - r->start; }

inline ReaderStorage* StartQueue() {
  InitStreamSystem(9);
  return InitReadersStorage(0);
}
inline u32 Queued(const ReaderStorage* s) { return s->count + s->insert_count; }
// The work reader (SceneryCellReader, SceneryReleaseReader ...) of queued entry i, front first.
template <typename T>
T* QueuedReader(const ReaderStorage* s, u32 i) {
  const u32 wrapper = GuestPointer<u32>(s->ring)[(s->head + i) % s->capacity];
  return GuestPointer<T>(*GuestPointer<u32>(wrapper));
}

inline ChunkData* NewChunk() {
  auto* chunk = static_cast<ChunkData*>(MemoryAllocate(sizeof(ChunkData)));
  memset(chunk, 0, sizeof(ChunkData));
  return chunk;
}

inline SceneryNode* NewNode() {
  auto* n = static_cast<SceneryNode*>(MemoryAllocate(sizeof(SceneryNode)));
  memset(n, 0, sizeof(SceneryNode));
  return SceneryNodeConstruct(n);
}
inline SceneryCell* NewLeaf() {
  auto* c = static_cast<SceneryCell*>(MemoryAllocate(sizeof(SceneryCell)));
  memset(c, 0, sizeof(SceneryCell));
  return SceneryLeafConstructInPlace(c);
}

// Placed instances: an identity place, the flags given, a render node (kind 3) with `model` to
// draw unless `no_node`, and a class table of their own whose slot 3 (sleep) records its call and
// slot 4 takes the instance off the cell list it was pushed on (its +12 keeps that list's head).
struct Placed {
  InstanceContext* context;
  RenderNodeDraw* node;
};

// Both answer a word, as the contexts' own Deactivate and Remove do.
inline s32 SleepForTest(InstanceContext* c) {
  qt::NeighbourCall("InstanceSleep", 0, c);
  return 0;
}
inline s32 UnlinkForTest(InstanceContext* c) {
  qt::NeighbourCall("InstanceRemove", 0, c);
  auto** head = GuestPointer<InstanceContext*>(c->unused_0c);
  if (c->list_previous != nullptr) {
    c->list_previous->list_next = c->list_next;
  } else if (head != nullptr) {
    *head = c->list_next;
  }
  if (c->list_next != nullptr) c->list_next->list_previous = c->list_previous;
  c->list_previous = c->list_next = nullptr;
  c->unused_0c = 0;
  return 0;
}

inline u32 InstanceTable() {
  auto* table = static_cast<ClassEntry*>(MemoryAllocate(6 * sizeof(ClassEntry)));
  memset(table, 0, 6 * sizeof(ClassEntry));
  FillClassSlot(ClassSlotFill{GuestAddress(table), 3 * 8, 0, ClassMethod(&SleepForTest)});
  FillClassSlot(ClassSlotFill{GuestAddress(table), 4 * 8, 0, ClassMethod(&UnlinkForTest)});
  return GuestAddress(table);
}

inline Placed NewInstance(u32 flags, u32 model, bool late = false, bool no_node = false) {
  auto* c = static_cast<InstanceContext*>(MemoryAllocate(sizeof(InstanceContext)));
  memset(c, 0, sizeof(InstanceContext));
  c->flags = flags;
  c->table = InstanceTable();
  c->place = static_cast<ObjectPlace*>(MemoryAllocate(sizeof(ObjectPlace)));
  memset(c->place, 0, sizeof(ObjectPlace));
  InitIdentityMatrix(&c->place->matrix);
  auto* box = reinterpret_cast<Vector4*>(c->collision.local_box);
  box[0] = Vector4{-1, -1, -1, 1};
  box[1] = Vector4{1, 1, 1, 1};
  Placed p{c, nullptr};
  if (no_node) return p;
  p.node = static_cast<RenderNodeDraw*>(MemoryAllocate(sizeof(RenderNodeDraw)));
  memset(p.node, 0, sizeof(RenderNodeDraw));
  p.node->model = model;
  p.node->draw_flags = late ? kDrawLate : 0;
  c->nodes.classes |= 1u << 3;
  c->nodes.nodes[3] = reinterpret_cast<GameNode*>(p.node);
  return p;
}

inline void PushFront(InstanceContext** head, InstanceContext* c) {
  c->list_previous = nullptr;
  c->list_next = *head;
  if (*head != nullptr) (*head)->list_previous = c;
  *head = c;
  c->unused_0c = GuestAddress(head);
}

// A model record (OGI) with one rigid model, `rigid`.
inline u32 NewModel(u32 rigid) {
  auto* model = static_cast<u8*>(MemoryAllocate(160));
  memset(model, 0, 160);
  auto* list = static_cast<u32*>(MemoryAllocate(4));
  *list = rigid;
  model[69] = 1;
  memcpy(model + 128, &list, 4);
  return GuestAddress(model);
}

}  // namespace st
