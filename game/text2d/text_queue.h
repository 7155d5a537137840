// What a renderer holds of the 2D and text code: its queue of font text lists and its chains of
// queued shapes, which the renderer draws once a frame and then frees. The text and 2D code fills
// them and gives the constructor and destroyers their behaviour. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/platform/module.h"

// A queued text (36 bytes); its string at +24.
struct TextItem {
  u8 layout[24];
  GameString text;
};
static_assert(offsetof(TextItem, text) == 24);
static_assert(sizeof(TextItem) == 36);

// The font's class table lies at +20: entry 2 begin (font), entry 3 draw item (font, item,
// scratch), entry 4 end (font, scratch).
inline constexpr u32 kFontTableWord = 20;
inline constexpr u32 kFontBegin = 16, kFontDrawItem = 24, kFontEnd = 32;
inline constexpr u32 kFontScratchBytes = 1032;

// One font's texts of the frame: an element of a text queue.
struct FontTextList {
  void* font;
  TextItem** items;  // `count` entries, 0 entries skipped
  u32 count;
};
static_assert(sizeof(FontTextList) == 12);

struct TextQueue {
  FontTextList* lists;
  u32 count;
  u32 capacity;
  u32 growth;
};
static_assert(sizeof(TextQueue) == 16);

// A node of a shape chain: bits 0 and 1 of `flags` choose how the drawable is drawn (its class
// table at +12: entry 5 (drawable), 6 (drawable, argument), 7 (drawable, node), 8 (drawable, node,
// argument)).
inline constexpr u32 kDrawableTableWord = 12;
struct QueuedShape {
  u8 shape[64];
  u32 flags;
  u32 argument;
  void* drawable;
  QueuedShape* next;
};
static_assert(offsetof(QueuedShape, flags) == 64);
static_assert(offsetof(QueuedShape, next) == 76);

// An empty queue: array of one entry, count 0, capacity 1, growth 1.
void TextQueueConstruct(TextQueue* queue);
// Frees every text item (string and block) of every list and the array.
void TextQueueDestroy(TextQueue* queue, u32 flags);
// Destroys the chain from its first node.
void QueuedShapeDestroy(QueuedShape* first, u32 flags);

struct Renderer;
// Appends a TextItem (the place, the renderer's current font, scales and colour, and a copy of the
// text) to the renderer's screen text list.
void AddTextItem(Renderer* renderer, const char* text, f32 x, f32 y);
