// The link records of chunk files (LinkView): construction, reading with the load wall, membership
// in the near chunk's list of links, and the rotation through a link.
#include "game/world/chunk_link.h"

#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/platform/ports.h"
#include "game/platform/say.h"
#include "game/world/link_view_list.h"
#include "game/world/load_wall.h"

namespace {

constexpr u32 kLinkMatrixBytes = 2 * sizeof(Matrix4x4);
constexpr u32 kLinkReadClears =
    kLinkViewRegistered | kLinkViewFarChunkKnown | kLinkViewPassesAttached;

void SayCutShort() {
  static bool said = false;
  SayOnce(
      "[quillrun] chunk links: a link record is cut short by its section's end; it is dropped\n",
      &said);
}

}  // namespace

LinkView* ConstructChunkLinkData(LinkView* view) {
  view->flags = 0;
  view->chunk = nullptr;
  view->next = nullptr;
  view->previous = nullptr;
  view->load_wall = 0;
  return view;
}

void DestroyChunkLinkData(LinkView* view, u32 flags) {
  if (view->load_wall != 0) MemoryDeallocate2_(GuestPointer<void>(view->load_wall));
  view->load_wall = 0;
  if ((flags & 1u) != 0) MemoryDeallocate2_(view);
}

// Bits 16 and 17 say whether the view is linked and whether its far chunk is known, and bit 18
// lets a link without a wall take instances: none of them is the file's to set. Links read here
// thus never take instances through a wall-less opening unless other code sets bit 18.
bool ReadChunkLinkData(LinkView* view, BinaryReader* reader) {
  Stream* s = AsStream(reader);
  if (StreamBytesLeft(s) < 4 + kLinkMatrixBytes) {
    SayCutShort();
    StreamMovePositionBy(s, static_cast<s32>(StreamBytesLeft(s)));
    return false;
  }
  StreamReadBytes(s, &view->flags, 4, 1);
  view->flags &= ~kLinkReadClears;
  StreamReadBytes(s, &view->transform, sizeof(Matrix4x4), 1);
  StreamReadBytes(s, &view->second_transform, sizeof(Matrix4x4), 1);
  if ((view->flags & kLinkViewHasWall) == 0) {
    view->load_wall = 0;
    return true;
  }
  if (StreamBytesLeft(s) < kLoadWallCornerBytes) {
    SayCutShort();
    StreamMovePositionBy(s, static_cast<s32>(StreamBytesLeft(s)));
    view->load_wall = 0;
    return false;
  }
  auto* wall = QR_NEW(LoadWall, "ReadChunkLinkData");
  if (wall == nullptr) {
    // Without its wall the link would take instances from anywhere in front of nothing: its
    // corners are stepped over and the link keeps no wall (a link without a wall and without
    // bit 18 takes none).
    StreamMovePositionBy(s, static_cast<s32>(kLoadWallCornerBytes));
    view->load_wall = 0;
    return true;
  }
  LoadWallConstruct(wall);
  ReadLoadWall(wall, s);
  view->load_wall = GuestAddress(wall);
  return true;
}

void ChunkDataLink(ChunkData* chunk, LinkView* view) {
  if ((view->flags & kLinkViewRegistered) != 0) return;
  view->chunk = chunk;
  AddToLinkViews(chunk, view);
}

void ChunkDataUnlink(ChunkData* chunk, LinkView* view) { RemoveFromLinkViews(chunk, view); }

void ChunkDataForgetLinksTo(ChunkData* chunk, ChunkData* far) {
  for (LinkView* v = GuestPointer<LinkView>(chunk->link_views); v != nullptr;) {
    LinkView* next = v->next;
    if ((v->flags & kLinkViewRegistered) != 0 && v->chunk == far) ChunkDataUnlink(chunk, v);
    v = next;
  }
}

void LinkListPushFrontData(LinkView* view, u32* head) { PushLinkView(view, head); }
void LinkListRemoveData(LinkView* view, u32* head) { UnlinkLinkView(view, head); }

void TransformRotationThroughLink(LinkView* view, Vector4* q) {
  Matrix4x4 m;
  Rotate_(&m, q);
  m.m[12] = 0.0f;
  m.m[13] = 0.0f;
  m.m[14] = 0.0f;
  m.m[15] = 1.0f;
  Matrix4x4 r;
  MultiplyMatrices(&m, &view->transform, &r);
  GetRotationVec_(q, &r);
}

QR_RETAIL_PORT(0x001F00B8, ConstructChunkLinkData);
QR_RETAIL_PORT(0x001F00E0, DestroyChunkLinkData);
QR_RETAIL_PORT(0x001F0260, ReadChunkLinkData);
QR_RETAIL_PORT(0x001F18A0, ChunkDataLink);
QR_RETAIL_PORT(0x001F1908, ChunkDataUnlink);
QR_RETAIL_PORT(0x001F1A80, ChunkDataForgetLinksTo);
QR_RETAIL_PORT(0x001F41D8, LinkListPushFrontData);
QR_RETAIL_PORT(0x001F4218, LinkListRemoveData);
QR_RETAIL_PORT(0x001F01D0, TransformRotationThroughLink);
