/*
 * Decides how far each chunk loader is from the focus and moves the loaders on by one step at a
 * time. A step walks the links outward from the focus loader and stores depths under the current
 * pass number, then steps each listed loader's two sides, then reads queued file sections. The
 * depths must be written before the loaders are stepped, because a loader without the current pass
 * number is treated as unreached. The manager's mode decides whether the walk goes on, whether
 * missing loaders are made and whether idle ones are destroyed. Emptying the level uses the same
 * step, repeated until the list is empty.
 */
#include "game/loading/chunk_streaming.h"

#include "game/core/checked_alloc.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/flow/background_work.h"
#include "game/instances/context_lists.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_links.h"
#include "game/loading/chunk_manager.h"
#include "game/loading/reader_storage.h"
#include "game/platform/ports.h"
#include "game/render/frames.h"
#include "game/sound/chunk_change.h"
#include "game/world/chunk_sm2.h"

namespace {

// The manager's flag word packs two 12-bit counts and a mode: wanted in bits 0-11, done in bits
// 12-23, mode in bits 24-27. Each setter must leave the other fields alone.
constexpr u32 kDoneMask = 0xFFFu << kManagerDoneShift;
constexpr u32 kModeMask = 15u << kManagerModeShift;
// This is the largest value a depth nibble can hold, so the walk stops counting here instead of
// wrapping to 0, which would mean the focus itself.
constexpr u32 kUnreached = 15;

u32 Depth(u32 flags) { return flags & kLoaderDepthMask; }
u32 KeepDepth(u32 flags) { return (flags >> kLoaderKeepDepthShift) & 15u; }
void SetDepth(ChunkLoader* l, u32 d) { l->flags = (l->flags & ~kLoaderDepthMask) | (d & 15u); }
void SetKeepDepth(ChunkLoader* l, u32 k) {
  l->flags = (l->flags & ~0xF0u) | ((k & 15u) << kLoaderKeepDepthShift);
}
u32 Wanted(const ChunkLoadingManager* m) { return m->flags & kManagerWantedMask; }
u32 Done(const ChunkLoadingManager* m) { return (m->flags >> kManagerDoneShift) & 0xFFFu; }
void SetWanted(ChunkLoadingManager* m, u32 n) {
  m->flags = (m->flags & ~kManagerWantedMask) | (n & kManagerWantedMask);
}
void SetDone(ChunkLoadingManager* m, u32 n) {
  m->flags = (m->flags & ~kDoneMask) | ((n & 0xFFFu) << kManagerDoneShift);
}

ChunkSubLoader* Rm2(ChunkLoader* l) { return l->rm2 != nullptr ? &l->rm2->base : nullptr; }
ChunkSubLoader* Sm2(ChunkLoader* l) { return l->sm2 != nullptr ? &l->sm2->base : nullptr; }
ChunkData* Sm2Chunk(ChunkLoader* l) {
  return l->sm2 != nullptr ? HolderChunk(&l->sm2->chunk_holder) : nullptr;
}

// The class table word of a sub-loader lies at byte 20, not at its start, so the call has to name
// that offset.
s32 SubStep(ChunkSubLoader* sub, u32 blocking) {
  return CallClassTableAt(sub, ChunkSubLoader::kTableWord, subloader_slot::kStep, blocking);
}

bool KeepingLink(const ChunkLink* link) { return (link->view.flags & kLinkViewKeepingMask) != 0; }

InstanceContext* FocusInstance(ChunkLoadingManager* m) {
  return static_cast<InstanceContext*>(HolderTarget(&m->focus_instance));
}

// Whether the traversal follows a link to an existing target.
bool Follows(ChunkLoader* from, ChunkLink* link) {
  // The tests run from cheap to costly: the follow-all flag, a link without hulls, then the focus
  // position. That position is the focus instance's at every link of the walk, including links of
  // chunks far from the focus.
  if ((from->flags & kLoaderFollowAll) != 0) return true;
  if (link->hulls == nullptr) return true;
  InstanceContext* focus = FocusInstance(from->manager);
  if (focus == nullptr) return (link->flags & kLinkFollowWithoutFocus) != 0;
  ObjectPlace* place = focus->place;
  FUN_0019ab68(place);  // the position from the matrix when the matrix is newer
  return IsPositionInLinkHulls(link->hulls, &place->position) != 0;
}

// Steps 1 to 5 of a visit: stores the depths; true when the visit goes on to the loader's links.
bool Visit(ChunkLoader* l, u32 pass, u32 k, u32 d) {
  // Within one pass the stored depths only fall, and a loader reached again with nothing smaller
  // is not walked again; this ends the walk on links that form a ring. With depth 3 and keep depth
  // 15 stored, a second visit with 2 and 15 lowers the depth to 2 and goes on, while one with 3
  // and 15 stops. The first visit of a pass overwrites whatever the last pass left, even with
  // larger values.
  const bool keep_ok = k >= KeepDepth(l->flags);
  const bool depth_ok = d >= Depth(l->flags);
  const bool again = l->stamp == static_cast<s32>(pass);
  if (again && keep_ok && depth_ok) return false;
  if (again) {
    if (!keep_ok) SetKeepDepth(l, k);
    if (!depth_ok) SetDepth(l, d);
  } else {
    l->stamp = static_cast<s32>(pass);
    SetKeepDepth(l, k);
    SetDepth(l, d);
  }
  const u32 mode = ManagerMode(l->manager);
  // In mode 0 the depths of the loader just reached are kept, but nothing beyond it is reached.
  if (mode == 0) return false;
  // In mode 5 the walk ends at a loader whose present sides all want to unload, so the chunks
  // behind it are not reached through it. A loader with no side at all also ends it.
  if ((l->flags & kLoaderFollowAll) == 0 && mode == 5) {
    bool all_unload = true;
    if (ChunkSubLoader* s = Sm2(l); s != nullptr && WantsUnload(s) == 0) all_unload = false;
    if (ChunkSubLoader* r = Rm2(l); r != nullptr && WantsUnload(r) == 0) all_unload = false;
    if (all_unload) return false;
  }
  return true;
}

// A loader's walk over its links, kept on an explicit stack: the links of a level may chain
// farther than the module's call depth allows.
struct Frame {
  // One frame stands for one loader whose links are being walked. The two totals start at 1 and
  // are cleared by the first link that fails them; waiting marks that the target's own frame is
  // above this one.
  ChunkLoader* loader;
  ChunkLink* link;       // the link being handled, 0 when the links are done
  ChunkLoader* target;   // the link's target while its walk runs
  u32 keep, depth;
  u8 all_queued, all_loaded, waiting, pad;
};
static_assert(sizeof(Frame) == 24);

// The stack does not free its block by itself; LoadLinkedChunks does that at its end.
struct FrameStack {
  Frame* frames = nullptr;
  u32 count = 0, room = 0;
  // The new top frame, or null (the stack unchanged) when the heap refuses to grow it.
  Frame* Push() {
    // Room goes 16, 32, 64 and so on. Growing moves the frames, so a frame pointer taken before a
    // push may be stale after it. The new frame is not filled in here.
    if (count == room) {
      const u32 grown = room == 0 ? 16 : room * 2;
      auto* block = static_cast<Frame*>(QR_ALLOCATE(grown * sizeof(Frame), "Visit"));
      if (block == nullptr) return nullptr;
      if (count != 0) memcpy(block, frames, count * sizeof(Frame));
      if (frames != nullptr) MemoryDeallocate2_(frames);
      frames = block;
      room = grown;
    }
    return &frames[count++];
  }
};

// The counted sub-loaders of a followed (or not followed) target.
void Account(Frame* f, ChunkLink* link, ChunkLoader* target) {
  using namespace chunk_layout;
  // A missing side clears both totals. A loaded side passes both, and a side in the queued state
  // clears only the loaded total. The RM2 side counts only across a keeping link, the SM2 side
  // across each link.
  auto count = [&](ChunkSubLoader* sub) {
    if (sub == nullptr || (sub->state != kQueued && sub->state != kLoaded)) f->all_queued = 0;
    if (sub == nullptr || sub->state != kLoaded) f->all_loaded = 0;
  };
  if (KeepingLink(link)) count(Rm2(target));
  count(Sm2(target));
}

// Steps a-d of one link: binds it to the loader's chunk sides and finds (or makes) its target.
ChunkLoader* ResolveLink(ChunkLoader* l, ChunkLink* link) {
  // The sides are bound with the target known on entry. A target found or made further down is
  // handed to the SM2 side on the next visit.
  ChunkLoader* target = HolderLoader(&link->target);
  if (l->sm2 != nullptr) {
    Sm2Loader_UpdateLink(l->sm2, link, target != nullptr ? target->sm2 : nullptr);
  }
  if (l->rm2 != nullptr) {
    // A target whose file could not be read also reaches the loaded state, so the failure has to
    // be tested separately.
    const bool far_loaded = target != nullptr && target->rm2 != nullptr &&
                            target->rm2->base.state == chunk_layout::kLoaded &&
                            !ChunkLoaderFailed(target);
    link->view.flags = far_loaded ? link->view.flags | kLinkViewPassesAttached
                                  : link->view.flags & ~kLinkViewPassesAttached;
  }
  if (target == nullptr) {
    ChunkLoadingManager* m = l->manager;
    target = FindChunkLoader(m, &link->target_name);
    // Mode 1 links only to loaders that exist already. In other modes a new loader starts
    // unreached, and receives its real depth from the walk if the link is followed.
    if (target == nullptr && ManagerMode(m) != 1) {
      target = QueueChunk(m, &link->target_name, kUnreached);
    }
    if (target != nullptr) {
      // The new reference is taken before the old record is released. The old record can still be
      // there with a null target when its loader has been destroyed.
      LoaderReference* held = AddLoaderReference(target);
      if (link->target != nullptr) ReleaseLoaderReference(&link->target);
      link->target = held;
    }
  }
  return target;
}

// A frame starts with both totals at 1, so a loader without links must leave early or it would be
// marked as having all its links loaded.
void FinishLinks(Frame* f) {
  ChunkLoader* l = f->loader;
  l->flags &= ~(kLoaderLinkedLoaded | kLoaderLinkedQueued);
  if (l->links == nullptr) return;
  if (f->all_queued != 0) l->flags |= kLoaderLinkedQueued;
  if (f->all_loaded != 0) l->flags |= kLoaderLinkedLoaded;
}

}  // namespace

ChunkLoadingManager* ConstructChunkLoadingManager(ChunkLoadingManager* m, TimeClock* clock,
                                                  u32 mode) {
  // Zeroing gives an empty list, no focus, an empty level prefix and pass 0. New loaders carry
  // stamp -1, so even the first pass sees them as not yet reached.
  memset(m, 0, sizeof(ChunkLoadingManager));
  m->clock = clock;
  m->flags = (mode & 15u) << kManagerModeShift;
  return m;
}

// The starting loader is visited before its frame is pushed, and each target likewise, so a loader
// on the stack already has its depths for this pass.
void LoadLinkedChunks(ChunkLoader* loader, u32 pass, u32 keep_depth, u32 depth) {
  if (!Visit(loader, pass, keep_depth, depth)) return;
  FrameStack stack;
  Frame* first = stack.Push();
  if (first == nullptr) return;  // no room for the walk: the loader keeps the depths just given
  *first = Frame{loader, loader->links, nullptr, keep_depth, depth, 1, 1, 0, 0};
  while (stack.count != 0) {
    Frame* f = &stack.frames[stack.count - 1];
    // The target is counted only after its own links have been walked; then the parent moves to
    // its next link.
    if (f->waiting != 0) {  // the walk of the current link's target has ended
      f->waiting = 0;
      Account(f, f->link, f->target);
      f->link = f->link->next;
    }
    if (f->link == nullptr) {
      FinishLinks(f);
      stack.count -= 1;
      continue;
    }
    ChunkLink* link = f->link;
    ChunkLoader* target = ResolveLink(f->loader, link);
    // A link with no loader behind it counts as neither queued nor loaded.
    if (target == nullptr) {
      f->all_queued = 0;
      f->all_loaded = 0;
      f->link = link->next;
      continue;
    }
    if (Follows(f->loader, link)) {
      // The keep depth grows only along an unbroken run of keeping links, while the depth grows
      // over each followed link. From 0 and 0, a keeping link gives keep 1 and depth 1, another
      // link gives 15 and 1, and whatever lies behind the latter stays at keep 15.
      const u32 k = KeepingLink(link) && f->keep != kUnreached ? f->keep + 1 : kUnreached;
      const u32 d = f->depth != kUnreached ? f->depth + 1 : kUnreached;
      if (Visit(target, pass, k, d)) {
        Frame* next = stack.Push();  // may move the frames: `f` is not used again
        if (next != nullptr) {
          // The parent is found again from the new top, because the push may have moved it.
          Frame* from = next - 1;
          from->waiting = 1;
          from->target = target;
          *next = Frame{target, target->links, nullptr, k, d, 1, 1, 0, 0};
          continue;
        }
        // No room (the stack is unchanged): the target's links are not walked.
      }
    }
    // Targets that were not followed, or were already reached as closely, are still counted, so
    // the totals cover the loader's whole link list.
    Account(f, link, target);
    f->link = link->next;
  }
  if (stack.frames != nullptr) MemoryDeallocate2_(stack.frames);
}

s32 UpdateChunkLoader(ChunkLoader* l, u32 pass, u32 blocking) {
  using namespace chunk_layout;
  s32 busy = 0;
  if (LoaderInLevel(l->manager, l) != 0) {
    // A loader the walk did not reach in this pass gets 15 in both nibbles before its sides are
    // stepped. The pass given here must be the one the walk used, or reached loaders would count
    // as unreached.
    if (l->stamp != static_cast<s32>(pass)) l->flags |= 0xFFu;
    if (l->sm2 != nullptr) {
      if (ChunkData* chunk = Sm2Chunk(l); chunk != nullptr) {
        const u32 d = Depth(l->flags);
        // Depths 0 and 1 get the full mask, depth 2 only the value 8, and 3 or more get 0. An
        // unreached chunk thus has an empty mask even while it is still in memory.
        chunk->update_mask = d < 2 ? 0xFFFFFFFFu : d == 2 ? 8u : 0u;
      }
      busy = SubStep(&l->sm2->base, blocking);
    }
    // The RM2 side is stepped even when the SM2 side is already busy; both results are joined.
    if (l->rm2 != nullptr) busy |= SubStep(&l->rm2->base, blocking);
  }
  // The chunk is looked up again because the step above may have made or released it. This part
  // also runs for loaders outside the level prefix.
  if (ChunkData* chunk = Sm2Chunk(l); chunk != nullptr) {
    // A chunk is shown only once its SM2 side and, where there is one, its RM2 side are loaded; it
    // is hidden again as soon as either leaves that state. Chunk states other than shown and
    // hidden are not touched.
    const bool shown =
        l->sm2->base.state == kLoaded && (l->rm2 == nullptr || l->rm2->base.state == kLoaded);
    const u32 state = ChunkState(chunk);
    if (shown && state == kChunkHidden) {
      chunk->flags = (chunk->flags & ~kChunkStateMask) | (kChunkShown << kChunkStateShift);
    } else if (!shown && state == kChunkShown) {
      chunk->flags = (chunk->flags & ~kChunkStateMask) | (kChunkHidden << kChunkStateShift);
    }
  }
  return busy;
}

// The mode on entry decides whether a blocking call repeats. In modes 1 and 2 it runs rounds until
// the done count equals the wanted count; in other modes it makes a single round.
s32 UpdateChunkLoading(ChunkLoadingManager* m, u32 blocking, u8* more_reading) {
  const u32 entry_mode = ManagerMode(m);
  u8 more = 0;
  bool all_done = false;
  for (;;) {
    SetDone(m, 0);
    if (m->focus_loader != nullptr) LoadLinkedChunks(m->focus_loader, m->pass, 0, 0);
    ChunkLoader* next = nullptr;
    for (ChunkLoader* l = m->loaders; l != nullptr; l = next) {
      // The successor is read first, since the loader may be freed before the loop moves on.
      next = l->next;
      const s32 busy = UpdateChunkLoader(l, m->pass, blocking);
      // Nonzero covers loading and unloading sides as well as loaded ones, so the done count needs
      // the stricter test that each present side is loaded.
      if (busy != 0) {
        if (ChunkLoaderIsLoaded(l, 0) != 0) SetDone(m, Done(m) + 1);
        continue;
      }
      if (ManagerMode(m) != 5) continue;
      // A destroyed loader is no focus: the next warp or focus names a new one.
      if (m->focus_loader == l) m->focus_loader = nullptr;
      if (IsLoaderListed(m, l) == 0) {
        DestroyChunkLoader(l, 1);
        continue;
      }
      // The level test reads the loader, so it comes before the destruction. Loaders outside the
      // level leave the wanted count alone.
      if (LoaderInLevel(m, l) != 0) SetWanted(m, Wanted(m) - 1);
      RemoveLoader(m, l);
      DestroyChunkLoader(l, 1);
    }
    if (blocking != 0) {
      LoadQueuedSectionsIntoMemory_();
      more = 0;
    } else {
      u8 started = 0;
      more = ReadQueuedSectionsStep(&started) != 0 ? 1 : 0;
    }
    // A new pass number makes the stamps of this round stale, so the next walk starts its depths
    // afresh.
    m->pass += 1;
    all_done = Wanted(m) == Done(m);
    if (blocking != 0 && (entry_mode == 1 || entry_mode == 2) && !all_done) continue;
    break;
  }
  // Reading still in progress is reported here even when the result is 0 because all wanted
  // loaders are done. After a blocking call both are 0.
  if (more_reading != nullptr) *more_reading = more;
  if (all_done) return 0;
  return more != 0 ? 1 : 0;
}

ChunkLoader* FindChunkLoaderOfInstance(ChunkLoadingManager* m, InstanceContext* instance) {
  ChunkData* chunk = instance->chunk;
  // A loader matches through either side: the chunk bound to its RM2 entry, or the chunk its SM2
  // side holds.
  for (ChunkLoader* l = m->loaders; l != nullptr; l = l->next) {
    if (l->rm2 != nullptr && l->rm2->entry != nullptr &&
        static_cast<ChunkData*>(HolderTarget(&l->rm2->entry->data)) == chunk) {
      return l;
    }
    if (l->sm2 != nullptr) {
      ChunkData* own = HolderChunk(&l->sm2->chunk_holder);
      if (own != nullptr && own == chunk) return l;
    }
  }
  return nullptr;
}

void SetChunkLoadingFocus(ChunkLoadingManager* m, InstanceContext* instance) {
  if ((m->flags & kManagerUnloadingAll) != 0) return;
  ChunkLoader* loader = instance != nullptr ? FindChunkLoaderOfInstance(m, instance) : nullptr;
  // A new instance takes a new reference; naming none drops a record whose instance is gone too.
  if (FocusInstance(m) != instance || (instance == nullptr && m->focus_instance != nullptr)) {
    if (m->focus_instance != nullptr) RemoveReference(&m->focus_instance);
    m->focus_instance = instance != nullptr ? AddReference(instance) : nullptr;
  }
  // Without a loader for the instance the old focus loader stays, so the walk keeps its starting
  // point while the focus position already comes from the new instance.
  if (loader != nullptr) m->focus_loader = loader;
}

// A side that is missing or wants to unload does not hold the answer back, but a link whose target
// is not yet known does. A loader without links gives 1.
s32 LinkedChunksLoaded(ChunkLoader* loader, u32 pending_unload) {
  for (ChunkLink* link = loader->links; link != nullptr; link = link->next) {
    ChunkLoader* target = HolderLoader(&link->target);
    if (target == nullptr) return 0;
    ChunkSubLoader* sides[2] = {Rm2(target), Sm2(target)};
    for (ChunkSubLoader* sub : sides) {
      if (sub != nullptr && IsLoaded(sub, pending_unload) == 0 && WantsUnload(sub) == 0) return 0;
    }
  }
  return 1;
}

void UnloadEverything(ChunkLoadingManager* m, u32 full, ChunkTable* table) {
  if ((m->flags & kManagerUnloadingAll) != 0) return;
  m->flags |= kManagerUnloadingAll;
  // Without a focus loader no walk runs, so the loaders' stamps go stale and those in the level
  // are stepped as unreached.
  m->focus_loader = nullptr;
  if (FocusInstance(m) != nullptr) RemoveReference(&m->focus_instance);
  m->focus_instance = nullptr;
  if (full == 0) return;
  StopAllSound();
  RenderEmptyFrame();
  RenderEmptyFrame();
  // Loaded chunks leave state 4 only in mode 5: the unload runs in it whatever the game's mode.
  const u32 mode_bits = m->flags & kModeMask;
  m->flags = (m->flags & ~kModeMask) | (5u << kManagerModeShift);
  // In mode 5 each call makes one round and destroys the loaders that have come to rest, so rounds
  // are repeated until the list is empty.
  while (m->loaders != nullptr) {
    u8 more = 0;
    UpdateChunkLoading(m, 1, &more);
    BackgroundWork(0);
  }
  m->flags = (m->flags & ~kModeMask) | mode_bits;
  RemoveHomelessAndDestroyOne();
  while (BackgroundWork(0) != 0) {
  }
  // The entries go last, because an RM2 side points at its chunk's entry for as long as the chunk
  // is loaded.
  if (table != nullptr) UnloadAllChunks_(table);
  // From here SetChunkLoadingFocus accepts a focus again; while the bit is set it returns at once.
  m->flags &= ~kManagerUnloadingAll;
}

QR_RETAIL_PORT(0x002A9FC8, LinkedChunksLoaded);
QR_RETAIL_PORT(0x002AAC68, UnloadEverything);
QR_RETAIL_PORT(0x002AB150, UpdateChunkLoading);
QR_RETAIL_PORT(0x002AD3F0, ConstructChunkLoadingManager);
QR_RETAIL_PORT(0x002AD478, SetChunkLoadingFocus);
