// A chunk's list of link views: the list work of linking a view and taking it out again, on a head
// word (the chunk's +336) with the views' next and previous words. Game fiber only.
#pragma once

#include "game/platform/module.h"
#include "game/loading/chunk_data.h"
#include "game/world/chunk_link.h"

// Puts the view at the head of the list (its previous link 0).
inline void PushLinkView(LinkView* view, u32* head) {
  view->previous = nullptr;
  view->next = GuestPointer<LinkView>(*head);
  if (view->next != nullptr) view->next->previous = view;
  *head = GuestAddress(view);
}

// Takes the view out of the list (the head moves on when it was first); its links become 0.
inline void UnlinkLinkView(LinkView* view, u32* head) {
  if (view->previous != nullptr) {
    view->previous->next = view->next;
  } else {
    *head = GuestAddress(view->next);
  }
  if (view->next != nullptr) view->next->previous = view->previous;
  view->next = nullptr;
  view->previous = nullptr;
}

// Puts the view at the head of the chunk's list and sets bit 16, unless it is set already.
inline void AddToLinkViews(ChunkData* chunk, LinkView* view) {
  if ((view->flags & kLinkViewRegistered) != 0) return;
  view->flags |= kLinkViewRegistered;
  PushLinkView(view, &chunk->link_views);
}

// Takes a registered view out of the chunk's list; its links, its chunk and bit 16 are cleared.
inline void RemoveFromLinkViews(ChunkData* chunk, LinkView* view) {
  if ((view->flags & kLinkViewRegistered) == 0) return;
  UnlinkLinkView(view, &chunk->link_views);
  view->chunk = nullptr;
  view->flags &= ~kLinkViewRegistered;
}
