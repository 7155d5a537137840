#include "game/loading/chunk_links.h"

#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/object_builder.h"
#include "game/loading/binary_reader.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_loader.h"
#include "game/loading/chunk_strings.h"
#include "game/platform/imports.h"
#include "game/platform/ports.h"

namespace {

static_assert(sizeof(ObjectBuilder) == 4);  // the hull-list builder: its class table only

// The fewest bytes a link takes on disc (its flags and its name's length) and a hull entry (its
// flags, the stored hull header and its data size): counts and "more" bits that promise more than
// the bytes left are cut to what is there.
constexpr u32 kLeastLinkBytes = 8;
constexpr u32 kLeastHullEntryBytes = 4 + kStoredHullHeader + 4;

void SayNoRoom() {
  orve_system_kputs(
      GuestAddress("[quillrun] chunk links: no room for a chunk's links; the rest are not read\n"));
}

// An empty node, or null when the heap refuses.
LinkHullList* NewHullNode() {
  auto* node = QR_NEW(LinkHullList, "NewHullNode");
  if (node == nullptr) return nullptr;
  node->flags = 0;
  node->next = nullptr;
  InitHull(&node->hull);
  return node;
}

// Frees every node of a chain (its hull data, then the node).
void FreeHullChain(LinkHullList* node) {
  while (node != nullptr) {
    LinkHullList* next = node->next;
    HullDestroy(&node->hull, 2);
    MemoryDeallocate2_(node);
    node = next;
  }
}

}  // namespace

ChunkLink* InitChunkLink(ChunkLink* link) {
  link->flags = 0;
  link->target_name = GameString{0, 0, 0};
  link->target = nullptr;
  for (u32& w : link->words_20) w = 0;
  ConstructChunkLinkData(&link->view);
  link->hulls = nullptr;
  link->next = nullptr;
  link->previous = nullptr;
  return link;
}

void LoadChunkLinks(ChunkLoader* loader, BinaryReader* reader) {
  Stream* s = AsStream(reader);
  s32 count = 0;
  StreamReadInt(s, &count);
  for (s32 i = 0; i < count && StreamBytesLeft(s) >= kLeastLinkBytes; ++i) {
    auto* link = QR_NEW(ChunkLink, "LoadChunkLinks");
    if (link == nullptr) {
      SayNoRoom();
      return;
    }
    InitChunkLink(link);
    if (!ReadChunkLink(link, reader)) {
      DestroyChunkLink(link, 1);  // cut short: it joins no list
      return;
    }
    if ((link->flags & kLinkHasHulls) != 0 && link->hulls == nullptr) {
      // The heap refused the hull list: its bytes were not read, so the links after it cannot
      // be found either, and a link without its hulls would be followed from anywhere.
      DestroyChunkLink(link, 1);
      SayNoRoom();
      return;
    }
    PushChunkLink(link, &loader->links);
  }
}

bool ReadChunkLink(ChunkLink* link, BinaryReader* reader) {
  Stream* s = AsStream(reader);
  if (link->hulls != nullptr) FreeLinkHullList(link->hulls, 1);
  link->hulls = nullptr;
  StreamReadBytes(s, &link->flags, 4, 1);
  GetGameResourceName_(&link->target_name, s);
  if (!ReadChunkLinkData(&link->view, reader)) return false;
  if ((link->flags & kLinkHasHulls) != 0) {
    auto* node = QR_NEW(LinkHullList, "ReadChunkLink");
    if (node != nullptr) link->hulls = InitLinkHullList(node, reader);
  }
  return true;
}
QR_RETAIL_PORT(0x002ACFB8, ReadChunkLink);

// One node after another, not one call per node: a list is as long as its file says, and the
// module's call depth is limited.
void ReadLinkHullList(LinkHullList* node, BinaryReader* reader) {
  Stream* s = AsStream(reader);
  FreeHullChain(node->next);
  node->next = nullptr;
  for (LinkHullList* n = node;;) {
    StreamReadBytes(s, &n->flags, 4, 1);
    ReadModelCollisionData(&n->hull, reader);
    if ((n->flags & kHullNodeMore) == 0 || StreamBytesLeft(s) < kLeastHullEntryBytes) break;
    n->next = NewHullNode();
    if (n->next == nullptr) break;  // the heap refuses: the list ends here
    n = n->next;
  }
}

LinkHullList* InitLinkHullList(LinkHullList* node, BinaryReader* reader) {
  node->flags = 0;
  node->next = nullptr;
  InitHull(&node->hull);
  ReadLinkHullList(node, reader);
  return node;
}

void FreeLinkHullList(LinkHullList* node, u32 flags) {
  FreeHullChain(node->next);
  node->next = nullptr;
  HullDestroy(&node->hull, 2);
  if ((flags & 1u) != 0) MemoryDeallocate2_(node);
}

s32 IsPositionInLinkHulls(const LinkHullList* first, const Vector4* position) {
  for (const LinkHullList* n = first; n != nullptr; n = n->next) {
    if (IsPointInsideHull(&n->hull, position) != 0) return 1;
  }
  return 0;
}

u32 BuildLinkHullListObject(ObjectBuilder*, u32 id, s32) {
  if (id != kLinkHullListClass) return 0;
  return GuestAddress(NewHullNode());
}

void DestroyLinkHullListBuilder(ObjectBuilder* builder, u32 flags) {
  builder->table = qr::guest::kBuilderBaseFunctions;
  if ((flags & 1u) != 0) MemoryDeallocate2_(builder);
}

void UnlinkAll(ChunkLoader* loader) {
  ChunkLink* link = loader->links;
  while (link != nullptr) {
    ChunkLink* next = link->next;
    ChunkData* chunk = loader->sm2 != nullptr ? HolderChunk(&loader->sm2->chunk_holder) : nullptr;
    if (chunk != nullptr) {
      ChunkDataUnlink(chunk, &link->view);
      next = link->next;
    }
    RemoveChunkLink(link, &loader->links);
    DestroyChunkLink(link, 1);
    link = next;
  }
}

void UnlinkAllLinks(ChunkLoader* loader) { UnlinkAll(loader); }

void DestroyChunkLink(ChunkLink* link, u32 flags) {
  if (link->hulls != nullptr) FreeLinkHullList(link->hulls, 1);
  link->hulls = nullptr;
  DestroyChunkLinkData(&link->view, 2);
  if (link->target != nullptr) ReleaseLoaderReference(&link->target);
  StringDelete(&link->target_name);
  if ((flags & 1u) != 0) MemoryDeallocate2_(link);
}

void PushChunkLink(ChunkLink* link, ChunkLink** head) {
  link->previous = nullptr;
  link->next = *head;
  if (*head != nullptr) (*head)->previous = link;
  *head = link;
}

void RemoveChunkLink(ChunkLink* link, ChunkLink** head) {
  ChunkLink* p = link->previous;
  ChunkLink* n = link->next;
  if (p != nullptr) {
    p->next = n;
    if (n != nullptr) n->previous = p;
  } else {
    if (n != nullptr) n->previous = nullptr;
    *head = n;
  }
  link->next = nullptr;
  link->previous = nullptr;
}
