// Widgets that draw something: rectangles (the base of the HUD's bars and sprites), sprites with a
// pulse, bob and spin, shapes placed by a scale and translation, the full-screen picture of 4 x 2
// tiles, labels by text id or by string (which a text line may feed) and chains of 2D rings. Each
// is an AnimatedWidget whose colour, place and size come and go with its state; it draws only while
// Appearing, Shown or Disappearing and then passes the draw down its chain. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/core/math/vector.h"
#include "game/hud/widget.h"

struct Renderer;
struct TimeClock;

// A rectangle: place is its first corner, size its second.
struct RectangleWidget {
  AnimatedWidget base;

  // Fit to screen, layer 3, about `anchor`; the default rectangle colour and corners.
  static RectangleWidget* Construct(RectangleWidget* widget, f32 anchor);
  // Layer 3 without the fit, anchor 0.5.
  static RectangleWidget* ConstructCentred(RectangleWidget* widget);
  static void Destroy(RectangleWidget* widget, u32 flags);
  // As the animated widget's, and every hidden frame clears the effect.
  static void WhileHidden(RectangleWidget* widget, s32 elapsed);
};
static_assert(sizeof(RectangleWidget) == 136);

// One shape drawn with the scale (size) and translation (place).
struct ShapeWidget {
  AnimatedWidget base;
  u32 shape;  // guest address of the shape record

  static void Destroy(ShapeWidget* widget, u32 flags);
  static void Draw(ShapeWidget* widget, Renderer* list);
};
static_assert(offsetof(ShapeWidget, shape) == 136);
static_assert(sizeof(ShapeWidget) == 140);

// Eight shape records (32 bytes apart) drawn as 4 tiles across and 2 down round the place.
struct TiledPicture {
  AnimatedWidget base;
  u32 tiles;  // guest address of the first of the eight consecutive shape records

  static TiledPicture* Construct(TiledPicture* widget, u32 tiles, f32 anchor);
  static void Destroy(TiledPicture* widget, u32 flags);
  static void Draw(TiledPicture* widget, Renderer* list);
};
static_assert(offsetof(TiledPicture, tiles) == 136);
static_assert(sizeof(TiledPicture) == 140);
inline constexpr u32 kPictureTiles = 8;
inline constexpr u32 kPictureTileBytes = 32;

// An entry of the game's current text table, drawn in a font and style at the place, scaled by
// the size.
struct Label {
  AnimatedWidget base;
  u32 font;    // guest address of the font record
  s32 style;   // text style word
  s32 text_id;

  static Label* Construct(Label* widget, u32 font, s32 text_id, s32 style, f32 anchor);
  static void Destroy(Label* widget, u32 flags);
  static void Draw(Label* widget, Renderer* list);
};
static_assert(offsetof(Label, font) == 136);
static_assert(offsetof(Label, text_id) == 144);
static_assert(sizeof(Label) == 148);

// A sprite stretched over the rectangle's corners (scaled by their extent over the sprite's own
// width and height), with a pulse of its scale, a bob of its height and a spin, each a sine of its
// own period (a period of 0 or less: that one does not advance), a drop shadow and an optional 2D
// emitter stepped and drawn with it.
struct SpriteWidget {
  RectangleWidget base;
  u32 sprite;  // guest address of the sprite record: +8 centred flag, f32 +24, +28 width and height
  u32 emitter;  // Emitter2D, 0 none
  f32 pulse_time, pulse_period, pulse_amount;
  f32 bob_time, bob_period, bob_base, bob_amount;
  f32 spin_time, spin_period, spin_base, spin_amount;

  // Fit to screen, layer 3, about `anchor`; no emitter, the three periods -1.
  static SpriteWidget* Construct(SpriteWidget* widget, u32 sprite, f32 anchor);
  // Layer 3 without the fit, anchor 0.5.
  static SpriteWidget* ConstructCentred(SpriteWidget* widget, u32 sprite);
  static void Destroy(SpriteWidget* widget, u32 flags);
  static void Update(SpriteWidget* widget, const TimeClock* clock);
  static void Draw(SpriteWidget* widget, Renderer* list);
};
static_assert(offsetof(SpriteWidget, sprite) == 136);
static_assert(offsetof(SpriteWidget, pulse_period) == 148);
static_assert(offsetof(SpriteWidget, bob_base) == 164);
static_assert(offsetof(SpriteWidget, spin_amount) == 184);
static_assert(sizeof(SpriteWidget) == 188);

// A label of its own string, in a font and style at the place, scaled by the size.
struct StringLabel {
  AnimatedWidget base;
  u32 font;
  s32 style;
  GameString text;

  static StringLabel* Construct(StringLabel* widget, u32 font, s32 style, f32 anchor);
  static void Destroy(StringLabel* widget, u32 flags);
  static void Draw(StringLabel* widget, Renderer* list);
};
static_assert(offsetof(StringLabel, text) == 144);
static_assert(sizeof(StringLabel) == 156);

// A line of text shown from its first update with a text (not a widget); with a target the target
// label shows the text instead.
struct TextLine {
  u32 font;
  s32 style;        // 34 when made
  GameString text;  // shown while not empty (the bottom text; the HUD's reset empties it)
  u32 colour;       // colour 15 when made
  f32 place[2];     // (0.5, 0.5)
  f32 scale[2];     // (1, 1)
  s32 shown_since;  // clock time, 0 not yet
  s32 show_time;    // clock units
  u32 target;       // StringLabel, 0 none
};
static_assert(offsetof(TextLine, colour) == 20);
static_assert(offsetof(TextLine, shown_since) == 40);
static_assert(sizeof(TextLine) == 52);

void TextLineConstruct(TextLine* line, u32 font);
void TextLineUpdate(TextLine* line, const TimeClock* clock);
void TextLineDraw(TextLine* line, Renderer* list);

// A chain of 2D rings (each a RadialStrip2D of width x (depth + 1) steps) laid out round the place
// each update; unless they stand alone the first follows the leader's last ring and each later
// one the ring before it.
struct RingWidget {
  AnimatedWidget base;
  u8 ring_count;
  u8 ring_width;
  u8 ring_depth;
  u8 flags;     // bit 0: the rings stand alone
  u32 leader;   // RingWidget, 0 none
  u32 rings;    // guest address of ring_count ring addresses, 0 an empty slot

  // An empty ring array (no array and no slots when the heap is full).
  static RingWidget* Construct(RingWidget* widget, u8 count, u8 width, u8 depth, u32 leader,
                               f32 anchor);
  // A new ring in `slot` drawn with `material`: the ring, or 0 for a slot out of range or a full
  // heap.
  static u32 AddRing(RingWidget* widget, u32 slot, u32 material);
  // Ring 0's point at `value` round the shown place and size.
  static void PointAt(RingWidget* widget, Vector2* point, f32 value);
  static void Update(RingWidget* widget, const TimeClock* clock);
  static void Draw(RingWidget* widget, Renderer* list);
  static void Destroy(RingWidget* widget, u32 flags);
};
static_assert(offsetof(RingWidget, leader) == 140);
static_assert(sizeof(RingWidget) == 148);
inline constexpr u8 kRingsStandAlone = 1u << 0;
