/*
 * Collects text and shapes on a renderer until they are drawn. Texts are copied into groups keyed
 * by the renderer's current font, while shapes become entries linked in call order on one of its
 * chains. Both take a snapshot of the renderer's colour, so a later change does not touch what is
 * queued. An entry's kind records whether it uses a matrix and a colour, and dispatch picks the
 * drawable's class table entry from it. Drawables are kept by pointer and must outlive the
 * dispatch of their entries.
 */
#include "game/libc/string.h"

#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/platform/ports.h"
#include "game/render/renderer.h"
#include "game/text2d/colours.h"
#include "game/text2d/sprites.h"
#include "game/text2d/text_queue.h"

namespace {

inline constexpr u32 kDefaultColour = 15;
inline constexpr s32 kGroupCapacity = 10;

// Appends to a growable pointer array: a full one takes capacity + growth entries. False when the
// heap refused the larger array (nothing changed).
bool AppendPointer(u32** array, s32* count, s32* capacity, s32 growth, u32 value) {
  if (*count >= *capacity) {
    // A growth of zero or less counts as 1, so the value always gains a place. A queue starts at 1
    // and grows by 1, while a group goes from 10 to 20 to 30.
    const s32 more = *capacity + (growth > 0 ? growth : 1);
    auto* grown = static_cast<u32*>(QR_ALLOCATE(static_cast<u32>(more) * 4, "QueueText"));
    if (grown == nullptr) return false;
    if (*array != nullptr) {
      // The old pointers are copied before their array is freed, and the caller's pointer and
      // capacity change only after that.
      memcpy(grown, *array, static_cast<u32>(*count) * 4);
      MemoryDeallocate2_(*array);
    }
    *array = grown;
    *capacity = more;
  }
  (*array)[(*count)++] = value;
  return true;
}

// The string's buffer goes first, while the item that names it still exists.
void DeleteTextItem(TextItem* item) {
  StringDelete(&item->text);
  MemoryDeallocate2_(item);
}

// A new item: the place, colour entry 15, flags 17, scales 1.0 and a copy of the text.
TextItem* NewTextItem(const char* text, f32 x, f32 y) {
  auto* item = QR_NEW(TextItem, "QueueText");
  if (item == nullptr) return nullptr;
  item->x = x;
  item->y = y;
  GetColor(&item->colour, kDefaultColour);
  item->flags = kTextTopLeft;
  // The heap's block holds what was there before: the string starts empty, or the copy would write
  // into (and the item's deletion free) whatever buffer address the old bytes spell.
  item->text = GameString{0, 0, 0};
  CreateStringFromChar(&item->text, text);
  item->scale_x = 1.0f;
  item->scale_y = 1.0f;
  return item;
}

TextGroup* NewTextGroup(s32 id) {
  auto* group = QR_NEW(TextGroup, "QueueText");
  if (group == nullptr) return nullptr;
  group->items = static_cast<TextItem**>(QR_ALLOCATE(kGroupCapacity * 4, "QueueText"));
  group->id = id;
  group->count = 0;
  // If the item array was refused, the group is still valid with capacity 0, and the first append
  // tries again for 10 entries.
  group->capacity = group->items != nullptr ? kGroupCapacity : 0;
  group->growth = kGroupCapacity;
  return group;
}

// Items are deleted before the array that lists them.
void DestroyTextGroup(TextGroup* group) {
  TextGroupClear(group);
  if (group->items != nullptr) MemoryDeallocate2_(group->items);
  MemoryDeallocate2_(group);
}

TextGroup* FindOrAddGroup(TextQueue* queue, s32 id) {
  TextGroup* group = TextQueueFind(queue, id);
  if (group != nullptr) return group;
  group = NewTextGroup(id);
  if (group == nullptr) return nullptr;
  // Until this append succeeds nothing else refers to the new group, so a refusal must destroy it
  // here.
  if (!AppendPointer(reinterpret_cast<u32**>(&queue->groups), &queue->count, &queue->capacity,
                     queue->growth, GuestAddress(group))) {
    DestroyTextGroup(group);
    return nullptr;
  }
  return group;
}

void AppendEntry(Renderer* target, RenderListEntry* entry, u32 chain) {
  entry->next = nullptr;
  // A null tail means the chain is empty and the entry becomes its head too. Head and tail must be
  // set and cleared together, or new entries would be linked behind a stale tail.
  if (target->tails[chain] != nullptr) target->tails[chain]->next = entry;
  else target->heads[chain] = entry;
  target->tails[chain] = entry;
}

// Kind bit 1 (no colour) when the renderer's colour is the default one.
u32 ColourKind(const Renderer* target) {
  u32 standard = 0;
  // The colour is compared by value, so a renderer explicitly set to the default colour also takes
  // the form without one.
  GetColor(&standard, kDefaultColour);
  return target->colour == standard ? 2u : 0u;
}

}  // namespace

void TextQueueConstruct(TextQueue* queue) {
  queue->groups = static_cast<TextGroup**>(QR_ALLOCATE(4, "TextQueueConstruct"));
  queue->count = 0;
  // A refused array leaves capacity 0, so the first group added allocates one through the growth
  // path.
  queue->capacity = queue->groups != nullptr ? 1 : 0;
  queue->growth = 1;
}

// Groups take their items with them. The fields are reset so that a queue whose own memory is kept
// reads as empty.
void TextQueueDestroy(TextQueue* queue, u32 flags) {
  for (s32 i = 0; i < queue->count; ++i) {
    if (queue->groups[i] != nullptr) DestroyTextGroup(queue->groups[i]);
  }
  if (queue->groups != nullptr) MemoryDeallocate2_(queue->groups);
  queue->groups = nullptr;
  queue->count = 0;
  queue->capacity = 0;
  if ((flags & 1u) != 0) MemoryDeallocate2_(queue);
}

TextGroup* TextQueueFind(TextQueue* queue, s32 id) {
  for (s32 i = 0; i < queue->count; ++i) {
    if (queue->groups[i] != nullptr && queue->groups[i]->id == id) return queue->groups[i];
  }
  return nullptr;
}

void TextGroupClear(TextGroup* group) {
  for (s32 i = 0; i < group->count; ++i) {
    if (group->items[i] != nullptr) DeleteTextItem(group->items[i]);
  }
  // The array and its capacity stay, so the group can be filled again without allocating.
  group->count = 0;
}

TextGroup* QueueText(Renderer* target, const char* text, f32 x, f32 y) {
  if (text == nullptr) return nullptr;
  TextItem* item = NewTextItem(text, x, y);
  if (item == nullptr) return nullptr;
  TextGroup* group = nullptr;
  // Tests the copy and not the argument, so an empty text and a copy that got no buffer both stop
  // here, before a group is made for them.
  if (item->text.text != 0 && item->text.length != 0) {
    group = FindOrAddGroup(&target->texts, static_cast<s32>(target->font));
  }
  if (group != nullptr) {
    // Replaces the new item's defaults with the renderer's current text state.
    item->scale_x = target->text_scale_x;
    item->scale_y = target->text_scale_y;
    item->colour = target->colour;
    item->flags = target->text_flags;
    // A successful append hands the item to the group, which deletes it when cleared.
    if (AppendPointer(reinterpret_cast<u32**>(&group->items), &group->count, &group->capacity,
                      group->growth, GuestAddress(item)))
      return group;
  }
  // Reached for an empty text, a missing group or a refused append. A group just created for this
  // item stays in the queue, empty.
  DeleteTextItem(item);
  return nullptr;
}

RenderListEntry* QueueShape(Renderer* target, void* drawable, u32 chain) {
  // Checked before allocating, as chain indexes the renderer's head and tail arrays.
  if (chain >= kRenderListChains) return nullptr;
  auto* entry = QR_NEW(RenderListEntry, "QueueShape");
  if (entry == nullptr) return nullptr;
  // Bit 0 says there is no matrix, and the entry's matrix is left unwritten. With the default
  // colour the kind is 3, otherwise 1.
  entry->kind = 1u | ColourKind(target);
  entry->colour = target->colour;
  entry->drawable = drawable;
  AppendEntry(target, entry, chain);
  return entry;
}

RenderListEntry* QueuePlacedShape(Renderer* target, const Matrix4x4* matrix,
                                  void* drawable, u32 chain) {
  if (chain >= kRenderListChains) return nullptr;
  auto* entry = QR_NEW(RenderListEntry, "QueuePlacedShape");
  if (entry == nullptr) return nullptr;
  // The matrix is copied, so the caller may reuse its own at once.
  memcpy(entry->matrix, matrix, sizeof entry->matrix);
  entry->kind = ColourKind(target);
  entry->colour = target->colour;
  entry->drawable = drawable;
  AppendEntry(target, entry, chain);
  return entry;
}

void DispatchRenderListEntry(RenderListEntry* entry) {
  using namespace drawable_slot;
  constexpr u32 kWord = Drawable2D::kTableWord;
  void* d = entry->drawable;
  // Set bits mean something is absent: 3 has neither matrix nor colour, 1 has a colour, 2 has a
  // matrix and 0 has both.
  switch (entry->kind & 3) {
    case 3: CallClassTableAt(d, kWord, kDrawPlain); break;
    case 1: CallClassTableAt(d, kWord, kDrawWithColour, entry->colour); break;
    // The entry itself is passed as the matrix, which works because the matrix fills its first 64
    // bytes.
    case 2: CallClassTableAt(d, kWord, kDrawWithEntry, entry); break;
    default: CallClassTableAt(d, kWord, kDrawWithBoth, entry, entry->colour); break;
  }
}

// Frees the entries after this one; bit 0 of flags decides whether this one is freed too. The
// entry must not be null, and the drawables are not touched.
void DeleteRenderListChain(RenderListEntry* entry, u32 flags) {
  // Iterative, so a long chain cannot exhaust the call depth.
  RenderListEntry* rest = entry->next;
  while (rest != nullptr) {
    // The link is read before the block holding it is freed.
    RenderListEntry* next = rest->next;
    MemoryDeallocate2_(rest);
    rest = next;
  }
  entry->next = nullptr;
  if ((flags & 1u) != 0) MemoryDeallocate2_(entry);
}

QR_RETAIL_PORT(0x001A0B30, QueueText);
QR_RETAIL_PORT(0x001A0BE0, QueueShape);
QR_RETAIL_PORT(0x001A0CA0, QueuePlacedShape);
