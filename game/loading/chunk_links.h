// A chunk loader's links to its neighbouring chunks, read from the chunk's SM2 file: each names the
// chunk on the other side, carries flags, the world's view of the opening and, optionally, a list
// of convex hulls in which the focus instance must stand for the streaming to follow the link. The
// host's link-ahead reads the name, the target, the view flags and the next link between frames
// (game/loading/chunk_layout.h). Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/loading/chunk_layout.h"
#include "game/platform/module.h"
#include "game/world/chunk_link.h"
#include "game/world/collision_hull.h"

struct BinaryReader;
struct ChunkLoader;
struct LoaderReference;
struct ObjectBuilder;

// Link flags (as read): bit 0 a hull list ends the link's bytes; bit 1 follow the link when the
// manager has no focus instance.
inline constexpr u32 kLinkHasHulls = 1u << 0;
inline constexpr u32 kLinkFollowWithoutFocus = 1u << 1;
// Hull node flags (as read): bit 0 another node follows.
inline constexpr u32 kHullNodeMore = 1u << 0;

// One node of a link's hull list (40 bytes).
struct LinkHullList {
  u32 flags;
  LinkHullList* next;
  CollisionHull hull;
};
static_assert(sizeof(LinkHullList) == 40);

// One link of a loader (208 bytes).
struct ChunkLink {
  u32 flags;
  GameString target_name;
  LoaderReference*
      target;  // holder of the target loader's reference, 0 until the streaming sets it
  u32 words_20[3];
  LinkView view;
  u8 pad_180[12];
  LinkHullList* hulls;      // 0: none
  ChunkLink* next;          // in the loader's list
  ChunkLink* previous;
  u32 pad_204;
};
static_assert(sizeof(ChunkLink) == 208);
static_assert(offsetof(ChunkLink, target_name) + offsetof(GameString, text) ==
              chunk_layout::kLinkNameText);
static_assert(offsetof(ChunkLink, target_name) + offsetof(GameString, length) ==
              chunk_layout::kLinkNameLength);
static_assert(offsetof(ChunkLink, target) == chunk_layout::kLinkTarget);
static_assert(offsetof(ChunkLink, view) + offsetof(LinkView, flags) ==
              chunk_layout::kLinkViewFlags);
static_assert(offsetof(ChunkLink, hulls) == 192);
static_assert(offsetof(ChunkLink, next) == chunk_layout::kLinkNext);
static_assert(offsetof(ChunkLink, previous) == 200);
static_assert(kLinkViewKeepingMask == chunk_layout::kLinkKeepingMask);

// The builder registry's type id of a hull-list node.
inline constexpr u32 kLinkHullListClass = 7426;

// An empty link: name and target 0, the view constructed, no hulls, not listed.
ChunkLink* InitChunkLink(ChunkLink* link);
// Reads a link count and that many links (each checked against the bytes left), pushing each to the
// front of the loader's list: the list ends in the reverse of the file order.
void LoadChunkLinks(ChunkLoader* loader, BinaryReader* reader);
// Reads one link: flags, target name, view and, with flags bit 0, its hull list (an old list freed
// first). False when the view was cut short by the bytes' end (its hull list is not read then).
bool ReadChunkLink(ChunkLink* link, BinaryReader* reader);
// Reads a hull list into `node` and the nodes it makes after it (freeing the old rest first); the
// list is read in a loop and ends when a node's bit 0 is clear or the bytes run out.
void ReadLinkHullList(LinkHullList* node, BinaryReader* reader);
// Next 0, hull initialised, then ReadLinkHullList. Answers the node.
LinkHullList* InitLinkHullList(LinkHullList* node, BinaryReader* reader);
// Frees the nodes after `node`, destroys its hull, and frees `node` itself on bit 0 of `flags`.
void FreeLinkHullList(LinkHullList* node, u32 flags);
// Whether any hull of the list, in order, holds the position.
s32 IsPositionInLinkHulls(const LinkHullList* first, const Vector4* position);

// The hull-list builder of the object builder registry: a new empty node for id 7426, 0 for any
// other id; its destructor restores the builders' base table and frees it on bit 0.
u32 BuildLinkHullListObject(ObjectBuilder* builder, u32 id, s32 kind);
void DestroyLinkHullListBuilder(ObjectBuilder* builder, u32 flags);

// Removes and frees every link of the loader (unregistering each view from the loader's chunk when
// it has one). UnlinkAllLinks is the second entry point of the same operation.
void UnlinkAll(ChunkLoader* loader);
void UnlinkAllLinks(ChunkLoader* loader);
// Frees the hull list, destroys the view, drops the target reference, frees the name, and frees the
// link on bit 0 of `flags`.
void DestroyChunkLink(ChunkLink* link, u32 flags);

// The loader's link list (next and previous words).
void PushChunkLink(ChunkLink* link, ChunkLink** head);
void RemoveChunkLink(ChunkLink* link, ChunkLink** head);
