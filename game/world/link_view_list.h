// A chunk's list of link views: the list work of registering a view and taking it out again,
// shared by the world's operations and the test kit's fakes of them. Game fiber only.
#pragma once

#include "game/platform/module.h"
#include "game/loading/chunk_data.h"
#include "game/world/chunk_link.h"

// Puts the view at the head of the chunk's list and sets bit 16, unless it is set already.
inline void AddToLinkViews(ChunkData* chunk, LinkView* view) {
  if ((view->flags & kLinkViewRegistered) != 0) return;
  view->flags |= kLinkViewRegistered;
  view->previous = nullptr;
  view->next = GuestPointer<LinkView>(chunk->link_views);
  if (view->next != nullptr) view->next->previous = view;
  chunk->link_views = GuestAddress(view);
}

// Takes a registered view out of the chunk's list; its links, its chunk and bit 16 are cleared.
inline void RemoveFromLinkViews(ChunkData* chunk, LinkView* view) {
  if ((view->flags & kLinkViewRegistered) == 0) return;
  if (view->previous != nullptr) {
    view->previous->next = view->next;
  } else {
    chunk->link_views = GuestAddress(view->next);
  }
  if (view->next != nullptr) view->next->previous = view->previous;
  view->next = nullptr;
  view->previous = nullptr;
  view->chunk = nullptr;
  view->flags &= ~kLinkViewRegistered;
}
