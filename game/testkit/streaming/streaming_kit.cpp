/*
 * Builds the objects a chunk-streaming test works on and replaces the sub-loaders' operations with
 * recorders. A test makes a manager first, since loaders are queued on it by name, then hangs
 * links on the loaders and box hulls on the links. Time moves only when the test moves the
 * manager's clock. With the recorders installed, the base step still runs its states, while the
 * answers set for each recorder decide what the starts and polls report.
 */
#include "game/testkit/streaming/streaming_kit.h"

#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"

namespace qt {

ChunkLoadingManager* NewStreamingManager(u32 mode, u32 flags) {
  auto* clock = NewRecord<TimeClock>();
  auto* m = static_cast<ChunkLoadingManager*>(MemoryAllocate(sizeof(ChunkLoadingManager)));
  ConstructChunkLoadingManager(m, clock, mode);
  // ORed in after construction, so the flags add to what the constructor set for the mode.
  m->flags |= flags;
  qr::guest::ChunkLoadingManager() = GuestAddress(m);
  return m;
}

void AdvanceStreamingClock(ChunkLoadingManager* manager, s32 ticks) {
  manager->clock->time += ticks;
}

// The caller owns the text and releases it with StringDelete, as NewLoader does once the chunk is
// queued.
GameString KitName(const char* text) {
  GameString s{0, 0, 0};
  CopyToString(&s, text);
  return s;
}

ChunkLoader* NewLoader(ChunkLoadingManager* manager, const char* name, u32 level) {
  GameString s = KitName(name);
  ChunkLoader* loader = QueueChunk(manager, &s, level);
  StringDelete(&s);
  return loader;
}

ChunkLink* Link(ChunkLoader* from, const char* to, u32 view_flags, u32 link_flags) {
  auto* link = static_cast<ChunkLink*>(MemoryAllocate(sizeof(ChunkLink)));
  // The record comes from the heap with no set contents, so it is initialised before the name is
  // copied into it.
  InitChunkLink(link);
  CopyToString(&link->target_name, to);
  link->view.flags = view_flags;
  link->flags = link_flags;
  PushChunkLink(link, &from->links);
  return link;
}

// The hull's block holds 8 points and then 6 planes, 16 bytes each: 128 + 96 = 224 bytes. Each
// coordinate of `lo` must not exceed that of `hi`, or the planes enclose nothing.
LinkHullList* AddBoxHull(ChunkLink* link, const Vector4& lo, const Vector4& hi) {
  auto* node = NewRecord<LinkHullList>();
  const u32 size = 8 * 16 + 6 * 16;
  f32* data = static_cast<f32*>(MemoryAllocate2(size));
  memset(data, 0, size);
  const f32 l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
  // Bits 0, 1 and 2 of the corner number pick the high x, y and z; corner 5 (binary 101) is high
  // x, low y, high z.
  for (u32 c = 0; c < 8; ++c) {
    data[4 * c + 0] = (c & 1) != 0 ? h[0] : l[0];
    data[4 * c + 1] = (c & 2) != 0 ? h[1] : l[1];
    data[4 * c + 2] = (c & 4) != 0 ? h[2] : l[2];
    data[4 * c + 3] = 1.0f;
  }
  f32* planes = data + 32;
  // Each axis gives two outward planes, whose value (normal times point, plus the fourth number)
  // is negative inside the box. For x from 2 to 5 they are (1, 0, 0, -5) and (-1, 0, 0, 2); a
  // point at x = 3 gives -2 and -1.
  for (u32 axis = 0; axis < 3; ++axis) {
    planes[8 * axis + axis] = 1.0f;
    planes[8 * axis + 3] = -h[axis];
    planes[8 * axis + 4 + axis] = -1.0f;
    planes[8 * axis + 7] = l[axis];
  }
  node->hull.point_count = 8;
  node->hull.face_count = 6;
  // In bytes from the start of the data, so it must match the 32 floats skipped above.
  node->hull.plane_offset = 128;
  node->hull.data_size = size;
  node->hull.data = GuestAddress(data);
  if (link->hulls == nullptr) {
    link->hulls = node;
    link->flags |= kLinkHasHulls;
  } else {
    LinkHullList* last = link->hulls;
    while (last->next != nullptr) last = last->next;
    // The former last node has to announce its successor by flag as well as by pointer.
    last->flags |= kHullNodeMore;
    last->next = node;
  }
  return node;
}

namespace {

s32 Sm2Start(ChunkSm2Loader* s, u32 a, u32 b) {
  return static_cast<s32>(NeighbourCall("Sm2Start", 1, s, a, b));
}
s32 Sm2Poll(ChunkSm2Loader* s, u32 a, u32 b) {
  return static_cast<s32>(NeighbourCall("Sm2Poll", 0, s, a, b));
}
s32 Sm2Unload(ChunkSm2Loader* s, u32 a, u32 b) {
  return static_cast<s32>(NeighbourCall("Sm2Unload", 1, s, a, b));
}
s32 Sm2UnloadPoll(ChunkSm2Loader* s, u32 a, u32 b) {
  return static_cast<s32>(NeighbourCall("Sm2UnloadPoll", 0, s, a, b));
}
s32 Rm2Start(ChunkRm2Loader* s, u32 a, u32 b) {
  return static_cast<s32>(NeighbourCall("Rm2Start", 1, s, a, b));
}
s32 Rm2Poll(ChunkRm2Loader* s, u32 a, u32 b) {
  return static_cast<s32>(NeighbourCall("Rm2Poll", 0, s, a, b));
}
s32 Rm2Unload(ChunkRm2Loader* s, u32 a, u32 b) {
  return static_cast<s32>(NeighbourCall("Rm2Unload", 1, s, a, b));
}
s32 Rm2UnloadPoll(ChunkRm2Loader* s, u32 a, u32 b) {
  return static_cast<s32>(NeighbourCall("Rm2UnloadPoll", 0, s, a, b));
}

}  // namespace

// Call it before setting a test's own answers, since it sets the answer of all eight recorders
// itself.
void UseKitSubLoaderOps() {
  using namespace subloader_slot;
  const char* const starts[] = {"Sm2Start", "Sm2Unload", "Rm2Start", "Rm2Unload"};
  const char* const polls[] = {"Sm2Poll", "Sm2UnloadPoll", "Rm2Poll", "Rm2UnloadPoll"};
  for (const char* start : starts) SetReturn(start, 1);
  for (const char* poll : polls) SetReturn(poll, 0);
  ClassTable(qr::guest::kChunkSm2LoaderMethods)
      .Entry(kStartLoading, &Sm2Start)
      .Entry(kLoadingPoll, &Sm2Poll)
      .Entry(kStartUnloading, &Sm2Unload)
      .Entry(kUnloadingPoll, &Sm2UnloadPoll)
      .Entry(kStep, &ChunkLoaderBase_StepStates);
  ClassTable(qr::guest::kChunkRm2LoaderMethods)
      .Entry(kStartLoading, &Rm2Start)
      .Entry(kLoadingPoll, &Rm2Poll)
      .Entry(kStartUnloading, &Rm2Unload)
      .Entry(kUnloadingPoll, &Rm2UnloadPoll)
      .Entry(kStep, &ChunkLoaderBase_StepStates);
}

}  // namespace qt
