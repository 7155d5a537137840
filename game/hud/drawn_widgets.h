// Widgets that draw something: rectangles (the base of the HUD's bars and sprites), shapes placed
// by a scale and translation, the full-screen picture of 4 x 2 tiles and labels by text id. Each is
// an AnimatedWidget whose colour, place and size come and go with its state; it draws only while
// Appearing, Shown or Disappearing and then passes the draw down its chain. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/hud/widget.h"

struct Renderer;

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
