/*
 * Creates, finds, steps and destroys chunk loaders, each of which drives an RM2 side and an SM2
 * side. QueueChunk builds a loader with both sides queued and puts it on the manager's list;
 * ChunkLoaderBase_StepStates then moves one side at a time through loading and unloading. A side's
 * decision object says whether to load or unload, its class table does the work, and the loader's
 * flags hold the depths and read failures shared by both sides. Counted reference records let
 * others point at a loader and see null once it is destroyed.
 */
#include "game/loading/chunk_loader.h"

#include "game/core/checked_alloc.h"
#include "game/core/clock.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/reference.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_links.h"
#include "game/loading/chunk_streaming.h"
#include "game/loading/load_failures.h"
#include "game/loading/section_reader.h"
#include "game/platform/float.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"

namespace {

// The two record types are cast to each other when references are added and counted, so their
// sizes must agree.
static_assert(sizeof(LoaderReference) == sizeof(ReferenceRecord));

u32 Count(const LoaderReference* r) { return r->count_flags & kReferenceCountMask; }

// Both derived sub-loaders start so: queued, no item, no chunk, a new decision object (`util`).
template <typename Sub>
Sub* NewSubLoader(void* memory, ChunkLoader* loader, u32 table, void* util, u32 util_table) {
  auto* sub = static_cast<Sub*>(memory);
  // Has to run first: it writes the base table, the idle state and a null decision object, which
  // the lines below replace.
  InitChunkSubLoader(&sub->base, loader);
  sub->base.stamp = 0;
  sub->base.wait = 0;
  sub->base.table = table;
  sub->base.state = chunk_layout::kQueued;
  sub->item = nullptr;
  sub->base.util = static_cast<ChunkLoadUtil*>(util);
  sub->base.util->table = util_table;
  return sub;
}

void LowerInPlace(GameString* s) {
  char* text = TextOf(s);
  if (text == nullptr) return;
  for (s32 i = 0; i < s->length; ++i)
    text[i] = static_cast<char>(ToLowerCase(static_cast<u8>(text[i])));
}

void DestroyUtil(ChunkLoadUtil* util) { CallClassTable(util, loadutil_slot::kDestroy, 3u); }

s32 UtilSays(ChunkSubLoader* sub, AnySlot<s32(ChunkLoader*)> slot) {
  return CallClassTable(sub->util, slot, sub->loader);
}

s32 Op(ChunkSubLoader* sub, AnySlot<s32(u32, u32)> slot, u32 blocking) {
  return CallClassTableAt(sub, ChunkSubLoader::kTableWord, slot, 0u, blocking);
}

// All ones lies outside the states 0 to 7, so a missing side matches none of them in the
// comparisons.
u32 StateOf(const ChunkSubLoader* sub) { return sub != nullptr ? sub->state : 0xFFFFFFFFu; }

// The side's item while it loads (its file's section owner), and the loader's failure bit for it.
void* SideItem(const ChunkSubLoader* sub, u32* failed_bit) {
  const ChunkLoader* p = sub->loader;
  if (p->rm2 != nullptr && sub == &p->rm2->base) {
    *failed_bit = kLoaderRm2Failed;
    return p->rm2->item;
  }
  if (p->sm2 != nullptr && sub == &p->sm2->base) {
    *failed_bit = kLoaderSm2Failed;
    return p->sm2->item;
  }
  *failed_bit = 0;
  // With no side matched the bit is 0, so setting or clearing it in the loader's flags changes
  // nothing.
  return nullptr;
}

// The waits: ticks a second times the factor, truncated.
s32 Wait(f32 factor) { return FloatToInt(qr::guest::TicksToTime() * factor); }

}  // namespace

ChunkSubLoader* InitChunkSubLoader(ChunkSubLoader* sub, ChunkLoader* loader) {
  sub->table = qr::guest::kChunkLoaderBaseMethods;
  sub->loader = loader;
  sub->state = chunk_layout::kIdle;
  sub->util = nullptr;
  return sub;
}

// Leaves the decision object alone; whoever destroys a side must destroy that object before
// calling this.
void DestroyChunkSubLoader(ChunkSubLoader* sub, u32 flags) {
  sub->table = qr::guest::kChunkLoaderBaseMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(sub);
}

void WantPolicy_BaseDestroy(ChunkLoadUtil* util, u32 flags) {
  util->table = qr::guest::kChunkLoadUtilBaseMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(util);
}
QR_RETAIL_PORT(0x001F6880, WantPolicy_BaseDestroy);

void Sm2Loader_Destroy(ChunkSm2Loader* sub, u32 flags) {
  sub->base.table = qr::guest::kChunkSm2LoaderMethods;
  // The SM2 item's class is the world's: its first entry destroys it.
  if (sub->item != nullptr) CallClassTable(sub->item, kDestructorSlot, 3u);
  sub->item = nullptr;
  if (sub->base.util != nullptr) DestroyUtil(sub->base.util);
  sub->base.util = nullptr;
  // The chunk reference is dropped before the base destructor, which may free the memory that
  // holds it.
  if (sub->chunk_holder != nullptr) ReleaseChunkDataReference(&sub->chunk_holder);
  DestroyChunkSubLoader(&sub->base, flags);
}

// ---- loaders -----------------------------------------------------------------------------------

ChunkLoader* FindChunkLoader(ChunkLoadingManager* manager, const GameString* name) {
  // QueueChunk stores names in lower case, so the search lowers a copy of the name and leaves the
  // caller's string as it was.
  GameString lower{0, 0, 0};
  CopyToString(&lower, TextOf(name));
  LowerInPlace(&lower);
  const char* text = TextOf(&lower);
  ChunkLoader* found = nullptr;
  for (ChunkLoader* l = manager->loaders; l != nullptr; l = l->next) {
    if (StringsNotEqual(&l->name, text != nullptr ? text : "") == 0) {
      found = l;
      // Leaves the loop rather than the function, so that the lowered copy is freed on a hit too.
      break;
    }
  }
  StringDelete(&lower);
  return found;
}

ChunkLoader* QueueChunk(ChunkLoadingManager* m, const GameString* name, u32 level) {
  ChunkLoader* loader = FindChunkLoader(m, name);
  // Multiplying by 17 writes the same four bits into the depth and the keep depth: level 3 gives
  // 51, which is 0x33. Levels above 15 lose their upper bits, so 18 counts as 2.
  const u32 depths = (level & 15u) * 17u;
  if (loader != nullptr) {
    // A chunk that already has a loader only gets new depths; its sides, links and other flags
    // stay as they are.
    loader->flags = (loader->flags & ~0xFFu) | depths;
  } else {
    // All five blocks are requested before anything is written or listed, so a refusal leaves the
    // manager as it was.
    void* const blocks[] = {
        QR_NEW(ChunkLoader, "CreateChunkLoader"), QR_NEW(ChunkRm2Loader, "CreateChunkLoader"),
        QR_NEW(ChunkLoadUtil, "CreateChunkLoader"), QR_NEW(ChunkSm2Loader, "CreateChunkLoader"),
        QR_NEW(ChunkLoadUtil, "CreateChunkLoader")};
    if (!KeepAllOrFree(blocks, 5)) return nullptr;  // no loader
    loader = static_cast<ChunkLoader*>(blocks[0]);
    loader->reference = nullptr;
    loader->stamp = -1;
    loader->name = GameString{0, 0, 0};
    CopyToString(&loader->name, TextOf(name));
    LowerInPlace(&loader->name);
    loader->links = nullptr;
    loader->next = nullptr;
    loader->previous = nullptr;
    loader->manager = m;
    loader->clock = m->clock;
    loader->flags = depths;
    loader->rm2 = NewSubLoader<ChunkRm2Loader>(blocks[1], loader, qr::guest::kChunkRm2LoaderMethods,
                                               blocks[2], qr::guest::kChunkLoadUtilRm2Methods);
    loader->rm2->entry = nullptr;
    loader->sm2 = NewSubLoader<ChunkSm2Loader>(blocks[3], loader, qr::guest::kChunkSm2LoaderMethods,
                                               blocks[4], qr::guest::kChunkLoadUtilSm2Methods);
    loader->sm2->chunk_holder = nullptr;
    if ((m->flags & kManagerQueueFiles) != 0) loader->flags |= kLoaderQueueFiles;
    if ((m->flags & kManagerFollowAll) != 0) loader->flags |= kLoaderFollowAll;
    if (IsLoaderListed(m, loader) == 0) {
      if (LoaderInLevel(m, loader) != 0) {
        // Counts the new loader as wanted within the masked bits only; the manager's other flags
        // are kept.
        m->flags = (m->flags & ~kManagerWantedMask) | ((m->flags + 1u) & kManagerWantedMask);
      }
      PushLoader(m, loader);
    }
  }
  // Level 0 marks the focus chunk, whether its loader was found or has just been made.
  if (level == 0) m->focus_loader = loader;
  return loader;
}

void DestroyChunkLoader(ChunkLoader* loader, u32 flags) {
  // Must come first: unregistering the link views needs the chunk held by the SM2 side, which is
  // destroyed further down. The manager's list and focus loader are not touched here, so a listed
  // loader has to be taken off with RemoveLoader.
  UnlinkAll(loader);
  if (ChunkRm2Loader* rm2 = loader->rm2; rm2 != nullptr) {
    if (rm2->base.util != nullptr) DestroyUtil(rm2->base.util);
    rm2->base.util = nullptr;
    DestroyChunkSubLoader(&rm2->base, 1);
    loader->rm2 = nullptr;
  }
  if (ChunkSm2Loader* sm2 = loader->sm2; sm2 != nullptr) {
    Sm2Loader_Destroy(sm2, 1);
    loader->sm2 = nullptr;
  }
  StringDelete(&loader->name);
  // The record can outlive the loader. Clearing its target makes HolderLoader answer null to those
  // who still hold it.
  if (loader->reference != nullptr) loader->reference->target = nullptr;
  if ((flags & 1u) != 0) MemoryDeallocate2_(loader);
}

// ---- references --------------------------------------------------------------------------------

LoaderReference* AddLoaderReference(ChunkLoader* loader) {
  return reinterpret_cast<LoaderReference*>(
      AddRecordReference(reinterpret_cast<ReferenceRecord**>(&loader->reference), loader));
}

ChunkLoader* HolderLoader(LoaderReference* const* holder) {
  return *holder != nullptr ? (*holder)->target : nullptr;
}

void ReleaseLoaderReference(LoaderReference** holder) {
  LoaderReference* r = *holder;
  if (r == nullptr) return;
  r->count_flags =
      (r->count_flags & ~kReferenceCountMask) | ((Count(r) - 1u) & kReferenceCountMask);
  // The last reference to an owning record destroys the loader too. That frees the loader's links
  // and drops the references they hold, which can in turn destroy other loaders.
  if ((r->count_flags & kReferenceOwning) != 0 && Count(r) == 0) {
    if (r->target != nullptr) DestroyChunkLoader(r->target, 1);
    r->target = nullptr;
  }
  // While others still hold the record, the holder keeps its old pointer; SetLoaderReference
  // overwrites it straight after.
  if (Count(r) != 0) return;
  // A loader that lives on must forget the record before it is freed, or it would keep a dead
  // pointer.
  if (r->target != nullptr) r->target->reference = nullptr;
  MemoryDeallocate2_(r);
  *holder = nullptr;
}

void SetLoaderReference(LoaderReference** destination, LoaderReference* const* source) {
  // Setting a holder to the record it already has must do nothing: releasing first could drop the
  // last count and free the record about to be stored.
  if (*destination == *source) return;
  if (*destination != nullptr) ReleaseLoaderReference(destination);
  *destination = *source;
  if (*destination != nullptr) CountReference(reinterpret_cast<ReferenceRecord*>(*destination));
}

// ---- states ------------------------------------------------------------------------------------

s32 ChunkLoaderIsLoaded(const ChunkLoader* loader, u32 pending_unload) {
  const ChunkSubLoader* sides[2] = {loader->rm2 != nullptr ? &loader->rm2->base : nullptr,
                                    loader->sm2 != nullptr ? &loader->sm2->base : nullptr};
  for (const ChunkSubLoader* sub : sides) {
    // A missing side does not count against the loader, so one with neither side answers 1.
    if (sub != nullptr && IsLoaded(sub, pending_unload) == 0) return 0;
  }
  return 1;
}

bool ChunkLoaderFailed(const ChunkLoader* loader) {
  return (loader->flags & (kLoaderRm2Failed | kLoaderSm2Failed)) != 0;
}

// With `wide` set, a side waiting to load passes both as queued here and as loading in IsLoading.
s32 IsQueued(const ChunkSubLoader* sub, u32 wide) {
  return sub->state == chunk_layout::kQueued ||
         (wide != 0 && sub->state == chunk_layout::kWaitingToLoad);
}

s32 IsLoading(const ChunkSubLoader* sub, u32 wide) {
  return sub->state == chunk_layout::kLoading ||
         (wide != 0 && sub->state == chunk_layout::kWaitingToLoad);
}

// A side waiting to unload still has its data, and can go back to loaded without reading again;
// `wide` accepts it for that reason.
s32 IsLoaded(const ChunkSubLoader* sub, u32 wide) {
  return sub->state == chunk_layout::kLoaded ||
         (wide != 0 && sub->state == chunk_layout::kWaitingToUnload);
}

s32 WantsLoad(ChunkSubLoader* sub) { return UtilSays(sub, loadutil_slot::kShouldLoad); }
s32 WantsUnload(ChunkSubLoader* sub) { return UtilSays(sub, loadutil_slot::kShouldUnload); }

// Makes at most one state change per call. The operations that start work answer nonzero when it
// has begun, and the polls answer 0 when it has ended; until then the state stays and the next
// call tries again.
s32 ChunkLoaderBase_StepStates(ChunkSubLoader* s, u32 blocking) {
  using namespace chunk_layout;
  ChunkLoader* p = s->loader;
  const s32 now = p->clock->time;
  // The stamp is set at each state change made here, so this is the time spent in the current
  // state.
  const s32 elapsed = now - static_cast<s32>(s->stamp);
  const u32 mode = ManagerMode(p->manager);
  auto go = [&](u32 state) {
    s->stamp = static_cast<u32>(now);
    s->state = state;
  };
  u32 failed_bit = 0;
  void* item = SideItem(s, &failed_bit);
  // Both states are read before the switch, so the tests below see them as they were when the step
  // began.
  const u32 rm2_state = StateOf(p->rm2 != nullptr ? &p->rm2->base : nullptr);
  const u32 sm2_state = StateOf(p->sm2 != nullptr ? &p->sm2->base : nullptr);
  switch (s->state) {
    case kQueued:
      // Modes 1 to 3 start the load at once, without asking the decision object or waiting.
      if (mode >= 1 && mode <= 3) {
        p->flags &= ~failed_bit;
        if (Op(s, subloader_slot::kStartLoading, blocking) != 0) go(kLoading);
      } else if (rm2_state == kQueued && UtilSays(s, loadutil_slot::kShouldLoad) != 0) {
        s->wait = Wait(1.0f);
        go(kWaitingToLoad);
      }
      break;
    case kWaitingToLoad:
      // Asked before the wait is tested, so a chunk no longer wanted returns to the queue without
      // its load being started.
      if (UtilSays(s, loadutil_slot::kShouldUnload) != 0) {
        go(kQueued);
      } else if (blocking == 0 && s->wait >= elapsed && Platform::System::LoadReadsDone() == 0) {
        // still waiting
      } else {
        // Clears the failure of an earlier attempt, so that the bit tells of this load alone.
        p->flags &= ~failed_bit;
        if (Op(s, subloader_slot::kStartLoading, blocking) != 0) go(kLoading);
      }
      break;
    case kLoading:
      // A file that could not be read ends at its item as a file of nothing (the framework ended
      // it, or, when its reader passed over the file, the loader does): the side loads on, and the
      // loader keeps the failure for whoever waits for it.
      if (const LoadFailure failure = item != nullptr ? TakeLoadFailure(item) : LoadFailure::kNone;
          failure != LoadFailure::kNone) {
        p->flags |= failed_bit;
        if (failure == LoadFailure::kOpen) {
          EndSectionWithNothing(static_cast<ItemInterface*>(item), 0);
        }
      }
      // Polled after the failure check, so a section ended with nothing just above is already
      // ended when the poll looks at it.
      if (Op(s, subloader_slot::kLoadingPoll, blocking) == 0) go(kLoaded);
      break;
    case kLoaded: {
      const bool both_starting = (rm2_state == kWaitingToLoad || rm2_state == kLoading) &&
                                 (sm2_state == kWaitingToLoad || sm2_state == kLoading);
      if (mode != 5 || both_starting) break;
      // Both depths at 15, as QueueChunk sets them for level 15 (15 * 17 is 255), send the side to
      // unload after a short wait without asking the decision object.
      if ((p->flags & 0xFFu) == 0xFFu) {
        s->wait = Wait(gm::Bits(0x3DCCCCCDu));  // 0.1
        go(kWaitingToUnload);
      } else if (UtilSays(s, loadutil_slot::kShouldUnload) != 0) {
        // The longer wait leaves time for the chunk to be wanted again, which the next state
        // checks first. At 60 ticks a second it would be 240 ticks.
        s->wait = Wait(4.0f);
        go(kWaitingToUnload);
      }
      break;
    }
    case kWaitingToUnload:
      if (UtilSays(s, loadutil_slot::kShouldLoad) != 0) {
        // Nothing has been unloaded yet, so the side is simply loaded again; a later unload starts
        // a fresh wait.
        go(kLoaded);
      } else if (blocking == 0 && s->wait >= elapsed) {
        // still waiting
      } else if (Op(s, subloader_slot::kStartUnloading, blocking) != 0) {
        go(kUnloading);
      }
      break;
    case kUnloading:
      if (Op(s, subloader_slot::kUnloadingPoll, blocking) == 0) go(kUnloaded);
      break;
    case kUnloaded:
      // This side's own state is unloaded, so only a loaded other side sends it back to the queue.
      // If neither is loaded it stays here.
      if (rm2_state == kLoaded || sm2_state == kLoaded) go(kQueued);
      break;
    default:
      break;
  }
  // Answers 0 when the side is at rest, queued or unloaded, and 1 in every other state.
  return s->state != kQueued && s->state != kUnloaded ? 1 : 0;
}
QR_RETAIL_PORT(0x002AA8A0, ChunkLoaderBase_StepStates);

// ---- the manager's list ------------------------------------------------------------------------

s32 IsLoaderListed(const ChunkLoadingManager* manager, const ChunkLoader* loader) {
  // The only loader in a list has no neighbours, so the head has to be compared as well.
  return loader->next != nullptr || loader->previous != nullptr || manager->loaders == loader;
}

// The loader must not be listed already, since its old neighbours would keep pointing at it.
void PushLoader(ChunkLoadingManager* manager, ChunkLoader* loader) {
  loader->previous = nullptr;
  loader->next = manager->loaders;
  if (manager->loaders != nullptr) manager->loaders->previous = loader;
  manager->loaders = loader;
}

void RemoveLoader(ChunkLoadingManager* manager, ChunkLoader* loader) {
  ChunkLoader* p = loader->previous;
  ChunkLoader* n = loader->next;
  if (p != nullptr) {
    p->next = n;
    if (n != nullptr) n->previous = p;
  } else {
    // No previous loader is taken to mean the head of the list. The loader must therefore be
    // listed: one that is not would set the head to null and lose the whole list.
    if (n != nullptr) n->previous = nullptr;
    manager->loaders = n;
  }
  // Cleared so that IsLoaderListed answers 0 afterwards.
  loader->next = nullptr;
  loader->previous = nullptr;
}

s32 LoaderInLevel(const ChunkLoadingManager* manager, const ChunkLoader* loader) {
  const s32 n = manager->level_prefix.length;
  // Without a prefix every loader belongs to the level.
  if (n <= 0 || manager->level_prefix.text == 0) return 1;
  // A name shorter than the prefix cannot match, and this check keeps the loop within the name.
  // The comparison is exact, and loader names are lower case, so a prefix with capitals matches
  // none.
  if (loader->name.length < n || loader->name.text == 0) return 0;
  const char* a = TextOf(&manager->level_prefix);
  const char* b = TextOf(&loader->name);
  for (s32 i = 0; i < n; ++i) {
    if (a[i] != b[i]) return 0;
  }
  return 1;
}

QR_RETAIL_PORT(0x001F45C0, Sm2Loader_Destroy);
QR_RETAIL_PORT(0x002AAE10, QueueChunk);
QR_RETAIL_PORT(0x002AB078, FindChunkLoader);
QR_RETAIL_PORT(0x002AD130, ChunkLoaderIsLoaded);
