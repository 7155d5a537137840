// The view of a chunk link (the record embedded in a loader's ChunkLink) as instances crossing the
// link see it, and the world's operations that carry an instance across. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"

struct BinaryReader;
struct ChunkData;
struct InstanceContext;

// Bit 18 of the view's flag word (bit 2 of its byte 2): instances with attachment nodes may pass.
// The chunk streaming sets it while the far chunk's RM2 side is loaded.
inline constexpr u32 kLinkViewPassesAttached = 1u << 18;
// Bit 16: the view is in its chunk's list of link views; bit 17: the far chunk is known.
inline constexpr u32 kLinkViewRegistered = 1u << 16;
inline constexpr u32 kLinkViewFarChunkKnown = 1u << 17;
// Bits 7 to 13: the link's priority 0..127 (instances crossing links; the chunk streaming reads a
// non-zero priority as keeping the far chunk's resources (RM2) in range).
inline constexpr u32 kLinkViewKeepingMask = 0x3F80u;
inline constexpr u32 kLinkViewPriorityShift = 7;
// Bit 19: a load wall follows the two matrices on disc.
inline constexpr u32 kLinkViewHasWall = 1u << 19;

// The view of a link (148 bytes; a loader's ChunkLink embeds it at +32).
struct LinkView {
  u32 flags;
  ChunkData* chunk;     // the far chunk, once known
  LinkView* next;       // in the chunk's list of link views
  LinkView* previous;
  Matrix4x4 transform;  // from this chunk's frame into the far chunk's
  Matrix4x4 second_transform;
  u32 load_wall;        // 144-byte load wall, 0 = none
};
static_assert(offsetof(LinkView, chunk) == 4);
static_assert(offsetof(LinkView, transform) == 16);
static_assert(offsetof(LinkView, second_transform) == 80);
static_assert(sizeof(LinkView) == 148);

inline u32 LinkPriority(const LinkView* view) {
  return (view->flags & kLinkViewKeepingMask) >> kLinkViewPriorityShift;
}

// ConstructChunkLinkData: flags, chunk, links and wall 0 (the reader fills the matrices).
// Also known as `InitLinkView`.
LinkView* ConstructChunkLinkData(LinkView* view);
// Frees the view's load wall; bit 0 of `flags` frees the view too. Also known as `DestroyLinkView`.
void DestroyChunkLinkData(LinkView* view, u32 flags);
// Reads the view from a chunk file: flags (bits 16 to 18 cleared), the two matrices and, with bit
// 19, the wall's four corners, from which the wall is built. False when the bytes ran out first:
// the view is then left without a wall (a wall made for it is freed) and must join no list. Also
// known as `ReadLinkView`.
[[nodiscard]] bool ReadChunkLinkData(LinkView* view, BinaryReader* reader);
// Puts an unlinked view first in the chunk's list (bit 16 set, the chunk stored); a linked view is
// left alone. Also known as `RegisterLinkView`.
void ChunkDataLink(ChunkData* chunk, LinkView* view);
// Takes a linked view out of the chunk's list (bit 16, chunk and links cleared); an unlinked one is
// left alone. Also known as `UnregisterLinkView`.
void ChunkDataUnlink(ChunkData* chunk, LinkView* view);
// Unlinks every linked view of the chunk's list whose chunk is `far`.
void ChunkDataForgetLinksTo(ChunkData* chunk, ChunkData* far);
// The list operations on a head word, without the flag and chunk fields.
void LinkListPushFrontData(LinkView* view, u32* head);
void LinkListRemoveData(LinkView* view, u32* head);
// The quaternion turned by the link matrix's rotation.
void TransformRotationThroughLink(LinkView* view, Vector4* q);

// The instance's matrix (brought up to date) times the link's transform becomes its placement;
// a change puts it on the moved-contexts list (1), else 0. Also known as `PlaceAtChunkLink`.
s32 MoveThroughLink(LinkView* link, InstanceContext* context);
// MoveToChunk into the link's far chunk; 0 when the link leads nowhere.
// Also known as `EnterChunkOfLink`.
s32 LinkedChunkTakeInstance(LinkView* link, InstanceContext* context);
// Whether the link takes the instance: a wall holds its position in front of the opening, or a
// link without a wall (bit 18 and a priority required) leads to a chunk whose scenery finds a cell
// for it carried through the link.
bool LinkTakesInstance(LinkView* link, InstanceContext* context);
// M := M times the link's transform (`whole`) or its rotation part only.
void TransformThroughLink(LinkView* link, Matrix4x4* m, u32 whole);
// v := v times the link's transform (`whole`: points carried across) or its rotation part only
// (directions and velocities). Also known as `TransformPointByPlacement`.
void TransformVectorThroughLink(LinkView* link, Vector4* v, u32 whole);
// The first link of `from` that leads to `to`, null for none.
LinkView* FindLinkTo(ChunkData* from, ChunkData* to);
// Chooses the link the instance walked through: among links of priority 2 or more that take it,
// the highest (the first of equals); else, when the chunk's scenery no longer holds it, the first
// link that takes it. Answers the chunk that keeps it, the chunk the move answered, or 0.
ChunkData* ChunkUpdateInstanceChunk(ChunkData* chunk, InstanceContext* instance);
