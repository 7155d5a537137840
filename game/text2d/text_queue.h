// What a renderer (the 2D draw list of a render target) holds of the text and 2D code: its text
// groups, one per font, of the frame's text items, and six chains of render-list entries; the
// renderer draws both once a frame and then frees them. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/platform/module.h"

// A queued text (36 bytes). Alignment flags: bit 0 y is the block's top, bit 2 its bottom, neither
// its centre; bit 4 x is each line's left end, bit 6 its right end, neither its centre.
struct TextItem {
  f32 x, y;              // fractions of the screen width and height
  f32 scale_x, scale_y;  // the reference glyph's share of the screen, 1.0 by default
  u32 colour;            // RGBA bytes, colour-table entry 15 by default
  u32 flags;             // 17 (top-left) by default
  GameString text;
};
static_assert(offsetof(TextItem, colour) == 16);
static_assert(offsetof(TextItem, text) == 24);
static_assert(sizeof(TextItem) == 36);

inline constexpr u32 kTextTopLeft = 17;

// The font's class table lies at +20: entry 2 begin (font), entry 3 draw item (font, item,
// scratch), entry 4 end (font, scratch). The scratch is the page-use record.
inline constexpr u32 kFontTableWord = 20;
inline constexpr ClassSlot<16, void()> kFontBegin{};
inline constexpr ClassSlot<24, void(TextItem*, u32*)> kFontDrawItem{};
inline constexpr ClassSlot<32, void(u32*)> kFontEnd{};
inline constexpr u32 kFontScratchBytes = 1032;
inline constexpr u32 kPageUseBytes = 1028;  // byte 1028 + b: a glyph of page field b was drawn

// One font's texts of the frame (20 bytes): its id is the font's address.
struct TextGroup {
  s32 id;
  TextItem** items;  // `count` entries, 0 entries skipped
  s32 count;
  s32 capacity;  // 10 when made
  s32 growth;    // 10
};
static_assert(sizeof(TextGroup) == 20);

// The groups of a renderer: an array of group pointers.
struct TextQueue {
  TextGroup** groups;
  s32 count;
  s32 capacity;  // 1 when made
  s32 growth;    // 1
};
static_assert(sizeof(TextQueue) == 16);

// A queued 2D drawable (80 bytes). Kind: bit 0 set = no matrix, bit 1 set = no colour. The
// drawable (a Drawable2D) is drawn through its class table's entries 5 to 8 (drawable_slot).
inline constexpr u32 kRenderListChains = 6;
struct RenderListEntry {
  u8 matrix[64];
  u32 kind;
  u32 colour;
  void* drawable;
  RenderListEntry* next;
};
static_assert(offsetof(RenderListEntry, kind) == 64);
static_assert(offsetof(RenderListEntry, next) == 76);
static_assert(sizeof(RenderListEntry) == 80);

// An empty queue: array of one entry, count 0, capacity 1, growth 1 (capacity 0 when the heap
// refused the array).
void TextQueueConstruct(TextQueue* queue);
// Each group's items, array and the group, then the array; bit 0 of flags frees the queue.
void TextQueueDestroy(TextQueue* queue, u32 flags);
// The group of that id, or 0.
TextGroup* TextQueueFind(TextQueue* queue, s32 id);
// Frees every item of the group (string and block); count 0.
void TextGroupClear(TextGroup* group);

struct Renderer;
// Queues a copy of the text at (x, y) with the renderer's colour, text scales and flags under its
// current font; a null or empty text (or a full heap) queues nothing. Answers the group, or 0
// (retail 0x001A0B30).
TextGroup* QueueText(Renderer* target, const char* text, f32 x, f32 y);

// Queues the drawable on a chain (0 to 5): kind 1 with the renderer's colour when it is not
// colour-table entry 15, else kind 3. Answers the entry, 0 when the heap is full (retail
// 0x001A0BE0).
RenderListEntry* QueueShape(Renderer* target, void* drawable, u32 chain);
// The same with the 64-byte matrix: kind 0 or 2 (retail 0x001A0CA0).
RenderListEntry* QueuePlacedShape(Renderer* target, const Matrix4x4* matrix,
                                  void* drawable, u32 chain);
// The entry's draw by its kind: the drawable's entry 5 (kind 3), 6 with the colour (kind 1), 7 with
// the entry (kind 2) or 8 with the entry and the colour (kind 0). Also the renderer's `DrawShape`.
void DispatchRenderListEntry(RenderListEntry* entry);
// Deletes the rest of the chain (each with flags 3), then this entry when bit 0 of flags is set.
void DeleteRenderListChain(RenderListEntry* entry, u32 flags);
